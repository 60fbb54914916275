/*
 * Keeps typed key-value preferences in memory and stores them as one JSON file. Getters, setters
 * and deletes go through Ready, which reads the default file on first use once a data folder is
 * known; changes only mark the shared State dirty, and Save writes the file. Load replaces the
 * whole State and decides whether the file may be written over later. Damaged files are renamed
 * rather than discarded, and a file that can be neither read nor moved sets protect, which makes
 * Save refuse.
 */
#include "engine/prefs/player_prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "util/file/atomic_file.h"
#include "util/file/read_file.h"
#include "util/json/json_depth.h"
#include "util/text/utf.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

constexpr const char* kFileName = "PlayerPrefs.json";
// Serialize writes this number and Parse compares with it: a lower version is rejected as
// unreadable, a higher one is read as far as possible but then protected from Save.
constexpr int kFormatVersion = 1;

using Value = std::variant<int, float, std::string>;

// The one copy of the preferences. dirty means values differ from what the file holds or should
// hold; Save clears it only after a successful write.
struct State {
    std::map<std::string, Value> values;
    std::string path;
    bool loaded = false;     // a file was chosen (Load or the first use)
    bool dirty = false;
    bool protect = false;    // the file could not be read nor moved aside, or is newer: never write over it
    std::string protectReason;
};

// A function-local static is built on first use, so preferences work even from another unit's
// static initialisers. No lock is taken after that, so calls must not overlap between threads.
State& S() {
    static State state;
    return state;
}

// The first use without a Load reads the default file, as the engine does at start.
// Values set before there was a folder to keep them in stay, over those of the file.
State& Ready() {
    State& s = S();
    // Without a folder loaded stays false, so each later use checks again and the file is read as
    // soon as the folder is set.
    if (!s.loaded && !Application::persistentDataPath().empty()) {
        std::map<std::string, Value> early;
        // Load clears values, so the early ones are moved out first and laid over the file's
        // entries afterwards.
        early.swap(s.values);
        PlayerPrefs::Load();
        for (auto& [key, value] : early) s.values[key] = std::move(value);
        // Load reset dirty, yet the early values are not in the file. The loop moved only the
        // mapped values, so early still has its keys and empty() still tells whether there were
        // any.
        if (!early.empty()) s.dirty = true;
    }
    return s;
}

// Setting an equal value leaves dirty alone, so Save has nothing to write. The variant compares
// its type too: int 1 over float 1.0 counts as a change and replaces the type. NaN differs from
// itself, so setting it marks dirty each time.
void Set(const std::string& key, Value value) {
    State& s = Ready();
    auto it = s.values.find(key);
    if (it != s.values.end() && it->second == value) return;
    s.values[key] = std::move(value);
    s.dirty = true;
}

