#pragma once
// The numeric display: the result of its input formula as a number in a framed box, optionally
// preceded by the instrument's name and formula and followed by a unit.

#include "instruments/model/uLimitWatch.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/parts/uValueLabel.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

class QLabel;
class TMXShape;

class TMXNumericDisp : public TMXElement {
    Q_OBJECT
public:
    static constexpr int Kind = 2;
    static constexpr int MaxUnitLength = 10;

    explicit TMXNumericDisp(QWidget* Owner = InstrumentParent());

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

    // Class routines: a new display with its defaults on the run sheet; the property page; the
    // settings set "MXNUMERICDISP".
    static TMXNumericDisp* CreateObject();
    static void EEInit();
    static void FLInit();
    static TFLSet* Set;

    // The edit page's "+ Digitalanzeige": a new display on the run sheet with its edit image.
    static TMXNumericDisp* AddNew();

    // Getters and setters of the page and the settings set; each setter ends with NotifyEdit.
    QString GetUnit() const { return Unit; }
    void SetUnit(const QString& V);
    bool GetShowName() const { return ShowName; }
    void SetShowName(bool V);
    bool GetShowSource() const { return ShowSource; }
    void SetShowSource(bool V);
    bool GetShowUnit() const { return ShowUnit; }
    void SetShowUnit(bool V);
    int GetDecimals() const { return Decimals; }
    void SetDecimals(int V);
    bool GetFixedDecimals() const { return FixedDecimals; }
    void SetFixedDecimals(bool V);
    TFontSpec GetFont() const;
    void SetFont(const TFontSpec& V);
    std::int32_t GetBackgroundColor() const;
    void SetBackgroundColor(std::int32_t V);
    std::int32_t GetFrameColor() const;
    void SetFrameColor(std::int32_t V);
    int GetFrameWidth() const { return FrameWidth; }
    void SetFrameWidth(int V);

    // The formatted value: the general text of V cut to Decimals (padded with zeros when Pad
    // is set); an exponent form is cut in its mantissa only.
    static QString FormatValue(double V, int Decimals, bool Pad, bool& Ok);
    // The same as Latin-1 bytes.
    static std::string FormatBytes(double V, int Decimals, bool Pad, bool& Ok);

    TMXShape* Frame = nullptr;
    TValueLabel* ValueLabel = nullptr;
    QLabel* NameLabel = nullptr;
    // The optional low and high limits; the frame is red while one raised an alarm.
    TLimitWatch Watch;

protected:
    void LayoutParts() override;

private:
    int Decimals = 2;
    bool FixedDecimals = false;
    int FrameWidth = 6;
    QString Unit;
    bool ShowName = false;
    bool ShowUnit = false;
    bool ShowSource = false;
    std::int32_t FontColor = 0x00000000;
    std::int32_t FrameColor = 0x00C0C0C0; // the chosen one; red while alarmed
};
