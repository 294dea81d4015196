/*
 * Builds the interface page: a scrollable column of port boxes on the left, one per port, and a
 * stacked settings panel on the right that shows the page for the selected box's kind. Each box
 * adds itself to the global BoxList when it is built and is placed just below the box before it.
 * Its destructor takes it out of the list and tells the sheet, which restacks the rest. Port
 * notifier signals add boxes for new ports and clear the selection during a delete-all. Editing
 * any control writes every setting of that page into the port behind SettingsBox, refreshes the
 * box summary and notes a project edit.
 */
#include "ports/uInterfaceSheet.h"

#include "core/uConvert.h"
#include "instruments/uMXControls.h"
#include "instruments/uMXParts.h"
#include "ports/uComPort.h"
#include "ports/uPorts.h"
#include "ports/uTCPPort.h"
#include "ports/uTCPPortPage.h"
#include "ports/uUDPPort.h"
#include "project/uProjectState.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNetworkInterface>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <cstring>

// Boxes in the order they were made, from every sheet; this order is the top-to-bottom order that
// ArrangeBoxes stacks them in, and each sheet skips boxes whose Sheet is another.
std::vector<TPortBox*> BoxList;
// The highlighted box, which the Delete key removes; as a QPointer it becomes null once the box is
// destroyed.
QPointer<TPortBox> MarkedBox;
// The box whose port the settings controls write to; SelectBox sets it, and a background click
// leaves it set.
QPointer<TPortBox> SettingsBox;
TInterfaceSheet* InterfaceSheet = nullptr;

namespace {

const QColor BoxNormal(222, 222, 222);
const QColor BoxSelected(196, 222, 225);
const QColor FrameGrey(128, 128, 128);
// Index i of the parity combo's entries stands for letter i here, so "Ungerade" (index 2) is 'O'.
constexpr char ParityLetters[] = "NEOMS";

// Without auto-fill the palette's window colour would not be painted behind the widget.
void SetWindowColor(QWidget* W, const QColor& C) {
    QPalette p = W->palette();
    p.setColor(QPalette::Window, C);
    W->setPalette(p);
    W->setAutoFillBackground(true);
}

QLabel* MakeLabel(QWidget* Parent, const QString& Text, int X, int Y, bool Bold = false) {
    auto* l = new QLabel(Text, Parent);
    if (Bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    // Sized to its text first, so callers give only the top-left corner.
    l->adjustSize();
    l->move(X, Y);
    return l;
}

QComboBox* MakeCombo(QWidget* Parent, int X, int Y, bool Editable, const QStringList& Items) {
    auto* c = new QComboBox(Parent);
    c->setEditable(Editable);
    // Typed text only becomes the current text; it is never added to the list.
    if (Editable) c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(Items);
    c->setMaxVisibleItems(20);
    c->setGeometry(X, Y, 128, 28);
    return c;
}

// The machine's IPv4 addresses, loopback first: the likely local addresses to bind or send to.
QStringList LocalAddresses() {
    // Loopback goes first; the contains check keeps it from showing twice, since the machine's own
    // address list can include it as well.
    QStringList r{QStringLiteral("127.0.0.1")};
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol) continue;
        const QString s = a.toString();
        if (!r.contains(s)) r << s;
    }
    return r;
}

} // namespace

