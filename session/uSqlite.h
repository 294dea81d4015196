/*
 * Wraps SQLite in two pieces: TSqlStmt, which owns one prepared statement, and two free helpers
 * that run plain SQL or read the connection's last error. A statement is prepared, bound with the
 * chained Bind calls, then stepped with Step or Run; the column readers read the current row.
 * Copying is deleted and moving hands the handle over, so each statement is finalized exactly
 * once.
 */
#pragma once
// Thin owners of a SQLite connection and statement, for the session units.

#include <QString>

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

class TSqlStmt {
public:
    TSqlStmt() = default;
    TSqlStmt(sqlite3* Db, const char* Sql) { Prepare(Db, Sql); }
    ~TSqlStmt() { sqlite3_finalize(S); }
    TSqlStmt(const TSqlStmt&) = delete;
    TSqlStmt& operator=(const TSqlStmt&) = delete;
    TSqlStmt(TSqlStmt&& O) noexcept : S(O.S) { O.S = nullptr; }
    TSqlStmt& operator=(TSqlStmt&& O) noexcept {
        // The old handle moves into O, and O's destructor finalizes it.
        std::swap(S, O.S);
        return *this;
    }

    bool Prepare(sqlite3* Db, const char* Sql) {
        // Any previous statement is dropped first. If preparing fails, S stays null and Valid()
        // reports false.
        sqlite3_finalize(S);
        S = nullptr;
        return sqlite3_prepare_v3(Db, Sql, -1, SQLITE_PREPARE_PERSISTENT, &S, nullptr) == SQLITE_OK;
    }
    bool Valid() const { return S != nullptr; }
    sqlite3_stmt* Get() const { return S; }

    TSqlStmt& Bind(int I, std::int64_t V) {
        sqlite3_bind_int64(S, I, V);
        return *this;
    }
    TSqlStmt& Bind(int I, int V) { return Bind(I, std::int64_t(V)); }
    TSqlStmt& Bind(int I, std::string_view V) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so V may end before the statement runs.
        sqlite3_bind_text(S, I, V.data(), int(V.size()), SQLITE_TRANSIENT);
        return *this;
    }
    TSqlStmt& Bind(int I, const QString& V) {
        const QByteArray u = V.toUtf8();
        // u is destroyed when this returns, so the copy made by SQLITE_TRANSIENT is required.
        sqlite3_bind_text(S, I, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    TSqlStmt& BindBlob(int I, const void* Data, std::size_t Size) {
        // SQLITE_STATIC keeps only the pointer, so Data must outlive every step that uses this
        // binding.
        sqlite3_bind_blob(S, I, Data, int(Size), SQLITE_STATIC);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return sqlite3_step(S); }
    // Runs a statement that returns no rows and resets it: true on success.
    bool Run() {
        const int rc = sqlite3_step(S);
        // Resetting and clearing leave the statement ready to be bound and run again. A returned
        // row also counts as success.
        sqlite3_reset(S);
        sqlite3_clear_bindings(S);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    void Reset() {
        sqlite3_reset(S);
        sqlite3_clear_bindings(S);
    }
    std::int64_t Int(int Col) const { return sqlite3_column_int64(S, Col); }
    double Real(int Col) const { return sqlite3_column_double(S, Col); }
    std::string_view Text(int Col) const {
        // The text pointer is fetched before the byte count, which is the order SQLite requires.
        // The view points into SQLite's memory and is valid only until the next step or reset. A
        // NULL column gives an empty view.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(S, Col));
        return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(S, Col)))
                 : std::string_view();
    }
    QString QText(int Col) const {
        const std::string_view t = Text(Col);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    const unsigned char* Blob(int Col, std::size_t& Size) const {
        const void* p = sqlite3_column_blob(S, Col);
        // Size is set even when the pointer is null, for example for a NULL column.
        Size = std::size_t(sqlite3_column_bytes(S, Col));
        return static_cast<const unsigned char*>(p);
    }

private:
    sqlite3_stmt* S = nullptr;
};

// Runs one or more statements without results; true on success.
inline bool SqlExec(sqlite3* Db, const char* Sql) {
    return sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The connection's last error as text.
inline QString SqlError(sqlite3* Db) {
    // A null connection gives the fixed message instead of calling into SQLite.
    return Db ? QString::fromUtf8(sqlite3_errmsg(Db)) : QStringLiteral("keine Verbindung");
}
