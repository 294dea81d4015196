/*
 * Builds the interface page and keeps it in step with the ports. The constructor lays out the
 * port-box list on the left and a stacked settings area on the right, wires every settings control
 * to one editing-done handler per port kind, and follows the port notifier so boxes appear,
 * refresh and rearrange as ports change. Boxes stack in BoxList order under a grey frame that
 * PlaceBox resizes. MarkedBox and SettingsBox are shared with the port boxes. A handler copies
 * every field of its page into the port of SettingsBox and calls SettingsChanged only when some
 * value really differed.
 */
#include "ports/ui/uInterfaceSheet.h"

#include "core/uConvert.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/parts/uMXParts.h"
#include "ports/uComPort.h"
#include "ports/uPorts.h"
#include "ports/uSerialDevices.h"
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "ports/ui/uTCPPortPage.h"
#include "project/uProjectState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>

#include <algorithm>
#include <cstring>
#include <tuple>

// Each box appends itself in its constructor and removes itself in its destructor. MarkedBox and
// SettingsBox are QPointers, so they read null once their box is deleted.
std::vector<TPortBox*> BoxList;
QPointer<TPortBox> MarkedBox;
QPointer<TPortBox> SettingsBox;
TInterfaceSheet* InterfaceSheet = nullptr;

namespace {

const QColor FrameGrey(128, 128, 128);
// Indexed by the parity combo's item index, so its order must match the combo items: index 2
// ("Ungerade") gives 'O'.
constexpr char ParityLetters[] = "NEOMS";

// Sizes the label to its text before placing it, so it needs no width. Bold is for page headings.
QLabel* MakeLabel(QWidget* Parent, const QString& Text, int X, int Y, bool Bold = false) {
    auto* l = new QLabel(Text, Parent);
    if (Bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    l->adjustSize();
    l->move(X, Y);
    return l;
}

// NoInsert keeps typed text out of the item list. A typed port or baud rate stays the current text
// only.
QComboBox* MakeCombo(QWidget* Parent, int X, int Y, bool Editable, const QStringList& Items) {
    auto* c = new QComboBox(Parent);
    c->setEditable(Editable);
    if (Editable) c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(Items);
    c->setMaxVisibleItems(20);
    c->setGeometry(X, Y, 128, 28);
    return c;
}

// The machine's IPv4 addresses, loopback first: the likely local addresses to bind or send to.
QStringList LocalAddresses() {
    // Only IPv4 addresses are offered. The contains check drops an address reported by several
    // interfaces, and also drops loopback's second appearance.
    QStringList r{QStringLiteral("127.0.0.1")};
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol) continue;
        const QString s = a.toString();
        if (!r.contains(s)) r << s;
    }
    return r;
}

QCheckBox* MakeReconnectBox(QWidget* Parent, int X, int Y) {
    auto* c = new QCheckBox(QStringLiteral("Automatisch wiederverbinden"), Parent);
    c->setToolTip(QStringLiteral("Geht das Gerät verloren, versucht es diese Schnittstelle jede "
                                 "Sekunde neu, die anderen laufen weiter."));
    c->adjustSize();
    c->move(X, Y);
    return c;
}

} // namespace

// ---- TInterfaceSheet ----

