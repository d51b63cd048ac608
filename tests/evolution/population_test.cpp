/*
 * Drives a population through whole runs and checks the order of monitor calls and events, how a
 * series ends, what an error or shutdown leaves behind, and how genotypes and genes are reused.
 * The fixture prepares a seeded population of ten and a factory whose monitors write into one
 * shared log. Handlers set on the population's events count in locals or add to that log, and the
 * tests compare log, counters and public fields afterwards. Factory and host are set outside the
 * population, so teardown resets them for the next test.
 */
#include "core/host.h"
#include "core/random.h"
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "monitor/monitor_factory.h"
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace cladogen;

namespace {

// Logs every call the population makes on its monitor.
class TRecordingMonitor : public TfrmFitnessMonitorBase {
public:
    // Keeps a reference to the caller's log, so the log has to outlive the monitor; in the fixture
    // it does, since the population goes first.
    explicit TRecordingMonitor(std::vector<std::string>& log) : log_(log) {}
    void SetTargetFitness(double Value) override
    {
        TfrmFitnessMonitorBase::SetTargetFitness(Value);
        log_.push_back("SetTargetFitness");
    }
    void SetRunning(bool Value) override { log_.push_back(Value ? "SetRunning(True)" : "SetRunning(False)"); }
    void ResetStatistics() override { log_.push_back("ResetStatistics"); }
    void GenerationDone() override { log_.push_back("GenerationDone " + std::to_string(Population->Generation)); }
    void Show() override { log_.push_back("Show"); }

private:
    std::vector<std::string>& log_;
};

// Base settings for the tests below: ten genotypes, two inputs, one output, and a limit of two,
// which means three evaluated generations numbered 0 to 2. Tests override what they need before
// StartRun.
class PopulationTest : public testing::Test {
protected:
    void SetUp() override
    {
        RandSeed(11);
        SetFitnessMonitorFactory([this](TNEATPopulation&) { return std::make_unique<TRecordingMonitor>(log); });
        population = std::make_unique<TNEATPopulation>();
        population->PopulationSize = 10;
        population->InputNodeCount = 2;
        population->OutputNodeCount = 1;
        population->GenerationsToRun = 2;
        // Far above what the handler below returns, so runs end at the generation limit unless a
        // test lowers the target.
        population->TargetFitness = 1e9;
        population->OnCalculateFitness = [](TNEATPopulation&, TGenotype& genotype) {
            genotype.SetInputs({1, 1});
            genotype.Iterate();
            // The added 1 keeps the fitness at zero or above for outputs down to -1; a negative
            // fitness would end the run with an error.
            return 1 + genotype.GetOutput(0);
        };
    }
    void TearDown() override
    {
        // The population goes while log and settings are still in place, because destroying one
        // that was not stopped still fires OnAfterRunStopped.
        population.reset();
        SetFitnessMonitorFactory(nullptr);
        SetHost(nullptr);
    }

