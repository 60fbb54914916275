#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/command.h"

namespace app {

std::vector<CommandInfo>& Commands() {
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
    std::sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.name < b.name; });
    std::vector<std::pair<CLI::App*, std::function<int()>>> actions;
    for (auto& c : commands) {
        CLI::App* sub = cli.add_subcommand(c.name, c.description);
        actions.emplace_back(sub, c.setup(*sub));
    }
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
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
