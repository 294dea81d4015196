/*
 * Keeps per-port health figures and turns them into display text. TPortHealth holds atomic
 * counters that Reset zeroes and Read copies out. TRateMeter keeps a ring of timestamped count
 * readings and derives a rate per second over about Window milliseconds. HealthText formats
 * counts, byte sizes and rates with German labels and the locale's decimal separator, for the
 * short box lines and the full details.
 */
#include "ports/uPortHealth.h"

#include <QLocale>

#include <cmath>

void TPortHealth::Reset() {
    for (auto* c :
         {&Bytes, &Datagrams, &Decoded, &Malformed, &TooLong, &BadNumber, &SendErrors, &Reconnects})
        c->store(0, std::memory_order_relaxed);
    // Started is set only after every counter has been zeroed.
    Started = true;
}

// Each counter is loaded on its own with relaxed order, so the figures of one snapshot can come
// from slightly different moments.
TPortHealth::TFigures TPortHealth::Read() const {
    TFigures f;
    f.Bytes = Bytes.load(std::memory_order_relaxed);
    f.Datagrams = Datagrams.load(std::memory_order_relaxed);
    f.Decoded = Decoded.load(std::memory_order_relaxed);
    f.Malformed = Malformed.load(std::memory_order_relaxed);
    f.TooLong = TooLong.load(std::memory_order_relaxed);
    f.BadNumber = BadNumber.load(std::memory_order_relaxed);
    f.SendErrors = SendErrors.load(std::memory_order_relaxed);
    f.Reconnects = Reconnects.load(std::memory_order_relaxed);
    return f;
}

THealthNotifier* HealthNotifier() {
    // A single notifier, made on the first call.
    static THealthNotifier notifier;
    return &notifier;
}

// ---- TRateMeter ----

void TRateMeter::Sample(qint64 Ms, std::uint64_t Count) {
    // When the ring is full, the oldest reading makes room for the new one.
    if (Used == Slots) {
        First = (First + 1) % Slots;
        --Used;
    }
    Readings[(First + Used) % Slots] = {Ms, Count};
    ++Used;
    // Keep one reading at least Window old as the base, drop what is older still.
    while (Used > 2 && Readings[(First + 1) % Slots].Ms <= Ms - Window) {
        First = (First + 1) % Slots;
        --Used;
    }
}

double TRateMeter::Rate() const {
    // Rate is the rise in count per second between the oldest and newest readings kept: counts of
    // 100 at 500 and 320 at 1600 give 220 * 1000 / 1100 = 200.
    if (Used < 2) return 0.0;
    const TReading& a = Readings[First];
    const TReading& b = Readings[(First + Used - 1) % Slots];
    // Zero when time does not advance or the count went down, as after a Reset.
    if (b.Ms <= a.Ms || b.Count < a.Count) return 0.0;
    return double(b.Count - a.Count) * 1000.0 / double(b.Ms - a.Ms);
}

void TRateMeter::Clear() {
    First = Used = 0;
}

// ---- Texts ----

