#include "qt/zoom_chart_view.h"

#include <QAction>
#include <QChart>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace cladogen {

namespace {

// Room a label needs along its axis, as a multiple of its own extent: the gap keeps neighbours
// apart enough to read.
constexpr double HorizontalLabelRoom = 1.8;
constexpr double VerticalLabelRoom = 2.2;

} // namespace

TZoomChartView::TZoomChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent)
{
    setRubberBand(QChartView::RectangleRubberBand);
    // One rectangle a frame: a region of the many small ones each changed item makes clips every
    // line drawn against each of them, which cost more than drawing the whole chart.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    ResetZoomAction = new QAction(QStringLiteral("Reset zoom"), this);
    ResetZoomAction->setObjectName(QStringLiteral("Action_ResetZoom"));
    ResetZoomAction->setEnabled(false);
    connect(ResetZoomAction, &QAction::triggered, this, [this] { ResetZoom(); });
    // Numbers in the user's own notation, as in every label of the window.
    locale_.setNumberOptions(QLocale::OmitGroupSeparator);
}

QValueAxis* TZoomChartView::AddAxis(Qt::Alignment alignment, double minimum, double maximum, const QString& title,
                                    bool counting)
{
    // Labels of its own at each tick: the chart's own numbers know no decimal separator but ".".
    auto* axis = new QCategoryAxis(this);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setTruncateLabels(false);
    if (!title.isEmpty())
        axis->setTitleText(title);
    chart()->addAxis(axis, alignment);
    axes_.push_back({axis, minimum, maximum, counting});
    SetRange(axis, minimum, maximum);
    // A zoom, a reset or a new default range: ticks to match.
    connect(axis, &QValueAxis::rangeChanged, this, [this, axis] { FitTicks(axis); });
    return axis;
}

TZoomChartView::TAxis* TZoomChartView::Find(const QValueAxis* axis)
{
    for (TAxis& entry : axes_)
        if (entry.axis == axis)
            return &entry;
    return nullptr;
}

const TZoomChartView::TAxis* TZoomChartView::Find(const QValueAxis* axis) const
{
    return const_cast<TZoomChartView*>(this)->Find(axis);
}

void TZoomChartView::SetDefaultRange(QValueAxis* axis, double minimum, double maximum)
{
    TAxis* entry = Find(axis);
    if (!entry)
        return;
    entry->minimum = minimum;
    entry->maximum = maximum;
    if (!zoomed_)
        SetRange(axis, minimum, maximum);
}

void TZoomChartView::ResetZoom()
{
    SetZoomed(false);
    for (const TAxis& entry : axes_)
        SetRange(entry.axis, entry.minimum, entry.maximum);
}

void TZoomChartView::SetZoomed(bool zoomed)
{
    ResetZoomAction->setEnabled(zoomed);
    zoomed_ = zoomed;
}

void TZoomChartView::mouseReleaseEvent(QMouseEvent* event)
{
    // The right button opens the context menu; it does not zoom out step by step.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    const bool banding = event->button() == Qt::LeftButton && rubberBand() != QChartView::NoRubberBand;
    const auto ranges = [this] {
        std::vector<std::pair<double, double>> result;
        for (const TAxis& entry : axes_)
            result.emplace_back(entry.axis->min(), entry.axis->max());
        return result;
    };
    const auto before = ranges();
    QChartView::mouseReleaseEvent(event);
    if (banding && ranges() != before)
        SetZoomed(true);
}

void TZoomChartView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        ResetZoom();
        event->accept();
        return;
    }
    QChartView::mouseDoubleClickEvent(event);
}

void TZoomChartView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(ResetZoomAction);
    menu.exec(event->globalPos());
}

void TZoomChartView::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    FitAllTicks();
}

void TZoomChartView::FitAllTicks()
{
    for (const TAxis& entry : axes_)
        FitTicks(entry.axis);
}

double TZoomChartView::TickInterval(double span, int maxTicks)
{
    if (!(span > 0) || !std::isfinite(span))
        return span;
    maxTicks = std::max(1, maxTicks);
    const double magnitude = std::pow(10.0, std::floor(std::log10(span / maxTicks)));
    for (const double step : {1.0, 2.0, 5.0, 10.0})
        if (span / (step * magnitude) <= maxTicks * (1 + 1e-9))
            return step * magnitude;
    return 10 * magnitude;
}

double TZoomChartView::FittingInterval(const QValueAxis* axis, double minimum, double maximum) const
{
    const double span = maximum - minimum;
    const bool horizontal = axis->orientation() == Qt::Horizontal;
    // Before the first layout the plot area is empty: the view's own size is the best guess.
    const QRectF plot = chart()->plotArea();
    const double length = horizontal ? (plot.width() > 1 ? plot.width() : width() * 0.8)
                                     : (plot.height() > 1 ? plot.height() : height() * 0.7);
    const QFontMetrics metrics(axis->labelsFont());
    double extent = metrics.height() * VerticalLabelRoom;
    if (horizontal) {
        // The widest label of the range.
        const QLocale locale = chart()->locale();
        int widest = metrics.horizontalAdvance(QStringLiteral("000"));
        for (const double value : {minimum, maximum, minimum + span / 3})
            widest = std::max(widest, metrics.horizontalAdvance(locale.toString(value, 'g', 6)));
        extent = widest * HorizontalLabelRoom;
    }
    const double interval = TickInterval(span, static_cast<int>(length / extent));
    const TAxis* entry = Find(axis);
    return entry && entry->counting ? std::max(1.0, interval) : interval;
}

void TZoomChartView::Label(TAxis& entry, double minimum, double maximum)
{
    if (!(maximum > minimum))
        return;
    const double interval = FittingInterval(entry.axis, minimum, maximum);
    if (entry.labelledMinimum == minimum && entry.labelledMaximum == maximum && entry.interval == interval)
        return;
    entry.labelledMinimum = minimum;
    entry.labelledMaximum = maximum;
    entry.interval = interval;
    auto* axis = entry.axis;
    const bool signalsWere = axis->blockSignals(true);
    for (const QString& label : axis->categoriesLabels())
        axis->remove(label);
    axis->setStartValue(minimum);
    // Each tick a whole multiple of the interval, so that no sum of steps drifts off its number.
    const double slack = interval * 1e-9;
    for (double k = std::ceil((minimum - slack) / interval); k * interval <= maximum + slack; ++k) {
        const double value = std::abs(k) < 0.5 ? 0.0 : k * interval;
        axis->append(locale_.toString(value, 'g', 12), value);
    }
    axis->blockSignals(signalsWere);
    // The chart lays the new labels out once, not once for every label taken away and added.
    emit axis->categoriesChanged();
}

void TZoomChartView::FitTicks(QValueAxis* axis)
{
    if (TAxis* entry = Find(axis))
        Label(*entry, axis->min(), axis->max());
}

void TZoomChartView::SetRange(QValueAxis* axis, double minimum, double maximum)
{
    if (axis->min() == minimum && axis->max() == maximum)
        return;
    // The labels first: a new range lays the chart out at once, and only once so.
    if (TAxis* entry = Find(axis))
        Label(*entry, minimum, maximum);
    axis->setRange(minimum, maximum);
}

} // namespace cladogen
