/*
 * Checks the two texts a genotype can produce: the listing from AsText and the Pascal procedure
 * from ExportCode. The tests build a genotype by hand or by mutation, prepare its phenotype where
 * sums are needed, and compare lines after CrLfLines has split the text. Both outputs format
 * numbers, and the decimal separator is a global setting that the listing follows and the export
 * does not. Exact text matters, down to line ends, spaces and the number of decimals.
 */
#include "core/format.h"
#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "genotype_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <vector>

namespace cladogen {
namespace {

using testing_support::AddConnect;
using testing_support::AddNode;
using testing_support::Kind;

// Splits text whose lines each end with CR LF and keeps empty lines as empty strings. A last line
// without that ending is reported and left out.
std::vector<std::string> CrLfLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        // EXPECT is used because ASSERT cannot return from a function with a result; the break
        // below then ends the loop.
        EXPECT_NE(end, std::string::npos) << "text must end with CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class TextListingTest : public ::testing::Test {
protected:
    // The separator outlives a single test, so it is set back after each one, even after a failed
    // assertion.
    void TearDown() override { SetDecimalSeparator('.'); }

    // Inputs 0 to 2, output 3, hidden node 4, values as after one evaluation.
    void BuildExample()
    {
        AddNode(genotype, 0, Kind::Input).SetValue(1.0);
        AddNode(genotype, 1, Kind::Input).SetValue(0.0);
        AddNode(genotype, 2, Kind::Input).SetValue(1.0);
        AddNode(genotype, 3, Kind::Output).Value = 0.97;
        AddNode(genotype, 4, Kind::Hidden).Value = 0.62;
        // Innovation 2 is left out on purpose of the numbering: the listing must show innovations,
        // not positions in the list.
        AddConnect(genotype, 0, 0, 3, 1.27, false);
        AddConnect(genotype, 1, 1, 3, -0.5);
        AddConnect(genotype, 3, 0, 4, 1.0);
        AddConnect(genotype, 4, 4, 3, 1.27);
    }

