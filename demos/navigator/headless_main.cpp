/*
 * Runs Wayfarer from the command line and returns its exit code.
 */
#include "app/headless_program.h"
#include "navigator/navigator_headless.h"

int main(int argc, char** argv)
{
    return cladogen::RunHeadlessProgram(argc, argv, cladogen::WayfarerProgram());
}
