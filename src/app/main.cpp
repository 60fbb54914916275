/*
 * Builds the command line from the registered commands, parses it and runs the action of the
 * chosen one. Registrars fill the Commands() list before main starts; main sorts it, lets each
 * setup declare its options and keeps the returned action beside its subcommand. The exit code is
 * the action's own, 1 if it throws, 2 for an unknown command, or CLI11's code for a parse error.
 */
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/command.h"

namespace app {

std::vector<CommandInfo>& Commands() {
    // A local static is built on first use, so registrars in other source files can add to it
    // during static initialisation, whatever order they run in.
    static std::vector<CommandInfo> commands;
    return commands;
}

std::string ContentDir() {
    if (const char* env = std::getenv("ECSHELL_CONTENT_DIR")) return env;
    return ECS_DEFAULT_CONTENT_DIR;
}

}  // namespace app

int main(int argc, char** argv) {
    CLI::App cli{"ecshell - the native shell of a Lua-scripted game.\n"
                 "Runs a game folder, packs bundles, serves resources and runs the demo."};
    cli.require_subcommand(1);
    cli.set_help_all_flag("--help-all", "Show help for every command");

    auto& commands = app::Commands();
    // Registration order across source files is not fixed; sorting gives the help and the error
    // message a stable order.
    std::sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.name < b.name; });
    std::vector<std::pair<CLI::App*, std::function<int()>>> actions;
    for (auto& c : commands) {
        CLI::App* sub = cli.add_subcommand(c.name, c.description);
        actions.emplace_back(sub, c.setup(*sub));
    }
    cli.set_version_flag("--version", std::string("ecshell ") + ECS_VERSION, "Print the version of ecshell and exit");
    // CLI11 reads an unknown word as a missing subcommand; name it instead.
    if (argc > 1 && argv[1][0] != '-') {
        const std::string word = argv[1];
        auto known = std::find_if(commands.begin(), commands.end(), [&](auto& c) { return c.name == word; });
        if (known == commands.end()) {
            std::string names;
            for (auto& c : commands) names += (names.empty() ? "" : ", ") + c.name;
            std::cerr << "ecshell: unknown command \"" << word << "\" (commands: " << names
                      << "; ecshell --help explains them)\n";
            return 2;
        }
    }
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version arrive here as exceptions too; exit prints their text and returns 0
        // for them.
        return cli.exit(e);
    }
    for (auto& [sub, action] : actions) {
        if (!sub->parsed()) continue;
        try {
            return action();
        } catch (const std::exception& e) {
            std::cerr << "ecshell " << sub->get_name() << ": " << e.what() << "\n";
            return 1;
        }
    }
    return 0;
}
