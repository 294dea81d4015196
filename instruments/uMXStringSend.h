#pragma once
// The string sender unit: the send flash TAnim and the output pictures "ausgang4" and "eingang".

#include <QImage>
#include <QObject>
#include <QString>

class QTimer;
class QWidget;

// ---------------------------------------------------------------------------------------------
// Send flash
// ---------------------------------------------------------------------------------------------

// A green bar that slides along the top edge of Host for six ticks of 25 ms and then removes
// itself. Create it with new and forget it: it frees itself, and if Host is destroyed first the
// flash ends at once with it (the animation belongs to its bar, the bar to the host).
class TAnim : public QObject {
    Q_OBJECT
public:
    TAnim(QWidget* Host, int AWidth, int AHeight);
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
