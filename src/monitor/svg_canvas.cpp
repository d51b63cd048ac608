/*
 * Turns drawing calls into SVG elements, kept as text in the order of the calls, and joins them
 * into a document on request. Each shape reads the pen, brush and font at the moment it is drawn,
 * so these have to be set before the call and later changes leave earlier elements alone. Lines
 * start at a remembered pen position that moving and line drawing both update.
 */
#include "monitor/svg_canvas.h"

#include "core/format.h"
#include "core/host.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>

namespace cladogen {

namespace {

// The mask keeps 24 bits, so the text has at most six digits and fits the buffer with its hash
// sign and closing zero: 255 gives #0000FF.
std::string ColorText(TColor color)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(color & 0xFFFFFFu));
    return buffer;
}

// Works through the source once, character by character, so the ampersand of an inserted entity is
// never escaped again.
std::string Escaped(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '"': result += "&quot;"; break;
        case '\'': result += "&apos;"; break;
        default: result += c;
        }
    }
    return result;
}

} // namespace

TSvgCanvas::TSvgCanvas(int Width, int Height) : width_(Width), height_(Height) {}

double TSvgCanvas::FontPixels() const
{
    // From points, 72 to the inch, to pixels, 96 to the inch: size 9 gives 12 pixels.
    return Font.Size * 96.0 / 72.0;
}

std::string TSvgCanvas::FillAttribute() const
{
    return Brush.Style == TBrushStyle::bsSolid ? "fill=\"" + ColorText(Brush.Color) + "\"" : "fill=\"none\"";
}

std::string TSvgCanvas::StrokeAttributes() const
{
    return "stroke=\"" + ColorText(Pen.Color) + "\" stroke-width=\"" + RoundTripText(Pen.Width) + "\"";
}

// Fills in the brush colour whatever the brush style, and draws no outline; Rectangle heeds both
// style and pen.
void TSvgCanvas::FillRect(const TRect& rect)
{
    elements_.push_back("<rect x=\"" + RoundTripText(rect.Left) + "\" y=\"" + RoundTripText(rect.Top) + "\" width=\"" +
                        RoundTripText(rect.Width()) + "\" height=\"" + RoundTripText(rect.Height()) + "\" fill=\"" +
                        ColorText(Brush.Color) + "\"/>");
}

void TSvgCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    // The corners may come in either order, as SVG allows no negative width: x1 = 30 and x2 = 10
    // give x = 10 and width 20.
    elements_.push_back("<rect x=\"" + RoundTripText(std::min(x1, x2)) + "\" y=\"" + RoundTripText(std::min(y1, y2)) +
                        "\" width=\"" + RoundTripText(std::abs(x2 - x1)) + "\" height=\"" + RoundTripText(std::abs(y2 - y1)) +
                        "\" " + FillAttribute() + " " + StrokeAttributes() + "/>");
}

void TSvgCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    // Halved as doubles, so an odd extent keeps its half pixel: from 0 to 5 the centre and the
    // radius are both 2.5.
    elements_.push_back("<ellipse cx=\"" + RoundTripText((x1 + x2) / 2.0) + "\" cy=\"" + RoundTripText((y1 + y2) / 2.0) +
                        "\" rx=\"" + RoundTripText(std::abs(x2 - x1) / 2.0) + "\" ry=\"" +
                        RoundTripText(std::abs(y2 - y1) / 2.0) + "\" " + FillAttribute() + " " + StrokeAttributes() +
                        "/>");
}

void TSvgCanvas::MoveTo(int x, int y)
{
    penX_ = x;
    penY_ = y;
}

void TSvgCanvas::LineTo(int x, int y)
{
    elements_.push_back("<line x1=\"" + RoundTripText(penX_) + "\" y1=\"" + RoundTripText(penY_) + "\" x2=\"" + RoundTripText(x) +
                        "\" y2=\"" + RoundTripText(y) + "\" " + StrokeAttributes() + "/>");
    // The end becomes the next start, so successive calls draw a connected line.
    penX_ = x;
    penY_ = y;
}

void TSvgCanvas::TextOut(int x, int y, const std::string& text)
{
    // SVG places text by its baseline; the ascent of a sans-serif face is about 0.8 em.
    elements_.push_back("<text x=\"" + RoundTripText(x) + "\" y=\"" + RoundTripText(y + 0.8 * FontPixels()) +
                        "\" font-family=\"sans-serif\" font-size=\"" + RoundTripText(FontPixels()) + "\" fill=\"" +
                        ColorText(Font.Color) + "\">" + Escaped(text) + "</text>");
}

int TSvgCanvas::TextWidth(const std::string& text) const
{
    // Takes 0.6 em for each byte, rounded to the nearest pixel: five bytes at 12 pixels give 36.
    return static_cast<int>(0.6 * FontPixels() * static_cast<double>(text.size()) + 0.5);
}

int TSvgCanvas::TextHeight(const std::string&) const
{
    return static_cast<int>(1.2 * FontPixels() + 0.5);
}

std::string TSvgCanvas::Svg() const
{
    std::string result = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                         "width=\"" + RoundTripText(width_) + "\" height=\"" + RoundTripText(height_) + "\" viewBox=\"0 0 " +
                         RoundTripText(width_) + " " + RoundTripText(height_) + "\">\n";
    // SVG paints in document order, so later drawing covers earlier drawing as it would on a
    // screen.
    for (const auto& element : elements_)
        result += element + "\n";
    result += "</svg>\n";
    return result;
}

bool TSvgCanvas::SaveToFile(const std::string& path) const
{
    return Host().WriteLines(path, SplitLines(Svg()));
}

} // namespace cladogen
