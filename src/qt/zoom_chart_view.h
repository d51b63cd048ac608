// A chart view the user can look closer with: a rubber band zooms into the rectangle drawn, and
// a double-click or "Reset zoom" in its context menu returns to the default view. The program
// gives each axis its default range, which shows until the user zooms and again after a reset;
// ranges given while zoomed are kept for the reset. Every axis gets ticks on round numbers, as
// many as its labels have room for at the view's size.
#pragma once

#include <QCategoryAxis>
#include <QChartView>
#include <QLocale>
#include <vector>

class QAction;
class QValueAxis;

namespace cladogen {

class TZoomChartView : public QChartView {
    Q_OBJECT

public:
    TZoomChartView(QChart* chart, QWidget* parent);

    // Adds the axis to the chart at alignment, with its default range; the ticks of a counting
    // axis stay on whole numbers however far it is zoomed.
    QValueAxis* AddAxis(Qt::Alignment alignment, double minimum, double maximum, const QString& title = QString(),
                        bool counting = false);
    // The range axis shows unless the user zoomed; a range equal to the last one costs nothing.
    void SetDefaultRange(QValueAxis* axis, double minimum, double maximum);

    bool Zoomed() const { return zoomed_; }
    void ResetZoom();

    QAction* ResetZoomAction = nullptr;

    // The tick interval of a round number (1, 2 or 5 times a power of ten) that gives at most
    // maxTicks intervals over span; span itself when it is not positive or not finite.
    static double TickInterval(double span, int maxTicks);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TAxis {
        QCategoryAxis* axis;
        double minimum;
        double maximum;
        bool counting;
        // What the labels were made for.
        double labelledMinimum = 0;
        double labelledMaximum = 0;
        double interval = 0;
    };

    TAxis* Find(const QValueAxis* axis);
    const TAxis* Find(const QValueAxis* axis) const;
    void SetZoomed(bool zoomed);
    // The interval of ticks that fit the axis' length in the plot area as it is now.
    double FittingInterval(const QValueAxis* axis, double minimum, double maximum) const;
    void FitTicks(QValueAxis* axis);
    // Every change lays the chart out anew, which costs a good part of a millisecond.
    void SetRange(QValueAxis* axis, double minimum, double maximum);
    void FitAllTicks();

    // The tick labels for the range.
    void Label(TAxis& entry, double minimum, double maximum);

    std::vector<TAxis> axes_;
    QLocale locale_;
    bool zoomed_ = false;
};

} // namespace cladogen
