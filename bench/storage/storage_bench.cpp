// Key-value updates and bulk inserts through DatabaseManger against the same statements run
// through the SQLite C API directly (prepared once, bound and stepped per call, on the same indexed
// table), and configuration-table lookups by column value against a plain hash map and the scan
// they replaced. On a busy machine
// compare medians of interleaved runs:
//   storage_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//                 --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/config/data_config.h"
#include "storage/sqlcipher/database_manger.h"

namespace {

constexpr int kKeys = 100;

// Owns a temporary directory and deletes it with its contents on destruction. The benchmarks
// declare it before their database or table object, so it is destroyed after them.
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string t = (std::filesystem::temp_directory_path() / "ecshell-bench-XXXXXX").string();
        // mkdtemp replaces the trailing X characters in place, so it needs a writable buffer. It
        // returns a pointer into t, which path copies before t goes away.
        path = mkdtemp(t.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < kKeys; ++i) keys.push_back("setting_" + std::to_string(i));
    return keys;
}

// Creates the key-value table and inserts all rows in one call. The rows travel as JSON text, an
// array of two-element arrays such as [["setting_0","0"],["setting_1","0"]].
void FillTable(DatabaseManger& db, const std::vector<std::string>& keys) {
    db.DatabaseTableCreateKeyValues("prefs");
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& k : keys) rows.push_back({k, "0"});
    db.DatabaseDataInsertInfo("prefs", "", rows.dump());
}

void BM_UpdateKeyValue_DatabaseManger(benchmark::State& state) {
    Folder dir;
    DatabaseManger db;
    db.DatabaseOpen((dir.path / "kv.db").string());
    const auto keys = Keys();
    FillTable(db, keys);
    // One transaction spans all iterations, so the figure is the cost of an update without a
    // commit for each one.
    db.DatabaseBegin();
    size_t i = 0;
    for (auto _ : state) {
        // The keys repeat every 100 updates while the value keeps counting: i = 250 writes "250"
        // to setting_50.
        db.DatabaseDataUpdateKeyValue("prefs", keys[i % keys.size()], std::to_string(i));
        ++i;
    }
    db.DatabaseCommit();
    db.DatabaseClose();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UpdateKeyValue_DatabaseManger);

void BM_UpdateKeyValue_SqliteCApi(benchmark::State& state) {
    Folder dir;
    const auto keys = Keys();
    {
        // The table is created and filled through DatabaseManger so that both benchmarks work on
        // the same schema and rows. The block closes that connection before the C API opens the
        // file.
        DatabaseManger db;
        db.DatabaseOpen((dir.path / "kv.db").string());
        FillTable(db, keys);
        db.DatabaseClose();
    }
    sqlite3* db = nullptr;
    sqlite3_open((dir.path / "kv.db").c_str(), &db);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "update \"prefs\" set \"value\" = ? where \"prefs\".\"key\" = ?";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        const std::string value = std::to_string(i);
        const std::string& key = keys[i % keys.size()];
        // SQLITE_STATIC makes SQLite keep the pointer without copying the text, so value and key
        // must stay alive and unchanged through the step. Both do, since they last until the end
        // of the iteration.
        sqlite3_bind_text(stmt, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError("step failed");
        // A stepped statement must be reset before new values can be bound. Reset keeps the old
        // bindings, so they are cleared separately while the strings are still alive.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        ++i;
    }
    // The statement has to be finalized first: sqlite3_close refuses with SQLITE_BUSY while
    // prepared statements remain.
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UpdateKeyValue_SqliteCApi);

constexpr int kInserts = 100000;

