// Paritex without a window: --runs N is the benchmark of N runs, --load FILE loads a genotype.
#pragma once

#include "app/headless.h"

namespace cladogen {

THeadlessProgram ParitexProgram();

} // namespace cladogen
