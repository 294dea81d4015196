// Serial devices the Linux way: the present devices listed from a device folder (here a
// temporary one whose entries link to a pseudo-terminal), the name a new port starts with, the
// "Port" box and "Verfügbare Schnittstellen" on the interface page, and what the page shows of
// a UDP receive port on "0" and of a port edited while connected.
#include "ports/uComPort.h"
#include "ports/uSerialDevices.h"
#include "ports/uUDPPort.h"
#include "ports/ui/uInterfaceSheet.h"
#include "support/PortTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <memory>

namespace {

// A device folder and a sysfs folder of our own.
struct TDevTree {
    QTemporaryDir Root;
    QString Dev() const { return Root.filePath("dev"); }
    QString Sys() const { return Root.filePath("sys"); }
    bool Link(const QString& Name, const QString& Target) const {
        QDir().mkpath(QFileInfo(Dev() + '/' + Name).path());
        return QFile::link(Target, Dev() + '/' + Name);
    }
    bool UartType(const QString& Name, const QByteArray& Type) const {
        const QString d = Sys() + "/class/tty/" + Name;
        QDir().mkpath(d);
        QFile f(d + "/type");
        return f.open(QIODevice::WriteOnly) && f.write(Type + '\n') > 0;
    }
    TDevTree() { QDir().mkpath(Dev()); }
};

void Type(QLineEdit* E, const QString& Text) {
    E->setFocus();
    E->selectAll();
    QTest::keyClicks(E, Text);
    QTest::keyClick(E, Qt::Key_Return);
}

QStringList MemoLines(const QPlainTextEdit* M) {
    return M->toPlainText().split('\n');
}

void DoubleClickLine(QPlainTextEdit* M, int Line) {
    QTextCursor c(M->document()->findBlockByNumber(Line));
    QTest::mouseDClick(M->viewport(), Qt::LeftButton, Qt::NoModifier,
                       M->cursorRect(c).center() + QPoint(4, 0));
}

} // namespace

class TstSerialDevices : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;
    std::unique_ptr<TInterfaceSheet> sheet;

