// Out of memory at any allocation of a short run: the run ends by std::bad_alloc and every
// object is freed exactly once. This program replaces the global operator new to fail the k-th
// allocation and counts the blocks alive, so a leak shows as a count that does not come back;
// the sanitizer build finds a double free at the point where it happens.
#include "core/random.h"
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {

long long g_allocations = 0; // since the counter was last armed
long long g_failAt = 0; // 0: neither count nor fail; -1: count only
long long g_alive = 0;

} // namespace

// Every form of new and delete is replaced, so that each block is made and freed by the same
// pair (the library's stable sort, for one, asks for memory without exceptions).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (g_failAt != 0 && ++g_allocations == g_failAt)
        return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block)
        ++g_alive;
    return block;
}

void* operator new(std::size_t size)
{
    void* block = operator new(size, std::nothrow);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}

void operator delete(void* block) noexcept
{
    if (block) {
        --g_alive;
        std::free(block);
    }
}

void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    operator delete(block);
}

void operator delete[](void* block) noexcept
{
    operator delete(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    operator delete(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    operator delete(block);
}

// The over-aligned forms, which genes of their own cache lines take.
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    if (g_failAt != 0 && ++g_allocations == g_failAt)
        return nullptr;
    const auto align = static_cast<std::size_t>(alignment);
    void* block = std::aligned_alloc(align, (size + align - 1) / align * align);
    if (block)
        ++g_alive;
    return block;
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    void* block = operator new(size, alignment, std::nothrow);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return operator new(size, alignment, std::nothrow);
}

void operator delete(void* block, std::align_val_t) noexcept
{
    operator delete(block);
}

void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    operator delete(block);
}

void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    operator delete(block);
}

void operator delete[](void* block, std::align_val_t) noexcept
{
    operator delete(block);
}

void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    operator delete(block);
}

void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    operator delete(block);
}

namespace cladogen {
namespace {

// Two inputs and a bias, a few generations of a small population with the monitor attached:
// creation, evaluation, species, reproduction, mutation and the monitor's report all allocate.
void ShortRun(TSelectionType Selection)
{
    TNEATPopulation population;
    population.PopulationSize = 12;
    population.InputNodeCount = 3;
    population.GenerationsToRun = 4;
    population.TargetFitness = 100;
    population.SelectionType = Selection;
    population.ConnectionSplitChance = 0.3;
    population.ConnectionAddChance = 0.3;
    population.OnCalculateFitness = [](TNEATPopulation&, TGenotype& genotype) {
        double fitness = 0;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
                genotype.ResetValues();
                genotype.SetInputs({static_cast<double>(a), static_cast<double>(b), 1.0});
                genotype.Iterate();
                const double error = genotype.GetOutput(0) - (a ^ b);
                fitness += 1 / (1 + error * error);
            }
        return fitness;
    };
    RandSeed(5);
    population.StartRun(1, true);
}

class OutOfMemoryTest : public ::testing::TestWithParam<TSelectionType> {};

TEST_P(OutOfMemoryTest, EveryFailedAllocationEndsTheRunAndFreesEverythingOnce)
{
    ShortRun(GetParam()); // first-use objects of the toolkit are made now, not inside the sweep
    CacheHandler().FreeCached();
    const long long alive = g_alive;
    g_failAt = -1;
    g_allocations = 0;
    ShortRun(GetParam());
    const long long points = g_allocations;
    CacheHandler().FreeCached();
    ASSERT_EQ(g_alive, alive);
    ASSERT_GT(points, 1000);

    for (long long k = 1; k <= points; ++k) {
        g_allocations = 0;
        g_failAt = k;
        // A pool that cannot grow frees the gene instead, so a run may also end well.
        try {
            ShortRun(GetParam());
        } catch (const std::bad_alloc&) {
        }
        g_failAt = 0;
        CacheHandler().FreeCached();
        ASSERT_EQ(g_alive, alive) << "blocks left over after allocation " << k << " of " << points << " failed";
    }
}

INSTANTIATE_TEST_SUITE_P(Types, OutOfMemoryTest,
                         ::testing::Values(stSpecies, stTournament, stLocalTournament, stFitProp));

} // namespace
} // namespace cladogen
