/*
 * Exercises the PlayerPrefs store against real files in temporary folders. The store is static and
 * shared by the whole process, so each test begins with a Load that replaces what is in memory and
 * picks the file that later Save calls write to. Setters change memory only; a value counts as
 * stored once Save has run and a new Load returns it. File contents and folder listings are then
 * compared to show what a failed load or save left on disk.
 */
#include "engine/prefs/player_prefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <set>

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using engine::PlayerPrefs;

namespace {

// Bare names of the direct entries, subfolders included. Comparing the whole set makes a stray
// temporary or set-aside file fail a test. A folder that does not exist makes the iterator throw.
std::set<std::string> Files(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

TEST(PlayerPrefs, ValuesAndTypesSurviveARestart) {
    testing_support::TempDir dir;
    engine::ApplicationConfig config;
    config.gameDir = dir.str();
    config.dataDir = (dir / "data").string();
    // Must come before the Load without an argument, which takes its path from the configured
    // dataDir.
    ASSERT_TRUE(engine::Application::Configure(config));
    ASSERT_TRUE(PlayerPrefs::Load());
    EXPECT_EQ(PlayerPrefs::path(), (dir / "data" / "PlayerPrefs.json").generic_string());

    PlayerPrefs::SetInt("AcceptPivacy", 1);
    PlayerPrefs::SetInt("min", INT_MIN);
    PlayerPrefs::SetFloat("volume", 0.1f);
    // JSON has no literal for NaN, so this value needs a form of its own in the file.
    PlayerPrefs::SetFloat("nan", std::nanf(""));
    PlayerPrefs::SetString("KEY_LANGUAGE_TYPE", "中文");
    // The key holds a byte that is not valid UTF-8 and the value starts with a zero byte. The
    // explicit length 3 matters: without it the string would end at that zero and be empty.
    PlayerPrefs::SetString("bytes\xff", std::string("\x00\xfe\x80", 3));
    PlayerPrefs::SetString("gone", "x");
    PlayerPrefs::DeleteKey("gone");
    // The second set replaces both value and type, so only the int 7 may come back.
    PlayerPrefs::SetString("retyped", "text");
    PlayerPrefs::SetInt("retyped", 7);
    ASSERT_TRUE(PlayerPrefs::Save());

    // Empties memory without a Save, so whatever is found after the next Load can only have come
    // from the file.
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("AcceptPivacy"));
    ASSERT_TRUE(PlayerPrefs::Load());  // a fresh start reads the file again
    EXPECT_EQ(PlayerPrefs::GetInt("AcceptPivacy"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("min"), INT_MIN);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.1f);
    // The default 1.0f is not NaN, so a lost key would fail here.
    EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("nan", 1.0f)));
    EXPECT_EQ(PlayerPrefs::GetString("KEY_LANGUAGE_TYPE"), "中文");
    EXPECT_EQ(PlayerPrefs::GetString("bytes\xff"), std::string("\x00\xfe\x80", 3));
    EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
    EXPECT_EQ(PlayerPrefs::GetInt("retyped"), 7);
    // Types are kept: another type's getter gives the default.
    EXPECT_EQ(PlayerPrefs::GetString("AcceptPivacy", "def"), "def");
    // A getter that converted would return 0 for 0.1f; -1 shows that the default was used.
    EXPECT_EQ(PlayerPrefs::GetInt("volume", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetFloat("KEY_LANGUAGE_TYPE", 2.5f), 2.5f);
    EXPECT_EQ(PlayerPrefs::GetInt("missing", 42), 42);
}

TEST(PlayerPrefs, FloatsBeyondTheFloatRangeLoadAsInfinity) {
    testing_support::TempDir dir;
    // Both large values fit a double but exceed the float limit of about 3.4e38. They become
    // infinities of the same sign, and Load still succeeds.
    const fs::path file = dir.Write("p.json", R"({"version":1,"prefs":[
        {"key":"big","type":"float","value":1e300},{"key":"small","type":"float","value":-1e39},
        {"key":"fine","type":"float","value":0.25}]})");
    ASSERT_TRUE(PlayerPrefs::Load(file.string()));
    EXPECT_EQ(PlayerPrefs::GetFloat("big"), INFINITY);
    EXPECT_EQ(PlayerPrefs::GetFloat("small"), -INFINITY);
    EXPECT_EQ(PlayerPrefs::GetFloat("fine"), 0.25f);
}

TEST(PlayerPrefs, DamagedFileIsKeptAsideAndTreatedAsEmpty) {
    // The truncated case holds a complete entry "a", yet none of it may load, because the text as
    // a whole does not parse. 4294967296 is 2^32, which cut to 32 bits would pass as 0. An empty
    // file counts as damaged, unlike a missing one.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"garbage", "\x01\x02not json at all"},
        {"truncated", R"({"version":1,"prefs":[{"key":"a","type":"int","value":1},{"key":"b")"},
        {"wrong shape", R"({"version":1,"prefs":{"a":1}})"},
        {"bad value", R"({"version":1,"prefs":[{"key":"a","type":"int","value":"one"}]})"},
        {"int out of range", R"({"version":1,"prefs":[{"key":"a","type":"int","value":4294967296}]})"},
        {"empty", ""},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        testing_support::TempDir dir;
        const fs::path file = dir.Write("PlayerPrefs.json", content);
        // Occupies the first set-aside name, so the damaged file has to go to corrupt-2 and the
        // older copy stays as it was.
        dir.Write("PlayerPrefs.json.corrupt-1", "older damage");

        EXPECT_FALSE(PlayerPrefs::Load(file.string()));
        EXPECT_FALSE(PlayerPrefs::HasKey("a"));
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(testing_support::TempDir::Read(dir / "PlayerPrefs.json.corrupt-2"), content);
        EXPECT_EQ(testing_support::TempDir::Read(dir / "PlayerPrefs.json.corrupt-1"), "older damage");

        // The failed load still selected this path, so Save can create a good file there.
        PlayerPrefs::SetInt("a", 5);
        ASSERT_TRUE(PlayerPrefs::Save());
        EXPECT_TRUE(PlayerPrefs::Load(file.string()));
        EXPECT_EQ(PlayerPrefs::GetInt("a"), 5);
    }
}

