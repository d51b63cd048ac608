// The one process-wide uniform random generator. Every random draw of the toolkit and the demos
// goes through it, so seeding it makes a whole run repeatable.
#pragma once

#include <cstdint>

namespace cladogen {

// A uniform real in [0, 1).
double Random();

// A uniform integer in 0 .. n - 1; 0 when n is 0 or less.
int RandomInt(int n);

// Seeds the generator from a number...
void RandSeed(uint64_t seed);

// ...or from the clock; returns the seed it used so a run can be repeated.
uint64_t Randomize();

} // namespace cladogen
