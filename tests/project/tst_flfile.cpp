// Settings files on disk: the line writer and reader, whole sets, header and key matching, and
// files that are not what they should be.

#include "support/SettingsTestObject.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Pairs the set name from a header with the object LoadSet built for it, in the order the headers
// appear in the file.
struct TLoaded {
    std::string SetName;
    TTestObj* Obj;
};

// Reads the whole file as a project reader does: headers pick a set, value lines outside a
// known set are passed over.
std::vector<TLoaded> LoadAll() {
    std::vector<TLoaded> result;
    // A failed open yields an empty list, so callers see "no sets" rather than an error.
    if (!TFileLoad::OpenRead()) return result;
    std::string line;
    while (TFileLoad::ReadLine(line)) {
        // Value lines met here lie before the first header or belong to a header FindSet did not
        // know; they are dropped.
        if (!TFileLoad::IsHeader(line)) continue;
        // LoadSet consumes value lines up to the next header and gives that header back, so the
        // next pass of this loop reads it.
        if (TFLSet* set = TFileLoad::FindSet(line))
            result.push_back({set->Name, static_cast<TTestObj*>(TFileLoad::LoadSet(*set))});
    }
    TFileLoad::Close();
    return result;
}

// A failing QCOMPARE returns only from this helper; the calling test is marked failed but keeps
// running its own checks.
void CompareSettings(const TTestObj& A, const TTestObj& B) {
    QCOMPARE(A.Decimal, B.Decimal);
    QCOMPARE(A.Thickness, B.Thickness);
    QCOMPARE(A.Active, B.Active);
    QCOMPARE(A.FrameColor, B.FrameColor);
    QCOMPARE(A.ScaleColor, B.ScaleColor);
    QCOMPARE(A.Left, B.Left);
    QCOMPARE(A.Top, B.Top);
    QCOMPARE(A.Denom, B.Denom);
    QCOMPARE(A.Source1, B.Source1);
    QCOMPARE(A.Source1Active, B.Source1Active);
    QCOMPARE(A.Font, B.Font);
}

} // namespace

class TestFLFile : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> Dir;
    // Registered in init before OtherSet, which fixes the order Sets() reports.
    TFLSet* TestSet = nullptr;
    TFLSet* OtherSet = nullptr;

    // Writes bytes exactly as given, bypassing WriteLine, so tests can feed line ends and content
    // the writer would never produce.
    void WriteRaw(const QByteArray& Data) {
        QFile f(TFileLoad::ProjectFileName);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(Data), Data.size());
    }
    // The marker text makes a comparison fail visibly when the file cannot be read, instead of
    // matching an expected empty file.
    QByteArray ReadRaw() {
        QFile f(TFileLoad::ProjectFileName);
        if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
        return f.readAll();
    }
    // Collects every line ReadLine yields, value lines included, from a fresh open.
    std::vector<std::string> AllLines() {
        std::vector<std::string> lines;
        if (!TFileLoad::OpenRead()) return lines;
        std::string line;
        while (TFileLoad::ReadLine(line))
            lines.push_back(line);
        TFileLoad::Close();
        return lines;
    }

