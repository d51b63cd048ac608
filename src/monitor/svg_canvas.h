// A drawing surface that writes SVG, so that pictures can be made without a window.
#pragma once

#include "core/canvas.h"

#include <string>
#include <vector>

namespace cladogen {

class TSvgCanvas : public TCanvas {
public:
    TSvgCanvas(int Width, int Height);

    TRect ClipRect() const override { return {0, 0, width_, height_}; }
    void FillRect(const TRect& rect) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const std::string& text) override;
    // Estimates from the font size: there is no font engine to measure with.
    int TextWidth(const std::string& text) const override;
    int TextHeight(const std::string& text) const override;

    // The whole document.
    std::string Svg() const;
    // false when the file cannot be written.
    bool SaveToFile(const std::string& path) const;

private:
    double FontPixels() const;
    std::string FillAttribute() const;
    std::string StrokeAttributes() const;

    int width_;
    int height_;
    int penX_ = 0;
    int penY_ = 0;
    std::vector<std::string> elements_;
};

} // namespace cladogen
