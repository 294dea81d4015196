#pragma once
// Helpers of the chart export tests: a driver that answers the modal dialogs in turn, an
// exported table read back, the chart's right-click menu, and the fixture every test starts from.

#include "support/ProgramTestSupport.h"

#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uTabBar.h"
#include "instruments/charts/uChartExport.h"
#include "instruments/charts/uChartInstrument.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uChartPoints.h"
#include "instruments/uMXMultiTimeChart.h"
#include "instruments/uMXTimeChart.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <memory>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporttest {

// Answers the modal dialogs one after another as they come up.
class TDialogDriver {
public:
    using TStep = std::function<void(QWidget*)>;
    TDialogDriver() {
        Timer.setInterval(10);
        QObject::connect(&Timer, &QTimer::timeout, [this] { Poll(); });
        Timer.start();
    }
    void Then(TStep S) { Steps.push_back(std::move(S)); }
    bool AllDone() const { return Steps.empty(); }

    // The file dialog takes Path.
    void PickFile(const QString& Path, QStringList* Filters = nullptr, QString* Offered = nullptr) {
        Then([Path, Filters, Offered](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            QVERIFY(d);
            if (Filters) *Filters = d->nameFilters();
            if (Offered)
                if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    *Offered = name->text();
            d->selectFile(Path);
            if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(Path);
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        });
    }
    // The choice of range and layout.
    void Choose(bool Visible, bool Csv) {
        Then([Visible, Csv](QWidget* w) {
            QCOMPARE(w->objectName(), QStringLiteral("exportChoice"));
            w->findChild<QRadioButton*>(Visible ? QStringLiteral("visibleRange")
                                                : QStringLiteral("wholeRecording"))
                ->setChecked(true);
            w->findChild<QCheckBox*>(QStringLiteral("csvFile"))->setChecked(Csv);
            QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
        });
    }

    // A message box: its text into Shown, then the button with this text.
    void Answer(const QString& Button, QStringList* Shown = nullptr) {
        Then([Button, Shown](QWidget* w) {
            auto* b = qobject_cast<QMessageBox*>(w);
            QVERIFY(b);
            if (Shown) *Shown << b->text();
            for (QAbstractButton* k : b->buttons())
                if (k->text().remove(QLatin1Char('&')) == Button) {
                    k->click();
                    return;
                }
            QFAIL(qPrintable(QStringLiteral("no button ") + Button));
        });
    }
    void Reject() {
        Then([](QWidget* w) { QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection); });
    }

private:
    void Poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w->property("answered").toBool() || Steps.empty()) return;
        w->setProperty("answered", true);
        TStep s = Steps.front();
        Steps.pop_front();
        s(w);
    }
    QTimer Timer;
    std::deque<TStep> Steps;
};

inline double Number(QString Text) {
    Text.replace(QLatin1Char(','), QLatin1Char('.'));
    const QByteArray b = Text.toLatin1();
    double v = std::numeric_limits<double>::quiet_NaN();
    auto r = std::from_chars(b.constData(), b.constData() + b.size(), v);
    if (r.ec != std::errc() || r.ptr != b.constData() + b.size())
        return std::numeric_limits<double>::quiet_NaN();
    return v;
}

inline bool Near(double A, double B) {
    return std::abs(A - B) <= 1e-13 * std::max(1.0, std::abs(B));
}