namespace HealthText {

namespace {

const QString Dot = QStringLiteral(" · ");

// Whole and tenths, with the system's decimal separator: "12,3".
QString Tenths(std::uint64_t T) {
    // T = 123 gives "12,3" under a German locale.
    return QString::number(T / 10) + QLocale().decimalPoint() + QString::number(T % 10);
}

} // namespace

QString Number(std::uint64_t N) {
    QString digits = QString::number(N);
    // Groups of three from the right: 1234567 becomes "1234 567" and then "1 234 567".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return digits;
}

namespace {

// N in the first of the units (steps of 1000, the first one Tenth * 10) where it shows as at
// most "999,9"; the last unit takes anything larger.
template <std::size_t Count>
QString InUnits(std::uint64_t N, std::uint64_t Tenth, const char* const (&Units)[Count]) {
    // Tenths of the unit, rounded; a figure that rounds up to 1000 moves on to the next unit.
    for (std::size_t u = 0;; ++u) {
        // Bytes(1234567): 12345 tenths of a kB rounds to 12346, which is not below 10000, so it
        // moves to MB: 12 tenths, giving "1,2 MB".
        const std::uint64_t tenths = N / Tenth + (N % Tenth >= Tenth / 2 ? 1 : 0);
        if (tenths < 10000 || u + 1 == Count)
            return Tenths(tenths) + QLatin1Char(' ') + QString::fromUtf8(Units[u]);
        Tenth *= 1000;
    }
}

} // namespace

QString Bytes(std::uint64_t N) {
    if (N < 1000) return QString::number(N) + QStringLiteral(" B");
    static const char* const units[] = {"kB", "MB", "GB", "TB"};
    return InUnits(N, 100, units);
}

QString Compact(std::uint64_t N) {
    // Below a million the whole figure is no longer than a compact one.
    if (N < 1000000) return Number(N);
    static const char* const units[] = {"Mio.", "Mrd.", "Bio.", "Brd."};
    return InUnits(N, 100000, units);
}

QString Rate(double PerSecond) {
    // The negated test also turns zero, negative rates and NaN into "0".
    if (!(PerSecond > 0)) return QStringLiteral("0");
    // Below 9.95 one decimal shows (3.14 gives "3,1"); 9.95 and above would round to "10,0", so
    // whole numbers take over from there.
    if (PerSecond < 9.95) return Tenths(std::uint64_t(std::llround(PerSecond * 10)));
    return Number(std::uint64_t(std::llround(PerSecond)));
}

QList<QStringList> BoxParts(const TPortHealth::TFigures& F, bool Receives, bool Datagrams,
                            bool Sends, bool Short) {
    // Short shortens the counts to Compact form; the byte size always uses Bytes.
    const auto Number = Short ? Compact : HealthText::Number;
    QList<QStringList> lines;
    // First group: receive figures; the second holds datagrams and send errors when asked for, and
    // always the reconnect count.
    if (Receives)
        lines << QStringList{QStringLiteral("Empfangen: ") + Bytes(F.Bytes),
                             QStringLiteral("Befehle: ") + Number(F.Decoded),
                             QStringLiteral("verworfen: ") + Number(F.Rejected())};
    QStringList more;
    if (Datagrams) more << QStringLiteral("Datagramme: ") + Number(F.Datagrams);
    if (Sends) more << QStringLiteral("Sendefehler: ") + Number(F.SendErrors);
    more << QStringLiteral("neu verbunden: ") + Number(F.Reconnects);
    lines << more;
    return lines;
}

QStringList BoxLines(const TPortHealth::TFigures& F, bool Receives, bool Datagrams, bool Sends,
                     bool Short) {
    QStringList lines;
    for (const QStringList& parts : BoxParts(F, Receives, Datagrams, Sends, Short))
        lines << parts.join(Dot);
    return lines;
}

QString Separator() {
    return Dot;
}

QString Details(const TPortHealth::TFigures& F, bool Receives, bool Datagrams, bool Sends) {
    QStringList l;
    l << QStringLiteral("Seit dem Verbinden:");
    // Unlike BoxParts, the datagram count shows only together with the receive figures.
    if (Receives) {
        l << QStringLiteral("Empfangen: ") + Number(F.Bytes) + QStringLiteral(" Byte");
        if (Datagrams) l << QStringLiteral("Datagramme: ") + Number(F.Datagrams);
        l << QStringLiteral("Befehle: ") + Number(F.Decoded);
        l << QStringLiteral("verworfen: ") + Number(F.Rejected()) +
                 QStringLiteral(" (falsche Form: ") + Number(F.Malformed) +
                 QStringLiteral(", zu lang: ") + Number(F.TooLong) +
                 QStringLiteral(", ungültige Zahl: ") + Number(F.BadNumber) + QLatin1Char(')');
    }
    if (Sends) l << QStringLiteral("Sendefehler: ") + Number(F.SendErrors);
    l << QStringLiteral("neu verbunden: ") + Number(F.Reconnects);
    return l.join(QLatin1Char('\n'));
}

QString RunLine(double PerSecond, std::uint64_t Rejected) {
    return Rate(PerSecond) + QStringLiteral(" Befehle/s") + Dot + QStringLiteral("verworfen: ") +
           Number(Rejected);
}

QString RejectReason(TDecodeResult R) {
    switch (R) {
    case TDecodeResult::Malformed:
        return QStringLiteral("verworfen: falsche Form (# Kanal F oder S Inhalt ;)");
    case TDecodeResult::TooLong:
        return QStringLiteral("verworfen: zu lang (kein \u201E;\u201C nach 255 Zeichen)");
    case TDecodeResult::BadNumber:
        return QStringLiteral("verworfen: ungültige Zahl");
    default:
        // Other results, such as a command that decoded, give an empty text.
        return QString();
    }
}

} // namespace HealthText
