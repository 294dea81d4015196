// The serial and the datagram framer on arbitrary byte streams, decoding what they frame.
#include "FuzzSupport.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TTerminal& t = FuzzEngine();
    const char* p = reinterpret_cast<const char*>(Data);

    TStreamFramer serial;
    // Each byte is mapped by MapControl and fed to the serial framer. Whenever Feed reports a
    // finished command, that command must be non-empty, at most 255 bytes long and start with '#'.
    for (size_t i = 0; i < Size; ++i) {
        if (serial.Feed(MapControl(p[i]))) {
            const std::string_view cmd = serial.Command();
            if (cmd.empty() || cmd.size() > 255 || cmd.front() != '#') __builtin_trap();
            DecodeLocked(t, cmd);
        }
    }

    // The same bytes as datagrams split at every 0xFF byte.
    std::string buf(p, Size);
    size_t start = 0;
    // Using <= also handles the empty piece after a trailing 0xFF byte and the whole of an empty
    // input. For example, "a\xFF" is split into "a" and "". Then start = end + 1 passes the size
    // and the loop ends.
    while (start <= buf.size()) {
        size_t end = buf.find('\xFF', start);
        if (end == std::string::npos) end = buf.size();
        size_t shown = 0;
        FrameDatagram(
            buf.data() + start, end - start,
            [&](char c) {
                if (static_cast<unsigned char>(c) < 32) __builtin_trap();
                ++shown;
            },
            [&](std::string_view cmd) {
                if (cmd.size() > 255 || cmd.front() != '#') __builtin_trap();
                DecodeLocked(t, cmd);
            });
        // The display callback must have received exactly one character, of code 32 or more, for
        // each byte of the piece.
        if (shown != end - start) __builtin_trap();
        start = end + 1;
    }
    return 0;
}
