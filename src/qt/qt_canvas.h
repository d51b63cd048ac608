// The drawing surface painted with QPainter on a QImage.
#pragma once

#include "core/canvas.h"

#include <QImage>
#include <functional>

namespace cladogen {

class TQtCanvas : public TCanvas {
public:
    // onRefresh shows the image (sets it on a label, repaints a widget).
    explicit TQtCanvas(QImage& image, std::function<void()> onRefresh = {});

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

private:
    QImage& image_;
    std::function<void()> onRefresh_;
    int penX_ = 0;
    int penY_ = 0;
};

QColor ToQColor(TColor color);

} // namespace cladogen
