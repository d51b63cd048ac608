#include "evolution/species.h"

#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace cladogen {

TSpecies::TSpecies(TNEATPopulation* population)
    : Population(population), Color(RandomInt(16777216))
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

TSpecies* TNEATPopulation::FindSpecies(TGenotype* Genotype)
{
    TSpecies* own = Genotype->Species;
    if (own && own->Representative &&
        Genotype->CompatibilityDistance(*own->Representative) < MinSpeciesRelatedness)
        return own;
    for (TSpecies* species : SpeciesList.Living()) {
        // The own species was measured above; a species without representative accepts no one.
        if (species->Extinct || species == own || !species->Representative)
            continue;
        if (Genotype->CompatibilityDistance(*species->Representative) < MinSpeciesRelatedness) {
            Genotype->Species = species;
            return species;
        }
    }
    return nullptr;
}

void TNEATPopulation::Speciate()
{
    for (TGenotype* genotype : Genotypes) {
        TSpecies* species = FindSpecies(genotype);
        if (!species) {
            auto founded = std::make_unique<TSpecies>(this);
            founded->BornGeneration = Generation;
            founded->LastImprovementGeneration = Generation;
            founded->Id = NextSpeciesId++;
            founded->SetRepresentative(genotype->Clone());
            SpeciesList.Append(founded.get());
            species = founded.release();
        }
        genotype->Species = species;
        species->AddGenotype(genotype);
    }
}

void TNEATPopulation::PrepareSpecies()
{
    // A species extinct for a generation or more has neither members nor representative.
    for (TSpecies* species : SpeciesList.Living()) {
        // The previous champion still lives in the generation the new one was bred from.
        if (species->Champion)
            species->SetRepresentative(species->Champion->Clone());
        else if (!species->Members.Empty())
            species->SetRepresentative(species->Members[0]->Clone());
        else
            species->SetRepresentative(nullptr);
        species->Champion = nullptr;
        species->Members.Clear();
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
    for (TGenotypeList* list : {&Genotypes, &PreviousGenotypes})
        for (TGenotype* genotype : *list)
            genotype->Species = nullptr;
    ClearSpecies();
}

void TNEATPopulation::AdjustMinSpeciesRelatedness()
{
    const int32_t target = SpeciesTargetCount;
    if (target <= 0)
        return;
    const auto difference = static_cast<float>(std::abs(LivingSpeciesCount - target));
    if (difference <= 2)
        return;
    float step = difference > 5 ? 1.0f : 0.1f;
    if (difference > 10)
        step = difference / 4;
    if (LivingSpeciesCount > target)
        MinSpeciesRelatedness += static_cast<double>(step);
    else
        MinSpeciesRelatedness -= static_cast<double>(step);
    MinSpeciesRelatedness = std::clamp(MinSpeciesRelatedness, 0.4, 15.0);
}

} // namespace cladogen
