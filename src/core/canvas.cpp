/*
 * Turns each drawing call into an entry appended to Calls, in call order.
 */
#include "core/canvas.h"

namespace cladogen {

void TRecordingCanvas::Record(TOp op, int x1, int y1, int x2, int y2, std::string text)
{
    // Pen, Brush and Font are copied as they stand now, so later changes leave earlier entries
    // untouched.
    Calls.push_back({op, x1, y1, x2, y2, std::move(text), Pen, Brush, Font});
}

void TRecordingCanvas::FillRect(const TRect& rect)
{
    Record(TOp::FillRect, rect.Left, rect.Top, rect.Right, rect.Bottom);
}

void TRecordingCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    Record(TOp::Rectangle, x1, y1, x2, y2);
}

void TRecordingCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    Record(TOp::Ellipse, x1, y1, x2, y2);
}

void TRecordingCanvas::MoveTo(int x, int y)
{
    // The point fills both corners: MoveTo(3, 4) is kept as 3, 4, 3, 4.
    Record(TOp::MoveTo, x, y, x, y);
}

void TRecordingCanvas::LineTo(int x, int y)
{
    Record(TOp::LineTo, x, y, x, y);
}

void TRecordingCanvas::TextOut(int x, int y, const std::string& text)
{
    Record(TOp::TextOut, x, y, x, y, text);
}

void TRecordingCanvas::Refresh()
{
    Record(TOp::Refresh, 0, 0, 0, 0);
}

} // namespace cladogen
