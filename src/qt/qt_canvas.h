// The drawing surface painted with QPainter on a QImage.
#pragma once

#include "core/canvas.h"

#include <QImage>
#include <QPainter>
#include <functional>
#include <optional>

namespace cladogen {

// One painter stays active on the image from the first drawing call to the next End(), since
// beginning a painter per call costs more than most calls draw. Refresh ends it before the image
// is shown; whoever reads, fills or replaces the image at any other time calls End() first.
class TQtCanvas : public TCanvas {
public:
    // onRefresh shows the image (sets it on a label, repaints a widget).
    explicit TQtCanvas(QImage& image, std::function<void()> onRefresh = {});
    ~TQtCanvas() override;
    TQtCanvas(const TQtCanvas&) = delete;
    TQtCanvas& operator=(const TQtCanvas&) = delete;

    TRect ClipRect() const override;
    void FillRect(const TRect& rect) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const std::string& text) override;
    int TextWidth(const std::string& text) const override;
    int TextHeight(const std::string& text) const override;
    void Refresh() override;

    // Finishes painting, so that the image holds every call so far; the next call begins again.
    void End();
    // The canvas' point (0, 0) lies at the image's pixel (x, y); the clip rectangle is the whole
    // image in the canvas' own coordinates. (0, 0) by default.
    void SetOrigin(int x, int y);
    // Each canvas unit covers Scale pixels of the image, from the origin on; 1 by default.
    void SetScale(double Scale);

private:
    // The painter, begun if it is not active, with antialiasing on or off.
    QPainter& Painter(bool antialiased);
    void UsePen(const TPen& pen);
    void UseBrush();

    QImage& image_;
    std::function<void()> onRefresh_;
    QPainter painter_;
    // What the active painter holds, so that an unchanged pen, brush or font is not set again.
    TPen pen_;
    std::optional<TColor> brush_;  // none: no brush
    std::optional<int> fontSize_;  // none: the painter's default font
    int fontAscent_ = 0;
    bool antialiased_ = false;
    int originX_ = 0;
    int originY_ = 0;
    double scale_ = 1;
    int penX_ = 0;
    int penY_ = 0;
};

QColor ToQColor(TColor color);

} // namespace cladogen
