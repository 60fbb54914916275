/*
 * Keeps text tables in one SQLite database: callers pass names, key lists and rows as strings,
 * partly JSON arrays, and receive JSON values or flags back. A typical row operation checks the
 * connection and table name, parses its arguments, sees to an index on the first column, builds
 * SQL with quoted names, then leases a cached statement, binds the values and steps it to the end.
 * The connection, the statement cache and the set of indexed tables belong together and are reset
 * together on closing. Without a connection, table and row calls do nothing and return empty or
 * false; SQLite errors surface as SqlError. Bulk work too large for one statement runs in chunks
 * under a savepoint.
 */
#include "storage/sqlcipher/database_manger.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <unordered_set>
#include <variant>

#include "boot/config/ec_global.h"
#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "storage/sqlcipher/sql_cells.h"
#include "util/text/number.h"

namespace {

// A value read back as text: a real number as its shortest text that reads back as the same
// double (3.141592653589793, 1E+20; SQLite's own text keeps 15 digits); NULL as the empty text.
std::string CellText(sqlite3_stmt* stmt, int col) {
    // The type is asked before a text is fetched, because SQLite leaves sqlite3_column_type
    // undefined once the value has been converted.
    if (sqlite3_column_type(stmt, col) == SQLITE_FLOAT) return util::text::FormatDouble(sqlite3_column_double(stmt, col));
    return storage::CellText(stmt, col);
}

// DatabaseOpen takes paths with or without this prefix: it is completed for the log text and cut
// off again before SQLite gets the path.
constexpr std::string_view kUriPrefix = "URI = file:";
// SQLite 3.15 limits: 999 parameters per statement, 500 terms per compound select, and an
// expression depth of 1000. Larger calls are split into several statements inside a savepoint.
constexpr size_t kMaxParams = 999;
constexpr size_t kMaxCompound = 500;
// Each further "or" nests the parsed expression one level deeper, so 200 terms stay well inside
// the depth limit of 1000 and, at one parameter per term, inside the 999 parameters.
constexpr size_t kMaxOrTerms = 200;

using storage::SqlError;
using Rows = std::vector<std::vector<std::string>>;

// One step of a read or write: true for a row, false when done; any other result is an error
// (a damaged file, a lock held too long), never the end of the rows.
bool Step(sqlite3_stmt* stmt, std::string_view what) {
    // The error text belongs to the connection and is replaced by later calls on it, so it is
    // copied into the exception at once, before the lease resets the statement.
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqlError(std::string(what) + ": " + sqlite3_errmsg(sqlite3_db_handle(stmt)), rc);
}

// SQLITE_STATIC makes SQLite keep the pointer instead of a copy: the string must stay alive and
// unchanged until the statement is done and its bindings are cleared. Indexes start at 1.
void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// A number becomes its JSON text, so 12 in a list equals "12". Booleans, null, objects and nested
// arrays throw.
std::string ElementText(const nlohmann::json& e, std::string_view what) {
    if (e.is_string()) return e.get<std::string>();
    if (e.is_number()) return e.dump();
    throw SqlError(std::string(what) + ": every element must be a text, got " + e.dump());
}

// The common shapes, ["a","b"] and [["a","b"],...] with plain strings, read without building a
// JSON tree. Anything else (escapes, numbers, odd nesting, bad syntax) returns false and goes to
// the full reader, which also produces its error messages.
class FastArrayReader {
public:
    // Only a view is kept, so the text must outlive the reader. The position moves forward only; a
    // second pass needs a new reader.
    explicit FastArrayReader(std::string_view s) : s_(s) {}

    // Succeeds only when a single array fills the whole text, apart from surrounding whitespace.
    // After false, out may hold the elements read so far, and the caller must clear it.
    bool Texts(std::vector<std::string>& out) {
        if (!ReadTexts(out)) return false;
        Space();
        return i_ == s_.size();
    }
    // [["a","b"],["c"]] gives two rows of two and one values; equal row lengths are left for the
    // callers to check. As with Texts, a false result can leave rows behind.
    bool Rows(std::vector<std::vector<std::string>>& out) {
        Space();
        if (!Take('[')) return false;
        Space();
        if (Take(']')) return AtEnd();
        for (;;) {
            // The row is appended first and filled in place, which spares a move but leaves a
            // partial row when reading it fails.
            out.emplace_back();
            if (!ReadTexts(out.back())) return false;
            Space();
            if (Take(']')) return AtEnd();
            if (!Take(',')) return false;
        }
    }

private:
    bool AtEnd() {
        Space();
        return i_ == s_.size();
    }
    // After a comma another quoted text is required, so ["a",] fails here and the full parser
    // reports the syntax error.
    bool ReadTexts(std::vector<std::string>& out) {
        Space();
        if (!Take('[')) return false;
        Space();
        if (Take(']')) return true;
        for (;;) {
            Space();
            if (!Take('"')) return false;
            const size_t start = i_;
            while (i_ < s_.size() && s_[i_] != '"') {
                // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char
                // is signed and would pass for control characters.
                const auto c = static_cast<unsigned char>(s_[i_]);
                // An escape would need decoding, and JSON forbids raw control characters inside a
                // string; both cases are left to the full parser.
                if (c == '\\' || c < 0x20) return false;
                ++i_;
            }
            if (i_ >= s_.size()) return false;
            out.emplace_back(s_.substr(start, i_ - start));
            ++i_;
            Space();
            if (Take(']')) return true;
            if (!Take(',')) return false;
        }
    }
    void Space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    // The position moves only on a match, so after a failed try the next alternative looks at the
    // same character.
    bool Take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    std::string_view s_;
    size_t i_ = 0;
};

// Broken syntax raises the JSON library's own parse exception; valid JSON of another kind, such as
// {"a":1}, raises SqlError.
nlohmann::json ParseArray(const std::string& text, std::string_view what) {
    nlohmann::json parsed = nlohmann::json::parse(text);
    if (!parsed.is_array()) throw SqlError(std::string(what) + ": expected a JSON array, got " + text);
    return parsed;
}

std::vector<std::string> ParseTextList(const std::string& text, std::string_view what) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    if (FastArrayReader(text).Texts(out)) return out;
    // For ["a",1] the fast reader has already stored "a" before it stopped at the number; without
    // clearing, the result would be a, a, 1 instead of a, 1.
    out.clear();
    for (const auto& e : ParseArray(text, what)) out.push_back(ElementText(e, what));
    return out;
}

