/*
 * Draws a genotype's network in two steps that share the DrawX stored in each node. The layout
 * collects nodes of equal Position into rows and spreads each row over a fixed width. Painting
 * turns DrawX and Position into pixels, connections first and nodes after them. It can be repeated
 * without moving anything, but it needs an earlier layout, since it takes DrawX as it finds it.
 */
#include "monitor/draw_genotype.h"

#include "core/canvas.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/random.h"
#include "genome/genotype.h"

#include <cmath>

namespace cladogen {

namespace {

constexpr double LayoutWidth = 400;

int ScreenX(double v)
{
    // DrawX is in pixels already and only gets the margin of 20: 133.3 lands at 153.
    return static_cast<int>(std::trunc(v)) + 20;
}

int ScreenY(double v)
{
    // Position is stretched to two pixels per unit before the margin is added: 50 lands at 120.
    return static_cast<int>(std::trunc(v * 2)) + 20;
}

const TNode& LocateNode(const TGenotype& Genotype, int32_t Id, const char* Template)
{
    const TNode* node = Genotype.FindNode(Id);
    if (!node)
        Fail(Format(Template, {Id}) + "\r\n" + Genotype.AsText());
    return *node;
}

void PaintConnect(const TGenotype& Genotype, const TConnect& Connect, TCanvas& Canvas, bool ShowConnectNumbers,
                  bool ShowValues)
{
    // A weight of exactly 0 fails the test and is drawn red.
    Canvas.Pen.Color = Connect.Weight > 0 ? clBlue : clRed;
    const TNode& tail = LocateNode(Genotype, Connect.TailId, "TailNodeID (%d) could not be located!");
    const TNode& head = LocateNode(Genotype, Connect.HeadId, "HeadNodeID (%d) could not be located!");
    // The added 1 keeps weights below 1 in size visible: 0.4 gives a width of 1 and -2.7 gives 3.
    Canvas.Pen.Width = static_cast<int>(std::trunc(std::fabs(Connect.Weight))) + 1;
    Canvas.MoveTo(ScreenX(tail.DrawX), ScreenY(tail.Position));
    Canvas.LineTo(ScreenX(head.DrawX), ScreenY(head.Position));
    const int mx = ScreenX((tail.DrawX + head.DrawX) / 2);
    const int my = ScreenY((tail.Position + head.Position) / 2);
    // The number is moved up and left of the line's middle, so that it does not start where the
    // weight is written when both are shown.
    if (ShowConnectNumbers)
        Canvas.TextOut(mx - 6, my - 6, Format("%d", {Connect.Innovation}));
    if (ShowValues)
        Canvas.TextOut(mx, my, Format("%1.2f", {Connect.Weight}));
}

// Every line ends with the pen as the nodes expect it, also after a failure.
class TPenReset {
public:
    explicit TPenReset(TCanvas& Canvas) : canvas_(Canvas) {}
    ~TPenReset()
    {
        canvas_.Pen.Width = 1;
        canvas_.Pen.Color = clBlack;
    }
    TPenReset(const TPenReset&) = delete;
    TPenReset& operator=(const TPenReset&) = delete;

private:
    TCanvas& canvas_;
};

void PaintNode(const TNode& Node, TCanvas& Canvas, bool ShowNodeNumbers, bool ShowValues)
{
    const int x = ScreenX(Node.DrawX);
    const int y = ScreenY(Node.Position);
    // The order decides: a bias node that is also flagged as input is painted yellow, not blue.
    if (Node.IsBias)
        Canvas.Brush.Color = clYellow;
    else if (Node.IsInput)
        Canvas.Brush.Color = clBlue;
    else if (Node.IsOutput)
        Canvas.Brush.Color = clGreen;
    else
        Canvas.Brush.Color = clWhite;
    Canvas.Ellipse(x - 5, y - 5, x + 5, y + 5);
    // Put back before the labels, so that the node's fill does not carry over into what is drawn
    // next.
    Canvas.Brush.Color = clWhite;
    if (ShowNodeNumbers)
        Canvas.TextOut(x + 5, y - 5, Format("%d", {Node.Id}));
    if (ShowValues) {
        Canvas.TextOut(x + 5, y + 8, Format("%1.2f", {Node.Value}));
        Canvas.TextOut(x + 5, y + 21, Format("%1.2f", {Node.OldValue}));
    }
}

// The jitter's own generator: drawing a champion never moves the sequence a run draws from.
TRandomGenerator& LayoutRandom()
{
    // The generator lives on between calls, so laying out the same genotype again continues its
    // sequence and shifts the inner rows differently.
    static TRandomGenerator generator;
    return generator;
}

} // namespace

void LayoutGenotype(TGenotype& Genotype)
{
    for (TNode* node : Genotype.Nodes)
        node->DrawX = 0;
    // Lies below position 0, so that the first search can find a row there.
    double previousLevel = -1.0;
    for (int layer = 0; layer < Genotype.Depth; ++layer) {
        double level = 100.0;
        // Finds the smallest Position above the previous row. Positions 0, 50 and 100 give the
        // levels 0, 50 and 100; the last is simply the start value, kept when nothing smaller is
        // left.
        for (const TNode* node : Genotype.Nodes)
            if (node->Position > previousLevel && node->Position < level)
                level = node->Position;
        int count = 0;
        for (const TNode* node : Genotype.Nodes)
            if (node->Position == level)
                ++count;
        // Dividing by count + 1 leaves a gap at both ends: three nodes stand at 100, 200 and 300.
        // It also avoids a division by zero for an empty row.
        const double spacing = LayoutWidth / (count + 1);
        // The top and bottom rows stay even; inner rows are shaken so that lines passing
        // through a layer do not hide behind its nodes.
        const bool jitter = layer != 0 && layer != Genotype.Depth - 1;
        int k = 0;
        for (TNode* node : Genotype.Nodes) {
            // Exact comparison of doubles works here, because level is a copy of a node's Position
            // or the start value 100.
            if (node->Position != level)
                continue;
            node->DrawX = (k + 1) * spacing;
            // Shifts the node by -15 to 14 pixels.
            if (jitter)
                node->DrawX += LayoutRandom().RandomInt(30) - 15;
            ++k;
        }
        previousLevel = level;
    }
}

void PaintGenotype(const TGenotype& Genotype, TCanvas& Canvas, bool ShowNodeNumbers, bool ShowConnectNumbers,
                   bool ShowValues)
{
    // Connections come first so that the node circles cover the ends of the lines.
    for (const TConnect* connect : Genotype.Connects) {
        if (!connect->Enabled)
            continue;
        // Declared inside the loop, so the pen is reset after each connection and not just after
        // the last.
        TPenReset reset(Canvas);
        PaintConnect(Genotype, *connect, Canvas, ShowConnectNumbers, ShowValues);
    }
    for (const TNode* node : Genotype.Nodes)
        PaintNode(*node, Canvas, ShowNodeNumbers, ShowValues);
}

void DrawGenotype(TGenotype& Genotype, TCanvas& Canvas, bool ShowNodeNumbers, bool ShowConnectNumbers,
                  bool ShowValues)
{
    Canvas.FillRect(Canvas.ClipRect());
    LayoutGenotype(Genotype);
    PaintGenotype(Genotype, Canvas, ShowNodeNumbers, ShowConnectNumbers, ShowValues);
}

} // namespace cladogen