// Strings that are not valid UTF-8 (Lua strings are bytes) are stored in Base64 so nothing is lost.
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string ToBase64(const std::string& in) {
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += {kB64[v >> 18], kB64[(v >> 12) & 63], kB64[(v >> 6) & 63], kB64[v & 63]};
    }
    // One byte is left over: its 8 bits fill two characters and "==" pads the group. The byte 0xFF
    // gives v = 0xFF0000, so the indices are 63 and 48 and the output is "/w==".
    if (i + 1 == in.size()) {
        const uint32_t v = uint8_t(in[i]) << 16;
        out += {kB64[v >> 18], kB64[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += {kB64[v >> 18], kB64[(v >> 12) & 63], kB64[(v >> 6) & 63], '='};
    }
    return out;
}

// Strict inverse of ToBase64: a length that is not a multiple of 4, a foreign character or
// misplaced padding gives false. out may then hold the groups decoded so far.
bool FromBase64(const std::string& in, std::string* out) {
    if (in.size() % 4 != 0) return false;
    out->clear();
    for (size_t i = 0; i < in.size(); i += 4) {
        uint32_t v = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = in[i + k];
            const char* p = c == '=' ? nullptr : std::strchr(kB64, c);
            // Padding counts only in the last two places of the last group; elsewhere '=' has a
            // null p and is refused below.
            if (c == '=' && i + 4 == in.size() && k >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            // strchr also finds the terminating zero of kB64, so a zero byte needs its own test.
            // pad > 0 refuses a character after padding, as in "QQ=A".
            if (p == nullptr || c == '\0' || pad > 0) return false;
            v = (v << 6) | static_cast<uint32_t>(p - kB64);
        }
        // Each padding character takes one byte off the group's three: "/w==" has pad 2 and yields
        // only 0xFF.
        out->push_back(static_cast<char>(v >> 16));
        if (pad < 2) out->push_back(static_cast<char>((v >> 8) & 0xFF));
        if (pad < 1) out->push_back(static_cast<char>(v & 0xFF));
    }
    return true;
}

// The JSON library throws when it dumps a string that is not UTF-8, so such text goes under
// another field name, such as "keyBase64", which also tells GetText to decode it.
void PutText(nlohmann::json& entry, const char* field, const std::string& text) {
    if (util::text::IsValidUtf8(text)) {
        entry[field] = text;
    } else {
        entry[std::string(field) + "Base64"] = ToBase64(text);
    }
}

bool GetText(const nlohmann::json& entry, const char* field, std::string* out) {
    // The plain field wins. If it is present but not a string the entry is bad, and the Base64
    // field is not tried.
    if (auto it = entry.find(field); it != entry.end()) {
        if (!it->is_string()) return false;
        *out = it->get<std::string>();
        return true;
    }
    if (auto it = entry.find(std::string(field) + "Base64"); it != entry.end()) {
        return it->is_string() && FromBase64(it->get<std::string>(), out);
    }
    return false;
}

std::string Serialize(const std::map<std::string, Value>& values) {
    nlohmann::json prefs = nlohmann::json::array();
    // The map iterates in key order, so equal contents give the same text whatever order the
    // values were set in.
    for (const auto& [key, value] : values) {
        nlohmann::json entry = nlohmann::json::object();
        PutText(entry, "key", key);
        if (const int* i = std::get_if<int>(&value)) {
            entry["type"] = "int";
            entry["value"] = *i;
        } else if (const float* f = std::get_if<float>(&value)) {
            entry["type"] = "float";
            // JSON has no NaN or infinities, so these are written as strings that ParseEntry turns
            // back. A finite float widens to double exactly and so reads back unchanged.
            if (std::isfinite(*f)) {
                entry["value"] = static_cast<double>(*f);
            } else {
                entry["value"] = std::isnan(*f) ? "NaN" : (*f > 0 ? "Infinity" : "-Infinity");
            }
        } else {
            entry["type"] = "string";
            PutText(entry, "value", std::get<std::string>(value));
        }
        prefs.push_back(std::move(entry));
    }
    nlohmann::json doc = {{"version", kFormatVersion}, {"prefs", std::move(prefs)}};
    return doc.dump(1, '\t') + "\n";
}

// What Parse found besides the readable entries.
struct ParseNotes {
    int64_t newerVersion = 0;          // the file's format version when newer than this one
    std::vector<std::string> skipped;  // why each unreadable entry was left out
};

// Reads one entry into out; false with *reason when it cannot be read.
bool ParseEntry(const nlohmann::json& entry, std::map<std::string, Value>* out, std::string* reason) {
    std::string key;
    // GetText accepts either form of the key. Entries are stored by assignment, so of two with the
    // same key the later one wins.
    if (!entry.is_object() || !GetText(entry, "key", &key)) {
        *reason = "has no key";
        return false;
    }
    const auto type = entry.find("type");
    const auto value = entry.find("value");
    if (type == entry.end() || !type->is_string()) {
        *reason = "has no type";
        return false;
    }
    const std::string t = type->get<std::string>();
    // An int must be a JSON integer within 32 bits. 3.0 or 2147483648 matches no branch and ends
    // as "has a bad int value" instead of being rounded or cut.
    if (t == "int" && value != entry.end() && value->is_number_integer() && value->get<int64_t>() >= INT32_MIN &&
        value->get<int64_t>() <= INT32_MAX) {
        (*out)[key] = static_cast<int>(value->get<int64_t>());
    } else if (t == "float" && value != entry.end() && value->is_number()) {
        // Beyond the float range the value is the infinity it rounds to (the cast alone is undefined).
        const double d = value->get<double>();
        (*out)[key] = std::fabs(d) > FLT_MAX ? (d > 0 ? INFINITY : -INFINITY) : static_cast<float>(d);
    } else if (t == "float" && value != entry.end() && value->is_string()) {
        const std::string v = value->get<std::string>();
        if (v == "NaN") {
            (*out)[key] = std::nanf("");
        } else if (v == "Infinity" || v == "-Infinity") {
            (*out)[key] = v[0] == '-' ? -INFINITY : INFINITY;
        } else {
            *reason = "has a bad float";
            return false;
        }
    } else if (t == "string") {
        std::string text;
        if (!GetText(entry, "value", &text)) {
            *reason = "has a bad string";
            return false;
        }
        (*out)[key] = std::move(text);
    } else {
        *reason = "has a bad " + t + " value";
        return false;
    }
    return true;
}

// False (with *reason) when the file as a whole cannot be read; otherwise the readable entries are in
// out and the rest is described in notes.
bool Parse(const std::string& text, std::map<std::string, Value>* out, std::string* reason, ParseNotes* notes) {
    // Text nested deeper than 16 levels is treated as invalid without being parsed; the format
    // itself needs three: document, array, entry. The false argument makes parse return a
    // discarded value instead of throwing.
    nlohmann::json doc = util::json::NestsDeeperThan(text, 16) ? nlohmann::json(nlohmann::json::value_t::discarded)
                                                               : nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        *reason = "not valid JSON";
        return false;
    }
    // The type and presence checks come first because operator[] on a non-const object would
    // insert a missing "prefs".
    if (!doc.is_object() || !doc.contains("prefs") || !doc["prefs"].is_array()) {
        *reason = "no \"prefs\" array";
        return false;
    }
    const auto v = doc.find("version");
    if (v == doc.end() || !v->is_number_integer() || v->get<int64_t>() < kFormatVersion) {
        *reason = "unknown format version";
        return false;
    }
    if (v->get<int64_t>() > kFormatVersion) notes->newerVersion = v->get<int64_t>();
    size_t index = 0;
    for (const nlohmann::json& entry : doc["prefs"]) {
        std::string why;
        // One bad entry does not fail the file. index counts skipped entries too, so the note
        // gives the zero-based position in the array, such as "entry 2 has no type".
        if (!ParseEntry(entry, out, &why)) notes->skipped.push_back("entry " + std::to_string(index) + " " + why);
        ++index;
    }
    return true;
}

