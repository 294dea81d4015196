#pragma once
// The LED: a single lamp that lights in its lamp colour when the value of its input formula is
// 0.5 or more and is dark otherwise. It follows every value at once instead of waiting for the
// refresh tick: the decision is taken on the decoding thread, the face is recoloured on the main
// thread in the order the values arrived.

#include "instruments/model/uLimitWatch.h"
#include "instruments/parts/uMXControls.h"

#include <atomic>
#include <cstdint>

class QLabel;
class TMXShape;

class TMXled : public TMXElement {
    Q_OBJECT
public:
    static constexpr int Kind = 9;
    static constexpr std::int32_t DefaultLampColor = 0x0007F113;

    explicit TMXled(QWidget* Owner = InstrumentParent());

    // Stores the value, then switches the lamp (any thread).
    void SetValue(double V) override;
    void UpdateNameLabel() override;
    void SourceChanged() override;
    TElementInput* Clone() override;

    // Lit at 0.5 and more; a value that is not a number is dark.
    static bool IsLit(double V) { return V >= 0.5; }

    // Class routines: a new LED with its defaults on the run sheet; the property page; the
    // settings set "MXLED".
    static TMXled* CreateObject();
    static void EEInit();
    static void FLInit();
    static TFLSet* Set;
    // The edit page's "+ Leuchtdiode": a new LED on the run sheet with its edit image.
    static TMXled* AddNew();

    // Getters and setters of the page and the settings set; each setter ends with NotifyEdit.
    std::int32_t GetLampColor() const { return LampColor; }
    void SetLampColor(std::int32_t V);
    std::int32_t GetDarkColor() const { return DarkColor; }
    std::int32_t GetFrameColor() const;
    void SetFrameColor(std::int32_t V);
    int GetFrameWidth() const { return FrameWidth; }
    void SetFrameWidth(int V);
    TFontSpec GetFont() const;
    void SetFont(const TFontSpec& V);
    bool GetShowName() const { return ShowName; }
    void SetShowName(bool V);
    bool GetShowSource() const { return ShowSource; }
    void SetShowSource(bool V);

    // The caption's colour on a face: the chosen one where it reads (contrast 3:1 or more),
    // else black or white, whichever reads better (grey on the lit lamp, for one).
    static QColor ReadableOn(const QColor& Text, const QColor& Face);
    static constexpr double MinCaptionContrast = 3.0;

    // What the face shows (main thread).
    bool ShowsLit() const { return Lit; }

    TMXShape* Face = nullptr;
    QLabel* CaptionLabel = nullptr;
    // The optional low and high limits; the frame is red while one raised an alarm.
    TLimitWatch Watch;

protected:
    void LayoutParts() override;

private:
    // Hands the lit/dark decision to the main thread. Ticket orders the decisions: one that
    // arrives after a newer one has been shown is dropped.
    void SwitchLamp(bool Lit, std::uint64_t Ticket);
    // Main thread: shows the decision for the current value at once.
    void ShowLampNow();
    // The caption in the chosen colour, or one that reads on the face as it is now.
    void ColorCaption();

    std::int32_t LampColor = DefaultLampColor;
    std::int32_t DarkColor = 0;
    int FrameWidth = 6;
    bool ShowSource = false;
    bool ShowName = false;
    std::int32_t FontColor = 0x00808080;
    std::int32_t FrameColor = 0x00C0C0C0; // the chosen one; red while alarmed
    std::atomic<std::uint64_t> NextTicket{1};
    std::uint64_t ShownTicket = 0; // main thread only
    bool Lit = false;              // main thread only: what the face shows
};