TInterfaceSheet::TInterfaceSheet(QWidget* Parent) : QWidget(Parent) {
    Background = new QScrollArea(this);
    Background->setFrameShape(QFrame::NoFrame);
    Background->setWidgetResizable(true);
    auto* client = new QWidget;
    // The width is the settings area's left edge (376), its width (514) and a 16 px margin. The
    // height is its top, height and bottom margin, so the outer scroll area scrolls before the
    // settings get cut.
    client->setMinimumSize(376 + 514 + 16, 16 + 320 + 8);
    Background->setWidget(client);
    // The filter sees clicks on the empty background, which deselect, and resizes of the client,
    // which relayout the list.
    client->installEventFilter(this);
    Background->viewport()->installEventFilter(this);

    PanelPB = new QFrame(client);
    PanelPB->setFrameShape(QFrame::NoFrame);
    PanelPB->setGeometry(16, 16, 352, 466);
    ScrollBoxPB = new QScrollArea(PanelPB);
    ScrollBoxPB->setFrameShape(QFrame::NoFrame);
    // Not resizable, so the box area keeps the size PlaceBox and LayoutControls give it and
    // scrolls vertically when the boxes outgrow the panel.
    ScrollBoxPB->setWidgetResizable(false);
    ScrollBoxPB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* boxes = new QWidget;
    SetBackgroundColor(boxes, palette().color(QPalette::Window));
    ScrollBoxPB->setWidget(boxes);
    boxes->installEventFilter(this);
    ScrollBoxPB->viewport()->installEventFilter(this);
    // The grey shape sits behind the boxes. PlaceBox leaves 1 px between boxes, and that gap shows
    // it as separating lines.
    Frame = new TMXShape(boxes);
    Frame->SetBrushColor(ColorToBGR(FrameGrey));
    Frame->SetPenColor(ColorToBGR(FrameGrey));
    Frame->setGeometry(0, 0, 352, 1);
    Frame->lower();

    Notebook1 = new QStackedWidget(client);
    Notebook1->setGeometry(376, 16, 514, 320);
    PageComPort = new QWidget;
    PageUDPRecv = new QWidget;
    PageUDPSend = new QWidget;
    // Page order must stay serial, UDP receive, UDP send, TCP client, because SelectBox shows page
    // PortKind - 1.
    Notebook1->addWidget(PageComPort);
    Notebook1->addWidget(PageUDPRecv);
    Notebook1->addWidget(PageUDPSend);
    BuildPageComPort();
    BuildPageUDP(PageUDPRecv, Label13, QStringLiteral("UDP Socket für Empfang"), ComboBoxUdpRecvIP,
                 EditUDPRecvPort);
    // Placed just right of the port edit, which ends at x 224. ShowBoundPort fills and shows it.
    LabelUDPRecvBound = MakeLabel(PageUDPRecv, QString(), 232, 101);
    LabelUDPRecvBound->hide();
    CheckBoxUdpReconnect = MakeReconnectBox(PageUDPRecv, 96, 144);
    connect(CheckBoxUdpReconnect, &QCheckBox::clicked, this,
            &TInterfaceSheet::ParamsUDPRecvEditingDone);
    BuildPageUDP(PageUDPSend, Label17, QStringLiteral("UDP Socket zum Senden"), ComboBoxUdpSendIP,
                 EditUDPSendPort);
    // This can only run after both BuildPageUDP calls, which create the combos.
    for (QComboBox* c : {ComboBoxUdpRecvIP, ComboBoxUdpSendIP})
        c->addItems(LocalAddresses());
    PageTCPClient = new TTcpClientPage(this);
    Notebook1->addWidget(PageTCPClient);
    // Hidden until SelectBox picks a box.
    Notebook1->hide();

    // Serial page: every control reports to one handler that takes all settings at once.
    for (QComboBox* c : {ComboBoxPort, ComboBoxBaudrate}) {
        // For the editable combos, editingFinished catches typed text and activated catches a
        // picked entry. Both end in the same handler, which compares against the old values, so a
        // double report changes nothing.
        connect(c->lineEdit(), &QLineEdit::editingFinished, this,
                &TInterfaceSheet::ComboBoxEditingDone);
        connect(c, &QComboBox::activated, this, &TInterfaceSheet::ComboBoxEditingDone);
    }
    for (QComboBox* c : {ComboBoxDatenbit, ComboBoxParity, ComboBoxStoppbit})
        connect(c, &QComboBox::activated, this, &TInterfaceSheet::ComboBoxEditingDone);
    connect(CheckBoxComReconnect, &QCheckBox::clicked, this, &TInterfaceSheet::ComboBoxEditingDone);
    // The whole port name, however long, in the tooltip.
    connect(ComboBoxPort, &QComboBox::currentTextChanged, ComboBoxPort, &QWidget::setToolTip);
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
    // Before all ports go, the settings are hidden and the mark cleared, so no handler writes to a
    // port being deleted.
    connect(n, &TPortNotifier::DeleteAllStarted, this, [this] {
        Notebook1->hide();
        if (MarkedBox) MarkedBox->SetSelected(false);
        MarkedBox = nullptr;
    });
    // All boxes are rearranged once after a bulk delete, not once per port.
    connect(n, &TPortNotifier::DeleteAllFinished, this, &TInterfaceSheet::ArrangeBoxes);
    connect(n, &TPortNotifier::PortStateChanged, this, [this](TMXPort* p) {
        // A port whose box is of another class is skipped for the summary, but the bound-port
        // label is still refreshed.
        if (auto* box = qobject_cast<TPortBox*>(p->PortBox.data())) box->UpdateText();
        ShowBoundPort();
    });
    // Installed here because Memo1 only exists after BuildPageComPort. eventFilter turns double
    // clicks on it into TakeDeviceLine.
    Memo1->viewport()->installEventFilter(this);
    // Ports that exist already get their boxes now.
    for (TMXPort* p : TMXPort::PortList())
        if (!p->PortBox) AddBoxFor(p);
    LayoutControls();
}

