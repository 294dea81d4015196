// The demo project in the running program: it opens without a message, is written exactly as the
// program writes projects, every instrument is bound after the dependency build, and with the demo
// device on 127.0.0.1 every instrument shows live values, the recorder writes next to the project
// and the button and the string sender reach the device.
#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "demo/uDemoDevice.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/uMXAnalogDisp.h"
#include "instruments/uMXButton.h"
#include "instruments/uMXFileRec.h"
#include "instruments/uMXMultiTimeChart.h"
#include "instruments/uMXNumericDisp.h"
#include "instruments/uMXRemoteLabel.h"
#include "instruments/uMXStringSend.h"
#include "instruments/uMXTimeChart.h"
#include "instruments/uMXled.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "project/uFileLoader.h"
#include "project/uProjectFile.h"
#include "project/ui/uFileHandling.h"
#include "support/ProgramTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <cmath>
#include <map>
#include <set>

namespace {

QByteArray ReadAll(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <class T> T* Only() {
    T* found = nullptr;
    for (TElementInput* e : ElementList.Items)
        if (auto* t = dynamic_cast<T*>(e)) {
            if (found) return nullptr; // more than one
            found = t;
        }
    return found;
}

double LastValue(const TTimePlot* Chart, int Curve) {
    const TPointStore& p = Chart->Points(Curve);
    return p.empty() ? -1e9 : p[p.size() - 1].y();
}

} // namespace

class TstDemoProject : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString project; // a copy, so the recorder writes into the temporary folder
    QStringList messages;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // The file holds "." decimals, as the program writes them in an English or C locale.
        QLocale::setDefault(QLocale::c());
        project = dir.filePath(QStringLiteral("demo.mdrx"));
        QVERIFY(QFile::copy(QStringLiteral(MELDRIX_DEMO_PROJECT), project));
        QApplication::setQuitOnLastWindowClosed(false);
        StartProgram();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        FileHandling->ShowMessage = [this](const QString& T) { messages << T; };
        TProjectFile::ShowMessage = FileHandling->ShowMessage;
    }

    void opensAsATidyDashboard() {
        FileHandling->OpenProject(project);
        QCOMPARE(messages, QStringList());
        QCOMPARE(TFileLoad::ProjectDir, dir.path() + u'/');

        const auto& ports = TMXPort::PortList();
        QCOMPARE(ports.size(), std::size_t(2));
        auto* recv = dynamic_cast<TUDPRecv*>(ports[0]);
        auto* send = dynamic_cast<TUDPSend*>(ports[1]);
        QVERIFY(recv && send);
        QCOMPARE(recv->GetIP(), QStringLiteral("127.0.0.1"));
        QCOMPARE(recv->GetPort(), QStringLiteral("15005"));
        QVERIFY(recv->AutoReconnect);
        QCOMPARE(send->GetIP(), QStringLiteral("127.0.0.1"));
        QCOMPARE(send->GetPort(), QStringLiteral("15006"));

        // One of each of the nine kinds, the four-curve chart with its three hidden inputs.
        std::map<int, int> kinds;
        for (TElementInput* e : ElementList.Items)
            if (!e->SubInput) ++kinds[e->ElementType];
        QCOMPARE(kinds.size(), std::size_t(9));
        for (const auto& [kind, count] : kinds)
            QCOMPARE(count, 1);
        QCOMPARE(ElementList.Count(), 9 + 3);

        // Nothing overlaps and everything fits the sheet of the window at its first size.
        const QRect sheet(0, 0, TMainForm::DesignWidth, 344);
        std::vector<std::pair<QString, QRect>> placed;
        for (TElementInput* e : ElementList.Items) {
            if (e->SubInput) continue;
            auto* w = dynamic_cast<TMXElement*>(e);
            QVERIFY(w);
            QVERIFY2(sheet.contains(w->geometry()), qPrintable(e->Denom));
            for (const auto& [name, r] : placed)
                QVERIFY2(!r.intersects(w->geometry()), qPrintable(name + " / " + e->Denom));
            placed.emplace_back(e->Denom, w->geometry());
        }
        QCOMPARE(Only<TMXNumericDisp>()->GetUnit(), QStringLiteral("°C"));
        QCOMPARE(Only<TMXFileRec>()->GetFileName(), QStringLiteral("demo-aufzeichnung.csv"));
    }

    // Written by hand would drift from the format; the program writing it back proves it is not.
    void isWrittenAsTheProgramWritesIt() {
        const QString saved = TFileLoad::ProjectFileName;
        TFileLoad::ProjectFileName = dir.filePath(QStringLiteral("resaved.mdrx"));
        QVERIFY(TProjectFile::Write());
        TFileLoad::ProjectFileName = saved;
        const QByteArray original = ReadAll(project);
        QVERIFY(original.contains("\r\n"));
        QCOMPARE(original.count('\n'), original.count("\r\n"));
        QCOMPARE(ReadAll(dir.filePath(QStringLiteral("resaved.mdrx"))), original);
    }

    void everyInstrumentIsBound() {
        TabBar->Select(0); // the run page builds the dependencies
        for (TElementInput* e : ElementList.Items)
            QVERIFY2(e->SourceValid, e->Source.c_str());
        // The displays read what the device sends, the outputs go to channels it does not send.
        for (int ch : {DemoChannel::Temperature, DemoChannel::Pressure, DemoChannel::StatusText,
                       DemoChannel::Lamp})
            QVERIFY2(Terminal->ChannelTable[ch].Dependents.Count() > 0,
                     qPrintable(QString::number(ch)));
        const std::set<int> sent{DemoChannel::Temperature, DemoChannel::Pressure,
                                 DemoChannel::StatusText, DemoChannel::Lamp, DemoChannel::Console};
        for (TElementInput* out : {static_cast<TElementInput*>(Only<TMXButton>()),
                                   static_cast<TElementInput*>(Only<TMXStringSend>())}) {
            QCOMPARE(out->SourceChannels.Count(), 1);
            QVERIFY(!sent.count(out->SourceChannels[0]));
        }
    }

    void liveWithTheDemoDevice() {
        auto* recv = dynamic_cast<TUDPRecv*>(TMXPort::PortList()[0]);
        auto* send = dynamic_cast<TUDPSend*>(TMXPort::PortList()[1]);
        // Free ports on 127.0.0.1 instead of the fixed ones, which a running demo may hold.
        recv->SetPort(QStringLiteral("0"));
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 listen = probe.localPort();
        probe.close();
        send->SetPort(QString::number(listen));
        QCOMPARE(send->GetIP(), QStringLiteral("127.0.0.1"));

        QTest::mouseClick(MainForm->ButtonConnect, Qt::LeftButton);
        QVERIFY(Terminal->Connected);
        QVERIFY(recv->LocalPort() != 0);

        TDemoOptions o;
        o.Port = recv->LocalPort();
        o.Listen = listen;
        o.Rate = 50;
        TDemoDevice device(o);
        QStringList received;
        connect(&device, &TDemoDevice::Received, this, [&](const QString& C) { received << C; });
        QVERIFY2(device.Start(), qPrintable(device.Error()));

        auto* numeric = Only<TMXNumericDisp>();
        auto* gauge = Only<TMXAnalogDisp>();
        auto* led = Only<TMXled>();
        auto* label = Only<TMXRemoteLabel>();
        auto* chart = Only<TMXTimeChart>();
        auto* multi = Only<TMXMultiTimeChart>();
        QTRY_VERIFY_WITH_TIMEOUT(numeric->GetValue() > 18 && numeric->GetValue() < 26, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(gauge->GetValue() > 0 && gauge->GetValue() <= 10, 5000);
        const QStringList states{QStringLiteral("Bereit"), QStringLiteral("Heizen"),
                                 QStringLiteral("Messung läuft"), QStringLiteral("Kühlen")};
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(QString::fromStdString(label->GetText())), 5000);
        // The lamp's comparison formula follows the 2 s on/off of channel 8 both ways.
        QTRY_COMPARE_WITH_TIMEOUT(led->GetValue(), 1.0, 6000);
        QTRY_COMPARE_WITH_TIMEOUT(led->GetValue(), 0.0, 6000);
        QTRY_VERIFY_WITH_TIMEOUT(LastValue(chart->Chart, 0) > 18 && LastValue(chart->Chart, 0) < 26,
                                 5000);
        QCOMPARE(multi->Chart->CurveCount(), 4);
        for (int c = 0; c < 4; ++c)
            QVERIFY(!multi->Chart->Points(c).empty());
        const double t = LastValue(multi->Chart, 0), p = LastValue(multi->Chart, 1);
        QVERIFY(t > 18 && t < 26);
        QVERIFY(p >= 0 && p <= 10);
        QVERIFY(LastValue(multi->Chart, 2) == 0 || LastValue(multi->Chart, 2) == 5);

        // What the dashboard sends comes back out of the device.
        QTest::mouseClick(Only<TMXButton>()->PushButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(received.contains(QStringLiteral("#20F1;")), 3000);
        QTest::mouseClick(Only<TMXStringSend>()->SendButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(received.contains(QStringLiteral("#21SHallo Gerät;")), 3000);
        // For the README's picture the charts fill most of their page first.
        if (!qEnvironmentVariableIsEmpty("MELDRIX_SCREENSHOTS"))
            QTRY_VERIFY_WITH_TIMEOUT(std::fmod(chart->GetCurrentTime(), 20.0) > 17.0, 25000);
        QVERIFY(KeepScreenshot(MainForm, QStringLiteral("demo.png")));

        QTest::mouseClick(MainForm->ButtonDisconnect, Qt::LeftButton);
        QVERIFY(!Terminal->Connected);
        device.Stop();

        // The recorder wrote temperatures into the file next to the project.
        const QByteArray rec = ReadAll(dir.filePath(QStringLiteral("demo-aufzeichnung.csv")));
        QVERIFY2(rec.startsWith("sep=;"), rec.left(200).constData());
        int temperatures = 0;
        for (QByteArray line : rec.split('\n')) {
            // "number;time;value;": the value is the last field before the closing separator.
            QList<QByteArray> fields = line.trimmed().replace(',', '.').split(';');
            while (!fields.isEmpty() && fields.last().isEmpty())
                fields.removeLast();
            bool ok = false;
            const double v = fields.isEmpty()
                                 ? 0
                                 : QLocale::c().toDouble(QString::fromLatin1(fields.last()), &ok);
            if (ok && v > 18 && v < 26) ++temperatures;
        }
        QVERIFY2(temperatures >= 5, rec.left(400).constData());
    }

    void endProgram() { EndProgram(); }
};

QTEST_MAIN(TstDemoProject)
#include "tst_demoproject.moc"
