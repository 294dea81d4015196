#pragma once
// The protocol engine: channel table, decoder, decoder lock and command framing.
//
// Threading contract (the whole map with the path of a value: docs/architecture.md)
// Seven kinds of thread:
// - Main thread: the Qt event loop and every widget, Connect, Disconnect, Send, the refresh
//   timer (TimerTick, every 400 ms or the project's faster display refresh), the poll while
//   connected, the dependency build and all file work but the recorders' lines.
// - Serial and UDP receive threads: one per serial port and per UDP receive port, from
//   StartReceiving to Disconnect. Each owns its socket or serial object, frames bytes into
//   commands and calls Decode with the decoder lock held. A serial port's outgoing bytes are
//   handed to its thread, which writes them between two reads.
// - TCP receive threads: one per TCP port; they connect, read and decode like the others and
//   write what Send queued. All receive threads share one base (ports/uReceiveThread): while
//   nothing arrives they sleep on their descriptor and a wake-up pipe that a stop (and a send)
//   writes to, so an idle line costs no wake-ups beyond a rare safety look.
// - The sampling thread: one, shared by every chart's TCompareTimer; it reads the charts' values
//   and fills their sample banks, and rests while no value changes.
// - Export writers: one per running chart export; each works on its own copy of the points and
//   its own file and reports progress by queued calls.
// - Recorder writers: one per file recorder while its file is open; each formats and writes the
//   banks of values its feed hands over. A decoding thread waits for it only when its queue is
//   full (back-pressure instead of lost values or unbounded memory).
// - The session writer (mx-session): one while a session is open; it writes the values Decode
//   hands to the session store, and the charts' older points, into the session's file. A
//   decoding thread waits for it only when its queue is full, as for a recorder.
// - The poll runs every 10 ms only while it has work: the terminal page monitors a port, or a
//   port waits for its device. Otherwise it looks only every SafetyPollInterval ms, and a
//   receive thread that has news for it (an error, a device lost or back) calls RequestPoll,
//   which runs one pass on the main thread at once; requests coalesce into one pass.
// - The decoder lock serialises every Decode and every dependency build. While it is held the
//   channel table, the Dependents lists and the instruments' token lists and programs may be
//   touched; nothing else is waited for under it but a chart's sampler lock, a feed's bank and
//   a recorder writer whose queue is full.
// - Instruments get SetValue/SetText on the decoding thread. Value is atomic, Text sits behind a
//   small mutex; ShowValue reads them on the main thread. Anything a decoding thread hands to
//   widgets (console text, terminal rows, LED colour, error messages) goes through a queued
//   invocation on the main thread, in decode order.
// - Disconnect stops every receive thread and joins it before the objects it uses are freed.
// - The engine reports what the window shows (status, heartbeat, error messages) only through
//   its signals, always emitted on the main thread; it never touches a widget.

#include "core/uLists.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

class TElementInput;
class TSessionStore;
class QTimer;

// Colours as the program stores them: $00BBGGRR, red in the low byte.
namespace MXColor {
constexpr quint32 Yellow = 0x0000FFFF;
constexpr quint32 Green = 0x0000FF00;
constexpr quint32 Silver = 0x00C0C0C0;
constexpr quint32 Black = 0x00000000;
constexpr quint32 White = 0x00FFFFFF;
constexpr quint32 Orange = 0x0000A5FF; // connected, but a port waits for a reconnect
} // namespace MXColor

// What Decode made of a command. Taken: stored, or handed to the console; Unused: a channel-0
// command while the console is off. The other three are rejections, which the terminal page
// marks and the port counts: wrong form, cut at 255 characters without its ";", or an "F"
// command whose number does not convert.
enum class TDecodeResult : std::uint8_t { Taken, Unused, Malformed, TooLong, BadNumber };

inline bool IsRejected(TDecodeResult R) {
    return R >= TDecodeResult::Malformed;
}

// Receives the raw traffic of the monitored port (the terminal page implements it). Both calls
// come from that port's receive thread; the sink must only hand the data over.
class TMonitorSink {
public:
    virtual ~TMonitorSink() = default;
    // Every character taken from the line, after control mapping; a backslash marks the end
    // of a datagram.
    virtual void AddChar(char c) = 0;
    // Every framed command, as framed (the page lists it between single quotes), whether the
    // decoder forwarded it and what it made of it.
    virtual void AddCommand(std::string_view Command, bool Forwarded, TDecodeResult Result) = 0;
};

