#include "instruments/uLimitRows.h"

#include "core/uConvert.h"
#include "instruments/properties/uPropertyEditor.h"

namespace {

using MXAlarm::TWatchOf;

// A real that is written only while Shown says so, and applied to a copy only then.
class TFLEOptionalReal : public TFLEReal {
public:
    TFLEOptionalReal(std::string_view Key, TFLAccess<double> A, std::function<bool(TSaveable&)> S)
        : TFLEReal(Key, std::move(A)), Shown(std::move(S)) {}
    static void Create(std::string_view Key, TFLAccess<double> A,
                       std::function<bool(TSaveable&)> S) {
        auto* v = new TFLEOptionalReal(Key, std::move(A), std::move(S));
        v->AppendToLastSet();
    }
    bool Written(TSaveable& Obj) const override { return Shown(Obj); }
    void ValueCopy(TSaveable& Target, TSaveable& Source) const override {
        if (Shown(Source)) TFLEReal::ValueCopy(Target, Source);
    }

private:
    std::function<bool(TSaveable&)> Shown;
};

QString NumberText(double V) {
    return QString::fromStdString(RealToText(V));
}

// A limit as the page shows it: its number as text, and whether it is on.
TFLAccess<QString> LimitText(const TWatchOf& W, bool High) {
    return {[W, High](TSaveable& o) { return NumberText(High ? W(o).GetHigh() : W(o).GetLow()); },
            [W, High](TSaveable& o, QString v) {
                bool ok;
                const double d = TextToReal(v.toStdString(), ok);
                if (!ok) return;
                High ? W(o).SetHigh(d) : W(o).SetLow(d);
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
    // The file's value turns the limit on: a key is there only while its limit is.
    auto limit = [W](bool High) -> TFLAccess<double> {
        return {[W, High](TSaveable& o) { return High ? W(o).GetHigh() : W(o).GetLow(); },
                [W, High](TSaveable& o, double v) {
                    TLimitWatch& w = W(o);
                    High ? w.SetHigh(v) : w.SetLow(v);
                    High ? w.SetHighOn(true) : w.SetLowOn(true);
                }};
    };
    TFLEOptionalReal::Create("alarmLow", limit(false),
                             [W](TSaveable& o) { return W(o).GetLowOn(); });
    TFLEOptionalReal::Create("alarmHigh", limit(true),
                             [W](TSaveable& o) { return W(o).GetHighOn(); });
    TFLEOptionalReal::Create(
        "alarmHysteresis",
        {[W](TSaveable& o) { return W(o).GetHysteresis(); },
         [W](TSaveable& o, double v) { W(o).SetHysteresis(v); }},
        [W](TSaveable& o) { return W(o).AnyLimit() && W(o).GetHysteresis() != 0; });
}

void Attach(TLimitWatch& W, TMXElement* Instrument, const QString& Kind,
            std::function<void(bool Red)> Show) {
    W.Name = [Instrument, Kind] {
        if (!Instrument->GetDenom().isEmpty()) return Instrument->GetDenom();
        const QString src = Instrument->GetSource();
        return src.isEmpty() ? Kind : Kind + QStringLiteral(" (") + src + QLatin1Char(')');
    };
    W.Changed = [&W, Show = std::move(Show)] { Show(W.Alarmed()); };
}

} // namespace MXAlarm
