#include "core/errors.h"
#include "core/format.h"
#include "core/host.h"
#include "core/random.h"
#include "evolution/population.h"
#include "evolution/species.h"
#include "genome/genotype.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace cladogen {

namespace {

constexpr double ChampionCloneChance = 0.5;
constexpr double UnmutatedCrossoverChance = 0.2;
constexpr double InterspeciesChance = 0.001;
constexpr int InterspeciesTournamentSize = 14;
constexpr int EliteSpeciesSize = 4;

// How many draws SelectFitProp may make from List to use up Remainder: a thousand times what
// weights a run can hold need on average, so that valid weights never get near it.
int64_t FitPropDrawLimit(const TGenotypeList& List, double Remainder)
{
    const double count = List.Count();
    double sum = 0;
    int infinite = 0;
    for (const TGenotype* genotype : List)
        if (genotype->AdjustedFitness > 0) {
            if (std::isinf(genotype->AdjustedFitness))
                ++infinite;
            else
                sum += genotype->AdjustedFitness;
        }
    // An infinite weight ends the draws once it is drawn (the remainder becomes NaN).
    double expected = count;
    if (infinite > 0)
        expected = count / infinite;
    else if (sum > 0 && std::isfinite(sum) && std::isfinite(Remainder))
        expected = Remainder / sum * count;
    const double limit = 1000 * (expected + count) + 100000;
    return static_cast<int64_t>(std::min(limit, 1e10));
}

} // namespace

void TNEATPopulation::SwapGenotypeLists()
{
    Genotypes.Swap(PreviousGenotypes);
}

void TNEATPopulation::Reproduce()
{
    // The selection type may change between evaluation and breeding. Species must describe the
    // generation being bred; kept from an earlier stretch of the run they would hold genotypes
    // freed long ago.
    if (SelectionType == stSpecies && !speciesStepDone_)
        ProcessSpecies();
    else if (SelectionType != stSpecies && !SpeciesList.Empty())
        ForgetSpecies();
    SwapGenotypeLists();
    ClearGenotypes();
    if (std::exchange(streamWanted_, false))
        BeginStream();
    try {
        if (SelectionType == stSpecies) {
            ReproduceSpecies();
            return;
        }
        Genotypes.Reserve(PopulationSize);
        for (int i = 0; i < PopulationSize; ++i) {
            TGenotype* parent = PreviousGenotypes.Items(i);
            TSpecies* species = FindSpecies(parent);
            TGenotypePtr child;
            if (parent == BestIndividual) {
                child = parent->Clone();
            } else if (species && parent == species->Champion && Generator().Random() <= ChampionCloneChance) {
                child = parent->Clone();
            } else if (Generator().Random() <= ReproduceMutateRate) {
                child = SelectParent(i, nullptr)->Clone();
                child->Mutate();
            } else {
                TGenotype* first = SelectParent(i, nullptr);
                child = CrossoverChild(first, SelectParent(i, first));
            }
            AppendChild(std::move(child));
        }
    } catch (...) {
        AbandonGeneration();
        throw;
    }
}

void TNEATPopulation::ReproduceSpecies()
{
    for (TSpecies* species : SpeciesList.Living()) {
        if (species->Extinct || species->ExpectedOffspringCount <= 0)
            continue;
        if (species->MemberCount > EliteSpeciesSize || species->Champion == BestIndividual) {
            --species->ExpectedOffspringCount;
            AppendChild(species->Champion->Clone());
        }
        while (species->ExpectedOffspringCount > 0) {
            --species->ExpectedOffspringCount;
            TGenotypePtr child;
            if (Generator().Random() <= ReproduceMutateRate) {
                child = species->SelectGenotype()->Clone();
                child->Mutate();
            } else {
                TGenotype* first = species->SelectGenotype();
                TGenotype* second = Generator().Random() <= InterspeciesChance
                                        ? SelectTournament(PreviousGenotypes, InterspeciesTournamentSize, nullptr)
                                        : species->SelectGenotype();
                child = CrossoverChild(first, second);
            }
            AppendChild(std::move(child));
        }
    }
    // When every share truncated to 0, the fill-up below would have nothing to draw from: the
    // living species' champions carry over, in species order, and the fill-up breeds from them.
    if (Genotypes.Empty())
        for (TSpecies* species : SpeciesList.Living())
            if (!species->Extinct && species->Champion && Genotypes.Count() < PopulationSize)
                AppendChild(species->Champion->Clone());
    // Truncated shares leave places over; they go to mutated copies of the children so far,
    // weighted by the fitness each carries from its source.
    while (Genotypes.Count() < PopulationSize) {
        TGenotypePtr child = SelectFitProp(Genotypes, TotalAdjustedFitness)->Clone();
        child->Mutate();
        AppendChild(std::move(child));
    }
}

