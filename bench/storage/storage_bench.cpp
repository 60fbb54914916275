// Key-value updates and bulk inserts through DatabaseManger against the same statements run
// through the SQLite C API directly (prepared once, bound and stepped per call). On a busy machine
// compare medians of interleaved runs:
//   storage_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//                 --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "storage/sqlcipher/database_manger.h"

namespace {

constexpr int kKeys = 100;

struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string t = (std::filesystem::temp_directory_path() / "ecshell-bench-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < kKeys; ++i) keys.push_back("setting_" + std::to_string(i));
    return keys;
}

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
    db.DatabaseBegin();
    size_t i = 0;
    for (auto _ : state) {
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
        sqlite3_bind_text(stmt, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError("step failed");
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        ++i;
    }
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
        Folder dir;
        DatabaseManger db;
        db.DatabaseOpen((dir.path / "ins.db").string());
        db.DatabaseTableCreateKeyValues("log");
        std::vector<std::string> rows;
        for (int i = 0; i < kInserts; ++i) {
            std::string row = "[[\"k";
            row += std::to_string(i);
            row += "\",\"";
            row += std::to_string(i);
            row += "\"]]";
            rows.push_back(std::move(row));
        }
        state.ResumeTiming();
        db.DatabaseBegin();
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
        sqlite3_exec(db, "create table \"log\" (\"key\" STRING,\"value\" STRING)", nullptr, nullptr, nullptr);
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < kInserts; ++i) {
            std::string k = "k";
            k += std::to_string(i);
            rows.emplace_back(std::move(k), std::to_string(i));
        }
        state.ResumeTiming();
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "insert into \"log\" select ? as \"key\", ? as \"value\"", -1, &stmt, nullptr);
        for (const auto& [k, v] : rows) {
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

}  // namespace

BENCHMARK_MAIN();
