/*
 * Checks which monitor CreateRegisteredFitnessMonitor makes: the core one by default, the
 * registered factory's while one is set, and the core one again once it is removed.
 */
#include "evolution/population.h"
#include "monitor/fitness_monitor.h"
#include "monitor/monitor_factory.h"

#include <gtest/gtest.h>

using namespace cladogen;

namespace {

// Adds nothing to its base: its type alone shows that the factory was used.
class TTaggedMonitor : public TfrmFitnessMonitorBase {};

TEST(FitnessMonitorFactory, DefaultIsTheCoreMonitorAndARegisteredFactoryWins)
{
    TNEATPopulation population;
    auto plain = CreateRegisteredFitnessMonitor(population);
    ASSERT_NE(plain, nullptr);
    // typeid of a reference: clang warns of the call in typeid(*plain).
    const TfrmFitnessMonitorBase& plainMonitor = *plain;
    EXPECT_EQ(typeid(plainMonitor), typeid(TFitnessMonitor));
    EXPECT_EQ(plain->FRunsCompleted, 0);
    EXPECT_TRUE(plain->FWinGenerations.empty());

    TNEATPopulation* seenOwner = nullptr;
    // The factory holds a reference to the local seenOwner, so it must be unregistered before this
    // test returns.
    SetFitnessMonitorFactory([&](TNEATPopulation& owner) {
        seenOwner = &owner;
        return std::make_unique<TTaggedMonitor>();
    });
    auto tagged = CreateRegisteredFitnessMonitor(population);
    const TfrmFitnessMonitorBase& taggedMonitor = *tagged;
    EXPECT_EQ(typeid(taggedMonitor), typeid(TTaggedMonitor));
    EXPECT_EQ(seenOwner, &population);
    SetFitnessMonitorFactory(nullptr);
    const auto again = CreateRegisteredFitnessMonitor(population);
    const TfrmFitnessMonitorBase& againMonitor = *again;
    EXPECT_EQ(typeid(againMonitor), typeid(TFitnessMonitor));
}

} // namespace
