// Evolves a network that computes the exclusive-or of two bits, saves it and runs it again
// without the population, as a deployed program would.
#include <cladogen/core/random.h>
#include <cladogen/evolution/population.h>
#include <cladogen/genome/genotype.h>
#include <cladogen/genome/network.h>
#include <cstdio>
#include <vector>

using namespace cladogen;

// The network sees a bias (always 1) and the two bits; its output above 0.5 means "1".
double XorFitness(TNEATPopulation&, TGenotype& genotype)
{
    int hits = 0;
    double error = 0;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            genotype.ResetValues();
            genotype.SetInputs({1.0, double(a), double(b)});
            genotype.Iterate();
            const double output = genotype.GetOutput(0);
            const double wanted = a != b ? 1.0 : 0.0;
            if ((output > 0.5) == (wanted == 1.0))
                ++hits;
            else
                error += wanted > output ? wanted - output : output - wanted;
        }
    // All four right is the win, 16; below it, smaller errors on the misses rank higher.
    return hits == 4 ? 16.0 : (4 - error) * (4 - error);
}

int main()
{
    TNEATPopulation population;
    population.InputNodeCount = 3; // the bias and two bits
    population.OutputNodeCount = 1;
    // A hidden node's value reaches the output one pass later, and the default of one pass never
    // lets it: 0 makes one pass fewer than the network has levels, enough for any network
    // without cycles (-1 runs up to 20 passes until the values settle).
    population.ActivationIterations = 0;
    // The default target, 0.1, is reached by almost any network: a run would be "won" at once.
    population.TargetFitness = 16;
    population.OnCalculateFitness = XorFitness;
    population.UseFitnessMonitor = false; // this program prints its own progress
    population.AddReporter([](const TGenerationRecord& record) {
        std::printf("generation %2d: best %5.2f, average %5.2f, %d species\n", record.Generation, record.BestFitness,
                    record.AverageFitness, record.LivingSpecies);
    });

    RandSeed(1); // the same seed evolves the same networks
    population.StartRun(1, true); // one run, a new series
    if (!population.TargetReached()) {
        std::printf("not solved in %d generations\n", population.Generation);
        return 1;
    }
    population.BestIndividual->SaveToFile("xor.cgen");

    // The champion without the population: its file and the passes it was evolved with.
    TNetwork network = TNetwork::FromFile("xor.cgen", population.ActivationIterations);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            network.Reset();
            const std::vector<double> output = network.Activate(std::vector<double>{1.0, double(a), double(b)});
            std::printf("%d xor %d: %.3f\n", a, b, output[0]);
        }
    return 0;
}
