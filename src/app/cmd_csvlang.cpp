/*
 * Registers the csvlang subcommand, a thin front end to localization::ExportCsvLanguages. The
 * setup lambda binds the options to a shared CsvLangArgs and returns the closure that does the
 * work; that closure copies the arguments into the export options, runs the export and turns its
 * result into output and an exit status.
 */
#include <iostream>

#include "app/command.h"
#include "engine/log/log.h"
#include "localization/csv_language_tool.h"

namespace {

struct CsvLangArgs {
    std::string dataPath = ".";
    bool check = false;
};

}  // namespace

ECS_COMMAND("csvlang", "Extract the Chinese texts of the configuration tables into per-language update files",
            [](CLI::App& sub) {
                // Shared because the options write into these fields during parsing, after this
                // lambda has returned; the closure's copy keeps them alive until the command runs.
                auto args = std::make_shared<CsvLangArgs>();
                sub.add_option("--data-path", args->dataPath,
                               "the application data path D: tables are read from D/../../DataConfig/DataCfg_Output, "
                               "languages from its _languages/ sub-folders")
                    ->capture_default_str();
                sub.add_flag("--check", args->check,
                             "check mode: each update line names the table where the text was found");
                sub.footer(
                    "Writes <languages>/<L>/update_<L>.CSV for every language folder L: one line \"<text>,=,\" per\n"
                    "Chinese text that localization_<L>.CSV lacks. A missing folder or a table with fewer than\n"
                    "four lines is an error, and then nothing is written.\n");
                return [args] {
                    engine::Log::SetMainThread();
                    localization::CsvLanguageExportOptions options;
                    options.dataPath = args->dataPath;
                    options.checkMode = args->check;
                    // Fixed rather than offered as a flag, since the footer promises that a
                    // missing folder or short table is an error.
                    options.strict = true;
                    auto result = localization::ExportCsvLanguages(options);
                    // Runs before the result is checked, so pending log messages are delivered on
                    // failure as well as on success.
                    engine::Log::DispatchPending();
                    if (!result.ok) {
                        std::cerr << "ecshell csvlang: nothing written (" << result.errors.size() << " error"
                                  << (result.errors.size() == 1 ? "" : "s") << ")\n";
                        return 1;
                    }
                    for (const auto& file : result.written) std::cout << "wrote " << file << "\n";
                    return 0;
                };
            });
