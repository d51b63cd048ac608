/*
 * Starts the pole balancer, giving RunProgram both the headless program and a factory that builds
 * the window from its arguments.
 */
#include "pole/pole_form.h"
#include "pole/pole_headless.h"
#include "qt/program.h"

int main(int argc, char** argv)
{
    using namespace cladogen;
    return RunProgram(argc, argv, TeeterixProgram(), "teeterix --headless --runs 1",
                      [](const THeadlessOptions& options) {
                          return std::make_unique<TfrmPoleBalancer>(options.WindowArguments);
                      });
}