TInterfaceSheet::~TInterfaceSheet() {
    // The boxes go first, while the page they report to is still whole.
    Closing = true;
    // Each delete removes the box from BoxList, so this loop always ends. It stops at the first
    // back box of another sheet. Closing makes BoxGone skip rearranging while the list empties.
    while (!BoxList.empty()) {
        TPortBox* b = BoxList.back();
        if (b->Sheet != this) break;
        delete b;
    }
    // Cleared only if it points here, so a newer sheet stays registered.
    if (InterfaceSheet == this) InterfaceSheet = nullptr;
}

void TInterfaceSheet::BuildPageComPort() {
    QWidget* pg = PageComPort;
    Label6 = MakeLabel(pg, QStringLiteral("Serielle Schnittstelle"), 16, 8, true);
    ComboBoxPort = MakeCombo(pg, 96, 48, true, {});
    ComboBoxBaudrate =
        MakeCombo(pg, 96, 96, true,
                  {"300", "600", "1200", "2400", "4800", "7200", "9600", "14400", "19200", "38400",
                   "57600", "115200", "230400", "460800", "921600"});
    ComboBoxDatenbit = MakeCombo(pg, 96, 144, false, {"7", "8"});
    ComboBoxParity =
        MakeCombo(pg, 96, 192, false,
                  {QStringLiteral("Keine"), QStringLiteral("Gerade"), QStringLiteral("Ungerade"),
                   QStringLiteral("Markierung"), QStringLiteral("Leerzeichen")});
    ComboBoxStoppbit = MakeCombo(pg, 96, 240, false, {"1", "2"});
    MakeLabel(pg, QStringLiteral("Port"), 16, 53);
    MakeLabel(pg, QStringLiteral("Baudrate"), 16, 101);
    MakeLabel(pg, QStringLiteral("Datenbit"), 16, 149);
    MakeLabel(pg, QStringLiteral("Parität"), 16, 197);
    MakeLabel(pg, QStringLiteral("Stoppbit"), 16, 245);
    CheckBoxComReconnect = MakeReconnectBox(pg, 16, 284);

    auto* panel = new QWidget(pg);
    // The list of present devices fills the right half of the 514 px settings area.
    panel->setGeometry(256, 0, 514 - 256, 320);
    Label7 = MakeLabel(panel, QStringLiteral("Verfügbare Schnittstellen"), 16, 8, true);
    Memo1 = new QPlainTextEdit(panel);
    Memo1->setReadOnly(true);
    Memo1->setUndoRedoEnabled(false);
    Memo1->setGeometry(16, 48, 200, 184);
    ButtonRefresh = new QPushButton(QStringLiteral("Aktualisieren"), panel);
    ButtonRefresh->setGeometry(16, 240, 112, 28);
}

// Heading, IP and Port are returned through the references, so both UDP pages share one layout
// with their own controls.
void TInterfaceSheet::BuildPageUDP(QWidget* Page, QLabel*& Heading, const QString& Title,
                                   QComboBox*& IP, QLineEdit*& Port) {
    Heading = MakeLabel(Page, Title, 16, 8, true);
    IP = MakeCombo(Page, 96, 48, true, {});
    Port = new QLineEdit(Page);
    Port->setGeometry(96, 96, 128, 28);
    MakeLabel(Page, QStringLiteral("IP-Adresse"), 16, 53);
    MakeLabel(Page, QStringLiteral("Port"), 16, 101);
}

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
    // The client can be briefly smaller than its minimum, so the larger of the two is used.
    const int h = std::max(c->height(), c->minimumHeight());
    // 32 is the top and bottom margin of 16 each. The list panel never gets shorter than 100 px.
    PanelPB->setGeometry(16, 16, 352, std::max(100, h - 32));
    ScrollBoxPB->setGeometry(0, 0, PanelPB->width(), PanelPB->height());
    // The box area is at least as tall as the viewport, so a click below the last box still lands
    // on a filtered widget and deselects.
    BoxArea()->resize(PanelPB->width(),
                      std::max(Frame->height(), ScrollBoxPB->viewport()->height()));
}