// One channel of the table.
class TKanal {
public:
    double Value = 0.0;
    std::string Text;
    TPtrList Dependents;

    void AddDependent(TElementInput* Instrument);
};

// Spin-then-yield lock: uncontended it costs one atomic exchange, which matters at millions of
// commands per second; waits are as short as one decode.
class TDecodeLock {
public:
    void lock() noexcept {
        for (int spins = 0; Flag.exchange(true, std::memory_order_acquire); ++spins) {
            while (Flag.load(std::memory_order_relaxed))
                Relax(spins);
        }
    }
    void unlock() noexcept { Flag.store(false, std::memory_order_release); }
    bool try_lock() noexcept { return !Flag.exchange(true, std::memory_order_acquire); }

private:
    static void Relax(int spins) noexcept;
    std::atomic<bool> Flag{false};
};

class TTerminal : public QObject {
    Q_OBJECT
public:
    static constexpr int ChannelCount = 1000;
    static constexpr int MaxCommandLength = 255;

    explicit TTerminal(QObject* Parent = nullptr);
    ~TTerminal() override;

    // Channel table.
    void AddDependent(int Channel, TElementInput* Instrument);
    void ClearDependents();
    void ResetChannels();

    // Decodes one framed command (call with the decoder lock held). Forwarded tells whether the
    // console or at least one instrument received it; the result tells why a command was not
    // taken.
    TDecodeResult Decode(std::string_view Command, bool& Forwarded);

    void AcquireDecodeLock() { DecodeLock.lock(); }
    void ReleaseDecodeLock() { DecodeLock.unlock(); }

    TKanal ChannelTable[ChannelCount];
    TDecodeLock DecodeLock;

    // Channel-0 commands go to the console while it is active: the sink gets the type letter and
    // the payload. It runs on the decoding thread and must only hand the text over.
    std::atomic<bool> ConsoleActive{false};
    std::function<void(std::string_view)> ConsoleSink;

    // Commands that passed the form check and were stored or handed to the console, counted
    // under the decoder lock (read it with the lock held). Lets tests and benchmarks account for
    // every delivered value.
    std::uint64_t DecodedCommands = 0;

    // The session being recorded: every number and text Decode stores goes to it as well. Set
    // and cleared under the decoder lock (session/uSessionLife); none costs Decode one branch.
    TSessionStore* Session = nullptr;

    // ---- Engine: connecting, polling, refreshing and sending (main thread) ----

    static constexpr int RefreshInterval = 400; // ms, the refresh Timer unless the project asks
    static constexpr int PollInterval = 10;     // ms, the poll while it has work
    // ms between two looks while the poll has no work: every port kind announces its errors and
    // its lost and returned devices by RequestPoll, so this is only a safety net for one that
    // does not, and rare, so an idle connection hardly wakes the main thread. Tests lengthen it
    // to show that nothing waits for it; set it while disconnected.
    static inline int SafetyPollInterval = 5000;
    static constexpr int LinkNoteEvery = 25; // polls between two looks at the link line
    // The heartbeat toggles every 400 ms of wall time, whatever the display refresh.
    static constexpr int HeartbeatInterval = 400;
    // The display refreshes a project may choose ("Anzeige-Aktualisierung"), slowest first.
    static constexpr std::array<int, 5> RefreshChoices{400, 100, 50, 33, 16};

    // The project's display refresh in ms, one of RefreshChoices (RefreshInterval by default).
    int GetRefreshInterval() const { return Refresh; }
    // Takes the nearest of RefreshChoices (the slower one of two equally near); a running timer
    // goes on at the new pace. Emits RefreshIntervalChanged when the value changes.
    void SetRefreshInterval(int Ms);
    static int NearestRefreshChoice(int Ms);

