#pragma once
// ECLocalization: the language manager. Init picks the language (the stored preference
// "KEY_LANGUAGE_TYPE", else the device language) and loads its built-in table
// "languages/<Language>/built_in" from the built-in resources, falling back to
// ECGlobal::DefaultLanguage; with ECGlobal::MultiLanguage false it loads nothing. Format translates
// the shell's own texts (Chinese source texts used as keys); before Init every key is its own text.
// Main thread only.
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/module/module.h"
#include "localization/qz_language.h"
#include "util/text/format.h"

class ECLocalization : public engine::Behaviour {
public:
    static constexpr const char* kLanguagePreferenceKey = "KEY_LANGUAGE_TYPE";
    static constexpr const char* kBuiltInTablePath = "languages/{0}/built_in";

    // Built-in text assets by resource path (no extension); no result when there is none.
    using TextAssetSource = std::function<std::optional<std::string>(std::string_view path)>;

    // The one instance (recorded, else an active one in the loaded scenes, else a new scene object
    // "ECLocalization"); its object survives scene changes.
    static ECLocalization* GetInstance();

    void Init();

    // The translation of `key` with its placeholders filled (QZLanguage::Get).
    std::string Format(std::string_view key, std::span<const util::text::FormatArg> args);
    std::string Format(std::string_view key, std::initializer_list<util::text::FormatArg> args = {});

    // The current table; created on first need and never replaced (Init reloads it in place).
    QZLanguage& Language();
    const QZLanguage* language() const { return language_.get(); }

    // The built-in text asset at a resource path (engine::Resources: the game folder's resources/,
    // then the shell's own).
    static std::optional<std::string> LoadTextAsset(std::string_view path);

private:
    std::unique_ptr<QZLanguage> language_;
};

// What Init decides on, gathered from the settings, the preferences and the device.
struct LanguageSelection {
    bool multiLanguage = true;
    std::string defaultLanguage = "English";
    std::string preference;      // KEY_LANGUAGE_TYPE, empty when not chosen
    std::string systemLanguage;  // the device's language name
};

// The steps of Init after the table exists: logs the device and preferred language, loads the
// built-in table of the chosen language (else of the default language) into `table`. Returns the
// name of the language loaded, or no result when nothing was loaded (the table is then unchanged).
std::optional<std::string> LoadBuiltInLanguage(QZLanguage& table, const LanguageSelection& selection,
                                               const ECLocalization::TextAssetSource& source);

// Registers ECLocalization with the engine's type registry.
void RegisterLocalizationComponents();

// The language tables as a module ("localization").
class LocalizationModule final : public engine::Module {
public:
    std::string_view Name() const override { return "localization"; }
    void RegisterTypes() override { RegisterLocalizationComponents(); }
};