// Draws a 44x12 icon for a box kind: 1 is the serial plug, 2 a socket on the right with the arrow
// pointing into it, and any other kind a socket on the left with the arrow leaving it.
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
        // Five pins on the upper row at x 10 to 34 and four on the lower at x 13 to 31, shifted 3
        // so that the rows interleave.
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
        // x1 is the arrow's tip; the shaft stops 4 short of it, inside the head whose base is at
        // x1 - 5.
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
    SetWindowColor(this, BoxNormal);
    setFocusPolicy(Qt::ClickFocus);
    Icon = new QLabel(this);
    Icon->setGeometry(5, 20, 44, 12);
    TitleLabel = new QLabel(this);
    TitleLabel->setGeometry(55, 5, 30, 20);
    SummaryLabel = new QLabel(this);
    SummaryLabel->move(55, 30);
    // A click anywhere on the box selects it.
    for (QWidget* w : {static_cast<QWidget*>(Icon), static_cast<QWidget*>(TitleLabel),
                       static_cast<QWidget*>(SummaryLabel)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Taken before push_back, so the new box goes below the box that was last until now; the first
    // box gets null and starts at the top.
    const TPortBox* previous = BoxList.empty() ? nullptr : BoxList.back();
    BoxList.push_back(this);
    S->PlaceBox(this, previous);
    show();
}

// The list is cleaned first so that the restack in BoxGone no longer places this box; the sheet
// must still exist here, which its own destructor ensures for its boxes.
TPortBox::~TPortBox() {
    BoxList.erase(std::remove(BoxList.begin(), BoxList.end(), this), BoxList.end());
    Sheet->BoxGone(this);
}

void TPortBox::SetKind(int Kind, const QString& Title) {
    PortKind = Kind;
    TitleLabel->setText(Title);
    TitleLabel->adjustSize();
    // SelectBox shows notebook page PortKind - 1, so kinds 1 to 3 must match the order in which
    // the sheet adds its pages.
    Icon->setPixmap(PortKindIcon(Kind));
}

void TPortBox::SetSelected(bool On) {
    SetWindowColor(this, On ? BoxSelected : BoxNormal);
}

void TPortBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Sheet->SelectBox(this);
    // Accepted, so the press does not reach the box area behind it, whose event filter would treat
    // it as a background click and deselect.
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

TPBCom::TPBCom(TInterfaceSheet* S) : TPortBox(S) {
    SetKind(1, QStringLiteral("Serielle Schnittstelle"));
}

// Shows "COM5 | 115200 |"; does nothing while Port is null or not a serial port.
void TPBCom::UpdateText() {
    auto* p = dynamic_cast<TComPort*>(Port);
    if (!p) return;
    SummaryLabel->setText(p->PortName + QStringLiteral(" | ") + QString::number(p->Baud) +
                          QStringLiteral(" |"));
    SummaryLabel->adjustSize();
}

TPBUdpRecv::TPBUdpRecv(TInterfaceSheet* S) : TPortBox(S) {
    SetKind(2, QStringLiteral("IP/UDP Socket für Empfang"));
}

void TPBUdpRecv::UpdateText() {
    auto* p = dynamic_cast<TUDPRecv*>(Port);
    if (!p) return;
    // IP and port are shown exactly as entered, since both are kept as text.
    SummaryLabel->setText(p->IP + QStringLiteral(" | ") + p->Port + QStringLiteral(" |"));
    SummaryLabel->adjustSize();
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

// ---- TInterfaceSheet ----

TInterfaceSheet::TInterfaceSheet(QWidget* Parent) : QWidget(Parent) {
    Background = new QScrollArea(this);
    Background->setFrameShape(QFrame::NoFrame);
    Background->setWidgetResizable(true);
    auto* client = new QWidget;
    // 906 x 344: the notebook's left edge 376 plus its width 514 plus a margin of 16 across, and
    // 16 + 320 + 8 down; below that size the scroll area scrolls.
    client->setMinimumSize(376 + 514 + 16, 16 + 320 + 8);
    Background->setWidget(client);
    // The filters on the client and the viewport relayout on resize and turn clicks on empty
    // background into a deselect.
    client->installEventFilter(this);
    Background->viewport()->installEventFilter(this);

    PanelPB = new QFrame(client);
    PanelPB->setFrameShape(QFrame::NoFrame);
    PanelPB->setGeometry(16, 16, 352, 466);
    ScrollBoxPB = new QScrollArea(PanelPB);
    ScrollBoxPB->setFrameShape(QFrame::NoFrame);
    // Not resized by the scroll area: PlaceBox, ArrangeBoxes and LayoutControls size the box area
    // to the height of the stack.
    ScrollBoxPB->setWidgetResizable(false);
    ScrollBoxPB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* boxes = new QWidget;
    SetWindowColor(boxes, palette().color(QPalette::Window));
    ScrollBoxPB->setWidget(boxes);
    boxes->installEventFilter(this);
    ScrollBoxPB->viewport()->installEventFilter(this);
    // A grey shape behind the boxes; boxes sit 1 pixel apart and 1 pixel below its top, so it
    // shows as lines above, between and below them.
    Frame = new TMXShape(boxes);
    Frame->SetBrushColor(ColorToBGR(FrameGrey));
    Frame->SetPenColor(ColorToBGR(FrameGrey));
    Frame->setGeometry(0, 0, 352, 1);
    Frame->lower();

    // Pages are added in PortKind order: serial, UDP receive, UDP send, then TCP client.
    Notebook1 = new QStackedWidget(client);
    Notebook1->setGeometry(376, 16, 514, 320);
    PageComPort = new QWidget;
    PageUDPRecv = new QWidget;
    PageUDPSend = new QWidget;
    Notebook1->addWidget(PageComPort);
    Notebook1->addWidget(PageUDPRecv);
    Notebook1->addWidget(PageUDPSend);
    BuildPageComPort();
    BuildPageUDP(PageUDPRecv, Label13, QStringLiteral("UDP Socket für Empfang"), ComboBoxUdpRecvIP,
                 EditUDPRecvPort);
    BuildPageUDP(PageUDPSend, Label17, QStringLiteral("UDP Socket zum Senden"), ComboBoxUdpSendIP,
                 EditUDPSendPort);
    // BuildPageUDP leaves the address combos empty; both get the same local address list.
    for (QComboBox* c : {ComboBoxUdpRecvIP, ComboBoxUdpSendIP})
        c->addItems(LocalAddresses());
    PageTCPClient = new TTcpClientPage(this);
    Notebook1->addWidget(PageTCPClient);
    // Hidden until a box is selected.
    Notebook1->hide();

    // Serial page: every control reports to one handler that takes all settings at once.
    for (QComboBox* c : {ComboBoxPort, ComboBoxBaudrate}) {
        // Editable combos also report when typing ends; the fixed-choice ones below report only on
        // a choice.
        connect(c->lineEdit(), &QLineEdit::editingFinished, this,
                &TInterfaceSheet::ComboBoxEditingDone);
        connect(c, &QComboBox::activated, this, &TInterfaceSheet::ComboBoxEditingDone);
    }
    for (QComboBox* c : {ComboBoxDatenbit, ComboBoxParity, ComboBoxStoppbit})
        connect(c, &QComboBox::activated, this, &TInterfaceSheet::ComboBoxEditingDone);
    connect(ButtonRefresh, &QPushButton::clicked, this, &TInterfaceSheet::ButtonRefreshClick);
    connect(ComboBoxUdpRecvIP->lineEdit(), &QLineEdit::editingFinished, this,
            &TInterfaceSheet::ParamsUDPRecvEditingDone);
    connect(ComboBoxUdpRecvIP, &QComboBox::activated, this,
            &TInterfaceSheet::ParamsUDPRecvEditingDone);
    connect(EditUDPRecvPort, &QLineEdit::editingFinished, this,
            &TInterfaceSheet::ParamsUDPRecvEditingDone);
    connect(ComboBoxUdpSendIP->lineEdit(), &QLineEdit::editingFinished, this,
            &TInterfaceSheet::ParamsUdpSendEditingDone);
    connect(ComboBoxUdpSendIP, &QComboBox::activated, this,
            &TInterfaceSheet::ParamsUdpSendEditingDone);
    connect(EditUDPSendPort, &QLineEdit::editingFinished, this,
            &TInterfaceSheet::ParamsUdpSendEditingDone);

    // Boxes follow their ports, however the ports are made.
    TPortNotifier* n = PortNotifier();
    connect(n, &TPortNotifier::PortCreated, this, [this](TMXPort* p) { AddBoxFor(p); });
    // The selection is cleared before the boxes go; the restack waits until DeleteAllFinished.
    connect(n, &TPortNotifier::DeleteAllStarted, this, [this] {
        Notebook1->hide();
        if (MarkedBox) MarkedBox->SetSelected(false);
        MarkedBox = nullptr;
    });
    connect(n, &TPortNotifier::DeleteAllFinished, this, &TInterfaceSheet::ArrangeBoxes);
    // Ports that exist already get their boxes now.
    for (TMXPort* p : TMXPort::PortList())
        if (!p->PortBox) AddBoxFor(p);
    // Sizes the box panel for the first time, before any resize event arrives.
    LayoutControls();
}

TInterfaceSheet::~TInterfaceSheet() {
    // The boxes go first, while the page they report to is still whole.
    Closing = true;
    // Each delete takes the box out of BoxList through its destructor, so the loop advances; it
    // stops at the first box at the end that belongs to another sheet, which it could not remove.
    while (!BoxList.empty()) {
        TPortBox* b = BoxList.back();
        if (b->Sheet != this) break;
        delete b;
    }
    if (InterfaceSheet == this) InterfaceSheet = nullptr;
}

void TInterfaceSheet::BuildPageComPort() {
    QWidget* pg = PageComPort;
    Label6 = MakeLabel(pg, QStringLiteral("Serielle Schnittstelle"), 16, 8, true);
    QStringList ports;
    for (int i = 1; i <= 20; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    // COM1 to COM20 are only suggestions; any other name can be typed.
    ComboBoxPort = MakeCombo(pg, 96, 48, true, ports);
    ComboBoxBaudrate =
        MakeCombo(pg, 96, 96, true,
                  {"300", "600", "1200", "2400", "4800", "7200", "9600", "14400", "19200", "38400",
                   "57600", "115200", "230400", "460800", "921600"});
    // Index 0 is 7 data bits and 1 is 8; the value is 7 plus the index.
    ComboBoxDatenbit = MakeCombo(pg, 96, 144, false, {"7", "8"});
    ComboBoxParity =
        MakeCombo(pg, 96, 192, false,
                  {QStringLiteral("Keine"), QStringLiteral("Gerade"), QStringLiteral("Ungerade"),
                   QStringLiteral("Markierung"), QStringLiteral("Leerzeichen")});
    // Entries 0 and 1 stand for the StopBits codes 0 (one) and 2 (two); code 1 has no entry.
    ComboBoxStoppbit = MakeCombo(pg, 96, 240, false, {"1", "2"});
    MakeLabel(pg, QStringLiteral("Port"), 16, 53);
    MakeLabel(pg, QStringLiteral("Baudrate"), 16, 101);
    MakeLabel(pg, QStringLiteral("Datenbit"), 16, 149);
    MakeLabel(pg, QStringLiteral("Parität"), 16, 197);
    MakeLabel(pg, QStringLiteral("Stoppbit"), 16, 245);

    auto* panel = new QWidget(pg);
    panel->setGeometry(256, 0, 514 - 256, 320);
    Label7 = MakeLabel(panel, QStringLiteral("Verfügbare Schnittstellen"), 16, 8, true);
    Memo1 = new QPlainTextEdit(panel);
    Memo1->setReadOnly(true);
    Memo1->setUndoRedoEnabled(false);
    Memo1->setGeometry(16, 48, 200, 184);
    ButtonRefresh = new QPushButton(QStringLiteral("Aktualisieren"), panel);
    ButtonRefresh->setGeometry(16, 240, 112, 28);
}

// Heading, IP and Port are reference parameters, so each call fills that page's own fields of the
// sheet.
void TInterfaceSheet::BuildPageUDP(QWidget* Page, QLabel*& Heading, const QString& Title,
                                   QComboBox*& IP, QLineEdit*& Port) {
    Heading = MakeLabel(Page, Title, 16, 8, true);
    IP = MakeCombo(Page, 96, 48, true, {});
    Port = new QLineEdit(Page);
    Port->setGeometry(96, 96, 128, 28);
    MakeLabel(Page, QStringLiteral("IP-Adresse"), 16, 53);
    MakeLabel(Page, QStringLiteral("Port"), 16, 101);
}

// Boxes are parented to this widget from their constructor on, so ScrollBoxPB must exist before
// the first box is built.
QWidget* TInterfaceSheet::BoxArea() const {
    return ScrollBoxPB->widget();
}

void TInterfaceSheet::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Background->setGeometry(rect());
    LayoutControls();
}

void TInterfaceSheet::LayoutControls() {
    // The port list grows downwards with the sheet.
    QWidget* c = Background->widget();
    // The panel keeps 16 pixels above and below; with a client 600 high it is 568 high, and it is
    // never less than 100.
    const int h = std::max(c->height(), c->minimumHeight());
    PanelPB->setGeometry(16, 16, 352, std::max(100, h - 32));
    ScrollBoxPB->setGeometry(0, 0, PanelPB->width(), PanelPB->height());
    // At least as tall as the viewport, so that a click anywhere below the last box lands on the
    // box area and deselects.
    BoxArea()->resize(PanelPB->width(),
                      std::max(Frame->height(), ScrollBoxPB->viewport()->height()));
}

bool TInterfaceSheet::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Background->widget() && Event->type() == QEvent::Resize) LayoutControls();
    if (Event->type() == QEvent::MouseButtonPress &&
        (Watched == Background->widget() || Watched == Background->viewport() ||
         Watched == BoxArea() || Watched == ScrollBoxPB->viewport()))
        BackgroundClick();
    // The event is only observed, never consumed.
    return QWidget::eventFilter(Watched, Event);
}

