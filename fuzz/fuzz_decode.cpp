// Decode on arbitrary bytes: each input is one command as a receive thread would hand it over.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TTerminal& t = FuzzEngine();
    DecodeLocked(t, std::string_view(reinterpret_cast<const char*>(Data), Size));
    return 0;
}
