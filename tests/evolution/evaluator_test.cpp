#include "core/format.h"
#include "core/host.h"
#include "core/random.h"
#include "evolution/evaluator.h"
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "test_support.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

using namespace cladogen;

namespace {

using namespace std::chrono_literals;

// Spins, so that evaluations take long enough to keep several threads busy at once.
void BusyFor(std::chrono::microseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
    }
}

// The network's answer to one input pattern, after some work of its own.
double NetworkFitness(TGenotype& genotype)
{
    BusyFor(20us);
    genotype.ResetValues();
    genotype.SetInputs({1, 0.5});
    genotype.Iterate();
    return 1 + genotype.GetOutput(0);
}

class EvaluatorTest : public testing::Test {
protected:
    EvaluatorTest() { Fresh(); }
    ~EvaluatorTest() override
    {
        population.reset();
        SetHost(nullptr);
    }

    // A population of its own for every run: a run's course also depends on what the one
    // before left in its population->
    void Fresh()
    {
        population = std::make_unique<TNEATPopulation>();
        population->UseFitnessMonitor = false;
        population->PopulationSize = 40;
        population->InputNodeCount = 2;
        population->OutputNodeCount = 1;
        population->GenerationsToRun = 8;
        population->TargetFitness = 1e9;
        population->ConnectionAddChance = 0.3;
        population->ConnectionSplitChance = 0.2;
        population->OnCalculateFitness = [](TNEATPopulation&, TGenotype& genotype) { return NetworkFitness(genotype); };
    }

    // Threads that go to work however small the generation; 1 is the serial loop.
    void UseThreads(int threads)
    {
        population->SetEvaluator(threads == 1 ? nullptr : std::make_unique<TThreadedEvaluator>(threads, 0ns));
    }

    // Every generation's sums, best fitness and size, evaluations counted and species.
    std::vector<std::string> Run()
    {
        std::vector<std::string> trace;
        population->OnShowBestIndividual = [&trace](TNEATPopulation& p, TGenotype& best, bool) {
            trace.push_back(std::to_string(p.Generation) + " " + RoundTripText(p.TotalFitness) + " " +
                            RoundTripText(best.Fitness) + " " + std::to_string(best.Size()) + " " +
                            std::to_string(p.Evals) + " " + std::to_string(p.LivingSpeciesCount));
            return 0.0;
        };
        // Genes recycled through the process-wide pool still shape a run; every run starts
        // from an empty pool.
        CacheHandler().FreeCached();
        RandSeed(5);
        population->StartRun(1, false);
        return trace;
    }

    int IndexOf(TGenotype& genotype) const { return population->Genotypes.IndexOf(&genotype); }

    std::unique_ptr<TNEATPopulation> population;
};

TEST_F(EvaluatorTest, ThreadsGiveTheSerialRunBitForBit)
{
    const std::vector<std::string> serial = Run();
    ASSERT_EQ(serial.size(), 9u);
    for (int threads : {2, 3, 8}) {
        Fresh();
        UseThreads(threads);
        EXPECT_EQ(Run(), serial) << threads << " threads";
    }
    Fresh();
    population->Threads = 4;
    EXPECT_EQ(Run(), serial) << "Threads = 4";
}

struct TFailureCase {
    const char* Name;
    int FirstIndex;
    bool FirstThrows;
    int SecondIndex;
    bool SecondThrows;
    const char* Message;
};

class EvaluatorFailureTest : public EvaluatorTest, public testing::WithParamInterface<TFailureCase> {};