private slots:
    // Runs before each test: exactly two sets are registered, the file lives in a new temporary
    // folder, and numbers format with the C locale unless a test switches it.
    void init() {
        TFileLoad::ClearSets();
        CreatedObjects().clear();
        TestSet = RegisterTestSet("MXTEST");
        OtherSet = RegisterTestSet("MXOTHER");
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(Dir->isValid());
        // ProjectFileName is shared by every TFileLoad call, so later open calls use this path.
        TFileLoad::ProjectFileName = Dir->filePath("project.mdrx");
        QLocale::setDefault(QLocale::c());
    }
    void cleanup() {
        // Closes a file a failed test may have left open, and restores the locale that some tests
        // set to German.
        TFileLoad::Close();
        QLocale::setDefault(QLocale::c());
        TFileLoad::ClearSets();
        CreatedObjects().clear();
    }

    void saveSetWritesCrLfLinesWithoutTrailingBlanks() {
        // German formats decimals with a comma, so the default thickness is written as "2,5".
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TestSet->Add(std::make_unique<TFLEintrag>("note")); // writes an empty value text
        TTestObj obj;
        // The trailing space and tab are dropped even inside the quotes, giving "Status".
        obj.Denom = QStringLiteral("Status \t ");
        obj.Left = -20;

        QVERIFY(TFileLoad::OpenWrite());
        TFileLoad::SaveSet(obj, *TestSet);
        QVERIFY(TFileLoad::Close());

        // Fields not set keep their defaults, for example decimal 7 and y=2; the added "note"
        // entry comes last, and its empty value leaves just the key with no trailing blank.
        QCOMPARE(ReadRaw(), QByteArray("MXTEST\r\n"
                                       "decimal 7\r\n"
                                       "thickness 2,5\r\n"
                                       "active false\r\n"
                                       "frameColor $00C0C0C0\r\n"
                                       "position x=-20 y=2\r\n"
                                       "denom \"Status\"\r\n"
                                       "source1 \"#1\"\r\n"
                                       "source1Active false\r\n"
                                       "font name=\"Arial\" size=9 color=$00000011 style=bold\r\n"
                                       "scaleBckGndColor $00000000\r\n"
                                       "note\r\n"));
    }

    void writeLineKeepsOneLinePerCall() {
        QVERIFY(TFileLoad::OpenWrite());
        // Trailing blanks, tabs and control bytes are cut from the end of the line.
        TFileLoad::WriteLine("a \t\x01\x1F ");
        // Each CR or LF inside the text becomes one space, so CR LF gives two spaces, and the
        // final LF is cut; "MXOTHER" therefore cannot become a header line of its own.
        TFileLoad::WriteLine("b\r\nMXOTHER\rc\n");
        // The bytes of a non-ASCII character are kept; only the trailing space goes.
        TFileLoad::WriteLine("\xC3\xA4 ");
        // An all-blank line still produces one empty line, so each call writes exactly one CR LF.
        TFileLoad::WriteLine("   ");
        QVERIFY(TFileLoad::Close());
        QCOMPARE(ReadRaw(), QByteArray("a\r\nb  MXOTHER c\r\n\xC3\xA4\r\n\r\n"));
    }

    void setsRoundTripThroughFile() {
        TTestObj first;
        first.Decimal = 12;
        first.Thickness = 0.1;
        first.Active = true;
        // The high bit makes this a negative int32, which checks that the sign survives the "$"
        // hex form.
        first.FrameColor = static_cast<std::int32_t>(0x80000005u);
        first.ScaleColor = 0x00FF00FF;
        first.Left = -5;
        first.Top = -7;
        // Embedded quotes and a non-ASCII degree sign must come back unchanged.
        first.Denom = QString::fromUtf8("Temperatur \"innen\" °C");
        first.Source1 = QStringLiteral("#5+1");
        first.Source1Active = true;
        first.Font = TFontSpec{QStringLiteral("Segoe UI"), 12, 0xFF, true, true, true, true};
        TTestObj second;
        second.Denom = QString();                     // empty text
        second.Source1 = QStringLiteral("a\nMXTEST"); // must not start a set of its own

        // Each pass writes and reads under the same default locale, so the comma and the point
        // decimal forms are both covered.
        for (bool german : {false, true}) {
            QLocale::setDefault(german ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
            CreatedObjects().clear();
            QVERIFY(TFileLoad::OpenWrite());
            TFileLoad::SaveSet(first, *TestSet);
            TFileLoad::SaveSet(second, *OtherSet);
            QVERIFY(TFileLoad::Close());
            // An empty text and a text with a newline must not leave blank lines in the file.
            QVERIFY(!ReadRaw().contains("\n\n"));

            const auto loaded = LoadAll();
            QCOMPARE(loaded.size(), std::size_t(2));
            QCOMPARE(loaded[0].SetName, std::string("MXTEST"));
            QCOMPARE(loaded[1].SetName, std::string("MXOTHER"));
            CompareSettings(*loaded[0].Obj, first);
            // The newline was written as a space, so that is what loads; the next line restores
            // the source text for the second pass.
            second.Source1 = QStringLiteral("a MXTEST");
            CompareSettings(*loaded[1].Obj, second);
            second.Source1 = QStringLiteral("a\nMXTEST");
        }
    }

    // "sep" goes between lines and "tail" after the last line; the last row mixes empty lines of
    // each kind.
    void lineEnds_data() {
        QTest::addColumn<QByteArray>("sep");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("CR LF") << QByteArray("\r\n") << QByteArray("\r\n");
        QTest::newRow("LF") << QByteArray("\n") << QByteArray("\n");
        QTest::newRow("CR") << QByteArray("\r") << QByteArray("\r");
        QTest::newRow("no end on the last line") << QByteArray("\r\n") << QByteArray();
        QTest::newRow("blank lines between") << QByteArray("\r\n\r\n\n\r") << QByteArray("\n\n");
    }
    // Every line-end style must yield the same two objects with the same values.
    void lineEnds() {
        QFETCH(QByteArray, sep);
        QFETCH(QByteArray, tail);
        WriteRaw("MXTEST" + sep + "decimal 3" + sep + "denom \"x y\"" + sep + "MXOTHER" + sep +
                 "position x=4 y=5" + tail);
        const auto loaded = LoadAll();
        QCOMPARE(loaded.size(), std::size_t(2));
        QCOMPARE(loaded[0].Obj->Decimal, 3);
        QCOMPARE(loaded[0].Obj->Denom, QStringLiteral("x y"));
        QCOMPARE(loaded[1].Obj->Left, 4);
        QCOMPARE(loaded[1].Obj->Top, 5);
    }

    void loadSetEndsAtHeaderAndPushesItBack() {
        // A lower-case "mxtest" line is not a header, but a lone "M" is one.
        WriteRaw("MXTEST\r\ndecimal 3\r\n\r\nmxtest lower case is a value line\r\n"
                 "M\r\ndecimal 4\r\n");
        QVERIFY(TFileLoad::OpenRead());
        std::string line;
        QVERIFY(TFileLoad::ReadLine(line));
        QCOMPARE(line, std::string("MXTEST"));
        auto* obj = static_cast<TTestObj*>(TFileLoad::LoadSet(*TestSet));
        QVERIFY(obj);
        QCOMPARE(obj->Decimal, 3);
        // The blank line and the lower-case line add no call to the single one from "decimal 3".
        QCOMPARE(obj->SetCalls, 1);
        // The lone "M" is a header: LoadSet stopped there and gave it back.
        QVERIFY(TFileLoad::ReadLine(line));
        QCOMPARE(line, std::string("M"));
        QVERIFY(TFileLoad::ReadLine(line));
        QCOMPARE(line, std::string("decimal 4"));
        // At the end of the file ReadLine keeps returning false; a second call does not start
        // over.
        QVERIFY(!TFileLoad::ReadLine(line));
        QVERIFY(!TFileLoad::ReadLine(line));
    }

    void loadSetOffersLinesByKeyPrefix() {
        WriteRaw("MXTEST\r\n"
                 "source1Active true\r\n"
                 "source1 \"#3\"\r\n"
                 "Decimal 5\r\n"
                 "unknownKey 1\r\n"
                 "active:true\r\n"
                 "decimal 1\r\n"
                 "position x=5 y=6\r\n"
                 "decimal 2\r\n");
        const auto loaded = LoadAll();
        QCOMPARE(loaded.size(), std::size_t(1));
        const TTestObj& obj = *loaded[0].Obj;
        // "source1Active true" reaches "source1" too, which refuses it (no quote); any one
        // character separates key and value ("active:true"); keys are case-sensitive; unknown
        // keys are passed over; a repeated key is applied again.
        QCOMPARE(obj.SetOrder, (std::vector<std::string>{"source1Active", "source1", "active",
                                                         "decimal", "left", "top", "decimal"}));
        QCOMPARE(obj.Source1, QStringLiteral("#3"));
        QCOMPARE(obj.Source1Active, true);
        QCOMPARE(obj.Active, true);
        // The later "decimal 2" overrides "decimal 1"; "Decimal 5" never matched.
        QCOMPARE(obj.Decimal, 2);
        QCOMPARE(obj.Left, 5);
        QCOMPARE(obj.Top, 6);
        QCOMPARE(obj.Thickness, 2.5); // missing keys keep the defaults
    }

    void headersPickSetsByPrefix() {
        QCOMPARE(TFileLoad::Sets(), (std::vector<TFLSet*>{TestSet, OtherSet}));
        QCOMPARE(TFileLoad::FindSet("MXTEST"), TestSet);
        // A header only has to start with a set name: extra text after it still selects the set,
        // while a shorter header or a different case does not.
        QCOMPARE(TFileLoad::FindSet("MXTESTEXTRA"), TestSet);
        QCOMPARE(TFileLoad::FindSet("MXOTHER"), OtherSet);
        QVERIFY(TFileLoad::FindSet("MXOTHE") == nullptr);
        QVERIFY(TFileLoad::FindSet("MXFOO") == nullptr);
        QVERIFY(TFileLoad::FindSet("mxtest") == nullptr);
        QVERIFY(TFileLoad::FindSet("") == nullptr);

        // Lines before the first header and the lines of an unknown set are lost.
        WriteRaw("decimal 9\r\nMXFOO\r\ndecimal 5\r\nMXOTHER\r\ndecimal 6\r\n");
        const auto loaded = LoadAll();
        QCOMPARE(loaded.size(), std::size_t(1));
        QCOMPARE(loaded[0].SetName, std::string("MXOTHER"));
        QCOMPARE(loaded[0].Obj->Decimal, 6);
        // One call shows that neither "decimal 9" nor the MXFOO line reached MXOTHER's object.
        QCOMPARE(loaded[0].Obj->SetCalls, 1);
    }

    void pushBackLivesForOneFile() {
        WriteRaw("a\r\nb\r\n");
        QVERIFY(TFileLoad::OpenRead());
        std::string line;
        QVERIFY(TFileLoad::ReadLine(line));
        // The pushed line comes back once, ahead of the rest of the file.
        TFileLoad::PushBack("again");
        QVERIFY(TFileLoad::ReadLine(line));
        QCOMPARE(line, std::string("again"));
        QVERIFY(TFileLoad::ReadLine(line));
        QCOMPARE(line, std::string("b"));
        // Close drops a pending pushed line, so a new open starts at "a" with nothing left over.
        TFileLoad::PushBack("stale");
        TFileLoad::Close();
        QCOMPARE(AllLines(), (std::vector<std::string>{"a", "b"}));
    }

    void openFailuresAreReported() {
        std::string line;
        TFileLoad::ProjectFileName = Dir->filePath("missing.mdrx");
        QVERIFY(!TFileLoad::OpenRead());
        // ReadLine after a failed open returns false instead of reading.
        QVERIFY(!TFileLoad::ReadLine(line));

        TFileLoad::ProjectFileName = Dir->path();
        // A folder cannot be opened for reading.
        QVERIFY(!TFileLoad::OpenRead());

        TFileLoad::ProjectFileName = Dir->filePath("no/such/folder/p.mdrx");
        // Missing folders are not created.
        QVERIFY(!TFileLoad::OpenWrite());
        TTestObj obj;
        TFileLoad::SaveSet(obj, *TestSet); // goes nowhere, harmlessly
        TFileLoad::Close();
        // Neither SaveSet nor Close after a failed OpenWrite creates the file.
        QVERIFY(!QFile::exists(TFileLoad::ProjectFileName));

        // Opening for writing empties an existing file.
        TFileLoad::ProjectFileName = Dir->filePath("old.mdrx");
        WriteRaw("MXTEST\r\ndecimal 1\r\ndecimal 2\r\ndecimal 3\r\n");
        QVERIFY(TFileLoad::OpenWrite());
        TFileLoad::WriteLine("MXOTHER");
        QVERIFY(TFileLoad::Close());
        QCOMPARE(ReadRaw(), QByteArray("MXOTHER\r\n"));
    }

    void onlyRegularFilesAreWritten() {
        // A device is never replaced by a project file.
        if (!QFile::exists("/dev/full")) QSKIP("needs /dev/full");
        TFileLoad::ProjectFileName = "/dev/full";
        // OpenWrite refuses a path that is not a regular file, and the device stays a device.
        QVERIFY(!TFileLoad::OpenWrite());
        QVERIFY(!QFileInfo("/dev/full").isFile());
        // A folder is no file either.
        TFileLoad::ProjectFileName = Dir->path();
        QVERIFY(!TFileLoad::OpenWrite());
        QVERIFY(QFileInfo(Dir->path()).isDir());
    }

    void oddFilesLoadWhatTheyCan_data() {
        QTest::addColumn<QByteArray>("content");
        // Expected number of loaded objects; decimal and denom are then checked on the last one,
        // with defaults 7 and "def".
        QTest::addColumn<int>("objects");
        QTest::addColumn<int>("decimal");
        QTest::addColumn<QString>("denom");
        QTest::newRow("empty file") << QByteArray() << 0 << 0 << "";
        // A lone "M" counts as a header but names no set, so no object loads.
        QTest::newRow("only M") << QByteArray("M") << 0 << 0 << "";
        QTest::newRow("only line ends") << QByteArray("\r\n\n\r\r\n") << 0 << 0 << "";
        QTest::newRow("header alone") << QByteArray("MXTEST") << 1 << 7 << "def";
        QTest::newRow("only headers")
            << QByteArray("MXTEST\r\nMXTEST\r\nMXOTHER") << 3 << 7 << "def";
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBFMXTEST\r\ndecimal 4\r\n") << 1 << 4 << "def";
        // sizeof minus one drops only the array's own final NUL; QByteArray with a length keeps
        // the embedded NULs.
        static const char withNul[] = "MXTEST\r\ndecimal 1\0\r\ndenom \"a\0b\"\r\n";
        QTest::newRow("NUL bytes")
            << QByteArray(withNul, sizeof withNul - 1) << 1 << 7 << QString::fromUtf16(u"a\0b", 3);
        QTest::newRow("truncated last line")
            << QByteArray("MXTEST\r\ndecimal 8\r\ndenom \"cut") << 1 << 8 << "def";
        QTest::newRow("long key") << QByteArray("MXTEST\r\ndecimalandmuchmoretext 4\r\n") << 1 << 7
                                  << "def";
    }
    void oddFilesLoadWhatTheyCan() {
        QFETCH(QByteArray, content);
        QFETCH(int, objects);
        QFETCH(int, decimal);
        QFETCH(QString, denom);
        WriteRaw(content);
        const auto loaded = LoadAll();
        QCOMPARE(static_cast<int>(loaded.size()), objects);
        if (objects > 0) {
            QCOMPARE(loaded.back().Obj->Decimal, decimal);
            QCOMPARE(loaded.back().Obj->Denom, denom);
        }
    }

    // Lines up to the longest a project may have (1 MiB each).
    void megabyteLines() {
        // Each line is exactly max bytes without its line end: 7 bytes of "denom \"" plus max-8
        // plus the closing quote.
        const qsizetype max = TFileLoad::MaxLineBytes;
        const QByteArray big(max - 8, 'a');
        WriteRaw("MXTEST\r\ndenom \"" + big + "\"\r\n" + "decimal " + QByteArray(max - 8, '9') +
                 "\r\n" + QByteArray(max, 'M') + "\r\n" + "x" + big + "\r\n" +
                 "MXOTHER\r\nposition x=" + QByteArray(max - 15, '1') + " y=2\r\ndecimal 5");
        const auto loaded = LoadAll();
        QCOMPARE(loaded.size(), std::size_t(2));
        QCOMPARE(loaded[0].Obj->Denom, QString::fromLatin1(big));
        QCOMPARE(loaded[0].Obj->Decimal, 7); // far too large: refused
        QCOMPARE(loaded[1].Obj->Left, 1);    // likewise
        QCOMPARE(loaded[1].Obj->Decimal, 5);
    }

    void randomGarbage_data() {
        QTest::addColumn<quint32>("seed");
        // Twelve fixed seeds make every failure repeat exactly.
        for (quint32 seed = 1; seed <= 12; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }
    void randomGarbage() {
        // Random bytes mixed with pieces of real lines, so the parsers see near misses too;
        // a valid set at the end must still load.
        QFETCH(quint32, seed);
        QRandomGenerator rnd(seed);
        static const char* const pieces[] = {
            "MXTEST",   "MXOTHER", "M",           "\r\n",    "\n",         "\r",    "\"",
            "decimal ", "denom ",  "position x=", " y=",     "-",          "font ", "name=\"",
            "size=",    " ",       "color=$",     "style=",  "bold,",      "1234",  "source1",
            "active ",  "true",    "thickness ",  "1,5e999", "frameColor "};
        QByteArray data;
        while (data.size() < 64 * 1024) {
            // About one step in three adds a piece of real syntax; otherwise 1 to 39 random bytes
            // from 0 to 255.
            if (rnd.bounded(3) == 0) {
                data += pieces[rnd.bounded(int(std::size(pieces)))];
            } else {
                for (int n = rnd.bounded(1, 40); n > 0; --n)
                    data += static_cast<char>(rnd.bounded(256));
            }
        }
        // The leading CR LF ends whatever garbage line is still open, so "MXOTHER" starts a line
        // of its own and must be the last set loaded.
        data += "\r\nMXOTHER\r\ndecimal 42\r\ndenom \"end\"\r\n";
        WriteRaw(data);
        const auto loaded = LoadAll();
        QVERIFY(!loaded.empty());
        QCOMPARE(loaded.back().SetName, std::string("MXOTHER"));
        QCOMPARE(loaded.back().Obj->Decimal, 42);
        QCOMPARE(loaded.back().Obj->Denom, QStringLiteral("end"));
    }
};

// Provides main without a GUI application; the moc include is needed because the Q_OBJECT class is
// defined in this .cpp.
QTEST_GUILESS_MAIN(TestFLFile)
#include "tst_flfile.moc"