    std::vector<std::string> log;
    std::unique_ptr<TNEATPopulation> population;
};

TEST_F(PopulationTest, DefaultSettings)
{
    TNEATPopulation fresh;
    EXPECT_EQ(fresh.PopulationSize, 150);
    EXPECT_EQ(fresh.SelectionType, stSpecies);
    EXPECT_EQ(fresh.GenerationsToRun, 65);
    EXPECT_EQ(fresh.TargetFitness, 0.1);
    EXPECT_EQ(fresh.TournamentSize, 7);
    EXPECT_EQ(fresh.TournamentRange, 14);
    EXPECT_EQ(fresh.GetSurvivalThreshold(), 0.4);
    EXPECT_EQ(fresh.WeightPeturbationFactor, 2.5f);
    EXPECT_EQ(fresh.MaxLinkWeight, 3.0f);
    EXPECT_FALSE(fresh.DoublePrecisionSigmoid);
    EXPECT_FALSE(fresh.Running);
    EXPECT_FALSE(fresh.Stopped);
    EXPECT_EQ(fresh.BestIndividual, nullptr);
    EXPECT_EQ(fresh.FitnessMonitor, nullptr);
}

TEST_F(PopulationTest, OneRunSeriesTalksToTheMonitorInOrder)
{
    int stopped = 0;
    population->OnAfterRunStopped = [&](TNEATPopulation&) { ++stopped; };
    // One run with the second argument true, which is what puts ResetStatistics into the log;
    // starts with false leave it out.
    population->StartRun(1, true);
    // A limit of 2 gives generations 0, 1 and 2. SetRunning(False) comes twice: once for the stop,
    // while the loop is still active, and once more when the loop has been left.
    EXPECT_EQ(log, (std::vector<std::string>{"Show", "SetTargetFitness", "ResetStatistics", "SetRunning(True)",
                                             "GenerationDone 0", "GenerationDone 1", "GenerationDone 2",
                                             "SetRunning(False)", "SetRunning(False)"}));
    EXPECT_EQ(stopped, 1);
    EXPECT_FALSE(population->Running);
    EXPECT_TRUE(population->Stopped);
    EXPECT_EQ(population->Generation, 2);
    EXPECT_EQ(population->Genotypes.Count(), 10);
    EXPECT_EQ(population->Evals, 30);
    EXPECT_NE(population->BestIndividual, nullptr);
}

TEST_F(PopulationTest, RunEndsAtTheGenerationLimitOrTarget)
{
    population->UseFitnessMonitor = false;
    // With a limit of 0 the initial generation is still evaluated, which accounts for generation 0
    // and the 10 evaluations.
    population->GenerationsToRun = 0;
    population->StartRun(1, false);
    EXPECT_EQ(population->Generation, 0);
    EXPECT_EQ(population->Evals, 10);

    population->GenerationsToRun = 50;
    population->TargetFitness = 0;  // any genotype reaches it
    // The second start counts generations from 0 again, and the limit of 50 plays no part, since
    // generation 0 already meets the target.
    population->StartRun(1, false);
    EXPECT_EQ(population->Generation, 0);
    EXPECT_TRUE(population->TargetReached());
    EXPECT_TRUE(log.empty());
}

TEST_F(PopulationTest, EndlessSeriesRunsUntilStopped)
{
    // Zero and a negative count both mean a series without end.
    for (int runCount : {0, -1}) {
        int runs = 0;
        population->UseFitnessMonitor = false;
        population->OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype&, bool) {
            // The order of the two conditions matters: runs is raised in generation 0 alone, so it
            // counts runs and not generations. Runs one and two go on to generation 2; the third
            // is stopped.
            if (p.Generation == 0 && ++runs == 3)
                p.StopRun();
            return 0.0;
        };
        population->StartRun(runCount, false);
        EXPECT_EQ(runs, 3) << runCount;
        // The stop came in generation 0 of the third run, which still finished that generation.
        EXPECT_EQ(population->Generation, 0);
    }
}

TEST_F(PopulationTest, BestIndividualPrefersFitnessThenSmallerSizeThenEarlier)
{
    population->UseFitnessMonitor = false;
    population->GenerationsToRun = 0;
    population->PopulationSize = 4;
    std::vector<TGenotype*> seen;
    population->OnCalculateFitness = [&](TNEATPopulation&, TGenotype& genotype) {
        seen.push_back(&genotype);
        return 5.0;
    };
    population->OnPrepareInitialGenotype = [](TNEATPopulation& p, TGenotype& genotype) {
        // Genotypes 1 and 2 lose a connection, so they are the smallest.
        const int index = p.Genotypes.Count();
        // For genotypes 1 and 2 the value is false just for the connection with innovation 0, so
        // each loses one link; for 0 and 3 the first half is true and nothing is switched off.
        for (TConnect* connect : genotype.Connects)
            connect->Enabled = !(index == 1 || index == 2) || connect->Innovation != 0;
        if (index == 0 || index == 3)
            for (TConnect* connect : genotype.Connects)
                connect->Enabled = true;
    };
    population->StartRun(1, false);
    EXPECT_EQ(population->BestIndividual, seen[1]);
}

