/*
 * Builds the TCP client's port box for the interface list and its settings page. The box shows
 * address, port and connection state in its summary label, and the port's link note as its
 * tooltip. It refreshes on the notifier's LinksChanged signal. The page is filled from a port by
 * ShowPort. It writes its fields back to SettingsBox's port whenever an edit finishes, then
 * refreshes that box's text and notes a project edit.
 */
#include "ports/ui/uTCPPortPage.h"

#include "ports/uTCPPort.h"
#include "project/uProjectState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace {

// Bold is set before adjustSize, so the label is sized for the bold text. X and Y become the
// label's top-left corner.
QLabel* PageLabel(QWidget* Parent, const QString& Text, int X, int Y, bool Bold = false) {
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

} // namespace

// The half-pixel coordinates put the 1-pixel pen on pixel centres, so the box edges stay sharp
// with antialiasing on. The arrow heads at x 1–6 and 19–24 cap the 2-pixel line that runs from 6
// to 20.
QPixmap TcpClientIcon() {
    QPixmap pm(44, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(60, 60, 60);
    // The device's socket on the right, a line with arrows both ways to it.
    p.setPen(QPen(ink, 1));
    p.setBrush(QColor(230, 190, 120));
    const QRectF box(26.5, 1.5, 16, 9);
    p.drawRect(box);
    p.drawLine(QPointF(box.left() + 4, 6), QPointF(box.right() - 4, 6));
    p.setPen(QPen(ink, 2));
    p.drawLine(QPointF(6, 6), QPointF(20, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const QPointF right[3] = {{24, 6}, {19, 2}, {19, 10}};
    const QPointF left[3] = {{1, 6}, {6, 2}, {6, 10}};
    p.drawPolygon(right, 3);
    p.drawPolygon(left, 3);
    return pm;
}

// ---- TPBTcpClient ----

TPBTcpClient::TPBTcpClient(TInterfaceSheet* S) : TPortBox(S) {
    SetKind(Kind, QStringLiteral("IP/TCP Verbindung zum Gerät"));
    Icon->setPixmap(TcpClientIcon());
    // A port that waits for its device says so while connected; the engine tells when that
    // changes.
    connect(PortNotifier(), &TPortNotifier::LinksChanged, this, [this] {
        // Boxes whose port is neither connected nor showing a note are skipped, so idle boxes are
        // not rewritten on every link change.
        auto* p = dynamic_cast<TTCPClient*>(Port);
        if (p && (p->Connected || !toolTip().isEmpty())) UpdateText();
    });
}

void TPBTcpClient::UpdateText() {
    auto* p = dynamic_cast<TTCPClient*>(Port);
    if (!p) return;
    QString text = p->IP + QStringLiteral(" | ") + p->Port + QStringLiteral(" |");
    // While connected: the first connect is still under way, or the device went away.
    if (p->IsConnecting())
        text += QStringLiteral(" verbindet …");
    else if (p->IsWaiting())
        text += QStringLiteral(" wartet auf Gerät");
    // Comparing first means adjustSize and a repaint happen only when the text really changes.
    if (SummaryLabel->text() != text) {
        SummaryLabel->setText(text);
        SummaryLabel->adjustSize();
    }
    // The times of loss and return.
    const QString note = p->LinkNote();
    if (toolTip() != note) setToolTip(note);
}

// ---- TTcpClientPage ----

// Made on the sheet, so the captions are measured in the sheet's font before the notebook takes the
// page.
TTcpClientPage::TTcpClientPage(TInterfaceSheet* S) : QWidget(S), Sheet(S) {
    // Captions sit at x 16 and fields at x 96, with the rows 48 pixels apart.
    Label19 = PageLabel(this, QStringLiteral("TCP-Client"), 16, 8, true);
    ComboBoxTcpHost = new QComboBox(this);
    ComboBoxTcpHost->setEditable(true);
    ComboBoxTcpHost->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxTcpHost->addItem(QStringLiteral("127.0.0.1"));
    ComboBoxTcpHost->setGeometry(96, 48, 128, 28);
    EditTcpPort = new QLineEdit(this);
    EditTcpPort->setGeometry(96, 96, 128, 28);
    PageLabel(this, QStringLiteral("Adresse"), 16, 53);
    PageLabel(this, QStringLiteral("Port"), 16, 101);
    CheckBoxReconnect = new QCheckBox(QStringLiteral("Automatisch wiederverbinden"), this);
    CheckBoxReconnect->adjustSize();
    CheckBoxReconnect->move(96, 144);
    PageLabel(this,
              QStringLiteral("IP-Adresse oder Rechnername des Geräts, das als TCP-Server\n"
                             "auf dem Port wartet (z. B. ein WLAN-Modul oder ser2net).\n"
                             "Wiederverbinden: geht die Verbindung verloren, versucht es\n"
                             "diese Schnittstelle jede Sekunde neu, die anderen laufen weiter."),
              16, 184);
    // Four signals lead to the same handler: finishing an edit in the host field, picking a host
    // from the list, finishing an edit in the port field and clicking the checkbox.
    // QCheckBox::clicked fires only on user action, so setChecked in ShowPort does not write back.
    connect(ComboBoxTcpHost->lineEdit(), &QLineEdit::editingFinished, this,
            &TTcpClientPage::ParamsTcpEditingDone);
    connect(ComboBoxTcpHost, &QComboBox::activated, this, &TTcpClientPage::ParamsTcpEditingDone);
    connect(EditTcpPort, &QLineEdit::editingFinished, this, &TTcpClientPage::ParamsTcpEditingDone);
    connect(CheckBoxReconnect, &QCheckBox::clicked, this, &TTcpClientPage::ParamsTcpEditingDone);
}

void TTcpClientPage::ShowPort(const TTCPClient* Port) {
    // An editable combo takes text that is not in its list. Setting the fields from code does not
    // emit editingFinished, so the port is not rewritten.
    ComboBoxTcpHost->setCurrentText(Port->IP);
    EditTcpPort->setText(Port->Port);
    CheckBoxReconnect->setChecked(Port->AutoReconnect);
}

void TTcpClientPage::ParamsTcpEditingDone() {
    // Nothing is written without a SettingsBox whose port is a TTCPClient. The address and port
    // are stored as typed, with no check here.
    if (!SettingsBox) return;
    auto* p = dynamic_cast<TTCPClient*>(SettingsBox->Port);
    if (!p) return;
    p->IP = ComboBoxTcpHost->currentText();
    p->Port = EditTcpPort->text();
    p->AutoReconnect = CheckBoxReconnect->isChecked();
    SettingsBox->UpdateText();
    NoteProjectEdit();
}
