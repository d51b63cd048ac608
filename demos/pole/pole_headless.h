// Teeterix without a window: --runs N evolves N double pole balancers, no animation.
#pragma once

#include "app/headless.h"

namespace cladogen {

THeadlessProgram TeeterixProgram();

} // namespace cladogen