// Returns null for a null port, for a port that already has a box, and for a port of an unknown
// type.
TPortBox* TInterfaceSheet::AddBoxFor(TMXPort* Port) {
    if (!Port || Port->PortBox) return nullptr;
    TPortBox* box = nullptr;
    if (dynamic_cast<TComPort*>(Port))
        box = new TPBCom(this);
    else if (dynamic_cast<TUDPRecv*>(Port))
        box = new TPBUdpRecv(this);
    else if (dynamic_cast<TUDPSend*>(Port))
        box = new TPBUdpSend(this);
    else if (dynamic_cast<TTCPClient*>(Port))
        box = new TPBTcpClient(this);
    if (!box) return nullptr;
    box->Port = Port;
    Port->PortBox = box;
    // The summary can only be set now, since Port is still unset while the box's constructor runs.
    box->UpdateText();
    return box;
}

void TInterfaceSheet::PlaceBox(TPortBox* Box, const TPortBox* Previous) {
    // With box height H, the first box is at 1 and the second at H + 2; the frame reaches 1 pixel
    // below the last box.
    const int top = Previous ? Previous->y() + Previous->height() + 1 : 1;
    Box->setGeometry(0, top, PanelPB->width(), TPortBox::BoxHeight);
    Frame->setGeometry(0, 0, PanelPB->width(), top + Box->height() + 1);
    BoxArea()->resize(PanelPB->width(),
                      std::max(Frame->height(), ScrollBoxPB->viewport()->height()));
}