Rows ParseRows(const std::string& text, std::string_view what) {
    Rows rows;
    if (text.empty()) return rows;
    if (FastArrayReader(text).Rows(rows)) return rows;
    rows.clear();
    for (const auto& row : ParseArray(text, what)) {
        // A flat list such as ["a","b"] ends here: even a single row needs its own inner array.
        if (!row.is_array()) throw SqlError(std::string(what) + ": every row must be a JSON array, got " + row.dump());
        std::vector<std::string> values;
        for (const auto& e : row) values.push_back(ElementText(e, what));
        rows.push_back(std::move(values));
    }
    return rows;
}

// A delete value: exactly one SQL literal of the kinds SQLite reads, bound as a parameter.
struct Blob {
    // A type of its own lets the variant tell bytes from text, which matters because SQLite never
    // finds a blob equal to a text, even with the same bytes.
    std::vector<uint8_t> bytes;
};
using Literal = std::variant<int64_t, double, std::string, Blob>;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Returns -1 for other characters, which callers must test before using the value as a digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text between `quote`s at the start of s, a doubled quote standing for one; nullopt unless
// the closing quote ends s.
std::optional<std::string> QuotedText(std::string_view s, char quote) {
    // The caller has already seen the opening quote, so reading starts at index 1. 'it''s' gives
    // it's, '' gives the empty text, and a lone quote never enters the loop and gives nullopt.
    std::string text;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] != quote) {
            text.push_back(s[i]);
        } else if (i + 1 < s.size() && s[i + 1] == quote) {
            text.push_back(quote);
            ++i;
        } else {
            if (i + 1 != s.size()) return std::nullopt;  // something after the closing quote
            return text;
        }
    }
    return std::nullopt;  // no closing quote
}

// s must not be empty, since its first character is read unchecked; ParseLiteral rejects empty
// input beforehand. The number has to use up all of s, otherwise the result is nullopt.
std::optional<Literal> ParseNumber(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    // 0x followed by up to 16 significant hexadecimal digits: a 64-bit integer in two's complement.
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        std::string_view digits = s.substr(i + 2);
        if (digits.empty()) return std::nullopt;
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);  // as SQLite: not counted
        // A seventeenth significant digit would push the top bits out of the 64-bit accumulator
        // and silently change the value.
        if (digits.size() > 16) return std::nullopt;
        uint64_t u = 0;
        for (char c : digits) {
            const int d = HexDigit(c);
            if (d < 0) return std::nullopt;
            u = (u << 4) | static_cast<uint64_t>(d);
        }
        // With all sixteen digits the top bit acts as the sign: 0xFFFFFFFFFFFFFFFF becomes -1, and
        // the same digits after a minus become 1. A short one such as -0x10 gives -16.
        const auto v = static_cast<int64_t>(u);
        if (!negative) return v;
        // SQLite negates the smallest integer into a real.
        if (v == std::numeric_limits<int64_t>::min()) return -static_cast<double>(v);
        return -v;
    }
    // [+-] digits [. digits] [e [+-] digits], or [+-] . digits [...]
    size_t intDigits = 0, fracDigits = 0;
    // A point or an exponent makes the literal real even when its value is whole: 5 is bound as an
    // integer, 5. and 5e0 as doubles.
    bool isReal = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++intDigits;
    if (i < s.size() && s[i] == '.') {
        isReal = true;
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++fracDigits;
    }
    // One side of the point may be empty, so 5. and .5 pass, while a lone sign or point does not.
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        isReal = true;
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++expDigits;
        // An exponent mark needs digits after it: 1e and 1e+ are refused.
        if (expDigits == 0) return std::nullopt;
    }
    // Anything left over, as in 12abc or 1 2, means that this is not a single literal.
    if (i != s.size()) return std::nullopt;
    std::string_view digits = s;
    // std::from_chars accepts a leading minus but no plus, so the plus has to go first.
    if (digits.front() == '+') digits.remove_prefix(1);
    if (!isReal) {
        int64_t v = 0;
        const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        // An integer beyond 64 bits, such as 9223372036854775808, makes from_chars report an error
        // and falls through to the conversion to double, just as SQLite reads oversized decimal
        // literals as reals.
        if (ec == std::errc() && p == digits.data() + digits.size()) return v;
    }
    // strtod needs a terminated string, which a view does not guarantee, hence the copy.
    return std::strtod(std::string(digits).c_str(), nullptr);
}

