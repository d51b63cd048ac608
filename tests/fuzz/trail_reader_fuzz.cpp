// Fuzz target of Trailwise's trail file reader: any input ends in a trail whose food count is the
// number of food cells and nothing else, or in the toolkit's assertion error with the grid unchanged.
#include "ant/ant.h"
#include "core/errors.h"
#include "core/host.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>

using namespace cladogen;
using cladogen::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TGrid grid{};
    grid.fill(7);
    const TGrid before = grid;
    int food = 0;
    try {
        food = ReadTrail(SplitLines(fuzz::Text(data, size)), "fuzz.txt", grid);
    } catch (const EAssertionFailed&) {
        Require(grid == before);
        return 0;
    }
    Require(std::ranges::all_of(grid, [](uint8_t cell) { return cell == 0 || cell == cellFood; }));
    Require(food > 0 && std::ranges::count(grid, cellFood) == food);
    return 0;
}
