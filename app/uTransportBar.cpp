/*
 * Builds a horizontal transport row and ties it to one TReplay at a time. Signals from the
 * buttons, combo, checkbox and slider call into the attached player, and the player's
 * PositionChanged and PlayingChanged come back through Follow and ShowPlaying. The slider counts
 * milliseconds while the player works in microseconds, so values are divided or multiplied by 1000
 * at each crossing. The Following flag marks slider changes made by the code, so that following
 * the replay never triggers a jump. While the user holds the handle, updates from the replay are
 * skipped and the jump waits for the release.
 */
#include "app/uTransportBar.h"

#include "session/replay/uReplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>

#include <climits>

namespace {

// One flat 28x28 tool button; the tooltip also serves as its accessible name, and Name becomes its
// object name.
QToolButton* Tool(QWidget* Parent, QStyle::StandardPixmap Icon, const QString& Tip,
                  const char* Name) {
    auto* b = new QToolButton(Parent);
    b->setIcon(Parent->style()->standardIcon(Icon));
    b->setToolTip(Tip);
    b->setAccessibleName(Tip);
    b->setObjectName(QLatin1String(Name));
    b->setAutoRaise(true);
    b->setFixedSize(28, 28);
    return b;
}

// Microseconds to the slider's milliseconds, clamped to 0..INT_MAX because the slider holds an
// int. E.g. 2500000 gives 2500, and a negative time gives 0.
int ToSlider(std::int64_t Us) {
    return int(std::min<std::int64_t>(INT_MAX, std::max<std::int64_t>(0, Us / 1000)));
}

} // namespace

// ---- the slider

TSessionSlider::TSessionSlider(QWidget* Parent) : QSlider(Qt::Horizontal, Parent) {}

void TSessionSlider::SetMarkers(std::vector<std::int64_t> Ms) {
    MarkMs = std::move(Ms);
    update();
}

int TSessionSlider::MarkerX(std::int64_t Ms) const {
    // Uses the style's own groove and handle rectangles, so a tick lines up with the handle's
    // centre at that value.
    QStyleOptionSlider o;
    initStyleOption(&o);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, this);
    // Span is the travel of the handle's left edge, and adding half the handle width gives its
    // centre. E.g. groove x 5 and width 205, handle width 10: span 195, and the maximum value
    // lands at 5 + 5 + 195 = 205.
    const int span = groove.width() - handle.width();
    // Markers outside the slider's range are drawn at its ends.
    const int v = int(std::clamp<std::int64_t>(Ms, minimum(), maximum()));
    return groove.x() + handle.width() / 2 +
           QStyle::sliderPositionFromValue(minimum(), maximum(), v, span);
}

void TSessionSlider::paintEvent(QPaintEvent* e) {
    QSlider::paintEvent(e);
    if (MarkMs.empty()) return;
    QPainter p(this);
    p.setPen(QPen(QColor(200, 110, 20), 2));
    for (std::int64_t m : MarkMs) {
        const int x = MarkerX(m);
        // A short tick at the top edge and one at the bottom edge for each marker.
        p.drawLine(x, 1, x, 6);
        p.drawLine(x, height() - 7, x, height() - 2);
    }
}

// ---- the bar