    TNEATPopulation population;
    // Declared after the population it points to, so it is destroyed first.
    TGenotype genotype{&population};
};

TEST_F(TextListingTest, ListsNodesThenConnections)
{
    BuildExample();
    // Inputs are listed without a transfer function, numbers have two decimals, and an empty line
    // separates nodes from connections. DISABLED appears only for a link that is switched off.
    EXPECT_EQ(CrLfLines(genotype.AsText()), (std::vector<std::string>{
                                                "N 0 : Input (Value=1.00)",
                                                "N 1 : Input (Value=0.00)",
                                                "N 2 : Input (Value=1.00)",
                                                "N 3 : Output (Sigmoid, Value=0.97)",
                                                "N 4 : Hidden (Sigmoid, Value=0.62)",
                                                "",
                                                "C 0 : 0 -> 3 (Weight=1.27, DISABLED, Delay=0)",
                                                "C 1 : 1 -> 3 (Weight=-0.50, Delay=0)",
                                                "C 3 : 0 -> 4 (Weight=1.00, Delay=0)",
                                                "C 4 : 4 -> 3 (Weight=1.27, Delay=0)",
                                            }));
}

TEST_F(TextListingTest, ListingWithoutConnectionsEndsWithOneEmptyLine)
{
    AddNode(genotype, 0, Kind::Input);
    AddNode(genotype, 1, Kind::Output).Value = 0.5;
    // The separating empty line is written even when no connection follows it.
    EXPECT_EQ(genotype.AsText(), "N 0 : Input (Value=0.00)\r\nN 1 : Output (Sigmoid, Value=0.50)\r\n\r\n");
}

TEST_F(TextListingTest, ListingUsesTheUserDecimalSeparatorAndShowsDelay)
{
    BuildExample();
    genotype.FindConnect(1)->SetDelay(2);
    SetDecimalSeparator(',');
    const auto lines = CrLfLines(genotype.AsText());
    EXPECT_EQ(lines[3], "N 3 : Output (Sigmoid, Value=0,97)");
    // Five node lines and the empty line take indexes 0 to 5, so connection 0 is at 6 and
    // connection 1 at 7.
    EXPECT_EQ(lines[7], "C 1 : 1 -> 3 (Weight=-0,50, Delay=2)");
}

TEST_F(TextListingTest, NodeWithoutTransferFunctionFailsInsteadOfCrashing)
{
    // An output prints the name of its transfer function, so a null one must raise an error. An
    // input does not print it and is listed normally, as the second half shows.
    AddNode(genotype, 3, Kind::Output).TransferFunction = nullptr;
    EXPECT_THROW(genotype.FindNode(3)->AsText(), EAssertionFailed);
    AddNode(genotype, 0, Kind::Input).TransferFunction = nullptr;
    EXPECT_EQ(genotype.FindNode(0)->AsText(), "N 0 : Input (Value=0.00)");
}

TEST_F(TextListingTest, ExportsTheWholeProcedure)
{
    // Inputs 1 and 2, output 3, hidden 4 without incoming connections; 2 -> 3 is disabled.
    AddNode(genotype, 1, Kind::Input);
    AddNode(genotype, 2, Kind::Input);
    AddNode(genotype, 3, Kind::Output);
    AddNode(genotype, 4, Kind::Hidden);
    // The links are added out of innovation order, but the sum is expected in that order:
    // innovation 2 from node 1 first, then 5 from node 4. The disabled link with weight 9 must not
    // appear.
    AddConnect(genotype, 5, 4, 3, 0.25);
    AddConnect(genotype, 2, 1, 3, 1.5);
    AddConnect(genotype, 3, 2, 3, 9.0, false);
    // Depth sets the number of passes in the exported loop: 3 gives "for i := 0 to 2".
    genotype.Depth = 3;
    genotype.PreparePhenotype();
    // Each pass computes new values from the OldValue variables and copies them over only at its
    // end, so the order in which nodes are written does not affect the result. Weights have four
    // decimals here, against two in the listing.
    EXPECT_EQ(CrLfLines(genotype.ExportCode()),
              (std::vector<std::string>{
                  "procedure GenotypeAsCode(const Input1 : double; const Input2 : double; var Output1 : double);",
                  "var",
                  "  i : integer;",
                  "  Node1Value, Node1OldValue : double;",
                  "  Node2Value, Node2OldValue : double;",
                  "  Node3Value, Node3OldValue, Activate3Sum : double;",
                  "  Node4Value, Node4OldValue, Activate4Sum : double;",
                  "begin",
                  "  // Set inputs",
                  "  Node1Value := Input1; Node1OldValue := Input1;",
                  "  Node2Value := Input2; Node2OldValue := Input2;",
                  "  Node3Value := 0; Node3OldValue := 0;",
                  "  Node4Value := 0; Node4OldValue := 0;",
                  "",
                  "  // Activate the network",
                  "  for i := 0 to 2 do",
                  "  begin",
                  "    Activate3Sum := ",
                  "      Node1OldValue * 1.5000 + ",
                  "      Node4OldValue * 0.2500;",
                  "    Node3Value := fSigmoid(Activate3Sum);",
                  "",
                  "    Node4Value := fSigmoid(Activate4Sum);",
                  "",
                  "    Node3OldValue := Node3Value;",
                  "    Node4OldValue := Node4Value;",
                  "  end;",
                  "",
                  "  // Set outputs",
                  "  Output1 := Node3Value;",
                  "end;",
              }));
}

TEST_F(TextListingTest, ExportWritesDotsUnderACommaSeparatorAndRestoresIt)
{
    BuildExample();
    genotype.Depth = 3;
    genotype.PreparePhenotype();
    SetDecimalSeparator(',');
    const std::string code = genotype.ExportCode();
    // The export must write dots whatever the user has set, and must leave that setting as it was.
    EXPECT_EQ(DecimalSeparator(), ',');
    const auto lines = CrLfLines(code);
    EXPECT_EQ(lines[0], "procedure GenotypeAsCode(const Input1 : double; const Input2 : double; "
                        "const Input3 : double; var Output1 : double);");
    // The disabled link from node 0 is skipped, so the term of node 1 comes first and ends in a
    // plus. The last term ends in a semicolon.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "      Node1OldValue * -0.5000 + "), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "      Node4OldValue * 1.2700;"), lines.end());
}

TEST_F(TextListingTest, LastIncomingConnectionFromNodeZeroEndsTheSum)
{
    AddNode(genotype, 0, Kind::Input);
    AddNode(genotype, 3, Kind::Output);
    // The only incoming link starts at id 0, so its term is first and last at once and must close
    // the statement.
    AddConnect(genotype, 1, 0, 3, -0.5);
    genotype.PreparePhenotype();
    const auto lines = CrLfLines(genotype.ExportCode());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "      Node0OldValue * -0.5000;"), lines.end());
}

// Every NodeNValue, NodeNOldValue and ActivateNSum the code uses is declared before "begin".
void ExpectEveryVariableDeclared(const std::string& code)
{
    // The search includes the line ends, so it finds the unindented "begin" of the procedure and
    // not the indented one of the loop.
    const size_t begin = code.find("\r\nbegin\r\n");
    ASSERT_NE(begin, std::string::npos);
    const std::string declarations = code.substr(0, begin);
    const std::regex variable(R"((Node\d+OldValue|Node\d+Value|Activate\d+Sum))");
    int used = 0;
    for (auto it = std::sregex_iterator(code.begin() + static_cast<std::ptrdiff_t>(begin), code.end(), variable);
         it != std::sregex_iterator(); ++it, ++used) {
        const std::string name = it->str();
        // The name must be enclosed by a space or comma before it and a comma, colon or space
        // after it, so part of a longer name does not count as a declaration.
        EXPECT_TRUE(std::regex_search(declarations, std::regex("[ ,]" + name + "[,: ]"))) << name << " undeclared";
    }
    // Guards against a pattern that matches nothing, which would let the loop pass without a
    // check.
    EXPECT_GT(used, 0);
}

