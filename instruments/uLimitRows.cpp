/*
 * Builds the limit rows of the property page and the limit keys of the settings set for any
 * instrument, reaching its TLimitWatch through a TWatchOf accessor, and links a watch to its
 * instrument's name and frame. The page's setters report each edit through NotifyEdit when the
 * object is a TElementInput; the setters FLKeys gives the settings set do not call it.
 * TFLEOptional lets a key be skipped on writing by a per-object predicate.
 */
#include "instruments/uLimitRows.h"

#include "core/uConvert.h"
#include "instruments/properties/uPropertyEditor.h"

namespace {

using MXAlarm::TWatchOf;

// A value that is written only while Shown says so (a project without limits saves as before).
// A copy and the undo history's texts, which give every value, take it as it is.
template <class Base, class V> class TFLEOptional : public Base {
public:
    TFLEOptional(std::string_view Key, TFLAccess<V> A, std::function<bool(TSaveable&)> S)
        : Base(Key, std::move(A)), Shown(std::move(S)) {}
    static void Create(std::string_view Key, TFLAccess<V> A, std::function<bool(TSaveable&)> S) {
        auto* v = new TFLEOptional(Key, std::move(A), std::move(S));
        v->AppendToLastSet();
    }
    bool Written(TSaveable& Obj) const override { return Shown(Obj); }

private:
    std::function<bool(TSaveable&)> Shown;
};
using TFLEOptionalReal = TFLEOptional<TFLEReal, double>;
using TFLEOptionalFlag = TFLEOptional<TFLEBool, bool>;

QString NumberText(double V) {
    return QString::fromStdString(RealToText(V));
}

// A limit as the page shows it: its number as text, and whether it is on.
TFLAccess<QString> LimitText(const TWatchOf& W, bool High) {
    return {[W, High](TSaveable& o) { return NumberText(High ? W(o).GetHigh() : W(o).GetLow()); },
            [W, High](TSaveable& o, QString v) {
                bool ok;
                const double d = TextToReal(v.toStdString(), ok);
                // Text that does not parse as a number leaves the limit unchanged.
                if (!ok) return;
                High ? W(o).SetHigh(d) : W(o).SetLow(d);
                // For an object that is not a TElementInput the cast gives null and no edit is
                // reported.
                if (auto* e = dynamic_cast<TElementInput*>(&o)) e->NotifyEdit();
            }};
}

TFLAccess<bool> LimitOn(const TWatchOf& W, bool High) {
    return {[W, High](TSaveable& o) { return High ? W(o).GetHighOn() : W(o).GetLowOn(); },
            [W, High](TSaveable& o, bool v) {
                High ? W(o).SetHighOn(v) : W(o).SetLowOn(v);
                if (auto* e = dynamic_cast<TElementInput*>(&o)) e->NotifyEdit();
            }};
}

TFLAccess<double> Hysteresis(const TWatchOf& W) {
    return {[W](TSaveable& o) { return W(o).GetHysteresis(); },
            [W](TSaveable& o, double v) {
                W(o).SetHysteresis(v);
                if (auto* e = dynamic_cast<TElementInput*>(&o)) e->NotifyEdit();
            }};
}

} // namespace

namespace MXAlarm {

void EERows(const TWatchOf& W) {
    EE::TextWithShow(QStringLiteral("Untergrenze"), QStringLiteral("Aktiv"), LimitText(W, false),
                     LimitOn(W, false));
    EE::TextWithShow(QStringLiteral("Obergrenze"), QStringLiteral("Aktiv"), LimitText(W, true),
                     LimitOn(W, true));
    EE::RealField(QStringLiteral("Hysterese"), Hysteresis(W), {0, 1e15});
}

void FLKeys(const TWatchOf& W) {
    // A limit is on by its flag; its value and the hysteresis are written only while it is.
    auto on = [W](bool High) -> TFLAccess<bool> {
        // Unlike the page's accessors above, these write without NotifyEdit.
        return {[W, High](TSaveable& o) { return High ? W(o).GetHighOn() : W(o).GetLowOn(); },
                [W, High](TSaveable& o, bool v) { High ? W(o).SetHighOn(v) : W(o).SetLowOn(v); }};
    };
    auto limit = [W](bool High) -> TFLAccess<double> {
        return {[W, High](TSaveable& o) { return High ? W(o).GetHigh() : W(o).GetLow(); },
                [W, High](TSaveable& o, double v) { High ? W(o).SetHigh(v) : W(o).SetLow(v); }};
    };
    auto lowOn = [W](TSaveable& o) { return W(o).GetLowOn(); };
    auto highOn = [W](TSaveable& o) { return W(o).GetHighOn(); };
    // A flag and its value share one predicate, so with the low limit off neither alarmLowOn nor
    // alarmLow is written.
    TFLEOptionalFlag::Create("alarmLowOn", on(false), lowOn);
    TFLEOptionalReal::Create("alarmLow", limit(false), lowOn);
    TFLEOptionalFlag::Create("alarmHighOn", on(true), highOn);
    TFLEOptionalReal::Create("alarmHigh", limit(true), highOn);
    // For example, a hysteresis of 0.5 with both limits off is not written.
    TFLEOptionalReal::Create(
        "alarmHysteresis",
        {[W](TSaveable& o) { return W(o).GetHysteresis(); },
         [W](TSaveable& o, double v) { W(o).SetHysteresis(v); }},
        [W](TSaveable& o) { return W(o).AnyLimit() && W(o).GetHysteresis() != 0; });
}

void Attach(TLimitWatch& W, TMXElement* Instrument, const QString& Kind,
            std::function<void(bool Red)> Show) {
    // Evaluated on each call, so it follows later renames: with an empty Denom, source "#5" and
    // Kind "Analoganzeige" it gives "Analoganzeige (#5)".
    W.Name = [Instrument, Kind] {
        if (!Instrument->GetDenom().isEmpty()) return Instrument->GetDenom();
        const QString src = Instrument->GetSource();
        return src.isEmpty() ? Kind : Kind + QStringLiteral(" (") + src + QLatin1Char(')');
    };
    // W is captured by reference, so the watch must stay at its address while Changed can be
    // called.
    W.Changed = [&W, Show = std::move(Show)] { Show(W.Alarmed()); };
}

} // namespace MXAlarm