    // Connects every port; on success starts their receive threads, the refresh timer and the
    // poll, and returns true. A second Connect while connected does nothing, unless a port was
    // added or edited since: then it connects all ports again. A failure is told to the user
    // once (ErrorMessage), naming the port and the reason.
    bool Connect();
    // Stops and closes every port; nothing while disconnected. Status is the status text
    // afterwards: "Getrennt", or a text that says why (the edit page ends the connection).
    void Disconnect(const QString& Status = QStringLiteral("Getrennt"));
    // Passes Text unchanged to every port while connected; nothing otherwise.
    void Send(std::string_view Text);
    // Refresh tick: ShowValue of every instrument of RefreshList, then the heartbeat toggles;
    // at a faster display refresh only on the ticks that complete 400 ms.
    void TimerTick();
    // One pass of the poll: the terminal page copies new characters, a port error disconnects;
    // then the poll takes its pace (PollInterval while it has work, else SafetyPollInterval).
    void PollPass();
    // Thread-safe: one poll pass on the main thread as soon as it is free. Any number of calls
    // before that pass runs make one pass.
    void RequestPoll();
    // True while the poll runs at PollInterval.
    bool PollBusy() const;

    // The run page's operations.
    // Manual input: cut to 255 characters, decoded as typed under the lock, shown at once.
    // Returns Forwarded.
    bool ManualInput(std::string_view Text);
    // Manual output: sent unchanged (nothing while disconnected).
    void ManualOutput(std::string_view Text) { Send(Text); }
    // "Werte löschen": ResetValue of every instrument; the channel table stays as it is. The
    // session ends with it (the next connect begins a new one).
    void ResetValues();
    // The session being recorded ends ("Neu", "Öffnen", the end of the program); nothing while
    // none is open.
    void EndSession();

    // Thread-safe: hands "LastError:" and the code to the main thread (signal ErrorMessage).
    void PostError(int Code);
    // Thread-safe: hands a German message for the user (a failed connect, a recorder that cannot
    // write) to the main thread, which shows it once, non-modally (signal ErrorMessage).
    void PostMessage(const QString& Text);

    bool Connected = false;
    // Display refresh (400 ms unless the project asks for faster), enabled only while
    // connected (handler TimerTick).
    QTimer* Timer = MakeTimer(RefreshInterval, &TTerminal::TimerTick);
    // The poll, enabled only while connected (handler PollPass); at PollInterval while it has
    // work, else at SafetyPollInterval.
    QTimer* PollTimer = MakeTimer(PollInterval, &TTerminal::PollPass);
    // Follows ports added, edited and removed while connected (PortsChanged).
    const bool PortsWatched = WatchPorts();
    bool AliveState = false;

    // The terminal page's sink; receive threads use it only for a port whose Monitored is set.
    std::atomic<TMonitorSink*> Monitor{nullptr};

signals:
    // Status shape colour and status label text: "Verbinden...", "Verbunden", "Getrennt", and
    // "Neu verbinden" while connected with a port that was added or edited since.
    void StatusChanged(const QString& Text, quint32 Color);
    // The heartbeat shape: its visibility and its fill colour.
    void AliveVisibleChanged(bool Visible);
    void AliveColorChanged(quint32 Color);
    // The terminal and console pages should refresh their status frames.
    void PageStatusChanged(bool Connected);
    // A message for the user (a failed connect, a lost device, a recorder that cannot write).
    void ErrorMessage(const QString& Text);
    // Emitted at each poll pass before the error check; the terminal page flushes its ring.
    void Polled();
    // The display refresh changed (the run page's choice follows a project that is opened).
    void RefreshIntervalChanged(int Ms);
    // The line about ports that lost their device and waited for it or got it back ("…:
    // wartet auf Gerät (Verbindung verloren um 14:05:09)"); empty when there is nothing to tell.
    void LinkNoteChanged(const QString& Text);

private:
    QTimer* MakeTimer(int Interval, void (TTerminal::*Handler)());
    void SetStatus(const QString& Text, quint32 Color, bool AliveVisible);
    void StreamAll(bool Start);
    // Shows "Verbunden" only while every port is open with the settings it shows, and
    // "wartet auf Gerät" while a port waits for its device ("verbindet …" while one connects).
    void PortsChanged();
    // Follows ports that wait for their device (status and LinkNoteChanged); poll only.
    void WatchLinks();
    void ShowLinkNote(const QString& Text);
    bool WatchPorts();
    // The poll's pace for what it has to watch now.
    void PacePoll();
    std::atomic<bool> PollRequested{false};
    bool Connecting = false;
    int Refresh = RefreshInterval;
    // Refresh time since the heartbeat last toggled, counted in whole ticks.
    int HeartbeatDue = 0;
    bool LinkWaiting = false; // a port waited at the last look
    int LinkPasses = 0;       // polls since the link line was last built
    QString LinkNote;         // the line last told
};

