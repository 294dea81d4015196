// The interface page: port boxes that follow their ports, their places and summaries, selection
// with the mouse, deleting with "Entfernen" and the Delete key, and the settings pages taking
// what the user types. The last case runs the whole program for the main window's buttons.
#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uTabBar.h"
#include "instruments/parts/uMXParts.h"
#include "ports/uComPort.h"
#include "ports/uSerialDevices.h"
#include "ports/uUDPPort.h"
#include "ports/ui/uInterfaceSheet.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// The tests compare this Window colour exactly with Normal and Selected, so a box shows whether it
// is marked only through its palette.
QColor BoxColor(const TPortBox* B) {
    return B->palette().color(QPalette::Window);
}

// Reads the top of each box in BoxList order. Boxes are 55 high and spaced 56 apart, starting at
// 1, so three boxes give 1, 57 and 113.
QList<int> Tops() {
    QList<int> r;
    for (const TPortBox* b : BoxList)
        r << b->y();
    return r;
}

// The default point (3,3) lies left of the icon (x 5) and above it (y 20), and left of the title
// (x 55). A click there lands on the box itself, not on a child label.
void Click(QWidget* W, QPoint At = QPoint(3, 3)) {
    QTest::mouseClick(W, Qt::LeftButton, Qt::NoModifier, At);
}

// Types Text into a line edit as a user would, then leaves it with Return.
void Type(QLineEdit* E, const QString& Text) {
    E->setFocus();
    // Selecting everything first makes the typed text replace the old content rather than add to
    // it.
    E->selectAll();
    QTest::keyClicks(E, Text);
    // Return ends the edit, so the page takes the text before the test reads the port's fields.
    QTest::keyClick(E, Qt::Key_Return);
}

// These are the exact RGB values a box has while unmarked and while marked.
const QColor Normal(222, 222, 222);
const QColor Selected(196, 222, 225);

} // namespace

// Every case gets a freshly shown sheet. Ports are deleted before the sheet, and boxes follow
// their ports, so the global BoxList must be empty afterwards.
class TstInterfaceSheet : public QObject {
    Q_OBJECT

    std::unique_ptr<TInterfaceSheet> sheet;

private slots:
    void init() {
        sheet = std::make_unique<TInterfaceSheet>();
        // The size is fixed so that box geometry and the clicks that follow fall where the tests
        // expect. The point (600,340) is inside 954x344 and right of the 352-wide box column.
        sheet->resize(954, 344);
        sheet->show();
        // Mouse and key clicks are only delivered once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
    }
    void cleanup() {
        // Deleting the ports first removes their boxes while the sheet still exists. BoxList
        // outlives the sheet, so it is checked after the reset.
        TMXPort::DeleteAll();
        sheet.reset();
        QVERIFY(BoxList.empty());
    }

