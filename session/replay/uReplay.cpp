/*
 * Replays a recorded session into the terminal's channel table as if its values were arriving
 * live. A cursor over the session rows holds the next value in Next. Step, run by StepTimer, feeds
 * every value that is due. JumpTo rebuilds the state at a position from each channel's last value,
 * then restarts the cursor just after it. ShowNow limits display refreshes to one per engine
 * refresh interval. StreamRecorders starts the streaming file recorders while playback runs with
 * recording on, and stops them otherwise.
 */
#include "session/replay/uReplay.h"

#include "core/uConvert.h"
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"

#include <QTimer>

#include <vector>

namespace {
constexpr int RecorderKind = 10; // the file recorder's ElementType
}

TReplay::TReplay(TTerminal& E, std::shared_ptr<const TSessionRows> Rows, TReplayClock::TNow Now,
                 QObject* Parent)
    : QObject(Parent), StepTimer(new QTimer(this)), Engine(E), Session(std::move(Rows)),
      WallNow(Now), Time(std::move(Now)) {
    Time.SetEnd(Session->DurationUs());
    // Kinds keeps one entry per channel and kind that the session fills, with the value zeroed or
    // emptied. JumpTo restores these blanks.
    for (TSessionValue v : Session->LastValues(Time.End())) {
        v.Number = 0;
        v.Text.clear();
        Kinds.push_back(std::move(v));
    }
    StepTimer->setInterval(StepInterval);
    connect(StepTimer, &QTimer::timeout, this, &TReplay::Step);
    // -1 makes the cursor start at time 0, because RestartAt reads from Us + 1.
    RestartAt(-1);
}

TReplay::~TReplay() {
    StreamRecorders(false);
}

void TReplay::Play() {
    if (Time.Playing()) return;
    // At the end, play starts again from the beginning.
    if (!HasNext && Time.Position() >= Time.End()) JumpTo(0);
    Time.Play();
    if (Recording) StreamRecorders(true);
    StepTimer->start();
    emit PlayingChanged(true);
}

void TReplay::Pause() {
    if (!Time.Playing()) return;
    // The values due up to now are fed first, so the paused state matches the paused position.
    Step();
    if (!Time.Playing()) return; // the step reached the end and stopped there
    Time.Pause();
    StepTimer->stop();
    StreamRecorders(false);
    ShowNow();
    emit PlayingChanged(false);
}

void TReplay::SetSpeed(double S) {
    Time.SetSpeed(S);
}

void TReplay::SetRecord(bool On) {
    Recording = On;
    if (Time.Playing()) StreamRecorders(On);
}

void TReplay::JumpTo(std::int64_t Us) {
    Time.Seek(Us);
    const std::int64_t at = Time.Position();
    const std::vector<TSessionValue> last = Session->LastValues(at);
    // A channel the session fills only later goes back to what it held before the session's
    // first value (0, or an empty text), so a jump back leaves nothing from the future.
    std::vector<TSessionValue> blank = Kinds;
    for (TSessionValue& b : blank)
        for (const TSessionValue& v : last)
            if (v.Channel == b.Channel && v.IsText == b.IsText) b.Channel = -1;
    {
        TDecodeGuard g(Engine);
        for (const TSessionValue& b : blank)
            if (b.Channel >= 0) Feed(b);
        for (const TSessionValue& v : last)
            Feed(v);
    }
    RestartAt(at);
    Shown = false;
    ShowNow();
    emit PositionChanged(at);
}

void TReplay::RestartAt(std::int64_t Us) {
    // Starts strictly after Us, because JumpTo has already fed everything up to Us.
    Cursor = Session->Values({}, Us + 1, Time.End());
    HasNext = Cursor && Cursor->Next(Next);
}

void TReplay::Step() {
    const bool fastest = Time.IsFastest();
    const std::int64_t due = fastest ? Time.End() : Time.Position();
    std::int64_t reached = Time.Position();
    int n = 0;
    if (HasNext && Next.TimeUs <= due) {
        TDecodeGuard g(Engine);
        // In fastest mode one tick feeds at most FastBatch values, so the event loop keeps running
        // between batches.
        while (HasNext && Next.TimeUs <= due && !(fastest && n >= FastBatch)) {
            Feed(Next);
            reached = Next.TimeUs;
            ++n;
            HasNext = Cursor->Next(Next);
        }
    }
    // Fastest mode has no clock to follow, so the position advances to the last value fed, or to
    // the end once the session is used up.
    if (fastest && Time.Playing()) Time.Seek(HasNext ? reached : Time.End());
    ShowNow();
    emit PositionChanged(Time.Position());
    if (Time.Playing() && !HasNext && Time.Position() >= Time.End()) {
        // The end of the session: it stands there.
        Time.Pause();
        StepTimer->stop();
        StreamRecorders(false);
        Shown = false;
        ShowNow();
        emit PlayingChanged(false);
    }
}

void TReplay::Feed(const TSessionValue& V) {
    ++FedCount;
    // Out-of-range channels still count in FedCount but change nothing.
    if (V.Channel < 0 || V.Channel >= TTerminal::ChannelCount) return;
    if (V.Channel == 0) {
        // The console shows channel 0 as the ports' commands would have put it.
        if (Engine.ConsoleActive.load(std::memory_order_relaxed) && Engine.ConsoleSink) {
            std::string payload(1, V.IsText ? 'S' : 'F');
            payload += V.IsText ? V.Text : RealToText(V.Number);
            Engine.ConsoleSink(payload);
        }
        return;
    }
    TKanal& k = Engine.ChannelTable[V.Channel];
    if (V.IsText) {
        k.Text = V.Text;
        for (TElementInput* e : k.Dependents.Items)
            ForwardString(e, Engine);
    } else {
        k.Value = V.Number;
        for (TElementInput* e : k.Dependents.Items)
            Calculate(e, Engine);
    }
}

void TReplay::ShowNow() {
    const std::int64_t now = WallNow();
    // Clearing Shown forces a refresh. Otherwise refreshes wait a full interval, with the
    // milliseconds scaled by 1000 to compare against WallNow.
    if (Shown && now - LastShownWall < std::int64_t(Engine.GetRefreshInterval()) * 1000) return;
    Shown = true;
    LastShownWall = now;
    Engine.TimerTick();
}

void TReplay::StreamRecorders(bool Start) {
    // Repeated starts or stops are ignored, so each recorder gets matched StreamStart and
    // StreamStop calls.
    if (Start == RecordersOpen) return;
    RecordersOpen = Start;
    // The loop runs over a copy, so changes to ElementList during StreamStart or StreamStop do not
    // disturb it.
    const std::vector<TElementInput*> list = ElementList.Items;
    for (TElementInput* e : list) {
        if (e->ElementType != RecorderKind || !e->Streaming) continue;
        if (Start)
            e->StreamStart();
        else
            e->StreamStop();
    }
}
