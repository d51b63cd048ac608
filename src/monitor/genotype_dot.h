// A genotype's network as a graphviz DOT graph, for pictures made outside the program (dot -Tsvg).
#pragma once

#include <string>

namespace cladogen {

class TGenotype;

// The whole graph: one node statement per node, labelled with its id, its kind (Input, Bias,
// Output, Hidden) and its transfer function, inputs and the bias ranked on top and outputs at the
// bottom; one edge per connection, labelled with its weight (four digits; the tooltip has it
// exactly, with the innovation), blue when positive
// and red otherwise. A disabled connection is kept as a dashed grey edge, so the graph holds every
// gene; a recurrent one (its head not below its tail) is drawn dotted and not used for ranking, a
// delayed one says its delay. Edges whose end node is missing are left out, each with a comment.
std::string GenotypeDot(const TGenotype& Genotype, const std::string& GraphName = "champion");

} // namespace cladogen
