/*
 * Turns the fitness of one generation into an offspring count and a reduced set of parents for
 * each species. ProcessSpecies drives the step: it regroups the genotypes, tracks how the
 * champions progress, punishes stagnation, shares fitness among members, and then calls
 * CalculateExpectedOffspring and ApplySurvivalThreshold. The order matters, because the offspring
 * counts divide by population-wide sums that must be complete and still count the members the
 * survival cut removes. LivingSpeciesCount, TotalAdjustedFitness and ChampionFitnessSum carry
 * results from one loop to the next.
 */
#include "core/errors.h"
#include "core/format.h"
#include "evolution/population.h"
#include "evolution/species.h"
#include "genome/genotype.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <vector>

namespace cladogen {

namespace {

// Generations without improvement a species may go before it is punished.
constexpr int32_t StagnationLimit = 140;
constexpr double StagnantPopulationPunish = 0.001;
// Divides whatever punishment is already set, so a species hit by both rules ends at 0.001 / 200 =
// 0.000005.
constexpr double StagnantSpeciesDivisor = 200;

} // namespace

void TSpecies::CalculateExpectedOffspring()
{
    ExpectedOffspringCount = 0;
    if (Extinct || Members.Empty())
        return;
    const int32_t places = Population->PopulationSize;
    // When every fitness is 0 the shares are 0 / 0; every living species then gets an equal part.
    const auto equalShare = [&] {
        return static_cast<double>(places) / std::max(Population->LivingSpeciesCount, 1);
    };
    double share = 0;
    switch (Population->SpeciesFitnessMethod) {
    case sfmAverageFitness: {
        // With 100 places and a total of 50 the average is 0.5, so a species whose members sum to
        // 10 gets 10 / 0.5 = 20 places.
        const double average = Population->TotalAdjustedFitness / places;
        if (average > 0)
            for (const TGenotype* member : Members)
                share += member->AdjustedFitness / average;
        else
            share = equalShare();
        break;
    }
    case sfmHighestFitness:
        // The negated comparison refuses NaN as well as zero and negative values.
        if (!(SpeciesPunish > 0))
            Fail("SpeciesPunish can't be zero.");
        // ChampionFitnessSum is built with the same punish factors as this numerator: a weighted
        // champion of 8 in a sum of 40 gets 8 / 40 * 100 = 20 places.
        if (Population->ChampionFitnessSum > 0)
            share = Champion->Fitness * SpeciesPunish / Population->ChampionFitnessSum * places;
        else
            share = equalShare();
        break;
    default:
        Fail("This species fitness method hasn't been implemented yet!");
    }
    // An infinite fitness makes the share inf / inf.
    if (!std::isfinite(share))
        share = equalShare();
    // Rounding down keeps the counts from adding up to more than the places: three equal shares of
    // 100 are 33.33 each, become 33, and leave one place unassigned here.
    const double count = std::trunc(share);
    if (count > places)
        Fail(Format("ExpectedOffspringCount is too large, %d, max allowed is %d.",
                    {static_cast<long long>(std::min(count, static_cast<double>(INT_MAX))), places}));
    ExpectedOffspringCount = static_cast<int32_t>(count);
}

void TSpecies::ApplySurvivalThreshold()
{
    // Stable, so that equal fitness keeps the joining order on every platform.
    std::stable_sort(Members.begin(), Members.end(),
                     [](const TGenotype* a, const TGenotype* b) { return a->Fitness > b->Fitness; });
    const int keep = SurvivorCount(Members.Count(), Population->GetSurvivalThreshold());
    // The list is sorted fittest first, so deleting from the end drops the weakest; 10 members at
    // a threshold of 0.25 keep 3.
    while (Members.Count() > keep)
        Members.Delete(Members.Count() - 1);
    if (Members.Empty())
        Fail("Species is emtpy");
    SumAdjustedFitness();
}

void TSpecies::SumAdjustedFitness()
{
    if (Members.Empty())
        Fail("Species is emtpy");
    AdjustedFitnessSum = 0;
    for (const TGenotype* member : Members)
        AdjustedFitnessSum += member->AdjustedFitness;
}

void TNEATPopulation::ProcessSpecies()
{
    // An empty generation has no best species to test for stagnation.
    if (!BestIndividual)
        Fail("BestIndividual not assigned!");
    PrepareSpecies(&representatives_);
    TotalAdjustedFitness = 0;
    ChampionFitnessSum = 0;
    AdjustMinSpeciesRelatedness();
    LivingSpeciesCount = 0;
    Speciate(&representatives_);

    // Extinct species take no part: no champion, no members, no offspring.
    const std::vector<TSpecies*>& living = SpeciesList.Living();
    TSpecies* const best = BestIndividual->Species;
    TSpecies* secondBest = nullptr;
    for (auto it = living.rbegin(); it != living.rend(); ++it) {
        TSpecies* species = *it;
        if (!species->Champion)
            continue;
        const double championFitness = species->Champion->Fitness;
        // The comparison is with the champion of the step before, not with the best ever: after 5
        // and then 3, a champion of 4 counts as an improvement.
        if (championFitness > species->LastChampionFitness)
            species->LastImprovementGeneration = Generation;
        species->LastChampionFitness = championFitness;
        // The strict comparison in a backward walk leaves a tie to the species that stands later
        // in the list.
        if (species != best && (!secondBest || championFitness > secondBest->Champion->Fitness))
            secondBest = species;
    }

    // After a last improvement in generation 10 this first holds in generation 151. Restarting the
    // clock makes the population-wide punishment strike once instead of in each generation that
    // follows.
    const bool stagnant = Generation - best->LastImprovementGeneration > StagnationLimit;
    if (stagnant)
        best->LastImprovementGeneration = Generation;

    std::vector<TSpecies*> died;
    for (auto it = living.rbegin(); it != living.rend(); ++it) {
        TSpecies* species = *it;
        species->ExpectedOffspringCount = 0;
        species->MemberCount = species->Members.Count();
        species->AdjustedFitnessSum = 0;
        species->FitnessSum = 0;
        species->SpeciesPunish = 1.0;
        if (stagnant && species->Champion != BestIndividual && species != secondBest)
            species->SpeciesPunish = StagnantPopulationPunish;
        if (species->Members.Empty()) {
            // Living can still hold species that died in an earlier step; only fresh deaths go
            // into the list.
            if (!species->Extinct) {
                died.push_back(species);
                species->Extinct = true;
                // An extinct species never takes members again; give back the list's storage so
                // that a long run does not keep one list per dead species.
                TGenotypeList().Swap(species->Members);
            }
            continue;
        }
        ++LivingSpeciesCount;
        if (species->Champion != BestIndividual &&
            Generation - species->LastImprovementGeneration > StagnationLimit)
            species->SpeciesPunish /= StagnantSpeciesDivisor;
        ChampionFitnessSum += species->Champion->Fitness * species->SpeciesPunish;
        const int members = species->Members.Count();
        for (TGenotype* member : species->Members) {
            // Changes the value in place, so it must run once per generation: 0.8 in an unpunished
            // species of 4 becomes 0.2, and a second run would divide again.
            member->AdjustedFitness = member->AdjustedFitness * species->SpeciesPunish / members;
            species->FitnessSum += member->Fitness;
            species->AdjustedFitnessSum += member->AdjustedFitness;
            TotalAdjustedFitness += member->AdjustedFitness;
        }
    }

    // The genotypes of the species that died drop them, in one walk however many died.
    if (!died.empty()) {
        // std::less orders unrelated pointers consistently, which a plain < does not promise; the
        // search below must use the same ordering.
        std::sort(died.begin(), died.end(), std::less<>());
        for (TGenotype* genotype : Genotypes)
            if (std::binary_search(died.begin(), died.end(), genotype->Species, std::less<>()))
                genotype->Species = nullptr;
    }

    // Needs the finished species count and both sums, so it cannot be folded into the loop above.
    for (TSpecies* species : living)
        species->CalculateExpectedOffspring();

    // Summed anew, because from here on the total covers the surviving parents only.
    TotalAdjustedFitness = 0;
    for (auto it = living.rbegin(); it != living.rend(); ++it) {
        TSpecies* species = *it;
        if (species->Extinct)
            continue;
        species->ApplySurvivalThreshold();
        TotalAdjustedFitness += species->AdjustedFitnessSum;
    }
    speciesStepDone_ = true;
}

} // namespace cladogen
