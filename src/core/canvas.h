// A small drawing surface in pixels, y growing downwards. The qt layer paints it on a QImage;
// the core records calls (for tests) or writes SVG (for headless pictures).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cladogen {

// 0xRRGGBB
using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0xFF0000;
constexpr TColor clGreen = 0x008000;
constexpr TColor clBlue = 0x0000FF;
constexpr TColor clYellow = 0xFFFF00;
constexpr TColor clNavy = 0x000080;

constexpr TColor RGBColor(unsigned r, unsigned g, unsigned b)
{
    return ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    bool operator==(const TPen&) const = default;
};

enum class TBrushStyle { bsSolid, bsClear };

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
};

struct TFont {
    TColor Color = clBlack;
    int Size = 8;
};

// Pen, brush and font are state, as on a desktop canvas: set them, then draw.
class TCanvas {
public:
    virtual ~TCanvas() = default;

    TPen Pen;
    TBrush Brush;
    TFont Font;

    virtual TRect ClipRect() const = 0;
    // Fills with the brush, no outline.
    virtual void FillRect(const TRect& rect) = 0;
    // Outlined with the pen, filled with the brush (unless the brush is clear).
    virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
    virtual void Ellipse(int x1, int y1, int x2, int y2) = 0;
    virtual void MoveTo(int x, int y) = 0;
    // A line with the pen from the current point; the end becomes the current point.
    virtual void LineTo(int x, int y) = 0;
    // Text with its top-left corner at (x, y).
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    virtual int TextWidth(const std::string& text) const = 0;
    virtual int TextHeight(const std::string& text) const = 0;
    // Shows what was drawn at once.
    virtual void Refresh() {}
};

// Keeps nothing of what is drawn on it: for the layout a drawing computes on its way.
class TNullCanvas : public TCanvas {
public:
    explicit TNullCanvas(int width = 640, int height = 480) : width_(width), height_(height) {}

    TRect ClipRect() const override { return {0, 0, width_, height_}; }
    void FillRect(const TRect&) override {}
    void Rectangle(int, int, int, int) override {}
    void Ellipse(int, int, int, int) override {}
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void TextOut(int, int, const std::string&) override {}
    int TextWidth(const std::string&) const override { return 0; }
    int TextHeight(const std::string&) const override { return 0; }

private:
    int width_;
    int height_;
};

// Remembers every call with the pen, brush and font it was made with.
class TRecordingCanvas : public TCanvas {
public:
    enum class TOp { FillRect, Rectangle, Ellipse, MoveTo, LineTo, TextOut, Refresh };
    struct TCall {
        TOp Op;
        int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
        std::string Text;
        TPen Pen;
        TBrush Brush;
        TFont Font;
    };

    explicit TRecordingCanvas(int width = 640, int height = 480) : width_(width), height_(height) {}

    TRect ClipRect() const override { return {0, 0, width_, height_}; }
    void FillRect(const TRect& rect) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const std::string& text) override;
    int TextWidth(const std::string& text) const override { return 6 * static_cast<int>(text.size()); }
    int TextHeight(const std::string&) const override { return 13; }
    void Refresh() override;

    std::vector<TCall> Calls;

private:
    void Record(TOp op, int x1, int y1, int x2, int y2, std::string text = {});
    int width_;
    int height_;
};

} // namespace cladogen
