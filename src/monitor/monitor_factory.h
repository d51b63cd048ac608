// The factory lives with the population that calls it; this path stays for code that includes it
// from here.
#pragma once

#include "evolution/monitor_factory.h"
