// A curve whose older points live in the session's file: its reduction, its points, its drawing
// and its export are those of the same curve kept wholly in memory, and its memory stays small.

#include "instruments/charts/uChartExport.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uChartPager.h"
#include "instruments/model/uChartPoints.h"
#include "session/uSessionReader.h"
#include "session/uSessionStore.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>

namespace {
constexpr std::size_t Chunk = TPointStore::ChunkSize;

TSessionStore::TOptions Quick() {
    TSessionStore::TOptions o;
    o.CommitInterval = 50;
    o.MinFreeBytes = 0;
    return o;
}

// Points every 10 ms with few distinct values (many ties), single gaps, a gap over whole pages
// and one across a chunk's end.
QPointF Sample(std::size_t i, QRandomGenerator& Rnd) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double v = double(Rnd.bounded(7)) - 3;
    if ((i >= 40'000 && i < 52'000) || (i >= 2 * Chunk - 300 && i < 2 * Chunk + 700) ||
        Rnd.bounded(5000) == 0)
        v = nan;
    return {double(i) * 0.01, v};
}

// The same points, kept the two ways.
struct TTwoStores {
    TPointStore Plain, Paged;
    void Fill(TChartPager& Pager, std::size_t N) {
        Paged.UsePager(&Pager, QStringLiteral("Kessel"), 0);
        QRandomGenerator rnd(11);
        for (std::size_t i = 0; i < N; ++i) {
            const QPointF p = Sample(i, rnd);
            Plain.push_back(p);
            Paged.push_back(p);
        }
    }
};

bool Same(const QPointF& A, const QPointF& B) {
    return A.x() == B.x() && (std::isnan(A.y()) ? std::isnan(B.y()) : A.y() == B.y());
}

QString Differ(const QList<QPointF>& A, const QList<QPointF>& B) {
    if (A.size() != B.size())
        return QStringLiteral("%1 points, not %2").arg(B.size()).arg(A.size());
    for (qsizetype i = 0; i < A.size(); ++i)
        if (!Same(A[i], B[i]))
            return QStringLiteral("point %1: (%2, %3), not (%4, %5)")
                .arg(i)
                .arg(B[i].x())
                .arg(B[i].y())
                .arg(A[i].x())
                .arg(A[i].y());
    return {};
}

// Until the pager's writer has committed the first N points of the curve Key.
bool WaitDurable(const TSessionStore& S, std::uint32_t Key, std::uint64_t N) {
    QDeadlineTimer d(20000);
    while (S.Durable(Key) < N) {
        if (d.hasExpired()) return false;
        QThread::msleep(2);
    }
    return true;
}

