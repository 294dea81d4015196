#pragma once
// The XY chart: Y over X for up to four pairs of formulas, the newest points of each as a trail
// in the pair's colour. Pair 1's X reads the chart's own Source; the seven other inputs are
// hidden inputs the chart owns (plain instruments in ElementList, never saved on their own), as
// the four-curve chart does. The pairing of values runs on the decoding thread in the pairs'
// feeds (instruments/model/uXYTrail); the refresh tick moves the points into the trails.

#include "instruments/charts/uXYPlot.h"
#include "instruments/model/uXYTrail.h"
#include "instruments/parts/uMXControls.h"

#include <QString>

#include <array>
#include <cstdint>

class QLabel;
class TMXShape;

class TMXXYChart : public TMXElement {
    Q_OBJECT
public:
    static constexpr int Kind = 11;
    static constexpr int Pairs = TXYPlot::Pairs;

    explicit TMXXYChart(QWidget* Owner = InstrumentParent());
    ~TMXXYChart() override;

    // Pair 1's X (decoding thread): stored, and handed to the pair's feed.
    void SetValue(double V) override;
    // Refresh tick: the new points go into the trails.
    void ShowValue() override;
    void ResetValue() override;
    void UpdateNameLabel() override;
    void SourceChanged() override;
    TElementInput* Clone() override;

    static TMXXYChart* CreateObject();
    static void EEInit();
    static void FLInit();
    static TFLSet* Set;
    // The edit page's "+ XY-Diagramm".
    static TMXXYChart* AddNew();

    // Pair i (0..3): its X and Y formulas, whether it is drawn, its colour.
    QString GetPairSource(int i, bool Y) const;
    void SetPairSource(int i, bool Y, const QString& V);
    bool GetPairActive(int i) const { return Plot->Shown[std::size_t(i)]; }
    void SetPairActive(int i, bool V);
    std::int32_t GetPairColor(int i) const { return Plot->Colors[std::size_t(i)]; }
    void SetPairColor(int i, std::int32_t V);

    // Getters and setters of the page and the settings set; each setter ends with NotifyEdit.
    bool GetShowName() const { return ShowName; }
    void SetShowName(bool V);
    int GetTrailLength() const { return int(Plot->Trails[0].GetLength()); }
    void SetTrailLength(int V);
    bool GetFade() const { return Plot->Fade; }
    void SetFade(bool V);
    bool GetAutoAxes() const { return Plot->AutoAxes; }
    void SetAutoAxes(bool V);
    double GetXMin() const { return Plot->XMin; }
    void SetXMin(double V);
    double GetXMax() const { return Plot->XMax; }
    void SetXMax(double V);
    double GetYMin() const { return Plot->YMin; }
    void SetYMin(double V);
    double GetYMax() const { return Plot->YMax; }
    void SetYMax(double V);
    std::int32_t GetBackgroundColor() const { return Plot->Background; }
    void SetBackgroundColor(std::int32_t V);
    std::int32_t GetFrameColor() const;
    void SetFrameColor(std::int32_t V);
    int GetFrameWidth() const { return FrameWidth; }
    void SetFrameWidth(int V);

    // The export's table: per shown pair an X and a Y column ("Lissajous X (#5)"), one row per
    // point index, oldest first; a shorter trail leaves its cells empty. Csv: the "sep=;"
    // layout of the charts' export, else blanks.
    std::string ExportText(bool Csv) const;
    QStringList ExportColumns() const;

    // The feeds of the pairs (index 0..3); hidden inputs of X2..Y4.
    std::array<TXYPairFeed, Pairs> Feeds;
    std::array<TMXElement*, 2 * Pairs - 1> PairInput{};

    TMXShape* Frame = nullptr;
    QLabel* CaptionLabel = nullptr;
    TXYPlot* Plot = nullptr;

protected:
    void LayoutParts() override;

private:
    bool ShowName = false;
    int FrameWidth = 6;
    int CaptionHeight = 0;
};
