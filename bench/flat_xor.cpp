/*
 * Evolves small feed-forward networks that compute XOR, with its own random generator and no calls
 * into the toolkit. Generation drives it: Evaluate scores each genome, Speciate groups the genomes
 * by Distance, and Breed fills next_ with children from Crossover and Mutate, then swaps the two
 * buffers. Two rules tie the steps together: the genes of a genome stay sorted by innovation,
 * which Distance and Crossover need for their merge walks, and a link runs from a lower to a
 * higher level, which lets Evaluate finish in one pass.
 */
#include "flat_xor.h"

#include <algorithm>
#include <cmath>

namespace cladogen::bench {

namespace {

// Node ids index Level, so their layout is fixed: 0 to 2 are the inputs, 3 the output, and hidden
// nodes follow from 4.
constexpr int kInputs = 3;  // two inputs and a bias
constexpr int kOutput = 3;  // node id of the output
constexpr double kThreshold = 3.0;
constexpr double kSurvival = 0.4;
constexpr double kMaxWeight = 3.0;

// Maps 0 to 0 and large sums towards -1 or 1; Evaluate rescales the output node to 0 to 1.
double Sigmoid(double x)
{
    return 2.0 / (1.0 + std::exp(-4.924273 * x)) - 1.0;
}

} // namespace

// Seed * 2 + 1 is odd and so not zero, a state the shifts in Uniform could not leave. The starting
// genes have innovations 0 to 2 in each genome, so they line up from the first comparison.
TFlatXor::TFlatXor(uint64_t Seed, int PopulationSize) : state_(Seed * 2 + 1)
{
    genomes_.resize(static_cast<size_t>(PopulationSize));
    next_.resize(genomes_.size());
    for (TGenome& genome : genomes_) {
        genome.Level = {0, 0, 0, 1};
        for (int32_t in = 0; in < kInputs; ++in)
            genome.Genes.push_back({in, kOutput, in, true, 2 * Uniform() - 1});
    }
    nextInnovation_ = kInputs;
}

double TFlatXor::Uniform()
{
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    // The top 53 bits scaled by 2^-53 give a value from 0 up to but not including 1, so Uniform()
    // * n, cut to an integer, is a valid index below n.
    return static_cast<double>((state_ * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
}

// Returns (4 - error) squared, where each of the four cases adds at most 1 to the error. An output
// without enabled genes stays at 0, which reads as 0.5 in each case: error 2, fitness 4.
double TFlatXor::Evaluate(TGenome& Genome)
{
    // Genes in the order of their head's level: one pass computes a feed-forward network.
    const size_t nodes = Genome.Level.size();
    order_.clear();
    for (size_t i = 0; i < Genome.Genes.size(); ++i)
        if (Genome.Genes[i].Enabled)
            order_.push_back(static_cast<int32_t>(i));
    std::sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
        const TGene& x = Genome.Genes[static_cast<size_t>(a)];
        const TGene& y = Genome.Genes[static_cast<size_t>(b)];
        const double lx = Genome.Level[static_cast<size_t>(x.Out)];
        const double ly = Genome.Level[static_cast<size_t>(y.Out)];
        // The tie on the head's id keeps all genes of one node adjacent when several nodes share a
        // level; the loop below relies on that to know when a sum is complete.
        return lx != ly ? lx < ly : x.Out < y.Out;
    });
    values_.assign(nodes, 0);
    sums_.assign(nodes, 0);
    double error = 0;
    for (int c = 0; c < 4; ++c) {
        const double a = c & 1, b = (c >> 1) & 1;
        std::fill(values_.begin() + kInputs, values_.end(), 0.0);
        std::fill(sums_.begin(), sums_.end(), 0.0);
        values_[0] = a;
        values_[1] = b;
        values_[2] = 1;
        int32_t current = -1;
        for (int32_t index : order_) {
            const TGene& gene = Genome.Genes[static_cast<size_t>(index)];
            // A new head means that the previous node has all its inputs, so its value is fixed
            // before later genes read it. The last head has no successor and is finished after the
            // loop.
            if (gene.Out != current) {
                if (current >= 0)
                    values_[static_cast<size_t>(current)] = Sigmoid(sums_[static_cast<size_t>(current)]);
                current = gene.Out;
            }
            sums_[static_cast<size_t>(gene.Out)] += values_[static_cast<size_t>(gene.In)] * gene.Weight;
        }
        if (current >= 0)
            values_[static_cast<size_t>(current)] = Sigmoid(sums_[static_cast<size_t>(current)]);
        const double output = (values_[kOutput] + 1) / 2;
        error += std::fabs(output - static_cast<double>((c & 1) ^ ((c >> 1) & 1)));
    }
    return (4 - error) * (4 - error);
}

// Walks both sorted gene lists at once. Innovations 0 1 2 5 against 0 1 2 3 4 give 3 matched and 3
// unmatched, so 3 / 5 * 2 = 1.2, plus 0.4 times the mean weight difference of the matched genes.
double TFlatXor::Distance(const TGenome& A, const TGenome& B) const
{
    size_t i = 0, j = 0;
    int unmatched = 0, matched = 0;
    double weights = 0;
    while (i < A.Genes.size() && j < B.Genes.size()) {
        const int32_t x = A.Genes[i].Innovation, y = B.Genes[j].Innovation;
        if (x == y) {
            weights += std::fabs(A.Genes[i].Weight - B.Genes[j].Weight);
            ++matched, ++i, ++j;
        } else if (x < y) {
            ++unmatched, ++i;
        } else {
            ++unmatched, ++j;
        }
    }
    unmatched += static_cast<int>(A.Genes.size() - i + B.Genes.size() - j);
    const double size = static_cast<double>(std::max(A.Genes.size(), B.Genes.size()));
    return unmatched / std::max(size, 1.0) * 2 + (matched ? 0.4 * weights / matched : 0);
}

// A genome joins the first species whose representative is near enough, not the nearest one, so
// the order of species_ matters. Species founded earlier in the same pass are candidates too.
void TFlatXor::Speciate()
{
    for (TSpecies& species : species_)
        species.Members.clear();
    for (size_t g = 0; g < genomes_.size(); ++g) {
        TGenome& genome = genomes_[g];
        genome.Species = -1;
        for (size_t s = 0; s < species_.size(); ++s)
            if (Distance(genome, species_[s].Representative) < kThreshold) {
                genome.Species = static_cast<int>(s);
                break;
            }
        if (genome.Species < 0) {
            // This index holds only until the erase below, which can shift positions; Breed goes
            // through Members instead.
            genome.Species = static_cast<int>(species_.size());
            species_.emplace_back();
            species_.back().Representative = genome;
        }
        species_[static_cast<size_t>(genome.Species)].Members.push_back(static_cast<int>(g));
    }
    // Extinct species go; the others keep a random member as their next representative.
    species_.erase(std::remove_if(species_.begin(), species_.end(),
                                  [](const TSpecies& s) { return s.Members.empty(); }),
                   species_.end());
    for (TSpecies& species : species_) {
        const size_t pick = static_cast<size_t>(Uniform() * static_cast<double>(species.Members.size()));
        const TGenome& member = genomes_[static_cast<size_t>(species.Members[pick])];
        // A copy rather than a reference, because Breed recycles the genomes' buffers.
        species.Representative.Genes.assign(member.Genes.begin(), member.Genes.end());
        species.Representative.Level.assign(member.Level.begin(), member.Level.end());
    }
}

// Shares the next generation out by average fitness, so a large species gains nothing from its
// size alone. Speciate must have run just before: it leaves no species empty, which the division
// by the member count needs.
void TFlatXor::Breed()
{
    double total = 0;
    for (TSpecies& species : species_) {
        double sum = 0;
        for (int member : species.Members)
            sum += genomes_[static_cast<size_t>(member)].Fitness;
        species.AverageFitness = sum / static_cast<double>(species.Members.size());
        total += species.AverageFitness;
    }
    const int size = static_cast<int>(genomes_.size());
    int given = 0;
    for (TSpecies& species : species_) {
        // Shares are cut down to whole numbers and the loop below hands out the rest in turn.
        // Averages 9, 4 and 3 with 150 genomes give 84, 37 and 28; the missing one goes to the
        // first species. If the total is 0, all places are dealt out that way.
        species.Offspring = total > 0 ? static_cast<int>(species.AverageFitness / total * size) : 0;
        given += species.Offspring;
    }
    for (int i = 0; given < size; ++i, ++given)
        ++species_[static_cast<size_t>(i) % species_.size()].Offspring;

    // Numbers are shared within one breeding only; nextInnovation_ runs on, so old numbers are not
    // given out again.
    innovations_.clear();
    size_t child = 0;
    for (TSpecies& species : species_) {
        std::sort(species.Members.begin(), species.Members.end(), [&](int a, int b) {
            return genomes_[static_cast<size_t>(a)].Fitness > genomes_[static_cast<size_t>(b)].Fitness;
        });
        // Ten members leave 4 parents; two would leave 0.8, cut to 0, hence the minimum of one.
        const size_t survivors =
            std::max<size_t>(1, static_cast<size_t>(kSurvival * static_cast<double>(species.Members.size())));
        for (int n = 0; n < species.Offspring; ++n, ++child) {
            TGenome& target = next_[child];
            const TGenome& first =
                genomes_[static_cast<size_t>(species.Members[static_cast<size_t>(Uniform() * survivors)])];
            if (n == 0) {  // the champion unchanged
                const TGenome& best = genomes_[static_cast<size_t>(species.Members[0])];
                target.Genes.assign(best.Genes.begin(), best.Genes.end());
                target.Level.assign(best.Level.begin(), best.Level.end());
                continue;
            }
            if (Uniform() < 0.25) {
                target.Genes.assign(first.Genes.begin(), first.Genes.end());
                target.Level.assign(first.Level.begin(), first.Level.end());
            } else {
                const TGenome& second =
                    genomes_[static_cast<size_t>(species.Members[static_cast<size_t>(Uniform() * survivors)])];
                if (first.Fitness >= second.Fitness)
                    Crossover(first, second, target);
                else
                    Crossover(second, first, target);
            }
            Mutate(target);
        }
    }
    genomes_.swap(next_);
}

// The child takes its whole structure from the fitter parent, so that parent's levels fit it
// unchanged. The other parent contributes only weights and enabled flags, on genes with the same
// innovation.
void TFlatXor::Crossover(const TGenome& Fitter, const TGenome& Other, TGenome& Child)
{
    Child.Genes.clear();
    Child.Level.assign(Fitter.Level.begin(), Fitter.Level.end());
    size_t j = 0;
    for (const TGene& gene : Fitter.Genes) {
        while (j < Other.Genes.size() && Other.Genes[j].Innovation < gene.Innovation)
            ++j;
        TGene copy = gene;
        if (j < Other.Genes.size() && Other.Genes[j].Innovation == gene.Innovation) {
            if (Uniform() < 0.5)
                copy.Weight = Other.Genes[j].Weight;
            if (!gene.Enabled || !Other.Genes[j].Enabled)
                copy.Enabled = Uniform() >= 0.75;
        }
        Child.Genes.push_back(copy);
    }
}

int32_t TFlatXor::Innovation(int32_t In, int32_t Out)
{
    for (const TGene& known : innovations_)
        if (known.In == In && known.Out == Out)
            return known.Innovation;
    innovations_.push_back({In, Out, nextInnovation_, true, 0});
    return nextInnovation_++;
}

void TFlatXor::Mutate(TGenome& Genome)
{
    if (Uniform() < 0.8)
        for (TGene& gene : Genome.Genes) {
            if (Uniform() < 0.1)
                gene.Weight = (2 * Uniform() - 1) * kMaxWeight;
            else
                gene.Weight += (Uniform() - 0.5) * 2.5 * 0.2;
            gene.Weight = std::clamp(gene.Weight, -kMaxWeight, kMaxWeight);
        }
    // Appending would not do: a link may reuse a number given out earlier in this breeding, lower
    // than that of a gene just added.
    auto insert = [&Genome](const TGene& gene) {
        auto at = std::upper_bound(Genome.Genes.begin(), Genome.Genes.end(), gene.Innovation,
                                   [](int32_t value, const TGene& g) { return value < g.Innovation; });
        Genome.Genes.insert(at, gene);
    };
    const int32_t nodes = static_cast<int32_t>(Genome.Level.size());
    if (Uniform() < 0.05) {
        const int32_t in = static_cast<int32_t>(Uniform() * nodes);
        const int32_t out = kOutput + static_cast<int32_t>(Uniform() * (nodes - kOutput));
        // Requiring a rise in level rules out cycles, self-links and links leaving the output. A
        // disabled gene between the two nodes still counts as existing.
        const bool forward = Genome.Level[static_cast<size_t>(in)] < Genome.Level[static_cast<size_t>(out)];
        const bool exists = std::any_of(Genome.Genes.begin(), Genome.Genes.end(),
                                        [&](const TGene& g) { return g.In == in && g.Out == out; });
        if (forward && !exists)
            insert({in, out, Innovation(in, out), true, (2 * Uniform() - 1)});
    }
    if (Uniform() < 0.03 && !Genome.Genes.empty()) {
        TGene& split = Genome.Genes[static_cast<size_t>(Uniform() * static_cast<double>(Genome.Genes.size()))];
        if (split.Enabled) {
            split.Enabled = false;
            // Copied because the inserts below may reallocate Genes and leave the reference
            // dangling.
            const TGene old = split;
            // The new node's id is the old node count, so its level must be appended exactly once.
            // Halfway keeps both new links rising: splitting 0 to 3 gives level 0.5.
            Genome.Level.push_back((Genome.Level[static_cast<size_t>(old.In)] +
                                    Genome.Level[static_cast<size_t>(old.Out)]) / 2);
            insert({old.In, nodes, Innovation(old.In, nodes), true, 1.0});
            insert({nodes, old.Out, Innovation(nodes, old.Out), true, old.Weight});
        }
    }
}

// Fitness must be set before Breed reads it. On return best_ describes the parents, while genomes_
// already holds their unevaluated children.
void TFlatXor::Generation()
{
    best_ = 0;
    for (TGenome& genome : genomes_) {
        genome.Fitness = Evaluate(genome);
        best_ = std::max(best_, genome.Fitness);
    }
    Speciate();
    Breed();
}

// Disabled genes count as well.
double TFlatXor::AverageGenes() const
{
    double sum = 0;
    for (const TGenome& genome : genomes_)
        sum += static_cast<double>(genome.Genes.size());
    return sum / static_cast<double>(genomes_.size());
}

} // namespace cladogen::bench
