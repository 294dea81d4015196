/*
 * Plugs the instruments into Qt's accessibility system through a factory that wraps every
 * TMXElement in a TInstrumentAccessible. The wrapper's role comes from RoleOf by ElementType. Its
 * name, value and description texts are built from InstrumentKindName and InstrumentValueText. For
 * the button and the string sender, the press action is forwarded to the inner QPushButton.
 * InstrumentValueText picks the value by casting to each instrument type in turn, and returns
 * nothing while the edit panel is active.
 */
#include "app/uAccessibleInstruments.h"

#include "app/uEditMode.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uChartPoints.h"
#include "instruments/uMXAnalogDisp.h"
#include "instruments/uMXButton.h"
#include "instruments/uMXFileRec.h"
#include "instruments/uMXMultiTimeChart.h"
#include "instruments/uMXNumericDisp.h"
#include "instruments/uMXRemoteLabel.h"
#include "instruments/uMXStringSend.h"
#include "instruments/uMXTimeChart.h"
#include "instruments/uMXXYChart.h"
#include "instruments/uMXled.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLocale>
#include <QPushButton>

#include <cmath>

namespace {

// NaN becomes an empty string, so WithUnit adds no bare unit and callers skip the value. Other
// values are written in the user's locale with up to 6 significant digits, e.g. 8.2 reads "8,2" in
// a German locale.
QString Number(double V) {
    return std::isnan(V) ? QString() : QLocale().toString(V, 'g', 6);
}

// An empty value or an empty unit returns the value unchanged; only when both are present is the
// unit joined after a space.
QString WithUnit(const QString& Value, const QString& Unit) {
    if (Value.isEmpty() || Unit.isEmpty()) return Value;
    return Value + QLatin1Char(' ') + Unit;
}

// The newest point of each curve shown; several curves are named.
QString ChartValue(const TMXChartBase& C) {
    // The visible curves are counted first because the count decides whether each part is prefixed
    // with its curve number.
    QStringList parts;
    int shown = 0;
    for (int i = 0; i < C.Chart->CurveCount(); ++i)
        shown += C.Chart->CurveVisible(i) ? 1 : 0;
    for (int i = 0; i < C.Chart->CurveCount(); ++i) {
        const TPointStore& p = C.Chart->Points(i);
        if (!C.Chart->CurveVisible(i) || p.empty()) continue;
        // The last stored point is taken as the newest; only its y value is read.
        const QString v = WithUnit(Number(p[p.size() - 1].y()), C.GetUnit());
        if (v.isEmpty()) continue;
        // With two visible curves at 1.5 and 2 and unit "V", a German locale gives "Messkurve1 1,5
        // V; Messkurve2 2 V". The number is the curve's index among all curves plus one, so a
        // hidden curve leaves a gap in the numbering.
        parts << (shown > 1 ? QStringLiteral("Messkurve%1 %2").arg(i + 1).arg(v) : v);
    }
    return parts.join(QStringLiteral("; "));
}

// The press a screen reader offers: the button as a click, the string sender its send arrow.
QPushButton* PressTarget(QWidget* W) {
    // Only these two instrument types offer a press; every other instrument gets null and so gets
    // no press action.
    if (auto* b = dynamic_cast<TMXButton*>(W)) return b->PushButton;
    if (auto* s = dynamic_cast<TMXStringSend*>(W)) return s->SendButton;
    return nullptr;
}

// Kinds not listed here, such as the numeric display and the remote label, are reported as static
// text.
QAccessible::Role RoleOf(int Kind) {
    switch (Kind) {
    case TMXAnalogDisp::Kind:
        return QAccessible::Dial;
    case TMXTimeChart::Kind:
    case TMXMultiTimeChart::Kind:
    case TMXXYChart::Kind:
        return QAccessible::Chart;
    case TMXButton::Kind:
        return QAccessible::Button;
    case TMXled::Kind:
        return QAccessible::Indicator;
    case TMXStringSend::Kind:
    case TMXFileRec::Kind:
        return QAccessible::Grouping;
    default:
        return QAccessible::StaticText;
    }
}

// Wraps one instrument and keeps it as a typed pointer, so the text functions can pass it straight
// to the free helpers.
class TInstrumentAccessible : public QAccessibleWidget {
public:
    explicit TInstrumentAccessible(TMXElement* E)
        : QAccessibleWidget(E, RoleOf(E->ElementType)), Element(E) {}

