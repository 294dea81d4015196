/*
 * Serves a recorded session from vectors the test fills: Number and Text append values to All, and
 * the overrides read them back. Append in time order, because DurationUs takes the last element's
 * time and LastValues lets a later entry win. Values copies the matching entries into a Cursor,
 * which then hands them out one at a time.
 */
#pragma once
// A recorded session held in memory, for tests of replay and export that need exact control of
// the values and their times.

#include "session/replay/uSessionRows.h"

#include <QMap>

#include <algorithm>
#include <map>

class TMemorySessionRows : public TSessionRows {
public:
    std::int64_t Start = 0;
    std::int64_t Length = 0;        // 0: the last value's time
    std::vector<TSessionValue> All; // in time order
    QMap<int, QStringList> Names;
    std::vector<TSessionMarker> Marks;

    void Number(std::int64_t Us, int Channel, double V) {
        TSessionValue s;
        s.TimeUs = Us;
        s.Channel = Channel;
        s.Number = V;
        All.push_back(s);
    }
    void Text(std::int64_t Us, int Channel, const std::string& T) {
        TSessionValue s;
        s.TimeUs = Us;
        s.Channel = Channel;
        s.IsText = true;
        s.Text = T;
        All.push_back(s);
    }

    std::int64_t StartMs() const override { return Start; }
    std::int64_t DurationUs() const override {
        // With Length 0 and an empty All the duration is 0.
        return Length ? Length : (All.empty() ? 0 : All.back().TimeUs);
    }
    std::vector<int> Channels() const override {
        std::vector<int> c;
        for (const auto& v : All)
            if (std::find(c.begin(), c.end(), v.Channel) == c.end()) c.push_back(v.Channel);
        std::sort(c.begin(), c.end());
        return c;
    }
    QStringList InstrumentNames(int Channel) const override { return Names.value(Channel); }
    std::vector<TSessionMarker> Markers() const override { return Marks; }

    class Cursor : public TSessionCursor {
    public:
        std::vector<TSessionValue> Rest;
        std::size_t At = 0;
        // At only ever grows, so the cursor cannot rewind. Once every copied value has been handed
        // out, it keeps returning false.
        bool Next(TSessionValue& Out) override {
            if (At >= Rest.size()) return false;
            Out = Rest[At++];
            return true;
        }
    };
    // From and To are both inclusive. An empty Channels list takes every channel.
    std::unique_ptr<TSessionCursor> Values(const std::vector<int>& Channels, std::int64_t From,
                                           std::int64_t To) const override {
        auto c = std::make_unique<Cursor>();
        // Matching values are copied now, so later Number or Text calls do not reach a cursor that
        // already exists.
        for (const auto& v : All)
            if (v.TimeUs >= From && v.TimeUs <= To &&
                (Channels.empty() ||
                 std::find(Channels.begin(), Channels.end(), v.Channel) != Channels.end()))
                c->Rest.push_back(v);
        return c;
    }
    std::vector<TSessionValue> LastValues(std::int64_t At) const override {
        // The key holds the channel and the kind, so a channel with both a number and a text
        // yields one of each. The map orders the result by channel, with the number before the
        // text.
        std::map<std::pair<int, bool>, TSessionValue> last;
        for (const auto& v : All)
            if (v.TimeUs <= At) last[{v.Channel, v.IsText}] = v;
        std::vector<TSessionValue> out;
        for (const auto& [k, v] : last)
            out.push_back(v);
        return out;
    }
};
