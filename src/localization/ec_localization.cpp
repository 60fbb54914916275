#include "localization/ec_localization.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "boot/config/ec_global.h"
#include "engine/app/application.h"
#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/prefs/player_prefs.h"
#include "util/text/strings.h"

namespace {

ECLocalization::TextAssetSource& CustomSource() {
    static ECLocalization::TextAssetSource source;
    return source;
}

// Built-in text assets as files under the game folder's resources/, with the extensions a text
// asset may carry.
std::optional<std::string> LoadResourceFile(std::string_view path) {
    // Resource paths are relative names inside resources/: nothing may climb out of it.
    const std::filesystem::path rel(path);
    if (path.empty() || rel.is_absolute()) return std::nullopt;
    for (const auto& part : rel)
        if (part == "..") return std::nullopt;
    const std::filesystem::path root = std::filesystem::path(engine::Application::gameDir()) / "resources";
    for (const char* ext : {".txt", ".bytes"}) {
        std::filesystem::path file = root / rel;
        file += ext;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return std::nullopt;
}

}  // namespace

ECLocalization* ECLocalization::GetInstance() { return engine::FindOrCreateSingleton<ECLocalization>("ECLocalization"); }

QZLanguage& ECLocalization::Language() {
    if (!language_) language_ = std::make_unique<QZLanguage>();
    return *language_;
}

void ECLocalization::Init() {
    QZLanguage& table = Language();
    if (!ECGlobal::MultiLanguage) return;
    LanguageSelection selection;
    selection.multiLanguage = true;
    selection.defaultLanguage = ECGlobal::DefaultLanguage;
    selection.preference = engine::PlayerPrefs::GetString(kLanguagePreferenceKey, "");
    selection.systemLanguage = engine::Application::systemLanguage();
    LoadBuiltInLanguage(table, selection, &ECLocalization::LoadTextAsset);
}

std::string ECLocalization::Format(std::string_view key, std::span<const util::text::FormatArg> args) {
    return Language().Get(key, args);
}

std::string ECLocalization::Format(std::string_view key, std::initializer_list<util::text::FormatArg> args) {
    return Language().Get(key, std::span<const util::text::FormatArg>(args.begin(), args.size()));
}

void ECLocalization::SetTextAssetSource(TextAssetSource source) { CustomSource() = std::move(source); }

std::optional<std::string> ECLocalization::LoadTextAsset(std::string_view path) {
    if (CustomSource()) return CustomSource()(path);
    return LoadResourceFile(path);
}

std::optional<std::string> LoadBuiltInLanguage(QZLanguage& table, const LanguageSelection& selection,
                                               const ECLocalization::TextAssetSource& source) {
    if (!selection.multiLanguage) return std::nullopt;
    engine::Log::Info(util::text::FormatText("系统语言 {0}", selection.systemLanguage));
    engine::Log::Info(util::text::FormatText("设置语言 {0}", selection.preference));
    const std::string& chosen = selection.preference.empty() ? selection.systemLanguage : selection.preference;
    for (const std::string* name : {&chosen, &selection.defaultLanguage}) {
        // Language names are folder names: one plain path segment.
        if (name->empty() || name->find_first_of("/\\") != std::string::npos || *name == "." || *name == "..")
            continue;
        const std::optional<std::string> text =
            source ? source(util::text::FormatText(ECLocalization::kBuiltInTablePath, *name)) : std::nullopt;
        if (!text) continue;
        table.Load(std::string_view(*text));
        return *name;
    }
    return std::nullopt;
}

void RegisterLocalizationComponents() { engine::TypeRegistry::Register<ECLocalization>("ECLocalization"); }
