// A session's lifetime through the real engine and a real UDP port on 127.0.0.1: the first
// connect begins it in the project's folder of the data folder, a disconnect and a reconnect
// stay in it as a gap, "Werte löschen" ends it (and begins the next at once while connected),
// a new project ends it; every value the port delivered is in the file, with the instrument
// names of its channel.
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uChartPager.h"
#include "instruments/model/uElementInput.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "project/uFileLoader.h"
#include "session/uSessionLife.h"
#include "session/uSessionReader.h"
#include "session/uSessionStore.h"

#include "support/PortTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TstSessionLife : public QObject {
    Q_OBJECT

    QTemporaryDir data;
    std::unique_ptr<TTerminal> term;
    std::unique_ptr<TElementInput> gauge, label;
    TUDPRecv* port = nullptr;

    // Bound reads the port that was actually bound, because init sets Port to "0"; it only makes
    // sense once Connect has opened the port.
    quint16 Bound() const { return port->LocalPort(); }
    // Sends Text and waits until the channel table holds it.
    void Deliver(const QByteArray& Text, int Channel, double Expect) {
        SendDatagram(Bound(), Text);
        // QTRY_VERIFY keeps the event loop running until the datagram has been decoded, and
        // comparing with == is exact here because 1.5, 2.5 and 3.5 are exact binary fractions.
        QTRY_VERIFY(ReadValue(Channel) == Expect);
    }
    double ReadValue(int Channel) {
        // ChannelTable is read only while a TDecodeGuard on the terminal is alive.
        TDecodeGuard g(*term);
        return term->ChannelTable[Channel].Value;
    }
    // The expected path is built from XDG_DATA_HOME (set in initTestCase) and the project file
    // name Kessel.mdrx from init, so sessions land in <data>/Meldrix/Sitzungen/Kessel.
    QString Folder() const { return data.path() + QStringLiteral("/Meldrix/Sitzungen/Kessel"); }
    std::vector<TSessionSummary> Sessions() const { return ListSessions(Folder()); }

private slots:
    void initTestCase() {
        QVERIFY(data.isValid());
        // Set once before any test, so every session of every test goes below the temporary
        // folder.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        // A 50 ms commit interval lets values reach the file quickly, and a zero free-space
        // threshold keeps writing in the temporary folder from pausing.
        SessionLife::CommitInterval = 50;
        SessionLife::MinFreeBytes = 0;
    }
    void init() {
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
        TFileLoad::ProjectFileName = data.filePath(QStringLiteral("Kessel.mdrx"));
        gauge = std::make_unique<TElementInput>();
        gauge->Denom = QStringLiteral("Druck");
        gauge->InputKind = ikFormula;
        gauge->SetSource(QStringLiteral("#5*2"));
        label = std::make_unique<TElementInput>();
        label->Denom = QStringLiteral("Meldung");
        label->InputKind = ikText;
        label->SetSource(QStringLiteral("#6"));
        // Called after both sources are set, so channel 5 carries the name Druck and channel 6 the
        // name Meldung, which the reader checks later.
        UpdateChannelDependencies(*term);
        port = new TUDPRecv;
        port->IP = QStringLiteral("127.0.0.1");
        port->Port = QStringLiteral("0");
    }
    void cleanup() {
        // The order matters: disconnect, end the session, drop the ports and instruments, clear
        // the global Terminal before freeing it, then remove the session folder so the next test
        // starts with Sessions() empty.
        term->Disconnect();
        term->EndSession();
        TMXPort::DeleteAll();
        gauge.reset();
        label.reset();
        Terminal = nullptr;
        term.reset();
        TFileLoad::ProjectFileName.clear();
        QDir(Folder()).removeRecursively();
    }

    void connectDisconnectReconnectReset() {
        QVERIFY(Sessions().empty());
        QVERIFY(SessionChartPager == nullptr);
        QVERIFY(term->Connect());
        QVERIFY2(SessionLife::Current(), "the first connect begins a session");
        QCOMPARE(SessionChartPager, static_cast<TChartPager*>(SessionLife::Current()));
        const QString file = SessionLife::Current()->FileName();
        QVERIFY2(file.startsWith(Folder()), qPrintable(file));
        // Channel 5 gets the number 1,5 and channel 6 the text "An"; only channel 5 is awaited,
        // and the reader later finds both.
        Deliver("#5F1,5;#6SAn;", 5, 1.5);
        term->Disconnect();
        QVERIFY2(SessionLife::Current(), "a disconnect keeps the session");
        QVERIFY(term->Connect());
        QCOMPARE(SessionLife::Current()->FileName(), file);
        Deliver("#5F2,5;", 5, 2.5);
        // "Werte löschen" while connected: this session ends, the next begins at once.
        term->ResetValues();
        QVERIFY(SessionLife::Current());
        const QString second = SessionLife::Current()->FileName();
        QVERIFY(second != file);
        Deliver("#5F3,5;", 5, 3.5);
        term->Disconnect();
        // A new project ends it.
        term->EndSession();
        QVERIFY(!SessionLife::Current());
        QVERIFY(SessionChartPager == nullptr);
        QVERIFY(term->Session == nullptr);

        // Two sessions remain: the first (with its two spans) and the one begun by ResetValues;
        // list[0] is the first.
        const auto list = Sessions();
        QCOMPARE(list.size(), std::size_t(2));
        QCOMPARE(list[0].Path, file);
        QCOMPARE(list[0].Project, QStringLiteral("Kessel"));
        QCOMPARE(list[0].Ports.size(), 1);

        TSessionReader r;
        QVERIFY(r.Open(file));
        QCOMPARE(r.Spans().size(), std::size_t(2));
        QCOMPARE(r.InstrumentNames(5), QStringList{QStringLiteral("Druck")});
        QCOMPARE(r.InstrumentNames(6), QStringList{QStringLiteral("Meldung")});
        // All channels over all times of the first file yield 1.5, "An" and 2.5 in that order and
        // then end; 3.5 lives only in the second file.
        auto c = r.Values({}, 0, std::numeric_limits<std::int64_t>::max());
        TSessionReader::TValue v;
        QVERIFY(c->Next(v));
        QCOMPARE(v.Channel, 5);
        QCOMPARE(v.Number, 1.5);
        QVERIFY(c->Next(v));
        QCOMPARE(v.Channel, 6);
        QCOMPARE(v.Text, std::string("An"));
        QVERIFY(c->Next(v));
        QCOMPARE(v.Number, 2.5);
        const auto spans = r.Spans();
        QVERIFY2(v.Time >= spans[1].Start, "the value after the reconnect lies in the second span");
        QVERIFY(!c->Next(v));

        TSessionReader r2;
        QVERIFY(r2.Open(second));
        auto c2 = r2.Values({5}, 0, std::numeric_limits<std::int64_t>::max());
        QVERIFY(c2->Next(v));
        QCOMPARE(v.Number, 3.5);
        QVERIFY(!c2->Next(v));
    }

    // Values typed in without any Connect begin no session, and resetting or ending afterwards
    // leaves the folder empty.
    void noConnectNoSession() {
        term->ManualInput("#5F7;");
        term->ResetValues();
        term->EndSession();
        QVERIFY(!SessionLife::Current());
        QVERIFY(Sessions().empty());
    }
};

QTEST_GUILESS_MAIN(TstSessionLife)
#include "tst_sessionlife.moc"
