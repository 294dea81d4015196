#pragma once
// TMXElement: the widget every instrument is. A QFrame on the run sheet that also carries the
// widget-free instrument state the engine works with (TElementInput).

#include "instruments/model/uElementInput.h"

#include <QColor>
#include <QFrame>

#include <functional>

class TMXElement;

// The edit mode links each instrument to its edit image; these hooks let it do so without the
// instrument knowing the edit overlay. Unset hooks do nothing.
struct TEditHooks {
    // Makes the instrument's edit image (called by concrete constructors through MakeEditImage).
    std::function<QWidget*(TMXElement*)> CreateImage;
    // The image takes over the instrument's bounds and picture.
    std::function<void(TMXElement*)> UpdateImage;
    // The selection frames follow a moved or resized instrument.
    std::function<void()> UpdateMarks;
};
TEditHooks& EditHooks();

// Parent of every instrument (the run sheet's scroll box); set at start-up.
QWidget* InstrumentParent();
void SetInstrumentParent(QWidget* Parent);

// Colours are kept as the settings file writes them: $00BBGGRR.
QColor ColorFromBGR(std::int32_t C);

// The background of an edit whose text cannot be used (a formula, a command): light red.
QColor InvalidEditColor();
std::int32_t ColorToBGR(const QColor& C);

class TMXElement : public QFrame, public TElementInput {
    Q_OBJECT
public:
    // Owner and parent are the same widget (the run sheet's scroll box by default).
    explicit TMXElement(QWidget* Owner = InstrumentParent());
    ~TMXElement() override;

    // Position and size as the property panel and the settings file see them.
    int GetLeft() const { return x(); }
    int GetTop() const { return y(); }
    int GetWidth() const { return width(); }
    int GetHeight() const { return height(); }
    void SetLeft(int V);
    void SetTop(int V);
    void SetWidth(int V);
    void SetHeight(int V);

    QWidget* EditImage = nullptr;

    // The edit image takes over the instrument's bounds and picture (after an add button).
    void RefreshEditImage() {
        if (EditImage && EditHooks().UpdateImage) EditHooks().UpdateImage(this);
    }

    // Draws the instrument into a pixmap for its edit image: all of it, or only Part (in the
    // instrument's coordinates), which the pixmap's top-left corner then shows. An instrument
    // whose input cannot be used gets a dashed red frame there.
    QPixmap Snapshot() { return Snapshot(rect()); }
    QPixmap Snapshot(const QRect& Part);

    // What an instrument shows in place of its value while its input formula cannot be used.
    static QString InvalidValueText() { return QStringLiteral("Formel?"); }
    // Its colour ($00BBGGRR): red.
    static constexpr std::int32_t InvalidTextColor = 0x000000C8;

    // The panel colour of the base.
    void SetPanelColor(const QColor& C);

protected:
    void EditChanged() override;
    // Pointing at an instrument with an unusable input tells why.
    bool event(QEvent* e) override;
    // The dashed red frame of an instrument whose input cannot be used, over its picture.
    void PaintInvalidMark(QPainter& P) const;
    void resizeEvent(QResizeEvent* e) override;
    // Each instrument lays out its children here (called on every resize).
    virtual void LayoutParts() {}
    // For concrete constructors: make the edit image through the edit hooks.
    void MakeEditImage();
    // Paste and Clone: a new instrument of the same class with the same settings, at 0, 0.
    TMXElement* CloneThroughSet();
};

// The common accessors of every instrument's settings set and property page.
namespace MXCommon {
TFLAccess<int> Left();
TFLAccess<int> Top();
TFLAccess<int> Width();
TFLAccess<int> Height();
TFLAccess<QString> Denom();
TFLAccess<QString> Source();
} // namespace MXCommon

// What every add button of the edit page does: a new instrument with its defaults, its image up to
// date.
template <class T> T* AddNewInstrument() {
    T* e = T::CreateObject();
    e->RefreshEditImage();
    return e;
}
