// The TCP client on the interface page: the main window's "TCP-Client" button beside the others,
// its box with title and summary, and its settings page taking what the user types.
#include "support/ProgramTestSupport.h"

#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uTabBar.h"
#include "ports/uTCPPort.h"
#include "ports/ui/uInterfaceSheet.h"
#include "ports/ui/uTCPPortPage.h"
#include "support/TcpTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

// Every slot runs against one program started in initTestCase, so each depends on the ports and
// boxes the previous slot left: buttonBoxAndPage expects exactly one port before its click, and
// connectWithoutAnswer clears all ports itself before adding its own.
class TstTcpPage : public QObject {
    Q_OBJECT

    static void type(QLineEdit* E, const QString& Text) {
        // Selecting all first makes the typed text replace the field's content instead of adding
        // to it; Return then ends the entry as a user would.
        E->setFocus();
        E->selectAll();
        QTest::keyClicks(E, Text);
        QTest::keyClick(E, Qt::Key_Return);
    }

private slots:
    void initTestCase() {
        QVERIFY(StartProgramShown());
        // Every slot starts from the tab chosen here; connectWithoutAnswer switches to tab 0 and
        // does not switch back, so any slot declared after it would start there.
        TabBar->Select(4);
    }
    void cleanupTestCase() {
        TMXPort::DeleteAll();
        EndProgram();
    }

    // Four add buttons side by side, then the help, none overlapping, all inside the window.
    void stripHasRoomForFour() {
        // The list is in left-to-right order, and the loop requires each right edge to be strictly
        // left of the next left edge, so touching widgets count as overlapping.
        QList<QWidget*> row{MainForm->BitBtnEntf,      MainForm->BitBtnCom,
                            MainForm->BitBtnUdpRecv,   MainForm->BitBtnUdpSend,
                            MainForm->BitBtnTcpClient, MainForm->Memo2};
        for (int i = 1; i < row.size(); ++i)
            QVERIFY(row[i - 1]->geometry().right() < row[i]->geometry().left());
        QVERIFY(MainForm->Memo2->geometry().right() < 954);
        QCOMPARE(MainForm->BitBtnTcpClient->text(), QStringLiteral("TCP-Client"));
        QVERIFY(!MainForm->BitBtnTcpClient->icon().isNull());
        // The help keeps its words; wrapped, it still fits the memo's height.
        const QPlainTextEdit* m = MainForm->Memo2;
        QVERIFY(m->toPlainText().startsWith("Es können mehrere Schnittstellen"));
        // A plain text edit's document reports its height in lines, so multiplying by the line
        // spacing gives pixels; the 2 pixels allow for rounding.
        QVERIFY(m->document()->size().height() * m->fontMetrics().lineSpacing() <=
                m->viewport()->height() + 2);
    }