// Restacks this sheet's boxes from the top, closing gaps left by deleted ones; with none left the
// frame shrinks back to a single line.
void TInterfaceSheet::ArrangeBoxes() {
    const TPortBox* previous = nullptr;
    for (TPortBox* b : BoxList) {
        if (b->Sheet != this) continue;
        PlaceBox(b, previous);
        previous = b;
    }
    if (!previous) {
        Frame->setGeometry(0, 0, PanelPB->width(), 1);
        BoxArea()->resize(PanelPB->width(), ScrollBoxPB->viewport()->height());
    }
}

// Runs from the box's destructor, before its QObject part is destroyed, so the QPointers still
// hold the box and the comparisons still match.
void TInterfaceSheet::BoxGone(TPortBox* Box) {
    if (MarkedBox == Box) {
        MarkedBox = nullptr;
        Notebook1->hide();
    }
    if (SettingsBox == Box) {
        SettingsBox = nullptr;
        Notebook1->hide();
    }
    // While the sheet is closing, its widgets may already be partly gone, so no restack then.
    if (!Closing) ArrangeBoxes();
}

void TInterfaceSheet::SelectBox(TPortBox* Box) {
    if (!Box) return;
    if (MarkedBox && MarkedBox != Box) MarkedBox->SetSelected(false);
    MarkedBox = Box;
    Box->SetSelected(true);
    // Focus moves before SettingsBox changes, so an edit still open in a line edit that loses
    // focus here goes to the previously selected port.
    Box->setFocus(Qt::MouseFocusReason);
    Notebook1->setCurrentIndex(Box->PortKind - 1);
    SettingsBox = Box;
    if (auto* p = dynamic_cast<TComPort*>(Box->Port)) {
        ComboBoxPort->setCurrentText(p->PortName);
        ComboBoxBaudrate->setCurrentText(QString::number(p->Baud));
        // A value that no entry stands for leaves that combo showing what it showed before;
        // DataBits 8 selects index 1.
        if (p->DataBits == 7 || p->DataBits == 8)
            ComboBoxDatenbit->setCurrentIndex(p->DataBits - 7);
        // A zero letter is skipped because strchr would match the string's terminator and give
        // index 5, past the last entry.
        if (const char* k = p->Parity ? std::strchr(ParityLetters, p->Parity) : nullptr)
            ComboBoxParity->setCurrentIndex(int(k - ParityLetters));
        if (p->StopBits == 0 || p->StopBits == 2)
            ComboBoxStoppbit->setCurrentIndex(p->StopBits / 2);
    } else if (auto* r = dynamic_cast<TUDPRecv*>(Box->Port)) {
        ComboBoxUdpRecvIP->setCurrentText(r->IP);
        EditUDPRecvPort->setText(r->Port);
    } else if (auto* s = dynamic_cast<TUDPSend*>(Box->Port)) {
        ComboBoxUdpSendIP->setCurrentText(s->IP);
        EditUDPSendPort->setText(s->Port);
    } else if (auto* t = dynamic_cast<TTCPClient*>(Box->Port)) {
        // The TCP page fills its own controls.
        PageTCPClient->ShowPort(t);
    }
    Notebook1->show();
}

