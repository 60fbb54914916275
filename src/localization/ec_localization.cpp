/*
 * Chooses the interface language and passes text lookups on to a single QZLanguage table. Init
 * gathers settings, stored preference and device language into a LanguageSelection, and
 * LoadBuiltInLanguage tries the candidates through a loader function, so that step does not depend
 * on the resource system. Format works before Init too, because Language creates an empty table on
 * demand.
 */
#include "localization/ec_localization.h"

#include <memory>

#include "boot/config/ec_global.h"
#include "engine/app/application.h"
#include "engine/core/field_codecs.h"
#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/prefs/player_prefs.h"
#include "engine/scene/resources.h"
#include "localization/csv_language_tool.h"

ECLocalization* ECLocalization::GetInstance() { return engine::FindOrCreateSingleton<ECLocalization>("ECLocalization"); }

QZLanguage& ECLocalization::Language() {
    if (!language_) language_ = std::make_unique<QZLanguage>();
    return *language_;
}

void ECLocalization::Init() {
    // Called before the flag is tested, so the table exists even when multi-language support is
    // off.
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

std::optional<std::string> ECLocalization::LoadTextAsset(std::string_view path) {
    const std::shared_ptr<engine::TextAsset> asset = engine::Resources::LoadText(path);
    // A missing asset differs from an empty one: empty text still counts as found, and
    // LoadBuiltInLanguage then loads it.
    if (!asset) return std::nullopt;
    return asset->text();
}

std::optional<std::string> LoadBuiltInLanguage(QZLanguage& table, const LanguageSelection& selection,
                                               const ECLocalization::TextAssetSource& source) {
    if (!selection.multiLanguage) return std::nullopt;
    engine::Log::Info(util::text::FormatText("系统语言 {0}", selection.systemLanguage));
    engine::Log::Info(util::text::FormatText("设置语言 {0}", selection.preference));
    const std::string& chosen = selection.preference.empty() ? selection.systemLanguage : selection.preference;
    // With preference "French", default "English" and no French table, "languages/French/built_in"
    // gives nothing, then "languages/English/built_in" is loaded and "English" returned. A stored
    // preference hides the device language completely, so that one is not tried as a further
    // fallback.
    for (const std::string* name : {&chosen, &selection.defaultLanguage}) {
        // Language names are folder names: one plain path segment.
        if (name->empty() || name->find_first_of("/\\") != std::string::npos || *name == "." || *name == "..")
            continue;
        const std::optional<std::string> text =
            source ? source(util::text::FormatText(ECLocalization::kBuiltInTablePath, *name)) : std::nullopt;
        if (!text) continue;
        // Load clears the table first, so it must run only once a text has been found; otherwise a
        // failed search would lose the current entries.
        table.Load(std::string_view(*text));
        return *name;
    }
    return std::nullopt;
}

void RegisterLocalizationComponents() {
    engine::TypeRegistry::Register<ECLocalization>("ECLocalization");
    // Of the tool's fields only IsCheckMode is registered; scrollPosition and logMsg are not.
    engine::TypeRegistry::Register<CSVLanguageTool>("CSVLanguageTool").Field("IsCheckMode", &CSVLanguageTool::IsCheckMode);
}