void BM_Insert100kOneTransaction_DatabaseManger(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder and database for each iteration, so the table starts empty every time and
        // does not grow from one iteration to the next.
        Folder dir;
        DatabaseManger db;
        db.DatabaseOpen((dir.path / "ins.db").string());
        db.DatabaseTableCreateKeyValues("log");
        std::vector<std::string> rows;
        for (int i = 0; i < kInserts; ++i) {
            // Builds the JSON for a single row; i = 7 gives [["k7","7"]]. The texts are prepared
            // while timing is paused, so the cost of writing them is not measured.
            std::string row = "[[\"k";
            row += std::to_string(i);
            row += "\",\"";
            row += std::to_string(i);
            row += "\"]]";
            rows.push_back(std::move(row));
        }
        state.ResumeTiming();
        db.DatabaseBegin();
        // One call per row, so the time includes 100 000 separate passes through the insert
        // method, all inside one transaction.
        for (const auto& row : rows) db.DatabaseDataInsertInfo("log", "", row);
        db.DatabaseCommit();
        state.PauseTiming();
        db.DatabaseClose();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kInserts);
}
BENCHMARK(BM_Insert100kOneTransaction_DatabaseManger)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Insert100kOneTransaction_SqliteCApi(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Folder dir;
        sqlite3* db = nullptr;
        sqlite3_open((dir.path / "ins.db").c_str(), &db);
        // SQLite gives the declared type STRING numeric affinity, so a bound text "7" is stored as
        // the integer 7, while "k7" is not a number and stays text.
        sqlite3_exec(db, "create table \"log\" (\"key\" STRING,\"value\" STRING)", nullptr, nullptr, nullptr);
        // The same index DatabaseManger gives the key column.
        sqlite3_exec(db, "create index \"ecs_key_log\" on \"log\" (\"key\")", nullptr, nullptr, nullptr);
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < kInserts; ++i) {
            std::string k = "k";
            k += std::to_string(i);
            rows.emplace_back(std::move(k), std::to_string(i));
        }
        state.ResumeTiming();
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        // The select has no table behind it and yields exactly one row of the two bound values, so
        // each step inserts one row. Preparing the statement falls within the timed part, once per
        // iteration.
        sqlite3_prepare_v2(db, "insert into \"log\" select ? as \"key\", ? as \"value\"", -1, &stmt, nullptr);
        for (const auto& [k, v] : rows) {
            // The bound pointers refer to strings owned by rows, which is not changed after it is
            // filled and outlives the statement, so SQLITE_STATIC holds here.
            sqlite3_bind_text(stmt, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kInserts);
}
BENCHMARK(BM_Insert100kOneTransaction_SqliteCApi)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- key updates and lookups in a table of 100 000 rows -----------------------------------------

constexpr int kBigRows = 100000;

// The fill and the lookups both build keys with this function, so for any i below kBigRows the key
// is present in the table.
std::string BigKey(size_t i) { return "player_" + std::to_string(i); }

// A key-value table "kv" of kBigRows rows written by DatabaseManger (so indexed as it indexes).
void FillBigTable(const std::filesystem::path& file) {
    DatabaseManger db;
    db.DatabaseOpen(file.string());
    db.DatabaseTableCreateKeyValues("kv");
    db.DatabaseBegin();
    // Inserts in batches of 400 rows, 250 batches in all. The inner loop does not check the upper
    // end, so kBigRows has to stay a multiple of 400 for the row count to be exact.
    for (int from = 0; from < kBigRows; from += 400) {
        nlohmann::json rows = nlohmann::json::array();
        for (int i = from; i < from + 400; ++i) rows.push_back({BigKey(static_cast<size_t>(i)), "0"});
        db.DatabaseDataInsertInfo("kv", "", rows.dump());
    }
    db.DatabaseCommit();
    db.DatabaseClose();
}

// Keys visited in a scattered order.
size_t Scattered(size_t i) { return (i * 7919) % kBigRows; }

