/*
 * Passes genotypes from a leader program to a worker program as encoded messages, both living in
 * this process, so no MPI launch is needed. Work is encoded from the leader's generation and
 * decoded into the worker's population; results go back the same way and are written onto the
 * leader's genotypes and into a list of outcomes. The tests compare this round trip bit for bit
 * with an evaluation made directly, then cover failed evaluations and damaged or mismatched
 * messages.
 */
#include "core/random.h"
#include "evolution/population.h"
#include "genome/node.h"
#include "mpi/evaluation_wire.h"
#include "test_support.h"
#include "xor/xor_headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace cladogen {
namespace {

// Everything an evaluation can leave on a genotype, as bits.
std::vector<uint64_t> LiveBits(const TGenotype& genotype)
{
    std::vector<uint64_t> bits{static_cast<uint64_t>(genotype.Tag)};
    for (const TNode* node : genotype.Nodes) {
        bits.push_back(static_cast<uint64_t>(node->Id));
        bits.push_back(node->IsBias);
        // Bits are stricter than comparing doubles: 0.0 and -0.0 differ, and a NaN equals an
        // identical NaN.
        bits.push_back(std::bit_cast<uint64_t>(node->Value));
        bits.push_back(std::bit_cast<uint64_t>(node->OldValue));
    }
    for (const TConnect* connect : genotype.Connects)
        for (double signal : connect->DelayLine)
            bits.push_back(std::bit_cast<uint64_t>(signal));
    return bits;
}

class EvaluationWireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Seeded before the population is created and mutated, so that each test starts from the
        // same random sequence.
        RandSeed(7);
        TNEATPopulation& p = leader->Population();
        p.MaxConnectionDelay = 2;
        p.ActivationIterations = 3;
        p.CreateInitialPopulation();
        // Hidden nodes, recurrent and delayed connections: state beyond the inputs' values.
        for (TGenotype* genotype : p.Genotypes)
            for (int i = 0; i < 6; ++i) {
                genotype->Mutate();
                genotype->PreparePhenotype();
            }
        // Matches the leader's setting, since the results of the two sides are compared bit for
        // bit.
        worker->Population().ActivationIterations = 3;
    }

    std::span<TGenotype* const> Generation()
    {
        // Views the leader's own genotype pointers, so results decoded onto this span change the
        // leader's population.
        return {leader->Population().Genotypes.begin(), leader->Population().Genotypes.end()};
    }

    std::unique_ptr<THeadlessApp> leader = ParitexProgram().Create();
    std::unique_ptr<THeadlessApp> worker = ParitexProgram().Create();
};

TEST_F(EvaluationWireTest, AnEvaluationElsewhereLeavesWhatItWouldHaveLeftHere)
{
    TNEATPopulation& here = leader->Population();
    const auto generation = Generation();
    // What evaluating a copy here gives.
    std::vector<double> fitness;
    std::vector<std::vector<uint64_t>> state;
    for (TGenotype* genotype : generation) {
        // The evaluation runs on a clone and leaves the original as it was. State found on the
        // originals later must therefore have come from DecodeResults.
        TGenotypeHandle copy(genotype->Clone());
        copy->PreparePhenotype();
        fitness.push_back(here.OnCalculateFitness(here, *copy));
        state.push_back(LiveBits(*copy));
    }

    // Two chunks, evaluated by the worker and read back onto the originals.
    std::vector<TFitnessOutcome> outcomes(generation.size());
    // An uneven split, so that one chunk starts past zero: 10 genotypes would give a chunk of 3
    // from index 0 and one of 7 from index 3.
    const uint32_t split = static_cast<uint32_t>(generation.size() / 3);
    for (auto [first, count] : {std::pair<uint32_t, uint32_t>{0, split},
                                {split, static_cast<uint32_t>(generation.size()) - split}}) {
        TWorkChunk chunk = DecodeWork(EncodeWork(first, generation.subspan(first, count)), worker->Population());
        ASSERT_EQ(chunk.Genotypes.size(), count);
        std::vector<TFitnessOutcome> done(count);
        for (uint32_t i = 0; i < count; ++i)
            done[i].Fitness = worker->Population().OnCalculateFitness(worker->Population(), *chunk.Genotypes[i]);
        // The returned pair names the range that was filled. Outcomes are placed by index in the
        // whole generation, not in the chunk.
        EXPECT_EQ(DecodeResults(EncodeResults(chunk, done), generation, outcomes), std::make_pair(first, count));
    }
    bool someBias = false;
    for (size_t i = 0; i < generation.size(); ++i) {
        EXPECT_EQ(std::bit_cast<uint64_t>(outcomes[i].Fitness), std::bit_cast<uint64_t>(fitness[i])) << i;
        EXPECT_EQ(LiveBits(*generation[i]), state[i]) << i;
        someBias = someBias || generation[i]->Inputs.Items(0)->IsBias;
    }
    // The fitness marks the bias input: that flag is back on the leader's genotypes.
    EXPECT_TRUE(someBias);
}

TEST_F(EvaluationWireTest, AFailedEvaluationComesBackWithItsMessage)
{
    const auto generation = Generation().first(2);
    TWorkChunk chunk = DecodeWork(EncodeWork(0, generation), worker->Population());
    std::vector<TFitnessOutcome> done(2);
    done[0].Fitness = 1.5;
    // The error is held as an exception pointer, which means nothing in another process; what must
    // survive the trip is its message.
    done[1].Error = FitnessError("the simulation diverged");
    std::vector<TFitnessOutcome> outcomes(2);
    DecodeResults(EncodeResults(chunk, done), generation, outcomes);
    EXPECT_EQ(outcomes[0].Fitness, 1.5);
    ASSERT_TRUE(outcomes[1].Error);
    EXPECT_FAILS_WITH(std::rethrow_exception(outcomes[1].Error), "the simulation diverged");
}

TEST_F(EvaluationWireTest, ABrokenMessageFailsClearly)
{
    const auto generation = Generation();
    const std::string work = EncodeWork(0, generation.first(2));
    TWorkChunk chunk = DecodeWork(work, worker->Population());
    const std::string results = EncodeResults(chunk, std::vector<TFitnessOutcome>(2));
    std::vector<TFitnessOutcome> outcomes(generation.size());

    EXPECT_FAILS_WITH(DecodeWork(work.substr(0, work.size() - 3), worker->Population()),
                      "Broken evaluation message: it ends early");
    EXPECT_FAILS_WITH(DecodeWork(work + "x", worker->Population()),
                      "Broken evaluation message: bytes follow the last genotype");
    // The results cover indices 0 and 1, while this generation has only index 0.
    EXPECT_FAILS_WITH(DecodeResults(results, generation.first(1), outcomes),
                      "Broken evaluation message: results for genotypes 0 to 2 of a generation of 1");
    // The results read onto genotypes with another number of nodes.
    const auto other = std::ranges::find_if(generation, [&](const TGenotype* genotype) {
        return genotype->Nodes.Count() != generation[0]->Nodes.Count();
    });
    // Checked before the iterator is dereferenced: without a genotype of another node count the
    // case cannot be built.
    ASSERT_NE(other, generation.end());
    // Listed twice so that the generation has the 2 entries the results cover. The range check
    // then passes and the node counts are what fails.
    std::vector<TGenotype*> others{*other, *other};
    EXPECT_THROW(DecodeResults(results, others, outcomes), EAssertionFailed);
}

} // namespace
} // namespace cladogen
