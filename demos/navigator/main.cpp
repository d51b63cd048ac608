/*
 * Starts Wayfarer by giving RunProgram its headless program, a sample command line and a factory
 * for the window.
 */
#include "navigator/navigator_form.h"
#include "navigator/navigator_headless.h"
#include "qt/program.h"

int main(int argc, char** argv)
{
    using namespace cladogen;
    return RunProgram(argc, argv, WayfarerProgram(), "wayfarer --headless --runs 3",
                      [](const THeadlessOptions&) { return std::make_unique<TfrmMainForm>(); });
}
