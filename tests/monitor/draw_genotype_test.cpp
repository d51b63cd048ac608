/*
 * Draws small networks on a canvas that records its calls, and checks positions, colours, widths
 * and labels from the recording. A layout step first stores a DrawX in the nodes; then background,
 * connections and nodes are painted in that order, so the discs cover the line ends. The
 * genotype's Depth is the number of layers, and tests set it by hand to match or to miss the
 * number of distinct node positions. On this canvas a layout unit is one pixel and the drawing
 * starts 20 pixels in.
 */
#include "monitor/draw_genotype.h"

#include "core/canvas.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

using namespace cladogen;

namespace {

using TOp = TRecordingCanvas::TOp;

class DrawGenotypeTest : public testing::Test {
protected:
    // Inputs 0 .. inputs-1 at Position 0, outputs after them at 100, every input connected to
    // every output with weight 0.5.
    TGenotype& Network(int inputs, int outputs)
    {
        // Frees the genotype of an earlier call, so references to it go stale. A test that calls
        // this twice clears the first one's genes itself, as TearDown reaches only the last.
        genotype_ = std::make_unique<TGenotype>(&population_);
        genotype_->CreateInitialNetwork(inputs, outputs);
        for (TConnect* connect : genotype_->Connects) {
            connect->Enabled = true;
            connect->Weight = 0.5;
        }
        return *genotype_;
    }

    TNode& AddHidden(double position)
    {
        // AddNode returns the new id, which follows the ones in use: after two inputs and one
        // output the hidden node is number 3. Its position decides the layer it lands in.
        TNode* node = genotype_->FindNode(genotype_->AddNode(genotype_->Nodes.Count()));
        node->Position = position;
        return *node;
    }

    // Keeps the drawing order, so entry i of the ellipses belongs to node i of the genotype, and
    // entry i of the lines to the i-th enabled connection.
    std::vector<TRecordingCanvas::TCall> CallsOf(TOp op) const
    {
        std::vector<TRecordingCanvas::TCall> result;
        for (const auto& call : canvas_.Calls)
            if (call.Op == op)
                result.push_back(call);
        return result;
    }

    void TearDown() override
    {
        if (genotype_)
            genotype_->ClearGenes();
    }

    TDotDecimalSeparator dot_;
    TNEATPopulation population_;
    std::unique_ptr<TGenotype> genotype_;
    TRecordingCanvas canvas_{401, 321};
};

TEST_F(DrawGenotypeTest, FillsTheClipRectFirstThenLinesThenNodes)
{
    TGenotype& g = Network(3, 1);
    DrawGenotype(g, canvas_, false, false, false);
    ASSERT_FALSE(canvas_.Calls.empty());
    EXPECT_EQ(canvas_.Calls[0].Op, TOp::FillRect);
    EXPECT_EQ(canvas_.Calls[0].X2, 401);
    EXPECT_EQ(canvas_.Calls[0].Y2, 321);
    EXPECT_EQ(canvas_.Calls[0].Brush.Color, clWhite);
    // Zero can stand for not found yet, because call 0 is the FillRect.
    size_t firstEllipse = 0;
    size_t lastLine = 0;
    for (size_t i = 0; i < canvas_.Calls.size(); ++i) {
        if (canvas_.Calls[i].Op == TOp::Ellipse && firstEllipse == 0)
            firstEllipse = i;
        if (canvas_.Calls[i].Op == TOp::LineTo)
            lastLine = i;
    }
    EXPECT_LT(lastLine, firstEllipse);
}

TEST_F(DrawGenotypeTest, InputsAndOutputsSpreadEvenlyWithoutJitter)
{
    TGenotype& g = Network(3, 1);
    DrawGenotype(g, canvas_, false, false, false);
    const auto ellipses = CallsOf(TOp::Ellipse);
    ASSERT_EQ(ellipses.size(), 4u);
    // Three inputs cut the 400 units into four parts, at 100, 200 and 300, and a single output
    // sits at 200; the margin of 20 is added to each. The discs reach 5 pixels to every side.
    const int expectedX[] = {120, 220, 320, 220};
    const int expectedY[] = {20, 20, 20, 220};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ellipses[i].X1, expectedX[i] - 5) << i;
        EXPECT_EQ(ellipses[i].Y1, expectedY[i] - 5) << i;
        EXPECT_EQ(ellipses[i].X2, expectedX[i] + 5) << i;
        EXPECT_EQ(ellipses[i].Y2, expectedY[i] + 5) << i;
    }
    // The line from input 0 to the output.
    const auto moves = CallsOf(TOp::MoveTo);
    const auto lines = CallsOf(TOp::LineTo);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(moves[0].X1, 120);
    EXPECT_EQ(moves[0].Y1, 20);
    EXPECT_EQ(lines[0].X1, 220);
    EXPECT_EQ(lines[0].Y1, 220);
}