// Whitespace around the literal is ignored. 'a' gives a text, 12 an integer, 1.5 a double and
// X'0AFF' the two bytes 10 and 255; a bare word such as abc or NULL throws.
Literal ParseLiteral(std::string_view raw, std::string_view what) {
    std::string_view s = raw;
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    // The declared return type only allows "return reject()" in the branches below; the lambda
    // itself always throws.
    const auto reject = [&]() -> Literal {
        throw SqlError(std::string(what) +
                       ": the value must be a number or a text in single quotes (or one other SQL literal: "
                       "0x.., X'..', \"..\"), got \"" +
                       std::string(raw) + "\"");
    };
    if (s.empty()) return reject();
    if (s.front() == '\'' || s.front() == '"') {
        // A double-quoted word that names no column is a text to SQLite; here it always is.
        auto text = QuotedText(s, s.front());
        if (!text) return reject();
        return *std::move(text);
    }
    // The shortest blob literal is X'' with three characters. The x is dropped in the next step so
    // that QuotedText finds its opening quote at index 0.
    if ((s.front() == 'x' || s.front() == 'X') && s.size() >= 3 && s[1] == '\'') {
        auto hex = QuotedText(s.substr(1), '\'');
        // Two hexadecimal digits make one byte, so an odd count cannot be a blob.
        if (!hex || hex->size() % 2 != 0) return reject();
        Blob blob;
        for (size_t i = 0; i < hex->size(); i += 2) {
            const int hi = HexDigit((*hex)[i]), lo = HexDigit((*hex)[i + 1]);
            if (hi < 0 || lo < 0) return reject();
            blob.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        return blob;
    }
    // Quoted texts and blobs are dealt with by now, so whatever does not read as a number is
    // refused.
    auto number = ParseNumber(s);
    if (!number) return reject();
    return *std::move(number);
}

// The bound type follows the literal. Texts and blobs are bound by pointer, so lit must outlive
// the lease on stmt; numbers are copied.
void BindLiteral(sqlite3_stmt* stmt, int index, const Literal& lit) {
    if (const auto* i = std::get_if<int64_t>(&lit)) sqlite3_bind_int64(stmt, index, *i);
    else if (const auto* d = std::get_if<double>(&lit)) sqlite3_bind_double(stmt, index, *d);
    else if (const auto* b = std::get_if<Blob>(&lit)) {
        if (b->bytes.empty()) sqlite3_bind_zeroblob(stmt, index, 0);  // X'' is an empty blob, not NULL
        else sqlite3_bind_blob(stmt, index, b->bytes.data(), static_cast<int>(b->bytes.size()), SQLITE_STATIC);
    }
    else BindText(stmt, index, std::get<std::string>(lit));
}

// A column reference qualified by its table: SQLite reads an unknown unqualified "name" as a
// text literal, but reports an unknown qualified one as the error it is.
std::string Column(const std::string& quotedTable, std::string_view column) {
    // The table must arrive already quoted while the column is quoted here: "t" and key give
    // "t"."key".
    return quotedTable + "." + DatabaseManger::QuoteIdentifier(column);
}

// Callers whose log text costs extra work to build ask this first; Log asks again for the others.
bool LogOn() { return ECGlobal::IsLogDB; }

}  // namespace

// Runs several statements as one unit: released by Commit, rolled back on any other way out.
class DatabaseManger::SavepointGuard {
public:
    // A savepoint works inside a transaction the caller has begun as well as outside one, where
    // "begin" would fail in the first case. If this statement throws, no guard exists and nothing
    // has to be undone.
    explicit SavepointGuard(DatabaseManger& db) : db_(db) { db_.RunSql("savepoint ecs_bulk", "savepoint"); }
    ~SavepointGuard() {
        if (done_) return;
        try {
            // "rollback to" undoes the changes but leaves the savepoint on the stack; the release
            // that follows removes it and, with no outer transaction, ends the one the savepoint
            // opened.
            db_.RunSql("rollback to ecs_bulk", "rollback");
            db_.RunSql("release ecs_bulk", "release");
        } catch (const std::exception& e) {
            // The changes of the failed unit may remain; say so instead of hiding it.
            engine::Log::Error(std::string("DatabaseManger: rolling back a failed change failed: ") + e.what());
        }
    }
    SavepointGuard(const SavepointGuard&) = delete;
    SavepointGuard& operator=(const SavepointGuard&) = delete;
    void Commit() {
        // The flag is set only after the release has succeeded, so a release that throws still
        // leads to the rollback in the destructor.
        db_.RunSql("release ecs_bulk", "release");
        done_ = true;
    }

private:
    DatabaseManger& db_;
    bool done_ = false;
};

// The reset ends the execution and lets the statement be bound again; clearing the bindings drops
// pointers to the caller's strings, which may soon be gone. Only then does the count fall and the
// entry become open to eviction.
DatabaseManger::Lease::~Lease() {
    sqlite3_reset(c_->stmt);
    sqlite3_clear_bindings(c_->stmt);
    --c_->inUse;
}

DatabaseManger::DatabaseManger() = default;

// Statements go first, because sqlite3_close_v2 keeps a connection alive as long as one of them is
// not finalized.
DatabaseManger::~DatabaseManger() {
    ClearStatements();
    if (sqliteConnection) sqlite3_close_v2(sqliteConnection);
}

DatabaseManger* DatabaseManger::GetInstance() {
    return engine::FindOrCreateSingleton<DatabaseManger>("DatabaseManger");
}

void DatabaseManger::Init() { Log("DatabaseManger>>>init"); }

void DatabaseManger::Log(std::string_view str) {
    if (LogOn()) engine::Log::Info(str);
}

// SQL parameters can stand for values only, so table and column names have to enter the statement
// text, and they do so through this quoting.
std::string DatabaseManger::QuoteIdentifier(std::string_view name) { return storage::QuoteSql(name, '"'); }

