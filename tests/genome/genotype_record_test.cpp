/*
 * Checks that a genotype survives both of its complete saved forms, the text record and the byte
 * form, and that damaged input is refused with an exact message. Genotypes are built by hand,
 * written, and read into an empty genotype, mostly one of another population. The copy is then
 * compared by structure, by writing it again and by running both networks on the same inputs. The
 * refusal tests start from one good record, change a single place and expect the fault by name,
 * with the genotype left empty.
 */
#include "core/errors.h"
#include "genome/genotype_record.h"
#include "genome_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace cladogen {
namespace {

class GenotypeRecordTest : public GenomeTest {
protected:
    // The switch is global, so it is turned on before any test body asks for the Gaussian and off
    // again for the tests that follow.
    GenotypeRecordTest() { AllowGaussian(true); }
    ~GenotypeRecordTest() override { AllowGaussian(false); }

    static TTransferFunction* Gaussian()
    {
        // Looked up by name, while Sigmoid() relies on index 0.
        return TransferFunctionList()->Objects(TransferFunctionList()->IndexOf("Gaussian"));
    }

    // Two inputs, a bias, an output, a Gaussian hidden node and one more hidden node; delays,
    // a self link, a link back from the output, a disabled link and weights that need all 17 digits.
    TGenotype& Rich()
    {
        // The ids have gaps and the hidden nodes come after the output, so a reader that numbered
        // nodes by their place in the list would be caught.
        TGenotype& genotype = Build({{0, 0}, {1, 0}, {2, 0}, {3, 100}, {7, 50}, {9, 75.300000000000011}},
                                    {{0, 0, 3, 1.0 / 3},
                                     {1, 1, 7, -2.5e-300, 2},
                                     {2, 2, 7, 0.1},
                                     {4, 7, 3, 2.9999999999999996, 1},
                                     {5, 7, 9, -1.75},
                                     {6, 9, 9, 0.625, 3},
                                     {8, 3, 7, -0.7, 0},
                                     {11, 0, 9, 1.5, 0, false}});
        // Build marks node 2 as an input because of its position 0; the bias flag is added to that
        // and doesn't replace it.
        genotype.FindNode(2)->IsBias = true;
        genotype.FindNode(7)->TransferFunction = Gaussian();
        genotype.Fitness = 2.7182818284590451;
        // The sum is 0.30000000000000004 and not 0.3, so a writer that rounds would be noticed.
        genotype.AdjustedFitness = 0.1 + 0.2;
        // Comes last, after the flag and the transfer function are set, so the network is prepared
        // from the final genes.
        genotype.PreparePhenotype();
        return genotype;
    }

