// The port boxes of the interface page: one small panel per port with its kind's icon, title
// and a one-line summary of its settings.
#include "ports/uComPort.h"
#include "ports/uPortHealth.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "ports/ui/uInterfaceSheet.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace {

const QColor BoxNormal(222, 222, 222);
const QColor BoxSelected(196, 222, 225);

} // namespace

void SetBackgroundColor(QWidget* W, const QColor& C) {
    QPalette p = W->palette();
    p.setColor(QPalette::Window, C);
    W->setPalette(p);
    W->setAutoFillBackground(true);
}

QPixmap PortKindIcon(int Kind) {
    QPixmap pm(44, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(60, 60, 60);
    if (Kind == 1) {
        // A nine-pin connector seen from the front.
        QPainterPath shell;
        shell.moveTo(2, 1);
        shell.lineTo(42, 1);
        shell.lineTo(38, 11);
        shell.lineTo(6, 11);
        shell.closeSubpath();
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(180, 180, 190));
        p.drawPath(shell);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int i = 0; i < 5; ++i)
            p.drawEllipse(QPointF(10 + i * 6, 4.5), 1.3, 1.3);
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(13 + i * 6, 8.0), 1.3, 1.3);
    } else {
        // A network socket with an arrow: into it for receiving, out of it for sending.
        p.setPen(QPen(ink, 1));
        p.setBrush(Kind == 2 ? QColor(150, 200, 150) : QColor(150, 170, 220));
        const QRectF box = Kind == 2 ? QRectF(26.5, 1.5, 16, 9) : QRectF(1.5, 1.5, 16, 9);
        p.drawRect(box);
        p.drawLine(QPointF(box.left() + 4, 6), QPointF(box.right() - 4, 6));
        const double x0 = Kind == 2 ? 2 : 20, x1 = Kind == 2 ? 24 : 42;
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(x0, 6), QPointF(x1 - 4, 6));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        const QPointF head[3] = {{x1, 6}, {x1 - 5, 2}, {x1 - 5, 10}};
        p.drawPolygon(head, 3);
    }
    return pm;
}

// ---- TPortBox ----

TPortBox::TPortBox(TInterfaceSheet* S) : QFrame(S->BoxArea()), Sheet(S) {
    setFrameShape(QFrame::NoFrame);
    SetBackgroundColor(this, BoxNormal);
    setFocusPolicy(Qt::ClickFocus);
    Icon = new QLabel(this);
    Icon->setGeometry(5, 20, 44, 12);
    TitleLabel = new QLabel(this);
    TitleLabel->setGeometry(55, 5, 30, 20);
    SummaryLabel = new QLabel(this);
    SummaryLabel->move(55, 30);
    HealthLabel = new QLabel(this);
    HealthLabel->move(55, 50);
    QFont small = HealthLabel->font();
    small.setPixelSize(12);
    HealthLabel->setFont(small);
    QPalette grey = HealthLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(90, 90, 90));
    HealthLabel->setPalette(grey);
    HealthLabel->hide();
    // A click anywhere on the box selects it. The counters keep their mouse for the tooltip
    // with every figure; a label passes clicks on to the box.
    for (QWidget* w : {static_cast<QWidget*>(Icon), static_cast<QWidget*>(TitleLabel),
                       static_cast<QWidget*>(SummaryLabel)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(HealthNotifier(), &THealthNotifier::Refresh, this, &TPortBox::UpdateHealth);
    const TPortBox* previous = BoxList.empty() ? nullptr : BoxList.back();
    BoxList.push_back(this);
    S->PlaceBox(this, previous);
    show();
}

TPortBox::~TPortBox() {
    BoxList.erase(std::remove(BoxList.begin(), BoxList.end(), this), BoxList.end());
    Sheet->BoxGone(this);
}

void TPortBox::SetKind(int Kind, const QString& Title) {
    PortKind = Kind;
    TitleLabel->setText(Title);
    TitleLabel->adjustSize();
    Icon->setPixmap(PortKindIcon(Kind));
}

int TPortBox::WantedHeight() const {
    if (HealthLabel->isHidden()) return BoxHeight;
    return std::max(BoxHeight, HealthLabel->y() + HealthLabel->height() + 4);
}

void TPortBox::UpdateHealth() {
    if (!Port || !Port->Health.Counting()) return;
    // 1 serial, 2 UDP receive, 3 UDP send, 4 TCP client.
    const bool receives = PortKind != 3;
    const bool datagrams = PortKind == 2;
    const bool sends = PortKind != 2;
    const TPortHealth::TFigures f = Port->Health.Read();
    // The figures whole while they fit the box, else in compact form ("2,8 Mio."); where even
    // that does not fit, a line's parts wrap (the box grows). The tooltip has every figure
    // whole.
    const QFontMetrics fm(HealthLabel->font());
    const int room = std::max(40, width() - HealthLabel->x() - 4);
    const QString dot = HealthText::Separator();
    const auto fits = [&](const QList<QStringList>& Lines) {
        return std::all_of(Lines.begin(), Lines.end(), [&](const QStringList& L) {
            return fm.horizontalAdvance(L.join(dot)) <= room;
        });
    };
    QList<QStringList> parts = HealthText::BoxParts(f, receives, datagrams, sends);
    if (!fits(parts)) parts = HealthText::BoxParts(f, receives, datagrams, sends, true);
    const bool wrap = !fits(parts);
    QStringList lines;
    for (const QStringList& line : parts) {
        QString text;
        for (const QString& part : line) {
            if (text.isEmpty())
                text = part;
            else if (!wrap || fm.horizontalAdvance(text + dot + part) <= room)
                text += dot + part;
            else {
                lines << text;
                text = part;
            }
        }
        lines << text;
    }
    // A box narrower than one part cuts it visibly.
    for (QString& l : lines)
        l = fm.elidedText(l, Qt::ElideRight, room);
    const QString text = lines.join(QLatin1Char('\n'));
    const int oldHeight = HealthLabel->height();
    if (HealthLabel->text() != text) {
        HealthLabel->setText(text);
        HealthLabel->adjustSize();
    }
    const QString details = HealthText::Details(f, receives, datagrams, sends);
    if (HealthLabel->toolTip() != details) HealthLabel->setToolTip(details);
    if (HealthLabel->isHidden()) {
        HealthLabel->show();
        Sheet->ArrangeBoxes();
    } else if (HealthLabel->height() != oldHeight) {
        // Wrapped lines make the box taller (or shorter again).
        Sheet->ArrangeBoxes();
    }
}

void TPortBox::SetSelected(bool On) {
    SetBackgroundColor(this, On ? BoxSelected : BoxNormal);
}

void TPortBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Sheet->SelectBox(this);
    e->accept();
}

void TPortBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Delete) {
        // The box goes with its port: delete it once this event is over.
        QTimer::singleShot(0, Sheet, [s = QPointer<TInterfaceSheet>(Sheet)] {
            if (s) s->DeleteMarked();
        });
        e->accept();
        return;
    }
    QFrame::keyPressEvent(e);
}

void TPortBox::FollowLink() {
    // A port that waits for its device says so while connected; the engine tells when that
    // changes, so an idle box never wakes the program.
    connect(PortNotifier(), &TPortNotifier::LinksChanged, this, [this] {
        if (Port && (Port->Connected || !toolTip().isEmpty())) UpdateText();
    });
}

void TPortBox::ShowSummary(QString Text) {
    if (Port && Port->IsWaiting()) {
        const QString state = QStringLiteral(" wartet auf Gerät");
        const QFontMetrics fm(SummaryLabel->font());
        const int room = width() - SummaryLabel->x() - 4 - fm.horizontalAdvance(state);
        // A long device name gives way in the middle, so the state stays in sight.
        Text = fm.elidedText(Text, Qt::ElideMiddle, std::max(room, 40)) + state;
    }
    if (SummaryLabel->text() != Text) {
        SummaryLabel->setText(Text);
        SummaryLabel->adjustSize();
    }
    // The times of loss and return.
    const QString note = Port ? Port->LinkNote() : QString();
    if (toolTip() != note) setToolTip(note);
}

TPBCom::TPBCom(TInterfaceSheet* S) : TPortBox(S) {
    SetKind(1, QStringLiteral("Serielle Schnittstelle"));
    FollowLink();
}

void TPBCom::UpdateText() {
    auto* p = dynamic_cast<TComPort*>(Port);
    if (!p) return;
    ShowSummary(p->PortName + QStringLiteral(" | ") + QString::number(p->Baud) +
                QStringLiteral(" |"));
}

TPBUdpRecv::TPBUdpRecv(TInterfaceSheet* S) : TPortBox(S) {
    SetKind(2, QStringLiteral("IP/UDP Socket für Empfang"));
    FollowLink();
}

void TPBUdpRecv::UpdateText() {
    auto* p = dynamic_cast<TUDPRecv*>(Port);
    if (!p) return;
    // On port 0 the system picks a free port: show which, so a device can be pointed at it.
    const quint16 bound = p->Connected ? p->LocalPort() : 0;
    const QString port = bound && p->Port.trimmed() != QString::number(bound)
                             ? p->Port + QStringLiteral(" → ") + QString::number(bound)
                             : p->Port;
    ShowSummary(p->IP + QStringLiteral(" | ") + port + QStringLiteral(" |"));
}

TPBUdpSend::TPBUdpSend(TInterfaceSheet* S) : TPortBox(S) {
    SetKind(3, QStringLiteral("IP/UDP Socket zum Senden"));
}

void TPBUdpSend::UpdateText() {
    auto* p = dynamic_cast<TUDPSend*>(Port);
    if (!p) return;
    SummaryLabel->setText(p->IP + QStringLiteral(" | ") + p->Port + QStringLiteral(" |"));
    SummaryLabel->adjustSize();
}
