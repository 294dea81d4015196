// Project commands in the running program: new, open, save as and save with their dialogs, the
// toolbar buttons, the messages, a round trip over every key of every registered set, stacking
// order, opening while connected, and the command-line argument.
#include "support/ProgramTestSupport.h"

#include "app/IconButton.h"
#include "app/uEditMode.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/uMXMultiTimeChart.h"
#include "instruments/uMXNumericDisp.h"
#include "ports/uComPort.h"
#include "ports/uPorts.h"
#include "ports/ui/uInterfaceSheet.h"
#include "project/uFileLoader.h"
#include "project/ui/uFileHandling.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <charconv>
#include <csignal>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A pseudo-terminal pair whose slave end stands in for the serial device.
struct TPty {
    // Both descriptors start at -1, so the destructor closes only the ends that openpty actually
    // opened; on failure name stays empty, and the tests check that before they use the pair.
    int master = -1, slave = -1;
    QString name;
    TPty() {
        // openpty writes the slave's device path into buf, and that path becomes name only when
        // the call returns 0.
        char buf[256];
        if (openpty(&master, &slave, buf, nullptr, nullptr) == 0)
            name = QString::fromLocal8Bit(buf);
    }
    // The pair lives as long as the local TPty, so the device goes away when the test function
    // returns.
    ~TPty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
};

// Reads a leading decimal number; from_chars leaves v untouched on failure, so "12abc" gives 12
// while "abc" or empty text gives 0.
int ToInt(std::string_view T) {
    int v = 0;
    std::from_chars(T.data(), T.data() + T.size(), v);
    return v;
}

// Gives a value a text that differs from what it has, so the round trip cannot pass on defaults.
void Mutate(TSaveable& O, const TFLEintrag& V, int Salt) {
    // The old text is used to build a new text that differs from it, where the branch allows that.
    const std::string old = V.ToText(O);
    std::string text;
    // The branch is chosen by the value's dynamic type; for a type not listed, text stays empty
    // and FromText gets only the key and a space.
    if (dynamic_cast<const TFLEInteger*>(&V)) {
        // The absolute old value plus 3 plus Salt never equals the old text: old "5" with Salt 2
        // gives "10", and old "-4" with Salt 2 gives "9".
        text = std::to_string(std::abs(ToInt(old)) + 3 + Salt);
    } else if (dynamic_cast<const TFLEReal*>(&V)) {
        // Salt makes the reals differ between objects: Salt 1 gives "8.25".
        text = std::to_string(7 + Salt) + ".25";
    } else if (dynamic_cast<const TFLEBool*>(&V)) {
        // Flips the flag, so any old text other than "true" becomes "true".
        text = old == "true" ? "false" : "true";
    } else if (dynamic_cast<const TFLEColor*>(&V)) {
        // Writes "$00" followed by upper-case hex: Salt 1 gives 0x123456 + 0x10101 = 0x133557, so
        // the text is "$00133557".
        text = "$00" + QByteArray::number(0x123456 + Salt * 0x10101, 16).toUpper().toStdString();
    } else if (dynamic_cast<const TFLEIntXY*>(&V)) {
        // x and y start at 0, so an old text that Parse cannot read still yields defined numbers.
        int x = 0, y = 0;
        TFLEIntXY::Parse(old, x, y);
        // With old x=5 y=-3 and Salt 2 this gives "x=18 y=18".
        text = "x=" + std::to_string(std::abs(x) + 11 + Salt) +
               " y=" + std::to_string(std::abs(y) + 13 + Salt);
    } else if (dynamic_cast<const TFLEString*>(&V)) {
        // A quoted text: Salt 3 gives "Wert 3" in quotes.
        text = "\"Wert " + std::to_string(Salt) + "\"";
    } else if (dynamic_cast<const TFLEFont*>(&V)) {
        // Only the size follows Salt; the name, colour and style are fixed texts.
        text = "name=\"Lucida Console\" size=" + std::to_string(9 + Salt) +
               " color=$000000FF style=bold,italic";
    }
    // FromText gets a whole line as a file holds it: the key, a space, then the value text.
    V.FromText(O, V.Key + " " + text);
}

// One object as saved: its set's name and one "key text" line per value; the defaulted operator==
// compares both members.
struct TSavedObject {
    std::string Set;
    std::vector<std::string> Lines;
    bool operator==(const TSavedObject&) const = default;
};