// Whatever thread reaches which index first, the lowest failing index ends the generation with
// its own failure, and Evals counts what the serial loop would have.
TEST_P(EvaluatorFailureTest, TheLowestFailingIndexWins)
{
    const TFailureCase& c = GetParam();
    population->OnCalculateFitness = [this, &c](TNEATPopulation&, TGenotype& genotype) {
        const int index = IndexOf(genotype);
        if (index == c.FirstIndex || index == c.SecondIndex) {
            // The higher index fails first in time.
            BusyFor(index == c.FirstIndex ? 2000us : 0us);
            const bool throws = index == c.FirstIndex ? c.FirstThrows : c.SecondThrows;
            if (throws)
                Fail("thrown at " + std::to_string(index));
            return -1.0 - index;
        }
        return NetworkFitness(genotype);
    };
    for (int threads : {1, 4}) {
        UseThreads(threads);
        EXPECT_FAILS_WITH(Run(), c.Message);
        EXPECT_FALSE(population->Running);
        const bool throws = c.FirstThrows;
        EXPECT_EQ(population->Evals, c.FirstIndex + (throws ? 0 : 1)) << threads << " threads";
        if (!throws) {
            EXPECT_EQ(population->Genotypes[c.FirstIndex]->Fitness, -1.0 - c.FirstIndex);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, EvaluatorFailureTest,
    testing::Values(TFailureCase{"TwoInvalid", 3, false, 30, false,
                                 "Fitness MUST be zero or above, -4.00 is not a valid fitness.!"},
                    TFailureCase{"ErrorBeforeInvalid", 5, true, 20, false, "thrown at 5"},
                    TFailureCase{"InvalidBeforeError", 2, false, 25, true,
                                 "Fitness MUST be zero or above, -3.00 is not a valid fitness.!"}),
    [](const testing::TestParamInfo<TFailureCase>& info) { return info.param.Name; });

// A window host: it counts its passes, stops or closes the program at a chosen pass and
// remembers which threads called it.
class TWindowHost : public THeadlessHost {
public:
    std::function<void(int pass)> OnPass;
    std::set<std::thread::id> Callers;
    int Passes = 0;

    void ProcessMessages() override
    {
        Callers.insert(std::this_thread::get_id());
        ++Passes;
        if (OnPass)
            OnPass(Passes);
    }
};

TEST_F(EvaluatorTest, TheCallingThreadKeepsProcessingMessagesAndAStopFinishesTheGeneration)
{
    TWindowHost host;
    SetHost(&host);
    std::atomic<int> onWorkers{0};
    std::atomic<int> evaluations{0};
    population->OnCalculateFitness = [&](TNEATPopulation&, TGenotype& genotype) {
        onWorkers += OnWorkerThread();
        ++evaluations;
        BusyFor(1000us);
        return NetworkFitness(genotype);
    };
    int generationsShown = 0;
    population->OnShowBestIndividual = [&](TNEATPopulation&, TGenotype&, bool) { return double(++generationsShown); };
    host.OnPass = [&](int) {
        if (evaluations > 5)
            population->StopRun();
    };
    UseThreads(4);
    RandSeed(5);
    population->StartRun(-1, false);
    EXPECT_EQ(host.Callers, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_GT(host.Passes, 1);
    // The stop came during generation 0: it was finished, shown and the run ended.
    EXPECT_EQ(population->Generation, 0);
    EXPECT_EQ(generationsShown, 1);
    EXPECT_EQ(evaluations, 40);
    EXPECT_EQ(population->Evals, 40);
    // The first evaluation measures the cost on the calling thread; the others run as worker
    // evaluations, some of them on the calling thread between its passes over the events.
    EXPECT_EQ(onWorkers, 39);
}

TEST_F(EvaluatorTest, ShutdownDuringAThreadedGenerationEndsItWithNothingLeftRunning)
{
    TWindowHost host;
    SetHost(&host);
    std::atomic<int> running{0};
    std::atomic<int> started{0};
    population->OnCalculateFitness = [&](TNEATPopulation&, TGenotype& genotype) {
        ++running;
        ++started;
        // A long evaluation that watches for the shutdown, as the navigator's does.
        for (int step = 0; step < 100 && !Host().Terminated(); ++step)
            BusyFor(100us);
        --running;
        return NetworkFitness(genotype);
    };
    host.OnPass = [&](int) {
        if (started > 3)
            host.Terminate();
    };
    UseThreads(4);
    RandSeed(5);
    EXPECT_THROW(population->StartRun(-1, false), EAbort);
    EXPECT_EQ(running, 0);
    EXPECT_LT(started, 40);
    EXPECT_FALSE(population->Running);
}

// Takes every generation as a stream and evaluates it serially at the end, recording what breeding
// handed over: the index order, and each child's listing when submitted and when evaluated.
class TRecordingStream : public TSerialEvaluator {
public:
    std::vector<std::string> Problems;
    int Streams = 0;
    int Cancelled = 0;
    size_t Submitted = 0;

    bool BeginStream(TNEATPopulation&, std::span<TFitnessOutcome> Outcomes) override
    {
        ++Streams;
        places_ = Outcomes.size();
        listings_.clear();
        return true;
    }
    void Submit(size_t Index, TGenotype& Genotype) override
    {
        if (Index != listings_.size() || Index >= places_)
            Problems.push_back(Format("index %d out of order", {static_cast<int>(Index)}));
        listings_.push_back({&Genotype, Genotype.AsText()});
        ++Submitted;
    }
    void FinishStream(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                      std::span<TFitnessOutcome> Outcomes) override
    {
        if (listings_.size() != Genotypes.size())
            Problems.push_back(Format("%d of %d submitted", {static_cast<int>(listings_.size()),
                                                              static_cast<int>(Genotypes.size())}));
        for (size_t i = 0; i < listings_.size() && i < Genotypes.size(); ++i)
            if (listings_[i].first != Genotypes[i] || listings_[i].second != Genotypes[i]->AsText())
                Problems.push_back(Format("child %d changed after it was submitted", {static_cast<int>(i)}));
        Evaluate(Population, Genotypes, Outcomes);
    }
    void CancelStream() override { ++Cancelled; }

private:
    size_t places_ = 0;
    std::vector<std::pair<TGenotype*, std::string>> listings_;
};

// Breeding hands each child over in index order once it is final, for every selection type, and
// the run is the serial one; BreedWhileEvaluating off opens no stream.
TEST_F(EvaluatorTest, ChildrenAreHandedOverInOrderAndFinalAsTheyAreBred)
{
    for (TSelectionType type : {stSpecies, stFitProp, stTournament, stLocalTournament}) {
        Fresh();
        population->SelectionType = type;
        const std::vector<std::string> serial = Run();
        Fresh();
        population->SelectionType = type;
        auto stream = std::make_unique<TRecordingStream>();
        TRecordingStream& recorded = *stream;
        population->SetEvaluator(std::move(stream));
        EXPECT_EQ(Run(), serial) << type;
        EXPECT_EQ(recorded.Problems, std::vector<std::string>{}) << type;
        EXPECT_EQ(recorded.Streams, 8) << type;
        EXPECT_EQ(recorded.Submitted, 8u * 40u) << type;
    }
    Fresh();
    auto stream = std::make_unique<TRecordingStream>();
    TRecordingStream& recorded = *stream;
    population->SetEvaluator(std::move(stream));
    population->BreedWhileEvaluating = false;
    Run();
    EXPECT_EQ(recorded.Streams, 0);
}

// Matches every child to its species before it evaluates the generation, as an evaluator that
// waits for other processes does, after a change of its own when asked.
class TMatchingAhead : public TSerialEvaluator {
public:
    bool MatchAhead = true;
    std::function<void(TNEATPopulation&)> Change;

    void Evaluate(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                  std::span<TFitnessOutcome> Outcomes) override
    {
        while (MatchAhead && Population.MatchSpeciesAhead()) {}
        if (Change)
            Change(Population);
        TSerialEvaluator::Evaluate(Population, Genotypes, Outcomes);
    }
};

// The species step takes the matches found ahead where they still hold, and the run is the one
// without them: with a fixed threshold, one that moves every generation, and a weight factor
// changed after the matching.
TEST_F(EvaluatorTest, SpeciesMatchedAheadGiveTheSameRun)
{
    struct TCase {
        const char* Name;
        int32_t SpeciesTarget;
        std::function<void(TNEATPopulation&)> Change;
    };
    const TCase cases[] = {
        {"fixed threshold", 0, nullptr},
        {"moving threshold", 3, nullptr},
        {"weight factor changed", 0, [](TNEATPopulation& p) { p.WeightUnrelatednessFactor += 0.25f; }},
    };
    for (const TCase& test : cases) {
        std::vector<std::string> runs[2];
        for (const bool ahead : {false, true}) {
            Fresh();
            population->MinSpeciesRelatedness = 0.6;
            population->SpeciesTargetCount = test.SpeciesTarget;
            auto evaluator = std::make_unique<TMatchingAhead>();
            evaluator->MatchAhead = ahead;
            evaluator->Change = test.Change;
            population->SetEvaluator(std::move(evaluator));
            runs[ahead] = Run();
        }
        EXPECT_EQ(runs[true], runs[false]) << test.Name;
        // The trace ends in the number of species: more than one, or nothing was matched.
        EXPECT_NE(runs[true].back().substr(runs[true].back().rfind(' ')), " 1") << test.Name;
    }
}

// Breeding fails after some children went to the threads: the run ends with the failure once no
// evaluation runs any more, and frees every child once (the sanitizer builds check that).
TEST_F(EvaluatorTest, ABreedingFailureEndsAStreamedGenerationCleanly)
{
    std::atomic<int> running{0};
    std::atomic<int> started{0};
    population->SelectionType = stLocalTournament;
    population->OnCalculateFitness = [&](TNEATPopulation&, TGenotype& genotype) {
        ++running;
        ++started;
        BusyFor(300us);
        const double fitness = NetworkFitness(genotype);
        --running;
        return fitness;
    };
    int shown = 0;
    population->OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype&, bool) {
        // Places beyond the last parent: the next generation breeds 40 children, then fails.
        if (++shown == 1)
            p.PopulationSize = 45;
        return 0.0;
    };
    // Breeding goes on from the first child only once the threads have begun to evaluate it.
    class TWaitingEvaluator : public TThreadedEvaluator {
    public:
        TWaitingEvaluator(std::atomic<int>& started) : TThreadedEvaluator(4, 0ns), started_(started) {}
        void Submit(size_t Index, TGenotype& Genotype) override
        {
            TThreadedEvaluator::Submit(Index, Genotype);
            const auto limit = std::chrono::steady_clock::now() + 5s;
            while (Index == 0 && started_ <= 40 && std::chrono::steady_clock::now() < limit)
                std::this_thread::yield();
        }

    private:
        std::atomic<int>& started_;
    };
    population->SetEvaluator(std::make_unique<TWaitingEvaluator>(started));
    RandSeed(5);
    EXPECT_FAILS_WITH(population->StartRun(1, false), "List index out of bounds (40)");
    EXPECT_EQ(running, 0);
    EXPECT_EQ(population->Generation, 1);
    EXPECT_FALSE(population->Running);
    EXPECT_TRUE(population->Genotypes.Empty());
    // The threads had begun on generation 1's children before breeding failed.
    EXPECT_GT(started, 40);
}

#ifdef __linux__
TEST_F(EvaluatorTest, WorkersNeverRunUnderIdleScheduling)
{
    sched_param param{};
    if (sched_setscheduler(0, SCHED_IDLE, &param) != 0)
        GTEST_SKIP() << "idle scheduling refused here";
    std::mutex mutex;
    std::set<int> policies;
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> workerRan{false};
    population->OnCalculateFitness = [&](TNEATPopulation&, TGenotype& genotype) {
        if (std::this_thread::get_id() != caller) {
            std::lock_guard lock(mutex);
            policies.insert(sched_getscheduler(0));
            workerRan = true;
        } else if (OnWorkerThread()) {
            // On a loaded machine the calling thread could take every index itself: it leaves
            // some to the workers.
            const auto limit = std::chrono::steady_clock::now() + 5s;
            while (!workerRan && std::chrono::steady_clock::now() < limit)
                std::this_thread::yield();
        }
        return NetworkFitness(genotype);
    };
    UseThreads(3);
    Run();
    sched_setscheduler(0, SCHED_OTHER, &param);
    EXPECT_EQ(policies, std::set<int>{SCHED_OTHER});
}
#endif

TEST(AvailableCoresTest, CountsTheAffinityMask)
{
    EXPECT_GE(AvailableCores(), 1);
    EXPECT_LE(AvailableCores(), static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u)));
}

} // namespace