TEST_F(DrawGenotypeTest, HiddenNodesOfOneLevelShareAJitteredLayer)
{
    Network(2, 1);
    TNode& a = AddHidden(50);
    TNode& b = AddHidden(50);
    genotype_->Depth = 3;
    RandSeed(3);
    const std::string runState = DefaultRandomGenerator().State();
    std::set<double> shakes;
    for (int drawing = 0; drawing < 40; ++drawing) {
        LayoutGenotype(*genotype_);
        shakes.insert(a.DrawX);
        // Two nodes share the layer, so their even places are 133.33 and 266.67. Each is moved by
        // a whole offset from -15 to 14, which puts the first between 118.33 and 147.33; the
        // output's layer is the last and is not shaken.
        const double spacing = 400.0 / 3;
        EXPECT_GE(a.DrawX, spacing - 15);
        EXPECT_LE(a.DrawX, spacing + 14);
        EXPECT_GE(b.DrawX, 2 * spacing - 15);
        EXPECT_LE(b.DrawX, 2 * spacing + 14);
        // The jitter is a whole number of layout units.
        EXPECT_DOUBLE_EQ(a.DrawX - spacing, std::round(a.DrawX - spacing));
        EXPECT_EQ(genotype_->FindNode(2)->DrawX, 200);
    }
    EXPECT_GT(shakes.size(), 10u);
    // The shaking draws from a generator of its own, not from the one runs draw from.
    EXPECT_EQ(DefaultRandomGenerator().State(), runState);
}

TEST_F(DrawGenotypeTest, ExtraLayersPlaceTheOutputsAgainAndOnlyTheLastStaysEven)
{
    TGenotype& g = Network(2, 1);
    // Inputs and output need only two layers. The middle layer therefore takes the output first
    // and shakes it, then the last layer places it afresh at 400 / 2 = 200.
    g.Depth = 3;
    RandSeed(7);
    const std::string runState = DefaultRandomGenerator().State();
    LayoutGenotype(g);
    EXPECT_EQ(g.FindNode(2)->DrawX, 200);
    // The middle layer shook the output with a draw of the layout's own generator.
    EXPECT_EQ(DefaultRandomGenerator().State(), runState);
}

TEST_F(DrawGenotypeTest, TooFewLayersLeaveTheHighestNodesAtTheLeftEdge)
{
    TGenotype& g = Network(2, 1);
    AddHidden(50);
    // Positions 0, 50 and 100 would need three layers. With two, the last one goes to the hidden
    // node and the output is never placed: its DrawX stays 0, which puts the left side of its disc
    // at 20 - 5 = 15.
    g.Depth = 2;
    DrawGenotype(g, canvas_, false, false, false);
    EXPECT_EQ(g.FindNode(3)->DrawX, 200);  // the last layer, no jitter
    EXPECT_EQ(g.FindNode(2)->DrawX, 0);
    const auto ellipses = CallsOf(TOp::Ellipse);
    EXPECT_EQ(ellipses[2].X1, 15);
    EXPECT_EQ(ellipses[2].Y1, 215);
}

TEST_F(DrawGenotypeTest, LineColourAndWidthFollowTheWeight)
{
    TGenotype& g = Network(4, 1);
    struct Case {
        double weight;
        TColor color;
        int width;
    };
    // Width is the whole part of the weight's size plus one: 2.7 gives 3, 0.4 gives 1, 3.0 gives
    // 4. Blue is for weights above zero, so a weight of exactly 0 is red.
    const Case cases[] = {{-2.7, clRed, 3}, {0.4, clBlue, 1}, {0.0, clRed, 1}, {3.0, clBlue, 4}};
    for (int i = 0; i < 4; ++i)
        g.Connects[i]->Weight = cases[i].weight;
    DrawGenotype(g, canvas_, false, false, false);
    const auto lines = CallsOf(TOp::LineTo);
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].Pen.Color, cases[i].color) << cases[i].weight;
        EXPECT_EQ(lines[i].Pen.Width, cases[i].width) << cases[i].weight;
    }
    EXPECT_EQ(canvas_.Pen.Color, clBlack);
    EXPECT_EQ(canvas_.Pen.Width, 1);
    EXPECT_EQ(CallsOf(TOp::Ellipse)[0].Pen.Width, 1);
}

