#include "evolution/species.h"

#include "core/random.h"
#include "evolution/population.h"
#include "genome/gene_layout.h"
#include "genome/genotype.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cladogen {

TSpecies::TSpecies(TNEATPopulation* population)
    : Population(population),
      Color((population ? population->Generator() : DefaultRandomGenerator()).RandomInt(16777216))
{
}

TSpecies::~TSpecies()
{
    // A destructor cannot report a miscounted genotype; the genes are freed all the same.
    try {
        SetRepresentative(nullptr);
    } catch (...) {
    }
}

void TSpecies::AddGenotype(TGenotype* Genotype)
{
    Members.Append(Genotype);
    if (!Champion || Genotype->Fitness > Champion->Fitness ||
        (Genotype->Fitness == Champion->Fitness && Genotype->Size() < Champion->Size()))
        Champion = Genotype;
}

void TSpecies::SetRepresentative(TGenotype* Genotype)
{
    std::unique_ptr<TGenotype> old(Representative.release());
    Representative.reset(Genotype);
    if (old)
        old->ClearGenes();
}

TGenotype* TSpecies::SelectGenotype()
{
    return Population->SelectFitProp(Members, AdjustedFitnessSum);
}

namespace {

// SetRepresentative, with the old representative kept for reuse by the next copies instead of
// freed; its genes go back to the pool after Next was made, as they always did.
void ReplaceRepresentative(TSpecies& Species, TGenotype* Next, TGenomeContext& Context)
{
    std::unique_ptr<TGenotype> old(Species.Representative.release());
    Species.Representative.reset(Next);
    if (old) {
        old->ClearGenes();
        Context.KeepSpareGenotype(old.release());
    }
}

} // namespace

void TSpeciesList::DropExtinct()
{
    std::erase_if(living_, [](const TSpecies* species) { return species->Extinct && !species->Representative; });
}

int SurvivorCount(int Count, double Threshold)
{
    const double n = Count;
    double keep = std::ceil(n * Threshold);
    // The rounded product can land on a whole number the exact one lies just above or below;
    // the fused multiply-add gives the sign of the exact difference.
    while (std::fma(n, Threshold, -keep) > 0)
        keep += 1;
    while (keep > 0 && std::fma(n, Threshold, -(keep - 1)) <= 0)
        keep -= 1;
    return std::max(static_cast<int>(keep), 1);
}

namespace {

// The species of Candidates the genotype belongs to, recording nothing: its own species first,
// then the others in order; a species without representative accepts no one.
TSpecies* MatchingSpecies(const TGenotype& Genotype, const std::vector<TSpecies*>& Candidates, double Threshold)
{
    TSpecies* own = Genotype.Species;
    if (own && own->Representative && Genotype.CompatibleWith(*own->Representative, Threshold))
        return own;
    for (TSpecies* species : Candidates) {
        if (species->Extinct || species == own || !species->Representative)
            continue;
        if (Genotype.CompatibleWith(*species->Representative, Threshold))
            return species;
    }
    return nullptr;
}

} // namespace

TSpecies* TNEATPopulation::FindSpecies(TGenotype* Genotype)
{
    TSpecies* species = MatchingSpecies(*Genotype, SpeciesList.Living(), MinSpeciesRelatedness);
    if (species)
        Genotype->Species = species;
    return species;
}

void TRepresentativeLayouts::Add(TSpecies* species)
{
    Add(species, *species->Representative);
}

void TRepresentativeLayouts::Add(TSpecies* species, const TGenotype& representative)
{
    const int index = Layouts.Append(representative);
    Species.push_back(species);
    Index.emplace(species, index);
}

void TRepresentativeLayouts::Clear()
{
    Layouts.Clear();
    Species.clear();
    Index.clear();
}

namespace {

// MatchingSpecies over laid-out representatives, with the genotype laid out at Index of Layouts:
// its own species' representative first (most stay), then the rest.
TSpecies* MatchingRepresentative(const TGenotype& Genotype, const TGeneLayouts& Layouts, int Index,
                                 const TRepresentativeLayouts& Representatives, double Threshold)
{
    TSpecies* own = Genotype.Species;
    const double weightFactor = Genotype.Context->WeightUnrelatednessFactor;
    // The own species, when it is one of the representatives, is left out of the walk below.
    int skip = -1;
    if (own) {
        const auto ownIndex = Representatives.Index.find(own);
        if (ownIndex != Representatives.Index.end()) {
            skip = ownIndex->second;
            if (Layouts.CompatibleWith(Index, Representatives.Layouts, skip, weightFactor, Threshold))
                return own;
        } else if (own->Representative && Genotype.CompatibleWith(*own->Representative, Threshold)) {
            return own;
        }
    }
    const int k = Layouts.FirstCompatible(Index, Representatives.Layouts, skip, weightFactor, Threshold);
    return k < 0 ? nullptr : Representatives.Species[static_cast<size_t>(k)];
}

// The genotype at I of the generation as the matching walks take it: as breeding laid it out
// when Bred holds those layouts, else laid out in Scratch.
std::pair<const TGeneLayouts*, int> LaidOutGenotype(const TGenotype& Genotype, size_t I, const TGeneLayouts* Bred,
                                                    TGeneLayouts& Scratch)
{
    if (Bred)
        return {Bred, static_cast<int>(I)};
    Scratch.Clear();
    Scratch.Append(Genotype);
    return {&Scratch, 0};
}

} // namespace