void TInterfaceSheet::BackgroundClick() {
    if (MarkedBox) MarkedBox->SetSelected(false);
    MarkedBox = nullptr;
    Notebook1->hide();
}

// The box is unmarked before deletion so that nothing afterwards points to it.
void TInterfaceSheet::DeleteMarked() {
    if (!MarkedBox) return;
    Notebook1->hide();
    TPortBox* box = MarkedBox;
    MarkedBox = nullptr;
    if (box->Port)
        delete box->Port; // deletes the box too
    else
        delete box;
    ArrangeBoxes();
}

// Refreshes boxes of every sheet in BoxList.
void TInterfaceSheet::UpdateAll() {
    for (TPortBox* b : BoxList)
        b->UpdateText();
}

void TInterfaceSheet::UpdatePorts() {
    ShowPresentPorts(TComPort::PresentPorts());
}

void TInterfaceSheet::ShowPresentPorts(const QString& Names) {
    Memo1->clear();
    if (Names.isEmpty()) {
        Memo1->setPlainText(QStringLiteral("Keine Schnittstellen verfügbar"));
        return;
    }
    QStringList lines = Names.split(QLatin1Char(','));
    // Names are comma-separated; at most MaxPortLines lines are shown, and an empty text gives the
    // "none available" line instead.
    if (lines.size() > MaxPortLines) lines.resize(MaxPortLines);
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

void TInterfaceSheet::ComboBoxEditingDone() {
    if (!SettingsBox) return;
    auto* p = dynamic_cast<TComPort*>(SettingsBox->Port);
    if (!p) return;
    // All five settings are taken at once, whichever control changed; the port name is kept
    // exactly as typed.
    p->PortName = ComboBoxPort->currentText();
    bool ok = false;
    const int baud = DigitsToInt(ComboBoxBaudrate->currentText().toStdString(), ok);
    // A baud text that DigitsToInt rejects leaves the old rate.
    if (ok) p->Baud = baud;
    if (ComboBoxDatenbit->currentIndex() >= 0) p->DataBits = 7 + ComboBoxDatenbit->currentIndex();
    const int par = ComboBoxParity->currentIndex();
    // An index of -1 (nothing chosen) leaves that setting as it was; Stoppbit index 1 gives
    // StopBits 2, and Parity index 2 gives 'O'.
    if (par >= 0 && par < 5) p->Parity = ParityLetters[par];
    if (ComboBoxStoppbit->currentIndex() >= 0) p->StopBits = 2 * ComboBoxStoppbit->currentIndex();
    SettingsBox->UpdateText();
    NoteProjectEdit();
}

void TInterfaceSheet::ParamsUDPRecvEditingDone() {
    if (!SettingsBox) return;
    auto* p = dynamic_cast<TUDPRecv*>(SettingsBox->Port);
    if (!p) return;
    // IP and port are stored as text without checks.
    p->IP = ComboBoxUdpRecvIP->currentText();
    p->Port = EditUDPRecvPort->text();
    SettingsBox->UpdateText();
    NoteProjectEdit();
}

void TInterfaceSheet::ParamsUdpSendEditingDone() {
    if (!SettingsBox) return;
    auto* p = dynamic_cast<TUDPSend*>(SettingsBox->Port);
    if (!p) return;
    p->IP = ComboBoxUdpSendIP->currentText();
    p->Port = EditUDPSendPort->text();
    SettingsBox->UpdateText();
    NoteProjectEdit();
}
