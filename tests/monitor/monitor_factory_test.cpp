/*
 * Checks which monitor type creation gives for a population: the core type while no factory is
 * set, and the factory's own type, made for the same population, once one is.
 */
#include "evolution/population.h"
#include "monitor/fitness_monitor.h"
#include "monitor/monitor_factory.h"

#include <gtest/gtest.h>

using namespace cladogen;

namespace {

class TTaggedMonitor : public TfrmFitnessMonitorBase {};

TEST(FitnessMonitorFactory, DefaultIsTheCoreMonitorAndARegisteredFactoryWins)
{
    TNEATPopulation population;
    auto plain = CreateRegisteredFitnessMonitor(population);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(typeid(*plain), typeid(TFitnessMonitor));
    EXPECT_EQ(plain->FRunsCompleted, 0);
    EXPECT_TRUE(plain->FWinGenerations.empty());

    TNEATPopulation* seenOwner = nullptr;
    SetFitnessMonitorFactory([&](TNEATPopulation& owner) {
        seenOwner = &owner;
        return std::make_unique<TTaggedMonitor>();
    });
    auto tagged = CreateRegisteredFitnessMonitor(population);
    EXPECT_EQ(typeid(*tagged), typeid(TTaggedMonitor));
    EXPECT_EQ(seenOwner, &population);
    // The registered lambda refers to locals of this test, so it is cleared before they go; the
    // next creation falls back to the core monitor.
    SetFitnessMonitorFactory(nullptr);
    EXPECT_EQ(typeid(*CreateRegisteredFitnessMonitor(population)), typeid(TFitnessMonitor));
}

} // namespace