TEST_F(PopulationTest, FitnessMustBeZeroOrAbove)
{
    population->UseFitnessMonitor = false;
    population->OnCalculateFitness = [](TNEATPopulation&, TGenotype&) { return 0.0; };
    EXPECT_NO_THROW(population->StartRun(1, false));

    population->OnCalculateFitness = [](TNEATPopulation&, TGenotype&) { return -1.0; };
    EXPECT_FAILS_WITH(population->StartRun(1, false),
                      "Fitness MUST be zero or above, -1.00 is not a valid fitness.!");
    EXPECT_FALSE(population->Running);
    // The rejected value has been stored in the genotype and the generation is kept, so both can
    // still be read after the failure.
    EXPECT_EQ(population->Genotypes[0]->Fitness, -1.0);

    population->OnCalculateFitness = [](TNEATPopulation&, TGenotype&) {
        // NaN compares false with everything, so a plain test for below zero would let it through;
        // it must be refused as well.
        return std::numeric_limits<double>::quiet_NaN();
    };
    EXPECT_FAILS_WITH(population->StartRun(1, false),
                      "Fitness MUST be zero or above, NAN is not a valid fitness.!");
}

TEST_F(PopulationTest, FailingRunStillClearsRunningAndTellsTheMonitor)
{
    population->OnCalculateFitness = nullptr;
    EXPECT_FAILS_WITH(population->StartRun(1, false), "You must assign a OnCalculateFitness event!");
    EXPECT_FALSE(population->Running);
    EXPECT_EQ(log.back(), "SetRunning(False)");
    // OnCalculateFitness is still null, so getting this message shows that OnBeforeStartRun fires
    // before the handler is checked.
    population->OnBeforeStartRun = [](TNEATPopulation&) { Fail("refused"); };
    log.clear();
    EXPECT_FAILS_WITH(population->StartRun(1, false), "refused");
    // The start failed before SetRunning(True), yet SetRunning(False) is sent. Show is missing
    // because the monitor from the first attempt is reused.
    EXPECT_EQ(log, (std::vector<std::string>{"SetRunning(False)"}));
}

TEST_F(PopulationTest, RunEndedComesOnceTheLoopIsLeftAlsoAfterAnError)
{
    population->OnAfterRunStopped = [&](TNEATPopulation& p) {
        log.push_back(p.InRunLoop() ? "stopped in loop" : "stopped");
    };
    population->OnRunEnded = [&](TNEATPopulation& p) { log.push_back(p.InRunLoop() ? "ended in loop" : "ended"); };
    population->StartRun(1, false);
    const std::vector<std::string> tail(log.end() - 4, log.end());
    // OnAfterRunStopped fires inside the loop, where a new start would be ignored; OnRunEnded
    // comes after the loop, when InRunLoop is false.
    EXPECT_EQ(tail, (std::vector<std::string>{"SetRunning(False)", "stopped in loop", "SetRunning(False)", "ended"}));

    // An error ends the series: the event comes, and the error is the one that passes on, even
    // when the event fails too.
    log.clear();
    population->OnCalculateFitness = [](TNEATPopulation&, TGenotype&) { return -1.0; };
    population->OnRunEnded = [&](TNEATPopulation& p) {
        log.push_back(p.InRunLoop() || p.Running ? "ended running" : "ended");
        Fail("refused");
    };
    EXPECT_FAILS_WITH(population->StartRun(1, false), "Fitness MUST be zero or above, -1.00 is not a valid fitness.!");
    // OnAfterRunStopped is still assigned, so the missing entry shows that an error does not count
    // as a stop. The first evaluation fails, hence no GenerationDone.
    EXPECT_EQ(log, (std::vector<std::string>{"SetRunning(True)", "SetRunning(False)", "ended"}));

    // A start from inside a run is ignored and ends nothing.
    log.clear();
    population->OnRunEnded = [&](TNEATPopulation&) { log.push_back("ended"); };
    population->OnCalculateFitness = [](TNEATPopulation& p, TGenotype&) {
        p.StartRun(1, false);
        return 1.0;
    };
    population->StartRun(1, false);
    EXPECT_EQ(std::count(log.begin(), log.end(), "ended"), 1);
}

TEST_F(PopulationTest, ShowBestIndividualNeedsOne)
{
    EXPECT_FAILS_WITH(population->ShowBestIndividual(), "BestIndividual not assigned!");
}

