// Where the recorder's file goes and what it never writes to: folders with a "." in their name,
// absolute names, files that cannot be made or written (one message, a face that shows it),
// the project file, symbolic links and foreign files left untouched, earlier recordings kept
// under a new name, and time stamps that never go backwards over reconnects while a device
// sends over UDP.
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uCompareTimer.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uRecordFileDialog.h"
#include "instruments/uMXFileRec.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "project/uFileLoader.h"
#include "support/RecordFileTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

class TstRecordFiles : public QObject {
    Q_OBJECT

    QWidget* sheet = nullptr;
    std::unique_ptr<TTerminal> term;
    std::unique_ptr<QTemporaryDir> tmp;
    QStringList messages;

    QString path(const QString& Rel) const { return tmp->filePath(Rel); }

    TMXFileRec* NewRecorder(const QString& File, const QString& Denom = "Halle") {
        auto* r = TMXFileRec::CreateObject();
        r->SetSource(QStringLiteral("#5"));
        r->SetDenom(Denom);
        r->SetFileName(File);
        return r;
    }
    // Messages reach the window through the event loop.
    QStringList Told() {
        QCoreApplication::processEvents();
        return std::exchange(messages, {});
    }
    void SetProject(const QString& File) {
        TFileLoad::ProjectFileName = File;
        TFileLoad::ProjectDir = ExtractPath(File);
    }
    static bool Red(TMXFileRec* r) { return r->FrameShape->BrushColor() != 0x00C0C0C0; }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        sheet = new QWidget;
        sheet->resize(550, 480);
        DrawHelpersInit();
        ElementsInit();
        FillOperatorTable();
        FillFunctionTable();
        TFileLoad::ClearSets();
        TMXFileRec::FLInit();
        SetInstrumentParent(sheet);
    }
    void cleanupTestCase() {
        delete sheet;
        QLocale::setDefault(QLocale::c());
    }
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
        connect(term.get(), &TTerminal::ErrorMessage, this,
                [this](const QString& t) { messages << t; });
        messages.clear();
        SetProject(QString());
    }
    void cleanup() {
        Terminal->Disconnect();
        TMXPort::DeleteAll();
        for (auto* e : std::vector<TElementInput*>(ElementList.Items))
            delete dynamic_cast<TMXElement*>(e);
        RefreshList.Clear();
        Terminal = nullptr;
        term.reset();
        tmp.reset();
    }

    // A relative name lies in the project's folder whatever its name holds; an absolute name
    // stays as it is, with or without an extension.
    void whereTheFileGoes_data() {
        QTest::addColumn<QString>("projectFile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dotted folders") << "max.muster/messung/anlage.mdrx"
                                        << "record.dat"
                                        << "max.muster/messung/record.dat";
        QTest::newRow("version folder") << "v1.2/anlage.mdrx"
                                        << "werte.csv"
                                        << "v1.2/werte.csv";
        QTest::newRow("no name") << "v1.2/anlage.mdrx"
                                 << ""
                                 << "v1.2/record.dat";
        QTest::newRow("relative with a folder") << "v1.2/anlage.mdrx"
                                                << "log.d/werte"
                                                << "v1.2/log.d/werte";
        QTest::newRow("absolute") << "v1.2/anlage.mdrx"
                                  << "@/ab.s/out.txt"
                                  << "ab.s/out.txt";
        QTest::newRow("absolute, no extension") << "v1.2/anlage.mdrx"
                                                << "@/ab.s/log"
                                                << "ab.s/log";
        QTest::newRow("absolute, no project") << ""
                                              << "@/ab.s/log"
                                              << "ab.s/log";
    }
    void whereTheFileGoes() {
        QFETCH(QString, projectFile);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        for (const char* d : {"max.muster/messung", "v1.2/log.d", "ab.s"})
            QVERIFY(QDir(tmp->path()).mkpath(d));
        SetProject(projectFile.isEmpty() ? QString() : path(projectFile));
        name.replace(QLatin1Char('@'), tmp->path());
        auto* r = NewRecorder(name);
        r->StreamStart();
        QVERIFY2(r->IsFileOpen(), qPrintable(r->GetProblem()));
        QCOMPARE(r->OpenFileName(), path(expected));
        r->SetValue(12.5);
        r->StreamStop();
        QVERIFY(ReadWhole(path(expected)).endsWith("---\r\n1 12,5\r\n"));
        QVERIFY(Told().isEmpty());
        QVERIFY(!Red(r));
    }

    // Nothing can be made: one message naming the recorder, the file and the reason; the
    // recorder shows it and stays without a file; the next success clears it.
    void cannotOpen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << "fehlt/werte.txt"
                                        << "Der Ordner existiert nicht.";
        QTest::newRow("parent is a file") << "datei.txt/werte.txt"
                                          << "Ein Teil des Pfads ist kein Ordner.";
        QTest::newRow("a folder") << "ordner.dat"
                                  << "ist ein Ordner.";
        QTest::newRow("read-only folder") << "nurlesen/werte.txt"
                                          << "Keine Berechtigung.";
    }
    void cannotOpen() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        WriteWhole(path("datei.txt"), "x");
        QVERIFY(QDir(tmp->path()).mkpath("ordner.dat"));
        QVERIFY(QDir(tmp->path()).mkpath("nurlesen"));
        QFile::setPermissions(path("nurlesen"), QFile::ReadOwner | QFile::ExeOwner);
        if (name.startsWith("nurlesen") && ::geteuid() == 0)
            QSKIP("the super-user writes into read-only folders");
        auto* r = NewRecorder(path(name), "Kessel");
        auto* good = NewRecorder(path("gut.dat"));
        UpdateChannelDependencies();
        QVERIFY(Terminal->Connect()); // the other recorder and the connection go on
        QVERIFY(!r->IsFileOpen());
        QVERIFY(good->IsFileOpen());
        QVERIFY(Red(r) && !Red(good));
        QVERIFY2(r->GetProblem().contains(reason), qPrintable(r->GetProblem()));
        QVERIFY(r->toolTip().contains(reason));
        QStringList told = Told();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].startsWith("Der Dateischreiber „Kessel“ zeichnet nicht auf. "),
                 qPrintable(told[0]));
        QVERIFY(told[0].contains("„" + path(name) + "“") && told[0].contains(reason));
        Terminal->ManualInput("#5F3;");
        Terminal->Disconnect();
        QVERIFY(ReadWhole(path("gut.dat")).endsWith("1 3\r\n"));
        // Said once: the same failure at the next connect is not told again.
        QVERIFY(Terminal->Connect());
        Terminal->Disconnect();
        QVERIFY(Told().isEmpty());
        QVERIFY(Red(r));
        // Another name clears the face; it records at the next connect.
        r->SetFileName(path("neu.dat"));
        QVERIFY(!Red(r) && r->GetProblem().isEmpty());
        QVERIFY(Terminal->Connect());
        QVERIFY(r->IsFileOpen());
        Terminal->Disconnect();
        QVERIFY(Told().isEmpty());
        QFile::setPermissions(path("nurlesen"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // What is not a recording of ours is never written: the project file (saved or only named),
    // a symbolic link (even to a recording), a foreign file, a foreign file put in the place of
    // a recording between two connects.
    void refusesWhatIsNotOurs_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target"); // the file whose content must stay
        QTest::addColumn<QString>("says");
        QTest::newRow("project file") << "anlage.mdrx"
                                      << "anlage.mdrx"
                                      << "ist die geöffnete Projektdatei";
        QTest::newRow("project file, other spelling") << "./unter/../anlage.mdrx"
                                                      << "anlage.mdrx"
                                                      << "ist die geöffnete Projektdatei";
        QTest::newRow("hard link to the project") << "hart.dat"
                                                  << "anlage.mdrx"
                                                  << "ist die geöffnete Projektdatei";
        QTest::newRow("link to a foreign file") << "link.dat"
                                                << "fremd.txt"
                                                << "ist eine symbolische Verknüpfung";
        QTest::newRow("link to a recording") << "link2.dat"
                                             << "alt.dat"
                                             << "ist eine symbolische Verknüpfung";
        QTest::newRow("dangling link") << "leer.dat"
                                       << ""
                                       << "ist eine symbolische Verknüpfung";
        QTest::newRow("foreign file") << "fremd.txt"
                                      << "fremd.txt"
                                      << "enthält keine Aufzeichnung";
    }
    void refusesWhatIsNotOurs() {
        QFETCH(QString, name);
        QFETCH(QString, target);
        QFETCH(QString, says);
        const QByteArray project = "MXFILEREC\r\nfile \"anlage.mdrx\"\r\n";
        WriteWhole(path("anlage.mdrx"), project);
        WriteWhole(path("fremd.txt"), Foreign);
        WriteWhole(path("alt.dat"), Earlier);
        QVERIFY(QDir(tmp->path()).mkpath("unter"));
        QVERIFY(::link(QFile::encodeName(path("anlage.mdrx")).constData(),
                       QFile::encodeName(path("hart.dat")).constData()) == 0);
        QVERIFY(QFile::link(path("fremd.txt"), path("link.dat")));
        QVERIFY(QFile::link(path("alt.dat"), path("link2.dat")));
        QVERIFY(QFile::link(path("nirgends/x"), path("leer.dat")));
        SetProject(path("anlage.mdrx"));
        const QByteArray before = target.isEmpty() ? QByteArray() : ReadWhole(path(target));
        auto* r = NewRecorder(name);
        r->StreamStart();
        QVERIFY(!r->IsFileOpen());
        r->SetValue(1);
        r->StreamStop();
        if (!target.isEmpty()) QCOMPARE(ReadWhole(path(target)), before);
        QVERIFY(!QFile::exists(path("nirgends/x")));
        const QStringList told = Told();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(says), qPrintable(told[0]));
        QVERIFY2(told[0].contains(QFileInfo(name).fileName()), qPrintable(told[0]));
        QVERIFY(Red(r));
        // Nothing was set aside either.
        QCOMPARE(QDir(tmp->path()).entryList({"*_20*"}), QStringList());
    }

    // A project that has a name but was never saved: its file is not made by the recorder.
    void unsavedProjectName() {
        SetProject(path("neu.mdrx"));
        auto* r = NewRecorder("neu.mdrx");
        r->StreamStart();
        QVERIFY(!r->IsFileOpen());
        QVERIFY(!QFile::exists(path("neu.mdrx")));
        QCOMPARE(Told().size(), 1);
    }

    // A foreign file put in the place of the recording between two connects is left alone.
    void foreignFileBetweenConnects() {
        auto* r = NewRecorder(path("werte.dat"));
        r->StreamStart();
        r->SetValue(1);
        r->StreamStop();
        WriteWhole(path("werte.dat"), Foreign);
        r->StreamStart();
        QVERIFY(!r->IsFileOpen());
        r->StreamStop();
        QCOMPARE(ReadWhole(path("werte.dat")), Foreign);
        QCOMPARE(Told().size(), 1);
    }

    // An earlier recording in the way of a new one is kept beside it under its date and time,
    // its content intact, never over another file; the user is told where it went. One that
    // holds no value is simply replaced.
    void keepsEarlierRecordings() {
        SetProject(path("anlage.mdrx"));
        const QString file = path("werte.csv");
        WriteWhole(file, Earlier);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QDateTime when(QDate(2024, 12, 13), QTime(14, 5, 9));
        QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        f.close();
        // Something already has the first choice of name.
        WriteWhole(path("werte_2024-12-13_14-05-09.csv"), Foreign);

        auto* r = NewRecorder("werte.csv");
        r->SetCsvFile(true);
        r->StreamStart(); // as after opening the project
        QVERIFY(r->IsFileOpen());
        const QString kept = path("werte_2024-12-13_14-05-09_2.csv");
        QCOMPARE(ReadWhole(kept), Earlier);
        QCOMPARE(ReadWhole(path("werte_2024-12-13_14-05-09.csv")), Foreign);
        QStringList told = Told();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains("„" + file + "“") && told[0].contains("„" + kept + "“"),
                 qPrintable(told[0]));
        QVERIFY(told[0].startsWith("Der Dateischreiber „Halle“"));
        r->SetValue(7);
        r->StreamStop();
        QVERIFY(ReadWhole(file).startsWith("sep=;\r\n--- "));
        QVERIFY(ReadWhole(file).endsWith("---\r\n1;7;\r\n"));

        // Reconnecting without "Werte löschen" continues the same file.
        r->StreamStart();
        r->SetValue(8);
        r->StreamStop();
        QVERIFY(ReadWhole(file).endsWith("---\r\n2;8;\r\n"));
        QVERIFY(Told().isEmpty());
        QCOMPARE(QDir(tmp->path()).entryList({"werte_*"}).size(), 2);

        // "Werte löschen": this recording is kept too.
        const QByteArray second = ReadWhole(file);
        r->ResetValue();
        r->StreamStart();
        r->StreamStop();
        const QStringList all = QDir(tmp->path()).entryList({"werte_*"});
        QCOMPARE(all.size(), 3);
        QCOMPARE(Told().size(), 1);
        bool found = false;
        for (const QString& k : all)
            found |= ReadWhole(path(k)) == second;
        QVERIFY(found);

        // That last recording holds no value: it is replaced, nothing else is kept.
        r->ResetValue();
        r->StreamStart();
        r->StreamStop();
        QCOMPARE(QDir(tmp->path()).entryList({"werte_*"}).size(), 3);
        QVERIFY(Told().isEmpty());
    }

    // Two recorders on one file: the second does not take the first one's file away.
    void twoRecordersOneFile() {
        auto* a = NewRecorder(path("eins.dat"), "A");
        auto* b = NewRecorder(path("eins.dat"), "B");
        UpdateChannelDependencies();
        QVERIFY(Terminal->Connect());
        QVERIFY(a->IsFileOpen());
        QVERIFY(!b->IsFileOpen());
        const QStringList told = Told();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains("Der Dateischreiber „B“") && told[0].contains("„A“"),
                 qPrintable(told[0]));
        Terminal->ManualInput("#5F4;");
        Terminal->Disconnect();
        QVERIFY(ReadWhole(path("eins.dat")).endsWith("---\r\n1 4\r\n"));
        QCOMPARE(QDir(tmp->path()).entryList({"eins_*"}), QStringList());
    }

    // A write that fails while recording (here the file size limit; a full disk is the same
    // path): the recorder stops, says why once and shows it.
    void writeFailsWhileRecording() {
        auto* r = NewRecorder(path("gross.dat"));
        r->StreamStart();
        QVERIFY(r->IsFileOpen());
        rlimit old{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 4096;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        for (int i = 0; i < 2000; ++i)
            r->SetValue(i);
        r->ShowValue();
        r->SetValue(1);
        r->ShowValue();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!r->IsFileOpen());
        QVERIFY(Red(r));
        const QStringList told = Told();
        QCOMPARE(told.size(), 1);
        QVERIFY2(
            told[0].startsWith("Der Dateischreiber „Halle“ hat die Aufzeichnung abgebrochen.") &&
                told[0].contains("Die Datei ist zu groß.") &&
                told[0].contains("„" + path("gross.dat") + "“"),
            qPrintable(told[0]));
        r->StreamStop();
        // The next connect continues the file.
        r->StreamStart();
        QVERIFY(r->IsFileOpen());
        QVERIFY(!Red(r));
        r->StreamStop();
    }

    // A real full disk and a disk made read-only (which stops the super-user too), on a small
    // memory file system where one may be mounted.
    void fullAndReadOnlyDisk() {
        const QString where = path("klein");
        QVERIFY(QDir().mkpath(where));
        const QByteArray mp = QFile::encodeName(where);
        if (::mount("tmpfs", mp.constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("no memory file system can be mounted here");
        auto unmount = qScopeGuard([&] { ::umount2(mp.constData(), MNT_DETACH); });
        auto* r = NewRecorder(where + "/werte.dat");
        r->StreamStart();
        QVERIFY(r->IsFileOpen());
        for (int i = 0; i < 40000; ++i)
            r->SetValue(i);
        r->ShowValue();
        QVERIFY(!r->IsFileOpen());
        QStringList told = Told();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains("hat die Aufzeichnung abgebrochen") &&
                     told[0].contains("Der Datenträger ist voll."),
                 qPrintable(told[0]));
        r->StreamStop();
        QVERIFY(::mount("tmpfs", mp.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0);
        r->StreamStart();
        QVERIFY(!r->IsFileOpen());
        QVERIFY(Red(r));
        told = Told();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains("Der Datenträger ist schreibgeschützt."), qPrintable(told[0]));
        r->StreamStop();
    }

    // A device keeps sending over UDP while the user connects and disconnects: the time stamps
    // and the numbers in the file never go backwards.
    void timestampsNeverGoBackwards() {
        SetTickSource(nullptr);
        quint16 port;
        {
            QUdpSocket probe;
            QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
            port = probe.localPort();
        }
        auto* recv = new TUDPRecv;
        recv->IP = QStringLiteral("127.0.0.1");
        recv->Port = QString::number(port);
        auto* r = NewRecorder(path("udp.dat"));
        r->SetTimestamp(true);
        UpdateChannelDependencies();
        QVERIFY(r->SourceValid);
        std::atomic<bool> stop{false};
        std::thread device([&] {
            QUdpSocket s;
            for (int i = 1; !stop; ++i) {
                const QByteArray d = "#5F" + QByteArray::number(i) + ";";
                s.writeDatagram(d, QHostAddress::LocalHost, port);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        for (int cycle = 0; cycle < 40; ++cycle) {
            QVERIFY(Terminal->Connect());
            QTest::qWait(5 + cycle % 4 * 5);
            Terminal->Disconnect();
            QTest::qWait(15);
        }
        stop = true;
        device.join();
        const QList<QByteArray> lines = ReadWhole(path("udp.dat")).split('\n');
        double lastTime = -1;
        long lastNumber = 0, values = 0;
        for (QByteArray line : lines) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith("---")) continue;
            const QList<QByteArray> f = line.split(' ');
            QCOMPARE(f.size(), 3);
            const long number = f[0].toLong();
            const double time = QByteArray(f[1]).replace(',', '.').toDouble();
            QVERIFY2(number == lastNumber + 1, line.constData());
            QVERIFY2(
                time >= lastTime,
                qPrintable(
                    QStringLiteral("%1 after %2").arg(QString::fromLatin1(line)).arg(lastTime)));
            lastNumber = number;
            lastTime = time;
            ++values;
        }
        QVERIFY2(values > 100, qPrintable(QString::number(values)));
    }
};

QTEST_MAIN(TstRecordFiles)
#include "tst_recordfiles.moc"