    // The Name joins the trimmed denomination (left out when blank), the kind and the value (left
    // out when empty) with ", ". A button with no denomination is therefore just "Taster", since
    // it has no value text.
    QString text(QAccessible::Text T) const override {
        switch (T) {
        case QAccessible::Name: {
            QStringList parts;
            if (!Element->GetDenom().trimmed().isEmpty()) parts << Element->GetDenom().trimmed();
            parts << InstrumentKindName(*Element);
            const QString value = InstrumentValueText(*Element);
            if (!value.isEmpty()) parts << value;
            return parts.join(QStringLiteral(", "));
        }
        case QAccessible::Value:
            return InstrumentValueText(*Element);
        case QAccessible::Description:
            return InstrumentKindName(*Element);
        default:
            return QAccessibleWidget::text(T);
        }
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // The press action is put first and added only once, even if the base class already lists
        // it.
        if (PressTarget(Element) && !names.contains(pressAction())) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& Action) override {
        QPushButton* target = PressTarget(Element);
        if (Action == pressAction() && target) {
            // On a disabled target the press is consumed without clicking and is not passed on to
            // the base class.
            if (target->isEnabled()) target->click();
            return;
        }
        QAccessibleWidget::doAction(Action);
    }

private:
    TMXElement* Element;
};

// Qt calls this for objects that need an interface. Objects that are not instruments get null, so
// Qt uses its other factories or its default for them.
QAccessibleInterface* Factory(const QString&, QObject* O) {
    if (auto* e = qobject_cast<TMXElement*>(O)) return new TInstrumentAccessible(e);
    return nullptr;
}

} // namespace

void InstallInstrumentAccessibility() {
    // A function-local static is initialised only once, so repeated calls install the factory a
    // single time; the comma operator yields the bool to store.
    static const bool installed = (QAccessible::installFactory(Factory), true);
    (void)installed;
}

// Any ElementType not listed here is named "Instrument".
QString InstrumentKindName(const TMXElement& E) {
    switch (E.ElementType) {
    case TMXAnalogDisp::Kind:
        return QStringLiteral("Analoganzeige");
    case TMXNumericDisp::Kind:
        return QStringLiteral("Digitalanzeige");
    case TMXTimeChart::Kind:
        return QStringLiteral("Zeitdiagramm");
    case TMXMultiTimeChart::Kind:
        return QStringLiteral("Mehrfach-Zeitdiagramm");
    case TMXRemoteLabel::Kind:
        return QStringLiteral("Fernanzeige");
    case TMXStringSend::Kind:
        return QStringLiteral("Zeichenausgabe");
    case TMXButton::Kind:
        return QStringLiteral("Taster");
    case TMXled::Kind:
        return QStringLiteral("Leuchtdiode");
    case TMXFileRec::Kind:
        return QStringLiteral("Dateischreiber");
    case TMXXYChart::Kind:
        return QStringLiteral("XY-Diagramm");
    default:
        return QStringLiteral("Instrument");
    }
}

QString InstrumentValueText(const TMXElement& E) {
    // On the edit page the instruments stand still: their layout is what counts there.
    if (EditPanel && EditPanel->Active) return {};
    if (auto* a = dynamic_cast<const TMXAnalogDisp*>(&E))
        return WithUnit(Number(a->GetValue()), a->GetUnit());
    if (auto* n = dynamic_cast<const TMXNumericDisp*>(&E)) {
        // The numeric display's value is read from its visible label, so the spoken number matches
        // the display's formatting. The unit is appended only when the label does not already show
        // it.
        const QString shown = n->ValueLabel->text();
        return n->GetShowUnit() ? shown : WithUnit(shown, n->GetUnit());
    }
    if (auto* c = dynamic_cast<const TMXChartBase*>(&E)) return ChartValue(*c);
    if (auto* r = dynamic_cast<const TMXRemoteLabel*>(&E))
        return QString::fromStdString(r->GetText());
    if (auto* s = dynamic_cast<const TMXStringSend*>(&E)) return s->GetEditText();
    if (auto* l = dynamic_cast<const TMXled*>(&E))
        return l->ShowsLit() ? QStringLiteral("an") : QStringLiteral("aus");
    if (auto* f = dynamic_cast<const TMXFileRec*>(&E)) {
        // A recorder problem takes precedence over the open state and is read out with its text.
        if (!f->GetProblem().isEmpty()) return QStringLiteral("Fehler: ") + f->GetProblem();
        return f->IsFileOpen() ? QStringLiteral("zeichnet auf") : QStringLiteral("aus");
    }
    // Instruments not matched above, such as the button, have no value text.
    return {};
}
