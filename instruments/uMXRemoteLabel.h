#pragma once
// The text display: the last text that arrived on one channel through an "S" command, word
// wrapped and centred in a framed box; "leer" until a text arrives and after "Werte löschen".

#include "instruments/parts/uMXControls.h"

#include <QString>

#include <cstdint>
#include <string_view>

class QLabel;
class TMXShape;

class TMXRemoteLabel : public TMXElement {
    Q_OBJECT
public:
    static constexpr int Kind = 5;

    explicit TMXRemoteLabel(QWidget* Owner = InstrumentParent());

    void ShowValue() override;
    void ResetValue() override;
    TElementInput* Clone() override;

    // Class routines: a new display with its defaults on the run sheet; the property page; the
    // settings set "MXREMOTELABEL".
    static TMXRemoteLabel* CreateObject();
    static void EEInit();
    static void FLInit();
    static TFLSet* Set;
    // The edit page's "+ Fernanzeige": a new display on the run sheet with its edit image.
    static TMXRemoteLabel* AddNew();

    // Received bytes as display text: UTF-8 where they are valid UTF-8, else Latin-1.
    static QString DisplayText(std::string_view Bytes);

    // Getters and setters of the page and the settings set; each setter ends with NotifyEdit.
    TFontSpec GetFont() const;
    void SetFont(const TFontSpec& V);
    std::int32_t GetBackgroundColor() const;
    void SetBackgroundColor(std::int32_t V);
    std::int32_t GetFrameColor() const;
    void SetFrameColor(std::int32_t V);
    int GetFrameWidth() const { return FrameWidth; }
    void SetFrameWidth(int V);

    TMXShape* FrameShape = nullptr;
    QLabel* TextLabel = nullptr;

protected:
    void LayoutParts() override;

private:
    int FrameWidth = 6;
    std::int32_t FontColor = 0x00000000;
};