    // Each call reads into a new empty genotype, which the fixture owns. Unlike the .TALMO loader,
    // which keeps the genes before a bad line, a refused record must leave no nodes and no
    // connections.
    std::string ReadError(const std::string& text)
    {
        TGenotype& into = Empty();
        try {
            ReadGenotypeRecord(into, text, "champion.cgen");
        } catch (const EAssertionFailed& failure) {
            EXPECT_TRUE(into.Nodes.Empty() && into.Connects.Empty()) << text;
            return failure.what();
        }
        return "(read)";
    }
};

// Runs both networks side by side for 12 steps of 2 iterations, long enough for the longest delay
// used here, 5, to take effect. Values are compared exactly and for hidden nodes too, since equal
// genes must give equal bits. Both genotypes must be prepared and have three inputs, the third fed
// with a constant 1 as a bias expects.
void ExpectSameOutputs(TGenotype& a, TGenotype& b)
{
    a.ResetValues();
    b.ResetValues();
    for (int step = 0; step < 12; ++step) {
        const std::vector<double> inputs{std::sin(step * 0.7), std::cos(step * 1.3), 1.0};
        a.SetInputs(inputs);
        b.SetInputs(inputs);
        a.Iterate(2);
        b.Iterate(2);
        for (const TNode* node : a.Nodes)
            ASSERT_EQ(node->Value, b.FindNode(node->Id)->Value) << "node " << node->Id << " step " << step;
    }
}

TEST_F(GenotypeRecordTest, RoundTripKeepsTheWholeGenotype)
{
    TGenotype& original = Rich();
    const std::string text = WriteGenotypeRecord(original);
    EXPECT_EQ(text.substr(0, text.find('\n')), "cladogen-genotype 1");
    EXPECT_NE(text.find("node 7 hidden 50 Gaussian\n"), std::string::npos) << text;
    EXPECT_NE(text.find("node 2 bias 0 Sigmoid\n"), std::string::npos) << text;
    // The fields are innovation, tail, head, weight, enabled and delay, so a disabled link is kept
    // with its weight.
    EXPECT_NE(text.find("connect 11 0 9 1.5 0 0\n"), std::string::npos) << text;

    // A separate population shows that the record needs nothing from the one that wrote it.
    TNEATPopulation other;
    TGenotype loaded(&other);
    ReadGenotypeRecord(loaded, text, "memory");
    EXPECT_TRUE(loaded.SameStructureAs(original));
    EXPECT_TRUE(loaded.Prepared);
    EXPECT_EQ(loaded.Fitness, original.Fitness);
    EXPECT_EQ(loaded.AdjustedFitness, original.AdjustedFitness);
    EXPECT_EQ(loaded.Depth, original.Depth);
    for (const TNode* node : original.Nodes) {
        const TNode* copy = loaded.FindNode(node->Id);
        EXPECT_EQ(copy->Position, node->Position);
        EXPECT_EQ(copy->IsInput, node->IsInput);
        EXPECT_EQ(copy->IsOutput, node->IsOutput);
        EXPECT_EQ(copy->IsBias, node->IsBias);
    }
    // One above the highest node id, 9, and the highest innovation, 11, so genes added later can't
    // take a number that is already in use.
    EXPECT_EQ(other.NextNodeId, 10);
    EXPECT_EQ(other.NextInnovation, 12);
    // Writing the copy again also covers fields that have no check of their own above.
    EXPECT_EQ(WriteGenotypeRecord(loaded), text);
    ExpectSameOutputs(original, loaded);
}

TEST_F(GenotypeRecordTest, EachKindOfGeneRoundTripsAlone)
{
    // Inputs 0..2, output 3, hidden 4; each case adds one thing the record must keep.
    auto base = [this](std::initializer_list<LinkPlan> links) -> TGenotype& {
        // The spelled-out return type matters: without it the lambda would return a copy of the
        // genotype instead of a reference to the one the fixture owns.
        return Build({{0, 0}, {1, 0}, {2, 0}, {3, 100}, {4, 50}}, links);
    };
    // Each case is a function, so its genotype is built inside the loop, under the trace that
    // names the case.
    const std::vector<std::pair<const char*, std::function<TGenotype&()>>> cases = {
        {"Gaussian", [&]() -> TGenotype& {
             TGenotype& g = base({{0, 0, 4, 0.5}, {1, 4, 3, -1.25}, {2, 1, 3, 0.75}});
             g.FindNode(4)->TransferFunction = Gaussian();
             g.FindNode(3)->TransferFunction = Gaussian();
             return g;
         }},
        {"delays", [&]() -> TGenotype& { return base({{0, 0, 4, 0.5, 5}, {1, 4, 3, -1.25, 1}, {2, 1, 3, 0.75, 3}}); }},
        {"recurrent links", [&]() -> TGenotype& { return base({{0, 0, 4, 0.5}, {1, 4, 3, 1.5}, {2, 4, 4, 0.25}, {3, 3, 4, -0.5}}); }},
        {"bias", [&]() -> TGenotype& {
             TGenotype& g = base({{0, 2, 3, 0.5}, {1, 0, 3, 1.0}});
             g.FindNode(2)->IsBias = true;
             return g;
         }},
        {"disabled link", [&]() -> TGenotype& { return base({{0, 0, 4, 0.5}, {1, 4, 3, 2.0}, {2, 0, 3, 9.0, 0, false}}); }},
        {"fitness and awkward weights", [&]() -> TGenotype& {
             // The first weight is the smallest positive double and 1e300 is near the upper end of
             // the range; 0.1 * 3 differs from 0.3 in its last digit.
             TGenotype& g = base({{0, 0, 3, 4.9406564584124654e-324}, {1, 1, 3, -0.1}, {2, 2, 3, 1e300}});
             g.Fitness = 0.1 * 3;
             g.AdjustedFitness = 5e-324;
             return g;
         }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        TGenotype& original = make();
        original.PreparePhenotype();
        const std::string text = WriteGenotypeRecord(original);
        TNEATPopulation other;
        TGenotype loaded(&other);
        ReadGenotypeRecord(loaded, text, "memory");
        EXPECT_TRUE(loaded.SameStructureAs(original));
        EXPECT_EQ(loaded.Fitness, original.Fitness);
        EXPECT_EQ(loaded.AdjustedFitness, original.AdjustedFitness);
        EXPECT_EQ(WriteGenotypeRecord(loaded), text);
        for (const TNode* node : original.Nodes) {
            // Comparing the pointers is enough, as both genotypes take their functions from the
            // same global list.
            EXPECT_EQ(loaded.FindNode(node->Id)->TransferFunction, node->TransferFunction) << node->Id;
            EXPECT_EQ(loaded.FindNode(node->Id)->IsBias, node->IsBias) << node->Id;
        }
        // Checked link by link, so that a lost delay is reported with its index and not only as a
        // difference in the text.
        for (int i = 0; i < original.Connects.Count(); ++i)
            EXPECT_EQ(loaded.Connects[i]->Delay, original.Connects[i]->Delay) << i;
        ExpectSameOutputs(original, loaded);
        loaded.ClearGenes();
    }
}

TEST_F(GenotypeRecordTest, FilesChooseTheFormatByExtension)
{
    TGenotype& original = Rich();
    // The process id keeps test programs that run at the same time out of each other's folder.
    const std::string folder = (std::filesystem::temp_directory_path() / ("cladogen_record_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    original.SaveToFile(folder + "/champion.CGEN");
    TGenotype& loaded = Minimal(2);  // its genes are replaced
    loaded.LoadFromFile(folder + "/champion.CGEN");
    EXPECT_TRUE(loaded.SameStructureAs(original));
    ExpectSameOutputs(original, loaded);
    // The exchange format keeps what it always kept: no delays, no functions.
    original.SaveToFile(folder + "/champion.talmo");
    TGenotype& exchanged = Empty();
    // The exchange format takes roles from line order, so the population must expect three inputs
    // for nodes 0 to 2 to be read as such and node 3 as the output.
    population.InputNodeCount = 3;
    exchanged.LoadFromFile(folder + "/champion.talmo");
    // The delays of links 1, 4 and 6 and the Gaussian of node 7 are lost on this way.
    EXPECT_FALSE(exchanged.SameStructureAs(original));
    std::filesystem::remove_all(folder);
}

TEST_F(GenotypeRecordTest, DamagedRecordsAreRefusedWithSourceLineAndFault)
{
    const std::string good = "cladogen-genotype 1\nfitness 1\nadjusted 1\ndepth 2\n"
                             "node 0 input 0 Sigmoid\nnode 1 output 100 Sigmoid\n"
                             "connect 0 0 1 0.5 1 0\nend\n";
    // The unchanged record must read, or a refusal below could have another cause than the change
    // made.
    ASSERT_EQ(ReadError(good), "(read)");
    // Changes the first place where the text occurs. A text that isn't found makes replace throw,
    // so a mistyped case can't pass unnoticed.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        std::string Text;
        std::string Message;
    } cases[] = {
        {"", "champion.cgen: the genotype record is empty"},
        {"genomestart 1\n", "champion.cgen, line 1: not a genotype record (it begins with \"cladogen-genotype 1\")"},
        {replaced("genotype 1", "genotype 2"),
         "champion.cgen, line 1: version \"2\" of the genotype record is not supported (this program reads version 1)"},
        {good.substr(0, good.find("connect")), "champion.cgen: the genotype record is cut short (no \"end\" line)"},
        {replaced("node 1 output 100 Sigmoid", "node 1 output 100 Tanh"),
         "champion.cgen, line 6: transfer function \"Tanh\" is not registered"},
        {replaced("output", "sensor"),
         "champion.cgen, line 6: node kind \"sensor\" is none of input, bias, output, hidden"},
        {replaced("node 1 output", "node 0 output"), "champion.cgen, line 6: node 0 occurs twice"},
        {replaced("connect 0 0 1", "connect 0 0 4"),
         "champion.cgen, line 7: connection 0 refers to node 4, which the record doesn't hold"},
        {replaced("end\n", "connect 0 1 1 2 1 0\nend\n"), "champion.cgen, line 8: connection 0 occurs twice"},
        {replaced("0.5 1 0", "0.5 1 6"), "champion.cgen, line 7: delay \"6\" is not an integer from 0 to 5"},
        {replaced("0.5 1 0", "0,5 1 0"), "champion.cgen, line 7: weight \"0,5\" is not a finite number"},
        {replaced("0.5 1 0", "nan 1 0"), "champion.cgen, line 7: weight \"nan\" is not a finite number"},
        {replaced("0.5 1 0", "0.5 1"), "champion.cgen, line 7: \"connect\" takes 6 fields, not 5"},
        {replaced("node 0 input", "node -1 input"),
         "champion.cgen, line 5: node id \"-1\" is not an integer from 0 to 2147483646"},
        {replaced("depth 2", "species 3"), "champion.cgen, line 4: \"species\" is not a line of a genotype record"},
        {good + "node 5 hidden 50 Sigmoid\n", "champion.cgen, line 9: text after \"end\""},
        // What no run gives is refused where it stands, not later when the network is run.
        {replaced("depth 2", "depth 0"), "champion.cgen, line 4: depth \"0\" is not an integer from 2 to 2147483646"},
        {replaced("depth 2", "depth 1"), "champion.cgen, line 4: depth \"1\" is not an integer from 2 to 2147483646"},
        {replaced("depth 2\n", ""), "champion.cgen: the genotype record has no \"depth\" line"},
        {replaced("fitness 1\n", ""), "champion.cgen: the genotype record has no \"fitness\" line"},
        {replaced("adjusted 1\n", ""), "champion.cgen: the genotype record has no \"adjusted\" line"},
        {replaced("adjusted 1", "adjusted -1"),
         "champion.cgen, line 3: adjusted fitness \"-1\" is below 0, which no run gives"},
        {replaced("fitness 1", "fitness -inf"), "champion.cgen, line 2: fitness \"-inf\" is not a finite number"},
        {replaced("depth 2", "depth 2\nfitness 3"),
         "champion.cgen, line 5: a second \"fitness\" line (the first is line 2)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadError(c.Text), c.Message) << c.Text;
}

// The byte form of messages keeps what the text keeps, and refuses damage as clearly.
TEST_F(GenotypeRecordTest, TheByteFormKeepsWhatTheTextKeeps)
{
    TGenotype& original = Rich();
    std::string bytes;
    AppendGenotypeBytes(bytes, original);
    // The length of one record. Two of them stand back to back, so the reader must stop exactly
    // where the first one ends.
    const size_t one = bytes.size();
    AppendGenotypeBytes(bytes, original);

    TNEATPopulation other;
    size_t at = 0;
    for (int copy = 0; copy < 2; ++copy) {
        TGenotype loaded(&other);
        ReadGenotypeBytes(loaded, bytes, at, "wire");
        // The reader moves the offset itself: to one length after the first copy and two after the
        // second.
        EXPECT_EQ(at, one * static_cast<size_t>(copy + 1));
        EXPECT_TRUE(loaded.Prepared);
        EXPECT_EQ(WriteGenotypeRecord(loaded), WriteGenotypeRecord(original));
        ExpectSameOutputs(original, loaded);
    }
    // Reading the same genes twice into one population leaves the counters where a single read
    // would.
    EXPECT_EQ(other.NextNodeId, 10);
    EXPECT_EQ(other.NextInnovation, 12);
}

TEST_F(GenotypeRecordTest, DamagedBytesAreRefusedWithTheFault)
{
    std::string good;
    AppendGenotypeBytes(good, Build({{0, 0}, {3, 100}}, {{0, 0, 3, 0.5}}));
    // Fitness, adjusted, depth (20 bytes), 2 nodes of 21 bytes from 24 (id, kind, position,
    // name length, "Sigmoid"), 1 connection from 70 (innovation, tail, head, weight, enabled, delay).
    ASSERT_EQ(good.size(), 92u);
    auto read = [this](const std::string& bytes) -> std::string {
        TGenotype& into = Empty();
        size_t at = 0;
        try {
            ReadGenotypeBytes(into, bytes, at, "wire");
        } catch (const EAssertionFailed& failure) {
            EXPECT_TRUE(into.Nodes.Empty() && into.Connects.Empty());
            return failure.what();
        }
        return "(read)";
    };
    // As with the text record, the unpatched bytes must read before a refusal proves anything.
    ASSERT_EQ(read(good), "(read)");
    // Cut anywhere, it ends early.
    for (size_t size = 0; size < good.size(); ++size)
        EXPECT_EQ(read(good.substr(0, size)).rfind("wire: the record ends early", 0), 0u) << size;
    // Writes exactly as many bytes as the value's type has, which is why the cases spell out
    // int32_t, uint32_t or uint8_t: a plain int put on a one-byte field would also overwrite its
    // neighbours. memcpy is needed because offsets such as 29 are not aligned for a double.
    auto patched = [&](size_t at, auto value) {
        std::string bytes = good;
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return bytes;
    };
    // The first node has its id at 24, kind at 28, position at 29, name length at 37 and name at
    // 38; the second starts at 45, so a 0 there repeats the first id. The connection has its head
    // at 78, weight at 82, enabled flag at 90 and delay at 91. The count at 20 claims a million
    // nodes, which must be refused as more than the remaining bytes can hold.
    const struct {
        std::string Bytes;
        std::string Message;
    } cases[] = {
        {patched(8, -0.5), "wire: adjusted fitness -0.5 is below 0, which no run gives"},
        {patched(16, int32_t{1}), "wire: depth 1 is not an integer from 2 to 2147483646"},
        {patched(20, uint32_t{1000000}), "wire: the record ends early (1000000 items do not fit)"},
        {patched(24, int32_t{-1}), "wire: node id -1 is not an integer from 0 to 2147483646"},
        {patched(28, uint8_t{7}), "wire: node 0 has a kind of an unknown number (7)"},
        {patched(29, std::nan("")), "wire: position is not a finite number"},
        {patched(38, 'X'), "wire: transfer function \"Xigmoid\" is not registered"},
        {patched(45, int32_t{0}), "wire: node 0 occurs twice"},
        {patched(78, int32_t{5}), "wire: connection 0 refers to node 5, which the record doesn't hold"},
        {patched(82, HUGE_VAL), "wire: weight is not a finite number"},
        {patched(90, uint8_t{2}), "wire: enabled flag 2 is neither 0 nor 1"},
        {patched(91, uint8_t{6}), "wire: delay 6 is not an integer from 0 to 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.Bytes), c.Message);
}

// Whatever the damage, a read ends in a genotype the text record keeps, or in a clear refusal
// that leaves the genotype empty.
TEST_F(GenotypeRecordTest, RandomlyDamagedBytesReadOrAreRefused)
{
    std::string good;
    AppendGenotypeBytes(good, Rich());
    // A fixed seed repeats the same damage on every run, so a trial number printed on failure can
    // be looked up again.
    std::mt19937 engine(5);
    int read = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        std::string bytes = good;
        // One to four bytes are overwritten. A new byte may equal the old one, so a few trials may
        // stay undamaged.
        const int changes = 1 + static_cast<int>(engine() % 4);
        for (int c = 0; c < changes; ++c)
            bytes[engine() % bytes.size()] = static_cast<char>(engine());
        // A new population for each trial, as a damaged but accepted id can raise its counters to
        // very high values.
        TNEATPopulation other;
        TGenotype loaded(&other);
        size_t at = 0;
        try {
            ReadGenotypeBytes(loaded, bytes, at, "wire");
        } catch (const EAssertionFailed&) {
            ASSERT_TRUE(loaded.Nodes.Empty() && loaded.Connects.Empty()) << trial;
            continue;
        }
        ++read;
        // Not an equality: a damaged count can make the record shorter than the data, and the
        // bytes after it are left for the caller.
        ASSERT_LE(at, bytes.size());
        // What the byte reader accepts, the text form must accept as well. If a value passed here
        // that the writer or the text reader refuses, the exception would end the test as a
        // failure.
        const std::string text = WriteGenotypeRecord(loaded);
        TGenotype again(&other);
        ReadGenotypeRecord(again, text, "again");
        ASSERT_EQ(WriteGenotypeRecord(again), text) << trial;
        loaded.ResetValues();
        // Accepted genes must also run, whatever values the damage gave them.
        loaded.Iterate(2);
        loaded.ClearGenes();
        again.ClearGenes();
    }
    // Weights, positions and fitness take most values: many damaged records still read.
    EXPECT_GT(read, 1000);
}

TEST_F(GenotypeRecordTest, ReadsOnlyIntoAnEmptyGenotypeAndWritesOnlyWhatItKeeps)
{
    TGenotype& full = Minimal(1);
    // The record itself is valid, so the refusal comes only from the genes already in the target.
    // The message begins with the source name passed in.
    EXPECT_FAILS_WITH(ReadGenotypeRecord(full, WriteGenotypeRecord(full), "copy"),
                      "copy: a genotype record is read into an empty genotype only");
    // Set directly on the gene, past the checks of the readers, so the writer has to catch it;
    // otherwise it would save a record that can't be read back.
    full.Connects[0]->Weight = std::nan("");
    EXPECT_FAILS_WITH(WriteGenotypeRecord(full), "The weight of connection 0 is not finite and can't be saved!");
}

} // namespace
} // namespace cladogen