bool TInterfaceSheet::eventFilter(QObject* Watched, QEvent* Event) {
    if (Memo1 && Watched == Memo1->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
        const auto* m = static_cast<QMouseEvent*>(Event);
        // The block number under the click is the memo line, which is the device index.
        TakeDeviceLine(Memo1->cursorForPosition(m->position().toPoint()).blockNumber());
        // The double click is consumed, so the memo does not handle it as well.
        return true;
    }
    if (Watched == Background->widget() && Event->type() == QEvent::Resize) LayoutControls();
    // Presses on any of the four background widgets deselect. They are not consumed.
    if (Event->type() == QEvent::MouseButtonPress &&
        (Watched == Background->widget() || Watched == Background->viewport() ||
         Watched == BoxArea() || Watched == ScrollBoxPB->viewport()))
        BackgroundClick();
    return QWidget::eventFilter(Watched, Event);
}

TPortBox* TInterfaceSheet::AddBoxFor(TMXPort* Port) {
    if (!Port || Port->PortBox) return nullptr;
    TPortBox* box = nullptr;
    // A port of none of these four kinds gets no box, and the result is null.
    if (dynamic_cast<TComPort*>(Port))
        box = new TPBCom(this);
    else if (dynamic_cast<TUDPRecv*>(Port))
        box = new TPBUdpRecv(this);
    else if (dynamic_cast<TUDPSend*>(Port))
        box = new TPBUdpSend(this);
    else if (dynamic_cast<TTCPClient*>(Port))
        box = new TPBTcpClient(this);
    if (!box) return nullptr;
    // The box constructor has already placed the box. Its text can only be filled now that Port is
    // set.
    box->Port = Port;
    Port->PortBox = box;
    box->UpdateText();
    return box;
}

void TInterfaceSheet::PlaceBox(TPortBox* Box, const TPortBox* Previous) {
    // The first box starts 1 px down. Each following box starts 1 px below the previous one. With
    // two 55 px boxes the tops are 1 and 57, and the frame grows to 57 and then 113.
    const int top = Previous ? Previous->y() + Previous->height() + 1 : 1;
    Box->setGeometry(0, top, PanelPB->width(), Box->WantedHeight());
    Frame->setGeometry(0, 0, PanelPB->width(), top + Box->height() + 1);
    BoxArea()->resize(PanelPB->width(),
                      std::max(Frame->height(), ScrollBoxPB->viewport()->height()));
}

void TInterfaceSheet::ArrangeBoxes() {
    const TPortBox* previous = nullptr;
    for (TPortBox* b : BoxList) {
        // Boxes of other sheets share BoxList but not this panel.
        if (b->Sheet != this) continue;
        PlaceBox(b, previous);
        previous = b;
    }
    if (!previous) {
        // With no boxes the frame shrinks to a single line.
        Frame->setGeometry(0, 0, PanelPB->width(), 1);
        BoxArea()->resize(PanelPB->width(), ScrollBoxPB->viewport()->height());
    }
}

void TInterfaceSheet::BoxGone(TPortBox* Box) {
    if (MarkedBox == Box) {
        MarkedBox = nullptr;
        Notebook1->hide();
    }
    if (SettingsBox == Box) {
        SettingsBox = nullptr;
        Notebook1->hide();
    }
    // During the sheet's destructor the remaining boxes are not laid out again.
    if (!Closing) ArrangeBoxes();
}

