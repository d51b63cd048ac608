/*
 * Hands the command line to RunProgram, with the headless program, a sample command and a factory
 * for the form.
 */
#include "qt/program.h"
#include "xor/xor_form.h"
#include "xor/xor_headless.h"

int main(int argc, char** argv)
{
    using namespace cladogen;
    return RunProgram(argc, argv, ParitexProgram(), "paritex --headless --runs 100",
                      [](const THeadlessOptions&) { return std::make_unique<TfrmXOR>(); });
}
