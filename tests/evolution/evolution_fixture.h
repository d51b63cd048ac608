// A small population whose genotypes are built by hand: one input, one output and the link
// between them, so that the compatibility distance of two genotypes is half their weight
// difference. Each genotype's fitness is set at creation and returned by the fitness event.
#pragma once

#include "core/errors.h"
#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace cladogen::testing {

// Runs Action and expects it to fail with exactly Message.
template <typename Action>
void ExpectFailure(Action&& action, const char* Message)
{
    try {
        action();
        ADD_FAILURE() << "no error, expected \"" << Message << "\"";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), Message);
    }
}

class EvolutionFixture : public ::testing::Test {
protected:
    EvolutionFixture()
    {
        RandSeed(7);
        population.UseFitnessMonitor = false;
        population.WeightUnrelatednessFactor = 0.5f;
        population.MinSpeciesRelatedness = 3.0;
        // Ids in use: nodes 0 and 1 and the extra node 7 some tests add; link 0.
        population.NextNodeId = 8;
        population.NextInnovation = 1;
        population.OnCalculateFitness = [this](TNEATPopulation&, TGenotype& genotype) {
            return fitness[static_cast<size_t>(genotype.Tag)];
        };
    }

    // A prepared genotype whose link has Weight and whose evaluation gives Fitness.
    std::unique_ptr<TGenotype> Make(double Weight, double Fitness = 1)
    {
        auto genotype = std::make_unique<TGenotype>(&population);
        genotype->CreateInitialNetwork(1, 1);
        genotype->Connects[0]->Enabled = true;
        genotype->Connects[0]->Weight = Weight;
        genotype->Connects[0]->SetDelay(0);
        genotype->Tag = static_cast<int32_t>(fitness.size());
        genotype->Fitness = Fitness;
        genotype->AdjustedFitness = Fitness;
        fitness.push_back(Fitness);
        genotype->PreparePhenotype();
        return genotype;
    }

    // The same, appended to the current generation.
    TGenotype* Add(double Weight, double Fitness = 1)
    {
        TGenotype* genotype = Make(Weight, Fitness).release();
        population.Genotypes.Append(genotype);
        population.PopulationSize = population.Genotypes.Count();
        return genotype;
    }

    // Evaluates the current generation, which runs the species step under stSpecies.
    void Evaluate() { population.EvaluateGeneration(); }

    // Turns the current generation into the previous one, as reproduction does, so that new
    // genotypes can be added while the old champions stay alive.
    void NextGeneration()
    {
        population.PreviousGenotypes.Clear();
        population.Genotypes.Swap(population.PreviousGenotypes);
        ++population.Generation;
    }

    TSpecies* Species(int Index) const { return population.SpeciesList.Items(Index); }

    TNEATPopulation population;
    std::vector<double> fitness;
};

} // namespace cladogen::testing