void TInterfaceSheet::SelectBox(TPortBox* Box) {
    if (!Box) return;
    // Only one box at a time shows the selected colour.
    if (MarkedBox && MarkedBox != Box) MarkedBox->SetSelected(false);
    MarkedBox = Box;
    Box->SetSelected(true);
    Box->setFocus(Qt::MouseFocusReason);
    // Relies on the page order set in the constructor: kind 3 (UDP send) shows page 2.
    Notebook1->setCurrentIndex(Box->PortKind - 1);
    SettingsBox = Box;
    if (auto* p = dynamic_cast<TComPort*>(Box->Port)) {
        ComboBoxPort->setCurrentText(p->PortName);
        ShowPortNameStart();
        ComboBoxBaudrate->setCurrentText(QString::number(p->Baud));
        // Other values leave the combo as it was. Data bits 8 is index 1.
        if (p->DataBits == 7 || p->DataBits == 8)
            ComboBoxDatenbit->setCurrentIndex(p->DataBits - 7);
        // A zero parity is excluded because strchr would find the terminating NUL and give index
        // 5, which is past the combo. 'E' gives index 1, "Gerade".
        if (const char* k = p->Parity ? std::strchr(ParityLetters, p->Parity) : nullptr)
            ComboBoxParity->setCurrentIndex(int(k - ParityLetters));
        // Stop bits are stored as 0 for one and 2 for two, so index 1 is StopBits 2 and index 0 is
        // StopBits 0.
        if (p->StopBits == 0 || p->StopBits == 2)
            ComboBoxStoppbit->setCurrentIndex(p->StopBits / 2);
        CheckBoxComReconnect->setChecked(p->AutoReconnect);
    } else if (auto* r = dynamic_cast<TUDPRecv*>(Box->Port)) {
        ComboBoxUdpRecvIP->setCurrentText(r->IP);
        EditUDPRecvPort->setText(r->Port);
        CheckBoxUdpReconnect->setChecked(r->AutoReconnect);
    } else if (auto* s = dynamic_cast<TUDPSend*>(Box->Port)) {
        ComboBoxUdpSendIP->setCurrentText(s->IP);
        EditUDPSendPort->setText(s->Port);
    } else if (auto* t = dynamic_cast<TTCPClient*>(Box->Port)) {
        PageTCPClient->ShowPort(t);
    }
    // Runs after the fields are filled, so the label compares against the port's own Port text.
    ShowBoundPort();
    Notebook1->show();
}

void TInterfaceSheet::BackgroundClick() {
    if (MarkedBox) MarkedBox->SetSelected(false);
    MarkedBox = nullptr;
    Notebook1->hide();
}

void TInterfaceSheet::DeleteMarked() {
    if (!MarkedBox) return;
    Notebook1->hide();
    // MarkedBox is cleared before the delete, so BoxGone does not hide the settings a second time
    // for this box.
    TPortBox* box = MarkedBox;
    MarkedBox = nullptr;
    if (box->Port)
        delete box->Port; // deletes the box too
    else
        delete box;
    ArrangeBoxes();
}

void TInterfaceSheet::UpdateAll() {
    for (TPortBox* b : BoxList)
        b->UpdateText();
}

void TInterfaceSheet::UpdatePorts() {
    ListDevices(SerialDevices::Present());
}

void TInterfaceSheet::ListDevices(const QStringList& Devices) {
    QStringList lines = Devices;
    // Only the memo is capped at MaxPortLines. The port combo below still gets every device.
    if (lines.size() > MaxPortLines) lines.resize(MaxPortLines);
    Memo1->setPlainText(lines.isEmpty() ? QStringLiteral("Keine Schnittstellen verfügbar")
                                        : lines.join(QLatin1Char('\n')));
    QStringList items;
#ifdef Q_OS_WIN
    for (int i = 1; i <= 20; ++i)
        items << QStringLiteral("COM%1").arg(i);
#endif
    for (const QString& d : Devices)
        if (!items.contains(d)) items << d;
    // clear() also empties the edit text, so the typed name is saved before and put back after,
    // even if it is no longer listed.
    const QString typed = ComboBoxPort->currentText();
    ComboBoxPort->clear();
    ComboBoxPort->addItems(items);
    ComboBoxPort->setCurrentText(typed);
    ShowPortNameStart();
}

void TInterfaceSheet::TakeDeviceLine(int Line) {
    const QString device = Memo1->document()->findBlockByNumber(Line).text().trimmed();
    // The placeholder line shown for an empty list is no device.
    if (device.isEmpty() || device == QStringLiteral("Keine Schnittstellen verfügbar")) return;
    // A device is only taken while the settings show a serial port.
    if (!SettingsBox || !dynamic_cast<TComPort*>(SettingsBox->Port)) return;
    ComboBoxPort->setCurrentText(device);
    ComboBoxEditingDone();
}

