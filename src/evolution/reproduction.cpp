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
#include <span>
#include <utility>

namespace cladogen {

namespace {

constexpr double ChampionCloneChance = 0.5;
constexpr double UnmutatedCrossoverChance = 0.2;
constexpr double InterspeciesChance = 0.001;
constexpr int InterspeciesTournamentSize = 14;
// The test against this is strict, so size alone earns a champion its copy from 5 members up.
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
            bredLayouts_.Clear();
            bredLaidOut_ = BreedWhileEvaluating;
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
    // A species' draws read its members' weights from one array: they visit a member thousands
    // of times, at places scattered over memory. The parents do not change while they breed.
    std::vector<double>& weights = drawWeights_;
    for (TSpecies* species : SpeciesList.Living()) {
        if (species->Extinct || species->ExpectedOffspringCount <= 0)
            continue;
        if (species->MemberCount > EliteSpeciesSize || species->Champion == BestIndividual) {
            --species->ExpectedOffspringCount;
            AppendChild(species->Champion->Clone());
        }
        if (species->ExpectedOffspringCount <= 0)
            continue;
        weights.clear();
        for (const TGenotype* member : species->Members)
            weights.push_back(member->AdjustedFitness);
        const auto select = [&] { return SelectFitProp(species->Members, weights, species->AdjustedFitnessSum); };
        while (species->ExpectedOffspringCount > 0) {
            --species->ExpectedOffspringCount;
            TGenotypePtr child;
            if (Generator().Random() <= ReproduceMutateRate) {
                child = select()->Clone();
                child->Mutate();
            } else {
                TGenotype* first = select();
                TGenotype* second = Generator().Random() <= InterspeciesChance
                                        ? SelectTournament(PreviousGenotypes, InterspeciesTournamentSize, nullptr)
                                        : select();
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
    // The children keep the weights they had when they were appended.
    weights.clear();
    if (Genotypes.Count() < PopulationSize) {
        weights.reserve(static_cast<size_t>(PopulationSize));
        for (const TGenotype* genotype : Genotypes)
            weights.push_back(genotype->AdjustedFitness);
    }
    while (Genotypes.Count() < PopulationSize) {
        TGenotypePtr child = SelectFitProp(Genotypes, weights, TotalAdjustedFitness)->Clone();
        child->Mutate();
        const double weight = child->AdjustedFitness;
        AppendChild(std::move(child));
        weights.push_back(weight);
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
    if (bredLaidOut_)
        bredLayouts_.Append(*child);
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
        // stSpecies ends up here too: its parents are drawn in ReproduceSpecies and must not be
        // asked for through this method.
        Fail("This selection type hasn't been implemented yet!");
    }
}

namespace {

// SelectFitProp's draws, with WeightOf(i) the adjusted fitness of List[i].
template <class TWeightOf>
TGenotype* DrawFitProp(TNEATPopulation& Population, const TGenotypeList& List, double Total, TWeightOf WeightOf)
{
    if (List.Empty())
        Fail("GenotypeList can't be empty!");
    TRandomGenerator& generator = Population.Generator();
    const int count = List.Count();
    // With no weight to draw the remainder would never fall; every genotype is then as good.
    bool anyWeight = false;
    for (int i = 0; i < count; ++i)
        if (WeightOf(i) > 0) {
            anyWeight = true;
            break;
        }
    if (!anyWeight)
        return List[generator.RandomInt(count)];
    double remainder = generator.Random() * Total;
    if (!(remainder > 0))
        remainder = 1.0;
    // Weights a run cannot produce (negative, -inf) may keep the remainder from ever falling. The
    // draws are bounded far beyond what valid weights need, a bound worked out only once the
    // draws are many, and a stop request is looked at now and then: neither changes a draw.
    const double start = remainder;
    int64_t limit = -1;
    int candidate = 0;
    for (int64_t draws = 1; remainder > 0; ++draws) {
        if (draws % 4096 == 0) {
            if (Host().Terminated())
                Abort();
            if (draws > 100 * static_cast<int64_t>(count) + 100000) {
                if (limit < 0)
                    limit = FitPropDrawLimit(List, start);
                if (draws > limit)
                    Fail(Format("SelectFitProp drew %d times without reaching its pick: adjusted fitness values a "
                                "run cannot hold (total %s) can't be drawn from!",
                                {static_cast<long long>(draws), RoundTripText(Total)}));
            }
        }
        candidate = generator.RandomInt(count);
        remainder -= WeightOf(candidate);
    }
    return List[candidate];
}

} // namespace

TGenotype* TNEATPopulation::SelectFitProp(const TGenotypeList& List, double Total)
{
    return DrawFitProp(*this, List, Total, [&List](int i) { return List[i]->AdjustedFitness; });
}

TGenotype* TNEATPopulation::SelectFitProp(const TGenotypeList& List, std::span<const double> Weights, double Total)
{
    if (Weights.size() != static_cast<size_t>(List.Count()))
        Fail("SelectFitProp needs one weight for each genotype of the list!");
    return DrawFitProp(*this, List, Total, [Weights](int i) { return Weights[static_cast<size_t>(i)]; });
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
