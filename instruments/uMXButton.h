#pragma once
// The push button: a click sends the number 1 to the output channel ("#5F1;"). In the mode
// "Ein-Aus-Signal" it sends 1 when a mouse button goes down on it and 0 when it is released, so
// a device sees how long the button is held. Every trigger plays the send flash.

#include "instruments/parts/uMXControls.h"

#include <cstdint>
#include <string>

class QPushButton;
class TMXShape;

class TMXButton : public TMXElement {
    Q_OBJECT
public:
    static constexpr int Kind = 8;

    explicit TMXButton(QWidget* Owner = InstrumentParent());

    void UpdateNameLabel() override;
    void SourceChanged() override;
    TElementInput* Clone() override;

    // Class routines: a new button with its defaults on the run sheet; the property page; the
    // settings set "MXBUTTON".
    static TMXButton* CreateObject();
    static void EEInit();
    static void FLInit();
    static TFLSet* Set;
    // The edit page's "+ Taster": a new button on the run sheet with its edit image.
    static TMXButton* AddNew();

    // "#" + the output channel + "F1;" (On) or "F0;".
    static std::string CommandText(int Channel, bool On);

    // The push button's events: a click (normal mode), any mouse button down and up
    // ("Ein-Aus-Signal").
    void ButtonClick();
    void ButtonDown();
    void ButtonUp();
    void UpdateButtonCaption();
    void LayoutButton();

    // Getters and setters of the page and the settings set; each setter ends with NotifyEdit.
    bool GetShowDenom() const { return ShowDenom; }
    void SetShowDenom(bool V);
    bool GetShowSource() const { return ShowSource; }
    void SetShowSource(bool V);
    bool GetDoubleNotify() const { return DoubleNotify; }
    void SetDoubleNotify(bool V);
    TFontSpec GetFont() const;
    void SetFont(const TFontSpec& V);
    std::int32_t GetFrameColor() const;
    void SetFrameColor(std::int32_t V);
    int GetFrameWidth() const { return FrameWidth; }
    void SetFrameWidth(int V);

    TMXShape* FrameShape = nullptr;
    QPushButton* PushButton = nullptr;

protected:
    void LayoutParts() override { LayoutButton(); }
    // Presses and releases of every mouse button on the push button.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The flash, then the command while connected with a valid output.
    void Trigger(bool On);

    int FrameWidth = 6;
    bool ShowSource = false;
    bool ShowDenom = false;
    bool DoubleNotify = false;
    std::int32_t FontColor = 0x00000000;
};
