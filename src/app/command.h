#pragma once
// Subcommands of the ecshell executable. Each command lives in its own cmd_<name>.cpp and registers
// itself at start-up with a static ECS_COMMAND object; main.cpp turns them into CLI11 subcommands.
#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace app {

// Declares the command's options on `sub` and returns the action that runs it (its exit code).
using CommandSetup = std::function<std::function<int()>(CLI::App& sub)>;

struct CommandInfo {
    std::string name;
    std::string description;
    CommandSetup setup;
};

std::vector<CommandInfo>& Commands();

struct CommandRegistrar {
    CommandRegistrar(std::string name, std::string description, CommandSetup setup) {
        Commands().push_back({std::move(name), std::move(description), std::move(setup)});
    }
};

// Folder of the project's content (the demo game), for commands that default to it.
std::string ContentDir();

}  // namespace app

#define ECS_COMMAND_CONCAT2(a, b) a##b
#define ECS_COMMAND_CONCAT(a, b) ECS_COMMAND_CONCAT2(a, b)
#define ECS_COMMAND(name, description, setup) \
    static const ::app::CommandRegistrar ECS_COMMAND_CONCAT(ecs_command_, __LINE__){name, description, setup}
