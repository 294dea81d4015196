// The table of a session span: both layouts byte for byte against the fixtures, written by the
// export's writer thread into a real file; cancelling leaves nothing; numbers ignore the locale.
#include "session/replay/uSessionCsv.h"
#include "session/replay/uSessionExport.h"
#include "support/MemorySessionRows.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// 2026-12-15 07:00:00 UTC; the test runs with TZ=UTC.
constexpr std::int64_t Start = 1797318000000;

std::shared_ptr<TMemorySessionRows> Sample() {
    auto s = std::make_shared<TMemorySessionRows>();
    s->Start = Start;
    s->Number(0, 5, 12.3);
    s->Text(0, 7, "an;aus");
    s->Number(100, 11, 99); // not chosen
    s->Number(1250000, 5, 1.5e20);
    s->Number(1250000, 9, -0.001);
    s->Number(2000500, 5, 3);
    s->Text(2000500, 7, "sagt \"ja\"");
    s->Number(3000000, 5, 4); // after the span
    s->Names[5] = {QStringLiteral("Temperatur"), QStringLiteral("Kessel")};
    s->Names[7] = {QStringLiteral("Zustand")};
    return s;
}

QByteArray Fixture(const char* Name) {
    QFile f(QStringLiteral(MELDRIX_REPLAY_FIXTURES "/") + QLatin1String(Name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Runs an export into Path through a plain file; the table is written whole or not at all.
bool Export(const std::shared_ptr<TMemorySessionRows>& Rows, TCsvLayout Layout, const QString& Path,
            bool CancelAtOnce = false) {
    auto file = std::make_shared<QFile>(Path + QStringLiteral(".part"));
    if (!file->open(QIODevice::WriteOnly)) return false;
    TSessionExportJob job;
    job.Rows = Rows;
    for (int c : {5, 7, 9})
        job.Columns.push_back({c, Rows->InstrumentNames(c)});
    job.Layout = Layout;
    job.FromUs = 0;
    job.ToUs = 2000500;
    // A cancel at once is seen before the table ends: the first block waits for it.
    auto cancelled = std::make_shared<std::atomic<bool>>(!CancelAtOnce);
    job.Write = [file, cancelled](const char* D, std::size_t N) {
        while (!cancelled->load())
            std::this_thread::yield();
        return file->write(D, qint64(N)) == qint64(N);
    };
    job.End = [file, Path](bool Keep) {
        file->close();
        if (!Keep) return file->remove();
        QFile::remove(Path);
        return file->rename(Path);
    };
    TSessionExport e(std::move(job));
    if (CancelAtOnce) {
        e.Cancel();
        cancelled->store(true);
    }
    e.Wait();
    return e.Done() && e.Ok();
}

} // namespace

class TestSessionCsv : public QObject {
    Q_OBJECT
private slots:
    void layouts_data() {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("fixture");
        QTest::newRow("Excel (Deutsch)") << int(TCsvLayout::German) << "span_excel_de.csv";
        QTest::newRow("International")
            << int(TCsvLayout::International) << "span_international.csv";
    }
    void layouts() {
        QFETCH(int, layout);
        QFETCH(QString, fixture);
        // The system's separator must not leak into either layout.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("span.csv"));
        QVERIFY(Export(Sample(), TCsvLayout(layout), path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray want = Fixture(qPrintable(fixture));
        QVERIFY(!want.isEmpty());
        QCOMPARE(f.readAll(), want);
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
        QLocale::setDefault(QLocale::c());
    }

    void cancelledLeavesNoFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("span.csv"));
        // More than one block of the table, so that the export is still running when cancelled.
        auto rows = std::make_shared<TMemorySessionRows>();
        rows->Start = Start;
        for (int i = 0; i < 100000; ++i)
            rows->Number(std::int64_t(i) * 20, 5, i);
        QVERIFY(!Export(rows, TCsvLayout::German, path, true));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
    }

    // German headers: the instruments' names and the channel; a channel no instrument used
    // keeps only its number.
    void columnTitles_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("title");
        QTest::newRow("none") << QStringList() << "#12";
        QTest::newRow("one") << QStringList{"Druck"} << "Druck (#12)";
        QTest::newRow("two, one twice")
            << QStringList{"Druck", " Druck ", "Pumpe"} << "Druck, Pumpe (#12)";
    }
    void columnTitles() {
        QFETCH(QStringList, names);
        QFETCH(QString, title);
        QCOMPARE(TSessionCsv::ColumnTitle({12, names}), title);
    }

    // Times are floored to the millisecond: a value never shows a later time than it came.
    void times_data() {
        QTest::addColumn<qint64>("us");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("seconds");
        QTest::newRow("start") << qint64(0) << "2026-12-15T07:00:00.000"
                               << "0,000";
        QTest::newRow("under a ms") << qint64(999) << "2026-12-15T07:00:00.000"
                                    << "0,000";
        QTest::newRow("a day on") << qint64(86400000000LL + 61001999) << "2026-12-16T07:01:01.001"
                                  << "86461,001";
    }
    void times() {
        QFETCH(qint64, us);
        QFETCH(QString, local);
        QFETCH(QString, seconds);
        TSessionCsv csv(TCsvLayout::German, Start, {});
        QCOMPARE(QString::fromStdString(csv.LocalTime(us)), local);
        QCOMPARE(QString::fromStdString(csv.Seconds(us)), seconds);
    }
};

QTEST_GUILESS_MAIN(TestSessionCsv)
#include "tst_sessioncsv.moc"
