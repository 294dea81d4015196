/*
 * Adapts a TSessionReader to TSessionRows. Open reads the start and length once, and Markers and
 * LastValues convert the reader's records. Values gives each cursor a fresh reader on the same
 * file, so the cursor can be used on whichever thread made it.
 */
#include "session/replay/uSessionFileRows.h"

namespace {

TSessionValue Taken(TSessionReader::TValue&& V) {
    TSessionValue s;
    s.TimeUs = V.Time;
    s.Channel = V.Channel;
    s.IsText = V.IsText;
    s.Number = V.Number;
    // The text is moved rather than copied, since V is not used afterwards.
    s.Text = std::move(V.Text);
    return s;
}

// Owns the reader its cursor reads through: both live on the thread that asked.
class TFileCursor : public TSessionCursor {
public:
    std::unique_ptr<TSessionReader> Reader;
    std::unique_ptr<TSessionReader::TCursor> Cursor;
    bool Next(TSessionValue& Out) override {
        TSessionReader::TValue v;
        if (!Cursor || !Cursor->Next(v)) return false;
        Out = Taken(std::move(v));
        return true;
    }
};

} // namespace

std::shared_ptr<TSessionFileRows> TSessionFileRows::Open(const QString& Path, QString* Problem) {
    auto rows = std::make_shared<TSessionFileRows>();
    // On failure the half-made object is dropped, and Problem, when given, carries the reader's
    // reason.
    if (!rows->Reader.Open(Path)) {
        if (Problem) *Problem = rows->Reader.Problem();
        return nullptr;
    }
    rows->Start = rows->Reader.StartUnixMs();
    rows->Duration = rows->Reader.EndTime();
    return rows;
}

std::vector<TSessionMarker> TSessionFileRows::Markers() const {
    std::vector<TSessionMarker> out;
    for (const TSessionReader::TMarker& m : Reader.Markers())
        out.push_back({m.Time, m.Label});
    return out;
}

std::unique_ptr<TSessionCursor> TSessionFileRows::Values(const std::vector<int>& Channels,
                                                         std::int64_t FromUs,
                                                         std::int64_t ToUs) const {
    auto c = std::make_unique<TFileCursor>();
    c->Reader = std::make_unique<TSessionReader>();
    // If this second open fails, the cursor has no inner cursor, and its Next returns false at
    // once: the caller sees an empty run, not nullptr.
    if (c->Reader->Open(Reader.FileName())) c->Cursor = c->Reader->Values(Channels, FromUs, ToUs);
    return c;
}

std::vector<TSessionValue> TSessionFileRows::LastValues(std::int64_t AtUs) const {
    std::vector<TSessionValue> out;
    for (TSessionReader::TValue& v : Reader.LastValues(AtUs))
        out.push_back(Taken(std::move(v)));
    return out;
}
