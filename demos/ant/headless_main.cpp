/*
 * Hands the command line to the shared headless runner with the Trailwise program and returns its
 * result as the exit code.
 */
#include "ant/trailwise_headless.h"
#include "app/headless_program.h"

int main(int argc, char** argv)
{
    return cladogen::RunHeadlessProgram(argc, argv, cladogen::TrailwiseProgram());
}
