#include "qt/qt_canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace cladogen {

namespace {

QFont CanvasFont(const TFont& font)
{
    QFont result(QStringLiteral("DejaVu Sans"));
    result.setPointSize(font.Size);
    return result;
}

void SetUp(QPainter& painter, const TCanvas& canvas, bool fill)
{
    QPen pen(ToQColor(canvas.Pen.Color));
    pen.setWidth(canvas.Pen.Width);
    painter.setPen(pen);
    if (fill && canvas.Brush.Style == TBrushStyle::bsSolid)
        painter.setBrush(ToQColor(canvas.Brush.Color));
    else
        painter.setBrush(Qt::NoBrush);
}

// Corner points as on a desktop canvas: the right and bottom edges lie outside the shape.
QRect ShapeRect(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}

} // namespace

QColor ToQColor(TColor color)
{
    return QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>(color & 0xFF));
}

TQtCanvas::TQtCanvas(QImage& image, std::function<void()> onRefresh)
    : image_(image), onRefresh_(std::move(onRefresh))
{
}

TRect TQtCanvas::ClipRect() const
{
    return {0, 0, image_.width(), image_.height()};
}

void TQtCanvas::FillRect(const TRect& rect)
{
    QPainter painter(&image_);
    painter.fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), ToQColor(Brush.Color));
}

void TQtCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    QPainter painter(&image_);
    SetUp(painter, *this, true);
    // Qt strokes one pixel beyond the right and bottom edges of a QRect; the outline belongs
    // inside the corner points, so that a frame over the whole clip rectangle shows all sides.
    painter.drawRect(ShapeRect(x1, y1, x2, y2).adjusted(0, 0, -1, -1));
}

void TQtCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    SetUp(painter, *this, true);
    painter.drawEllipse(ShapeRect(x1, y1, x2, y2));
}

void TQtCanvas::MoveTo(int x, int y)
{
    penX_ = x;
    penY_ = y;
}

void TQtCanvas::LineTo(int x, int y)
{
    QPainter painter(&image_);
    SetUp(painter, *this, false);
    painter.drawLine(penX_, penY_, x, y);
    penX_ = x;
    penY_ = y;
}

void TQtCanvas::TextOut(int x, int y, const std::string& text)
{
    QPainter painter(&image_);
    painter.setFont(CanvasFont(Font));
    painter.setPen(ToQColor(Font.Color));
    const QString qtext = QString::fromStdString(text);
    const QFontMetrics metrics(painter.font());
    painter.drawText(QPoint(x, y + metrics.ascent()), qtext);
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
    if (onRefresh_)
        onRefresh_();
}

} // namespace cladogen
