/*
 * Runs the pole program without a window and returns its result.
 */
#include "app/headless_program.h"
#include "pole/pole_headless.h"

int main(int argc, char** argv)
{
    return cladogen::RunHeadlessProgram(argc, argv, cladogen::TeeterixProgram());
}