TEST_F(DrawGenotypeTest, DisabledConnectionsAreNotDrawn)
{
    TGenotype& g = Network(3, 1);
    g.Connects[1]->Enabled = false;
    DrawGenotype(g, canvas_, false, false, false);
    EXPECT_EQ(CallsOf(TOp::LineTo).size(), 2u);
}

TEST_F(DrawGenotypeTest, NodeColoursByKind)
{
    TGenotype& g = Network(2, 1);
    // Node 0 is still an input as well; the bias colour wins.
    g.FindNode(0)->IsBias = true;
    AddHidden(50);
    g.Depth = 3;
    DrawGenotype(g, canvas_, false, false, false);
    const auto ellipses = CallsOf(TOp::Ellipse);
    ASSERT_EQ(ellipses.size(), 4u);
    EXPECT_EQ(ellipses[0].Brush.Color, clYellow);
    EXPECT_EQ(ellipses[1].Brush.Color, clBlue);
    EXPECT_EQ(ellipses[2].Brush.Color, clGreen);
    EXPECT_EQ(ellipses[3].Brush.Color, clWhite);
    EXPECT_EQ(canvas_.Brush.Color, clWhite);
}

TEST_F(DrawGenotypeTest, LabelsForNumbersAndValues)
{
    TGenotype& g = Network(1, 1);
    g.Connects[0]->Weight = -1.25;
    g.Connects[0]->Innovation = 7;
    g.FindNode(1)->Value = 0.5;
    g.FindNode(1)->OldValue = 0.25;

    DrawGenotype(g, canvas_, false, false, false);
    EXPECT_TRUE(CallsOf(TOp::TextOut).empty());

    canvas_.Calls.clear();
    DrawGenotype(g, canvas_, true, true, true);
    std::vector<std::tuple<int, int, std::string>> texts;
    for (const auto& call : CallsOf(TOp::TextOut))
        texts.emplace_back(call.X1, call.Y1, call.Text);
    // The line runs from (220, 20) to (220, 220); its midpoint is (220, 120).
    const std::vector<std::tuple<int, int, std::string>> expected = {
        {214, 114, "7"},       {220, 120, "-1.25"},   {225, 15, "0"},     {225, 28, "0.00"},
        {225, 41, "0.00"},     {225, 215, "1"},       {225, 228, "0.50"}, {225, 241, "0.25"},
    };
    // Connection labels come first: the innovation 6 pixels up and left of the midpoint, the
    // weight right at it. Each node then gets its number, value and old value in a column 5 pixels
    // to the right of its centre, 13 pixels apart.
    EXPECT_EQ(texts, expected);
}

TEST_F(DrawGenotypeTest, MissingNodeFailsWithTheListingAndResetsThePen)
{
    struct Case {
        int32_t tail;
        int32_t head;
        std::string message;
    };
    // The third case lacks both ends and names only the tail, so the tail is looked up first.
    const Case cases[] = {
        {99, 3, "TailNodeID (99) could not be located!"},
        {0, 42, "HeadNodeID (42) could not be located!"},
        {99, 42, "TailNodeID (99) could not be located!"},
    };
    for (const Case& c : cases) {
        TGenotype& g = Network(3, 1);
        g.Connects[1]->Weight = -2.5;
        g.Connects[1]->TailId = c.tail;
        g.Connects[1]->HeadId = c.head;
        canvas_.Calls.clear();
        try {
            DrawGenotype(g, canvas_, false, false, false);
            FAIL() << "no failure for " << c.message;
        } catch (const EAssertionFailed& error) {
            EXPECT_EQ(std::string(error.what()), c.message + "\r\n" + g.AsText());
        }
        // Connection 0 was drawn in blue before the failure, so black means the pen is restored on
        // the way out as well.
        EXPECT_EQ(canvas_.Pen.Color, clBlack);
        EXPECT_EQ(canvas_.Pen.Width, 1);
        // The connection before stays drawn; no node was drawn.
        EXPECT_EQ(CallsOf(TOp::LineTo).size(), 1u);
        EXPECT_TRUE(CallsOf(TOp::Ellipse).empty());
        g.ClearGenes();
    }
}

} // namespace
