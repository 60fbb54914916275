/*
 * Keeps one process-wide JSON object of settings and answers typed lookups into it by dotted path.
 * Load reads up to two files, parses each with Parse, folds them together with Merge and replaces
 * the shared object once all of them have succeeded. The getters go through Typed, which uses Find
 * and falls back to the caller's default when a value is absent or of the wrong type. A second
 * shared set remembers the paths already warned about, and it is cleared whenever the settings are
 * replaced. Redacted gives a copy for display with secret values masked.
 */
#include <cstdint>
#include <system_error>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "util/file/read_file.h"
#include "util/json/json_depth.h"
#include "util/text/strings.h"

namespace engine {

namespace {

// Deeper settings are refused before parsing (the parser, the merge and copies recurse per level).
constexpr size_t kMaxDepth = 64;

nlohmann::json& Current() {
    static nlohmann::json settings = nlohmann::json::object();
    return settings;
}

// Keys already warned about for holding a value of the wrong type (once per key and load).
std::set<std::string, std::less<>>& Warned() {
    static std::set<std::string, std::less<>> warned;
    return warned;
}

// The value at path, or null. A value of another type than the reader wants is warned about once.
const nlohmann::json* Typed(std::string_view path, bool (nlohmann::json::*is)() const noexcept, const char* what) {
    const nlohmann::json* v = Settings::Find(path);
    if (!v) return nullptr;
    // The type test is passed in as a member function pointer of the JSON class, so the getters
    // share this lookup and its warning.
    if (((*v).*is)()) return v;
    // insert reports false in second when the path is already in the set, which keeps a getter
    // called every frame from filling the log.
    if (Warned().insert(std::string(path)).second)
        Log::Warning("settings: \"" + std::string(path) + "\" must be " + what + ", not " + v->type_name() +
                     "; using the default");
    return nullptr;
}

// Line and column (1-based) of a byte offset.
void LineColumn(const std::string& text, size_t offset, size_t* line, size_t* column) {
    *line = 1;
    *column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++*line;
            *column = 1;
        } else {
            ++*column;
        }
    }
}

bool ReadFile(const std::string& path, std::string* out, std::string* error) {
    return util::file::ReadWholeFile(path, *out, error);
}

void RedactInPlace(nlohmann::json& node) {
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            // The name decides before the value is looked at, so an object or array under a secret
            // name is masked whole instead of being searched.
            if (IsSecretName(it.key())) {
                *it = "***";
            } else {
                RedactInPlace(*it);
            }
        }
    } else if (node.is_array()) {
        // Array elements have no names of their own, so plain strings in an array stay readable
        // unless a name further up matched.
        for (auto& element : node) RedactInPlace(element);
    }
}

}  // namespace

