// The entry of a program built without a window (PROGRAM-headless): the same command line as the
// windowed program's, with --headless implied, and no Qt in the process.
#pragma once

#include "app/headless.h"

namespace cladogen {

// Runs the program headless (or prints the usage, the settings or an argument error); an
// argument only the window takes is refused with a note that this build has no window. Returns
// the exit status.
int RunHeadlessProgram(int argc, char** argv, const THeadlessProgram& program);

} // namespace cladogen