// The exact SQL text is the cache key. Two leases on the same text would share one statement and
// disturb each other's bindings and position, so a caller must let go of one before asking for the
// same SQL again.
DatabaseManger::Lease DatabaseManger::Prepared(const std::string& sql) {
    if (auto it = statements_.find(sql); it != statements_.end()) {
        it->second.lastUse = ++useClock_;
        return Lease(it->second);
    }
    sqlite3_stmt* stmt = nullptr;
    // Counting the terminating zero in the length spares SQLite a copy of the text.
    const int rc = sqlite3_prepare_v2(sqliteConnection, sql.c_str(), static_cast<int>(sql.size()) + 1, &stmt, nullptr);
    // Text holding no statement, such as an empty string or a mere comment, gives SQLITE_OK with a
    // null statement, so both results are tested.
    if (rc != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        throw SqlError(rc != SQLITE_OK ? sqlite3_errmsg(sqliteConnection) : "empty statement", rc);
    }
    // Room is made before the new entry goes in: still without a lease, the newcomer could
    // otherwise be considered for eviction itself.
    if (statements_.size() >= kStatementCacheLimit) EvictStatement();
    Cached& entry = statements_[sql];
    entry.stmt = stmt;
    entry.lastUse = ++useClock_;
    return Lease(entry);
}

// Finalizes the least recently used statement that no caller holds (none when all are held).
void DatabaseManger::EvictStatement() {
    auto victim = statements_.end();
    for (auto it = statements_.begin(); it != statements_.end(); ++it) {
        // With last uses 3, 5 and 9 and the first one held, the entry with 5 goes. When every
        // entry is held nothing is removed, and the cache grows past its limit for a while.
        if (it->second.inUse == 0 && (victim == statements_.end() || it->second.lastUse < victim->second.lastUse))
            victim = it;
    }
    if (victim == statements_.end()) return;
    sqlite3_finalize(victim->second.stmt);
    statements_.erase(victim);
}

// Result rows are discarded; stepping on until done makes sure that the statement has completed.
void DatabaseManger::Run(sqlite3_stmt* stmt, std::string_view what) {
    while (Step(stmt, what)) {
    }
}

// The lease ends with this call, so the statement is already reset when the caller goes on to the
// next one.
void DatabaseManger::RunSql(const std::string& sql, std::string_view what) {
    const Lease stmt = Prepared(sql);
    Run(stmt, what);
}

// Leases are not considered here: none may be alive, since its destructor would touch an erased
// entry. The index record goes too, as it describes the database of this connection.
void DatabaseManger::ClearStatements() {
    for (auto& [sql, entry] : statements_) sqlite3_finalize(entry.stmt);
    statements_.clear();
    indexed_.clear();
}

// SQLite takes "" as a valid table name, so an empty argument would otherwise address a real table
// of that name.
void DatabaseManger::RequireTable(const std::string& tableName, std::string_view what) const {
    if (tableName.empty()) throw SqlError(std::string(what) + ": the table name is empty");
}

// Lookups by key select by the first column: give it an index, once per table and connection.
// A table that does not exist yet is left for the statement itself to report. An index that
// cannot be made (a read-only file) only costs speed.
void DatabaseManger::EnsureKeyIndex(const std::string& tableName) {
    if (indexed_.count(tableName)) return;
    const std::vector<std::string> columns = ColumnNames(tableName);
    // No columns means no such table. Leaving before the table is recorded lets a later call try
    // again once it exists.
    if (columns.empty()) return;
    // Recorded before the attempt, so that a failing index is tried and logged once rather than on
    // each lookup.
    indexed_.insert(tableName);
    // For a table t whose first column is key this reads: create index if not exists "ecs_key_t"
    // on "t" ("key").
    const std::string sql = "create index if not exists " + QuoteIdentifier("ecs_key_" + tableName) + " on " +
                            QuoteIdentifier(tableName) + " (" + QuoteIdentifier(columns[0]) + ")";
    try {
        RunSql(sql, "index");
    } catch (const SqlError& e) {
        engine::Log::Warning(std::string("DatabaseManger: no index for table ") + tableName + ": " + e.what());
    }
}

// Empty text stands for the default keys, whereas "[]" is an explicitly empty list that the
// callers deal with themselves.
std::vector<std::string> DatabaseManger::KeyList(const std::string& text) const {
    if (text.empty()) return defaultKeys;
    return ParseTextList(text, "key list");
}

// --- connection -------------------------------------------------------------------------------

void DatabaseManger::DatabaseOpen(const std::string& dbPath) {
    // An open connection is kept even when another path is asked for; changing databases takes a
    // DatabaseClose first.
    if (sqliteConnection) return;
    const std::string text = dbPath.rfind(kUriPrefix, 0) == 0 ? dbPath : std::string(kUriPrefix) + dbPath;
    Log("DatabaseOpen>>>" + text);
    const std::string path = text.substr(kUriPrefix.size());
    // SQLite would accept an empty path and open a temporary database that disappears on closing.
    if (path.empty()) {
        engine::Log::Error("数据库打开失败=" + path);
        throw SqlError("DatabaseOpen: the database path is empty");
    }
    sqlite3* db = nullptr;
    // A missing file is created, but an existing one is hardly looked at yet: a damaged file shows
    // up at the first statement that reads it.
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the error text and has to be
        // closed; it is null only when memory ran out. The text is copied before the close
        // invalidates it.
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        engine::Log::Error("数据库打开失败=" + path);
        throw SqlError("DatabaseOpen: " + message + " (" + path + ")", rc);
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // The member is set last, so a failed open leaves it null and can be repeated.
    sqliteConnection = db;
}

void DatabaseManger::DatabaseClose() {
    if (sqliteConnection) {
        Log("DatabaseClose>>>");
        ClearStatements();
        sqlite3_close_v2(sqliteConnection);
    }
    // With the pointer null, later table and row calls return early and DatabaseOpen can connect
    // again.
    sqliteConnection = nullptr;
}

// SQLite does not nest "begin": a second one throws SqlError. The savepoints of the bulk
// operations may be used in between.
void DatabaseManger::DatabaseBegin() {
    if (sqliteConnection) RunSql("begin", "DatabaseBegin");
}