bool IsSecretName(std::string_view name) {
    const std::string lower = util::text::ToLowerAscii(name);
    // The words match anywhere in the lowercased name: "apiKey" becomes "apikey" and matches
    // "key", and so does "keyboard". The test leans towards hiding too much.
    for (const char* word : {"password", "secret", "token", "key"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

nlohmann::json Settings::Redacted() {
    nlohmann::json copy = Current();
    RedactInPlace(copy);
    return copy;
}

bool Settings::Parse(const std::string& text, const std::string& name, nlohmann::json* out, std::string* error) {
    // The nesting check must run before parse, since the parser itself recurses. It accepts
    // comments too, so that both passes read the same text the same way.
    if (size_t at = 0; util::json::NestsDeeperThan(text, kMaxDepth, /*allowComments=*/true, &at)) {
        size_t line = 0, column = 0;
        LineColumn(text, at, &line, &column);
        if (error)
            *error = name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": nested deeper than " +
                     std::to_string(kMaxDepth) + " levels";
        return false;
    }
    try {
        nlohmann::json parsed = nlohmann::json::parse(text, nullptr, true, /*ignore_comments=*/true);
        if (!parsed.is_object()) {
            if (error) *error = name + ":1:1: the settings must be a JSON object";
            return false;
        }
        *out = std::move(parsed);
        return true;
    } catch (const nlohmann::json::parse_error& e) {
        // e.byte is the 1-based offset of the last character read.
        size_t line = 0, column = 0;
        // The 1-based byte becomes a 0-based offset: byte 5 is offset 4. Zero is kept at 0, as
        // subtracting from it would wrap around.
        LineColumn(text, e.byte > 0 ? e.byte - 1 : 0, &line, &column);
        std::string reason = e.what();
        // The library's message starts with its own position, which is cut off up to the ": "
        // after "column ", because the line and column are already in front.
        const size_t col = reason.find("column ");
        const size_t colon = col == std::string::npos ? std::string::npos : reason.find(": ", col);
        if (colon != std::string::npos) reason = reason.substr(colon + 2);
        // The text around the fault may be a secret: name the position, never the content.
        if (const size_t read = reason.find("; last read: "); read != std::string::npos) {
            // Only the quoted input between "; last read: " and "; expected " is dropped; the list
            // of expected tokens is kept when there is one.
            const size_t expected = reason.find("; expected ", read);
            reason = reason.substr(0, read) + (expected == std::string::npos ? "" : reason.substr(expected));
        }
        if (error) *error = name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason;
        return false;
    } catch (const nlohmann::json::exception&) {  // a number out of range; its text may be a secret
        if (error) *error = name + ": a number is out of range";
        return false;
    }
}

void Settings::Merge(nlohmann::json& base, const nlohmann::json& over) {
    // Unless both sides are objects there is nothing to combine, and over replaces base entirely.
    if (!base.is_object() || !over.is_object()) {
        base = over;
        return;
    }
    for (auto it = over.begin(); it != over.end(); ++it) {
        auto found = base.find(it.key());
        // Objects merge key by key, while arrays and plain values are replaced. With base
        // {"a":{"x":1,"y":2}} and over {"a":{"y":3}}, the result is {"a":{"x":1,"y":3}}.
        if (found != base.end() && found->is_object() && it->is_object()) {
            Merge(*found, *it);
        } else {
            base[it.key()] = *it;
        }
    }
}

bool Settings::Load(const std::string& gameDir, const std::string& overridePath, std::string* error) {
    std::string scratch;
    // From here on error can be written to without a null test.
    if (!error) error = &scratch;
    nlohmann::json merged = nlohmann::json::object();
    std::vector<std::string> files;
    if (!gameDir.empty()) {
        const std::string own = (std::filesystem::path(gameDir) / "settings.json").generic_string();
        std::error_code ec;
        // A game without its own settings.json is fine and is skipped. The override below gets no
        // such test, so naming one that cannot be read fails the load.
        if (std::filesystem::exists(own, ec)) files.push_back(own);
    }
    if (!overridePath.empty()) files.push_back(overridePath);
    for (const std::string& file : files) {
        std::string text;
        if (!ReadFile(file, &text, error)) return false;
        nlohmann::json parsed;
        if (!Parse(text, file, &parsed, error)) return false;
        // Files are merged in list order, so the override wins over the game's own file.
        Merge(merged, parsed);
    }
    // Reached only when every file was read and parsed; an earlier failure leaves the previous
    // settings in force.
    Current() = std::move(merged);
    Warned().clear();
    for (const std::string& file : files) Log::Info("Settings: loaded " + file);
    return true;
}

const nlohmann::json& Settings::Get() { return Current(); }

void Settings::Set(const nlohmann::json& settings) {
    // Anything but an object becomes an empty object, which keeps the root an object for Find.
    Current() = settings.is_object() ? settings : nlohmann::json::object();
    Warned().clear();
}

void Settings::Reset() {
    Current() = nlohmann::json::object();
    Warned().clear();
}

// Walks one dot-separated part at a time: "audio.volume" looks up "audio" in the root, then
// "volume" in what it found. An empty path gives the root. The pointer refers into the shared
// object, so it must not be kept across Load, Set or Reset.
const nlohmann::json* Settings::Find(std::string_view path) {
    const nlohmann::json* node = &Current();
    while (!path.empty()) {
        const size_t dot = path.find('.');
        const std::string_view part = path.substr(0, dot);
        if (!node->is_object()) return nullptr;
        auto it = node->find(part);
        if (it == node->end()) return nullptr;
        node = &*it;
        if (dot == std::string_view::npos) break;
        path.remove_prefix(dot + 1);
    }
    return node;
}

bool Settings::Has(std::string_view path) { return Find(path) != nullptr; }

std::string Settings::GetString(std::string_view path, const std::string& def) {
    const nlohmann::json* v = Typed(path, &nlohmann::json::is_string, "a string");
    return v ? v->get<std::string>() : def;
}

int64_t Settings::GetInt(std::string_view path, int64_t def) {
    const nlohmann::json* v = Typed(path, &nlohmann::json::is_number, "a whole number");
    if (!v) return def;
    if (v->is_number_unsigned()) {
        const uint64_t u = v->get<uint64_t>();
        // A larger unsigned value does not fit the result and falls through to the warning and the
        // default.
        if (u <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(u);
    } else if (v->is_number_integer()) {
        return v->get<int64_t>();
    } else {
        const double d = v->get<double>();
        // The range is tested first because converting a double outside int64_t is undefined. The
        // round trip then rejects fractions: 5.0 gives 5, while 2.5 comes back as 2.0 and is
        // refused.
        if (d >= -9.2e18 && d <= 9.2e18 && d == static_cast<double>(static_cast<int64_t>(d))) return static_cast<int64_t>(d);
    }
    Settings::WarnBadValue(path, "a whole number");
    return def;
}

double Settings::GetDouble(std::string_view path, double def) {
    const nlohmann::json* v = Typed(path, &nlohmann::json::is_number, "a number");
    return v ? v->get<double>() : def;
}

void Settings::WarnBadValue(std::string_view path, const std::string& expected) {
    // Uses the same set as Typed, so a path is warned about once whichever of the two finds the
    // problem.
    if (Warned().insert(std::string(path)).second)
        Log::Warning("settings: \"" + std::string(path) + "\" must be " + expected + "; using the default");
}

bool Settings::GetBool(std::string_view path, bool def) {
    const nlohmann::json* v = Typed(path, &nlohmann::json::is_boolean, "true or false");
    return v ? v->get<bool>() : def;
}

}  // namespace engine
