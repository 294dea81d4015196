#include "app/uSessionCharts.h"

#include "instruments/charts/uChartInstrument.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uChartPager.h"
#include "session/replay/uSessionFilePager.h"
#include "session/uSessionReader.h"

#include <QPointF>

#include <cmath>
#include <map>
#include <vector>

namespace {

std::vector<TMXChartBase*> Charts() {
    std::vector<TMXChartBase*> all;
    for (TElementInput* e : ElementList.Items)
        if (auto* c = dynamic_cast<TMXChartBase*>(e); c && c->Chart) all.push_back(c);
    return all;
}

// The name under which a chart hands its curves to the session.
QString PagerName(const TMXChartBase& C) {
    const QString n = C.GetDenom().trimmed();
    return n.isEmpty() ? QStringLiteral("Zeitdiagramm") : n;
}

} // namespace

void ClearCharts() {
    for (TMXChartBase* c : Charts())
        c->ResetValue();
}

int LoadSessionCharts(const TSessionReader& Reader, TSessionFilePager* Pager) {
    ClearCharts();
    // A curve takes the session's pager at its first point: here the opened file's, so the
    // points go neither into memory for good nor into the session being recorded.
    TChartPager* const recording = SessionChartPager;
    SessionChartPager = Pager;
    // The file's charts by name, in the order they began: a curve 0 (or a curve not above the
    // last one of that name) begins the next chart of that name.
    std::map<QString, std::vector<std::vector<TSessionReader::TCurve>>> byName;
    for (const TSessionReader::TCurve& c : Reader.Curves()) {
        auto& charts = byName[c.Chart];
        if (charts.empty() || charts.back().empty() || c.Curve <= charts.back().back().Curve)
            charts.emplace_back();
        charts.back().push_back(c);
    }
    std::map<QString, std::size_t> taken;
    int filled = 0;
    constexpr std::size_t Run = 1 << 16;
    std::vector<QPointF> buf(Run);
    for (TMXChartBase* chart : Charts()) {
        const QString name = PagerName(*chart);
        auto it = byName.find(name);
        if (it == byName.end() || taken[name] >= it->second.size()) continue;
        const auto& curves = it->second[taken[name]++];
        TTimePlot* plot = chart->Chart;
        double last = std::nan("");
        for (const TSessionReader::TCurve& c : curves) {
            if (c.Curve < 0 || c.Curve >= plot->CurveCount()) continue;
            if (Pager) Pager->MapNext(c.Key);
            for (std::uint64_t first = 0; first < c.Points; first += Run) {
                const std::size_t n = std::size_t(std::min<std::uint64_t>(Run, c.Points - first));
                if (!Reader.LoadPoints(c.Key, first, n, buf.data())) break;
                for (std::size_t i = 0; i < n; ++i)
                    plot->Append(c.Curve, buf[i].x(), buf[i].y());
                last = std::isnan(last) ? buf[n - 1].x() : std::max(last, buf[n - 1].x());
            }
            ++filled;
        }
        plot->Publish();
        // The page that holds the last point, as the live chart would show it.
        const double span = chart->GetTimeSpan(), start = chart->GetScaleTMin();
        if (!std::isnan(last) && span > 0 && last > chart->GetScaleTMax()) {
            const double page = start + std::floor((last - start) / span) * span;
            plot->SetTimeRange(page, page + span);
        }
    }
    SessionChartPager = recording;
    return filled;
}
