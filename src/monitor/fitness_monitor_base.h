// The monitor interface lives with the population that calls it; this path stays for code that
// includes it from here.
#pragma once

#include "evolution/fitness_monitor_base.h"