    void boxOfEachKind_data() {
        // The kind codes 1, 2 and 3 are the same numbers that PortKind holds and PortKindIcon
        // takes. Each summary ends in " |".
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("summary");
        QTest::newRow("serial") << 1 << "Serielle Schnittstelle"
                                << SerialDevices::DefaultName() + " | 115200 |";
        QTest::newRow("udp receive") << 2 << "IP/UDP Socket für Empfang"
                                     << "192.168.2.8 | 15005 |";
        QTest::newRow("udp send") << 3 << "IP/UDP Socket zum Senden"
                                  << "192.168.2.7 | 15005 |";
    }
    void boxOfEachKind() {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, summary);
        // Each branch makes a different port type, so the casts give the conditional a common
        // TMXPort* type.
        TMXPort* port = kind == 1   ? static_cast<TMXPort*>(new TComPort)
                        : kind == 2 ? static_cast<TMXPort*>(new TUDPRecv)
                                    : static_cast<TMXPort*>(new TUDPSend);
        QCOMPARE(BoxList.size(), std::size_t(1));
        TPortBox* b = BoxList.front();
        QCOMPARE(port->PortBox.data(), static_cast<QObject*>(b));
        QCOMPARE(b->Port, port);
        QCOMPARE(b->PortKind, kind);
        QCOMPARE(b->TitleLabel->text(), title);
        QCOMPARE(b->SummaryLabel->text(), summary);
        // For the first box the frame is 1 + 55 + 1 = 57 high, which is the next line's check.
        QCOMPARE(b->geometry(), QRect(0, 1, 352, 55));
        QCOMPARE(b->TitleLabel->pos(), QPoint(55, 5));
        QCOMPARE(b->SummaryLabel->pos(), QPoint(55, 30));
        QCOMPARE(b->Icon->geometry(), QRect(5, 20, 44, 12));
        QCOMPARE(b->Icon->pixmap().size(), QSize(44, 12));
        QCOMPARE(BoxColor(b), Normal);
        QCOMPARE(sheet->Frame->height(), 57);
        // Nothing is selected yet, so no settings page is shown.
        QVERIFY(!sheet->Notebook1->isVisible());
        // The port takes its box with it.
        delete port;
        QVERIFY(BoxList.empty());
        // With no boxes left, only the 1-pixel margin remains.
        QCOMPARE(sheet->Frame->height(), 1);
    }

    void iconsDifferByKind() {
        // The check only proves that the three kind icons differ pairwise, not what they show.
        const QImage a = PortKindIcon(1).toImage(), b = PortKindIcon(2).toImage(),
                     c = PortKindIcon(3).toImage();
        QVERIFY(a != b && b != c && a != c);
    }

    void existingPortsGetBoxesInListOrder() {
        // Ports are made while no sheet exists. The new sheet then builds boxes in PortList order:
        // the send port (3) before the serial port (1).
        sheet.reset();
        new TUDPSend;
        new TComPort;
        sheet = std::make_unique<TInterfaceSheet>();
        QCOMPARE(BoxList.size(), std::size_t(2));
        QCOMPARE(BoxList[0]->PortKind, 3);
        QCOMPARE(BoxList[1]->PortKind, 1);
        QCOMPARE(Tops(), QList<int>({1, 57}));
    }

    void newBoxBelowLastAndGapClosesOnDelete() {
        new TComPort;
        auto* recv = new TUDPRecv;
        new TUDPSend;
        // Step 56: the third box starts at 1 + 2 × 56 = 113, so the frame ends at 113 + 55 + 1 =
        // 169.
        QCOMPARE(Tops(), QList<int>({1, 57, 113}));
        QCOMPARE(sheet->Frame->height(), 113 + 55 + 1);
        // Select the middle box with the mouse: it is marked, the UDP receive page shows.
        Click(BoxList[1]);
        QCOMPARE(MarkedBox.data(), BoxList[1]);
        QCOMPARE(BoxColor(BoxList[1]), Selected);
        QCOMPARE(BoxColor(BoxList[0]), Normal);
        QVERIFY(sheet->Notebook1->isVisible());
        // Page indexes follow the kind minus one: 0 serial, 1 UDP receive, 2 UDP send.
        QCOMPARE(sheet->Notebook1->currentIndex(), 1);
        // A click on another box moves the mark.
        Click(BoxList[2]->TitleLabel);
        QCOMPARE(MarkedBox.data(), BoxList[2]);
        QCOMPARE(BoxColor(BoxList[1]), Normal);
        QCOMPARE(sheet->Notebook1->currentIndex(), 2);
        Click(BoxList[1]);
        // The marked UDP receive port goes. The send box moves up from 113 to 57 while keeping the
        // order, and the mark and page go with the deleted box.
        sheet->DeleteMarked();
        QCOMPARE(TMXPort::PortList().size(), std::size_t(2));
        QVERIFY(std::find(TMXPort::PortList().begin(), TMXPort::PortList().end(), recv) ==
                TMXPort::PortList().end());
        QCOMPARE(Tops(), QList<int>({1, 57}));
        QCOMPARE(BoxList[0]->PortKind, 1);
        QCOMPARE(BoxList[1]->PortKind, 3);
        QCOMPARE(sheet->Frame->height(), 57 + 55 + 1);
        QVERIFY(!sheet->Notebook1->isVisible());
        QVERIFY(!MarkedBox);
        // Nothing marked: nothing more is deleted.
        sheet->DeleteMarked();
        QCOMPARE(TMXPort::PortList().size(), std::size_t(2));
    }

    void deleteKeyOnSelectedBox() {
        new TComPort;
        new TUDPRecv;
        Click(BoxList[0]);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(BoxList[0]));
        // The earlier click gave the box keyboard focus, so the Delete key reaches it. QTRY lets
        // the deletion finish later in the event loop.
        QTest::keyClick(BoxList[0], Qt::Key_Delete);
        QTRY_COMPARE(TMXPort::PortList().size(), std::size_t(1));
        QCOMPARE(BoxList.size(), std::size_t(1));
        QCOMPARE(BoxList[0]->PortKind, 2);
        QCOMPARE(Tops(), QList<int>({1}));
    }

    void backgroundClickClearsSelection() {
        new TComPort;
        Click(BoxList[0]);
        QVERIFY(sheet->Notebook1->isVisible());
        // The empty part of the list, then the sheet's own background.
        Click(sheet->BoxArea(), QPoint(10, 200));
        QVERIFY(!MarkedBox);
        QCOMPARE(BoxColor(BoxList[0]), Normal);
        QVERIFY(!sheet->Notebook1->isVisible());
        // The settings still belong to the last selected box.
        QCOMPARE(SettingsBox.data(), BoxList[0]);
        Click(BoxList[0]);
        Click(sheet->Background->widget(), QPoint(600, 340));
        QVERIFY(!MarkedBox);
        // After a background click nothing is marked, so DeleteMarked leaves the one port.
        sheet->DeleteMarked();
        QCOMPARE(TMXPort::PortList().size(), std::size_t(1));
    }

    void selectionFillsSerialPage() {
        auto* p = new TComPort;
        p->PortName = QStringLiteral("/dev/ttyUSB3");
        p->Baud = 9600;
        p->DataBits = 7;
        // The parity letter 'M' is shown as "Markierung".
        p->Parity = 'M';
        p->StopBits = 2;
        Click(BoxList[0]);
        QCOMPARE(sheet->Notebook1->currentIndex(), 0);
        QCOMPARE(sheet->ComboBoxPort->currentText(), QStringLiteral("/dev/ttyUSB3"));
        QCOMPARE(sheet->ComboBoxBaudrate->currentText(), QStringLiteral("9600"));
        QCOMPARE(sheet->ComboBoxDatenbit->currentText(), QStringLiteral("7"));
        QCOMPARE(sheet->ComboBoxParity->currentText(), QStringLiteral("Markierung"));
        QCOMPARE(sheet->ComboBoxStoppbit->currentText(), QStringLiteral("2"));
        // Codes the page has no entry for leave the controls as they are.
        auto* q = new TComPort;
        q->StopBits = 1;
        q->DataBits = 5;
        // The second port has 1 stop bit and 5 data bits, so the controls keep the first port's
        // "2" and "7". Its parity, left at its default, does have an entry and shows "Keine".
        Click(BoxList[1]);
        QCOMPARE(sheet->ComboBoxStoppbit->currentText(), QStringLiteral("2"));
        QCOMPARE(sheet->ComboBoxDatenbit->currentText(), QStringLiteral("7"));
        QCOMPARE(sheet->ComboBoxParity->currentText(), QStringLiteral("Keine"));
    }

    void serialEditingTakesAllSettings() {
        auto* p = new TComPort;
        Click(BoxList[0]);
        // A baud rate that is not digits keeps the old one; the port name is taken as typed.
        sheet->ComboBoxPort->setEditText(QStringLiteral("/dev/ttyACM0"));
        Type(sheet->ComboBoxBaudrate->lineEdit(), QStringLiteral("abc"));
        // "abc" is not digits, so 115200 stays while the new port name is still taken.
        QCOMPARE(p->Baud, 115200);
        QCOMPARE(p->PortName, QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(BoxList[0]->SummaryLabel->text(), QStringLiteral("/dev/ttyACM0 | 115200 |"));
        Type(sheet->ComboBoxBaudrate->lineEdit(), QStringLiteral("57600"));
        QCOMPARE(p->Baud, 57600);
        QCOMPARE(BoxList[0]->SummaryLabel->text(), QStringLiteral("/dev/ttyACM0 | 57600 |"));
        // The drop-down lists: a choice with the keyboard takes every setting of the page.
        sheet->ComboBoxParity->setFocus();
        // Each key moves one entry from the current one: parity goes from entry 0 to 1, stop bits
        // from 1 to 2, and data bits from 8 up to 7.
        QTest::keyClick(sheet->ComboBoxParity, Qt::Key_Down); // "Gerade"
        QCOMPARE(p->Parity, 'E');
        sheet->ComboBoxStoppbit->setFocus();
        QTest::keyClick(sheet->ComboBoxStoppbit, Qt::Key_Down);
        QCOMPARE(p->StopBits, 2);
        sheet->ComboBoxDatenbit->setFocus();
        QTest::keyClick(sheet->ComboBoxDatenbit, Qt::Key_Up);
        QCOMPARE(p->DataBits, 7);
        // Checking parity and baud after the data-bit choice shows that one choice rewrites every
        // field from the page, with the earlier values unchanged.
        QCOMPARE(p->Parity, 'E');
        QCOMPARE(p->Baud, 57600);
    }

    void parityLetters_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<char>("letter");
        QTest::newRow("Keine") << 0 << 'N';
        QTest::newRow("Gerade") << 1 << 'E';
        QTest::newRow("Ungerade") << 2 << 'O';
        QTest::newRow("Markierung") << 3 << 'M';
        QTest::newRow("Leerzeichen") << 4 << 'S';
    }
    void parityLetters() {
        QFETCH(int, index);
        QFETCH(char, letter);
        auto* p = new TComPort;
        // 'X' has no entry, so the letter read back can only come from the chosen index.
        p->Parity = 'X';
        Click(BoxList[0]);
        sheet->ComboBoxParity->setCurrentIndex(index);
        // The handler is called directly after the index is set in code.
        sheet->ComboBoxEditingDone();
        QCOMPARE(p->Parity, letter);
        // Selecting the box again shows the same entry.
        Click(sheet->BoxArea(), QPoint(10, 200));
        sheet->ComboBoxParity->setCurrentIndex(index == 0 ? 1 : 0);
        Click(BoxList[0]);
        QCOMPARE(sheet->ComboBoxParity->currentIndex(), index);
    }

    void udpEditingTakesAddressAndPort() {
        auto* r = new TUDPRecv;
        auto* s = new TUDPSend;
        Click(BoxList[0]);
        // These are a new receive port's defaults.
        QCOMPARE(sheet->ComboBoxUdpRecvIP->currentText(), QStringLiteral("192.168.2.8"));
        QCOMPARE(sheet->EditUDPRecvPort->text(), QStringLiteral("15005"));
        Type(sheet->ComboBoxUdpRecvIP->lineEdit(), QStringLiteral("127.0.0.1"));
        Type(sheet->EditUDPRecvPort, QStringLiteral("16001"));
        QCOMPARE(r->IP, QStringLiteral("127.0.0.1"));
        QCOMPARE(r->Port, QStringLiteral("16001"));
        QCOMPARE(BoxList[0]->SummaryLabel->text(), QStringLiteral("127.0.0.1 | 16001 |"));
        // Unchecked: any text is taken and only shows up at the next connect.
        Click(BoxList[1]);
        QCOMPARE(sheet->Notebook1->currentIndex(), 2);
        Type(sheet->ComboBoxUdpSendIP->lineEdit(), QStringLiteral("127.0.0.1"));
        // The send port text is not checked while typing, so "port?" is stored as it is.
        Type(sheet->EditUDPSendPort, QStringLiteral("port?"));
        QCOMPARE(s->IP, QStringLiteral("127.0.0.1"));
        QCOMPARE(s->Port, QStringLiteral("port?"));
        QCOMPARE(BoxList[1]->SummaryLabel->text(), QStringLiteral("127.0.0.1 | port? |"));
        QCOMPARE(r->Port, QStringLiteral("16001"));
        s->Connect();
        // The unchecked text fails at connect, and the port stays unconnected.
        QVERIFY(!s->Connected);
    }

    void presentPorts_data() {
        // Names come comma-separated. Empty input gives the placeholder line, and of 130 names
        // only the first 100 are listed.
        QTest::addColumn<QString>("names");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("none") << "" << QStringList{"Keine Schnittstellen verfügbar"};
        QTest::newRow("two") << "COM3,COM1" << QStringList{"COM3", "COM1"};
        QStringList many, first100;
        for (int i = 1; i <= 130; ++i)
            many << QStringLiteral("ttyS%1").arg(i);
        first100 = many.mid(0, 100);
        QTest::newRow("at most 100") << many.join(',') << first100;
    }
    void presentPorts() {
        QFETCH(QString, names);
        QFETCH(QStringList, lines);
        // The old text proves that the list replaces the memo's content.
        sheet->Memo1->setPlainText(QStringLiteral("old"));
        sheet->ShowPresentPorts(names);
        QCOMPARE(sheet->Memo1->toPlainText().split('\n'), lines);
    }

    void refreshButtonListsThisMachine() {
        sheet->Memo1->setPlainText(QStringLiteral("old"));
        Click(sheet->ButtonRefresh);
        // The expectation repeats the sheet's rule on this machine's own list: the placeholder
        // when empty, otherwise at most 100 lines.
        const QString present = TComPort::PresentPorts();
        QCOMPARE(sheet->Memo1->toPlainText(), present.isEmpty()
                                                  ? QStringLiteral("Keine Schnittstellen verfügbar")
                                                  : present.split(',').mid(0, 100).join('\n'));
    }

    void deleteAllEmptiesList() {
        new TComPort;
        new TUDPRecv;
        new TUDPSend;
        // The last box is marked so the test can show that DeleteAll also clears the mark and
        // hides the page.
        Click(BoxList[2]);
        TMXPort::DeleteAll();
        QVERIFY(BoxList.empty());
        QVERIFY(!MarkedBox);
        QVERIFY(!sheet->Notebook1->isVisible());
        QCOMPARE(sheet->Frame->height(), 1);
    }

    // The whole program: the start-up port, the page's buttons, a port made from its settings
    // set, and "Entfernen".
    void mainWindowButtons() {
        // The program builds its own sheet, so the test's sheet is removed first.
        sheet.reset();
        // This keeps the application running when its windows close, so the test controls the end
        // itself.
        QApplication::setQuitOnLastWindowClosed(false);
        StartProgram();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        QVERIFY(InterfaceSheet);
        TabBar->Select(4);
        QVERIFY(InterfaceSheet->isVisible());
        QVERIFY(!InterfaceSheet->Notebook1->isVisible());
        // Start-up makes exactly one serial port, with the default device and 115200 baud.
        QCOMPARE(BoxList.size(), std::size_t(1));
        QCOMPARE(BoxList[0]->TitleLabel->text(), QStringLiteral("Serielle Schnittstelle"));
        const QString device = SerialDevices::DefaultName();
        QCOMPARE(BoxList[0]->SummaryLabel->text(), device + " | 115200 |");
        Click(MainForm->BitBtnUdpRecv);
        Click(MainForm->BitBtnUdpSend);
        // The buttons add receive, send and serial in this order, giving the kinds 1, 2, 3 and 1
        // at the 56-pixel step.
        Click(MainForm->BitBtnCom);
        QCOMPARE(TMXPort::PortList().size(), std::size_t(4));
        QCOMPARE(Tops(), QList<int>({1, 57, 113, 169}));
        QList<int> kinds;
        for (const TPortBox* b : BoxList)
            kinds << b->PortKind;
        QCOMPARE(kinds, QList<int>({1, 2, 3, 1}));
        // As a project file makes it.
        CreateThroughSet("MXUDPSEND");
        QCOMPARE(BoxList.size(), std::size_t(5));
        QCOMPARE(BoxList.back()->PortKind, 3);
        // A fifth box starts at 1 + 4 × 56 = 225.
        QCOMPARE(BoxList.back()->y(), 225);
        // A summary changed behind the page's back shows when the page is shown again.
        dynamic_cast<TComPort*>(TMXPort::PortList().front())->Baud = 300;
        // Switching away and back makes the page rebuild summaries, so 300 shows.
        TabBar->Select(1);
        TabBar->Select(4);
        QCOMPARE(BoxList[0]->SummaryLabel->text(), device + " | 300 |");
        // "Entfernen" removes the selected port only.
        Click(BoxList[1]);
        Click(MainForm->BitBtnEntf);
        QCOMPARE(TMXPort::PortList().size(), std::size_t(4));
        QCOMPARE(Tops(), QList<int>({1, 57, 113, 169}));
        // The first "Entfernen" took the mark with the deleted port, so a second press removes
        // nothing.
        Click(MainForm->BitBtnEntf);
        QCOMPARE(TMXPort::PortList().size(), std::size_t(4));
        TMXPort::DeleteAll();
        EndProgram();
    }
};

// Widgets are used, so a full QApplication main is needed.
QTEST_MAIN(TstInterfaceSheet)
#include "tst_interfacesheet.moc"
