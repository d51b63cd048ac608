// The picture of a genotype's network: nodes in horizontal layers by Position, inputs on top and
// outputs at the bottom, enabled connections as lines coloured by the sign of their weight and
// as wide as its magnitude.
#pragma once

namespace cladogen {

class TCanvas;
class TGenotype;

// Clears the canvas, lays the network out afresh (hidden layers get a random jitter) and paints
// it. A connection to a node the genotype lacks fails with the genotype's listing attached.
void DrawGenotype(TGenotype& Genotype, TCanvas& Canvas, bool ShowNodeNumbers, bool ShowConnectNumbers,
                  bool ShowValues);

// The layout step alone: writes every node's DrawX.
void LayoutGenotype(TGenotype& Genotype);

// The painting step alone, over the DrawX of the last layout; repaints a picture with other
// labels without moving its nodes.
void PaintGenotype(const TGenotype& Genotype, TCanvas& Canvas, bool ShowNodeNumbers, bool ShowConnectNumbers,
                   bool ShowValues);

} // namespace cladogen
