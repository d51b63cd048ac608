#include "monitor/genotype_picture.h"

#include "core/output_file.h"
#include "genome/str_functions.h"
#include "monitor/draw_genotype.h"
#include "monitor/genotype_dot.h"
#include "monitor/svg_canvas.h"

namespace cladogen {

namespace {

// The extension after the last folder separator, with its dot; "" for none.
std::string ExtensionOf(const std::string& Path)
{
    const size_t dot = Path.find_last_of('.');
    const size_t slash = Path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return Path.substr(dot);
}

// The monitor's champion canvas: the layout is 400 wide, positions 0 to 100 twice as high, and
// a margin of 20 all round.
constexpr int PictureWidth = 440;
constexpr int PictureHeight = 240;

} // namespace

bool IsGenotypePictureName(const std::string& Path)
{
    const std::string extension = ExtensionOf(Path);
    return SameText(extension, ".svg") || SameText(extension, ".dot");
}

bool WriteGenotypePicture(TGenotype& Genotype, const std::string& Path, std::string& Error)
{
    const std::string extension = ExtensionOf(Path);
    std::string text;
    if (SameText(extension, ".dot")) {
        text = GenotypeDot(Genotype);
    } else if (SameText(extension, ".svg")) {
        TSvgCanvas canvas(PictureWidth, PictureHeight);
        DrawGenotype(Genotype, canvas, true, false, false);
        text = canvas.Svg();
    } else {
        Error = "the file name must end in .svg or .dot";
        return false;
    }
    return WriteOutputFile(Path, text, Error);
}

std::string NumberedPictureName(const std::string& Path, int Run)
{
    const std::string extension = ExtensionOf(Path);
    return Path.substr(0, Path.size() - extension.size()) + "-" + std::to_string(Run) + extension;
}

} // namespace cladogen