// The children as breeding laid them out, while nothing can have changed their genes since;
// nullptr when they must be laid out again.
const TGeneLayouts* TNEATPopulation::BredLayouts() const
{
    return bredLaidOut_ && BreedWhileEvaluating && bredLayouts_.Count() == Genotypes.Count() ? &bredLayouts_
                                                                                              : nullptr;
}

namespace {

// What the species step will match against, found while the generation is evaluated: the living
// species with the representative PrepareSpecies will give each (its champion, else its first
// member), under the threshold AdjustMinSpeciesRelatedness will set.
struct TSpeciesAhead {
    std::vector<TGenotype*> Genotypes;
    double Threshold = 0;
    double WeightFactor = 0;
    TRepresentativeLayouts Representatives;
    std::vector<TSpecies*> Joined;
    std::vector<char> Known;
    size_t Next = 0;
    TGeneLayouts Layout;
};

} // namespace

bool TNEATPopulation::MatchSpeciesAhead()
{
    if (SelectionType != stSpecies || Genotypes.Empty())
        return false;
    if (!speciesAhead_) {
        auto ahead = std::make_shared<TSpeciesAhead>();
        ahead->Genotypes.assign(Genotypes.begin(), Genotypes.end());
        ahead->Threshold = AdjustedSpeciesRelatedness();
        ahead->WeightFactor = WeightUnrelatednessFactor;
        for (TSpecies* species : SpeciesList.Living()) {
            TGenotype* representative = species->Champion          ? species->Champion
                                        : species->Members.Empty() ? nullptr
                                                                   : species->Members[0];
            if (!species->Extinct && representative)
                ahead->Representatives.Add(species, *representative);
        }
        ahead->Joined.assign(ahead->Genotypes.size(), nullptr);
        ahead->Known.assign(ahead->Genotypes.size(), 0);
        speciesAhead_ = std::move(ahead);
    }
    TSpeciesAhead& ahead = *static_cast<TSpeciesAhead*>(speciesAhead_.get());
    if (ahead.Next >= ahead.Genotypes.size())
        return false;
    const size_t i = ahead.Next++;
    const TGenotype& genotype = *ahead.Genotypes[i];
    // A species that will have no representative still has its old one now: left to the step.
    const TSpecies* own = genotype.Species;
    if (own && own->Representative && !ahead.Representatives.Index.contains(own))
        return true;
    const auto [layouts, index] = LaidOutGenotype(genotype, i, BredLayouts(), ahead.Layout);
    ahead.Joined[i] = MatchingRepresentative(genotype, *layouts, index, ahead.Representatives, ahead.Threshold);
    ahead.Known[i] = 1;
    return true;
}

void TNEATPopulation::Speciate()
{
    Speciate(nullptr);
}