// Moves a damaged file to "<name>.corrupt-<n>" with the first free n.
bool KeepAside(const std::string& path, std::string* aside) {
    std::error_code ec;
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = path + ".corrupt-" + std::to_string(n);
        // exists follows links and reports a dangling one as absent, so is_symlink is asked too;
        // otherwise the rename would replace that link.
        if (fs::exists(candidate, ec) || fs::is_symlink(candidate, ec)) continue;
        fs::rename(path, candidate, ec);
        // A failed rename ends the search, and the file stays under its own name.
        if (ec) return false;
        *aside = candidate;
        return true;
    }
    return false;
}

// The shared atomic write (temporary file, fsync, rename), in a folder made first; then the
// folder is flushed so the rename itself survives a crash.
bool WriteAtomically(const std::string& path, const std::string& data, std::string* error) {
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    // An error here is not reported by itself; the write that follows is what decides success and
    // supplies the message.
    fs::create_directories(folder, ec);
    if (!util::file::WriteFileAtomic(target, data, error)) return false;
    const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // The new file is already in place by now, so a folder that cannot be opened for flushing does
    // not fail the save.
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
    return true;
}

}  // namespace

void PlayerPrefs::SetInt(const std::string& key, int value) { Set(key, value); }
void PlayerPrefs::SetFloat(const std::string& key, float value) { Set(key, value); }
void PlayerPrefs::SetString(const std::string& key, const std::string& value) { Set(key, value); }

namespace {
// The value of key when it holds a T, else def.
template <class T>
T Get(const std::string& key, const T& def) {
    const State& s = Ready();
    auto it = s.values.find(key);
    if (it == s.values.end()) return def;
    // There is no conversion between types: after SetInt("a", 3), GetFloat("a") returns def
    // although HasKey("a") is true.
    const T* v = std::get_if<T>(&it->second);
    return v ? *v : def;
}
}  // namespace

int PlayerPrefs::GetInt(const std::string& key, int def) { return Get<int>(key, def); }
float PlayerPrefs::GetFloat(const std::string& key, float def) { return Get<float>(key, def); }
std::string PlayerPrefs::GetString(const std::string& key, const std::string& def) { return Get<std::string>(key, def); }

bool PlayerPrefs::HasKey(const std::string& key) { return Ready().values.count(key) > 0; }

void PlayerPrefs::DeleteKey(const std::string& key) {
    State& s = Ready();
    if (s.values.erase(key) > 0) s.dirty = true;
}

void PlayerPrefs::DeleteAll() {
    State& s = Ready();
    // Must be tested before clear, which would make the map look empty in every case.
    if (!s.values.empty()) s.dirty = true;
    s.values.clear();
}