// One unreadable entry no longer costs the others; the file as it was is kept aside.
TEST(PlayerPrefs, ReadableEntriesSurviveABadOne) {
    testing_support::TempDir dir;
    const std::string content = R"({"version":1,"prefs":[{"key":"a","type":"int","value":1},
        {"key":"b","type":"int","value":"one"},{"type":"int","value":2},{"key":"c","type":"string","value":"x"}]})";
    const fs::path file = dir.Write("PlayerPrefs.json", content);
    // False reports that something was unreadable, not that nothing was loaded: "a" and "c" on
    // either side of the bad entries are available.
    EXPECT_FALSE(PlayerPrefs::Load(file.string()));
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
    EXPECT_EQ(PlayerPrefs::GetString("c"), "x");
    EXPECT_FALSE(PlayerPrefs::HasKey("b"));
    EXPECT_EQ(testing_support::TempDir::Read(dir / "PlayerPrefs.json.corrupt-1"), content);
    ASSERT_TRUE(PlayerPrefs::Save());  // the readable entries are written back
    EXPECT_TRUE(PlayerPrefs::Load(file.string()));
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
    EXPECT_EQ(PlayerPrefs::GetString("c"), "x");
}

// A file of a newer version: what this version reads is there, and its data is never written over.
TEST(PlayerPrefs, NewerFileIsReadButNeverOverwritten) {
    testing_support::TempDir dir;
    const std::string content = R"({"version":2,"prefs":[{"key":"a","type":"int","value":1},
        {"key":"d","type":"date","value":"2030-01-01"}],"profiles":{"main":{"level":9}}})";
    const fs::path file = dir.Write("PlayerPrefs.json", content);
    PlayerPrefs::Load(file.string());
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("d"));
    PlayerPrefs::SetInt("a", 2);
    std::vector<std::string> errors;
    // The listener holds a reference to errors, so it is removed before that vector goes out of
    // scope.
    int id = engine::Log::AddListener([&](const engine::LogMessage& m) { errors.push_back(m.text); });
    EXPECT_FALSE(PlayerPrefs::Save());
    engine::Log::RemoveListener(id);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("not saving over " + file.generic_string() + " (it was written by a newer version)"),
              std::string::npos)
        << errors[0];
    EXPECT_EQ(testing_support::TempDir::Read(file), content);
    // Neither a set-aside copy nor a temporary file may appear, since a newer file is not damage.
    EXPECT_EQ(Files(dir.path()), std::set<std::string>{"PlayerPrefs.json"});
}

TEST(PlayerPrefs, SaveIsAtomicAndLeavesNoTemporaryFiles) {
    testing_support::TempDir dir;
    const std::string file = (dir / "prefs" / "p.json").string();
    ASSERT_TRUE(PlayerPrefs::Load(file));  // missing file: empty, not an error
    for (int i = 0; i < 5; ++i) {
        PlayerPrefs::SetInt("n", i);
        ASSERT_TRUE(PlayerPrefs::Save());
    }
    EXPECT_EQ(Files(dir / "prefs"), std::set<std::string>{"p.json"});

    // A save that cannot happen reports it and leaves nothing behind.
    const fs::path blocked = dir.Write("not-a-folder", "x");
    // The parent is a regular file, so nothing can exist at this path. Load treats that as a
    // missing file, and only Save fails.
    ASSERT_TRUE(PlayerPrefs::Load((blocked / "p.json").string()));
    PlayerPrefs::SetInt("n", 1);
    EXPECT_FALSE(PlayerPrefs::Save());

    // A folder where the file should be is neither read, moved nor replaced.
    fs::create_directories(dir / "dir.json" / "inner");
    EXPECT_FALSE(PlayerPrefs::Load((dir / "dir.json").string()));
    PlayerPrefs::SetInt("n", 2);
    EXPECT_FALSE(PlayerPrefs::Save());
    EXPECT_TRUE(fs::is_directory(dir / "dir.json" / "inner"));

    // A folder that appears there after the load: the rename fails, and the error says why.
    ASSERT_TRUE(PlayerPrefs::Load((dir / "late.json").string()));
    // Created after Load on purpose, so that the obstacle is met while saving.
    fs::create_directories(dir / "late.json" / "inner");
    PlayerPrefs::SetInt("n", 3);
    std::string logged;
    int id = engine::Log::AddListener([&](const engine::LogMessage& m) { logged += m.text; });
    EXPECT_FALSE(PlayerPrefs::Save());
    engine::Log::RemoveListener(id);
    EXPECT_NE(logged.find(std::strerror(EISDIR)), std::string::npos) << logged;
    EXPECT_EQ(Files(dir.path()), (std::set<std::string>{"dir.json", "late.json", "not-a-folder", "prefs"}));
}

}  // namespace