void DatabaseManger::DatabaseCommit() {
    if (sqliteConnection) RunSql("commit", "DatabaseCommit");
}

// Cached statements need no clearing: those made by sqlite3_prepare_v2 are prepared again by
// SQLite when the schema has changed.
void DatabaseManger::DatabaseRollback() {
    if (!sqliteConnection) return;
    indexed_.clear();  // an index made inside the transaction is gone with it
    RunSql("rollback", "DatabaseRollback");
}

// --- tables -----------------------------------------------------------------------------------

util::json::Value DatabaseManger::DatabaseGetAllTable() {
    util::json::Value names = util::json::Value::array();
    if (!sqliteConnection) return names;
    // The list includes SQLite's own tables, such as sqlite_sequence; a caller that wants user
    // tables only must filter them, as DatabaseDropAllTable does.
    static const std::string sql = "select name from sqlite_master where type='table'";
    Log("DatabaseTableAll>>>" + sql);
    const Lease stmt = Prepared(sql);
    while (Step(stmt, "DatabaseTableAll")) names.push_back(CellText(stmt, 0));
    return names;
}

void DatabaseManger::DatabaseDropAllTable() {
    if (!sqliteConnection) return;
    Log("DatabaseDropAll>>>");
    // The names are read completely, and the lease on the query is gone, before the first drop:
    // SQLite refuses to drop a table while a read is still in progress.
    for (const auto& name : DatabaseGetAllTable()) {
        const auto& n = name.get_ref<const std::string&>();
        // SQLite's own tables (sqlite_sequence, ...) cannot be dropped.
        if (sqlite3_strnicmp(n.c_str(), "sqlite_", 7) == 0) continue;
        RunSql("drop table if exists " + QuoteIdentifier(n), "DatabaseTableDrop");  // "" included
    }
    indexed_.clear();
}

void DatabaseManger::DatabaseTableDrop(const std::string& tableName) {
    if (!sqliteConnection) return;
    RequireTable(tableName, "DatabaseTableDrop");
    // Dropping a table drops its indexes, so a table created later under this name must be given a
    // new one.
    indexed_.erase(tableName);
    RunSql("drop table if exists " + QuoteIdentifier(tableName), "DatabaseTableDrop");
}

bool DatabaseManger::DatabaseTableIsExists(const std::string& tableName) {
    if (!sqliteConnection) return false;
    RequireTable(tableName, "DatabaseTableIsExists");
    static const std::string sql = "select 1 from sqlite_master where type='table' and name=?";
    if (LogOn()) Log("DatabaseTableIsExists>>>" + tableName);
    const Lease stmt = Prepared(sql);
    BindText(stmt, 1, tableName);
    return Step(stmt, "DatabaseTableIsExists");
}

void DatabaseManger::DatabaseTableCreateInfos(const std::string& tableName, const std::string& strKeys) {
    if (!sqliteConnection) return;
    RequireTable(tableName, "DatabaseTableCreateInfos");
    std::vector<std::string> keys = KeyList(strKeys);
    // Only "[]" gets here with no keys; a table needs at least one column, so the defaults step
    // in.
    if (keys.empty()) keys = defaultKeys;
    std::string sql = "create table if not exists " + QuoteIdentifier(tableName) + " (";
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) sql += ",";
        // SQLite gives a column declared STRING numeric affinity: a bound text that looks like a
        // number is stored as one, "12" as an integer and "1.5" as a real, and is turned back into
        // text on reading.
        sql += QuoteIdentifier(keys[i]) + " STRING";
    }
    sql += ")";
    Log("DatabaseTableCreateInfos>>>" + sql);
    RunSql(sql, "DatabaseTableCreateInfos");
    // An existing table keeps its columns whatever the keys say, so the index goes on the column
    // actually found first, not on keys[0].
    EnsureKeyIndex(tableName);
}

void DatabaseManger::DatabaseTableCreateKeyValues(const std::string& tableName) {
    DatabaseTableCreateInfos(tableName, "");
}

void DatabaseManger::DatabaseTableRemoveAll(const std::string& tableName) {
    if (!sqliteConnection) return;
    RequireTable(tableName, "DatabaseTableRemoveAll");
    const std::string sql = "delete from " + QuoteIdentifier(tableName);
    Log("DatabaseTableRemoveAll>>>" + sql);
    RunSql(sql, "DatabaseTableRemoveAll");
}

std::vector<std::string> DatabaseManger::ColumnNames(const std::string& tableName) {
    std::vector<std::string> names;
    const Lease stmt = Prepared("PRAGMA table_info(" + QuoteIdentifier(tableName) + ")");
    while (Step(stmt, "DatabaseTableGetKeys")) names.push_back(CellText(stmt, 1));
    return names;
}

util::json::Value DatabaseManger::DatabaseTableGetKeys(const std::string& tableName) {
    util::json::Value keys = util::json::Value::array();
    if (!sqliteConnection) return keys;
    RequireTable(tableName, "DatabaseTableGetKeys");
    if (LogOn()) Log("DatabaseTableGetKeys>>>PRAGMA table_info(" + QuoteIdentifier(tableName) + ")");
    for (auto& name : ColumnNames(tableName)) keys.push_back(std::move(name));
    return keys;
}

bool DatabaseManger::DatabaseTableIsKeyExists(const std::string& tableName, const std::string& key) {
    if (!sqliteConnection) return false;
    RequireTable(tableName, "DatabaseTableIsKeyExists");
    static const std::string sql = "select 1 from sqlite_master where name=? and sql like ?";
    if (LogOn()) Log("DatabaseTableIsKeyExists>>>" + tableName + " " + key);
    // Declared ahead of the lease so that it is destroyed after it; the binding points into this
    // string.
    const std::string pattern = "%" + key + "%";
    const Lease stmt = Prepared(sql);
    BindText(stmt, 1, tableName);
    BindText(stmt, 2, pattern);
    return Step(stmt, "DatabaseTableIsKeyExists");
}

