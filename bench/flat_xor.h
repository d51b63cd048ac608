// A hand-written flat generation of XOR neuroevolution, the floor the toolkit is measured
// against: 150 genomes of plain gene arrays, evaluated on the four cases in one feed-forward pass,
// sorted into species by compatibility distance, and bred by crossover and mutation (weights, new
// connections, split connections with innovations shared within the generation). Buffers are
// reused, so a generation allocates nothing once they have grown; the sigmoid is in double
// precision.
#pragma once

#include <cstdint>
#include <vector>

namespace cladogen::bench {

class TFlatXor {
public:
    explicit TFlatXor(uint64_t Seed, int PopulationSize = 150);

    // Evaluation, speciation and breeding of one generation.
    void Generation();
    double BestFitness() const { return best_; }
    int SpeciesCount() const { return static_cast<int>(species_.size()); }
    double AverageGenes() const;

private:
    struct TGene {
        int32_t In;
        int32_t Out;
        int32_t Innovation;
        bool Enabled;
        double Weight;
    };
    struct TGenome {
        std::vector<TGene> Genes;   // by innovation
        std::vector<double> Level;  // per node: 0 inputs, 1 output, between for hidden nodes
        double Fitness = 0;
        int Species = -1;
    };
    struct TSpecies {
        TGenome Representative;
        std::vector<int> Members;
        double AverageFitness = 0;
        int Offspring = 0;
    };

    double Uniform();
    double Evaluate(TGenome& Genome);
    double Distance(const TGenome& A, const TGenome& B) const;
    void Speciate();
    void Breed();
    void Crossover(const TGenome& Fitter, const TGenome& Other, TGenome& Child);
    void Mutate(TGenome& Genome);
    int32_t Innovation(int32_t In, int32_t Out);

    uint64_t state_;
    std::vector<TGenome> genomes_;
    std::vector<TGenome> next_;
    std::vector<TSpecies> species_;
    std::vector<int32_t> order_;        // evaluation scratch
    std::vector<double> values_;
    std::vector<double> sums_;
    std::vector<TGene> innovations_;   // this generation's new connections
    int32_t nextInnovation_ = 0;
    double best_ = 0;
};

} // namespace cladogen::bench
