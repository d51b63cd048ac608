/*
 * Exports evolved networks as C++ source, compiles them and requires the resulting program to
 * print the same bits as the in-process networks. One loop builds both sides in step: each call is
 * written into the generated program and also run on a TNetwork, whose outputs go into the
 * expected text. The two must therefore keep the same order of networks, cases and resets. A
 * second test checks the names, transfer functions and weights for which the export must fail with
 * an exact message.
 */
#include "core/random.h"
#include "evolution/population.h"
#include "evolved_genotypes.h"
#include "genome/cache_handler.h"
#include "genome/cpp_export.h"
#include "genome/genotype.h"
#include "genome/network.h"
#include "genome/transfer_function.h"
#include "test_support.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

using namespace cladogen;

namespace {

// Writes the bit pattern as 16 hex digits, so 1.0 becomes 3ff0000000000000. Comparing this text is
// stricter than comparing doubles: 0 and -0 differ, and a NaN can match itself. The generated
// Print must use the same format.
std::string Bits(double value)
{
    // 16 digits and the terminator need 17 characters.
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(std::bit_cast<uint64_t>(value)));
    return text;
}

const std::vector<std::vector<double>> Cases{{1, 0, 1}, {0.5, -0.25, 1}, {0, 0, 1}, {-2, 3, 1}, {1e30, -7, 1}};

// The exported networks, compiled with the build's compiler into one program that prints the
// bits of every output: each network over the cases twice (its state carried), reset between.
TEST(CppExportTest, CompiledCodeGivesTheNetworksBits)
{
    // Declared before the genotypes, so it is destroyed after them.
    TNEATPopulation population;
    std::vector<TGenotypePtr> genotypes = EvolvedGenotypes(
        population, {.Seed = 11, .PopulationSize = 30, .Generations = 15, .KeepEvery = 10, .KeepGenerationEvery = 5});
    ASSERT_GE(genotypes.size(), 6u);
    // These counts guard the test itself: without hidden, recurrent, delayed and Gaussian parts
    // among the genotypes, equal output would prove little about exporting them.
    int hidden = 0, recurrent = 0, delayed = 0, gaussian = 0;
    // Some hidden nodes turned Gaussian, as a run that allows it grows them.
    for (size_t g = 0; g < genotypes.size(); g += 2)
        for (TNode* node : genotypes[g]->Nodes)
            if (!node->IsInput && !node->IsOutput)
                node->TransferFunction = BuiltInTransferFunction("Gaussian");
    for (const auto& genotype : genotypes) {
        hidden += genotype->HiddenNodeCount();
        for (const TNode* node : genotype->Nodes)
            gaussian += node->TransferFunction == BuiltInTransferFunction("Gaussian");
        for (const TConnect* connect : genotype->Connects) {
            recurrent += connect->Enabled && connect->IsRecurrent();
            delayed += connect->Enabled && connect->Delay > 0;
        }
    }
    ASSERT_GT(hidden, 0);
    ASSERT_GT(recurrent, 0);
    ASSERT_GT(delayed, 0);
    ASSERT_GT(gaussian, 0);

    std::string source = "#include <cstdio>\n#include <cstring>\n#include <cstdint>\n";
    // Collects the statements of the generated main, while expected collects the text they must
    // print, in the same order.
    std::string body;
    std::string expected;
    // Numbers the structs TNet0, TNet1 and so on, since all of them share one source file.
    int count = 0;
    for (const bool doublePrecision : {false, true}) {
        population.DoublePrecisionSigmoid = doublePrecision;
        for (const int iterations : {-1, 0, 1, 3}) {
            for (const auto& genotype : genotypes) {
                TNetwork network(*genotype, iterations);
                const std::string name = "TNet" + std::to_string(count++);
                source += ExportCppCode(network, name) + "\n";
                body += "    {\n        " + name + " net;\n";
                for (int round = 0; round < 2; ++round) {
                    for (const auto& inputs : Cases) {
                        std::ostringstream call;
                        // Hexfloat writes each input exactly, so the compiler reads back the same
                        // bits. The comma after the last value is allowed in an initializer list.
                        call << "        { const double in[] = {";
                        for (const double input : inputs)
                            call << std::hexfloat << input << ", ";
                        call << "}; double out[" << network.OutputCount() << "]; net.Activate(in, out); Print(out, "
                             << network.OutputCount() << "); }\n";
                        body += call.str();
                        for (const double output : network.Activate(inputs))
                            expected += Bits(output) + " ";
                        expected += "\n";
                    }
                    // Both sides reset here; resetting only one would make the second round start
                    // from different states.
                    body += "        net.Reset();\n";
                    network.Reset();
                }
                body += "    }\n";
            }
        }
    }
    // The generated counterpart of Bits: a space after each value and a newline after each call,
    // as in the expected text.
    source += "void Print(const double* out, int n)\n{\n    for (int i = 0; i < n; ++i) {\n"
              "        std::uint64_t bits;\n        std::memcpy(&bits, &out[i], 8);\n"
              "        std::printf(\"%016llx \", static_cast<unsigned long long>(bits));\n    }\n"
              "    std::printf(\"\\n\");\n}\n";
    // Print is declared before the networks' use.
    source = "void Print(const double* out, int n);\n" + source + "int main()\n{\n" + body + "}\n";

    // The process id keeps test runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("cladogen_cpp_export_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    WriteFileText(folder / "networks.cpp", source);
    const std::string program = (folder / "networks").string();
    // Contraction is off because a fused multiply-add rounds once instead of twice, which can
    // change the last bits.
    const std::string compile = std::string("'") + CLADOGEN_CXX_COMPILER + "' -std=c++20 -O2 -ffp-contract=off -o '" +
                                program + "' '" + (folder / "networks.cpp").string() + "' 2> '" +
                                (folder / "compile.txt").string() + "'";
    // A failed assertion leaves the function here, so the folder with the source and the messages
    // stays on disk.
    ASSERT_EQ(std::system(compile.c_str()), 0) << FileText(folder / "compile.txt");
    ASSERT_EQ(std::system(("'" + program + "' > '" + (folder / "out.txt").string() + "'").c_str()), 0);
    const std::string got = FileText(folder / "out.txt");
    EXPECT_EQ(got, expected);
    // Two precisions times four iteration counts give 8 networks per genotype, so the minimum of 6
    // genotypes makes 48.
    EXPECT_GT(count, 40);
    std::filesystem::remove_all(folder);
}