void DatabaseManger::DatabaseTableAddKey(const std::string& tableName, const std::string& key) {
    if (!sqliteConnection) return;
    RequireTable(tableName, "DatabaseTableAddKey");
    if (DatabaseTableIsKeyExists(tableName, key)) return;
    // SQLite appends the column at the end, so the first column and its index stay as they are.
    // Existing rows hold NULL there, which reads back as the empty text.
    const std::string sql = "alter table " + QuoteIdentifier(tableName) + " add column " + QuoteIdentifier(key) + " STRING";
    Log("DatabaseTableAddKey>>>" + sql);
    RunSql(sql, "DatabaseTableAddKey");
}

// --- rows -------------------------------------------------------------------------------------

void DatabaseManger::DatabaseDataInsertInfo(const std::string& tableName, const std::string& strKeys,
                                            const std::string& strValues) {
    if (!sqliteConnection) return;
    RequireTable(tableName, "DatabaseDataInsertInfo");
    const std::vector<std::string> keys = KeyList(strKeys);
    const Rows rows = ParseRows(strValues, "row list");
    if (keys.empty() || rows.empty()) return;
    // A longer first row is accepted, and InsertRows then uses its leading values, one per key.
    // Later rows must match the key count exactly.
    if (rows[0].size() < keys.size()) {
        throw SqlError("DatabaseDataInsertInfo: the first row has " + std::to_string(rows[0].size()) +
                       " values for " + std::to_string(keys.size()) + " keys");
    }
    for (size_t r = 1; r < rows.size(); ++r) {
        // A row without values would produce a "select" with nothing after it.
        if (rows[r].empty()) throw SqlError("DatabaseDataInsertInfo: row " + std::to_string(r + 1) + " has no values");
    }
    InsertRows(tableName, keys, rows);
}

// The keys must not be empty, since their count later serves as a divisor; DatabaseDataInsertInfo
// sees to that.
void DatabaseManger::InsertRows(const std::string& table, const std::vector<std::string>& keys, const Rows& rows) {
    const size_t firstCount = keys.size();
    const std::string target = "insert into " + QuoteIdentifier(table);
    size_t params = firstCount;
    for (size_t r = 1; r < rows.size(); ++r) params += rows[r].size();

    if (params <= kMaxParams && rows.size() <= kMaxCompound) {
        // One statement: the first row's values labelled by the keys, one UNION select per further row.
        std::string sql = target + " select ";
        // Keys key and value with two rows give: insert into "t" select ? as "key", ? as "value"
        // union select ?, ?. The labels do not pick target columns: SQLite fills the table's
        // columns in order, so the number of values must equal theirs.
        for (size_t i = 0; i < firstCount; ++i) sql += (i ? ", ? as " : "? as ") + QuoteIdentifier(keys[i]);
        // "union" without "all" drops duplicates among the new rows, but does not compare them
        // with rows already in the table.
        for (size_t r = 1; r < rows.size(); ++r) {
            sql += " union select ";
            for (size_t i = 0; i < rows[r].size(); ++i) sql += i ? ", ?" : "?";
        }
        Log("DatabaseDataInsertInfo>>>" + sql);
        const Lease stmt = Prepared(sql);
        int index = 1;
        for (size_t i = 0; i < firstCount; ++i) BindText(stmt, index++, rows[0][i]);
        for (size_t r = 1; r < rows.size(); ++r)
            for (const auto& v : rows[r]) BindText(stmt, index++, v);
        Run(stmt, "DatabaseDataInsertInfo");
        return;
    }

    // Too large for one statement: the same result (distinct rows, in UNION's sorted order),
    // inserted in chunks, all or nothing.
    std::set<std::vector<std::string>> unique;
    unique.emplace(rows[0].begin(), rows[0].begin() + static_cast<std::ptrdiff_t>(firstCount));
    for (size_t r = 1; r < rows.size(); ++r) {
        // In the single statement SQLite itself reports this mismatch; here it is checked before
        // the first chunk is written.
        if (rows[r].size() != firstCount) {
            throw SqlError("DatabaseDataInsertInfo: SELECTs to the left and right of UNION do not have the same number "
                           "of result columns");
        }
        unique.insert(rows[r]);
    }
    // Two keys allow 499 rows per chunk, so 1200 distinct rows go in as 499, 499 and 202. The
    // 500-term limit does not apply to a multi-row "values" list.
    const size_t perChunk = std::max<size_t>(1, kMaxParams / firstCount);
    std::string rowSql = "(";
    for (size_t i = 0; i < firstCount; ++i) rowSql += i ? ", ?" : "?";
    rowSql += ")";
    Log("DatabaseDataInsertInfo>>>" + target + " values " + rowSql + " x " + std::to_string(unique.size()));
    SavepointGuard unit(*this);
    auto it = unique.begin();
    while (it != unique.end()) {
        const size_t n = std::min(perChunk, static_cast<size_t>(std::distance(it, unique.end())));
        std::string sql = target + " values ";
        for (size_t k = 0; k < n; ++k) sql += k ? ", " + rowSql : rowSql;
        // Full chunks have the same SQL and reuse one cached statement; the lease ends with each
        // pass, before the next one asks for it.
        const Lease stmt = Prepared(sql);
        int index = 1;
        for (size_t k = 0; k < n; ++k, ++it)
            for (const auto& v : *it) BindText(stmt, index++, v);
        Run(stmt, "DatabaseDataInsertInfo");
    }
    unit.Commit();
}