TEST_F(PopulationTest, StopFromTheFitnessHandlerFinishesTheGeneration)
{
    int evaluated = 0;
    int shown = 0;
    population->GenerationsToRun = 10;
    population->OnCalculateFitness = [&](TNEATPopulation& p, TGenotype&) {
        if (++evaluated == 3)
            p.StopRun();
        return 1.0;
    };
    population->OnShowBestIndividual = [&](TNEATPopulation&, TGenotype&, bool different) {
        EXPECT_TRUE(different);
        ++shown;
        return 0.0;
    };
    population->StartRun(5, false);
    // The seven genotypes after the stop are evaluated all the same, and the result is shown and
    // reported once. The remaining generations and the four further runs of the series are
    // dropped.
    EXPECT_EQ(evaluated, 10);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(population->Generation, 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "GenerationDone 0"), 1);
}

TEST_F(PopulationTest, DifferentFromPreviousComparesWithTheLastBestFitness)
{
    population->UseFitnessMonitor = false;
    population->OnCalculateFitness = [](TNEATPopulation&, TGenotype&) { return 2.0; };
    std::vector<bool> flags;
    population->OnShowBestIndividual = [&](TNEATPopulation&, TGenotype&, bool different) {
        flags.push_back(different);
        return 0.0;
    };
    population->StartRun(1, false);
    // The comparison starts from -1, which no valid fitness equals, so the first generation counts
    // as different; then 2 against 2 gives false twice.
    EXPECT_EQ(flags, (std::vector<bool>{true, false, false}));
}

// A host that shuts down once a number of messages has been processed.
class TClosingHost : public THeadlessHost {
public:
    explicit TClosingHost(int passes) : passes_(passes) {}
    void ProcessMessages() override
    {
        // Counts down and compares with zero, so the call numbered passes_ triggers the shutdown:
        // with 4, three calls go by and the fourth terminates. The start value has to be at least
        // 1.
        if (--passes_ == 0)
            Terminate();
    }

private:
    int passes_;
};

TEST_F(PopulationTest, ShutdownDuringAnEvaluationAbortsSilently)
{
    TClosingHost host(4);
    SetHost(&host);
    int stopped = 0;
    population->OnAfterRunStopped = [&](TNEATPopulation&) { ++stopped; };
    // The count of -1 gives an endless series, so the shutdown alone can end it. It surfaces as
    // EAbort from StartRun.
    EXPECT_THROW(population->StartRun(-1, true), EAbort);
    EXPECT_FALSE(population->Running);
    // An abort is not a stop: OnAfterRunStopped stays silent, and SetRunning(False) is logged once
    // instead of the two times of a regular end.
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(log.back(), "SetRunning(False)");
    EXPECT_EQ(std::count(log.begin(), log.end(), "SetRunning(False)"), 1);
    // An aborted run was never stopped: the fixture's population stops it when it goes, after
    // this test's counter is gone.
    population->OnAfterRunStopped = nullptr;
}

TEST_F(PopulationTest, NestedStartIsIgnored)
{
    population->UseFitnessMonitor = false;
    int nestedRuns = 0;
    population->OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype&, bool) {
        // A stop re-enables start commands while the generation still finishes.
        p.StopRun();
        // Running is already false here, so a guard that looked at Running alone would let the
        // nested start through; InRunLoop is what still tells.
        EXPECT_FALSE(p.Running);
        EXPECT_TRUE(p.InRunLoop());
        p.StartRun(1, false);
        ++nestedRuns;
        return 0.0;
    };
    population->StartRun(1, false);
    EXPECT_FALSE(population->InRunLoop());
    // A nested run would have called the handler again and raised the count.
    EXPECT_EQ(nestedRuns, 1);
    EXPECT_EQ(population->Genotypes.Count(), 10);
}