inline QStringList FileLines(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    if (!all.endsWith("\r\n")) return {QStringLiteral("<no CR LF at the end>")};
    QStringList lines = QString::fromUtf8(all).split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

struct TTable {
    QStringList Head;
    std::vector<std::vector<QPointF>> Curves; // the non-empty cells of each column
    QString Problem;
};

// The column names of a head line: a name in quotes may hold the separator, "" is one quote.
inline QStringList HeadCells(const QString& Line, QChar S) {
    QStringList cells{QString()};
    bool quoted = false;
    for (int i = 0; i < Line.size(); ++i) {
        const QChar c = Line[i];
        if (c == QLatin1Char('"')) {
            if (quoted && i + 1 < Line.size() && Line[i + 1] == QLatin1Char('"'))
                cells.last() += Line[++i];
            else
                quoted = !quoted;
        } else if (c == S && !quoted) {
            cells << QString();
        } else {
            cells.last() += c;
        }
    }
    return cells;
}

// Reads an exported file back: "sep=;" and the trailing ";" in the csv layout, the column names,
// then one row per line; every cell a number with the decimal separator Sep, or empty.
inline TTable ReadTable(const QString& Path, bool Csv, QChar Sep) {
    TTable t;
    QStringList lines = FileLines(Path);
    if (Csv) {
        if (lines.isEmpty() || lines.takeFirst() != QStringLiteral("sep=;")) {
            t.Problem = QStringLiteral("no sep line");
            return t;
        }
    }
    if (lines.isEmpty()) {
        t.Problem = QStringLiteral("no head");
        return t;
    }
    const QChar s = Csv ? QLatin1Char(';') : QLatin1Char(' ');
    const QChar other = Sep == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    for (QString line : lines) {
        if (Csv) {
            if (!line.endsWith(s)) {
                t.Problem = QStringLiteral("no ; at the end: ") + line;
                return t;
            }
            line.chop(1);
        }
        const QStringList cells = t.Head.isEmpty() ? HeadCells(line, s) : line.split(s);
        if (t.Head.isEmpty()) {
            t.Head = cells;
            t.Curves.resize(std::size_t(cells.size() - 1));
            continue;
        }
        if (cells.size() != t.Head.size() || line.contains(other)) {
            t.Problem = QStringLiteral("bad row: ") + line;
            return t;
        }
        const double time = Number(cells[0]);
        for (int c = 1; c < cells.size(); ++c)
            if (!cells[c].isEmpty())
                t.Curves[std::size_t(c - 1)].push_back({time, Number(cells[c])});
    }
    return t;
}

// The stored points of a curve within T0..T1, without those that have no value.
inline std::vector<QPointF> Stored(const TPointStore& S, double T0 = -INFINITY,
                                   double T1 = INFINITY) {
    std::vector<QPointF> r;
    for (std::size_t i = 0; i < S.size(); ++i)
        if (S[i].x() >= T0 && S[i].x() <= T1 && !std::isnan(S[i].y())) r.push_back(S[i]);
    return r;
}

inline bool Same(const std::vector<QPointF>& A, const std::vector<QPointF>& B) {
    if (A.size() != B.size()) return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (!Near(A[i].x(), B[i].x()) || !Near(A[i].y(), B[i].y())) return false;
    return true;
}

// The chart's menu that a right-click into the window over the chart's middle opens, or null
// (on the edit page the click lands on the overlay).
inline QMenu* RightClick(TTimePlot* Plot) {
    const QPoint global = Plot->mapToGlobal(Plot->rect().center());
    QWidget* top = Plot->window();
    QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, top->mapFromGlobal(global));
    for (QMenu* m : Plot->findChildren<QMenu*>())
        if (m->isVisible()) return m;
    return nullptr;
}

inline QStringList Texts(QMenu* M) {
    QStringList t;
    for (QAction* a : M->actions())
        t << a->text();
    return t;
}

inline void Trigger(QMenu* M, const QString& Text) {
    for (QAction* a : M->actions())
        if (a->text() == Text) {
            M->close();
            a->trigger();
            return;
        }
    QFAIL("no such entry");
}

// What every export test starts from: an empty sheet on the edit page, a temporary folder, the C
// locale; charts placed where a right click reaches them.
struct TExportFixture {
    std::unique_ptr<QTemporaryDir> tmp;
    QString path(const QString& Name) const { return tmp->filePath(Name); }

    void Reset() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        TabBar->Select(1);
        // Hidden inputs go with their chart.
        for (int i = ElementList.Count() - 1; i >= 0; i = std::min(i - 1, ElementList.Count() - 1))
            if (!ElementList[i]->SubInput) delete dynamic_cast<TMXElement*>(ElementList[i]);
        QCOMPARE(ElementList.Count(), 0);
        QLocale::setDefault(QLocale::c());
    }
    TMXTimeChart* NewChart() {
        TMXTimeChart* c = TMXTimeChart::AddNew();
        c->SetLeft(10);
        c->SetTop(10);
        return c;
    }
    TMXMultiTimeChart* NewMultiChart() {
        TMXMultiTimeChart* c = TMXMultiTimeChart::AddNew();
        c->SetLeft(10);
        c->SetTop(230);
        return c;
    }
    static TExportOptions AllCurves(const TTimePlot& P, const QStringList& Names) {
        TExportOptions o;
        for (int i = 0; i < P.CurveCount(); ++i)
            if (P.CurveVisible(i)) o.Curves.push_back(i);
        o.Names = Names;
        return o;
    }
};

} // namespace exporttest
