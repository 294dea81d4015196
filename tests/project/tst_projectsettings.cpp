// The project's display refresh in the running program: the run page's choice, the set
// "MXPROJECT" in the project file in both directions (a file without it opens at 400 ms; a file
// with it still reads in a reader that knows only the port and instrument sets), odd values,
// "Neu", and the unsaved-changes mark.
#include "support/ProgramTestSupport.h"

#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "instruments/model/uElementInput.h"
#include "ports/uPorts.h"
#include "project/uFileLoader.h"
#include "project/uProjectSettings.h"
#include "project/uProjectState.h"
#include "project/ui/uFileHandling.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Every saved object as "set: key value, ...", in file order.
QStringList DescribeProject() {
    QStringList all;
    auto describe = [&all](TSaveable& O) {
        if (!O.MXFileLoadSet) return;
        QString d = QString::fromStdString(O.MXFileLoadSet->Name) + ":";
        for (const auto& v : O.MXFileLoadSet->Values)
            d += QString::fromStdString(" " + v->Key + " " + v->ToText(O));
        all << d;
    };
    for (TMXPort* p : TMXPort::PortList())
        describe(*p);
    for (TElementInput* e : ElementList.Items)
        if (!e->SubInput) describe(*e);
    return all;
}

// A reader that follows the settings-file rules and knows only the registered sets: unknown
// headers are skipped with their value lines.
void ReadWithRegisteredSetsOnly(const QString& File) {
    TFileLoad::ProjectFileName = File;
    QVERIFY(TFileLoad::OpenRead());
    std::string line;
    while (TFileLoad::ReadLine(line)) {
        if (!TFileLoad::IsHeader(line)) continue;
        if (TFLSet* set = TFileLoad::FindSet(line)) TFileLoad::LoadSet(*set);
    }
    TFileLoad::Close();
}

bool Modified() {
    return TProjectState::Instance().IsModified();
}

// A project as every earlier version writes it: no project set.
const QByteArray PlainProject = "MXUDPRECV\r\n"
                                "ip \"127.0.0.1\"\r\n"
                                "port \"16010\"\r\n"
                                "MXNUMERICDISP\r\n"
                                "denom \"Temperatur\"\r\n"
                                "source \"#5\"\r\n"
                                "position x=10 y=20\r\n";

} // namespace

class TstProjectSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QStringList messages;

    QString path(const QString& Name) { return dir.filePath(Name); }
    QByteArray read(const QString& Name) {
        QFile f(Name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& Name, const QByteArray& Data) {
        QFile f(Name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Data);
    }
    QComboBox* combo() { return MainForm->ComboRefresh; }
    // The user picks Ms on the run page, with the keyboard as with the mouse one item at a time.
    void choose(int Ms) {
        TabBar->Select(0);
        const int want = combo()->findData(Ms);
        QVERIFY(want >= 0);
        while (combo()->currentIndex() != want)
            QTest::keyClick(combo(), combo()->currentIndex() < want ? Qt::Key_Down : Qt::Key_Up);
        QCoreApplication::processEvents(); // the pending unsaved check
    }
    void verifyShown(int Ms) {
        QCOMPARE(Terminal->GetRefreshInterval(), Ms);
        QCOMPARE(combo()->currentText(), QString::number(Ms) + " ms");
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(StartProgramShown());
        FileHandling->ShowMessage = [this](const QString& T) { messages << T; };
        FileHandling->AskUnsaved = [](const QString&) {
            return TFileHandling::TUnsavedChoice::Discard;
        };
    }
    void init() {
        messages.clear();
        FileHandling->NewProject();
    }

    void choiceOnTheRunPage() {
        QStringList items;
        for (int i = 0; i < combo()->count(); ++i)
            items << combo()->itemText(i);
        QCOMPARE(items, (QStringList{"400 ms", "100 ms", "50 ms", "33 ms", "16 ms"}));
        verifyShown(400);
        QCOMPARE(combo()->parentWidget(), MainForm->PageRun);
        // Inside the strip and clear of every other control on it.
        TabBar->Select(0);
        QCOMPARE(MainForm->Notebook1->currentWidget(), MainForm->PageRun);
        const QRect r = combo()->geometry();
        QVERIFY(MainForm->PageRun->rect().contains(r));
        for (QObject* o : MainForm->PageRun->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w == combo() || w->isHidden()) continue;
            QVERIFY2(!w->geometry().intersects(r), qPrintable(w->metaObject()->className()));
        }

        choose(16);
        verifyShown(16);
        QCOMPARE(Terminal->Timer->interval(), 16);
        QVERIFY(Modified());
        // Back to what was saved: no change any more.
        choose(400);
        verifyShown(400);
        QVERIFY(!Modified());
    }

    void roundTrip_data() {
        QTest::addColumn<int>("ms");
        for (int ms : TTerminal::RefreshChoices)
            if (ms != TTerminal::RefreshInterval) QTest::addRow("%d", ms) << ms;
    }
    void roundTrip() {
        QFETCH(int, ms);
        write(path("plain.mdrx"), PlainProject);
        FileHandling->OpenProject(path("plain.mdrx"));
        QVERIFY(!Modified());
        choose(ms);
        QVERIFY(Modified());
        TFileLoad::ProjectFileName = path("fast.mdrx");
        QVERIFY(FileHandling->SaveProject());
        QVERIFY(!Modified());
        const QByteArray file = read(path("fast.mdrx"));
        // The project's set first, then exactly what the same project writes at 400 ms.
        const QByteArray set = "MXPROJECT\r\nrefresh " + QByteArray::number(ms) + "\r\n";
        QVERIFY2(file.startsWith(set), file.constData());
        choose(400);
        TFileLoad::ProjectFileName = path("default.mdrx");
        QVERIFY(FileHandling->SaveProject());
        QCOMPARE(file.mid(set.size()), read(path("default.mdrx")));
        QVERIFY(!read(path("default.mdrx")).contains("MXPROJECT"));

        // "Neu" goes back to 400 ms; opening the file brings its refresh back.
        FileHandling->NewProject();
        verifyShown(400);
        FileHandling->OpenProject(path("fast.mdrx"));
        QVERIFY(messages.isEmpty());
        verifyShown(ms);
        QVERIFY(!Modified());
        QCOMPARE(TMXPort::PortList().size(), std::size_t(1));

        // A file without the set opens at 400 ms, whatever the project before had.
        FileHandling->OpenProject(path("plain.mdrx"));
        verifyShown(400);
        QVERIFY(!Modified());
    }

    // What we write reads in a reader that knows nothing of the project set: every port and
    // instrument comes back as it was, and no value of the set lands anywhere.
    void readerWithoutTheSet() {
        write(path("plain.mdrx"), PlainProject);
        FileHandling->OpenProject(path("plain.mdrx"));
        choose(33);
        const QStringList before = DescribeProject();
        QCOMPARE(before.size(), 2);
        TFileLoad::ProjectFileName = path("p33.mdrx");
        QVERIFY(FileHandling->SaveProject());
        QVERIFY(read(path("p33.mdrx")).startsWith("MXPROJECT\r\n"));

        FileHandling->NewProject();
        ReadWithRegisteredSetsOnly(path("p33.mdrx"));
        QCOMPARE(DescribeProject(), before);
        verifyShown(400);
    }

    void oddFiles_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("ms");
        QTest::newRow("16") << QByteArray("MXPROJECT\r\nrefresh 16\r\n") << QByteArray() << 16;
        QTest::newRow("LF only") << QByteArray("MXPROJECT\nrefresh 50\n") << QByteArray() << 50;
        QTest::newRow("nearest: 20")
            << QByteArray("MXPROJECT\r\nrefresh 20\r\n") << QByteArray() << 16;
        QTest::newRow("nearest: 0")
            << QByteArray("MXPROJECT\r\nrefresh 0\r\n") << QByteArray() << 16;
        QTest::newRow("nearest: 120")
            << QByteArray("MXPROJECT\r\nrefresh 120\r\n") << QByteArray() << 100;
        QTest::newRow("nearest: 5000")
            << QByteArray("MXPROJECT\r\nrefresh 5000\r\n") << QByteArray() << 400;
        QTest::newRow("sign: not applied")
            << QByteArray("MXPROJECT\r\nrefresh -16\r\n") << QByteArray() << 400;
        QTest::newRow("unit: not applied")
            << QByteArray("MXPROJECT\r\nrefresh 16ms\r\n") << QByteArray() << 400;
        QTest::newRow("no value") << QByteArray("MXPROJECT\r\nrefresh\r\n") << QByteArray() << 400;
        QTest::newRow("unknown key")
            << QByteArray("MXPROJECT\r\nrefreshRate 16\r\nzoom 2\r\n") << QByteArray() << 400;
        QTest::newRow("at the end")
            << QByteArray() << QByteArray("MXPROJECT\r\nrefresh 33\r\n") << 33;
        QTest::newRow("twice: the later wins") << QByteArray("MXPROJECT\r\nrefresh 16\r\n")
                                               << QByteArray("MXPROJECT\r\nrefresh 100\r\n") << 100;
    }
    void oddFiles() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        QFETCH(int, ms);
        choose(100); // what the project before had never carries over
        write(path("odd.mdrx"), head + PlainProject + tail);
        FileHandling->OpenProject(path("odd.mdrx"));
        QVERIFY(messages.isEmpty());
        verifyShown(ms);
        // The sets around the project's set load in full.
        const QStringList loaded = DescribeProject();
        QCOMPARE(loaded.size(), 2);
        QVERIFY(loaded[0].contains("port \"16010\""));
        QVERIFY(loaded[1].contains("denom \"Temperatur\""));
    }

    void endProgram() { EndProgram(); }
};

QTEST_MAIN(TstProjectSettings)
#include "tst_projectsettings.moc"