TEST_F(PopulationTest, OwnerRemovalStopsTheRun)
{
    // The owner is recognised by its address here, so an int can stand for it.
    int owner = 0;
    TNEATPopulation owned(&owner);
    owned.UseFitnessMonitor = false;
    owned.PopulationSize = 3;
    bool stoppedByOthers = false;
    int calls = 0;
    owned.OnCalculateFitness = [&](TNEATPopulation& p, TGenotype&) {
        if (++calls == 1) {
            p.Notification(&log, opRemove);  // someone else's removal
            p.Notification(&owner, opInsert);
            // Read after the two notifications that must have no effect: a removal of something
            // else, and an insertion of the owner itself.
            stoppedByOthers = p.Stopped;
            p.Notification(&owner, opRemove);
        }
        return 1.0;
    };
    owned.StartRun(-1, false);
    EXPECT_FALSE(stoppedByOthers);
    EXPECT_TRUE(owned.Stopped);
    EXPECT_EQ(owned.Generation, 0);
}

TEST_F(PopulationTest, DestroyingAnIdlePopulationFiresStoppedOnce)
{
    int stopped = 0;
    {
        TNEATPopulation idle;
        idle.OnAfterRunStopped = [&](TNEATPopulation&) { ++stopped; };
    }
    EXPECT_EQ(stopped, 1);
    {
        TNEATPopulation ran;
        ran.UseFitnessMonitor = false;
        ran.PopulationSize = 2;
        ran.GenerationsToRun = 1;
        ran.OnCalculateFitness = [](TNEATPopulation&, TGenotype&) { return 1.0; };
        ran.StartRun(1, false);
        // Assigned after the run, so the run's own stop is not counted; the total staying at 1
        // shows that destruction does not report a second one.
        ran.OnAfterRunStopped = [&](TNEATPopulation&) { ++stopped; };
    }
    EXPECT_EQ(stopped, 1);
}

TEST_F(PopulationTest, MonitorCreation)
{
    population->UseFitnessMonitor = false;
    population->CreateFitnessMonitor();
    EXPECT_EQ(population->FitnessMonitor, nullptr);
    population->StopRun();
    EXPECT_TRUE(log.empty());

    population->UseFitnessMonitor = true;
    population->TargetFitness = 16;
    population->CreateFitnessMonitor();
    ASSERT_NE(population->FitnessMonitor, nullptr);
    EXPECT_EQ(population->FitnessMonitor->Population, population.get());
    EXPECT_EQ(population->FitnessMonitor->FTargetFitness, 16);
    population->CreateFitnessMonitor();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Show"), 1);

    // Switched off later, the existing monitor still hears of every generation, and nothing else.
    log.clear();
    population->UseFitnessMonitor = false;
    population->GenerationsToRun = 1;
    // Even with true as second argument, ResetStatistics is not sent while the switch is off.
    population->StartRun(1, true);
    EXPECT_EQ(log, (std::vector<std::string>{"GenerationDone 0", "GenerationDone 1"}));
}

