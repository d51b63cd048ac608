/*
 * Turns canvas calls into QPainter calls on an image that the caller owns. Each drawing method
 * first gets the painter from Painter(), which begins it when needed, and only then lets UsePen
 * and UseBrush compare the wanted state with the cached one, because beginning resets that cache.
 * Changing the origin or scale ends the painter, since the transform is applied only when painting
 * begins. The pen position of MoveTo and LineTo outlives each painter.
 */
#include "qt/qt_canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <cmath>

namespace cladogen {

namespace {

QFont CanvasFont(const TFont& font)
{
    QFont result(QStringLiteral("DejaVu Sans"));
    result.setPointSize(font.Size);
    return result;
}

QPen ToQPen(const TPen& pen)
{
    QPen result(ToQColor(pen.Color));
    result.setWidth(pen.Width);
    return result;
}

// Corner points as on a desktop canvas: the right and bottom edges lie outside the shape.
QRect ShapeRect(int x1, int y1, int x2, int y2)
{
    // A QRect made from two points includes both, hence the - 1: corners (2, 3) and (10, 8), in
    // either order, cover x 2 to 9 and y 3 to 7.
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}

} // namespace

QColor ToQColor(TColor color)
{
    // Red is the high byte: 0xFF8000 gives 255, 128, 0.
    return QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>(color & 0xFF));
}

TQtCanvas::TQtCanvas(QImage& image, std::function<void()> onRefresh)
    : image_(image), onRefresh_(std::move(onRefresh))
{
}

void TQtCanvas::SetOrigin(int x, int y)
{
    End();
    originX_ = x;
    originY_ = y;
}

void TQtCanvas::SetScale(double Scale)
{
    End();
    // Zero, negative and NaN scales become 1, which keeps the divisions in ClipRect defined.
    scale_ = Scale > 0 ? Scale : 1;
}

TQtCanvas::~TQtCanvas()
{
    End();
}

QPainter& TQtCanvas::Painter(bool antialiased)
{
    if (!painter_.isActive() && painter_.begin(&image_)) {
        // A new painter starts from its own defaults: give it the state the cache describes.
        pen_ = TPen{};
        painter_.setPen(ToQPen(pen_));
        brush_.reset();
        painter_.setBrush(Qt::NoBrush);
        fontSize_.reset();
        antialiased_ = false;
        painter_.setRenderHint(QPainter::Antialiasing, false);
        // Translating before scaling keeps the origin in image pixels: with origin 10 and scale 2,
        // canvas x 5 lands on pixel 20.
        painter_.translate(originX_, originY_);
        if (scale_ != 1)
            painter_.scale(scale_, scale_);
    }
    if (antialiased != antialiased_) {
        painter_.setRenderHint(QPainter::Antialiasing, antialiased);
        antialiased_ = antialiased;
    }
    return painter_;
}

void TQtCanvas::UsePen(const TPen& pen)
{
    if (pen == pen_)
        return;
    painter_.setPen(ToQPen(pen));
    pen_ = pen;
}

void TQtCanvas::UseBrush()
{
    // Any style but bsSolid means no brush, so a colour change alone then sets nothing.
    const std::optional<TColor> brush =
        Brush.Style == TBrushStyle::bsSolid ? std::optional<TColor>(Brush.Color) : std::nullopt;
    if (brush == brush_)
        return;
    if (brush)
        painter_.setBrush(ToQColor(*brush));
    else
        painter_.setBrush(Qt::NoBrush);
    brush_ = brush;
}

void TQtCanvas::End()
{
    if (painter_.isActive())
        painter_.end();
}

TRect TQtCanvas::ClipRect() const
{
    if (scale_ == 1)
        return {-originX_, -originY_, image_.width() - originX_, image_.height() - originY_};
    // Rounding outwards keeps partly covered units inside: origin 5, scale 2 and width 100 give
    // -2.5 to 47.5, so -3 to 48.
    return {static_cast<int>(std::floor(-originX_ / scale_)), static_cast<int>(std::floor(-originY_ / scale_)),
            static_cast<int>(std::ceil((image_.width() - originX_) / scale_)),
            static_cast<int>(std::ceil((image_.height() - originY_) / scale_))};
}

void TQtCanvas::FillRect(const TRect& rect)
{
    // Fills with the brush colour whatever the brush style, and leaves the painter's cached brush
    // alone.
    Painter(false).fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), ToQColor(Brush.Color));
}

void TQtCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    QPainter& painter = Painter(false);
    UsePen(Pen);
    UseBrush();
    // Qt strokes one pixel beyond the right and bottom edges of a QRect; the outline belongs
    // inside the corner points, so that a frame over the whole clip rectangle shows all sides.
    painter.drawRect(ShapeRect(x1, y1, x2, y2).adjusted(0, 0, -1, -1));
}

void TQtCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    QPainter& painter = Painter(true);
    UsePen(Pen);
    UseBrush();
    painter.drawEllipse(ShapeRect(x1, y1, x2, y2));
}

void TQtCanvas::MoveTo(int x, int y)
{
    penX_ = x;
    penY_ = y;
}

void TQtCanvas::LineTo(int x, int y)
{
    QPainter& painter = Painter(false);
    UsePen(Pen);
    painter.drawLine(penX_, penY_, x, y);
    penX_ = x;
    penY_ = y;
}

void TQtCanvas::TextOut(int x, int y, const std::string& text)
{
    QPainter& painter = Painter(false);
    // An empty fontSize_ differs from every size, so the first text after a begin always sets the
    // font. The ascent is kept because drawText wants the baseline, while y is the top of the
    // text.
    if (fontSize_ != Font.Size) {
        painter.setFont(CanvasFont(Font));
        fontSize_ = Font.Size;
        fontAscent_ = QFontMetrics(painter.font()).ascent();
    }
    UsePen(TPen{Font.Color, 1});
    painter.drawText(QPoint(x, y + fontAscent_), QString::fromStdString(text));
}

int TQtCanvas::TextWidth(const std::string& text) const
{
    return QFontMetrics(CanvasFont(Font)).horizontalAdvance(QString::fromStdString(text));
}

int TQtCanvas::TextHeight(const std::string&) const
{
    return QFontMetrics(CanvasFont(Font)).height();
}

void TQtCanvas::Refresh()
{
    End();
    if (onRefresh_)
        onRefresh_();
}

} // namespace cladogen
