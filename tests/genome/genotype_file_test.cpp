/*
 * Checks the line-based .TALMO text form of a genotype by sending it through real files in a
 * temporary folder. Each test gets its own folder, a population that expects three inputs and one
 * output, and a genotype tied to that population. The load tests write text by hand, load it and
 * compare the genes, the population's id counters or the exact error message. The save tests build
 * genes by hand, save them, compare the file's content and load it again. Some tests change the
 * decimal separator or the host through global functions, so TearDown has to put both back.
 */
#include "core/errors.h"
#include "core/format.h"
#include "core/host.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "genotype_builder.h"
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/stat.h>

namespace cladogen {
namespace {

using testing_support::AddConnect;
using testing_support::AddNode;
using testing_support::Kind;

class GenotypeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so it needs a writable string, and afterwards
        // pattern holds the name of the folder it created.
        std::string pattern = (std::filesystem::temp_directory_path() / "cladogen_file_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // The loader takes node roles from these counts and the order of the node lines: the first
        // three become inputs, the fourth the output, later ones hidden nodes.
        population.InputNodeCount = 3;
        population.OutputNodeCount = 1;
    }
    void TearDown() override
    {
        // Both settings outlive the fixture. A comma left behind would change number handling in
        // later tests, and the host may still point to a local object of a test that ended early.
        SetDecimalSeparator('.');
        SetHost(nullptr);
        std::filesystem::remove_all(folder);
    }