void TInterfaceSheet::ShowBoundPort() {
    auto* r = SettingsBox ? dynamic_cast<TUDPRecv*>(SettingsBox->Port) : nullptr;
    // Bound is 0 unless a receive port is selected and connected.
    const quint16 bound = r && r->Connected ? r->LocalPort() : 0;
    // The label shows only when the port differs from what was typed. Typed "0" and bound 50123
    // shows "Empfängt auf Port 50123". Typed "5000" and bound 5000 hides it.
    if (!bound || r->Port.trimmed() == QString::number(bound)) {
        LabelUDPRecvBound->hide();
        return;
    }
    LabelUDPRecvBound->setText(QStringLiteral("Empfängt auf Port %1").arg(bound));
    LabelUDPRecvBound->adjustSize();
    LabelUDPRecvBound->show();
}

void TInterfaceSheet::ShowPortNameStart() {
    ComboBoxPort->lineEdit()->setCursorPosition(0);
}

void TInterfaceSheet::ShowPresentPorts(const QString& Names) {
    ListDevices(Names.isEmpty() ? QStringList() : Names.split(QLatin1Char(',')));
}

void TInterfaceSheet::ComboBoxEditingDone() {
    if (!SettingsBox) return;
    auto* p = dynamic_cast<TComPort*>(SettingsBox->Port);
    if (!p) return;
    // Snapshot of every setting the page writes, compared after the writes, so SettingsChanged
    // runs only on a real change.
    const auto before = std::make_tuple(p->PortName, p->Baud, p->DataBits, p->Parity, p->StopBits,
                                        p->AutoReconnect);
    p->PortName = ComboBoxPort->currentText();
    bool ok = false;
    const int baud = DigitsToInt(ComboBoxBaudrate->currentText().toStdString(), ok);
    // When DigitsToInt reports failure through ok, the port keeps its previous baud rate.
    if (ok) p->Baud = baud;
    // Index 0 is 7 data bits and index 1 is 8. Index -1 means no selection and keeps the old
    // value.
    if (ComboBoxDatenbit->currentIndex() >= 0) p->DataBits = 7 + ComboBoxDatenbit->currentIndex();
    const int par = ComboBoxParity->currentIndex();
    if (par >= 0 && par < 5) p->Parity = ParityLetters[par];
    // Index 0 stores 0 and index 1 stores 2, the inverse of the division in SelectBox.
    if (ComboBoxStoppbit->currentIndex() >= 0) p->StopBits = 2 * ComboBoxStoppbit->currentIndex();
    p->AutoReconnect = CheckBoxComReconnect->isChecked();
    SettingsBox->UpdateText();
    ShowPortNameStart();
    if (before != std::make_tuple(p->PortName, p->Baud, p->DataBits, p->Parity, p->StopBits,
                                  p->AutoReconnect))
        p->SettingsChanged();
    // Runs even when nothing changed.
    NoteProjectEdit();
}

void TInterfaceSheet::ParamsUDPRecvEditingDone() {
    if (!SettingsBox) return;
    auto* p = dynamic_cast<TUDPRecv*>(SettingsBox->Port);
    if (!p) return;
    // The comparison is made before the fields are overwritten, since afterwards they would always
    // match.
    const bool changed = p->IP != ComboBoxUdpRecvIP->currentText() ||
                         p->Port != EditUDPRecvPort->text() ||
                         p->AutoReconnect != CheckBoxUdpReconnect->isChecked();
    p->IP = ComboBoxUdpRecvIP->currentText();
    p->Port = EditUDPRecvPort->text();
    p->AutoReconnect = CheckBoxUdpReconnect->isChecked();
    SettingsBox->UpdateText();
    if (changed) p->SettingsChanged();
    // A new Port text can make the bound-port label appear or vanish.
    ShowBoundPort();
    NoteProjectEdit();
}

void TInterfaceSheet::ParamsUdpSendEditingDone() {
    if (!SettingsBox) return;
    auto* p = dynamic_cast<TUDPSend*>(SettingsBox->Port);
    if (!p) return;
    // The send page has no reconnect box, so only IP and port are compared.
    const bool changed =
        p->IP != ComboBoxUdpSendIP->currentText() || p->Port != EditUDPSendPort->text();
    p->IP = ComboBoxUdpSendIP->currentText();
    p->Port = EditUDPSendPort->text();
    SettingsBox->UpdateText();
    if (changed) p->SettingsChanged();
    NoteProjectEdit();
}