    void buttonBoxAndPage() {
        QTest::mouseClick(MainForm->BitBtnTcpClient, Qt::LeftButton);
        // After the click there are two ports, the one already present and the new client, which
        // back() picks.
        QCOMPARE(TMXPort::PortList().size(), std::size_t(2));
        auto* port = dynamic_cast<TTCPClient*>(TMXPort::PortList().back());
        QVERIFY(port);
        QCOMPARE(port->MXFileLoadSet->Name, std::string("MXTCPCLIENT"));
        TPortBox* box = BoxList.back();
        QCOMPARE(box->PortKind, 4);
        QCOMPARE(box->y(), 57);
        QCOMPARE(box->TitleLabel->text(), QStringLiteral("IP/TCP Verbindung zum Gerät"));
        QCOMPARE(box->SummaryLabel->text(), QStringLiteral("192.168.2.7 | 15005 |"));

        // The click selects the box, which turns the notebook to the TCP page filled from this
        // port.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(3, 3));
        TTcpClientPage* page = InterfaceSheet->PageTCPClient;
        QVERIFY(page->isVisible());
        QCOMPARE(InterfaceSheet->Notebook1->currentWidget(), page);
        QCOMPARE(page->Label19->text(), QStringLiteral("TCP-Client"));
        QCOMPARE(page->ComboBoxTcpHost->currentText(), QStringLiteral("192.168.2.7"));
        QCOMPARE(page->EditTcpPort->text(), QStringLiteral("15005"));
        type(page->ComboBoxTcpHost->lineEdit(), QStringLiteral("esp32.local"));
        type(page->EditTcpPort, QStringLiteral("23"));
        QCOMPARE(port->IP, QStringLiteral("esp32.local"));
        QCOMPARE(port->Port, QStringLiteral("23"));
        QCOMPARE(box->SummaryLabel->text(), QStringLiteral("esp32.local | 23 |"));
        QVERIFY(!page->CheckBoxReconnect->isChecked());
        // A click toggles the checkbox, and the port's flag follows at once, with no Return
        // needed.
        QTest::mouseClick(page->CheckBoxReconnect, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(port->AutoReconnect);

        // Another kind's page does not write into the TCP port.
        QTest::mouseClick(BoxList.front(), Qt::LeftButton, {}, QPoint(3, 3));
        // After a visit to page 0, the TCP page must again show the typed host and the checked
        // box, which shows that the other page wrote nothing into this port.
        QCOMPARE(InterfaceSheet->Notebook1->currentIndex(), 0);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(page->ComboBoxTcpHost->currentText(), QStringLiteral("esp32.local"));
        QVERIFY(page->CheckBoxReconnect->isChecked());

        // After the removal, one port and one box are left, the same counts the slot started with.
        QTest::mouseClick(MainForm->BitBtnEntf, Qt::LeftButton);
        QCOMPARE(TMXPort::PortList().size(), std::size_t(1));
        QCOMPARE(BoxList.size(), std::size_t(1));
    }

    // "Verbinden" to a device that does not answer: the window keeps answering, the status and
    // the box say "verbindet …", and "Trennen" ends it.
    void connectWithoutAnswer() {
        TFullListener device;
        QVERIFY(device.Ok());
        // Clearing first makes the new client the only port, so Connect waits on no other device.
        TMXPort::DeleteAll();
        QTest::mouseClick(MainForm->BitBtnTcpClient, Qt::LeftButton);
        auto* port = dynamic_cast<TTCPClient*>(TMXPort::PortList().back());
        QVERIFY(port);
        port->IP = QStringLiteral("127.0.0.1");
        port->Port = QString::number(device.Port);
        TPortBox* box = BoxList.back();
        box->UpdateText();
        TabBar->Select(0);
        QVERIFY(MainForm->ButtonConnect->isVisible());

        // The click is queued 50 ms ahead so that LongestStall is already measuring when Connect
        // runs; a direct click would return before the measurement began.
        QTimer::singleShot(50, MainForm->ButtonConnect,
                           [] { QTest::mouseClick(MainForm->ButtonConnect, Qt::LeftButton); });
        const qint64 stall = LongestStall(600);
        QVERIFY(port->IsConnecting());
        QTRY_COMPARE(MainForm->StatusLabel->text(), QStringLiteral("verbindet …"));
        const QString summary = QStringLiteral("127.0.0.1 | %1 |").arg(device.Port);
        QTRY_COMPARE(box->SummaryLabel->text(), summary + QStringLiteral(" verbindet …"));
        qInfo("the window waited at most %lld ms", stall);
        // Generous (the connect time-out is 3 s): the 100 ms figure is for the benchmark.
        QVERIFY2(stall < 1500, qPrintable(QString::number(stall)));

        // Disconnect returns only after the receive thread is gone, so the next line checks
        // without waiting, while the summary loses " verbindet …" later, hence the retrying
        // compare.
        QTest::mouseClick(MainForm->ButtonDisconnect, Qt::LeftButton);
        QVERIFY(!port->ReceiveThread && !Terminal->Connected);
        QCOMPARE(MainForm->StatusLabel->text(), QStringLiteral("Getrennt"));
        QTRY_COMPARE(box->SummaryLabel->text(), summary);
        TMXPort::DeleteAll();
    }
};

// A full application main is used because real widgets are shown and clicked.
QTEST_MAIN(TstTcpPage)
#include "tst_tcppage.moc"