void DatabaseManger::DatabaseDataDeleteInfo(const std::string& tableName, const std::string& key,
                                            const std::string& value) {
    if (!sqliteConnection) return;
    RequireTable(tableName, "DatabaseDataDeleteInfo");
    // The value is SQL literal text: 'abc' with its quotes matches the key abc, while a bare abc
    // throws. Parsing comes first, so a bad value leaves the database untouched.
    const Literal literal = ParseLiteral(value, "DatabaseDataDeleteInfo");
    EnsureKeyIndex(tableName);
    const std::string table = QuoteIdentifier(tableName);
    const std::string sql = "delete from " + table + " where " + Column(table, key) + " = ?";
    if (LogOn()) Log("DatabaseDataDeleteInfo>>>" + sql + " (" + value + ")");
    const Lease stmt = Prepared(sql);
    BindLiteral(stmt, 1, literal);
    Run(stmt, "DatabaseDataDeleteInfo");
}

void DatabaseManger::DatabaseDataDeleteMoreInfo(const std::string& tableName, const std::string& key,
                                                const std::string& strValues) {
    if (!sqliteConnection) return;
    RequireTable(tableName, "DatabaseDataDeleteMoreInfo");
    // The list is converted completely before any SQL runs and is not changed afterwards, since
    // the bindings point into its texts and blobs. ["'a'","12"] gives the text a and the integer
    // 12.
    std::vector<Literal> literals;
    for (const auto& v : ParseTextList(strValues, "DatabaseDataDeleteMoreInfo"))
        literals.push_back(ParseLiteral(v, "DatabaseDataDeleteMoreInfo"));
    if (literals.empty()) return;
    EnsureKeyIndex(tableName);
    const std::string table = QuoteIdentifier(tableName);
    const std::string head = "delete from " + table + " where ";
    const std::string term = Column(table, key) + " = ?";
    // Two values give: delete from "t" where "t"."key" = ? or "t"."key" = ?. n must be at least 1,
    // or the condition would be missing.
    auto sqlFor = [&](size_t n) {
        std::string sql = head;
        for (size_t i = 0; i < n; ++i) sql += i ? " or " + term : term;
        return sql;
    };
    if (LogOn()) Log("DatabaseDataDeleteMoreInfo>>>" + sqlFor(std::min(literals.size(), kMaxOrTerms)) + " (" + strValues + ")");
    auto runChunk = [&](size_t from, size_t n) {
        const Lease stmt = Prepared(sqlFor(n));
        for (size_t i = 0; i < n; ++i) BindLiteral(stmt, static_cast<int>(i + 1), literals[from + i]);
        Run(stmt, "DatabaseDataDeleteMoreInfo");
    };
    // A single statement takes effect as a whole or not at all, so no savepoint is needed.
    if (literals.size() <= kMaxOrTerms) {
        runChunk(0, literals.size());
        return;
    }
    SavepointGuard unit(*this);
    // 450 values run as chunks of 200, 200 and 50, with the guard undoing the earlier ones if a
    // later one throws.
    for (size_t from = 0; from < literals.size(); from += kMaxOrTerms)
        runChunk(from, std::min(kMaxOrTerms, literals.size() - from));
    unit.Commit();
}

void DatabaseManger::DatabaseDataDeleteKeyValue(const std::string& tableName, const std::string& value) {
    DatabaseDataDeleteInfo(tableName, "key", value);
}

void DatabaseManger::DatabaseDataUpdateInfo(const std::string& tableName, const std::string& selKey,
                                            const std::string& selValue, const std::string& key,
                                            const std::string& value) {
    if (!sqliteConnection) return;
    RequireTable(tableName, "DatabaseDataUpdateInfo");
    EnsureKeyIndex(tableName);
    const std::string table = QuoteIdentifier(tableName);
    std::string sql = "update ";
    sql.reserve(64 + 2 * table.size() + key.size() + selKey.size());
    sql += table;
    sql += " set ";
    // SQL allows no table name before a column in the "set" list, so only the condition uses the
    // qualified form.
    sql += QuoteIdentifier(key);
    sql += " = ? where ";
    sql += Column(table, selKey);
    sql += " = ?";
    if (LogOn()) Log("DatabaseDataUpdateInfo>>>" + sql);
    const Lease stmt = Prepared(sql);
    BindText(stmt, 1, value);
    // Unlike the delete calls, this takes plain text without SQL quotes. In a STRING column it
    // still finds a stored number, because SQLite converts the text "12" to 12 for the comparison.
    BindText(stmt, 2, selValue);
    Run(stmt, "DatabaseDataUpdateInfo");
}

void DatabaseManger::DatabaseDataUpdateInfos(const std::string& tableName, const std::string& selKey,
                                             const std::string& selValue, const std::string& strKeys,
                                             const std::string& strValues) {
    if (!sqliteConnection) return;
    RequireTable(tableName, "DatabaseDataUpdateInfos");
    const std::vector<std::string> keys = KeyList(strKeys);
    const std::vector<std::string> values = KeyList(strValues);
    // Unequal counts end the call without a change and without an error.
    if (keys.empty() || keys.size() != values.size()) return;
    EnsureKeyIndex(tableName);
    const std::string table = QuoteIdentifier(tableName);
    std::string sql = "update " + table + " set ";
    for (size_t i = 0; i < keys.size(); ++i) sql += (i ? ", " : "") + QuoteIdentifier(keys[i]) + " = ?";
    sql += " where " + Column(table, selKey) + " = ?";
    Log("DatabaseDataUpdateInfos>>>" + sql);
    const Lease stmt = Prepared(sql);
    int index = 1;
    for (const auto& v : values) BindText(stmt, index++, v);
    // The index now stands one past the last value: with three values it is 4, the placeholder of
    // the condition.
    BindText(stmt, index, selValue);
    Run(stmt, "DatabaseDataUpdateInfos");
}

