#pragma once
// --screenshot FRAME:FILE.png (repeatable), as the commands that draw take it.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace app {

// Declares the option on sub; its values go to specs, each checked when the command line is read.
CLI::Option* AddScreenshotOption(CLI::App& sub, std::vector<std::string>& specs);

// Clears the screenshots of an earlier run and schedules those that specs ask for.
void ScheduleScreenshots(const std::vector<std::string>& specs);

}  // namespace app
