/*
 * Holds a TNetwork to the genotype it was built from: both get the same inputs in the same order,
 * and their outputs must agree down to the last bit. Both keep state between activations, so the
 * tests compare whole sequences and reset the two sides together. The networks come from genotypes
 * evolved in a local population, from files written out and read back, or from copies of another
 * network. The remaining checks cover the messages for bad files, counts and settings, and copies
 * that run on threads.
 */
#include "core/random.h"
#include "evolution/population.h"
#include "evolved_genotypes.h"
#include "genome/genotype.h"
#include "genome/network.h"
#include "genome/transfer_function.h"
#include "test_support.h"

#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

using namespace cladogen;

namespace {

// Comparing the bit patterns is stricter than ==, which takes 0.0 and -0.0 as equal, and it also
// lets a NaN match an identical NaN.
bool SameBits(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Rows of three inputs, one for each input of the evolved genotypes. Their order matters, because
// a network with state answers a row differently depending on the rows before it.
constexpr std::array<std::array<double, 3>, 5> Cases{{{1, 0, 1}, {0.5, -0.25, 1}, {0, 0, 1}, {-2, 3, 1}, {1, 1, 1}}};

TEST(StandaloneNetworkTest, ComputesTheGenotypesOwnBitsForEveryIterationSetting)
{
    TNEATPopulation population;
    const std::vector<TGenotypePtr> genotypes = EvolvedGenotypes(population);
    // These counts guard the test itself: without enabled recurrent and delayed connections among
    // the genotypes, the comparison below would pass without touching the state that such
    // connections need.
    int recurrent = 0;
    int delayed = 0;
    for (const auto& genotype : genotypes)
        for (const TConnect* connect : genotype->Connects) {
            recurrent += connect->Enabled && connect->IsRecurrent();
            delayed += connect->Enabled && connect->Delay > 0;
        }
    ASSERT_GT(recurrent, 0);
    ASSERT_GT(delayed, 0);

    int compared = 0;
    for (const int iterations : {-1, 0, 1, 4}) {
        // The setting goes to the population on the genotype's side and to the constructor on the
        // network's side; both must get the same value for the outputs to be comparable.
        population.ActivationIterations = iterations;
        for (const auto& genotype : genotypes) {
            if (iterations == 0 && genotype->Depth < 2)
                continue;
            TNetwork network(*genotype, iterations);
            genotype->ResetValues();
            // State carries over from case to case, then both start again from rest.
            for (int round = 0; round < 2; ++round) {
                for (const auto& inputs : Cases) {
                    genotype->SetInputs({inputs.begin(), inputs.end()});
                    genotype->Iterate(-1);
                    const std::vector<double> outputs = network.Activate(inputs);
                    ASSERT_EQ(outputs.size(), 2u);
                    for (int o = 0; o < 2; ++o)
                        ASSERT_TRUE(SameBits(outputs[static_cast<size_t>(o)], genotype->GetOutput(o)))
                            << "iterations " << iterations << " output " << o;
                    ++compared;
                }
                // Both sides go back to rest together. The second round then shows that Reset
                // leaves nothing behind, since any leftover would make the network differ from the
                // genotype on the same five rows.
                genotype->ResetValues();
                network.Reset();
            }
        }
    }
    // One genotype under one setting adds 2 rounds of 5 rows, so 10 comparisons; passing 200 takes
    // at least 21 such pairs and shows that the loops did not run nearly empty.
    EXPECT_GT(compared, 200);
}

TEST(StandaloneNetworkTest, ReadsFilesWithoutAPopulation)
{
    TNEATPopulation population;
    const std::vector<TGenotypePtr> genotypes = EvolvedGenotypes(population);
    const TGenotype& genotype = *genotypes.back();
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("network_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string record = (folder / "champion.cgen").string();
    const std::string talmo = (folder / "champion.TALMO").string();
    genotype.SaveToFile(record);
    genotype.SaveToFile(talmo);

    TNetwork fromGenotype(genotype, -1);
    TNetwork fromRecord = TNetwork::FromFile(record, -1);
    EXPECT_EQ(fromRecord.InputCount(), 3);
    EXPECT_EQ(fromRecord.OutputCount(), 2);
    EXPECT_EQ(fromRecord.ActivationIterations(), -1);
    for (const auto& inputs : Cases) {
        const std::vector<double> expected = fromGenotype.Activate(inputs);
        const std::vector<double> got = fromRecord.Activate(inputs);
        // Bits are compared here too, so the record has to bring back weights without any
        // rounding.
        ASSERT_TRUE(SameBits(expected[0], got[0]) && SameBits(expected[1], got[1]));
    }
    // The exchange format keeps no delays and no transfer functions; its kinds come from the
    // placements.
    TNetwork fromTalmo = TNetwork::FromFile(talmo);
    EXPECT_EQ(fromTalmo.InputCount(), 3);
    EXPECT_EQ(fromTalmo.OutputCount(), 2);
    // No setting was passed to FromFile for this network, so this is its default; the record above
    // was loaded with an explicit -1.
    EXPECT_EQ(fromTalmo.ActivationIterations(), 1);
    EXPECT_EQ(fromTalmo.Activate(Cases[0]).size(), 2u);

    WriteFileText(folder / "mixed.TALMO", "genomestart 1\nnode 1 0 1 1\nnode 2 0 0 0\nnode 3 0 0 2\ngenomeend 1\n");
    WriteFileText(folder / "gauss.cgen", "cladogen-genotype 1\nfitness 0\nadjusted 0\ndepth 2\n"
                                         "node 0 input 0 Sigmoid\nnode 1 output 100 Gaussian\n"
                                         "connect 0 0 1 0.5 1 0\nend\n");
    EXPECT_FAILS_WITH(TNetwork::FromFile((folder / "mixed.TALMO").string()),
                      "Node line 4 of file [" + (folder / "mixed.TALMO").string() +
                          "] is out of order: a network file lists its inputs first, then its outputs, then its "
                          "hidden nodes!");
    // This file was never written, yet the message is about its name: the extension is checked
    // before the file is missed. The next case has a valid extension and fails for want of the
    // file.
    EXPECT_FAILS_WITH(TNetwork::FromFile((folder / "x.txt").string()),
                      "A network is read from a .cgen or .TALMO file, not [" + (folder / "x.txt").string() + "]!");
    EXPECT_THROW(TNetwork::FromFile((folder / "missing.cgen").string()), EAssertionFailed);
    // A Gaussian node loads whether or not the programs registered it, and registers nothing.
    const int registered = TransferFunctionList()->Count();
    TNetwork gauss = TNetwork::FromFile((folder / "gauss.cgen").string());
    EXPECT_EQ(TransferFunctionList()->Count(), registered);
    const double in = 0.25;
    // The connection weighs 0.5, so the output node receives 0.25 * 0.5 = 0.125, a value that
    // float holds exactly.
    EXPECT_TRUE(SameBits(gauss.Activate({&in, 1})[0], GaussianFunction(static_cast<float>(in * 0.5))));
    std::filesystem::remove_all(folder);
}

TEST(StandaloneNetworkTest, WrongCountsAndSettingsFailClearly)
{
    TNEATPopulation population;
    const std::vector<TGenotypePtr> genotypes = EvolvedGenotypes(population);
    TGenotype& genotype = *genotypes.front();
    TNetwork network(genotype, 1);
    const std::array<double, 2> two{1, 2};
    std::array<double, 1> one{};
    EXPECT_FAILS_WITH(network.Activate(two), "The network takes 3 inputs, not 2!");
    // Three inputs are passed so that the call gets past the input check and fails on the output
    // room.
    EXPECT_FAILS_WITH(network.Activate(Cases[0], one), "The network gives 2 outputs, not room for 1!");
    EXPECT_FAILS_WITH(genotype.SetInputs({1, 2}), "The genotype takes 3 inputs, not 2!");
    EXPECT_FAILS_WITH(genotype.SetInputs({1, 2, 3, 4}), "The genotype takes 3 inputs, not 4!");
    EXPECT_FAILS_WITH(TNetwork(genotype, -2), "ActivationIterations must be -1, 0 or more, not -2!");
}

// Copies carry the state of their source and share nothing with it: one per thread, they compute
// what one network computes alone.
TEST(StandaloneNetworkTest, CopiesAreIndependentAndRunOnThreads)
{
    TNEATPopulation population;
    const std::vector<TGenotypePtr> genotypes = EvolvedGenotypes(population);
    TNetwork source(*genotypes.back(), -1);
    // Moves the source away from rest first; a copy that dropped the state could otherwise go
    // unnoticed.
    source.Activate(Cases[1]);
    TNetwork copy = source;
    EXPECT_EQ(copy.Activate(Cases[2]), source.Activate(Cases[2]));

    std::vector<std::vector<double>> expected;
    // The reference run uses a copy, so source stays in the state from which the four thread
    // copies start as well.
    TNetwork alone = source;
    for (int step = 0; step < 200; ++step)
        expected.push_back(alone.Activate(Cases[static_cast<size_t>(step) % Cases.size()]));
    std::vector<TNetwork> copies(4, source);
    // One slot per thread, sized before any thread starts: the threads write to different elements
    // and only read expected, so no lock is needed.
    std::vector<int> mismatches(copies.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < copies.size(); ++t)
        threads.emplace_back([&, t] {
            for (int step = 0; step < 200; ++step)
                mismatches[t] += copies[t].Activate(Cases[static_cast<size_t>(step) % Cases.size()]) !=
                                 expected[static_cast<size_t>(step)];
        });
    // Joining comes before the counts are read, and before the vectors that the threads refer to
    // are destroyed.
    for (std::thread& thread : threads)
        thread.join();
    for (const int count : mismatches)
        EXPECT_EQ(count, 0);
    // The genotype they came from goes on without them.
    TNetwork late(*genotypes.back(), -1);
    EXPECT_EQ(late.Activate(Cases[0]), TNetwork(*genotypes.back(), -1).Activate(Cases[0]));
}

} // namespace
