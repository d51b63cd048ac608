/*
 * Builds a small network by hand and checks the Graphviz text GenotypeDot makes of it, then the
 * picture files and file names derived from it. The fixture owns one population and one genotype;
 * SmallNetwork fills the genotype through Node and Link. Innovation numbers follow the order of
 * the Link calls, and the expected tooltips contain them, so reordering those calls breaks the
 * comparisons.
 */
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"
#include "monitor/genotype_dot.h"
#include "monitor/genotype_picture.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace cladogen;

namespace {

class GenotypePictureTest : public testing::Test {
protected:
    void SetUp() override { population.UseFitnessMonitor = false; }
    // Empties the genotype while it and its population both still exist; the fixture's members are
    // destroyed only afterwards.
    void TearDown() override { genotype.ClearGenes(); }

    TNode* Node(int32_t id, bool input, bool output, double position, const char* function = "Sigmoid")
    {
        TNode* node = CacheHandler().GetNode(&genotype);
        node->Id = id;
        node->IsInput = input;
        node->IsOutput = output;
        node->Position = position;
        node->TransferFunction = BuiltInTransferFunction(function);
        genotype.Nodes.Add(node);
        // Ids may come in any order: the counter stays above the largest one used, so after
        // Node(3) it is at least 4.
        population.NextNodeId = std::max(population.NextNodeId, id + 1);
        return node;
    }
    // Neither id is looked up, which is what lets SmallNetwork add a connection to node 9.
    void Link(int32_t tail, int32_t head, double weight, int delay = 0, bool enabled = true)
    {
        TConnect* connect = CacheHandler().GetConnect(&genotype);
        connect->TailId = tail;
        connect->HeadId = head;
        connect->Weight = weight;
        connect->Enabled = enabled;
        connect->Innovation = population.NextInnovation++;
        connect->SetDelay(delay);
        genotype.Connects.Add(connect);
    }
    // A bias, an input, a hidden Gaussian and an output; one connection disabled by the split,
    // one recurrent and delayed, one to a node the genotype lacks.
    void SmallNetwork(bool missingNode = true)
    {
        // The bias is also an input, so it is expected in the source rank beside node 1, though
        // labelled Bias.
        Node(0, true, false, 0)->IsBias = true;
        Node(1, true, false, 0);
        Node(2, false, true, 100);
        Node(3, false, false, 50, "Gaussian");
        Link(1, 2, 0.5, 0, false);
        Link(1, 3, 1.25);
        Link(3, 2, -0.75);
        Link(2, 3, 2, 2);
        Link(0, 2, 0.125);
        if (missingNode)
            Link(1, 9, 1);
    }

    // Declared before the genotype, which takes its address and must be destroyed first.
    TNEATPopulation population;
    TGenotype genotype{&population};
};

TEST_F(GenotypePictureTest, DotNamesEveryNodeAndConnection)
{
    SmallNetwork();
    const std::string dot = GenotypeDot(genotype);
    const auto has = [&dot](const std::string& text) { return dot.find(text) != std::string::npos; };
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(dot.rfind("digraph \"champion\" {\n", 0), 0u) << dot;
    EXPECT_EQ(dot.substr(dot.size() - 2), "}\n");
    EXPECT_TRUE(has("n0 [label=\"0\\nBias\\nSigmoid\"")) << dot;
    EXPECT_TRUE(has("n1 [label=\"1\\nInput\\nSigmoid\"")) << dot;
    EXPECT_TRUE(has("n2 [label=\"2\\nOutput\\nSigmoid\"")) << dot;
    EXPECT_TRUE(has("n3 [label=\"3\\nHidden\\nGaussian\"")) << dot;
    EXPECT_TRUE(has("{ rank=source; n0; n1; }")) << dot;
    EXPECT_TRUE(has("{ rank=sink; n2; }")) << dot;
    // Disabled: dashed grey; enabled coloured by sign; recurrent dotted, delayed labelled.
    EXPECT_TRUE(has("n1 -> n2 [label=\"0.5\", style=dashed")) << dot;
    EXPECT_TRUE(has("n1 -> n3 [label=\"1.25\", color=\"#0000ff\", tooltip=\"innovation 1, weight 1.25\"]")) << dot;
    EXPECT_TRUE(has("n3 -> n2 [label=\"-0.75\", color=\"#ff0000\"")) << dot;
    // This one leads from the output back to the hidden node, hence recurrent; constraint=false
    // keeps it from influencing the ranks of the layout.
    EXPECT_TRUE(has("n2 -> n3 [label=\"2\\ndelay 2\", color=\"#0000ff\", style=dotted, constraint=false, "
                    "tooltip=\"innovation 3, weight 2, recurrent\"]"))
        << dot;
    // A node linked to itself counts as recurrent too. The label rounds 1/3 to four digits while
    // the tooltip keeps full precision. The text in dot predates this link, so GenotypeDot is
    // called again.
    Link(3, 3, 1.0 / 3);
    EXPECT_NE(GenotypeDot(genotype).find("n3 -> n3 [label=\"0.3333\""), std::string::npos);
    EXPECT_NE(GenotypeDot(genotype).find("weight 0.3333333333333333, recurrent\""), std::string::npos);
    EXPECT_TRUE(has("// connection 5 (1 -> 9) names a missing node")) << dot;
    // Even an edge naming n9 would make Graphviz create that node.
    EXPECT_FALSE(has("n9"));
}

TEST_F(GenotypePictureTest, FileKindFollowsTheExtension)
{
    SmallNetwork(false); // the drawing fails on a missing node
    // The process id keeps test processes running side by side out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("cladogen_picture_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto text = [](const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    };
    std::string error;
    ASSERT_TRUE(WriteGenotypePicture(genotype, (folder / "a.DOT").string(), error)) << error;
    EXPECT_EQ(text(folder / "a.DOT"), GenotypeDot(genotype));
    ASSERT_TRUE(WriteGenotypePicture(genotype, (folder / "a.svg").string(), error)) << error;
    EXPECT_EQ(text(folder / "a.svg").rfind("<?xml", 0), 0u);
    EXPECT_NE(text(folder / "a.svg").find("<ellipse"), std::string::npos);
    // An unknown extension is refused with a message, and no file is left behind.
    EXPECT_FALSE(WriteGenotypePicture(genotype, (folder / "a.png").string(), error));
    EXPECT_EQ(error, "the file name must end in .svg or .dot");
    EXPECT_FALSE(std::filesystem::exists(folder / "a.png"));
    std::filesystem::remove_all(folder);

    // The number goes before the extension; the dot in the folder name a.b is not mistaken for
    // one.
    EXPECT_EQ(NumberedPictureName("out/champ.svg", 0), "out/champ-0.svg");
    EXPECT_EQ(NumberedPictureName("a.b/champ.dot", 12), "a.b/champ-12.dot");
    EXPECT_TRUE(IsGenotypePictureName("x.Svg"));
    EXPECT_FALSE(IsGenotypePictureName("svg"));
}

} // namespace
