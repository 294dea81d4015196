/*
 * Fills the run page's health label from the ports' counters. Each refresh sums the commands
 * decoded and rejected over the ports that are counting. It feeds the decoded total to the rate
 * meter while connected and builds one tooltip line per port.
 */
#include "app/uRunHealth.h"

#include "core/uTerminal.h"
#include "ports/uPorts.h"

#include <QStringList>

#include <chrono>

TRunHealthLine::TRunHealthLine(QWidget* Parent) : QLabel(Parent) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(64, 64, 64));
    setPalette(p);
    connect(HealthNotifier(), &THealthNotifier::Refresh, this, &TRunHealthLine::RefreshNow);
}

void TRunHealthLine::RefreshNow() {
    using namespace std::chrono;
    Refresh(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TRunHealthLine::Refresh(qint64 NowMs) {
    std::uint64_t decoded = 0, rejected = 0;
    bool counting = false;
    QStringList perPort;
    for (TMXPort* p : TMXPort::PortList()) {
        // A port whose counters are not running adds nothing; with none running, the line stays
        // empty.
        if (!p->Health.Counting()) continue;
        counting = true;
        const TPortHealth::TFigures f = p->Health.Read();
        decoded += f.Decoded;
        rejected += f.Rejected();
        perPort << p->Caption() + QStringLiteral(": Befehle: ") + HealthText::Number(f.Decoded) +
                       QStringLiteral(" · verworfen: ") + HealthText::Number(f.Rejected());
    }
    // Without a terminal the line behaves as if disconnected.
    const bool connected = Terminal && Terminal->Connected;
    // The counters start again at each connect, and so does the rate.
    if (!connected)
        Meter.Clear();
    else
        Meter.Sample(NowMs, decoded);
    const QString text =
        counting ? HealthText::RunLine(connected ? Meter.Rate() : 0.0, rejected) : QString();
    // Text and tooltip are set only when they change, so an unchanged value is not set again on
    // every refresh.
    if (text != this->text()) setText(text);
    const QString tip = perPort.join(QLatin1Char('\n'));
    if (tip != toolTip()) setToolTip(tip);
}