TEST(CppExportTest, RefusesWhatItCannotExport)
{
    TNEATPopulation population;
    population.UseFitnessMonitor = false;
    TGenotype genotype(&population);
    genotype.CreateInitialNetwork(2, 1);
    for (TConnect* connect : genotype.Connects)
        connect->Enabled = true;
    genotype.PreparePhenotype();
    const std::string code = ExportCppCode(genotype, 1, "XorNet");
    EXPECT_NE(code.find("struct XorNet {"), std::string::npos);
    EXPECT_NE(code.find("static constexpr int InputCount = 2;"), std::string::npos);
    EXPECT_EQ(code.find("Delayed"), std::string::npos) << "only what the network uses";
    EXPECT_FAILS_WITH(ExportCppCode(genotype, 1, "2nd net"),
                      "[2nd net] is not a C++ name: the exported struct needs one!");

    class TOwn : public TTransferFunction {
    public:
        double CalculateValue(TNode&) override { return 0; }
    } own;
    // Destroyed before the genotype, being declared later, so node 2 must get another function
    // before the test ends.
    own.Name = "Step";
    genotype.FindNode(2)->TransferFunction = &own;
    EXPECT_FAILS_WITH(ExportCppCode(genotype, 1),
                      "Node 2 uses the transfer function Step, which the C++ export does not know (it knows Sigmoid "
                      "and Gaussian)!");
    // With Sigmoid back in place, the next refusal can come only from the weight.
    genotype.FindNode(2)->TransferFunction = BuiltInTransferFunction("Sigmoid");
    genotype.Connects[0]->Weight = std::nan("");
    EXPECT_FAILS_WITH(ExportCppCode(genotype, 1), "A connection weight is NaN: the network cannot be exported as C++!");
    genotype.ClearGenes();
}

} // namespace