void TNEATPopulation::Speciate(const TRepresentativeLayouts* LaidOut)
{
    // Whether a genotype joins one of the species that live already depends only on its genes
    // and the representatives, so those matches are found first, on every thread when that pays;
    // in genotype order FindSpecies would then try the species founded on the way, which come
    // after all of them.
    if (!LaidOut) {
        representatives_.Clear();
        for (TSpecies* species : SpeciesList.Living())
            if (!species->Extinct && species->Representative)
                representatives_.Add(species);
    }
    const TRepresentativeLayouts& existing = LaidOut ? *LaidOut : representatives_;
    const auto count = static_cast<size_t>(Genotypes.Count());
    const TGeneLayouts* bred = BredLayouts();
    bredLaidOut_ = false;
    std::vector<TSpecies*> joined(count, nullptr);
    // What was matched ahead holds if it was matched with what is matched now.
    std::vector<char> known;
    if (const auto ahead = std::static_pointer_cast<TSpeciesAhead>(std::exchange(speciesAhead_, nullptr));
        ahead && ahead->Threshold == MinSpeciesRelatedness && ahead->WeightFactor == WeightUnrelatednessFactor &&
        ahead->Representatives.Species == existing.Species &&
        std::ranges::equal(ahead->Genotypes, std::span<TGenotype* const>(Genotypes.begin(), Genotypes.end()))) {
        for (size_t i = 0; i < count; ++i)
            if (ahead->Known[i])
                joined[i] = ahead->Joined[i];
        known = std::move(ahead->Known);
    }
    const std::function<void(size_t)> match = [&](size_t i) {
        if (!known.empty() && known[i])
            return;
        const TGenotype& genotype = *Genotypes[static_cast<int>(i)];
        // One layout per thread, its storage kept from genotype to genotype.
        thread_local TGeneLayouts layout;
        const auto [layouts, index] = LaidOutGenotype(genotype, i, bred, layout);
        joined[i] = MatchingRepresentative(genotype, *layouts, index, existing, MinSpeciesRelatedness);
    };
    ForEachGenotypeTask(count, match, speciationWork_);
    TRepresentativeLayouts founded;
    TGeneLayouts layout;
    for (size_t i = 0; i < count; ++i) {
        TGenotype* genotype = Genotypes[static_cast<int>(i)];
        TSpecies* species = joined[i];
        if (!species && founded.Layouts.Count() > 0) {
            const auto [layouts, index] = LaidOutGenotype(*genotype, i, bred, layout);
            const int f = layouts->FirstCompatible(index, founded.Layouts, -1,
                                                   genotype->Context->WeightUnrelatednessFactor, MinSpeciesRelatedness);
            if (f >= 0)
                species = founded.Species[static_cast<size_t>(f)];
        }
        if (!species) {
            auto newSpecies = std::make_unique<TSpecies>(this);
            newSpecies->BornGeneration = Generation;
            newSpecies->LastImprovementGeneration = Generation;
            newSpecies->Id = NextSpeciesId++;
            newSpecies->SetRepresentative(genotype->Clone().release());
            founded.Species.reserve(founded.Species.size() + 1);
            SpeciesList.Append(newSpecies.get());
            species = newSpecies.release();
            founded.Layouts.Append(*species->Representative);
            founded.Species.push_back(species);
        }
        genotype->Species = species;
        species->AddGenotype(genotype);
    }
}

void TNEATPopulation::PrepareSpecies()
{
    PrepareSpecies(nullptr);
}

void TNEATPopulation::PrepareSpecies(TRepresentativeLayouts* LayOut)
{
    if (LayOut)
        LayOut->Clear();
    // A species extinct for a generation or more has neither members nor representative.
    for (TSpecies* species : SpeciesList.Living()) {
        // The previous champion still lives in the generation the new one was bred from.
        if (species->Champion)
            ReplaceRepresentative(*species, species->Champion->Clone().release(), *this);
        else if (!species->Members.Empty())
            ReplaceRepresentative(*species, species->Members[0]->Clone().release(), *this);
        else
            ReplaceRepresentative(*species, nullptr, *this);
        species->Champion = nullptr;
        species->Members.Clear();
        // Laid out while the copy's genes are fresh in the cache, as Speciate would lay it out.
        if (LayOut && !species->Extinct && species->Representative)
            LayOut->Add(species);
    }
    SpeciesList.DropExtinct();
}

void TNEATPopulation::ClearSpecies()
{
    for (TSpecies* species : SpeciesList)
        delete species;
    SpeciesList.Clear();
}

void TNEATPopulation::ForgetSpecies()
{
    bredLaidOut_ = false;
    for (TGenotypeList* list : {&Genotypes, &PreviousGenotypes})
        for (TGenotype* genotype : *list)
            genotype->Species = nullptr;
    ClearSpecies();
}

void TNEATPopulation::AdjustMinSpeciesRelatedness()
{
    MinSpeciesRelatedness = AdjustedSpeciesRelatedness();
}

double TNEATPopulation::AdjustedSpeciesRelatedness() const
{
    const int32_t target = SpeciesTargetCount;
    if (target <= 0)
        return MinSpeciesRelatedness;
    const auto difference = static_cast<float>(std::abs(LivingSpeciesCount - target));
    if (difference <= 2)
        return MinSpeciesRelatedness;
    float step = difference > 5 ? 1.0f : 0.1f;
    if (difference > 10)
        step = difference / 4;
    double threshold = MinSpeciesRelatedness;
    if (LivingSpeciesCount > target)
        threshold += static_cast<double>(step);
    else
        threshold -= static_cast<double>(step);
    return std::clamp(threshold, 0.4, 15.0);
}

} // namespace cladogen
