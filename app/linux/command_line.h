// What the Linux program's command line asks for: the meter, or only its version or usage text.
// Decided before Qt starts, so these answers need no display and never touch the settings file.
#pragma once

#include <string>
#include <vector>

namespace app {

struct CommandLine {
    enum class Action { RunMeter, Print, Refuse };
    Action action = Action::RunMeter;
    std::string text;  // for Print on standard output, for Refuse on standard error
    int status = 0;    // the exit status of Print and Refuse
};

// `arguments` without the program name.
CommandLine readCommandLine(const std::vector<std::string>& arguments);

std::string versionText();
std::string usageText();

}  // namespace app
