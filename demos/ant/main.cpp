/*
 * Starts Trailwise by handing RunProgram its headless description, an example command line and a
 * form factory.
 */
#include "ant/trailwise_form.h"
#include "ant/trailwise_headless.h"
#include "qt/program.h"

int main(int argc, char** argv)
{
    using namespace cladogen;
    return RunProgram(argc, argv, TrailwiseProgram(), "trailwise --headless --runs 10",
                      [](const THeadlessOptions&) { return std::make_unique<TfrmTrailwise>(); });
}
