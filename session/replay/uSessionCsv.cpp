/*
 * Turns session values into spreadsheet rows. The constructor takes the separator, decimal mark
 * and byte order mark from the layout and maps each chosen channel to its column. Add gathers the
 * values of one moment in Cells; when a value with another time arrives, WriteRow writes that row
 * with its local time and seconds and clears the cells, and Finish writes the last one. Head is
 * the line that goes before the rows.
 */
#include "session/replay/uSessionCsv.h"

#include "core/uConvert.h"

#include <QDateTime>

#include <charconv>

namespace {

// Pads V with leading zeros to Width digits: 7 with Width 3 gives 007, and longer numbers are not
// cut.
void Digits(std::string& Out, std::int64_t V, int Width) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, V);
    for (int i = int(r.ptr - buf); i < Width; ++i)
        Out += '0';
    Out.append(buf, r.ptr);
}

} // namespace

TSessionCsv::TSessionCsv(TCsvLayout Layout, std::int64_t Start, std::vector<TCsvColumn> Columns)
    : Sep(Layout == TCsvLayout::German ? ';' : ','), Mark(Layout == TCsvLayout::German ? ',' : '.'),
      Bom(Layout == TCsvLayout::German), StartMs(Start), Cols(std::move(Columns)) {
    // A channel listed twice keeps its first column, since emplace does not replace an existing
    // key.
    for (std::size_t i = 0; i < Cols.size(); ++i)
        Index.emplace(Cols[i].Channel, i);
    Cells.resize(Cols.size());
}

QString TSessionCsv::ColumnTitle(const TCsvColumn& C) {
    const QString channel = QStringLiteral("#%1").arg(C.Channel);
    QStringList names;
    // Names are trimmed, blanks dropped and repeats kept once; with no names the title is just the
    // channel, as #5.
    for (const QString& n : C.Names)
        if (!n.trimmed().isEmpty() && !names.contains(n.trimmed())) names << n.trimmed();
    if (names.isEmpty()) return channel;
    return names.join(QStringLiteral(", ")) + QStringLiteral(" (") + channel + QLatin1Char(')');
}

std::string TSessionCsv::Head() const {
    std::string h = Bom ? "\xEF\xBB\xBF" : "";
    h += Cell("Datum und Uhrzeit");
    h += Sep;
    h += Cell("Sekunden seit Start");
    for (const TCsvColumn& c : Cols) {
        h += Sep;
        h += Cell(ColumnTitle(c).toStdString());
    }
    h += "\r\n";
    return h;
}

std::string TSessionCsv::Number(double V) const {
    bool ok;
    return RealToTextWith(V, Mark, ok);
}

std::string TSessionCsv::Cell(const std::string& Text) const {
    // Only text holding the separator, a quote or a line break is quoted, with each quote doubled:
    // a"b becomes "a""b".
    if (Text.find_first_of(std::string{Sep, '"', '\r', '\n'}) == std::string::npos) return Text;
    std::string q = "\"";
    for (char c : Text) {
        if (c == '"') q += '"';
        q += c;
    }
    q += '"';
    return q;
}

std::string TSessionCsv::LocalTime(std::int64_t TimeUs) const {
    // Floor to the millisecond: a value never shows a later time than it arrived.
    const std::int64_t ms = StartMs + (TimeUs >= 0 ? TimeUs / 1000 : -((-TimeUs + 999) / 1000));
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    const QDate d = t.date();
    const QTime c = t.time();
    std::string s;
    Digits(s, d.year(), 4);
    s += '-';
    Digits(s, d.month(), 2);
    s += '-';
    Digits(s, d.day(), 2);
    s += 'T';
    Digits(s, c.hour(), 2);
    s += ':';
    Digits(s, c.minute(), 2);
    s += ':';
    Digits(s, c.second(), 2);
    s += '.';
    Digits(s, c.msec(), 3);
    return s;
}

std::string TSessionCsv::Seconds(std::int64_t TimeUs) const {
    const std::int64_t ms = TimeUs / 1000;
    std::string s;
    // 12345678 µs gives 12345 ms, written as 12, the mark, then 345.
    Digits(s, ms / 1000, 1);
    s += Mark;
    Digits(s, ms % 1000, 3);
    return s;
}

void TSessionCsv::Add(const TSessionValue& V, std::string& Out) {
    const auto it = Index.find(V.Channel);
    if (it == Index.end()) return;
    if (Open && V.TimeUs != RowTime) WriteRow(Out);
    if (!Open) {
        Open = true;
        RowTime = V.TimeUs;
    }
    // Two values of one channel at one moment: the later one is what the channel held.
    Cells[it->second] = V.IsText ? Cell(V.Text) : Number(V.Number);
}

void TSessionCsv::Finish(std::string& Out) {
    if (Open) WriteRow(Out);
}

void TSessionCsv::WriteRow(std::string& Out) {
    Out += LocalTime(RowTime);
    Out += Sep;
    Out += Seconds(RowTime);
    // Each cell is cleared once written, so a channel without a value at the next moment leaves an
    // empty field.
    for (std::string& c : Cells) {
        Out += Sep;
        Out += c;
        c.clear();
    }
    Out += "\r\n";
    Open = false;
    ++RowCount;
}
