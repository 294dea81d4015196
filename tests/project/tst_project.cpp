// Whole project files: ports then instruments in order, hidden inputs left out, unknown headers
// skipped, failed saves leaving the old file alone, and the project folder rule.
#include "instruments/model/uElementInput.h"
#include "ports/uComPort.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "project/uFileLoader.h"
#include "project/uProjectFile.h"
#include "project/uProjectState.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An element input of formula kind that saves through the MXPROBE set. The set pointer is static
// because initTestCase creates the set, and each constructor then hands it to its object.
class TProbe : public TElementInput {
public:
    static TFLSet* Set;
    TProbe() {
        InputKind = ikFormula;
        MXFileLoadSet = Set;
    }
    // A plain field, saved and read through the "x" integer value that initTestCase registers.
    int X = 0;
};
TFLSet* TProbe::Set = nullptr;

} // namespace

// Each test works on the global port and element lists; init and cleanup bracket it so that no
// objects carry over between tests.
class TstProject : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Collects the texts passed to ShowMessage, so tests can compare them.
    QStringList messages;
    // Counts HidePage calls; roundTripKeepsOrder expects one during its read.
    int hidden = 0;

    // A file that cannot be opened reads as empty, so a file that does not exist compares unequal
    // to any content.
    QByteArray read(const QString& name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        // On failure QVERIFY returns only from this helper, and the calling test carries on with
        // the file unwritten.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    void clearProject() {
        TMXPort::DeleteAll();
        // Deletes from the end; the loop ends only because deleting an element removes it from
        // ElementList.
        while (ElementList.Count() > 0)
            delete ElementList[ElementList.Count() - 1];
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // The port sets are registered before MXPROBE, and value Create calls attach to the last
        // set created, so denom and x belong to the probe only because they follow its Create.
        TFileLoad::ClearSets();
        TComPort::FLInit();
        TUDPRecv::FLInit();
        TUDPSend::FLInit();
        // The factory the reader calls for each MXPROBE header, which makes each loaded probe a
        // new TProbe.
        TProbe::Set = TFLSet::Create("MXPROBE", [] { return new TProbe; });
        TFLEString::Create("denom",
                           {[](TSaveable& o) { return static_cast<TProbe&>(o).Denom; },
                            [](TSaveable& o, QString v) { static_cast<TProbe&>(o).SetDenom(v); }});
        TFLEInteger::Create("x", {[](TSaveable& o) { return static_cast<TProbe&>(o).X; },
                                  [](TSaveable& o, int v) { static_cast<TProbe&>(o).X = v; }});
        // Routing both hooks into fields lets each test assert on messages and page hiding.
        TProjectFile::ShowMessage = [this](const QString& m) { messages << m; };
        TProjectFile::HidePage = [this] { ++hidden; };
    }
    void init() {
        // Each test starts from ElementsInit with its counters cleared.
        ElementsInit();
        messages.clear();
        hidden = 0;
    }
    void cleanup() { clearProject(); }

    // The saved file lists ports in creation order before instruments. The sub input is left out,
    // and the probe without a set is not written but reported. Reading rebuilds three ports and
    // three probes in the same order.
    void roundTripKeepsOrder() {
        auto* udp = new TUDPRecv;
        udp->SetIP("127.0.0.1");
        udp->SetPort("16001");
        auto* com = new TComPort;
        com->SetPortName("/dev/ttyUSB3");
        com->SetStopBits(2);
        com->SetParityText("E");
        auto* send = new TUDPSend;
        send->SetIP("127.0.0.1");
        const char* names[] = {"unten", "mitte", "oben"};
        for (int i = 0; i < 3; ++i) {
            auto* p = new TProbe;
            p->SetDenom(names[i]);
            p->X = i * 10;
        }
        auto* hiddenInput = new TProbe;
        hiddenInput->SubInput = true;
        auto* unsaveable = new TProbe;
        // Clearing the set pointer makes this probe unsaveable; Write still succeeds and reports
        // it once through ShowMessage.
        unsaveable->MXFileLoadSet = nullptr;

        TFileLoad::ProjectFileName = dir.filePath("p.mdrx");
        QVERIFY(TProjectFile::Write());
        QCOMPARE(messages, QStringList{"MXFileLoadSet not assigned in Unit uInit!"});
        const QByteArray file = read("p.mdrx");
        QCOMPARE(file.count("MXPROBE\r\n"), 3); // neither the hidden input nor the unsaveable one
        // Headers and value lines end in CR LF, and the UDP receiver with its two string values
        // opens the file because it was created first.
        QVERIFY(
            file.startsWith("MXUDPRECV\r\nip \"127.0.0.1\"\r\nport \"16001\"\r\nMXCOMPORT\r\n"));
        QVERIFY(file.contains("stopbit 2\r\n"));
        QVERIFY(file.contains("parity \"E\"\r\n"));
        // No empty lines separate the records.
        QVERIFY(!file.contains("\r\n\r\n"));

        clearProject();
        QVERIFY(TProjectFile::Read());
        QCOMPARE(hidden, 1);
        const auto& ports = TMXPort::PortList();
        QCOMPARE(ports.size(), std::size_t(3));
        QVERIFY(dynamic_cast<TUDPRecv*>(ports[0]));
        QCOMPARE(static_cast<TUDPRecv*>(ports[0])->GetPort(), QStringLiteral("16001"));
        auto* com2 = dynamic_cast<TComPort*>(ports[1]);
        QVERIFY(com2);
        QCOMPARE(com2->GetPortName(), QStringLiteral("/dev/ttyUSB3"));
        QCOMPARE(com2->GetStopBits(), 2);
        QCOMPARE(com2->GetParityText(), QStringLiteral("E"));
        QVERIFY(dynamic_cast<TUDPSend*>(ports[2]));
        // Neither the hidden probe nor the unsaveable one was saved, so only three elements come
        // back.
        QCOMPARE(ElementList.Count(), 3);
        for (int i = 0; i < 3; ++i) {
            auto* p = static_cast<TProbe*>(ElementList[i]);
            QCOMPARE(p->Denom, QString::fromLatin1(names[i]));
            QCOMPARE(p->X, i * 10);
        }
    }

    // Reading is lenient. Values before any header and all lines under an unknown header are
    // dropped. LF and a lone CR also end lines, and a repeated key keeps its last value. Blank
    // lines are skipped, and a final line without its closing quote sets nothing. Binary or empty
    // content loads as an empty project.
    void oddFiles_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("ports");
        QTest::addColumn<QStringList>("denoms");
        QTest::newRow("values before header")
            << QByteArray("denom \"lost\"\r\nMXPROBE\r\ndenom \"a\"\r\n") << 0 << QStringList{"a"};
        QTest::newRow("unknown header skipped")
            << QByteArray("MXFOO\r\ndenom \"x\"\r\nMXPROBE\r\ndenom \"b\"\r\n") << 0
            << QStringList{"b"};
        QTest::newRow("only headers")
            << QByteArray("MXPROBE\nMXPROBE\nMXUDPSEND\n") << 1 << QStringList{"", ""};
        QTest::newRow("cr only, repeated key")
            << QByteArray("MXPROBE\rdenom \"1\"\rdenom \"2\"\r") << 0 << QStringList{"2"};
        QTest::newRow("blank lines, truncated end")
            << QByteArray("\r\n\r\nMXCOMPORT\r\n\r\nport \"x\"\r\nMXPROBE\r\ndenom \"c") << 1
            << QStringList{""};
        // The explicit length 10 keeps the leading zero byte and every byte after it in the
        // content.
        QTest::newRow("binary") << QByteArray("\x00\xFFM\x01\x02X\r\n\x80\x81", 10) << 0
                                << QStringList{};
        QTest::newRow("empty") << QByteArray() << 0 << QStringList{};
    }
    void oddFiles() {
        QFETCH(QByteArray, content);
        QFETCH(int, ports);
        QFETCH(QStringList, denoms);
        write("odd.mdrx", content);
        TFileLoad::ProjectFileName = dir.filePath("odd.mdrx");
        QVERIFY(TProjectFile::Read());
        QCOMPARE(int(TMXPort::PortList().size()), ports);
        QStringList got;
        for (TElementInput* e : ElementList.Items)
            got << e->Denom;
        QCOMPARE(got, denoms);
    }

    // A line of the longest length a project may have (1 MiB) loads; a longer one makes the
    // file no project: nothing is created.
    void longLineLoads() {
        // The denom line is exactly MaxLineBytes long, because the 7 bytes of the key, blank and
        // opening quote plus the closing quote add 8 to the filler. Only 32 characters reach the
        // denom, and the x line after it is still read.
        write("long.mdrx", "MXPROBE\r\ndenom \"" + QByteArray(TFileLoad::MaxLineBytes - 8, 'a') +
                               "\"\r\nx 7\r\n");
        TFileLoad::ProjectFileName = dir.filePath("long.mdrx");
        QVERIFY(TProjectFile::Read());
        QCOMPARE(ElementList.Count(), 1);
        QCOMPARE(static_cast<TProbe*>(ElementList[0])->Denom.size(), 32);
        QCOMPARE(static_cast<TProbe*>(ElementList[0])->X, 7);
        clearProject();

        // A line of 50 MiB exceeds the limit, so Read fails and leaves no element behind, not even
        // the probe whose header came first.
        write("longer.mdrx",
              "MXPROBE\r\ndenom \"" + QByteArray(50 * 1024 * 1024, 'a') + "\"\r\nx 7\r\n");
        TFileLoad::ProjectFileName = dir.filePath("longer.mdrx");
        QVERIFY(!TProjectFile::Read());
        QCOMPARE(ElementList.Count(), 0);
    }

    void missingFileFails() {
        TFileLoad::ProjectFileName = dir.filePath("nope.mdrx");
        QVERIFY(!TProjectFile::Read());
        QCOMPARE(ElementList.Count(), 0);
    }

    // Write refuses a target inside a folder that does not exist and a path that names a folder,
    // changing neither of them nor the existing keep.mdrx.
    void failedSaveKeepsOldFile() {
        write("keep.mdrx", "MXPROBE\r\ndenom \"alt\"\r\n");
        new TProbe;
        // The target folder vanished: nothing is written anywhere.
        TFileLoad::ProjectFileName = dir.filePath("gone/keep.mdrx");
        QVERIFY(!TProjectFile::Write());
        QVERIFY(!QFile::exists(dir.filePath("gone/keep.mdrx")));
        // A folder in place of the file is refused and left alone.
        QVERIFY(QDir(dir.path()).mkdir("folder.mdrx"));
        TFileLoad::ProjectFileName = dir.filePath("folder.mdrx");
        QVERIFY(!TProjectFile::Write());
        QVERIFY(QFileInfo(dir.filePath("folder.mdrx")).isDir());
        QCOMPARE(read("keep.mdrx"), QByteArray("MXPROBE\r\ndenom \"alt\"\r\n"));
        // A good save replaces the old content as a whole.
        TFileLoad::ProjectFileName = dir.filePath("keep.mdrx");
        QVERIFY(TProjectFile::Write());
        // The new probe's defaults, an empty denom and x 0, replace the whole old content.
        QCOMPARE(read("keep.mdrx"), QByteArray("MXPROBE\r\ndenom \"\"\r\nx 0\r\n"));
    }

    // The unsaved-changes state sees the project through the walk, also in a program of the
    // engine alone: an instrument or a port added is a change, removing it again undoes it.
    void stateComparesTheWalk() {
        // A single instance is shared across tests; SetUnmodified takes the current project as its
        // baseline.
        TProjectState& state = TProjectState::Instance();
        new TProbe;
        state.SetUnmodified();
        QVERIFY(!state.IsModified());
        auto* p = new TProbe;
        p->X = 5;
        // Changing X on a new probe counts as a change; deleting it restores a project equal to
        // the baseline, so the state reports unmodified again.
        QVERIFY(state.IsModified());
        delete p;
        QVERIFY(!state.IsModified());
        // A new port is noted by itself: the mark follows once the event is handled.
        auto* port = new TUDPRecv;
        // QTRY_VERIFY runs the event loop until the mark appears, because the new port is noted
        // through an event rather than at once.
        QTRY_VERIFY(state.ModifiedMark());
        delete port;
        QTRY_VERIFY(!state.ModifiedMark());
        state.Disarm();
    }

    // ExtractPath keeps everything up to and including the last path separator. Dots in folder
    // names or a missing extension make no difference, and a name without a separator gives an
    // empty string.
    void extractPath_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("unix") << "/home/a/projekt.mdrx"
                              << "/home/a/";
        QTest::newRow("dot in folder") << "/home/max.muster/messung/projekt.mdrx"
                                       << "/home/max.muster/messung/";
        QTest::newRow("version folder") << "/p/v1.2/projekt.mdrx"
                                        << "/p/v1.2/";
        QTest::newRow("no dot") << "/home/a/projekt"
                                << "/home/a/";
        QTest::newRow("dot last") << "/home/a/projekt."
                                  << "/home/a/";
        QTest::newRow("root") << "/projekt.mdrx"
                              << "/";
        QTest::newRow("relative") << "sub.d/projekt.mdrx"
                                  << "sub.d/";
        QTest::newRow("no separator") << "projekt.mdrx"
                                      << "";
#ifdef Q_OS_WIN
        QTest::newRow("windows") << "C:\\Daten\\Anlage.mdrx"
                                 << "C:\\Daten\\";
#else
        // A backslash is part of a file name here.
        QTest::newRow("backslash") << "C:\\Daten\\Anlage.mdrx"
                                   << "";
#endif
    }
    void extractPath() {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(ExtractPath(name), path);
    }
};

// Runs as a console application with no GUI.
QTEST_GUILESS_MAIN(TstProject)
#include "tst_project.moc"