    // Binary mode keeps \r, \n and \r\n exactly as given. The stream is a temporary that closes at
    // the end of its statement, so the content is on disk before the path is returned.
    std::string Write(const std::string& name, const std::string& content)
    {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Gives the message of a refused load, or "(loaded)" when nothing was thrown, so one
    // comparison covers both outcomes. Other exception types pass through and fail the test.
    std::string LoadError(TGenotype& genotype, const std::string& path)
    {
        try {
            genotype.LoadFromFile(path);
        } catch (const EAssertionFailed& e) {
            return e.what();
        }
        return "(loaded)";
    }

    std::filesystem::path folder;
    // Declared before genotype, which is built from its address, so the population is created
    // first and destroyed last.
    TNEATPopulation population;
    TGenotype genotype{&population};
};

// A header, a trait line, kinds that the further fields contradict, three line-end styles.
const char* const ClassicFile =
    "genomestart 1\r\n"
    "trait 1 0.1 0 0 0 0 0 0 0\r\n"
    "node 1 0 0 2\n"
    "NODE 2 0 0 0\r"
    "Node 3 0 1 1\n"
    "node 4 0 1 1\n"
    "node 5 0 0 2\n"
    " gene 0 9 9 9 0 99 0 1\n"
    "\n"
    "gene 1 1 4 0.75 0 7 0 1\n"
    "GENE 1 2 4 -1.5 0 3 0 0\n"
    "gene 1 5 4 2 0 9 0 2 extra fields\n"
    "gene 1 3 5 1e-3 0 4 0 1\n"
    "genomeend 1\n";

// The roles must come from line order alone: nodes 1 and 5 carry the same further fields, yet one
// is an input and the other hidden.
TEST_F(GenotypeFileTest, LoadsNodesByOrderAndGenesByField)
{
    // Starts below the file's innovations, so the 10 expected further down can only be reached if
    // the counter is raised. The initial network gives the load older genes that it has to
    // replace.
    population.NextInnovation = 2;
    genotype.CreateInitialNetwork(3, 1);
    genotype.LoadFromFile(Write("classic.TALMO", ClassicFile));

    ASSERT_EQ(genotype.Nodes.Count(), 5);
    for (int32_t id : {1, 2, 3}) {
        EXPECT_TRUE(genotype.FindNode(id)->IsInput) << id;
        EXPECT_EQ(genotype.FindNode(id)->Position, 0) << id;
    }
    EXPECT_TRUE(genotype.FindNode(4)->IsOutput);
    EXPECT_EQ(genotype.FindNode(4)->Position, 100);
    const TNode* hidden = genotype.FindNode(5);
    EXPECT_FALSE(hidden->IsInput || hidden->IsOutput);
    EXPECT_EQ(hidden->Position, 50);

    // Of the five gene lines, the one that starts with a space is skipped, which leaves four.
    // After the keyword, the second to fourth fields are tail, head and weight, the sixth is the
    // innovation and the eighth the enabled flag.
    ASSERT_EQ(genotype.Connects.Count(), 4);
    const TConnect* seven = genotype.FindConnect(7);
    EXPECT_EQ(seven->TailId, 1);
    EXPECT_EQ(seven->HeadId, 4);
    EXPECT_EQ(seven->Weight, 0.75);
    EXPECT_TRUE(seven->Enabled);
    EXPECT_EQ(seven->Delay, 0);
    EXPECT_FALSE(genotype.FindConnect(3)->Enabled);
    EXPECT_EQ(genotype.FindConnect(3)->Weight, -1.5);
    // A flag of 2 doesn't count as enabled, and the words after it are ignored.
    EXPECT_FALSE(genotype.FindConnect(9)->Enabled);
    EXPECT_EQ(genotype.FindConnect(4)->Weight, 0.001);
    // The highest innovation read is 9, so the next free one is 10. The skipped line carries 99
    // and would have pushed the counter to 100.
    EXPECT_EQ(population.NextInnovation, 10);
    EXPECT_GE(population.NextNodeId, 6);

    EXPECT_TRUE(genotype.Prepared);
    // Three levels: the inputs at 0, node 5 at 50 and the output at 100.
    EXPECT_EQ(genotype.Depth, 3);
    EXPECT_EQ(genotype.Inputs.Count(), 3);
    // Links 7, 3 and 9 all end in node 4, but 3 and 9 are disabled, so only one arrives.
    EXPECT_EQ(genotype.FindNode(4)->Incoming.Count(), 1);
    EXPECT_NE(genotype.ExportCode().find("\r\n  Output1 := Node4Value;\r\n"), std::string::npos);
}

// The file's highest innovation is 9 and its highest node id 5, both below the counters. Lowering
// a counter to match the file would hand out numbers again that other genotypes of the population
// may hold.
TEST_F(GenotypeFileTest, CountersOnlyGrow)
{
    population.NextInnovation = 50;
    population.NextNodeId = 60;
    genotype.LoadFromFile(Write("classic.TALMO", ClassicFile));
    EXPECT_EQ(population.NextInnovation, 50);
    EXPECT_EQ(population.NextNodeId, 60);
}

TEST_F(GenotypeFileTest, ExtensionsCompareWithoutCaseAndVrellChangesNothing)
{
    genotype.LoadFromFile(Write("lower.talmo", ClassicFile));
    EXPECT_EQ(genotype.Nodes.Count(), 5);
    const std::string before = genotype.AsText();
    // The extra node line would make six nodes if the content were read. The unchanged text shows
    // that this extension is accepted without an error and without touching the genes.
    genotype.LoadFromFile(Write("other.Vrell", ClassicFile + std::string("node 6\n")));
    EXPECT_EQ(genotype.AsText(), before);
    EXPECT_TRUE(genotype.Prepared);
}

TEST_F(GenotypeFileTest, MissingFileAndUnknownExtension)
{
    const std::string missing = (folder / "missing.TALMO").string();
    EXPECT_EQ(LoadError(genotype, missing), "The file [" + missing + "] doesn't exist!");
    const std::string text = Write("genes.txt", ClassicFile);
    EXPECT_EQ(LoadError(genotype, text), "Extension [.txt] in filename [" + text + "] is unknown!");
    const std::string bare = Write("genes", ClassicFile);
    EXPECT_EQ(LoadError(genotype, bare), "Extension [] in filename [" + bare + "] is unknown!");
    // Opening a FIFO for reading blocks until a writer appears, so the loader has to look at the
    // file type before it opens the path, or this test would hang.
    const std::string fifo = (folder / "pipe.TALMO").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& [path, what] : std::vector<std::pair<std::string, std::string>>{
             {folder.string(), "a directory"}, {fifo, "a FIFO"}, {"/dev/null", "a device"}})
        EXPECT_EQ(LoadError(genotype, path), "The file [" + path + "] is " + what + ", not a file that can be loaded!");
}

TEST_F(GenotypeFileTest, MalformedLinesNameTextLineAndFile)
{
    const std::string nodes = "node 1\nnode 2\nnode 3\nnode 4\n";
    struct Case {
        std::string content;
        std::string message;  // followed by the place
        int line;
    };
    // Fields are split at each single space, so the double space in the first case yields an empty
    // head id, reported as ''. Ids and innovations stop at 1000000000, which leaves room for a
    // counter that must hold the highest number plus one; 2147483647 plus one would overflow an
    // int32_t. Genes count as duplicates by innovation alone, here 7 with two different tails.
    // Overlong values are shortened in the message and a control character is shown as a question
    // mark.
    const Case cases[] = {
        {nodes + "gene 1 1  4 0.75 0 7 0 1\n", "'' is not a valid integer value", 5},
        {nodes + "gene 1 1 4 0.75 0 7 0\n", "'' is not a valid integer value", 5},
        {nodes + "gene\n", "'' is not a valid integer value", 5},
        {nodes + "gene 1 1 4 0,75 0 7 0 1\n", "'0,75' is not a valid floating point value", 5},
        {nodes + "gene 1 1 4 nan 0 7 0 1\n", "'nan' is not a valid floating point value", 5},
        {nodes + "gene 1 1 4 1e999 0 7 0 1\n", "'1e999' is not a valid floating point value", 5},
        {nodes + "gene 1 1 4 0.5 0 x7 0 1\n", "'x7' is not a valid integer value", 5},
        {nodes + "gene 1 1 4 0.5 0 7 0 0x1\n", "'0x1' is not a valid integer value", 5},
        {"node abc\n", "'abc' is not a valid integer value", 1},
        {"node 1.5\n", "'1.5' is not a valid integer value", 1},
        {"node 2147483648\n", "'2147483648' is not a valid integer value", 1},
        {"node -2147483649\n", "'-2147483649' is not a valid integer value", 1},
        {"node -1\n", "Node id '-1' is out of range (0 to 1000000000)", 1},
        {"node 2147483647\n", "Node id '2147483647' is out of range (0 to 1000000000)", 1},
        {"node 2147483646\n", "Node id '2147483646' is out of range (0 to 1000000000)", 1},
        {"node 1000000001\n", "Node id '1000000001' is out of range (0 to 1000000000)", 1},
        {nodes + "gene 1 -4 4 0.5 0 7 0 1\n", "Tail node id '-4' is out of range (0 to 2147483647)", 5},
        {nodes + "gene 1 1 4 0.5 0 2147483647 0 1\n", "Innovation '2147483647' is out of range (0 to 1000000000)", 5},
        {nodes + "gene 1 1 4 0.5 0 2147483646 0 1\n", "Innovation '2147483646' is out of range (0 to 1000000000)", 5},
        {"node 1\nnode 2\nnode 1\n", "Duplicates are not allowed!", 3},
        {nodes + "gene 1 1 4 0.5 0 7 0 1\ngene 1 2 4 0.5 0 7 0 1\n", "Duplicates are not allowed!", 6},
        {"node\t1\nnode " + std::string(100000, '9') + "\n",
         "'" + std::string(77, '9') + "... (100000 characters)' is not a valid integer value", 2},
        {"node 1\x01\n", "'1?' is not a valid integer value", 1},
    };
    for (const Case& c : cases) {
        const std::string path = Write("bad.TALMO", c.content);
        // A new genotype for each case, because a failed load keeps the genes read before the bad
        // line.
        TGenotype loaded(&population);
        EXPECT_EQ(LoadError(loaded, path), Format("%s (line %d of file [%s])", {c.message, c.line, path}))
            << c.content.substr(0, 60);
        // A refused file must not leave a network that looks ready to run.
        EXPECT_FALSE(loaded.Prepared);
        EXPECT_TRUE(loaded.Inputs.Empty());
    }
}

TEST_F(GenotypeFileTest, FailedLoadKeepsTheGenesBeforeTheBadLine)
{
    genotype.CreateInitialNetwork(3, 1);
    genotype.PreparePhenotype();
    // The good load leaves a prepared network with a filled input list, so the checks below show
    // that the failed load clears both.
    genotype.LoadFromFile(Write("good.TALMO", ClassicFile));
    const std::string path = Write("bad.TALMO", "node 7\ngene 1 7 7 0.5 0 1 0 1\nnode 6\nnode 7\nnode 8\n");
    EXPECT_EQ(LoadError(genotype, path), "Duplicates are not allowed! (line 4 of file [" + path + "])");
    EXPECT_FALSE(genotype.Prepared);
    EXPECT_TRUE(genotype.Inputs.Empty());
    ASSERT_EQ(genotype.Nodes.Count(), 2);
    EXPECT_EQ(genotype.Nodes[0]->Id, 6);
    EXPECT_TRUE(genotype.FindNode(7)->IsInput);
    EXPECT_EQ(genotype.Connects.Count(), 1);
}

TEST_F(GenotypeFileTest, FilesWithoutEnoughNodesFail)
{
    // The fixed seed gives the same garbage on every run, and none of it is read as a node line.
    std::mt19937 bytes(8);
    std::string garbage(4096, '\0');
    for (char& c : garbage)
        c = static_cast<char>(bytes());
    const std::pair<std::string, int> cases[] = {
        {"", 0}, {"genomestart 1\ngenomeend 1\n", 0}, {"node 1\nnode 2\nnode 3\n", 3}, {garbage, 0}};
    for (const auto& [content, found] : cases) {
        const std::string path = Write("short.TALMO", content);
        // The shortage is known only after the last line, so the message names the file but no
        // line. Three node lines are still one short of the three inputs plus one output.
        EXPECT_EQ(LoadError(genotype, path),
                  Format("Only %d node lines found, but 3 inputs and 1 outputs are needed! (file [%s])", {found, path}));
        EXPECT_FALSE(genotype.Prepared);
    }
}

TEST_F(GenotypeFileTest, ReaderWithoutFileNameNamesTheLine)
{
    try {
        // Lines handed over directly have no file to name, so only the line is given, counted from
        // 1.
        genotype.ReadTalmoLines({"node 1", "node x"});
        FAIL() << "read a bad line";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value (line 2)");
    }
}

// Inputs 0 to 2 (2 is a bias), output 3, hidden nodes 4 and 9 with a disabled split and a
// hidden node listed before the output in id order would be.
void BuildEvolved(TGenotype& genotype)
{
    AddNode(genotype, 0, Kind::Input);
    AddNode(genotype, 1, Kind::Input);
    AddNode(genotype, 2, Kind::Input).IsBias = true;
    AddNode(genotype, 3, Kind::Output);
    AddNode(genotype, 4, Kind::Hidden);
    AddNode(genotype, 9, Kind::Hidden);
    // Weights that show any loss of digits: 1/3 has no exact binary form, -2.5e-300 needs its
    // exponent, and 2.9999999999999996 is the double just below 3.
    AddConnect(genotype, 0, 0, 3, 1.0 / 3.0, false);
    AddConnect(genotype, 1, 1, 3, -0.1);
    AddConnect(genotype, 2, 2, 3, -2.5e-300);
    AddConnect(genotype, 5, 0, 4, 123456.789);
    AddConnect(genotype, 6, 4, 3, -7.0, false);
    AddConnect(genotype, 8, 4, 9, 0.0);
    AddConnect(genotype, 12, 9, 9, 2.9999999999999996);
    genotype.Depth = 4;
}

// Compares by index, so it needs both lists in the same order. The count checks return from this
// helper before a shorter list is indexed out of range. Positions, bias flags and delays are not
// compared.
void ExpectSameGenes(const TGenotype& a, const TGenotype& b)
{
    ASSERT_EQ(a.Nodes.Count(), b.Nodes.Count());
    for (int i = 0; i < a.Nodes.Count(); ++i) {
        EXPECT_EQ(a.Nodes[i]->Id, b.Nodes[i]->Id);
        EXPECT_EQ(a.Nodes[i]->IsInput, b.Nodes[i]->IsInput) << a.Nodes[i]->Id;
        EXPECT_EQ(a.Nodes[i]->IsOutput, b.Nodes[i]->IsOutput) << a.Nodes[i]->Id;
    }
    ASSERT_EQ(a.Connects.Count(), b.Connects.Count());
    for (int i = 0; i < a.Connects.Count(); ++i) {
        const TConnect& x = *a.Connects[i];
        const TConnect& y = *b.Connects[i];
        EXPECT_EQ(x.Innovation, y.Innovation);
        EXPECT_EQ(x.TailId, y.TailId);
        EXPECT_EQ(x.HeadId, y.HeadId);
        EXPECT_EQ(x.Weight, y.Weight) << x.Innovation;
        EXPECT_EQ(x.Enabled, y.Enabled) << x.Innovation;
    }
}

TEST_F(GenotypeFileTest, SaveThenLoadGivesTheSameGenotype)
{
    BuildEvolved(genotype);
    // Stays in force for the save and the load: the file must use a point in both directions
    // whatever the separator is.
    SetDecimalSeparator(',');
    const std::string path = (folder / "evolved.TALMO").string();
    genotype.SaveToFile(path);
    TGenotype loaded(&population);
    loaded.LoadFromFile(path);
    ExpectSameGenes(genotype, loaded);
    EXPECT_TRUE(loaded.Prepared);
    // The last field of a node line is 1 for an input, 3 for a bias, 2 for an output and 0 for a
    // hidden node.
    EXPECT_EQ(FileText(path), "genomestart 1\n"
                          "node 0 0 1 1\nnode 1 0 1 1\nnode 2 0 1 3\nnode 3 0 0 2\nnode 4 0 0 0\nnode 9 0 0 0\n"
                          "gene 0 0 3 0.3333333333333333 0 0 0 0\n"
                          "gene 0 1 3 -0.1 0 1 0 1\n"
                          "gene 0 2 3 -2.5e-300 0 2 0 1\n"
                          "gene 0 0 4 123456.789 0 5 0 1\n"
                          "gene 0 4 3 -7 0 6 0 0\n"
                          "gene 0 4 9 0 0 8 0 1\n"
                          "gene 0 9 9 2.9999999999999996 0 12 0 1\n"
                          "genomeend 1\n");
}

TEST_F(GenotypeFileTest, RenumberedSaveCountsFromOneInputsFirst)
{
    // An output whose id is above a hidden node's still follows the inputs.
    AddNode(genotype, 0, Kind::Input);
    AddNode(genotype, 1, Kind::Input);
    AddNode(genotype, 2, Kind::Input);
    AddNode(genotype, 5, Kind::Hidden);
    AddNode(genotype, 7, Kind::Output);
    AddConnect(genotype, 0, 0, 7, 0.5);
    AddConnect(genotype, 1, 2, 5, -1.25, false);
    AddConnect(genotype, 2, 5, 7, 2.0);
    const std::string path = (folder / "XORWinner1.TALMO").string();
    genotype.SaveToFile(path, true);
    // Inputs 0, 1 and 2 become 1, 2 and 3, output 7 becomes 4 and hidden node 5 stays 5, so link 5
    // to 7 is written as 5 to 4. Innovations keep their numbers. In plain id order node 5 would be
    // the fourth line and be loaded as the output.
    EXPECT_EQ(FileText(path), "genomestart 1\n"
                          "node 1 0 1 1\nnode 2 0 1 1\nnode 3 0 1 1\nnode 4 0 0 2\nnode 5 0 0 0\n"
                          "gene 0 1 4 0.5 0 0 0 1\n"
                          "gene 0 3 5 -1.25 0 1 0 0\n"
                          "gene 0 5 4 2 0 2 0 1\n"
                          "genomeend 1\n");
    TGenotype loaded(&population);
    loaded.LoadFromFile(path);
    EXPECT_TRUE(loaded.FindNode(4)->IsOutput);
    EXPECT_NE(loaded.ExportCode().find("\r\n  Output1 := Node4Value;\r\n"), std::string::npos);
}

// Refuses each write and reports a reason, which SaveToFile has to pass on in its message;
// everything else behaves as in THeadlessHost.
class FailingWriteHost : public THeadlessHost {
public:
    bool WriteLinesReplacing(const std::string&, const std::vector<std::string>&, std::string& error) const override
    {
        error = "No space left on device";
        return false;
    }
};

TEST_F(GenotypeFileTest, FailedSaveLeavesTheOldFile)
{
    BuildEvolved(genotype);
    const std::string path = Write("kept.TALMO", "old content\n");
    FailingWriteHost failing;
    // The host is a local object, so it must be unset before this test returns.
    SetHost(&failing);
    try {
        genotype.SaveToFile(path);
        FAIL() << "saved through a failing host";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(std::string(e.what()), "The file [" + path + "] can't be written: No space left on device!");
    }
    SetHost(nullptr);
    EXPECT_EQ(FileText(path), "old content\n");

    // No node 30 exists, so renumbering has no new id for the head of this link. The save must
    // fail before it touches the old file.
    AddConnect(genotype, 20, 4, 30, 1.0);
    EXPECT_THROW(genotype.SaveToFile(path, true), EAssertionFailed);
    EXPECT_EQ(FileText(path), "old content\n");
    // Only kept.TALMO may be in the folder: a failed save leaves no partial or temporary file
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    const std::string nowhere = (folder / "no" / "such.TALMO").string();
    EXPECT_THROW(genotype.SaveToFile(nowhere), EAssertionFailed);
    try {
        genotype.SaveToFile((folder / "kept.txt").string());
        FAIL() << "saved with an unknown extension";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(std::string(e.what()), "Extension [.txt] in filename [" + (folder / "kept.txt").string() + "] is unknown!");
    }
}

} // namespace
} // namespace cladogen
