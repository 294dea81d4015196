// The file recorders' state on the run page: the line below "Werte löschen" counts the
// recorders that record and those that fail, its tooltip names each one's file and reason, and
// it stays after the message was closed and after the disconnect; the red recorder on the edit
// page tells its reason where the mouse points. The whole program, a UDP port on 127.0.0.1 and
// real files.
#include "support/ProgramTestSupport.h"

#include "app/uRunRecorders.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "instruments/uMXFileRec.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "project/uFileLoader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

class TstRunRecorders : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    TMXFileRec* AddRecorder(const QString& Name, const QString& File) {
        TMXFileRec* r = TMXFileRec::AddNew();
        r->SetDenom(Name);
        r->SetSource(QStringLiteral("#5"));
        r->SetFileName(File);
        return r;
    }

private slots:
    void initTestCase() {
        StartProgramForTests();
        QVERIFY(dir.isValid());
        TFileLoad::ProjectDir = dir.path() + QLatin1Char('/');
        TMXPort::DeleteAll();
        quint16 port;
        {
            QUdpSocket probe;
            QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
            port = probe.localPort();
        }
        auto* recv = new TUDPRecv;
        recv->IP = QStringLiteral("127.0.0.1");
        recv->Port = QString::number(port);
    }
    void cleanupTestCase() {
        Terminal->Disconnect();
        TMXPort::DeleteAll();
    }

    void summary_data() {
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("failing");
        QTest::addColumn<QString>("text");
        QTest::newRow("both") << 2 << 1 << "Aufzeichnung: 2 aktiv, 1 Fehler";
        QTest::newRow("recording") << 1 << 0 << "Aufzeichnung: 1 aktiv";
        QTest::newRow("failing") << 0 << 2 << "Aufzeichnung: 2 Fehler";
        QTest::newRow("neither") << 0 << 0 << "Aufzeichnung: aus";
    }
    void summary() {
        QFETCH(int, active);
        QFETCH(int, failing);
        QFETCH(QString, text);
        QCOMPARE(TRunRecorderLine::Summary(active, failing), text);
    }

    void stateOnTheRunPage() {
        TRunRecorderLine* line = MainForm->RunRecorders;
        TabBar->Select(0);
        QVERIFY(line->isVisible());
        // The sample dashboard has no recorder: nothing to say.
        QCOMPARE(line->text(), QString());

        TMXFileRec* a = AddRecorder(QStringLiteral("Halle"), QStringLiteral("a.csv"));
        TMXFileRec* b = AddRecorder(QStringLiteral("Kessel"), QStringLiteral("fehlt/werte.csv"));
        AddRecorder(QString(), QStringLiteral("c.csv"));
        TabBar->Select(1);
        TabBar->Select(0);
        QCOMPARE(line->text(), QStringLiteral("Aufzeichnung: aus"));
        QVERIFY(Terminal->Connect());
        QVERIFY(a->IsFileOpen() && !b->IsFileOpen());
        QCOMPARE(line->text(), QStringLiteral("Aufzeichnung: 2 aktiv, 1 Fehler"));
        // Two lines below the button, whatever the font: nothing cut off.
        QVERIFY2(line->heightForWidth(line->width()) <= line->height(),
                 qPrintable(QString::number(line->heightForWidth(line->width()))));
        const QString dirName = QDir::toNativeSeparators(dir.path() + QLatin1Char('/'));
        QStringList tip = line->toolTip().split(QLatin1Char('\n'));
        QCOMPARE(tip.size(), 3);
        QCOMPARE(tip[0], QStringLiteral("Dateischreiber „Halle“: ") + dirName +
                             QStringLiteral("a.csv – zeichnet auf"));
        QVERIFY2(tip[1].startsWith(QStringLiteral("Dateischreiber „Kessel“: ") + dirName +
                                   QStringLiteral("fehlt/werte.csv – Fehler: ")) &&
                     tip[1].endsWith(b->GetProblem()) &&
                     b->GetProblem().contains(QStringLiteral("Der Ordner existiert nicht.")),
                 qPrintable(tip[1]));
        QCOMPARE(tip[2], QStringLiteral("Dateischreiber „=#5“: ") + dirName +
                             QStringLiteral("c.csv – zeichnet auf"));

        // After the disconnect the failure is still in view.
        Terminal->Disconnect();
        QCOMPARE(line->text(), QStringLiteral("Aufzeichnung: 1 Fehler"));
        tip = line->toolTip().split(QLatin1Char('\n'));
        QVERIFY2(tip[0].endsWith(QStringLiteral("a.csv – aus")), qPrintable(tip[0]));

        // On the edit page the red recorder's image gives the reason.
        TabBar->Select(1);
        QVERIFY(ImageOf(b));
        QCOMPARE(ImageOf(b)->toolTip(), b->GetProblem());
        QCOMPARE(ImageOf(a)->toolTip(), QString());
        // A mended name clears it there and on the run page.
        b->SetFileName(QStringLiteral("b.csv"));
        QCOMPARE(ImageOf(b)->toolTip(), QString());
        TabBar->Select(0);
        QCOMPARE(line->text(), QStringLiteral("Aufzeichnung: aus"));
        QVERIFY(Terminal->Connect());
        QCOMPARE(line->text(), QStringLiteral("Aufzeichnung: 3 aktiv"));
        Terminal->Disconnect();
    }
};

QTEST_MAIN(TstRunRecorders)
#include "tst_runrecorders.moc"