QByteArray ReadAll(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TstChartPaging : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    std::unique_ptr<TSessionStore> Session;

    int Files = 0;

    // A fresh session file; its curves' keys count from 1 in the order they are opened.
    TSessionStore& OpenSession() {
        Session = std::make_unique<TSessionStore>();
        const bool ok =
            Session->Open(Dir.filePath(QStringLiteral("s%1.sqlite").arg(++Files)), {}, Quick());
        if (!ok) qWarning() << Session->Problem();
        return *Session;
    }

private slots:
    void cleanup() {
        SessionChartPager = nullptr;
        Session.reset();
    }

    // Ranges and widths over a store whose first chunks are out of memory: column edges
    // inside released pages and blocks, columns of a few points and of several chunks, gaps,
    // a range across the released and the kept points, ranges beyond either end.
    void reductionEqualsInMemory_data() {
        QTest::addColumn<double>("t0");
        QTest::addColumn<double>("t1");
        QTest::addColumn<double>("pixels");
        QTest::addColumn<double>("offset");
        QTest::newRow("whole") << 0.0 << 3300.0 << 997.0 << 0.3;
        QTest::newRow("columns of a few chunks") << 0.0 << 3300.0 << 3.0 << 0.0;
        QTest::newRow("edges inside released pages") << 123.457 << 1718.28 << 811.0 << 0.4;
        QTest::newRow("a few points per column") << 777.001 << 790.5 << 600.0 << 0.7;
        QTest::newRow("single points") << 1000.003 << 1000.2 << 900.0 << 0.0;
        QTest::newRow("the gap across a chunk's end") << 1306.0 << 1330.0 << 250.0 << 0.5;
        QTest::newRow("released to kept") << 1500.0 << 3100.0 << 1280.0 << 0.2;
        QTest::newRow("before the start") << -50.0 << 20.0 << 100.0 << 0.0;
        QTest::newRow("beyond the end") << 3000.0 << 9000.0 << 11.0 << 0.0;
    }
    void reductionEqualsInMemory() {
        QFETCH(double, t0);
        QFETCH(double, t1);
        QFETCH(double, pixels);
        QFETCH(double, offset);
        TSessionStore& session = OpenSession();
        TTwoStores s;
        s.Fill(session, 5 * Chunk + 1234);
        QVERIFY(WaitDurable(session, 1, 5 * Chunk));
        s.Paged.Release();
        QCOMPARE(s.Paged.ReleasedChunks(), std::size_t(5 - TPointStore::KeptChunks));

        TColumnReducer plain, paged;
        plain.Rebuild(s.Plain, t0, t1, pixels, offset);
        paged.Rebuild(s.Paged, t0, t1, pixels, offset);
        QCOMPARE(paged.ColumnCount(), plain.ColumnCount());
        QCOMPARE(paged.BeforeIndex(), plain.BeforeIndex());
        QCOMPARE(paged.AfterIndex(), plain.AfterIndex());
        const QString d = Differ(plain.Points(s.Plain), paged.Points(s.Paged));
        QVERIFY2(d.isEmpty(), qPrintable(d));
        QVERIFY(plain.PointCount() > 1);
        // Taken in point by point, a paged store gives the same.
        TColumnReducer grown;
        TPointStore empty;
        grown.Rebuild(empty, t0, t1, pixels, offset);
        grown.Extend(s.Paged);
        const QString g = Differ(plain.Points(s.Plain), grown.Points(s.Paged));
        QVERIFY2(g.isEmpty(), qPrintable(g));
    }

    // Released points read back as they were; the searches find the same places.
    void pointsReadBack() {
        TSessionStore& session = OpenSession();
        TTwoStores s;
        s.Fill(session, 4 * Chunk + 99);
        QVERIFY(WaitDurable(session, 1, 4 * Chunk));
        s.Paged.Release();
        QVERIFY(s.Paged.ReleasedChunks() >= 2);
        QVERIFY(!s.Paged.InMemory(0) && s.Paged.InMemory(s.Paged.size() - 1));
        for (std::size_t i = 0; i < s.Plain.size(); i += 7)
            QVERIFY2(Same(s.Plain[i], s.Paged[i]), qPrintable(QString::number(i)));
        for (double t : {-1.0, 0.0, 0.005, 12.34, 655.35, 655.36, 1310.7, 2000.0, 5000.0}) {
            QCOMPARE(s.Paged.LowerBound(t), s.Plain.LowerBound(t));
            QCOMPARE(s.Paged.UpperBound(t), s.Plain.UpperBound(t));
        }
    }

    // A day's curve would hold 138 MB; paged, it keeps the chunk being filled, the last full
    // one and its summaries. A pager that holds nothing durable yet keeps everything.
    void memoryReleased() {
        TSessionStore& session = OpenSession();
        TPointStore plain, paged;
        paged.UsePager(&session, QStringLiteral("Kessel"), 0);
        constexpr std::size_t n = 24 * Chunk;
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF p(double(i) * 0.01, std::sin(double(i) * 1e-3));
            plain.push_back(p);
            paged.push_back(p);
        }
        QVERIFY(WaitDurable(session, 1, n));
        paged.Release();
        QCOMPARE(paged.ReleasedChunks(), std::size_t(24 - TPointStore::KeptChunks));
        QVERIFY(plain.MemoryBytes() > n * sizeof(QPointF));
        const std::size_t kept = (TPointStore::KeptChunks + 1) * Chunk * sizeof(QPointF);
        QVERIFY2(paged.MemoryBytes() < kept + kept / 4,
                 qPrintable(QString::number(paged.MemoryBytes())));
        QVERIFY(Same(paged[n - 1], plain[n - 1]));

        // Nothing durable: nothing released.
        struct THolding : TChartPager {
            std::uint32_t OpenCurve(const QString&, int) override { return 1; }
            void StoreChunk(std::uint32_t, std::uint64_t, const QPointF*, std::size_t) override {}
            std::uint64_t Durable(std::uint32_t) const override { return 0; }
            bool LoadPoints(std::uint32_t, std::uint64_t, std::size_t, QPointF*) const override {
                return false;
            }
            void CloseCurve(std::uint32_t) override {}
        } holding;
        TPointStore held;
        held.UsePager(&holding, QStringLiteral("Kessel"), 0);
        for (std::size_t i = 0; i < 4 * Chunk; ++i)
            held.push_back({double(i), 1.0});
        QCOMPARE(held.ReleasedChunks(), std::size_t(0));
        QVERIFY(held.InMemory(0));
    }

    // The partly filled last chunk goes to the file when the curve is cleared.
    void clearHandsTheRest() {
        TSessionStore& session = OpenSession();
        TPointStore s;
        s.UsePager(&session, QStringLiteral("Kessel"), 2);
        for (std::size_t i = 0; i < Chunk + 500; ++i)
            s.push_back({double(i), double(i % 13)});
        s.clear();
        const QString path = session.FileName();
        session.Close();
        TSessionReader r;
        QVERIFY2(r.Open(path), qPrintable(r.Problem()));
        const auto curves = r.Curves();
        QCOMPARE(curves.size(), std::size_t(1));
        QCOMPARE(curves[0].Chart, QStringLiteral("Kessel"));
        QCOMPARE(curves[0].Curve, 2);
        QCOMPARE(curves[0].Points, std::uint64_t(Chunk + 500));
        QPointF back[3];
        QVERIFY(r.LoadPoints(curves[0].Key, Chunk + 497, 3, back));
        QCOMPARE(back[2], QPointF(double(Chunk + 499), double((Chunk + 499) % 13)));
    }

    // The chart takes the session's pager at its first point; looking back into released
    // chunks draws what the chart in memory draws, and the export writes the same bytes.
    void chartDrawsAndExportsTheSame() {
        TSessionStore& session = OpenSession();
        TTimePlot plain(2, nullptr), paged(2, nullptr);
        for (TTimePlot* p : {&plain, &paged}) {
            p->resize(640, 360);
            p->SetValueRange(-4, 4);
            p->CreateView();
        }
        QRandomGenerator rnd(3);
        constexpr std::size_t n = 3 * Chunk + 777;
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF a = Sample(i, rnd);
            const QPointF b(a.x() + 0.005, double(rnd.bounded(100)) * 0.25);
            plain.Append(0, a.x(), a.y());
            plain.Append(1, b.x(), b.y());
            SessionChartPager = &session;
            paged.Append(0, a.x(), a.y());
            paged.Append(1, b.x(), b.y());
            SessionChartPager = nullptr;
        }
        QVERIFY(WaitDurable(session, 1, 3 * Chunk) && WaitDurable(session, 2, 3 * Chunk));
        plain.Publish();
        paged.Publish();
        QVERIFY(paged.Points(0).Paged() && paged.Points(1).Paged());
        QVERIFY(paged.Points(0).ReleasedChunks() >= 1);
        for (auto [t0, t1] : {std::pair{0.0, 2000.0}, {400.3, 415.9}, {655.0, 656.0}}) {
            plain.SetView(t0, t1);
            paged.SetView(t0, t1);
            for (int c = 0; c < 2; ++c) {
                const QString d = Differ(plain.DrawnPoints(c), paged.DrawnPoints(c));
                QVERIFY2(d.isEmpty(), qPrintable(d));
            }
        }

        TExportOptions o;
        o.Curves = {0, 1};
        o.Names = {QStringLiteral("A"), QStringLiteral("B")};
        o.ShowAtOnce = std::size_t(-1);
        for (bool visible : {false, true}) {
            o.Visible = visible;
            o.TMin = 100.5;
            o.TMax = 1400.25;
            const QString a = Dir.filePath(QStringLiteral("plain.csv")),
                          b = Dir.filePath(QStringLiteral("paged.csv"));
            QVERIFY(ExportChartData(plain, o, a, nullptr).Ok);
            QVERIFY(ExportChartData(paged, o, b, nullptr).Ok);
            const QByteArray x = ReadAll(a), y = ReadAll(b);
            QVERIFY(x.size() > 100000);
            QVERIFY(x == y);
        }
    }
};

QTEST_MAIN(TstChartPaging)
#include "tst_chartpaging.moc"