TEST_F(TextListingTest, InputsAndOutputsGoToTheirNodesInNodeOrder)
{
    struct Case {
        const char* Name;
        std::vector<std::pair<int32_t, Kind>> Nodes;
        std::vector<std::string> Expected;  // lines the code must hold
    };
    // Parameters are numbered from 1 within their kind, in node order and independent of ids. With
    // outputs 2 and 3 and inputs 5 and 6, Input1 goes to node 5 and Output1 comes from node 2.
    const std::vector<Case> cases{
        {"ids from 0, as evolution gives them",
         {{0, Kind::Input}, {1, Kind::Input}, {2, Kind::Input}, {3, Kind::Output}, {7, Kind::Hidden}},
         {"  Node0Value := Input1; Node0OldValue := Input1;", "  Node2Value := Input3; Node2OldValue := Input3;",
          "  Output1 := Node3Value;"}},
        {"outputs before inputs",
         {{2, Kind::Output}, {3, Kind::Output}, {5, Kind::Input}, {6, Kind::Input}, {9, Kind::Hidden}},
         {"  Node5Value := Input1; Node5OldValue := Input1;", "  Node6Value := Input2; Node6OldValue := Input2;",
          "  Node9Value := 0; Node9OldValue := 0;", "  Output1 := Node2Value;", "  Output2 := Node3Value;"}},
        {"a hidden node between the outputs",
         {{0, Kind::Input}, {4, Kind::Output}, {5, Kind::Hidden}, {6, Kind::Output}},
         {"  Node0Value := Input1; Node0OldValue := Input1;", "  Output1 := Node4Value;", "  Output2 := Node6Value;"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TGenotype built(&population);
        int32_t innovation = 0;
        for (const auto& [id, kind] : c.Nodes)
            AddNode(built, id, kind);
        // Links each input to each node that is not an input, with a fresh innovation each time;
        // the first case gets 3 * 2 = 6 links.
        for (const auto& [head, headKind] : c.Nodes)
            if (headKind != Kind::Input)
                for (const auto& [tail, tailKind] : c.Nodes)
                    if (tailKind == Kind::Input)
                        AddConnect(built, innovation++, tail, head, 0.5);
        built.PreparePhenotype();
        const std::string code = built.ExportCode();
        const auto lines = CrLfLines(code);
        for (const auto& line : c.Expected)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        ExpectEveryVariableDeclared(code);
        built.ClearGenes();
    }
}

TEST_F(TextListingTest, EvolvedGenotypesExportCodeThatDeclaresEveryVariable)
{
    population.ConnectionSplitChance = 1;
    population.ConnectionAddChance = 1;
    // The added links are random; the seed makes the same network come out in every run.
    RandSeed(4);
    TGenotype evolved(&population);
    evolved.CreateInitialNetwork(3, 2);
    // The network was created directly, so the counters are set by hand to the first free numbers.
    // With ids 0 to 4 in use, the next node id is 5. This must precede the splits, which take
    // their numbers from here.
    population.NextNodeId = evolved.Nodes.Count();
    population.NextInnovation = evolved.Connects.Count();
    // Disabled links are not split, and the node count checked below depends on both splits taking
    // place.
    for (TConnect* connect : evolved.Connects)
        connect->Enabled = true;
    evolved.Connects[0]->MutateSplit();
    evolved.Connects[3]->MutateSplit();
    for (int i = 0; i < 4; ++i)
        evolved.AddRandomConnection();
    evolved.PreparePhenotype();
    // Three inputs, two outputs and one new node from each of the two splits make 7.
    ASSERT_EQ(evolved.Nodes.Count(), 7);
    const std::string code = evolved.ExportCode();
    ExpectEveryVariableDeclared(code);
    EXPECT_NE(code.find("  Node0Value := Input1;"), std::string::npos);
    EXPECT_NE(code.find("  Output1 := Node3Value;\r\n  Output2 := Node4Value;"), std::string::npos);
    evolved.ClearGenes();
}

TEST_F(TextListingTest, UnpreparedGenotypeExportsNoSums)
{
    // Without PreparePhenotype no sum is written, yet the line that applies the transfer function
    // is still there.
    BuildExample();
    const std::string code = genotype.ExportCode();
    EXPECT_EQ(code.find("Sum := "), std::string::npos);
    EXPECT_NE(code.find("    Node3Value := fSigmoid(Activate3Sum);\r\n"), std::string::npos);
}

} // namespace
} // namespace cladogen