bool PlayerPrefs::Save() {
    State& s = Ready();
    // With nothing changed this succeeds without touching the disk, even if the file is protected
    // or no folder is set.
    if (!s.dirty) return true;
    if (s.path.empty()) s.path = DefaultPath();
    if (s.path.empty()) {
        Log::Error("PlayerPrefs: no file to save to (the writable data folder is not set)");
        // The values stay in memory and dirty, so a Save after the folder is set can still write
        // them.
        return false;
    }
    if (s.protect) {
        Log::Error("PlayerPrefs: not saving over " + s.path + " (" + s.protectReason + ")");
        return false;
    }
    std::string error;
    if (!WriteAtomically(s.path, Serialize(s.values), &error)) {
        Log::Error("PlayerPrefs: " + error);
        return false;
    }
    // Reached only after the write succeeded; a failed save stays dirty and can be tried again.
    s.dirty = false;
    return true;
}

bool PlayerPrefs::Load(const std::string& path) {
    // Uses S and not Ready, since Ready itself calls Load.
    State& s = S();
    // Unsaved changes are dropped here; a caller that wants to keep them has to save first.
    s.values.clear();
    s.path = path;
    // Set before the file is read, so a failed load is not repeated by Ready at each later access.
    s.loaded = true;
    s.dirty = false;
    s.protect = false;
    s.protectReason = "it could not be read whole";

    std::error_code ec;
    if (!fs::exists(path, ec)) {
        // A file that is merely absent leaves ec clear and counts as a good, empty load. With an
        // error it is unknown whether a file exists, so saving is blocked.
        if (ec) {
            Log::Error("PlayerPrefs: cannot look at " + path + ": " + ec.message());
            s.protect = true;
            return false;
        }
        return true;
    }
    if (!fs::is_regular_file(path, ec)) {
        Log::Error("PlayerPrefs: " + path + " is not a file; starting empty and not saving over it");
        s.protect = true;
        return false;
    }
    std::string text;
    std::string reason;
    util::file::ReadWholeFile(path, text, &reason);  // reason: why it cannot be read
    // Parsed into a local map, so State receives entries only when Parse accepts the file as a
    // whole.
    std::map<std::string, Value> values;
    ParseNotes notes;
    if (reason.empty() && Parse(text, &values, &reason, &notes)) {
        s.values = std::move(values);
        if (notes.newerVersion != 0) {
            // Its other data would be lost by writing this version's format over it.
            s.protect = true;
            s.protectReason = "it was written by a newer version";
            Log::Error("PlayerPrefs: " + path + " was written by a newer version (format " +
                       std::to_string(notes.newerVersion) + "); reading the entries this version knows and not " +
                       "saving over it");
        }
        if (!notes.skipped.empty()) {
            std::string list;
            for (const auto& why : notes.skipped) list += (list.empty() ? "" : ", ") + why;
            std::string aside;
            // A newer version's file is left in place, since that version may still read the
            // entries skipped here. Otherwise KeepAside renames the file, and nothing exists at
            // path until the next Save.
            if (s.protect) {
                Log::Error("PlayerPrefs: " + path + ": left out unreadable entries (" + list + ")");
            } else if (KeepAside(path, &aside)) {
                s.dirty = true;  // the readable entries go back to the file at the next save
                Log::Error("PlayerPrefs: " + path + ": left out unreadable entries (" + list + "); the file is kept as " +
                           aside);
            } else {
                s.protect = true;
                Log::Error("PlayerPrefs: " + path + ": left out unreadable entries (" + list +
                           "); the file cannot be moved aside, so it is not saved over");
            }
        }
        // False tells the caller that something was lost, even though the readable entries are in
        // use. A newer file whose entries were all readable gives true, yet stays protected.
        return notes.skipped.empty();
    }
    std::string aside;
    // Once the damaged file is renamed the path is free, so protect stays false and later saves
    // create a new file there.
    if (KeepAside(path, &aside)) {
        Log::Error("PlayerPrefs: damaged file " + path + " (" + reason + "), kept as " + aside + "; starting empty");
    } else {
        s.protect = true;
        Log::Error("PlayerPrefs: damaged file " + path + " (" + reason +
                   ") cannot be moved aside; starting empty and not saving over it");
    }
    return false;
}

bool PlayerPrefs::Load() { return Load(DefaultPath()); }

std::string PlayerPrefs::DefaultPath() {
    const std::string& folder = Application::persistentDataPath();
    // An empty result means that no data folder is set; Save relies on it to report the error
    // instead of writing to "/PlayerPrefs.json".
    return folder.empty() ? std::string() : folder + "/" + kFileName;
}

// Does not trigger the first load, so it is empty until a file has been chosen.
const std::string& PlayerPrefs::path() { return S().path; }

}  // namespace engine
