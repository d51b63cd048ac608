// The six mazes of the navigator, built once at start-up and kept until the program ends; every
// fitness evaluation runs through them in this order.
#pragma once

#include "navigator/obstacle_world.h"

#include <memory>
#include <vector>

namespace cladogen {

using TWorldList = std::vector<std::unique_ptr<TObstacleWorld>>;

// Builds the six worlds on the first call; later calls change nothing.
void BuildWorlds();
// The worlds in order; empty until BuildWorlds.
const TWorldList& WorldList();

// The world being run or drawn; the last world built (world 6) after BuildWorlds.
extern TObstacleWorld* CurrentWorld;

} // namespace cladogen
