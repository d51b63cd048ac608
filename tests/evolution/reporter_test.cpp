/*
 * Checks the record a population hands its reporters for each generation. Two seeded runs on XOR
 * are observed both through reporters and through OnShowBestIndividual, and the two views are
 * compared entry by entry, so they have to agree in number and order. A further pair of runs, with
 * and without a reporter, must produce the same history, and a hand-filled record fixes the JSON
 * text.
 */
#include "core/random.h"
#include "evolution/generation_record.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "test_support.h"

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

using namespace cladogen;

namespace {

// Sums the absolute errors over the four XOR cases and squares what is left of 4: no error gives
// 16, a constant output of 0.5 gives an error of 2 and a fitness of 4. The square also keeps the
// result from going negative.
double XorFitness(TNEATPopulation&, TGenotype& genotype)
{
    double error = 0;
    for (int c = 0; c < 4; ++c) {
        genotype.ResetValues();
        // The first input is a constant 1; the others are the two bits of c, so c = 2 gives 0 and
        // 1, with 1 expected.
        genotype.SetInputs({1.0, double(c & 1), double(c >> 1)});
        genotype.Iterate(-1);
        error += std::abs(double((c & 1) != (c >> 1)) - genotype.GetOutput(0));
    }
    return (4 - error) * (4 - error);
}

void SetUpXor(TNEATPopulation& population)
{
    population.UseFitnessMonitor = false;
    population.PopulationSize = 60;
    population.InputNodeCount = 3;
    population.GenerationsToRun = 15;
    // Out of reach for XorFitness, whose perfect score is 16, so each run lasts its full 16
    // generations, 0 to 15.
    population.TargetFitness = 1e9;
    population.ActivationIterations = 0;
    population.OnCalculateFitness = XorFitness;
}

// What the population shows its host of each generation, to hold the records to.
struct TShown {
    int Generation;
    double Best;
    double Average;
    int Size;
    int Living;
    int64_t Evals;
    double Threshold;
};

TEST(ReporterTest, EveryReporterGetsEachGenerationAsThePopulationShowsIt)
{
    TNEATPopulation population;
    SetUpXor(population);
    std::vector<TShown> shown;
    population.OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype& best, bool) {
        shown.push_back({p.Generation, best.Fitness, p.AverageFitness(), best.Size(), p.LivingSpeciesCount, p.Evals,
                         p.MinSpeciesRelatedness});
        return 0.0;
    };
    std::vector<TGenerationRecord> first;
    std::vector<TGenerationRecord> second;
    int removedCalls = 0;
    population.AddReporter([&](const TGenerationRecord& record) { first.push_back(record); });
    const int removed = population.AddReporter([&](const TGenerationRecord&) { ++removedCalls; });
    population.AddReporter([&](const TGenerationRecord& record) { second.push_back(record); });
    // The middle one of three is removed, and its number stops being valid; the reporters around
    // it must go on getting records.
    EXPECT_TRUE(population.RemoveReporter(removed));
    EXPECT_FALSE(population.RemoveReporter(removed));
    RandSeed(3);
    population.StartRun(2, true);

    EXPECT_EQ(removedCalls, 0);
    ASSERT_EQ(first.size(), shown.size());
    EXPECT_EQ(first, second);
    for (size_t i = 0; i < first.size(); ++i) {
        const TGenerationRecord& record = first[i];
        // Both runs have the same length, so 32 records split in the middle: 0 to 15 belong to run
        // 0, the rest to run 1.
        EXPECT_EQ(record.Run, i < first.size() / 2 ? 0 : 1);
        EXPECT_EQ(record.Generation, shown[i].Generation);
        EXPECT_EQ(record.BestFitness, shown[i].Best);
        EXPECT_EQ(record.AverageFitness, shown[i].Average);
        EXPECT_EQ(record.BestSize, shown[i].Size);
        EXPECT_EQ(record.LivingSpecies, shown[i].Living);
        EXPECT_EQ(record.Evaluations, shown[i].Evals);
        EXPECT_EQ(record.Threshold, shown[i].Threshold);
        ASSERT_EQ(static_cast<int>(record.Species.size()), record.LivingSpecies);
        int members = 0;
        for (const TSpeciesSize& species : record.Species)
            members += species.Size;
        // The sizes must add up to 60, which they would not if a genotype were left out or counted
        // twice.
        EXPECT_EQ(members, population.PopulationSize);
        EXPECT_GE(record.WallSeconds, 0);
    }
    EXPECT_EQ(first.back().Generation, population.GenerationsToRun);
}

// Reporters only read: a run with them gives the bits of the run without.
TEST(ReporterTest, ReportersChangeNoSeededBit)
{
    std::vector<std::string> histories[2];
    for (int withReporter = 0; withReporter < 2; ++withReporter) {
        TNEATPopulation population;
        SetUpXor(population);
        population.AllowRecurrentLinks = true;
        population.MaxConnectionDelay = 1;
        if (withReporter)
            population.AddReporter([](const TGenerationRecord& record) { (void)GenerationRecordJson(record); });
        population.OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype& best, bool) {
            histories[withReporter].push_back(RoundTripText(best.Fitness) + " " + RoundTripText(p.AverageFitness()));
            return 0.0;
        };
        RandSeed(5);
        population.StartRun(1, true);
        // One more random number after the run: it would differ if a reporter had used up draws,
        // even where the histories agree.
        histories[withReporter].push_back(std::to_string(Random()));
    }
    EXPECT_EQ(histories[0], histories[1]);
}

TEST(ReporterTest, RecordAsJson)
{
    TGenerationRecord record;
    record.Run = 1;
    record.Generation = 12;
    record.BestFitness = 15.5;
    record.AverageFitness = 0.1;
    record.BestSize = 9;
    record.AverageSize = 7.25;
    record.LivingSpecies = 2;
    record.Species = {{0, 100}, {3, 50}};
    record.Evaluations = 1950;
    record.Threshold = 3;
    // JSON has no NaN, so it is written as null. 0.1 must come out as 0.1 and the whole 3 without
    // a decimal point.
    record.WallSeconds = std::nan("");
    EXPECT_EQ(GenerationRecordJson(record),
              "{\"run\":1,\"generation\":12,\"best\":15.5,\"average\":0.1,\"size_of_best\":9,\"average_size\":7.25,"
              "\"living_species\":2,\"species\":[{\"id\":0,\"size\":100},{\"id\":3,\"size\":50}],"
              "\"evaluations\":1950,\"threshold\":3,\"wall_s\":null}");
    TNEATPopulation population;
    EXPECT_FAILS_WITH(population.AddReporter(nullptr), "A reporter must be callable!");
}

} // namespace
