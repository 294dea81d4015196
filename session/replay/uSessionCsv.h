#pragma once
// A span of a session as a table for spreadsheets: one row per moment at which a chosen channel
// received a value, in time order; first the local date and time (ISO 8601 with milliseconds),
// then the seconds since the session's start, then one column per channel with the value it
// received at that moment (empty when it received none). Each channel's column is headed by the
// names of the instruments that used it and the channel ("Temperatur, Kessel (#5)").
//
// Two layouts: "Excel (Deutsch)" with ";" between fields, "," as decimal mark and a UTF-8 byte
// order mark, which a German spreadsheet opens with numbers as numbers; "International" with ","
// and ".". Lines end with CR LF. Numbers are written with the recorder's 15 significant digits,
// whatever the system's locale; a text holding the separator, a quote or a line break is quoted.

#include "session/replay/uSessionRows.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class TCsvLayout { German, International };

struct TCsvColumn {
    int Channel = 0;
    QStringList Names; // instruments that used the channel
};

class TSessionCsv {
public:
    // StartMs: the session's start (ms since 1970, UTC); the date column is local time.
    TSessionCsv(TCsvLayout Layout, std::int64_t StartMs, std::vector<TCsvColumn> Columns);

    char Separator() const { return Sep; }
    char DecimalMark() const { return Mark; }
    // The byte order mark (German layout) and the heading line.
    std::string Head() const;
    static QString ColumnTitle(const TCsvColumn& C);
    // Takes a value of a chosen channel (others are ignored), in time order; a row is written to
    // Out when a later moment begins.
    void Add(const TSessionValue& V, std::string& Out);
    // Writes the row still open.
    void Finish(std::string& Out);
    std::uint64_t Rows() const { return RowCount; }

    // The pieces, also for the tests.
    std::string Number(double V) const;
    std::string Cell(const std::string& Text) const;
    std::string LocalTime(std::int64_t TimeUs) const;
    std::string Seconds(std::int64_t TimeUs) const;

private:
    void WriteRow(std::string& Out);
    char Sep, Mark;
    bool Bom;
    std::int64_t StartMs;
    std::vector<TCsvColumn> Cols;
    std::map<int, std::size_t> Index; // channel -> column
    std::vector<std::string> Cells;
    std::int64_t RowTime = 0;
    bool Open = false;
    std::uint64_t RowCount = 0;
};