TGenotypePtr TNEATPopulation::CrossoverChild(TGenotype* First, TGenotype* Second)
{
    TGenotypePtr child = NewGenotype();
    if (First->Fitness > Second->Fitness)
        child->Crossover(First, Second);
    else
        child->Crossover(Second, First);
    if (First == Second) {
        child->Mutate();
    } else if (Generator().Random() < UnmutatedCrossoverChance) {
        if (First->Fitness == Second->Fitness && Generator().Random() <= ConnectionWeightMutationChance)
            for (TConnect* connect : child->Connects)
                connect->MutateWeight();
    } else if (MutateCrossed || child->SameStructureAs(*First)) {
        child->Mutate();
    }
    return child;
}

void TNEATPopulation::AppendChild(TGenotypePtr Child)
{
    Child->PreparePhenotype();
    Genotypes.Append(Child.get());
    TGenotype* child = Child.release();
    // Breeding reads a child from here on (the fill-up copies children) but never changes it.
    if (stream_)
        stream_->Submit(static_cast<size_t>(Genotypes.Count() - 1), *child);
}

TGenotype* TNEATPopulation::SelectParent(int Index, TGenotype* Exclude)
{
    switch (SelectionType) {
    case stFitProp:
        return SelectFitProp(PreviousGenotypes, TotalAdjustedFitness);
    case stTournament:
        return SelectTournament(PreviousGenotypes, TournamentSize, Exclude);
    case stLocalTournament:
        return SelectLocalTournament(Index, Exclude);
    default:
        Fail("This selection type hasn't been implemented yet!");
    }
}

TGenotype* TNEATPopulation::SelectFitProp(const TGenotypeList& List, double Total)
{
    if (List.Empty())
        Fail("GenotypeList can't be empty!");
    // With no weight to draw the remainder would never fall; every genotype is then as good.
    bool anyWeight = false;
    for (const TGenotype* genotype : List)
        if (genotype->AdjustedFitness > 0) {
            anyWeight = true;
            break;
        }
    if (!anyWeight)
        return List[Generator().RandomInt(List.Count())];
    double remainder = Generator().Random() * Total;
    if (!(remainder > 0))
        remainder = 1.0;
    // Weights a run cannot produce (negative, -inf) may keep the remainder from ever falling. The
    // draws are bounded far beyond what valid weights need, a bound worked out only once the
    // draws are many, and a stop request is looked at now and then: neither changes a draw.
    const double start = remainder;
    const int64_t count = List.Count();
    int64_t limit = -1;
    TGenotype* candidate = List[0];
    for (int64_t draws = 1; remainder > 0; ++draws) {
        if (draws % 4096 == 0) {
            if (Host().Terminated())
                Abort();
            if (draws > 100 * count + 100000) {
                if (limit < 0)
                    limit = FitPropDrawLimit(List, start);
                if (draws > limit)
                    Fail(Format("SelectFitProp drew %d times without reaching its pick: adjusted fitness values a "
                                "run cannot hold (total %s) can't be drawn from!",
                                {static_cast<long long>(draws), RoundTripText(Total)}));
            }
        }
        candidate = List[Generator().RandomInt(List.Count())];
        remainder -= candidate->AdjustedFitness;
    }
    return candidate;
}

TGenotype* TNEATPopulation::SelectTournament(const TGenotypeList& List, int Size, const TGenotype* Exclude)
{
    if (List.Empty())
        Fail("There are no genotypes in the list!");
    TGenotype* winner = nullptr;
    for (int i = 0; i < Size; ++i) {
        TGenotype* drawn = List[Generator().RandomInt(List.Count())];
        if (drawn != Exclude && (!winner || drawn->AdjustedFitness > winner->AdjustedFitness))
            winner = drawn;
    }
    return winner ? winner : List[0];
}

TGenotype* TNEATPopulation::SelectLocalTournament(int Index, const TGenotype* Exclude)
{
    // The window may be wider than the generation, so it wraps as often as it needs to.
    const int64_t count = PreviousGenotypes.Count();
    if (count == 0)
        Fail("There are no genotypes in the list!");
    const int half = TournamentRange / 2;
    TGenotype* winner = nullptr;
    for (int i = 0; i < TournamentSize; ++i) {
        const int64_t offset = static_cast<int64_t>(Index) + Generator().RandomInt(TournamentRange) - half;
        const int place = static_cast<int>(((offset % count) + count) % count);
        TGenotype* drawn = PreviousGenotypes.Items(place);
        if (drawn != Exclude && (!winner || drawn->Fitness > winner->Fitness))
            winner = drawn;
    }
    return winner ? winner : PreviousGenotypes.Items(Index);
}

} // namespace cladogen