// The single engine instance, created at start-up.
extern TTerminal* Terminal;

// Holds the decoder lock of a terminal for one scope.
class TDecodeGuard {
public:
    explicit TDecodeGuard(TTerminal& T) : Term(T) { Term.AcquireDecodeLock(); }
    ~TDecodeGuard() { Term.ReleaseDecodeLock(); }
    TDecodeGuard(const TDecodeGuard&) = delete;
    TDecodeGuard& operator=(const TDecodeGuard&) = delete;

private:
    TTerminal& Term;
};

// Characters with codes below 32 become blanks before framing.
inline char MapControl(char c) {
    return static_cast<unsigned char>(c) < 32 ? ' ' : c;
}

// Framer of a byte stream (serial line): hunts for "#", collects up to ";" or 255 characters.
// A command may arrive split over any number of Feed calls.
class TStreamFramer {
public:
    // Feeds one character that is already control-mapped; returns true when a command is
    // complete, which is then in Command() until the next Feed.
    bool Feed(char c) {
        if (Len == 0) {
            if (c != '#') return false;
            Buf[Len++] = c;
            return false;
        }
        Buf[Len++] = c;
        if (c == ';' || Len == TTerminal::MaxCommandLength) {
            Done = Len;
            Len = 0;
            return true;
        }
        return false;
    }
    // Feeds a run of raw bytes inside a command (InCommand, or Data starting with "#"): takes
    // them up to and including the next ";" or until the command holds 255 characters, mapping
    // control characters, and tells how many it took. Returns true when a command is complete,
    // like Feed. The same as Feed byte by byte, without a branch per byte.
    bool FeedRun(const char* Data, std::size_t Size, std::size_t& Used) {
        const std::size_t room = std::size_t(TTerminal::MaxCommandLength - Len);
        std::size_t n = Size < room ? Size : room;
        const void* end = std::memchr(Data, ';', n);
        if (end) n = std::size_t(static_cast<const char*>(end) - Data) + 1;
        for (std::size_t i = 0; i < n; ++i)
            Buf[Len + int(i)] = MapControl(Data[i]);
        Len += int(n);
        Used = n;
        if (!end && Len < TTerminal::MaxCommandLength) return false;
        Done = Len;
        Len = 0;
        return true;
    }
    std::string_view Command() const { return std::string_view(Buf, Done); }
    bool InCommand() const { return Len > 0; }
    void Reset() { Len = Done = 0; }

private:
    char Buf[TTerminal::MaxCommandLength];
    int Len = 0;
    int Done = 0;
};

// Frames one datagram in place: maps control characters, then hands every command from "#" to
// the next ";" (cut to 255 characters) to OnCommand. A "#" without a ";" after it drops the
// rest of the datagram. OnChar sees every scanned byte, after mapping, in order.
template <class OnChar, class OnCommand>
void FrameDatagram(char* Data, std::size_t Size, OnChar&& onChar, OnCommand&& onCommand) {
    for (std::size_t i = 0; i < Size; ++i) {
        Data[i] = MapControl(Data[i]);
        onChar(Data[i]);
    }
    std::string_view d(Data, Size);
    std::size_t pos = 0;
    while (pos < Size) {
        std::size_t h = d.find('#', pos);
        if (h == std::string_view::npos) break;
        std::size_t e = d.find(';', h + 1);
        if (e == std::string_view::npos) break;
        std::size_t len = e - h + 1;
        if (len > static_cast<std::size_t>(TTerminal::MaxCommandLength))
            len = TTerminal::MaxCommandLength;
        onCommand(d.substr(h, len));
        pos = e + 1;
    }
}

template <class OnCommand> void FrameDatagram(char* Data, std::size_t Size, OnCommand&& onCommand) {
    FrameDatagram(
        Data, Size, [](char) {}, onCommand);
}
