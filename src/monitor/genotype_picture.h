// A genotype written to a picture file, the kind chosen by the file's extension.
#pragma once

#include <string>

namespace cladogen {

class TGenotype;

// Whether the name ends in ".svg" or ".dot", in any letter case: the names WriteGenotypePicture takes.
bool IsGenotypePictureName(const std::string& Path);

// Writes the genotype to Path as SVG (the monitor's drawing, node numbers shown) or as graphviz
// DOT, by the output file rules. The SVG layout writes the nodes' DrawX, nothing else. False with
// the reason in Error when the name has another extension or the file cannot be written.
bool WriteGenotypePicture(TGenotype& Genotype, const std::string& Path, std::string& Error);

// Path with "-Run" inserted before its extension: "champ.svg", 3 -> "champ-3.svg".
std::string NumberedPictureName(const std::string& Path, int Run);

} // namespace cladogen
