/*
 * Registers a command that writes "ecshell" and ECS_VERSION to standard output and returns 0.
 */
#include <iostream>

#include "app/command.h"

ECS_COMMAND("version", "Print the version of ecshell", [](CLI::App&) {
    return [] {
        std::cout << "ecshell " << ECS_VERSION << "\n";
        return 0;
    };
});