void BM_UpdateKeyValue100k_DatabaseManger(benchmark::State& state) {
    Folder dir;
    // The fill opens and closes its own connection, so the measured one starts on a finished file.
    FillBigTable(dir.path / "big.db");
    DatabaseManger db;
    db.DatabaseOpen((dir.path / "big.db").string());
    db.DatabaseBegin();
    size_t i = 0;
    for (auto _ : state) {
        // The step 7919 shares no factor with 100 000, so all keys are visited once before any
        // repeats, and neighbouring iterations land far apart: i = 1 gives player_7919 and i = 13
        // gives 102947 % 100000, player_2947.
        db.DatabaseDataUpdateKeyValue("kv", BigKey(Scattered(i)), std::to_string(i));
        ++i;
    }
    db.DatabaseCommit();
    db.DatabaseClose();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UpdateKeyValue100k_DatabaseManger);

void BM_UpdateKeyValue100k_SqliteCApiIndexed(benchmark::State& state) {
    Folder dir;
    FillBigTable(dir.path / "big.db");
    sqlite3* db = nullptr;
    sqlite3_open((dir.path / "big.db").c_str(), &db);
    // Has no effect if the fill already made an index of this name. With an index on key, the
    // update finds its row by search and not by reading the whole table.
    sqlite3_exec(db, "create index if not exists \"ecs_key_kv\" on \"kv\" (\"key\")", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // Parameters are numbered by position in the text: 1 is the new value and 2 is the key.
    sqlite3_prepare_v2(db, "update \"kv\" set \"value\" = ? where \"key\" = ?", -1, &stmt, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        const std::string value = std::to_string(i);
        const std::string key = BigKey(Scattered(i));
        sqlite3_bind_text(stmt, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError("step failed");
        // After the reset the bindings still point at this iteration's strings. That does no harm,
        // as both parameters are bound anew before the next step.
        sqlite3_reset(stmt);
        ++i;
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UpdateKeyValue100k_SqliteCApiIndexed);

// One key deleted and put back: the delete finds its row by key.
void BM_DeleteAndInsertKey100k_DatabaseManger(benchmark::State& state) {
    Folder dir;
    FillBigTable(dir.path / "big.db");
    DatabaseManger db;
    db.DatabaseOpen((dir.path / "big.db").string());
    db.DatabaseBegin();
    size_t i = 0;
    for (auto _ : state) {
        const std::string key = BigKey(Scattered(i));
        // The key is passed as an SQL string literal, so the single quotes are added here. The
        // insert below takes the bare key inside JSON text instead.
        db.DatabaseDataDeleteKeyValue("kv", "'" + key + "'");
        // Putting the row back keeps the table at 100 000 rows, so each delete has a row to find
        // and the cost does not drift as iterations go on.
        db.DatabaseDataInsertInfo("kv", "", "[[\"" + key + "\",\"1\"]]");
        ++i;
    }
    db.DatabaseCommit();
    db.DatabaseClose();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DeleteAndInsertKey100k_DatabaseManger);

void BM_DeleteAndInsertKey100k_SqliteCApiIndexed(benchmark::State& state) {
    Folder dir;
    FillBigTable(dir.path / "big.db");
    sqlite3* db = nullptr;
    sqlite3_open((dir.path / "big.db").c_str(), &db);
    // Both statements run in this one transaction on the same connection, so neither the delete
    // nor the insert pays for its own commit.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "delete from \"kv\" where \"key\" = ?", -1, &del, nullptr);
    // No columns are named, so the values follow the table's column order, key and then value.
    sqlite3_prepare_v2(db, "insert into \"kv\" values (?, ?)", -1, &ins, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        const std::string key = BigKey(Scattered(i));
        sqlite3_bind_text(del, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_step(del);
        sqlite3_reset(del);
        // The same string is bound to both statements and lives until the end of the iteration,
        // past both steps. The literal "1" bound next has static storage and a length of 1.
        sqlite3_bind_text(ins, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 2, "1", 1, SQLITE_STATIC);
        if (sqlite3_step(ins) != SQLITE_DONE) state.SkipWithError("step failed");
        sqlite3_reset(ins);
        ++i;
    }
    sqlite3_finalize(del);
    sqlite3_finalize(ins);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DeleteAndInsertKey100k_SqliteCApiIndexed);

// --- configuration table rows by column value, 100 000 rows ------------------------------------

std::shared_ptr<DataConfig> BigConfig(const Folder& dir) {
    // Three lines come before the data, the third holding the column names. Row 61 reads
    // 61,item_61,1,100: the level is 61 % 60, so levels repeat, while ids are unique and equal the
    // row number.
    std::string text = "names\ntypes\nid,name,level,price\n";
    for (int i = 0; i < kBigRows; ++i)
        text += std::to_string(i) + ",item_" + std::to_string(i) + "," + std::to_string(i % 60) + ",100\n";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before CreateDataConfig is asked for it. Binary mode keeps the line ends as written.
    std::ofstream(dir.path / "items.csv", std::ios::binary) << text;
    // Source() is set before the table is created, and again on every call, because each benchmark
    // has its own folder. The path is given with a trailing slash.
    DataConfig::Source().resourceMode = 0;
    DataConfig::Source().dataConfigPath = dir.path.string() + "/";
    return DataConfig::CreateDataConfig("items.csv");
}

// The same row result the table gives: column name, value, ...
std::vector<std::string> RowOf(const std::vector<std::string>& keys, const std::vector<std::string>& row) {
    // Names and values alternate, so the four columns give eight strings: id, 5, name, item_5 and
    // so on.
    std::vector<std::string> out;
    out.reserve(keys.size() * 2);
    for (size_t c = 0; c < keys.size(); ++c) {
        out.push_back(keys[c]);
        // A row shorter than the header yields empty strings for its missing cells; cells beyond
        // the header are ignored.
        out.push_back(c < row.size() ? row[c] : std::string());
    }
    return out;
}

void BM_ConfigRowById100k_DataConfig(benchmark::State& state) {
    Folder dir;
    auto table = BigConfig(dir);
    size_t i = 0;
    // Ids are looked up as text, and Scattered stays below 100 000, so every lookup names an id
    // that was written to the file.
    for (auto _ : state) benchmark::DoNotOptimize(table->GetFullDataByColumnName("id", std::to_string(Scattered(i++))));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ConfigRowById100k_DataConfig);

// A plain hash map from id to row, built once, and the same row result.
void BM_ConfigRowById100k_PlainHashMap(benchmark::State& state) {
    Folder dir;
    auto table = BigConfig(dir);
    std::unordered_map<std::string, size_t> byId;
    // Column 0 is the id. try_emplace leaves an existing entry alone, so a repeated id would keep
    // its first row, the same row the linear scan would find.
    for (size_t r = 0; r < table->mDataMap.size(); ++r) byId.try_emplace(table->mDataMap[r][0], r);
    size_t i = 0;
    for (auto _ : state) {
        const auto it = byId.find(std::to_string(Scattered(i++)));
        // The iterator is used without a check against end(), which relies on the table holding
        // every id from 0 to 99999. Building the row result here puts that cost into the baseline
        // too.
        benchmark::DoNotOptimize(RowOf(table->mDataKeys, table->mDataMap[it->second]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ConfigRowById100k_PlainHashMap);

// The row scan lookups used to do.
void BM_ConfigRowById100k_LinearScan(benchmark::State& state) {
    Folder dir;
    auto table = BigConfig(dir);
    size_t i = 0;
    for (auto _ : state) {
        const std::string id = std::to_string(Scattered(i++));
        // The id of row p is p, so a lookup takes p + 1 comparisons, about 50 000 on average over
        // a full cycle of scattered ids.
        for (const auto& row : table->mDataMap) {
            if (row[0] == id) {
                benchmark::DoNotOptimize(RowOf(table->mDataKeys, row));
                break;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ConfigRowById100k_LinearScan);

}  // namespace

BENCHMARK_MAIN();
