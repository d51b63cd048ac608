// Wayfarer without a window: --runs N makes N runs, as "&Start" does until stopped.
#pragma once

#include "app/headless.h"

namespace cladogen {

THeadlessProgram WayfarerProgram();

} // namespace cladogen
