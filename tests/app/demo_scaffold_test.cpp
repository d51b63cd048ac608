/*
 * Checks how TDemoScaffold takes down a population and the logic bound to its events. The logic
 * writes each event and its own destruction to a log declared outside the scaffold, so the order
 * can be read after both are gone. Where a stop handler fails during destruction, a substitute
 * host collects the message.
 */
#include "app/demo_scaffold.h"

#include "core/errors.h"
#include "core/host.h"
#include "genome/genotype.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace cladogen;

namespace {

// Binds the population's events to itself and logs them, and its own end.
class TLoggingLogic {
public:
    // The handlers capture this, so they must not be called once the logic is destroyed. With
    // failOnStop the stop is logged before the failure is raised, so a failed stop still shows in
    // the log.
    TLoggingLogic(TNEATPopulation& population, std::vector<std::string>& log, bool failOnStop = false)
        : log_(log)
    {
        population.UseFitnessMonitor = false;
        population.PopulationSize = 4;
        population.GenerationsToRun = 1;
        population.OnCalculateFitness = [this](TNEATPopulation&, TGenotype&) {
            log_.push_back("fitness");
            return 1.0;
        };
        population.OnAfterRunStopped = [this, failOnStop](TNEATPopulation&) {
            log_.push_back("stopped");
            if (failOnStop)
                Fail("the stop handler failed");
        };
    }
    ~TLoggingLogic() { log_.push_back("logic gone"); }

private:
    std::vector<std::string>& log_;
};

class TMessageHost : public THeadlessHost {
public:
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    std::vector<std::string> Messages;
};

TEST(DemoScaffold, TheOwnersRemovalStopsWhileTheLogicLivesAndNothingReachesItAfterwards)
{
    // Only the address matters: it serves as a non-null owner.
    const int owner = 0;
    struct TCase {
        const void* Owner;
        std::vector<std::string> Log;
    };
    // With an owner, destruction stops the population first and then ends the logic. With a null
    // owner no stop may be logged at all.
    for (const TCase& c : {TCase{&owner, {"stopped", "logic gone"}}, TCase{nullptr, {"logic gone"}}}) {
        std::vector<std::string> log;
        {
            TDemoScaffold<TLoggingLogic> scaffold(c.Owner);
            EXPECT_FALSE(scaffold.HasLogic());
            scaffold.Create(log);
            EXPECT_TRUE(scaffold.HasLogic());
            EXPECT_EQ(scaffold->PopulationSize, 4);
        }
        // Without unbinding, the population's own end would stop it once more, into a logic
        // already gone.
        EXPECT_EQ(log, c.Log) << (c.Owner ? "with an owner" : "without an owner");
    }
}

TEST(DemoScaffold, ARunUsesTheLogicsEventsAndAFailedStopIsShownNotThrown)
{
    TMessageHost host;
    SetHost(&host);
    const int owner = 0;
    std::vector<std::string> log;
    {
        TDemoScaffold<TLoggingLogic> scaffold(&owner);
        scaffold.Create(log, true);
        EXPECT_THROW(scaffold->StartRun(1, false), EAssertionFailed);  // the series' own stop fails
        // One call for each of the 4 individuals.
        EXPECT_EQ(std::count(log.begin(), log.end(), "fitness"), 4);  // won in generation 0
        // Drops the entries of the run, so that what remains comes from the scaffold's destruction
        // alone.
        log.clear();
    }
    // The host is a local object and must be unset before it ends, but only after the scaffold is
    // gone, since the failed stop is shown through it.
    SetHost(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"stopped", "logic gone"}));
    EXPECT_EQ(host.Messages, std::vector<std::string>{"the stop handler failed"});
}

} // namespace
