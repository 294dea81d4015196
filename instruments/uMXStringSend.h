#pragma once
// The string sender unit: the send flash TAnim, the output pictures "ausgang4" and "eingang",
// and the string sender instrument TMXStringSend.

#include "instruments/parts/uMXControls.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class TMXShape;

// ---------------------------------------------------------------------------------------------
// Send flash
// ---------------------------------------------------------------------------------------------

// A green (or red) bar that slides along the top edge of Host for six ticks of 25 ms and then
// removes itself. Create it with new and forget it: it frees itself, and if Host is destroyed first
// the flash ends at once with it (the animation belongs to its bar, the bar to the host).
class TAnim : public QObject {
    Q_OBJECT
public:
    TAnim(QWidget* Host, int AWidth, int AHeight, const QColor& Color = SentColor());
    // Green for a send, red for an attempt that was refused.
    static QColor SentColor() { return QColor(0, 128, 0); }
    static QColor RefusedColor() { return QColor(200, 0, 0); }
    ~TAnim() override;

    QWidget* Bar = nullptr;
    QTimer* FlashTimer = nullptr;
    int TickCount = 0;
    int Step = 0;

    static constexpr int Interval = 25;
    static constexpr int Ticks = 6;

public slots:
    void Tick();
};

// ---------------------------------------------------------------------------------------------
// Output pictures
// ---------------------------------------------------------------------------------------------

// Background of the pictures; users make it transparent after scaling them.
inline constexpr QRgb PictureBackground = 0xFFDDDDDD;
inline constexpr int PictureSize = 120;

// The named picture "ausgang4" (an outgoing signal) or "eingang" (an incoming signal): a
// 120 x 120 RGB image on the background colour above, drawn once and then shared. Any other name
// gives a null image.
QImage NamedPicture(const QString& Name);

// ---------------------------------------------------------------------------------------------
// String sender
// ---------------------------------------------------------------------------------------------

// A one-line text field with a send button: the send button or Enter in the field sends the
// field's text as a text command to the output channel ("#5STest12;"), with a flash along the
// top edge on every attempt.
class TMXStringSend : public TMXElement {
    Q_OBJECT
public:
    static constexpr int Kind = 6;

    explicit TMXStringSend(QWidget* Owner = InstrumentParent());

    void UpdateNameLabel() override;
    void SourceChanged() override;
    TElementInput* Clone() override;

    // Class routines: a new sender with its defaults on the run sheet; the property page; the
    // settings set "MXSTRINGSEND".
    static TMXStringSend* CreateObject();
    static void EEInit();
    static void FLInit();
    static TFLSet* Set;
    // The edit page's "+ Zeichenausgabe": a new sender on the run sheet with its edit image.
    static TMXStringSend* AddNew();

    // "#" + the output channel + "S" + Text + ";".
    static std::string CommandText(int Channel, const QString& Text);
    // Why Text cannot go out as one command to Channel: a ";" would end the command early (and
    // start another), and a command longer than 255 characters is dropped by every receiver.
    // Empty when it can.
    static QString TextProblem(const QString& Text, int Channel);

    // The send button: a flash, then the command while connected with a valid output and a
    // non-empty field whose text fits one command. The field keeps its text. A refused text
    // flashes red and sends nothing.
    void SendText();
    // The text field turns red, with the reason as its tooltip, while its text cannot be sent.
    void MarkTextField();
    void UpdateSenderCaption();
    void LayoutSender();

    // Getters and setters of the page and the settings set; each setter ends with NotifyEdit.
    bool GetShowName() const { return ShowName; }
    void SetShowName(bool V);
    bool GetShowSource() const { return ShowSource; }
    void SetShowSource(bool V);
    TFontSpec GetFont() const;
    void SetFont(const TFontSpec& V);
    std::int32_t GetBackgroundColor() const;
    void SetBackgroundColor(std::int32_t V);
    std::int32_t GetEditBackColor() const { return EditBackColor; }
    void SetEditBackColor(std::int32_t V);
    std::int32_t GetFrameColor() const;
    void SetFrameColor(std::int32_t V);
    int GetFrameWidth() const { return FrameWidth; }
    void SetFrameWidth(int V);
    QString GetEditText() const;
    void SetEditText(const QString& V);

    TMXShape* FrameShape = nullptr;
    TMXShape* Plate = nullptr;
    QLineEdit* TextField = nullptr;
    QPushButton* SendButton = nullptr;
    QLabel* CaptionLabel = nullptr;
    QImage SendPicture;
    QImage GlyphBitmap;
    int CaptionHeight = 0;

protected:
    void LayoutParts() override { LayoutSender(); }
    // Enter in the text field sends and is swallowed.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    int FrameWidth = 6;
    bool ShowSource = false;
    bool ShowName = false;
    std::int32_t FontColor = 0x00000000;
    std::int32_t EditBackColor = 0x00FFFFFF;
};
