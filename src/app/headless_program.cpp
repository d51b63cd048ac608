/*
 * Starts a program that has no window: it makes sure the arguments ask for a headless run, then
 * leaves the parsing and the run itself to HeadlessMain. A window option ends the start with
 * status 2 before that, but it is looked for here only when none of --help, -h and --headless was
 * given.
 */
#include "app/headless_program.h"

#include "core/host.h"
#include "genome/str_functions.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace cladogen {

int RunHeadlessProgram(int argc, char** argv, const THeadlessProgram& program)
{
    Host().SetCommandLine(argc, argv);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string& name = program.Info.Name;
    const bool help = std::ranges::any_of(arguments, [](const std::string& a) { return a == "--help" || a == "-h"; });
    if (!help && std::ranges::find(arguments, "--headless") == arguments.end()) {
        for (const auto& argument : arguments)
            for (const auto& option : program.Info.WindowOptions)
                if (SameText(argument, option.Name)) {
                    std::cerr << name << ": " << argument << " is an argument of the window, and this build has no "
                              << "window (" << name << " without -headless has one).\n"
                              << "Try '" << name << " --help'.\n";
                    return 2;
                }
        arguments.insert(arguments.begin(), "--headless");
    }
    THeadlessOptions options;
    const std::optional<int> status = HeadlessMain(program, arguments, options);
    if (help)
        std::cout << "\nThis build has no window: every start runs as with --headless, which may be left out.\n";
    // HeadlessMain returns nothing when a window should open; with none to open, the start ends
    // with 0.
    return status.value_or(0);
}

} // namespace cladogen
