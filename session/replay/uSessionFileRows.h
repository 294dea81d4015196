#pragma once
// A session file as replay and export read it: the store's reader opened read-only on the main
// thread, and a reader of its own for every cursor, so an export reads on its writer thread.
// A session being written can be read too; what it holds is what was committed at the moment.

#include "session/replay/uSessionRows.h"
#include "session/uSessionReader.h"

#include <memory>

class TSessionFileRows : public TSessionRows {
public:
    // Opens Path; nullptr when it is no readable session (Problem tells why).
    static std::shared_ptr<TSessionFileRows> Open(const QString& Path, QString* Problem = nullptr);

    QString FileName() const { return Reader.FileName(); }
    const TSessionReader& File() const { return Reader; }

    std::int64_t StartMs() const override { return Start; }
    std::int64_t DurationUs() const override { return Duration; }
    std::vector<int> Channels() const override { return Reader.Channels(); }
    QStringList InstrumentNames(int Channel) const override {
        return Reader.InstrumentNames(Channel);
    }
    std::vector<TSessionMarker> Markers() const override;
    std::unique_ptr<TSessionCursor> Values(const std::vector<int>& Channels, std::int64_t FromUs,
                                           std::int64_t ToUs) const override;
    std::vector<TSessionValue> LastValues(std::int64_t AtUs) const override;

private:
    TSessionReader Reader;
    std::int64_t Start = 0, Duration = 0;
};
