// Trailwise without a window: --runs N starts a series of N runs as the Start command does.
#pragma once

#include "app/headless.h"

namespace cladogen {

THeadlessProgram TrailwiseProgram();

} // namespace cladogen