void DatabaseManger::DatabaseDataUpdateKeyValue(const std::string& tableName, const std::string& key,
                                                const std::string& value) {
    // Only existing rows are changed; a key that is not in the table is not inserted.
    DatabaseDataUpdateInfo(tableName, "key", key, "value", value);
}

void DatabaseManger::DatabaseDataUpdateMoreKeyValues(const std::string& tableName, const std::string& strValues) {
    if (!sqliteConnection) return;
    RequireTable(tableName, "DatabaseDataUpdateMoreKeyValues");
    const Rows pairs = ParseRows(strValues, "DatabaseDataUpdateMoreKeyValues");
    if (pairs.empty()) return;
    // The first pair of a key wins, as in one CASE; later pairs of the same key are dropped so
    // that splitting into several statements cannot change the outcome.
    std::vector<const std::vector<std::string>*> list;
    std::unordered_set<std::string> seen;
    for (const auto& p : pairs) {
        if (p.size() < 2) throw SqlError("DatabaseDataUpdateMoreKeyValues: every entry must be a pair (key, value)");
        // The list points into pairs, which must stay unchanged until the last chunk has run. For
        // a=1, a=2, b=3 it keeps a=1 and b=3.
        if (seen.insert(p[0]).second) list.push_back(&p);
    }
    EnsureKeyIndex(tableName);
    const std::string table = QuoteIdentifier(tableName);
    auto sqlFor = [&](size_t n) {
        const std::string keyColumn = Column(table, "key");
        // One pair gives: update "t" set "value" = case "t"."key" when ? then ? end where
        // "t"."key" in (?). Without the "where", a row matching no branch would have its value set
        // to NULL.
        std::string sql = "update " + table + " set \"value\" = case " + keyColumn;
        for (size_t i = 0; i < n; ++i) sql += " when ? then ?";
        sql += " end where " + keyColumn + " in (";
        for (size_t i = 0; i < n; ++i) sql += i ? ", ?" : "?";
        return sql + ")";
    };
    // Each pair takes three parameters, its key twice and its value once, so 999 / 3 = 333 pairs
    // fit; 700 pairs run as 333, 333 and 34.
    constexpr size_t perChunk = kMaxParams / 3;
    if (LogOn()) Log("DatabaseDataUpdateMoreKeyValues>>>" + sqlFor(std::min(list.size(), perChunk)));
    auto runChunk = [&](size_t from, size_t n) {
        const Lease stmt = Prepared(sqlFor(n));
        int index = 1;
        for (size_t i = 0; i < n; ++i) {
            BindText(stmt, index++, (*list[from + i])[0]);
            BindText(stmt, index++, (*list[from + i])[1]);
        }
        // The keys are bound a second time for the "in" list, after the key and value pairs of the
        // "case", following the order of the placeholders.
        for (size_t i = 0; i < n; ++i) BindText(stmt, index++, (*list[from + i])[0]);
        Run(stmt, "DatabaseDataUpdateMoreKeyValues");
    };
    if (list.size() <= perChunk) {
        runChunk(0, list.size());
        return;
    }
    SavepointGuard unit(*this);
    for (size_t from = 0; from < list.size(); from += perChunk) runChunk(from, std::min(perChunk, list.size() - from));
    unit.Commit();
}

util::json::Value DatabaseManger::DatabaseDataGetKeyValues(const std::string& tableName) {
    util::json::Value result = util::json::Value::array();
    if (sqliteConnection) RequireTable(tableName, "DatabaseDataGetKeyValues");
    // A missing table gives [], whereas an existing but empty one gives [{}], so callers can tell
    // the two apart.
    if (!sqliteConnection || !DatabaseTableIsExists(tableName)) return result;
    const std::string sql = "select * from " + QuoteIdentifier(tableName);
    Log("DatabaseDataGetKeyValues>>>" + sql);
    util::json::Value object = util::json::Value::object();
    const Lease stmt = Prepared(sql);
    // The column count is read after the step: a cached statement is prepared again by its
    // first step after a schema change, and only then knows the new columns.
    while (Step(stmt, "DatabaseDataGetKeyValues")) {
        // Rows a,1 and b,2 end up as [{"a":"1","b":"2"}]. If a key occurs twice, the row read
        // later replaces the earlier value; a table with one column yields empty values.
        object[CellText(stmt, 0)] = sqlite3_column_count(stmt) > 1 ? CellText(stmt, 1) : std::string();
    }
    result.push_back(std::move(object));
    return result;
}

util::json::Value DatabaseManger::DatabaseDataGetInfos(const std::string& tableName, const std::string& strKeys) {
    util::json::Value result = util::json::Value::array();
    if (!sqliteConnection) return result;
    RequireTable(tableName, "DatabaseDataGetInfos");
    // The key list is parsed before the table is looked up, so a malformed list throws even when
    // the table does not exist.
    const std::vector<std::string> keys = KeyList(strKeys);
    if (!DatabaseTableIsExists(tableName)) return result;
    const std::string sql = "select * from " + QuoteIdentifier(tableName);
    Log("DatabaseDataGetInfos>>>" + sql);
    const Lease stmt = Prepared(sql);
    while (Step(stmt, "DatabaseDataGetInfos")) {
        const int columns = sqlite3_column_count(stmt);
        // Each table row becomes its own object, so duplicates survive and an empty table gives
        // []. Keys k, v, w on a table with two columns give k and v their cells and w the empty
        // text.
        util::json::Value row = util::json::Value::object();
        // The i-th key names the i-th column; keys beyond the table's columns get the empty text.
        for (size_t i = 0; i < keys.size(); ++i)
            row[keys[i]] = static_cast<int>(i) < columns ? CellText(stmt, static_cast<int>(i)) : std::string();
        result.push_back(std::move(row));
    }
    return result;
}
