// The entry of every program: the headless command line when asked for, else the window.
#pragma once

#include "app/headless.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace cladogen {

// Runs the program: headless with --headless (or prints the usage or an argument error),
// otherwise creates the main form and runs the message loop until it closes. Without a display
// it says so and shows the headless command. Returns the exit status.
int RunProgram(int argc, char** argv, const THeadlessProgram& program, const std::string& headlessExample,
               const std::function<std::unique_ptr<QWidget>(const THeadlessOptions&)>& createMainForm);

} // namespace cladogen