TSavedObject Describe(TSaveable& O) {
    TSavedObject d;
    // An object without a set gets "?" and no lines, so a missing set shows up as a mismatch and
    // not as a null access.
    d.Set = O.MXFileLoadSet ? O.MXFileLoadSet->Name : std::string("?");
    if (O.MXFileLoadSet)
        for (const auto& v : O.MXFileLoadSet->Values)
            d.Lines.push_back(v->Key + " " + v->ToText(O));
    return d;
}

// The saved project as the program holds it: ports, then instruments without hidden inputs.
std::vector<TSavedObject> DescribeProject() {
    std::vector<TSavedObject> all;
    // Ports come before instruments, matching the order in which the file's headers are checked.
    for (TMXPort* p : TMXPort::PortList())
        all.push_back(Describe(*p));
    for (TElementInput* e : ElementList.Items)
        if (!e->SubInput) all.push_back(Describe(*e));
    return all;
}

// Qt keeps a widget's children in stacking order, lowest first, so a higher index lies above; W
// must have a parent widget.
int StackIndex(QWidget* W) {
    return int(W->parentWidget()->children().indexOf(W));
}

} // namespace

// Works on the program's global objects (FileHandling, ElementList, TabBar, Terminal), which
// initTestCase starts once, so each test that needs a clean state begins with NewProject or by
// opening a file.
class TstFileHandling : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Texts the program would show in message boxes, collected here instead of being shown.
    QStringList messages;
    // Each dialog that runs takes the front answer; when none are left it returns an empty string,
    // which the program treats as a cancel.
    std::vector<QString> answers; // what the dialogs answer, in turn
    // Every dialog that ran, in order, so a test can check which dialog was asked or that none
    // was.
    std::vector<QFileDialog*> asked;
    // realDialog keeps the program's own runner, so one test can let the real dialog run and then
    // put fakeDialog back.
    std::function<QString(QFileDialog*)> realDialog, fakeDialog;
    // Kept so that messageBox can show the program's real box while the other tests only collect
    // texts.
    std::function<void(const QString&)> realMessage;

    QString path(const QString& Name) { return dir.filePath(Name); }
    // Returns empty bytes when the file cannot be opened, so a name that is no readable file
    // compares equal before and after a failed save.
    QByteArray read(const QString& Name) {
        QFile f(Name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A failing QVERIFY returns only from this helper; the calling test carries on after it.
    void write(const QString& Name, const QByteArray& Data) {
        QFile f(Name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Data);
    }
    // The edit page is tab index 1 with the edit panel active and the run sheet's scroll box
    // visible; new and open both end there.
    void verifyEditPage() {
        QCOMPARE(TabBar->ActiveIndex, 1);
        QVERIFY(EditPanel->Active);
        QVERIFY(RunSheet->ScrollBox1->isVisible());
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // The program is started and shown once for the whole run; the last test, endProgram, ends
        // it.
        QVERIFY(StartProgramShown());
        QVERIFY(FileHandling);
        // The real hooks are saved before they are replaced.
        realDialog = FileHandling->RunDialog;
        realMessage = FileHandling->ShowMessage;
        // Answers are handed out in turn: the first answer goes to the first dialog that runs.
        fakeDialog = [this](QFileDialog* D) {
            asked.push_back(D);
            if (answers.empty()) return QString();
            QString a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        FileHandling->RunDialog = fakeDialog;
        FileHandling->ShowMessage = [this](const QString& T) { messages << T; };
        // Clicks on "new" and "open" after changes go on without saving.
        FileHandling->AskUnsaved = [](const QString&) {
            return TFileHandling::TUnsavedChoice::Discard;
        };
    }

    // Runs before every test function and every data row, so answers, messages and asked dialogs
    // do not carry over between them.
    void init() {
        messages.clear();
        answers.clear();
        asked.clear();
    }

    void dialogs() {
        QFileDialog* o = FileHandling->OpenDialog;
        QFileDialog* s = FileHandling->SaveDialog;
        QCOMPARE(o->windowTitle(), QStringLiteral("Öffnen"));
        QCOMPARE(s->windowTitle(), QStringLiteral("Speichern unter"));
        for (QFileDialog* d : {o, s}) {
            QCOMPARE(d->nameFilters(), QStringList{QStringLiteral("Meldrix Projekt (*.mdrx)")});
            QCOMPARE(d->parent(), RunSheet);
            // Both sides go through canonicalPath, so symlinks or a trailing separator do not make
            // the same folder look different.
            QCOMPARE(QDir(d->directory()).canonicalPath(), QDir::current().canonicalPath());
        }
        QCOMPARE(o->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(o->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(s->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(s->defaultSuffix(), QStringLiteral("mdrx"));
        // With this option, choosing an existing file saves over it without asking first.
        QVERIFY(s->testOption(QFileDialog::DontConfirmOverwrite));
    }

    // First, while the start-up project is there: new clears it entirely.
    void newRemovesStartupProject() {
        // This test must run before any other test changes the project: the start-up project has
        // exactly one port and some instruments.
        QCOMPARE(TMXPort::PortList().size(), std::size_t(1));
        QVERIFY(ElementList.Count() > 0);
        // New clears the project name but keeps the folder.
        TFileLoad::ProjectFileName = path("old.mdrx");
        TFileLoad::ProjectDir = QStringLiteral("/kept/");
        // Page 4 is chosen so the later verifyEditPage shows that new switches pages.
        TabBar->Select(4);
        QTest::mouseClick(MainForm->IconButton1, Qt::LeftButton, {}, QPoint(14, 14));
        QVERIFY(TMXPort::PortList().empty());
        QCOMPARE(BoxList.size(), std::size_t(0)); // the interface page is empty
        QCOMPARE(ElementList.Count(), 0);
        QVERIFY(EditComponentsList.empty());
        QVERIFY(TFileLoad::ProjectFileName.isEmpty());
        QCOMPARE(TFileLoad::ProjectDir, QStringLiteral("/kept/"));
        verifyEditPage();
        QVERIFY(messages.isEmpty());
    }

    // One object of every registered set, every value changed; saved through the toolbar, new,
    // opened through the toolbar: everything comes back in order.
    void roundTripOverEverySet() {
        // Starts empty, so the only objects are the ones created below.
        FileHandling->NewProject();
        int salt = 0;
        for (TFLSet* set : TFileLoad::Sets()) {
            // Two ports of a kind and two instruments of the first class, to see the order.
            const int copies = (set->Name == "MXUDPSEND" || set->Name == "MXANALOGDISP") ? 2 : 1;
            for (int i = 0; i < copies; ++i) {
                TSaveable* o = set->CreateObject();
                QVERIFY(o);
                QCOMPARE(o->MXFileLoadSet, set);
                // Salt grows per object, so the two copies of one set still get different values.
                ++salt;
                for (const auto& v : set->Values)
                    Mutate(*o, *v, salt);
            }
        }
        // "Nach Hinten" on the top-most instrument (a chart's hidden inputs lie above it).
        int t = ElementList.Count() - 1;
        // A chart's sub-inputs come after it in the list, so this walks back to the last real
        // instrument.
        while (t > 0 && ElementList[t]->SubInput)
            --t;
        auto* top = dynamic_cast<TMXElement*>(ElementList[t]);
        // PopupTarget is the object the context menu acts on; MenuItem_ToBackClick moves it to
        // index 0.
        PopupTarget = dynamic_cast<TEditComp*>(top->EditImage);
        RunSheet->MenuItem_ToBackClick();
        QCOMPARE(ElementList[0], static_cast<TElementInput*>(top));
        TFLSet* const topSet = top->MXFileLoadSet; // top itself is gone after "new"

        const std::vector<TSavedObject> before = DescribeProject();
        // One object per set plus the two extra copies; DescribeProject leaves the sub-inputs out.
        QCOMPARE(int(before.size()), int(TFileLoad::Sets().size()) + 2);

        answers = {path("all.mdrx")};
        QTest::mouseClick(MainForm->IconButton3, Qt::LeftButton, {}, QPoint(14, 14));
        QCOMPARE(asked, std::vector<QFileDialog*>{FileHandling->SaveDialog});
        QVERIFY(messages.isEmpty());
        // ProjectDir becomes the chosen file's folder with a trailing slash.
        QCOMPARE(TFileLoad::ProjectDir, dir.path() + "/");

        // The file: exactly the sets, ports first; the four-curve chart's inputs are not sets.
        const QByteArray file = read(path("all.mdrx"));
        // Lines end in CR LF, and no blank line separates the objects.
        QVERIFY(file.endsWith("\r\n"));
        QVERIFY(!file.contains("\r\n\r\n"));
        QStringList headers;
        // Splitting on LF leaves the CR at each line's end, which trimmed removes; only lines
        // starting with 'M' count as headers.
        for (const QByteArray& l : file.split('\n'))
            if (l.startsWith('M')) headers << QString::fromUtf8(l.trimmed());
        QStringList want;
        for (const TSavedObject& o : before)
            want << QString::fromStdString(o.Set);
        QCOMPARE(headers, want);
        // The chart shows up once, even though its hidden inputs are elements too.
        QCOMPARE(headers.count(QStringLiteral("MXMULTITIMECHART")), 1);

        // New through IconButton1, then open the same file through IconButton2.
        QTest::mouseClick(MainForm->IconButton1, Qt::LeftButton, {}, QPoint(14, 14));
        QCOMPARE(ElementList.Count(), 0);
        answers = {path("all.mdrx")};
        QTest::mouseClick(MainForm->IconButton2, Qt::LeftButton, {}, QPoint(14, 14));
        QCOMPARE(asked.back(), FileHandling->OpenDialog);
        QVERIFY(messages.isEmpty());
        verifyEditPage();
        QCOMPARE(TFileLoad::ProjectFileName, path("all.mdrx"));

        const std::vector<TSavedObject> after = DescribeProject();
        QCOMPARE(after.size(), before.size());
        // Compares line by line, so a failure shows the first key and text that differ.
        for (std::size_t i = 0; i < before.size(); ++i) {
            QCOMPARE(after[i].Set, before[i].Set);
            for (std::size_t k = 0; k < before[i].Lines.size(); ++k)
                QCOMPARE(after[i].Lines[k], before[i].Lines[k]);
        }
        // The widgets and their images are stacked as the list says; the gauge sent to the back
        // is still at the bottom.
        QCOMPARE(ElementList[0]->MXFileLoadSet, topSet);
        QWidget* prev = nullptr;
        // Each real instrument must lie above the one before it, both as a widget and as its edit
        // image, just as the list orders them.
        for (TElementInput* e : ElementList.Items) {
            auto* w = dynamic_cast<TMXElement*>(e);
            if (!w || e->SubInput) continue;
            QVERIFY(w->EditImage);
            QCOMPARE(w->EditImage->geometry(), w->geometry());
            if (prev) {
                QVERIFY(StackIndex(w) > StackIndex(prev));
                QVERIFY(StackIndex(w->EditImage) >
                        StackIndex(dynamic_cast<TMXElement*>(prev)->EditImage));
            }
            prev = w;
        }
        // The edit panel stays above the top-most instrument.
        QVERIFY(StackIndex(EditPanel) > StackIndex(prev));

        // Save again through the toolbar: no dialog, the same file.
        answers.clear();
        asked.clear();
        // The file is removed first, so the comparison proves that it was written again.
        QFile::remove(path("all.mdrx"));
        QTest::mouseClick(MainForm->IconButton4, Qt::LeftButton, {}, QPoint(14, 14));
        QVERIFY(asked.empty());
        // The same bytes as the first save, so a save after open reproduces the file exactly.
        QCOMPARE(read(path("all.mdrx")), file);
    }

    void saveNeedsAName() {
        FileHandling->NewProject();
        TMXNumericDisp::AddNew();
        // Cancelled: nothing written, no name.
        FileHandling->SaveProject();
        // With no name set, save runs the dialog; answers is empty, so it gets an empty name and
        // nothing is saved.
        QCOMPARE(asked.size(), std::size_t(1));
        QVERIFY(TFileLoad::ProjectFileName.isEmpty());
        QDir(dir.path()).mkpath(QStringLiteral("plain"));
        answers = {path("plain/anlage.mdrx")};
        FileHandling->SaveProject();
        QCOMPARE(TFileLoad::ProjectFileName, path("plain/anlage.mdrx"));
        // The file starts with the header of its only object.
        QVERIFY(read(path("plain/anlage.mdrx")).startsWith("MXNUMERICDISP\r\n"));
        QCOMPARE(TFileLoad::ProjectDir, path("plain") + "/");
        // A folder with a "." in its name is the project's folder all the same.
        QDir(dir.path()).mkpath(QStringLiteral("v1.2"));
        answers = {path("v1.2/anlage.mdrx")};
        // Save As takes the next answer as the new name and moves ProjectDir with it.
        FileHandling->SaveProjectAs();
        QVERIFY(QFile::exists(path("v1.2/anlage.mdrx")));
        QCOMPARE(TFileLoad::ProjectDir, path("v1.2") + "/");
        // Cancelling the open dialog changes nothing.
        FileHandling->OpenProject();
        // Without an argument OpenProject runs the dialog; no answers are left, so it cancels and
        // the one instrument stays.
        QCOMPARE(ElementList.Count(), 1);
        QCOMPARE(TFileLoad::ProjectFileName, path("v1.2/anlage.mdrx"));
    }

    // The dialog itself, given a name without extension and accepted: ".mdrx" is added.
    void realSaveDialogAddsExtension() {
        FileHandling->NewProject();
        TMXNumericDisp::AddNew();
        QFileDialog* d = FileHandling->SaveDialog;
        d->setDirectory(dir.path());
        // Queued to run once the dialog's event loop is going: it types a name without an
        // extension and accepts, so the real dialog returns with no user.
        QTimer::singleShot(0, d, [d] {
            d->selectFile(QStringLiteral("getippt"));
            QMetaObject::invokeMethod(d, "accept");
        });
        // The real runner is used for this one call only, and the fake is put back right after it.
        FileHandling->RunDialog = realDialog;
        FileHandling->SaveProjectAs();
        FileHandling->RunDialog = fakeDialog;
        // The dialog's defaultSuffix "mdrx" gives the chosen name its extension.
        QCOMPARE(TFileLoad::ProjectFileName, path("getippt.mdrx"));
        QVERIFY(QFile::exists(path("getippt.mdrx")));
    }

    void saveFailures_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("save into a missing folder") << path("no/such/x.mdrx");
        // The folder is made while the rows are built, before the test body runs.
        QDir(dir.path()).mkpath(QStringLiteral("folder.mdrx"));
        QTest::newRow("save onto a folder") << path("folder.mdrx");
        // Read-only even for the super-user.
        QTest::newRow("save read-only") << QStringLiteral("/proc/version");
    }
    void saveFailures() {
        QFETCH(QString, name);
        FileHandling->NewProject();
        TMXNumericDisp::AddNew();
        // Page 0 is chosen so the test can check that a failed save keeps the page.
        TabBar->Select(0);
        const QByteArray old = read(name);
        answers = {name};
        // SaveProjectAs returns false when the file cannot be written.
        QVERIFY(!FileHandling->SaveProjectAs());
        QCOMPARE(messages, QStringList{QStringLiteral("Fehler beim Speichern: Datei kann "
                                                      "nicht geöffnet werden.")});
        // The name stays set to the chosen one, so a later save goes there.
        QCOMPARE(TFileLoad::ProjectFileName, name);
        QCOMPARE(ElementList.Count(), 1);
        QCOMPARE(TabBar->ActiveIndex, 0); // saving never changes the page
        QCOMPARE(read(name), old);
        // No temporary or hidden leftover files are in the test folder.
        QVERIFY(QDir(dir.path()).entryList({"*.tmp*", ".*mdrx*"}, QDir::Files).isEmpty());
    }

    // What cannot be a project is refused before anything of the open project goes: its
    // instruments, its ports, its name, its page and a running connection stay as they were.
    void refusesWhatIsNoProject_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << path("gone.mdrx") << "existiert nicht";
        QTest::newRow("folder") << dir.path() << "Ordner";
        const QString fifo = path("pipe.mdrx");
        // A named pipe in the test folder, readable and writable by the owner only.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QTest::newRow("fifo") << fifo << "Pipe";
        QTest::newRow("device") << QStringLiteral("/dev/zero") << "Gerät";
        {
            // Sparse: no disk space is used for it.
            QFile big(path("big.mdrx"));
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.write("MXLED\r\n") == 7);
            // One byte over MaxProjectBytes, the smallest size that must be refused.
            QVERIFY(big.resize(TFileLoad::MaxProjectBytes + 1));
        }
        QTest::newRow("over 64 MiB") << path("big.mdrx") << "64 MiB";
        // The value line is 'denom "' (7 bytes), MaxLineBytes-7 letters and a closing quote:
        // MaxLineBytes+1 bytes without the CR LF.
        write(path("longline.mdrx"), "MXLED\r\ndenom \"" +
                                         QByteArray(TFileLoad::MaxLineBytes - 7, 'a') +
                                         "\"\r\nMXLED\r\n");
        QTest::newRow("line over 1 MiB") << path("longline.mdrx") << "1 MiB";
    }
    void refusesWhatIsNoProject() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        // A new pty for each row, so a real serial connection is open while the open fails.
        TPty pty;
        QVERIFY(!pty.name.isEmpty());
        FileHandling->NewProject();
        auto* port = dynamic_cast<TComPort*>(TComPort::LoadSet->CreateObject());
        port->PortName = pty.name;
        TMXNumericDisp::AddNew()->SetDenom(QStringLiteral("bleibt"));
        answers = {path("current.mdrx")};
        // Saved first, so the project has a name and a folder to compare afterwards.
        QVERIFY(FileHandling->SaveProjectAs());
        const std::vector<TSavedObject> before = DescribeProject();
        TabBar->Select(0);
        QVERIFY(Terminal->Connect());

        answers = {name};
        FileHandling->OpenProject();
        QCOMPARE(messages.size(), 1);
        const QStringList lines = messages[0].split(QLatin1Char('\n'));
        // The first line is the general failure text, the path appears in native separators, and
        // the last line names the reason.
        QCOMPARE(lines.value(0), TFileHandling::OpenFailedText);
        QVERIFY2(messages[0].contains(QDir::toNativeSeparators(name)), qPrintable(messages[0]));
        QVERIFY2(lines.last().contains(reason), qPrintable(messages[0]));
        QVERIFY(Terminal->Connected);
        QCOMPARE(TabBar->ActiveIndex, 0);
        QCOMPARE(TFileLoad::ProjectFileName, path("current.mdrx"));
        QCOMPARE(TFileLoad::ProjectDir, dir.path() + "/");
        // Every value is unchanged, so nothing was loaded over the open project.
        QVERIFY(DescribeProject() == before);
        QCOMPARE(EditComponentsList.size(), std::size_t(1));
        Terminal->Disconnect();
    }

    // A line of exactly the longest length is still read.
    void longestLineOpens() {
        // 'denom "' (7) plus MaxLineBytes-8 letters plus the closing quote is exactly MaxLineBytes
        // bytes.
        write(path("longest.mdrx"), "MXNUMERICDISP\r\ndenom \"" +
                                        QByteArray(TFileLoad::MaxLineBytes - 8, 'a') +
                                        "\"\r\nposition x=70 y=8\r\n");
        FileHandling->OpenProject(path("longest.mdrx"));
        QVERIFY(messages.isEmpty());
        QCOMPARE(ElementList.Count(), 1);
        auto* d = dynamic_cast<TMXNumericDisp*>(ElementList[0]);
        // The whole line is read, but the denom keeps only 32 characters.
        QCOMPARE(d->GetDenom(), QString(32, QLatin1Char('a')));
        QCOMPARE(d->pos(), QPoint(70, 8));
    }

    // The disk fills up in the middle of a save (a file size limit stands in for it): the old
    // file is left as it was and the save message is shown.
    void fullDiskKeepsOldFile() {
        FileHandling->NewProject();
        TMXNumericDisp::AddNew();
        answers = {path("keep.mdrx")};
        FileHandling->SaveProjectAs();
        const QByteArray old = read(path("keep.mdrx"));
        QVERIFY(old.size() > 100);
        // 200 more instruments make the next save far larger than the limit set below.
        for (int i = 0; i < 200; ++i)
            TMXNumericDisp::AddNew();

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // SIGXFSZ is ignored, so crossing the size limit makes the write fail instead of ending
        // the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Four times the one-instrument file, which is below what 201 instruments need.
        small.rlim_cur = rlim_t(old.size() * 4);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        FileHandling->SaveProject();
        // The limit and the handler are restored before any check can return early.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(messages, QStringList{TFileHandling::SaveFailedText});
        QCOMPARE(read(path("keep.mdrx")), old);
        // Only keep.mdrx is left, hidden files included, so no partial temporary file remains.
        QCOMPARE(QDir(dir.path()).entryList({"keep*"}, QDir::Files | QDir::Hidden),
                 QStringList{"keep.mdrx"});
        // With room again the same save goes through.
        messages.clear();
        FileHandling->SaveProject();
        QVERIFY(messages.isEmpty());
        // 201 headers: the first instrument plus the 200 added.
        QCOMPARE(read(path("keep.mdrx")).count("MXNUMERICDISP"), 201);
    }

    void oddFilesOpen_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("instruments");
        // The length 14 is passed so the embedded NUL bytes stay in; one instrument is expected.
        QTest::newRow("binary") << QByteArray("M\x00\xff\x01Q\r\x80\nMXLED\x00\x81", 14) << 1;
        // Headers end in CR LF, LF, CR or the end of the file; three of the four headers are
        // expected to give instruments.
        QTest::newRow("only headers") << QByteArray("MXLED\r\nMXBUTTON\nMXFOO\rMXLED") << 3;
        // A value line comes before any header, and the last line has no line end.
        QTest::newRow("values first, truncated")
            << QByteArray("position x=1 y=1\r\nMXNUMERICDISP\r\nposition x=70 y=8") << 1;
    }
    void oddFilesOpen() {
        QFETCH(QByteArray, content);
        QFETCH(int, instruments);
        write(path("odd.mdrx"), content);
        FileHandling->OpenProject(path("odd.mdrx"));
        QVERIFY(messages.isEmpty());
        QCOMPARE(ElementList.Count(), instruments);
        // Each instrument also gets its edit image.
        QCOMPARE(int(EditComponentsList.size()), instruments);
        verifyEditPage();
    }

    void missingSetIsReported() {
        FileHandling->NewProject();
        TMXNumericDisp* a = TMXNumericDisp::AddNew();
        TMXNumericDisp* b = TMXNumericDisp::AddNew();
        TFLSet* set = a->MXFileLoadSet;
        // The set is removed for this save only and put back right after.
        a->MXFileLoadSet = nullptr;
        answers = {path("partial.mdrx")};
        FileHandling->SaveProjectAs();
        a->MXFileLoadSet = set;
        QCOMPARE(messages,
                 QStringList{QStringLiteral("MXFileLoadSet not assigned in Unit uInit!")});
        // Only b is written; a is left out with the message above.
        QCOMPARE(read(path("partial.mdrx")).count("MXNUMERICDISP"), 1);
        Q_UNUSED(b);
    }

    void openWhileConnectedDisconnects() {
        TPty pty;
        QVERIFY(!pty.name.isEmpty());
        write(path("two.mdrx"), "MXLED\r\nMXLED\r\n");
        FileHandling->NewProject();
        auto* port = dynamic_cast<TComPort*>(TComPort::LoadSet->CreateObject());
        QVERIFY(port);
        port->PortName = pty.name;
        TabBar->Select(0);
        QVERIFY(Terminal->Connect());
        QVERIFY(Terminal->Connected);
        // Opening while connected disconnects first, and the status label shows the disconnected
        // text.
        FileHandling->OpenProject(path("two.mdrx"));
        QVERIFY(!Terminal->Connected);
        QCOMPARE(MainForm->StatusLabel->text(), QStringLiteral("Getrennt"));
        // The opened file has no ports, so the old port is gone.
        QVERIFY(TMXPort::PortList().empty());
        QCOMPARE(ElementList.Count(), 2);
        verifyEditPage();
    }

    // The program's own message box: the text and an OK button.
    void messageBox() {
        realMessage(QStringLiteral("Fehler beim Öffnen der Datei."));
        QMessageBox* box = nullptr;
        // QTRY_VERIFY waits, because the box need not be visible yet when the call returns.
        QTRY_VERIFY((box = MainForm->findChild<QMessageBox*>()) && box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Fehler beim Öffnen der Datei."));
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        // Closed here so it does not stay open for later tests.
        box->accept();
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("project");
        // args[0] is the program name; only the first argument after it is taken, and with none
        // the result is empty.
        QTest::newRow("none") << QStringList{"meldrix"} << QString();
        QTest::newRow("file") << QStringList{"meldrix", "/x/Anlage.mdrx"} << "/x/Anlage.mdrx";
        QTest::newRow("first of two") << QStringList{"meldrix", "a.mdrx", "b.mdrx"} << "a.mdrx";
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(QString, project);
        // The argument comes back as given: a relative "a.mdrx" stays relative.
        QCOMPARE(ProjectArgument(args), project);
    }

    // The last slot, so it ends the program that initTestCase started.
    void endProgram() { EndProgram(); }
};

QTEST_MAIN(TstFileHandling)
#include "tst_filehandling.moc"
