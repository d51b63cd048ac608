/*
 * Runs the XOR benchmark from the command line, without a window.
 */
#include "app/headless_program.h"
#include "xor/xor_headless.h"

int main(int argc, char** argv)
{
    return cladogen::RunHeadlessProgram(argc, argv, cladogen::ParitexProgram());
}
