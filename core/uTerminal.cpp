/*
 * Holds the engine's channel table and its decoder. Decode checks a framed command's form, reads
 * its channel number and type letter, and either hands a channel-0 command to the console or
 * stores the number or text in its channel and passes it to each dependent instrument, optionally
 * recording it in the session. The decoder lock's waiting step is defined here too. Decode expects
 * the caller to hold that lock.
 */
#include "core/uTerminal.h"

#include "core/uConvert.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "session/uSessionStore.h"

#include <cmath>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

TTerminal* Terminal = nullptr;

// The first 64 turns only pause briefly (an x86 pause instruction, nothing on other processors);
// later turns give up the time slice so a long wait stops occupying a core.
void TDecodeLock::Relax(int spins) noexcept {
    if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    } else {
        std::this_thread::yield();
    }
}

void TKanal::AddDependent(TElementInput* Instrument) {
    // An instrument already listed is not added twice, so it is recalculated once per command.
    if (!Dependents.Contains(Instrument)) Dependents.Add(Instrument);
}

TTerminal::TTerminal(QObject* Parent) : QObject(Parent) {
    ResetChannels();
}

// No receive thread may outlive the engine it decodes into.
TTerminal::~TTerminal() {
    // Receive threads are stopped before the session ends, since Decode writes into the session.
    Disconnect();
    EndSession();
}

void TTerminal::AddDependent(int Channel, TElementInput* Instrument) {
    // Channels outside 0 to 999 are ignored.
    if (Channel >= 0 && Channel < ChannelCount) ChannelTable[Channel].AddDependent(Instrument);
}

void TTerminal::ClearDependents() {
    for (auto& k : ChannelTable)
        k.Dependents.Clear();
}

void TTerminal::ResetChannels() {
    for (auto& k : ChannelTable) {
        k.Value = 0.0;
        k.Dependents.Clear();
    }
}

static inline bool IsTypeLetter(char c) {
    return c == 'F' || c == 'S';
}

TDecodeResult TTerminal::Decode(std::string_view C, bool& Forwarded) {
    Forwarded = false;
    const std::size_t L = C.size();
    // Example: 255 characters starting with "#" but not ending in ";" are TooLong; any other wrong
    // shape is Malformed.
    if (L < 2 || L > static_cast<std::size_t>(MaxCommandLength) || C[0] != '#' || C[L - 1] != ';') {
        // The framers cut a command that found no ";" within 255 characters.
        return L == static_cast<std::size_t>(MaxCommandLength) && C[0] == '#' && C[L - 1] != ';'
                   ? TDecodeResult::TooLong
                   : TDecodeResult::Malformed;
    }
    // Type letter at position 3, 4 or 5 (1-based); positions beyond L never match.
    std::size_t D;
    // The first type letter found fixes the digit count D: in "#12F3.5;" it is at index 3, so D =
    // 2.
    if (L >= 3 && IsTypeLetter(C[2]))
        D = 1;
    else if (L >= 4 && IsTypeLetter(C[3]))
        D = 2;
    else if (L >= 5 && IsTypeLetter(C[4]))
        D = 3;
    else
        return TDecodeResult::Malformed;
    // The type letter may be the final ";" position only if L were shorter; it never is ";".
    int ch = 0;
    // Every one of the D characters must be a digit; at most three digits give at most 999, within
    // the 1000-entry table.
    for (std::size_t i = 1; i <= D; ++i) {
        const char c = C[i];
        if (c < '0' || c > '9') return TDecodeResult::Malformed;
        ch = ch * 10 + (c - '0');
    }
    if (1 + D >= L - 1) return TDecodeResult::Malformed; // the type letter would be the ";"
    const char type = C[1 + D];
    // For "#12F3.5;" the payload starts at index 4 and is 8 - 3 - 2 = 3 characters long: "3.5".
    const std::string_view payload = C.substr(2 + D, L - 3 - D);
    Forwarded = true;

    if (ch == 0) {
        if (ConsoleActive.load(std::memory_order_relaxed) && ConsoleSink) {
            ++DecodedCommands;
            // The console gets the type letter with the payload: "#0S hi;" yields "S hi".
            ConsoleSink(C.substr(1 + D, L - 2 - D));
            return TDecodeResult::Taken;
        }
        Forwarded = false;
        return TDecodeResult::Unused;
    }

    TKanal& k = ChannelTable[ch];
    // From here Forwarded becomes true only if the channel has at least one dependent.
    Forwarded = false;
    if (type == 'F') {
        double v;
        // A number beyond the largest double is no measurement: refused, not taken as infinity.
        if (!ParseReal(payload, v) || !std::isfinite(v)) return TDecodeResult::BadNumber;
        ++DecodedCommands;
        k.Value = v;
        if (Session) [[unlikely]]
            Session->PutNumber(ch, v);
        for (TElementInput* e : k.Dependents.Items) {
            // Each dependent is recalculated from the updated table.
            Calculate(e, *this);
            Forwarded = true;
        }
    } else {
        ++DecodedCommands;
        k.Text.assign(payload.data(), payload.size());
        if (Session) [[unlikely]]
            Session->PutText(ch, payload);
        for (TElementInput* e : k.Dependents.Items) {
            // Each dependent is given the channel's new text.
            ForwardString(e, *this);
            Forwarded = true;
        }
    }
    return TDecodeResult::Taken;
}