TTransportBar::TTransportBar(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("transportBar"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(229, 229, 229));
    setPalette(pal);
    // Fills the background, so the light grey palette colour shows.
    setAutoFillBackground(true);

    ButtonStart = Tool(this, QStyle::SP_MediaSkipBackward, QStringLiteral("Zum Anfang"), "start");
    ButtonPlay = Tool(this, QStyle::SP_MediaPlay, QStringLiteral("Wiedergabe"), "play");
    ButtonEnd = Tool(this, QStyle::SP_MediaSkipForward, QStringLiteral("Zum Ende"), "end");
    ComboSpeed = new QComboBox(this);
    ComboSpeed->setObjectName(QStringLiteral("speed"));
    ComboSpeed->setToolTip(QStringLiteral("Geschwindigkeit der Wiedergabe"));
    for (double s : Speeds())
        ComboSpeed->addItem(SpeedText(s), s);
    // Starts at 1×: findData matches the 1.0 stored with that entry.
    ComboSpeed->setCurrentIndex(ComboSpeed->findData(1.0));
    Slider = new TSessionSlider(this);
    Slider->setObjectName(QStringLiteral("position"));
    Slider->setAccessibleName(QStringLiteral("Position in der Sitzung"));
    LabelTime = new QLabel(this);
    LabelTime->setObjectName(QStringLiteral("time"));
    LabelTitle = new QLabel(this);
    LabelTitle->setObjectName(QStringLiteral("title"));
    CheckRecord = new QCheckBox(QStringLiteral("Bei Wiedergabe aufzeichnen"), this);
    CheckRecord->setObjectName(QStringLiteral("record"));
    CheckRecord->setToolTip(QStringLiteral("Die Dateischreiber schreiben auch die Werte der "
                                           "Wiedergabe in ihre Dateien"));
    ButtonClose = new QPushButton(QStringLiteral("Schließen"), this);
    ButtonClose->setObjectName(QStringLiteral("close"));
    ButtonClose->setToolTip(QStringLiteral("Wiedergabe beenden"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(6);
    for (QWidget* w : {static_cast<QWidget*>(ButtonStart), static_cast<QWidget*>(ButtonPlay),
                       static_cast<QWidget*>(ButtonEnd), static_cast<QWidget*>(ComboSpeed)})
        row->addWidget(w);
    row->addWidget(Slider, 1);
    row->addWidget(LabelTime);
    row->addWidget(CheckRecord);
    row->addWidget(LabelTitle);
    row->addWidget(ButtonClose);
    // Whole captions before the bar is first laid out (it stays hidden until a session opens).
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        w->resize(w->sizeHint());

    connect(ButtonPlay, &QToolButton::clicked, this, [this] {
        // Every control does nothing without a player, and Attach(nullptr) also disables the whole
        // bar.
        if (!Player) return;
        if (Player->Playing())
            Player->Pause();
        else
            Player->Play();
    });
    connect(ButtonStart, &QToolButton::clicked, this, [this] {
        if (Player) Player->JumpTo(0);
    });
    connect(ButtonEnd, &QToolButton::clicked, this, [this] {
        // Duration and JumpTo both work in microseconds, so no conversion is needed here.
        if (Player) Player->JumpTo(Player->Duration());
    });
    connect(ComboSpeed, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The index is -1 when the combo has no current entry, and then nothing is sent.
        if (Player && i >= 0) Player->SetSpeed(ComboSpeed->itemData(i).toDouble());
    });
    connect(CheckRecord, &QCheckBox::toggled, this, [this](bool On) {
        if (Player) Player->SetRecord(On);
    });
    connect(ButtonClose, &QPushButton::clicked, this, &TTransportBar::CloseRequested);
    // A click beside the handle or a key moves at once; a drag jumps where it is let go.
    connect(Slider, &QSlider::valueChanged, this, [this](int V) {
        LabelTime->setText(TimeText(std::int64_t(V) * 1000) + QStringLiteral(" / ") +
                           TimeText(Player ? Player->Duration() : 0));
        // No jump while Following (the code set the value) or while the handle is held. The time
        // label still updates during a drag, showing where the release will jump.
        if (Player && !Following && !Slider->isSliderDown()) Player->JumpTo(std::int64_t(V) * 1000);
    });
    connect(Slider, &QSlider::sliderReleased, this, [this] {
        // The jump for a drag: while the handle was held, value changes only moved the label.
        if (Player) Player->JumpTo(std::int64_t(Slider->value()) * 1000);
    });
    // Starts detached and disabled until a replay is attached.
    Attach(nullptr, QString());
}

void TTransportBar::Attach(TReplay* R, const QString& Title) {
    // Drops every connection from the old player to this bar, so the old player no longer reaches
    // it.
    if (Player) disconnect(Player, nullptr, this, nullptr);
    Player = R;
    LabelTitle->setText(Title);
    LabelTitle->setToolTip(Title);
    setEnabled(R != nullptr);
    if (!R) return;
    // Following is set while the range changes: setRange may clamp the value and emit
    // valueChanged, which must not make the new player jump.
    Following = true;
    Slider->setRange(0, ToSlider(R->Duration()));
    // A page step is a twentieth of the session, at least 1 ms. E.g. 90 s gives maximum 90000 and
    // step 4500.
    Slider->setPageStep(std::max(1, Slider->maximum() / 20));
    std::vector<std::int64_t> marks;
    for (const TSessionMarker& m : R->Rows().Markers())
        marks.push_back(m.TimeUs / 1000);
    Slider->SetMarkers(marks);
    Following = false;
    // The new player takes the speed and the record choice the bar already shows.
    R->SetSpeed(ComboSpeed->currentData().toDouble());
    R->SetRecord(CheckRecord->isChecked());
    connect(R, &TReplay::PositionChanged, this, [this](qint64 Us) { Follow(Us); });
    connect(R, &TReplay::PlayingChanged, this, &TTransportBar::ShowPlaying);
    // Brings the slider, the label and the play button to the player's current state at once,
    // without waiting for a signal.
    Follow(R->Position());
    ShowPlaying(R->Playing());
}

void TTransportBar::Follow(std::int64_t Us) {
    // While the user holds the handle, the replay does not move it or the label.
    if (Slider->isSliderDown()) return;
    Following = true;
    Slider->setValue(ToSlider(Us));
    Following = false;
    LabelTime->setText(TimeText(Us) + QStringLiteral(" / ") +
                       TimeText(Player ? Player->Duration() : 0));
}

void TTransportBar::ShowPlaying(bool Playing) {
    ButtonPlay->setIcon(
        style()->standardIcon(Playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    const QString tip = Playing ? QStringLiteral("Pause") : QStringLiteral("Wiedergabe");
    ButtonPlay->setToolTip(tip);
    ButtonPlay->setAccessibleName(tip);
}

QString TTransportBar::TimeText(std::int64_t Us) {
    const std::int64_t tenths = std::max<std::int64_t>(0, Us) / 100000;
    // Tenths are truncated. E.g. 3723400000 µs gives tenths 37234, s 3723, h 1 and m 2, hence
    // "1:02:03" plus the mark and 4. Without hours, minutes are not padded: 63400000 gives "1:03"
    // plus the mark and 4.
    const std::int64_t s = tenths / 10, h = s / 3600, m = (s / 60) % 60;
    // The decimal mark follows the default locale.
    const QChar mark = QLocale().decimalPoint().at(0);
    const QString rest = QStringLiteral("%1:%2%3%4")
                             .arg(m, h ? 2 : 1, 10, QLatin1Char('0'))
                             .arg(s % 60, 2, 10, QLatin1Char('0'))
                             .arg(mark)
                             .arg(tenths % 10);
    return h ? QStringLiteral("%1:").arg(h) + rest : rest;
}

const std::vector<double>& TTransportBar::Speeds() {
    // Fastest comes last, so the combo lists it last; SpeedText recognises it by exact comparison.
    static const std::vector<double> s{0.1, 0.25, 0.5, 1, 2, 5, 10, 100, TReplayClock::Fastest};
    return s;
}

QString TTransportBar::SpeedText(double Speed) {
    if (Speed == TReplayClock::Fastest) return QStringLiteral("so schnell wie möglich");
    QLocale loc;
    // Without grouping, 100 is written as plain digits. Three significant digits are enough for
    // every entry, e.g. 0.25 or 100 in the locale's notation.
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(Speed, 'g', 3) + QStringLiteral("×");
}

void TTransportBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The title gives way first in a narrow window.
    LabelTitle->setVisible(width() > 900);
}
