#pragma once
// Subcommands of the ecshell executable. Each command lives in its own cmd_<name>.cpp and registers
// itself at start-up with a static ECS_COMMAND object; main.cpp turns them into CLI11 subcommands.
#include <CLI/CLI.hpp>

#include <exception>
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

// A whole number from min to max, with a message in words (CLI::Range prints the limits of a double).
inline CLI::Validator WholeNumber(long long min, long long max, std::string what) {
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            long long v = 0;
            size_t used = 0;
            try {
                v = std::stoll(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != text.size() || v < min || v > max) return "must be " + what + ", not " + text;
            return {};
        },
        "INT");
}

// A number of 0 or more.
inline CLI::Validator NonNegative() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double v = -1;
            size_t used = 0;
            try {
                v = std::stod(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != text.size() || !(v >= 0) || v > 1e9) return "must be a number of 0 or more, not " + text;
            return {};
        },
        "NUMBER");
}

}  // namespace app

#define ECS_COMMAND_CONCAT2(a, b) a##b
#define ECS_COMMAND_CONCAT(a, b) ECS_COMMAND_CONCAT2(a, b)
#define ECS_COMMAND(name, description, setup) \
    static const ::app::CommandRegistrar ECS_COMMAND_CONCAT(ecs_command_, __LINE__){name, description, setup}
