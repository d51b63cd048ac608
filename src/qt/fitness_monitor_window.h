// The fitness monitor window: the core monitor's statistics and report on screen, with charts of
// every generation and of the series, the champion's picture and listing, and commands to start
// and stop evolution and to save the report.
#pragma once

#include "genome/genotype.h"
#include "monitor/fitness_monitor.h"
#include "qt/paint_pace.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineSeries;
class QPlainTextEdit;
class QTabWidget;
class QValueAxis;

namespace cladogen {

class TQtCanvas;
class TQtLines;
class TZoomChartView;

// The statistics, the report and the labels' texts are exact after every call, as the core keeps
// them; what the window shows of them is painted at the screen's pace (TPaced), and only what can
// be seen: a hidden window, tab or memo catches up when it is shown.
class TfrmFitnessMonitor : public QMainWindow, public TFitnessMonitor, public TPaced {
    Q_OBJECT

public:
    explicit TfrmFitnessMonitor(QWidget* parent = nullptr);
    ~TfrmFitnessMonitor() override;

    // The first time: where it was when the program last ended, else beside the main form
    // (PlaceBeside), fitted to the screen.
    void Show() override;
    void ResetStatistics() override;
    void ShowChampion(TGenotype& Genotype) override;

    // Each fails with the file error and leaves an existing file as it was.
    void SaveReport(const QString& FileName);
    void SaveChampion(const QString& FileName);
    // The champion's picture when its tab is showing, otherwise the chart in view; SVG for a
    // ".svg" name, PNG for any other.
    void SavePicture(const QString& FileName);

    // The last champion shown, kept for saving and redrawing; nullptr before the first.
    const TGenotype* Champion() const { return champion_.get(); }

protected:
    void Paint() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    std::string DateTimeText() const override;
    void LabelChanged(TMonitorLabel Label, const std::string& Text) override;
    void RunningChanged(bool Value) override;
    void TargetFitnessChanged(double Value) override;
    void GenerationCurvesCleared() override;
    void GenerationAxisChanged(int Maximum) override;
    void GenerationPointsAdded(int Generation, double BestFitness, double AverageFitness, double SizeOfBest,
                               double AverageSize) override;
    void CumulativeSuccessChanged() override;
    bool FitnessSpreadShowing() const override;
    void ShowFitnessSpread() override;

private:
    QWidget* CreateSuccessTab();
    QWidget* CreateSpreadTab();
    QWidget* CreateReportTab();
    QWidget* CreateHistogramTab();
    QWidget* CreateChampViewTab();
    QWidget* CreateChampCodeTab();
    void CreateGenerationChart();
    void CreateActions();

    void Action_CloseExecute();
    void Action_CreateHistogramExecute();
    void Action_StopRunExecute();
    void Action_StartRunExecute();
    void Action_SaveReportAccept();
    void Action_AboutQuillwortExecute();
    void Action_SaveChampionExecute();
    void Action_SavePictureExecute();
    void RedrawChampion();
    void PaintPage(int Page);
    void PaintGenerationChart();
    void PaintLabels();
    void PaintCumulativeSuccess();
    void PaintFitnessSpread();
    QString AskFileName(const QString& Title, const QStringList& Filters, const QString& Suffix);
    // Opens it where it was last, or beside MainForm; true when it then covers MainForm.
    bool Place(const QWidget* MainForm);
    void RememberPlace() const;

    QTabWidget* PageControl = nullptr;
    TZoomChartView* Chart_GenerationFitness = nullptr;
    TZoomChartView* Chart_CumSuccess = nullptr;
    TZoomChartView* Chart_FitnessLine = nullptr;
    QPlainTextEdit* Memo_History = nullptr;
    QPlainTextEdit* Memo_Histogram = nullptr;
    QPlainTextEdit* Memo_ChampCode = nullptr;
    QLabel* Image_WinnerView = nullptr;
    QCheckBox* CheckBox_ShowNodeNumbers = nullptr;
    QCheckBox* CheckBox_ShowConnectNumbers = nullptr;
    QCheckBox* CheckBox_ShowValues = nullptr;
    std::array<QLabel*, MonitorLabelCount> valueLabels_{};

    QAction* Action_Close = nullptr;
    QAction* Action_CreateHistogram = nullptr;
    QAction* Action_StopRun = nullptr;
    QAction* Action_StartRun = nullptr;
    QAction* Action_SaveReport = nullptr;
    QAction* Action_AboutQuillwort = nullptr;
    QAction* Action_SaveChampion = nullptr;
    QAction* Action_SavePicture = nullptr;

    // The series of Chart_GenerationFitness in order, and the other charts' series.
    std::array<QLineSeries*, 4> generationSeries_{};
    QLineSeries* cumulativeSeries_ = nullptr;
    QLineSeries* spreadSeries_ = nullptr;
    QValueAxis* generationAxis_ = nullptr;
    QValueAxis* fitnessAxis_ = nullptr;
    QValueAxis* sizeAxis_ = nullptr;
    QValueAxis* cumulativeAxis_ = nullptr;
    QValueAxis* spreadIndexAxis_ = nullptr;
    QValueAxis* spreadFitnessAxis_ = nullptr;
    // What waits for the next frame.
    std::array<QList<QPointF>, 4> pendingPoints_;
    bool curvesCleared_ = false;
    std::array<bool, MonitorLabelCount> labelsChanged_{};
    bool cumulativeChanged_ = false;
    std::vector<TSpreadPoint> spread_;
    bool spreadChanged_ = false;
    bool championChanged_ = false;
    double largestSize_ = 0;
    bool sizeAxisReset_ = false;
    bool placed_ = false;
    // A run has begun since the statistics were last reset: the report has something to show.
    bool runBegun_ = false;

    QImage winnerImage_;
    std::unique_ptr<TQtCanvas> winnerCanvas_;
    // Takes the core's drawing of every new champion, which lays it out and fails within the run
    // on a broken genotype; the picture on screen is painted from the laid-out copy at the next
    // frame.
    std::unique_ptr<TNullCanvas> layoutCanvas_;
    std::unique_ptr<TQtLines> historyLines_;
    std::unique_ptr<TQtLines> histogramLines_;
    std::unique_ptr<TQtLines> champCodeLines_;
    std::unique_ptr<TGenotype, TGenotypeDeleter> champion_;
};

// Where a window of Wanted size (Minimum at the least), framed by Frame, opens beside the main
// form's frame MainFrame on the available Screen: to its right, else to its left, narrowed to
// the room there; the height fits the screen with the title bar on it. Where neither side has
// room, it goes to the screen's right edge and Covers is set: it must then open below the main
// form. The result is the window's inner geometry.
QRect PlaceBeside(const QRect& MainFrame, const QSize& Wanted, const QSize& Minimum, const QRect& Screen,
                  const QMargins& Frame, bool& Covers);

// The contrast ratio of a colour against white (1 to 21), and the colour darkened in lightness,
// its hue and saturation kept, until that ratio is at least 3: a species' random colour as the
// spread shows it, while the species keeps the colour it drew.
double ContrastOnWhite(const QColor& Color);
QColor ReadableOnWhite(const QColor& Color);

// From now on populations create this window as their monitor.
void RegisterFitnessMonitorWindow();

} // namespace cladogen