TEST_F(PopulationTest, SurvivalThresholdMustLieStrictlyBetweenZeroAndOne)
{
    // A valid value is set first, so that each refusal can be seen to leave it unchanged. NaN is
    // in the list because it compares false with both bounds and could slip past a check for too
    // low or too high.
    population->SetSurvivalThreshold(0.2);
    for (double bad : {0.0, 1.0, -0.5, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FAILS_WITH(population->SetSurvivalThreshold(bad), "SurvivalThreshold must be above 0 and below 1");
        EXPECT_EQ(population->GetSurvivalThreshold(), 0.2);
    }
}

TEST_F(PopulationTest, InitialPopulationSetsTheCounters)
{
    population->SpeciesTargetCount = 4;
    population->SelectionType = stTournament;  // no species step to steer the threshold
    population->UseFitnessMonitor = false;
    population->GenerationsToRun = 0;
    population->StartRun(1, false);
    // Two inputs and one output take node ids 0 to 2, so 3 is next; the two links between them
    // take innovations 0 and 1, so 2 is next.
    EXPECT_EQ(population->NextNodeId, 3);
    EXPECT_EQ(population->NextInnovation, 2);
    EXPECT_EQ(population->MinSpeciesRelatedness, 2.2);
    EXPECT_EQ(population->PreviousBestFitness, -1.0);
    for (const TGenotype* genotype : population->Genotypes)
        EXPECT_TRUE(genotype->Prepared);
}

TEST_F(PopulationTest, OtherSelectionTypesLeaveTheAdjustedSumAtTheRawSum)
{
    population->UseFitnessMonitor = false;
    population->SelectionType = stTournament;
    population->StartRun(1, false);
    EXPECT_TRUE(population->SpeciesList.Empty());
    EXPECT_EQ(population->TotalAdjustedFitness, population->TotalFitness);
    EXPECT_DOUBLE_EQ(population->AverageFitness(), population->TotalFitness / 10);
    EXPECT_GT(population->AverageSize(), 0);
}

TEST_F(PopulationTest, ClearGenotypesRefusesAChangedSizeAndKeepsTheGenotypes)
{
    population->UseFitnessMonitor = false;
    population->GenerationsToRun = 0;
    population->StartRun(1, false);
    population->PopulationSize = 12;
    // The size check comes before anything is freed: 12 are expected, 10 are there, and all 10
    // stay. Setting the size back to 10 makes the same call work.
    EXPECT_FAILS_WITH(population->ClearGenotypes(), "Genotypes have dissappeared!");
    EXPECT_EQ(population->Genotypes.Count(), 10);
    population->PopulationSize = 10;
    population->ClearGenotypes();
    EXPECT_TRUE(population->Genotypes.Empty());
    EXPECT_EQ(population->BestIndividual, nullptr);
    EXPECT_EQ(population->AverageFitness(), 0);
    EXPECT_EQ(population->AverageSize(), 0);
}

TEST_F(PopulationTest, ChangedSizeAppliesToTheNextSeriesOnceGenotypesAreCleared)
{
    population->UseFitnessMonitor = false;
    population->StartRun(1, false);
    ASSERT_EQ(population->PreviousGenotypes.Count(), 10);
    for (int size : {7, 13}) {
        // Clearing has to come before the new size is set, since ClearGenotypes compares the count
        // with PopulationSize. The sizes shrink to 7 and then grow to 13.
        population->ClearGenotypes();
        population->PopulationSize = size;
        ASSERT_NO_THROW(population->StartRun(1, false)) << size;
        EXPECT_EQ(population->Generation, 2);
        EXPECT_EQ(population->Genotypes.Count(), size);
        EXPECT_EQ(population->PreviousGenotypes.Count(), size);
    }
}

TEST_F(PopulationTest, FailedInitialPopulationLeavesThePopulationUsable)
{
    population->UseFitnessMonitor = false;
    population->GenerationsToRun = 1;
    int prepared = 0;
    population->OnPrepareInitialGenotype = [&](TNEATPopulation&, TGenotype&) {
        if (++prepared == 4)
            Fail("refused");
    };
    EXPECT_FAILS_WITH(population->StartRun(1, false), "refused");
    EXPECT_TRUE(population->Genotypes.Empty());
    population->OnPrepareInitialGenotype = nullptr;
    EXPECT_NO_THROW(population->StartRun(1, false));
    EXPECT_EQ(population->Genotypes.Count(), 10);
}

TEST_F(PopulationTest, SelectionTypeMayChangeDuringARun)
{
    population->UseFitnessMonitor = false;
    population->GenerationsToRun = 12;
    // An infinite fitness would meet a finite target and end the run in generation 9; no fitness
    // compares as reaching NaN.
    population->TargetFitness = std::numeric_limits<double>::quiet_NaN();  // never reached
    // Species, then none, then species again; and an infinite fitness on the way.
    population->OnShowBestIndividual = [](TNEATPopulation& p, TGenotype&, bool) {
        if (p.Generation == 2)
            p.SelectionType = stFitProp;
        if (p.Generation == 5)
            p.SelectionType = stSpecies;
        if (p.Generation == 8)
            p.SpeciesFitnessMethod = sfmHighestFitness;
        return 0.0;
    };
    int evaluations = 0;
    population->OnCalculateFitness = [&](TNEATPopulation& p, TGenotype&) {
        // The second condition is counted in generation 9 alone, so exactly one genotype gets the
        // infinite fitness and the other nine get 1.
        return p.Generation == 9 && ++evaluations == 1 ? std::numeric_limits<double>::infinity() : 1.0;
    };
    EXPECT_NO_THROW(population->StartRun(1, false));
    EXPECT_EQ(population->Generation, 12);
    EXPECT_EQ(population->Genotypes.Count(), 10);
    // Each species pointer must be null or lead into the current list; after the switches a stale
    // one could point to a species that is gone.
    for (const TGenotype* genotype : population->Genotypes)
        EXPECT_TRUE(genotype->Species == nullptr || population->SpeciesList.IndexOf(genotype->Species) >= 0);
}

TEST_F(PopulationTest, FreedGenotypesComeBackAsNewOnes)
{
    population->UseFitnessMonitor = false;
    population->SelectionType = stSpecies;
    population->StartRun(1, false);
    // Kept as addresses to compare with; the objects are not read through them after the clear.
    std::vector<const TGenotype*> freed(population->Genotypes.begin(), population->Genotypes.end());
    population->ClearGenotypes();

    // Every field a fresh genotype starts with, whatever the freed one held.
    for (int i = 0; i < 3; ++i) {
        TGenotypePtr genotype = population->NewGenotype();
        EXPECT_NE(std::find(freed.begin(), freed.end(), genotype.get()), freed.end()) << "not reused";
        EXPECT_FALSE(genotype->Prepared);
        EXPECT_EQ(genotype->Fitness, 0);
        EXPECT_EQ(genotype->AdjustedFitness, 0);
        EXPECT_EQ(genotype->Depth, 0);
        EXPECT_EQ(genotype->Tag, 0);
        EXPECT_EQ(genotype->Species, nullptr);
        EXPECT_EQ(genotype->Population, population.get());
        EXPECT_TRUE(genotype->Nodes.Empty() && genotype->Connects.Empty() && genotype->Inputs.Empty() &&
                    genotype->Outputs.Empty() && genotype->ActivationOrder.Empty());
        EXPECT_EQ(&genotype->GenePool(), &population->GenePool);
    }

    // One that still holds genes, or draws on another pool, is freed instead of kept (the
    // sanitizer build sees a leak or a double free otherwise).
    auto* withGenes = new TGenotype(population.get());
    withGenes->CreateInitialNetwork(2, 1);
    // Ownership passes with the call, whether the genotype is kept or freed, so the test deletes
    // neither of the two.
    population->KeepSpareGenotype(withGenes);
    population->KeepSpareGenotype(new TGenotype(population.get(), CacheHandler()));
}

TEST_F(PopulationTest, OwnersHandTheGenesBackWhenTheyLetGo)
{
    population->UseFitnessMonitor = false;
    population->GenerationsToRun = 3;
    population->StartRun(1, false);
    const auto nodesOf = [](const TGenotypeList& list) {
        int nodes = 0;
        for (const TGenotype* genotype : list)
            nodes += genotype->Nodes.Count();
        return nodes;
    };

    // A copy handed out gives its genes back when dropped.
    int pooled = population->GenePool.NodeCount();
    int copied = 0;
    {
        TGenotypePtr copy = population->Genotypes[0]->Clone();
        copied = copy->Nodes.Count();
        // The pool counts free nodes: a copy with 3 nodes takes 3 out, and dropping it brings the
        // number back to pooled.
        EXPECT_EQ(population->GenePool.NodeCount(), pooled - copied);
    }
    EXPECT_EQ(population->GenePool.NodeCount(), pooled);

    // A generation's Clear frees what it owned and keeps the genotypes for the next copies.
    const int previous = nodesOf(population->PreviousGenotypes);
    ASSERT_GT(previous, 0);
    std::vector<const TGenotype*> freed(population->PreviousGenotypes.begin(), population->PreviousGenotypes.end());
    population->PreviousGenotypes.Clear();
    EXPECT_TRUE(population->PreviousGenotypes.Empty());
    EXPECT_EQ(population->GenePool.NodeCount(), pooled + previous);
    const TGenotypePtr reused = population->Genotypes[0]->Clone();
    EXPECT_NE(std::find(freed.begin(), freed.end(), reused.get()), freed.end());

    // Handed a genotype, it owns it: the population's end frees it (the sanitizer build sees a
    // leak otherwise).
    population->PreviousGenotypes.Append(population->NewGenotype());
    EXPECT_EQ(population->PreviousGenotypes.Count(), 1);
}

} // namespace
