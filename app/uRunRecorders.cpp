/*
 * Builds the run page's recorder label by scanning the element list for file recorders on each
 * display refresh and whenever the page is shown. Each recorder is counted at most once: as
 * failing if it reports a problem, otherwise as active if its file is open. Each also adds one
 * tooltip line from RecorderLine, and Summary turns the two counts into the label text.
 */
#include "app/uRunRecorders.h"

#include "instruments/uMXFileRec.h"
#include "ports/uPortHealth.h"

#include <QDir>
#include <QStringList>

TRunRecorderLine::TRunRecorderLine(QWidget* Parent) : QLabel(Parent) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(64, 64, 64));
    setPalette(p);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The display refresh, a connect and a disconnect.
    connect(HealthNotifier(), &THealthNotifier::Refresh, this, &TRunRecorderLine::Refresh);
}

QString TRunRecorderLine::Summary(int Active, int Failing) {
    QStringList parts;
    // Zero counts are left out: (2, 0) gives 'Aufzeichnung: 2 aktiv', and (0, 0) gives
    // 'Aufzeichnung: aus'.
    if (Active > 0) parts << QStringLiteral("%1 aktiv").arg(Active);
    if (Failing > 0) parts << QStringLiteral("%1 Fehler").arg(Failing);
    if (parts.isEmpty()) parts << QStringLiteral("aus");
    return QStringLiteral("Aufzeichnung: ") + parts.join(QStringLiteral(", "));
}

QString TRunRecorderLine::RecorderLine(const TMXFileRec& R) {
    QString name = R.GetDenom();
    // A recorder without a name but with a source is shown as '=' followed by that source.
    if (name.isEmpty() && !R.GetSource().isEmpty()) name = QLatin1Char('=') + R.GetSource();
    QString line = QStringLiteral("Dateischreiber");
    if (!name.isEmpty()) line += QStringLiteral(" „%1“").arg(name);
    line += QStringLiteral(": ") + QDir::toNativeSeparators(R.RecordPath());
    // A problem is reported even when the file is open.
    const QString problem = R.GetProblem();
    if (!problem.isEmpty())
        line += QStringLiteral(" – Fehler: ") + problem;
    else if (R.IsFileOpen())
        line += QStringLiteral(" – zeichnet auf");
    else
        line += QStringLiteral(" – aus");
    return line;
}

void TRunRecorderLine::Refresh() {
    int active = 0, failing = 0, count = 0;
    QStringList lines;
    for (TElementInput* e : ElementList.Items) {
        const auto* r = dynamic_cast<const TMXFileRec*>(e);
        if (!r) continue;
        ++count;
        if (!r->GetProblem().isEmpty())
            ++failing;
        else if (r->IsFileOpen())
            ++active;
        lines << RecorderLine(*r);
    }
    // A project without recorders gets an empty label, unlike one whose recorders are all off.
    const QString text = count ? Summary(active, failing) : QString();
    if (text != this->text()) setText(text);
    const QString tip = lines.join(QLatin1Char('\n'));
    if (tip != toolTip()) setToolTip(tip);
}

void TRunRecorderLine::showEvent(QShowEvent* e) {
    // A recorder may have been added, deleted or given another file on the edit page.
    Refresh();
    QLabel::showEvent(e);
}