private slots:
    void init() {
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
        sheet = std::make_unique<TInterfaceSheet>();
        sheet->resize(954, 344);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
    }
    void cleanup() {
        Terminal->Disconnect();
        TMXPort::DeleteAll();
        sheet.reset();
        Terminal = nullptr;
        term.reset();
    }

    void listsPresentDevices() {
        TPty pty;
        QVERIFY(pty.Ok());
        TDevTree t;
        for (const char* n : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyS2"})
            QVERIFY(t.Link(n, pty.Name));
        QVERIFY(t.Link("serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0", "../../ttyUSB2"));
        QVERIFY(t.Link("ttyUSB3", t.Dev() + "/gone")); // an adapter that was unplugged
        QVERIFY(t.Link("tty0", pty.Name));             // a console, not a serial line
        QVERIFY(t.UartType("ttyS0", "4"));             // a 16550A
        QVERIFY(t.UartType("ttyS1", "0"));             // a node without a UART
        const QString d = t.Dev() + '/';
        QCOMPARE(SerialDevices::Present(t.Dev(), t.Sys()),
                 (QStringList{d + "ttyUSB2", d + "ttyUSB10", d + "ttyACM0",
                              d + "serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0", d + "ttyS0",
                              d + "ttyS2"}));
        QCOMPARE(SerialDevices::Present(t.Sys(), t.Sys()), QStringList());
    }

    void defaultName_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << QStringList{"ttyS0"} << "ttyUSB0";
        QTest::newRow("only ACM") << QStringList{"ttyACM1", "ttyS0"} << "ttyACM1";
        QTest::newRow("USB before ACM")
            << QStringList{"ttyACM0", "ttyUSB10", "ttyUSB9"} << "ttyUSB9";
    }
    void defaultName() {
        QFETCH(QStringList, present);
        QFETCH(QString, name);
        TPty pty;
        TDevTree t;
        for (const QString& n : present)
            QVERIFY(t.Link(n, pty.Name));
        QCOMPARE(SerialDevices::DefaultName(t.Dev(), t.Sys()), t.Dev() + '/' + name);
    }

    // An adapter plugged in or pulled after a port was made is seen by the next new port.
    void defaultNameFollowsTheFolder() {
        TPty pty;
        TDevTree t;
        QCOMPARE(SerialDevices::DefaultName(t.Dev(), t.Sys()), t.Dev() + "/ttyUSB0");
        QVERIFY(t.Link("ttyACM3", pty.Name));
        QCOMPARE(SerialDevices::DefaultName(t.Dev(), t.Sys()), t.Dev() + "/ttyACM3");
        QCOMPARE(SerialDevices::DefaultName(t.Dev(), t.Sys()), t.Dev() + "/ttyACM3");
        QVERIFY(QFile::remove(t.Dev() + "/ttyACM3"));
        QCOMPARE(SerialDevices::DefaultName(t.Dev(), t.Sys()), t.Dev() + "/ttyUSB0");
    }

    // A stable name from the list opens the pseudo-terminal behind it.
    void listedDeviceConnects() {
        TPty pty;
        QVERIFY(pty.Ok());
        TDevTree t;
        QVERIFY(t.Link("ttyUSB0", pty.Name));
        QVERIFY(t.Link("serial/by-id/usb-Arduino-if00", "../../ttyUSB0"));
        const QStringList present = SerialDevices::Present(t.Dev(), t.Sys());
        QCOMPARE(present.size(), 2);
        auto* p = new TComPort;
        p->PortName = present.last();
        QVERIFY(Terminal->Connect());
        pty.Write("#5F3,5;");
        QTRY_COMPARE(ChannelValue(5), 3.5);
    }

    void portBoxOffersDevices() {
        TPty pty;
        TDevTree t;
        QVERIFY(t.Link("ttyACM0", pty.Name));
        QVERIFY(t.Link("ttyUSB0", pty.Name));
        const QStringList present = SerialDevices::Present(t.Dev(), t.Sys());
        sheet->ComboBoxPort->setCurrentText("/dev/my-own-name");
        sheet->ListDevices(present);
        QCOMPARE(MemoLines(sheet->Memo1), present);
        QStringList items;
        for (int i = 0; i < sheet->ComboBoxPort->count(); ++i)
            items << sheet->ComboBoxPort->itemText(i);
#ifdef Q_OS_WIN
        QCOMPARE(items.first(), QStringLiteral("COM1"));
#else
        QCOMPARE(items, present); // "COM1" to "COM20" belong to Windows only
#endif
        QCOMPARE(sheet->ComboBoxPort->currentText(), QStringLiteral("/dev/my-own-name"));
        QVERIFY(sheet->ComboBoxPort->isEditable());

        sheet->ListDevices({});
        QCOMPARE(MemoLines(sheet->Memo1), QStringList{"Keine Schnittstellen verfügbar"});
    }

    void doubleClickTakesDevice() {
        TPty pty;
        TDevTree t;
        QVERIFY(t.Link("ttyUSB0", pty.Name));
        QVERIFY(t.Link("ttyUSB1", pty.Name));
        auto* udp = new TUDPRecv;
        auto* com = new TComPort;
        com->PortName = QStringLiteral("COM5");
        sheet->ListDevices(SerialDevices::Present(t.Dev(), t.Sys()));

        // No serial port's settings shown: nothing to put it into.
        sheet->SelectBox(qobject_cast<TPortBox*>(udp->PortBox.data()));
        DoubleClickLine(sheet->Memo1, 1);
        QCOMPARE(com->PortName, QStringLiteral("COM5"));

        sheet->SelectBox(qobject_cast<TPortBox*>(com->PortBox.data()));
        QCOMPARE(sheet->Notebook1->currentWidget(), sheet->PageComPort);
        DoubleClickLine(sheet->Memo1, 1);
        QCOMPARE(sheet->ComboBoxPort->currentText(), t.Dev() + "/ttyUSB1");
        QCOMPARE(com->PortName, t.Dev() + "/ttyUSB1");
        QCOMPARE(qobject_cast<TPortBox*>(com->PortBox.data())->SummaryLabel->text(),
                 t.Dev() + "/ttyUSB1 | 115200 |");

        sheet->ListDevices({});
        DoubleClickLine(sheet->Memo1, 0);
        QCOMPARE(com->PortName, t.Dev() + "/ttyUSB1");
    }

    // Port "0": the system picks a free port; the page shows which while connected.
    void receivePortZeroShowsBoundPort() {
        auto* r = new TUDPRecv;
        r->IP = QStringLiteral("127.0.0.1");
        r->Port = QStringLiteral("0");
        auto* box = qobject_cast<TPortBox*>(r->PortBox.data());
        sheet->SelectBox(box);
        QVERIFY(!sheet->LabelUDPRecvBound->isVisible());
        QVERIFY(Terminal->Connect());
        const quint16 bound = r->LocalPort();
        QVERIFY(bound != 0);
        QCOMPARE(box->SummaryLabel->text(), QStringLiteral("127.0.0.1 | 0 → %1 |").arg(bound));
        QVERIFY(sheet->LabelUDPRecvBound->isVisible());
        QCOMPARE(sheet->LabelUDPRecvBound->text(),
                 QStringLiteral("Empfängt auf Port %1").arg(bound));
        SendDatagram(bound, "#6F6;"); // the shown port is the one that receives
        QTRY_COMPARE(ChannelValue(6), 6.0);
        Terminal->Disconnect();
        QCOMPARE(box->SummaryLabel->text(), QStringLiteral("127.0.0.1 | 0 |"));
        QVERIFY(!sheet->LabelUDPRecvBound->isVisible());
        QCOMPARE(r->Port, QStringLiteral("0")); // the project keeps "0"
    }

    // Typing on the page while connected: a changed setting shows "Neu verbinden", the same
    // text typed again does not.
    void editWhileConnected() {
        auto* r = new TUDPRecv;
        r->IP = QStringLiteral("127.0.0.1");
        r->Port = QStringLiteral("0");
        sheet->SelectBox(qobject_cast<TPortBox*>(r->PortBox.data()));
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QVERIFY(Terminal->Connect());
        Type(sheet->EditUDPRecvPort, "0");
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Verbunden"));
        QVERIFY(!r->Stale);
        Type(sheet->EditUDPRecvPort, "1");
        QCOMPARE(r->Port, QStringLiteral("1"));
        QVERIFY(r->Stale);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Neu verbinden"));
    }
};

QTEST_MAIN(TstSerialDevices)
#include "tst_serialdevices.moc"
