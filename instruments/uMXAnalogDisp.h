#pragma once
// The analog gauge: the result of its input formula as a vertical needle on a horizontal linear
// scale with major and minor ticks, optionally numbered, with an optional caption line above.
// TAnalogDisp paints the scale and the needle; TMXAnalogDisp is the instrument around it.

#include "instruments/model/uLimitWatch.h"
#include "instruments/parts/uMXControls.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class TMXShape;

// Where the scale's lines go for a gauge W pixels wide (integer divisions truncate, the needle
// rounds half to even).
struct TGaugeGeometry {
    int X0 = 0;             // left end of the scale, W div 8
    int X1 = 0;             // right end, 7W div 8
    int Needle = 0;         // x of the needle
    std::vector<int> Major; // every major tick, the right end included
    std::vector<int> Minor; // every minor tick
};

class TAnalogDisp : public QWidget {
    Q_OBJECT
public:
    explicit TAnalogDisp(QWidget* Parent = nullptr);

    double Minimum = 0;
    double Maximum = 100;
    int Divisions = 4;
    int Subdivisions = 5;
    double LineWidth = 3.0;
    double MinorLineWidth = 2.0;
    std::int32_t BackgroundColor = 0x00FFFFFF;
    std::int32_t ScaleColor = 0x00000000;
    std::int32_t NeedleColor = 0x000000FF;
    // Limits shown as red bands along the top of the scale (none while unset).
    const TLimitWatch* LimitBands = nullptr;

    double GetValue() const { return Value; }
    // Stores the needle value; the gauge repaints later.
    void SetValue(double V);
    // A text shown on the scale in place of the needle (empty: the needle); repaints later.
    void SetNotice(const QString& T);
    QString GetNotice() const { return Notice; }

    // The needle's fraction of the span: 0 at the minimum, 1 at the maximum, pinned to the ends;
    // a value that is not a number counts as the minimum, and an empty range puts it at the left.
    static double Fraction(double V, double Min, double Max);
    static TGaugeGeometry Geometry(int W, double V, double Min, double Max, int Divisions,
                                   int Subdivisions);

    // The gauge's picture at its current size (a value that is not a number becomes the minimum
    // first). Painting copies it onto the control in one go, so the gauge never flickers.
    QImage Render();
    // The part Part (in the gauge's coordinates) of that picture.
    QImage Render(const QRect& Part);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double Value = 0;
    QString Notice;
};

class TMXAnalogDisp : public TMXElement {
    Q_OBJECT
public:
    static constexpr int Kind = 1;
    static constexpr int MaxUnitLength = 10;

    explicit TMXAnalogDisp(QWidget* Owner = InstrumentParent());

    // Stores the value and checks it against the limits (decoding thread).
    void SetValue(double V) override {
        TElementInput::SetValue(V);
        Watch.Check(V);
    }
    void ShowValue() override;
    void ResetValue() override;
    void UpdateNameLabel() override;
    void SourceChanged() override;
    TElementInput* Clone() override;

    // Class routines: a new gauge with its defaults on the run sheet; the property page; the
    // settings set "MXANALOGDISP".
    static TMXAnalogDisp* CreateObject();
    static void EEInit();
    static void FLInit();
    static TFLSet* Set;
    // The edit page's "+ Analoganzeige": a new gauge on the run sheet with its edit image.
    static TMXAnalogDisp* AddNew();

    // Getters and setters of the page and the settings set; each setter ends with NotifyEdit.
    int GetDivisions() const { return Gauge->Divisions; }
    void SetDivisions(int V);
    int GetSubdivisions() const { return Gauge->Subdivisions; }
    void SetSubdivisions(int V);
    double GetLineWidth() const { return Gauge->LineWidth; }
    void SetLineWidth(double V);
    double GetMinorLineWidth() const { return Gauge->MinorLineWidth; }
    void SetMinorLineWidth(double V);
    double GetMinimum() const { return Gauge->Minimum; }
    void SetMinimum(double V);
    double GetMaximum() const { return Gauge->Maximum; }
    void SetMaximum(double V);
    std::int32_t GetBackgroundColor() const;
    void SetBackgroundColor(std::int32_t V);
    std::int32_t GetScaleBackgroundColor() const { return Gauge->BackgroundColor; }
    void SetScaleBackgroundColor(std::int32_t V);
    std::int32_t GetScaleColor() const { return Gauge->ScaleColor; }
    void SetScaleColor(std::int32_t V);
    std::int32_t GetNeedleColor() const { return Gauge->NeedleColor; }
    void SetNeedleColor(std::int32_t V);
    std::int32_t GetFrameColor() const;
    void SetFrameColor(std::int32_t V);
    int GetFrameWidth() const { return FrameWidth; }
    void SetFrameWidth(int V);
    QString GetUnit() const { return Unit; }
    void SetUnit(const QString& V);
    bool GetShowName() const { return ShowName; }
    void SetShowName(bool V);
    bool GetShowUnit() const { return ShowUnit; }
    void SetShowUnit(bool V);
    bool GetShowSource() const { return ShowSource; }
    void SetShowSource(bool V);
    bool GetScaleLabeling() const { return ScaleLabeling; }
    void SetScaleLabeling(bool V);
    int GetDecimals() const { return Decimals; }
    void SetDecimals(int V);

    TAnalogDisp* Gauge = nullptr;
    TMXShape* Frame = nullptr;
    QLabel* NameLabel = nullptr;
    // One label per major tick; the first always exists.
    std::vector<QLabel*> ScaleLabels;
    int NameLabelHeight = 0;
    int ScaleLabelTop = 0;
    int ScaleLabelHeight = 0;
    // The optional low and high limits; the frame is red while one raised an alarm.
    TLimitWatch Watch;

protected:
    void LayoutParts() override;

private:
    // Destroys every scale label but the first and makes one per major tick.
    void RebuildScaleLabels();
    // Numbers centred under the major ticks, leaving out those that would overlap.
    void PlaceScaleLabels();
    QString ScaleText(double V) const;

    QString Unit;
    bool ShowName = false;
    bool ShowUnit = false;
    bool ShowSource = false;
    bool ScaleLabeling = false;
    int FrameWidth = 6;
    int Decimals = 2;
    std::int32_t FrameColor = 0x00C0C0C0; // the chosen one; red while alarmed
};
