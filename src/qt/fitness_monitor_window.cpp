/*
 * Builds the monitor window of an evolution run and keeps its charts, figures, texts and champion
 * picture up to date. New points, figures and champions are first stored in members or marked by a
 * flag, and PaintSoon asks for a paint. Paint then draws the generation chart and the tab on show,
 * clearing each flag as it goes, so a hidden tab or window keeps its flags and catches up when it
 * is shown. Files are saved from the same stored state: text and chart pictures go through memory
 * first, while a champion writes its own file after the same output check.
 */
#include "qt/fitness_monitor_window.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/host.h"
#include "core/output_file.h"
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "monitor/draw_genotype.h"
#include "monitor/monitor_factory.h"
#include "monitor/svg_canvas.h"
#include "qt/form_widgets.h"
#include "qt/guard.h"
#include "qt/qt_canvas.h"
#include "qt/qt_lines.h"
#include "qt/zoom_chart_view.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace cladogen {

namespace {

// The values are the tab indices, so their order must match the addTab calls in the constructor.
// PaintPage and SavePicture compare them with PageControl->currentIndex().
enum TPage { pgCumSuccess, pgFitnessSpread, pgReport, pgHistogram, pgChampView, pgChampCode };

// The screen image, the layout canvas and the SVG canvas all take this size, so the champion is
// laid out alike in each of them.
constexpr int WinnerViewWidth = 401;
constexpr int WinnerViewHeight = 321;
// Wide enough for the figures of the first tab without scrolling.
constexpr QSize WantedSize(780, 800);
// With less free width than this on both sides of the main form, PlaceBeside gives up on standing
// beside it and uses the screen's right edge.
constexpr QSize MinimumSize(420, 420);
// RememberPlace writes under this key and Place reads it. Under another key the places stored so
// far would no longer be found.
const char* const GeometryKey = "FitnessMonitor/geometry";

// The program's settings; none while it has no organisation name (tests and embedding hosts
// that did not ask for them), so that nothing is read from or left in the user's settings.
std::unique_ptr<QSettings> ProgramSettings()
{
    if (QCoreApplication::organizationName().isEmpty())
        return nullptr;
    return std::make_unique<QSettings>();
}

// The visible main form beside which the monitor opens: the active window, else the first
// visible top-level main window that is no monitor.
QWidget* MainFormOf(const QWidget* Monitor)
{
    // Null while no window of this program is active, for example when the user is in another
    // program. The search through the top-level windows then decides.
    QWidget* active = QApplication::activeWindow();
    if (active && active != Monitor && !qobject_cast<TfrmFitnessMonitor*>(active))
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != Monitor && widget->isVisible() && qobject_cast<QMainWindow*>(widget) &&
            !qobject_cast<TfrmFitnessMonitor*>(widget))
            return widget;
    // Place takes null to mean that there is nothing to stand beside, and uses the screen's
    // corner.
    return nullptr;
}

QString ToQString(const std::string& text)
{
    return QString::fromStdString(text);
}

// File errors read as one sentence: what could not be done to which file, and why. The reasons
// of the output rules are clauses about the file ("is read-only", "its folder ... doesn't
// exist") or the system's own text.
[[noreturn]] void FailFile(const QString& FileName, const QString& Reason)
{
    // Closing dots and exclamation marks go because the message below adds its own full stop.
    QString clause = Reason.trimmed();
    while (clause.endsWith(QLatin1Char('.')) || clause.endsWith(QLatin1Char('!')))
        clause.chop(1);
    // "is read-only" becomes "the file is read-only", and "Permission denied" becomes "permission
    // denied". A text such as "I/O error" keeps its capital, since its second character is no
    // lower-case letter.
    if (clause.startsWith(QLatin1String("is ")))
        clause.prepend(QLatin1String("the file "));
    else if (clause.size() > 1 && clause.at(0).isUpper() && clause.at(1).isLower())
        clause[0] = clause.at(0).toLower();
    // A reason that was empty, or nothing but full stops, would leave the sentence without an end.
    if (clause.isEmpty())
        clause = QStringLiteral("the data could not be written");
    Fail(Format("Cannot create file \"%s\": %s.", {FileName.toStdString(), clause.toStdString()}));
}

// Renders into memory first, then writes by the rules of output files: a regular file is
// replaced only when everything was written and keeps its mode, a link is written through, a
// FIFO or a device directly.
template <typename Write>
void WriteFileSafely(const QString& FileName, Write write)
{
    const std::string path = FileName.toStdString();
    std::string error;
    // Checked before rendering, so a target that can't be written fails early. FailFile does not
    // return, so the lines below run only when the check has passed.
    if (!CheckOutputFile(path, error))
        FailFile(FileName, QString::fromStdString(error));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed rendering ends here, before the target file has been touched.
    if (!write(buffer))
        FailFile(FileName, buffer.errorString());
    buffer.close();
    // The size is passed along with the data because a PNG contains zero bytes, at which a string
    // built from the pointer alone would end.
    if (!WriteOutputFile(path, std::string(bytes.constData(), static_cast<size_t>(bytes.size())), error))
        FailFile(FileName, QString::fromStdString(error));
}

// The shared set-up of the charts. Series and axes are left to the callers, since they differ from
// chart to chart.
TZoomChartView* CreateChartView(const QString& Name, QWidget* Parent)
{
    auto* chart = new QChart;
    chart->setTitle(QString());
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    auto* view = new TZoomChartView(chart, Parent);
    view->setObjectName(Name);
    // Aliased, as desktop charts are drawn: smoothing every line cost a good part of each frame.
    view->setRenderHint(QPainter::Antialiasing, false);
    return view;
}

// The chart owns the series once it is added. A series can be attached only to an axis of the same
// chart, so callers add the series, then the axes, and attach them last.
QLineSeries* AddSeries(QChart* Chart, const QString& Name, const QColor& Color, int Width,
                       Qt::PenStyle Style = Qt::SolidLine)
{
    auto* series = new QLineSeries;
    series->setName(Name);
    QPen pen(Color);
    pen.setWidth(Width);
    pen.setStyle(Style);
    // The series is painted segment by segment: square caps would overlap into dots.
    pen.setCapStyle(Qt::FlatCap);
    series->setPen(pen);
    Chart->addSeries(series);
    return series;
}

// The automatic maximum of an axis: the next of 1, 2, 3 and 5 times a power of ten, so that a
// growing curve changes the axis (and lays the chart out anew) a few times only.
double RoundMaximum(double Value)
{
    // Written as "not greater than zero" so that NaN is caught as well. Zero, negative and
    // infinite values also give 1, since their logarithm gives no usable power of ten.
    if (!(Value > 0) || !std::isfinite(Value))
        return 1;
    // For 42 the logarithm is about 1.6, its floor 1 and the magnitude 10. The loop tries 10, 20
    // and 30 and returns 50.
    const double magnitude = std::pow(10.0, std::floor(std::log10(Value)));
    for (const double step : {1.0, 2.0, 3.0, 5.0})
        if (step * magnitude >= Value)
            return step * magnitude;
    // Reached when the leading part is above 5: 70 has magnitude 10, 50 is too small, and the
    // result is 100.
    return 10 * magnitude;
}

// The layout's widgets in a frameless area that scrolls where the window is smaller than they
// are: horizontally only, unless Vertical.
QScrollArea* Scrolled(QLayout* Layout, QWidget* Parent, bool Vertical)
{
    // The layout must be complete when it is passed in, because the fixed height below is measured
    // from its content.
    auto* area = new QScrollArea(Parent);
    area->setFrameShape(QFrame::NoFrame);
    // The content fills the area while there is room, and is scrolled once the area is smaller
    // than the content's minimum.
    area->setWidgetResizable(true);
    auto* content = new QWidget(area);
    // Setting the layout also makes content the parent of its widgets, although the callers
    // created them as children of the page.
    content->setLayout(Layout);
    area->setWidget(content);
    if (!Vertical) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The height includes that of the horizontal scroll bar. With the vertical bar switched
        // off, a bar appearing at the bottom would otherwise hide part of the content with no way
        // to reach it.
        area->setMinimumHeight(content->sizeHint().height() + area->horizontalScrollBar()->sizeHint().height());
        area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    return area;
}

QPlainTextEdit* CreateMemo(const QString& Name, QWidget* Parent)
{
    auto* memo = new QPlainTextEdit(Parent);
    memo->setObjectName(Name);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    memo->setFont(font);
    // Tab stops lie 12 characters apart. The distance is in pixels of this font, so it has to be
    // set again if the memo's font ever changes.
    memo->setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * 12);
    return memo;
}

} // namespace

// The order of the steps matters. The actions come first because the report tab puts one of them
// on its button, and the tabs and the lower chart must exist before the splitter takes them and
// before the line adapters are built on their memos.
TfrmFitnessMonitor::TfrmFitnessMonitor(QWidget* parent) : QMainWindow(parent)
{
    // Given a parent, the monitor is a part of that window; a main window is a window of its own
    // whatever its parent otherwise.
    if (parent)
        setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("frmFitnessMonitor"));
    setWindowTitle(QStringLiteral("Cladogen : Fitness Monitor"));
    // The program ends with its main form, not with this window.
    setAttribute(Qt::WA_QuitOnClose, false);

    CreateActions();

    PageControl = new QTabWidget;
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->addTab(CreateSuccessTab(), QStringLiteral("Cumulative successrate"));
    PageControl->addTab(CreateSpreadTab(), QStringLiteral("Fitness spread"));
    PageControl->addTab(CreateReportTab(), QStringLiteral("Report"));
    PageControl->addTab(CreateHistogramTab(), QStringLiteral("Histogram"));
    PageControl->addTab(CreateChampViewTab(), QStringLiteral("ChampView"));
    PageControl->addTab(CreateChampCodeTab(), QStringLiteral("ChampCode"));
    // Connected after the tabs are in place, because adding the first tab to a QTabWidget already
    // emits currentChanged, while the rest of the window does not exist yet.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        // Between runs the spread is drawn at once; during a run the next generation draws it.
        if (index == pgFitnessSpread && Population && !Population->Running && !Population->Genotypes.Empty())
            Guarded([this] { ShowFitnessSpread(); });
        // What the tab missed while it was hidden.
        PaintSoon();
    });

    CreateGenerationChart();
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(PageControl);
    splitter->addWidget(Chart_GenerationFitness);
    // When the window grows, the tabs and the chart share the extra height 3 to 2. The sizes set
    // below are the starting heights.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({470, 290});
    Chart_GenerationFitness->setMinimumHeight(200);
    setCentralWidget(splitter);

    // The unique_ptr members own the line adapters and the canvas. ChampionListing and
    // ChampionCanvas merely borrow them, so these members must not be reset while those pointers
    // are in use.
    historyLines_ = std::make_unique<TQtLines>(Memo_History);
    histogramLines_ = std::make_unique<TQtLines>(Memo_Histogram);
    champCodeLines_ = std::make_unique<TQtLines>(Memo_ChampCode);
    BindLines(*historyLines_, *histogramLines_);
    ChampionListing = champCodeLines_.get();
    // It has the size of the picture but is not winnerCanvas_, so drawing on ChampionCanvas leaves
    // the picture on screen alone. RedrawChampion paints that one.
    layoutCanvas_ = std::make_unique<TNullCanvas>(WinnerViewWidth, WinnerViewHeight);
    ChampionCanvas = layoutCanvas_.get();

    PageControl->setCurrentIndex(pgCumSuccess);
    resize(WantedSize);
}

// A window that is already hidden stored its place in hideEvent. A visible one must do so here,
// because once this destructor has finished, events no longer reach this class's hideEvent.
TfrmFitnessMonitor::~TfrmFitnessMonitor()
{
    // The program ends with the monitor still open: where it is now is where it opens next time.
    if (isVisible())
        RememberPlace();
}

void TfrmFitnessMonitor::CreateActions()
{
    // The window is the parent of the actions and deletes them, so the members are plain pointers.
    auto action = [this](const char* name, const char* caption) {
        auto* result = new QAction(QString::fromUtf8(caption), this);
        result->setObjectName(QString::fromUtf8(name));
        return result;
    };
    Action_Close = action("Action_Close", "&Close");
    Action_CreateHistogram = action("Action_CreateHistogram", "Create &histogram");
    Action_StopRun = action("Action_StopRun", "Sto&p run");
    Action_StartRun = action("Action_StartRun", "&Start run");
    Action_SaveReport = action("Action_SaveReport", "Save Report &As...");
    Action_AboutQuillwort = action("Action_AboutQuillwort", "About Quillwort");
    Action_SaveChampion = action("Action_SaveChampion", "Save Champion As...");
    Action_SavePicture = action("Action_SavePicture", "Save Picture As...");
    // RunningChanged turns stopping on and starting off together, and back again after the run.
    // Saving a champion stays off until ShowChampion has received one.
    Action_StopRun->setEnabled(false);
    Action_SaveChampion->setEnabled(false);

    // Every handler is wrapped in GuardedSlot because commands such as saving can end in Fail, and
    // an error must not leave a slot and run into Qt's event loop.
    connect(Action_Close, &QAction::triggered, this, GuardedSlot([this] { Action_CloseExecute(); }));
    connect(Action_CreateHistogram, &QAction::triggered, this,
            GuardedSlot([this] { Action_CreateHistogramExecute(); }));
    connect(Action_StopRun, &QAction::triggered, this, GuardedSlot([this] { Action_StopRunExecute(); }));
    connect(Action_StartRun, &QAction::triggered, this, GuardedSlot([this] { Action_StartRunExecute(); }));
    connect(Action_SaveReport, &QAction::triggered, this, GuardedSlot([this] { Action_SaveReportAccept(); }));
    connect(Action_AboutQuillwort, &QAction::triggered, this,
            GuardedSlot([this] { Action_AboutQuillwortExecute(); }));
    connect(Action_SaveChampion, &QAction::triggered, this, GuardedSlot([this] { Action_SaveChampionExecute(); }));
    connect(Action_SavePicture, &QAction::triggered, this, GuardedSlot([this] { Action_SavePictureExecute(); }));

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    file->addAction(Action_SaveReport);
    file->addSeparator();
    file->addAction(Action_Close);
    file->addSeparator();
    file->addAction(Action_SaveChampion);
    file->addAction(Action_SavePicture);
    QMenu* evolution = menuBar()->addMenu(QStringLiteral("&Evolution"));
    evolution->setObjectName(QStringLiteral("Evolution1"));
    evolution->addAction(Action_StartRun);
    evolution->addAction(Action_StopRun);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    help->addAction(Action_AboutQuillwort);

    // The tool bar holds the same QAction objects as the menu, so one setEnabled changes both
    // places.
    QToolBar* toolBar = addToolBar(QStringLiteral("ToolBar1"));
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setMovable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBar->addAction(Action_StartRun);
    toolBar->addSeparator();
    toolBar->addAction(Action_StopRun);
}

QWidget* TfrmFitnessMonitor::CreateSuccessTab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    Chart_CumSuccess = CreateChartView(QStringLiteral("Chart_CumSuccess"), page);
    QChart* chart = Chart_CumSuccess->chart();
    chart->legend()->hide();
    cumulativeSeries_ = AddSeries(chart, QStringLiteral("Cumulative successrate"), QColor(0x00, 0x80, 0x40), 2);
    cumulativeAxis_ = Chart_CumSuccess->AddAxis(Qt::AlignBottom, 0, 25, QStringLiteral("Generation"), true);
    // The range goes a little beyond 0 and 100 so that a curve lying at either limit is not drawn
    // on the edge of the plot.
    QValueAxis* percent = Chart_CumSuccess->AddAxis(Qt::AlignLeft, -5, 105, QStringLiteral("Success rate %"));
    cumulativeSeries_->attachAxis(cumulativeAxis_);
    cumulativeSeries_->attachAxis(percent);
    layout->addWidget(Chart_CumSuccess, 1);

    struct TField {
        const char* caption;
        TMonitorLabel label;
        const char* name;
    };
    // Two rows of up to five figures. The entry without a caption fills the unused last place, and
    // the loop skips it.
    const TField rows[2][5] = {
        {{"Runs completed", TMonitorLabel::Runs, "Label_Runs"},
         {"| Hits", TMonitorLabel::Hits, "Label_Hits"},
         {"| Hit%", TMonitorLabel::HitPercentage, "Label_HitPercentage"},
         {"| Generation ", TMonitorLabel::Generation, "Label_Generation"},
         {"| Avg. win gen", TMonitorLabel::AvgWinGeneration, "Label_AvgWinGeneration"}},
        {{"Species", TMonitorLabel::SpeciesCount, "Label_SpeciesCount"},
         {"| MRel", TMonitorLabel::MinRelatedness, "Label_MinRelatedness"},
         {"| PopSize", TMonitorLabel::PopulationSize, "Label_PopulationSize"},
         {"| Avg. evals", TMonitorLabel::AverageEvalsPerWin, "Label_AverageEvalsPerWin"},
         {nullptr, TMonitorLabel::Runs, nullptr}},
    };
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 5; ++column) {
            const TField& field = rows[row][column];
            // Skipping the filler also keeps its TMonitorLabel::Runs from replacing the real label
            // for the runs in valueLabels_.
            if (!field.caption)
                continue;
            grid->addWidget(new QLabel(QString::fromUtf8(field.caption), page), row, 2 * column);
            auto* value = new QLabel(ToQString(LabelText(field.label)), page);
            value->setObjectName(QString::fromUtf8(field.name));
            QFont bold = value->font();
            bold.setBold(true);
            value->setFont(bold);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // A floor on the column, not on the label: a label's own minimum is its whole text,
            // so a narrow window scrolls the figures instead of cutting their first digits off.
            grid->setColumnMinimumWidth(2 * column + 1, value->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
            grid->addWidget(value, row, 2 * column + 1);
            // Stored under the label's enum value, from which PaintLabels gets back to the
            // TMonitorLabel. It uses the pointer without a check, so a new TMonitorLabel needs an
            // entry in the table above.
            valueLabels_[static_cast<size_t>(field.label)] = value;
        }
    // Five figures of two columns each, caption and value, fill columns 0 to 9. The empty column
    // 10 takes the spare width and keeps them together on the left. A sixth figure in a row would
    // need this index moved to 12.
    grid->setColumnStretch(10, 1);
    // A narrow window scrolls the figures rather than growing past the screen.
    layout->addWidget(Scrolled(grid, page, false));
    return page;
}

QWidget* TfrmFitnessMonitor::CreateSpreadTab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    Chart_FitnessLine = CreateChartView(QStringLiteral("Chart_FitnessLine"), page);
    QChart* chart = Chart_FitnessLine->chart();
    chart->legend()->hide();
    spreadSeries_ = AddSeries(chart, QStringLiteral("Fitness"), Qt::red, 2);
    // Species show only as the colours of the points.
    spreadSeries_->setPointsVisible(true);
    spreadSeries_->setMarkerSize(4);
    // The horizontal position is the genotype's index, counted from 0. The range here is a start
    // value that PaintFitnessSpread replaces.
    spreadIndexAxis_ = Chart_FitnessLine->AddAxis(Qt::AlignBottom, 0, 1, QStringLiteral("Genotype"), true);
    spreadFitnessAxis_ = Chart_FitnessLine->AddAxis(Qt::AlignLeft, 0, 100, QStringLiteral("Fitness"));
    spreadFitnessAxis_->setLineVisible(false);
    spreadSeries_->attachAxis(spreadIndexAxis_);
    spreadSeries_->attachAxis(spreadFitnessAxis_);
    layout->addWidget(Chart_FitnessLine);
    return page;
}

QWidget* TfrmFitnessMonitor::CreateReportTab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    Memo_History = CreateMemo(QStringLiteral("Memo_History"), page);
    Memo_History->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_History->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo_History, 1);
    auto* button = new QToolButton(page);
    button->setObjectName(QStringLiteral("Button_CreateHistogram"));
    // The default action supplies the button's text, enabled state and click, so the button needs
    // no connection of its own.
    button->setDefaultAction(Action_CreateHistogram);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(false);
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch(1);
    layout->addLayout(row);
    return page;
}

QWidget* TfrmFitnessMonitor::CreateHistogramTab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    Memo_Histogram = CreateMemo(QStringLiteral("Memo_Histogram"), page);
    layout->addWidget(Memo_Histogram);
    return page;
}

QWidget* TfrmFitnessMonitor::CreateChampViewTab()
{
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout;
    // The image must have its final size before winnerCanvas_ is built on it.
    winnerImage_ = QImage(WinnerViewWidth, WinnerViewHeight, QImage::Format_RGB32);
    winnerImage_.fill(Qt::white);
    Image_WinnerView = new QLabel(page);
    Image_WinnerView->setObjectName(QStringLiteral("Image_WinnerView"));
    Image_WinnerView->setFixedSize(WinnerViewWidth, WinnerViewHeight);
    Image_WinnerView->setPixmap(QPixmap::fromImage(winnerImage_));
    // The label shows a pixmap, which is a copy of the image, so drawing into winnerImage_ becomes
    // visible only when this callback copies it again.
    winnerCanvas_ = std::make_unique<TQtCanvas>(
        winnerImage_, [this] { Image_WinnerView->setPixmap(QPixmap::fromImage(winnerImage_)); });
    layout->addWidget(Image_WinnerView, 0, Qt::AlignLeft | Qt::AlignTop);

    // The pointer to member tells the shared lambda which display flag a box controls. A click
    // redraws at once rather than through PaintSoon, and does no more than set the flag while
    // there is no champion.
    auto checkBox = [this, page](const char* name, const char* caption, bool TFitnessMonitor::*flag) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), page);
        box->setObjectName(QString::fromUtf8(name));
        connect(box, &QCheckBox::toggled, this, [this, flag](bool checked) {
            this->*flag = checked;
            Guarded([this] { RedrawChampion(); });
        });
        return box;
    };
    CheckBox_ShowNodeNumbers =
        checkBox("CheckBox_ShowNodeNumbers", "Show Node Numbers", &TFitnessMonitor::ShowNodeNumbers);
    CheckBox_ShowConnectNumbers =
        checkBox("CheckBox_ShowConnectNumbers", "Show Connect Numbers", &TFitnessMonitor::ShowConnectNumbers);
    CheckBox_ShowValues = checkBox("CheckBox_ShowValues", "Show Values", &TFitnessMonitor::ShowValues);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(CheckBox_ShowNodeNumbers);
    boxes->addWidget(CheckBox_ShowConnectNumbers);
    boxes->addWidget(CheckBox_ShowValues);
    boxes->addStretch(1);
    layout->addLayout(boxes);
    layout->addStretch(1);
    // The picture keeps its size; a low window scrolls it.
    outer->addWidget(Scrolled(layout, page, true));
    return page;
}

QWidget* TfrmFitnessMonitor::CreateChampCodeTab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    Memo_ChampCode = CreateMemo(QStringLiteral("Memo_ChampCode"), page);
    layout->addWidget(Memo_ChampCode);
    return page;
}

void TfrmFitnessMonitor::CreateGenerationChart()
{
    // Created without a parent: the constructor adds it to the splitter, which then owns it.
    Chart_GenerationFitness = CreateChartView(QStringLiteral("Chart_GenerationFitness"), nullptr);
    QChart* chart = Chart_GenerationFitness->chart();
    chart->legend()->setAlignment(Qt::AlignRight);
    // The order of the four series is fixed. pendingPoints_ uses the same indices, and both the
    // loop below and PaintGenerationChart treat 0 and 1 as fitness and 2 and 3 as size.
    generationSeries_[0] = AddSeries(chart, QStringLiteral("Best fitness"), QColor(0x00, 0x00, 0x80), 2);
    // The averages are dashed: in the legend too, which tells them from the bests of their colour.
    generationSeries_[1] = AddSeries(chart, QStringLiteral("Av. Fitness"), QColor(0x00, 0x00, 0x80), 1, Qt::DashLine);
    generationSeries_[2] = AddSeries(chart, QStringLiteral("Size of best"), Qt::red, 2);
    generationSeries_[3] = AddSeries(chart, QStringLiteral("Av. size"), Qt::red, 1, Qt::DashLine);
    // Each legend marker is a stretch of its series' line, width and dashes as drawn.
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    generationAxis_ = Chart_GenerationFitness->AddAxis(Qt::AlignBottom, 0, 65, QStringLiteral("Generation"), true);
    fitnessAxis_ = Chart_GenerationFitness->AddAxis(Qt::AlignLeft, 0, 100, QStringLiteral("Fitness"));
    sizeAxis_ = Chart_GenerationFitness->AddAxis(Qt::AlignRight, 0, 1, QStringLiteral("Size"), true);
    for (size_t i = 0; i < generationSeries_.size(); ++i) {
        generationSeries_[i]->attachAxis(generationAxis_);
        generationSeries_[i]->attachAxis(i < 2 ? fitnessAxis_ : sizeAxis_);
    }
}

// MainFrame includes the main form's frame, while the result is the monitor's geometry without its
// own frame, whose widths are in Frame. Covers comes back true when neither side of the main form
// has Minimum's width free. QRect's right() and bottom() are the last pixel inside, hence the ones
// added below.
QRect PlaceBeside(const QRect& MainFrame, const QSize& Wanted, const QSize& Minimum, const QRect& Screen,
                  const QMargins& Frame, bool& Covers)
{
    const int sides = Frame.left() + Frame.right();
    // At least 1, so that a screen lower than the window's frame still gives a valid rectangle.
    const int height = std::max(std::min(Wanted.height(), Screen.height() - Frame.top() - Frame.bottom()), 1);
    const int right = Screen.right() - MainFrame.right() - sides;
    const int left = MainFrame.left() - Screen.left() - sides;
    int width = Wanted.width();
    int x = 0;
    Covers = false;
    // On a screen of 0 to 1919 with a main form ending at 999 and side frames of 8, 1919 - 999 -
    // 16 = 904 pixels are free. The wanted 780 fit, and x is 999 + 1 + 8 = 1008, so the frame
    // starts at 1000, right next to the main form.
    if (right >= Minimum.width()) {
        width = std::min(width, right);
        x = MainFrame.right() + 1 + Frame.left();
    } else if (left >= Minimum.width()) {
        // With the same frames and a main form starting at 1000, 984 pixels are free on the left.
        // The width stays 780 and x is 1000 - 8 - 780 = 212, so the monitor's frame ends where the
        // main form begins.
        width = std::min(width, left);
        x = MainFrame.left() - Frame.right() - width;
    } else {
        // No side has room, so the window stands at the screen's right edge: x is 1919 + 1 - 8 -
        // 780 = 1132 on the same screen. It may then lie over the main form.
        width = std::min(width, Screen.width() - sides);
        x = Screen.right() + 1 - Frame.right() - width;
        Covers = true;
    }
    // Level with the main form where the screen allows, else as high as it must.
    const int top = Screen.top() + Frame.top();
    const int bottom = Screen.bottom() + 1 - Frame.bottom() - height;
    // The maximum is applied last, so the upper limit wins and the title bar stays on the screen
    // even when the window hardly fits.
    const int y = std::max(top, std::min(MainFrame.top() + Frame.top(), bottom));
    return QRect(x, y, width, height);
}

void TfrmFitnessMonitor::Show()
{
    // Inside another window, its layout places it.
    if (!isWindow()) {
        show();
        return;
    }
    bool covers = false;
    const QWidget* mainForm = MainFormOf(this);
    // Placed on the first call only. Later calls leave the window where the user has moved it, and
    // covers stays false, so the monitor then comes up in front.
    if (!placed_) {
        placed_ = true;
        covers = Place(mainForm);
    }
    show();
    raise();
    // Without room beside it, the monitor opens below the main form rather than over it.
    if (covers && mainForm) {
        const_cast<QWidget*>(mainForm)->raise();
        const_cast<QWidget*>(mainForm)->activateWindow();
    }
}

// Returns true when the window had to be put over the main form, which tells Show to bring the
// main form back to the front.
bool TfrmFitnessMonitor::Place(const QWidget* MainForm)
{
    if (const auto settings = ProgramSettings()) {
        const QByteArray geometry = settings->value(QLatin1String(GeometryKey)).toByteArray();
        // restoreGeometry refuses data it can't read, and the default placement below then
        // applies. A restored place may belong to a screen that is gone or smaller now, so it is
        // corrected. It returns false even if it overlaps the main form, since it is where the
        // window last was.
        if (!geometry.isEmpty() && restoreGeometry(geometry)) {
            KeepOnScreen(this);
            return false;
        }
    }
    const QRect screen = MainForm ? AvailableScreen(MainForm) : AvailableScreen(this);
    // geometry() leaves the window frame out, so it is added. Without a main form, the empty
    // rectangle at the screen's corner makes PlaceBeside put the monitor at the top left, as if
    // beside a form of no width.
    const QRect mainFrame =
        MainForm ? MainForm->geometry().marginsAdded(WindowFrame(MainForm)) : QRect(screen.topLeft(), QSize(0, 0));
    bool covers = false;
    const QSize minimum = MinimumSize.boundedTo(screen.size());
    setGeometry(PlaceBeside(mainFrame, WantedSize, minimum, screen, WindowFrame(this), covers));
    return covers && MainForm;
}

void TfrmFitnessMonitor::RememberPlace() const
{
    // Inside another window the layout decides the position, so there is none worth keeping.
    if (!isWindow())
        return;
    if (const auto settings = ProgramSettings())
        settings->setValue(QLatin1String(GeometryKey), saveGeometry());
}

// Closing the window and Action_Close both hide it, so both store its place here.
void TfrmFitnessMonitor::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    RememberPlace();
}

std::string TfrmFitnessMonitor::DateTimeText() const
{
    // The format follows the user's locale, so the text is meant for reading and not for parsing.
    return QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toStdString();
}

void TfrmFitnessMonitor::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Paint does nothing while the window is hidden, so whatever has collected since then is drawn
    // now.
    PaintSoon();
}

void TfrmFitnessMonitor::Paint()
{
    // Returns before any flag or pending point is cleared, so nothing is lost while the window is
    // hidden.
    if (!isVisible())
        return;
    // The generation chart stands below the tabs and is on show whichever tab is chosen.
    PaintGenerationChart();
    PaintPage(PageControl->currentIndex());
}

// The report, histogram and champion code tabs need no case here: they are text memos that Qt
// repaints itself.
void TfrmFitnessMonitor::PaintPage(int Page)
{
    switch (Page) {
    case pgCumSuccess:
        PaintLabels();
        PaintCumulativeSuccess();
        break;
    case pgFitnessSpread: PaintFitnessSpread(); break;
    case pgChampView:
        if (championChanged_)
            RedrawChampion();
        break;
    default: break;
    }
}

// The text is not kept. PaintLabels asks for the current one when it draws, so a figure that
// changes many times between two paints costs one update.
void TfrmFitnessMonitor::LabelChanged(TMonitorLabel Label, const std::string& /*Text*/)
{
    labelsChanged_[static_cast<size_t>(Label)] = true;
    PaintSoon();
}

void TfrmFitnessMonitor::PaintLabels()
{
    for (size_t i = 0; i < valueLabels_.size(); ++i)
        if (labelsChanged_[i]) {
            labelsChanged_[i] = false;
            valueLabels_[i]->setText(ToQString(LabelText(static_cast<TMonitorLabel>(i))));
        }
}

void TfrmFitnessMonitor::RunningChanged(bool Value)
{
    // Stays true after the run has ended, until ResetStatistics clears it. The report and
    // histogram commands use it to tell whether there is anything to show.
    if (Value)
        runBegun_ = true;
    Action_StopRun->setEnabled(Value);
    Action_StartRun->setEnabled(!Value);
    if (!Value)
        PaintNowIfDue();
}

// Both fitness axes get the same range, so a height means the same fitness in either chart.
void TfrmFitnessMonitor::TargetFitnessChanged(double Value)
{
    Chart_GenerationFitness->SetDefaultRange(fitnessAxis_, 0, Value);
    Chart_FitnessLine->SetDefaultRange(spreadFitnessAxis_, 0, Value);
}

// Besides the base class's reset, the report and histogram commands refuse again until the next
// run begins, and the next paint works out the size axis afresh.
void TfrmFitnessMonitor::ResetStatistics()
{
    TFitnessMonitor::ResetStatistics();
    runBegun_ = false;
    sizeAxisReset_ = true;
    PaintSoon();
}

// Points not yet drawn belong to the old curves and are dropped at once. Points that arrive
// between this call and the next paint belong to the new ones and survive, because the paint
// empties the series before it appends.
void TfrmFitnessMonitor::GenerationCurvesCleared()
{
    for (auto& points : pendingPoints_)
        points.clear();
    curvesCleared_ = true;
    PaintSoon();
}

void TfrmFitnessMonitor::GenerationAxisChanged(int /*Maximum*/)
{
    // The new maximum is not stored: PaintGenerationChart reads GenerationAxisMaximum() itself.
    PaintSoon();
}

void TfrmFitnessMonitor::GenerationPointsAdded(int Generation, double BestFitness, double AverageFitness,
                                               double SizeOfBest, double AverageSize)
{
    // The indices are those of generationSeries_: best fitness, average fitness, size of best,
    // average size.
    pendingPoints_[0].append(QPointF(Generation, BestFitness));
    pendingPoints_[1].append(QPointF(Generation, AverageFitness));
    pendingPoints_[2].append(QPointF(Generation, SizeOfBest));
    pendingPoints_[3].append(QPointF(Generation, AverageSize));
    PaintSoon();
}

// A chart series rebuilds its whole path for every change: its points come in batches.
void TfrmFitnessMonitor::PaintGenerationChart()
{
    // A new run's curves start afresh, and so does the size axis: it fits the largest size of
    // the run on screen, rounded up so that a growing curve moves it a few times only.
    const bool cleared = curvesCleared_;
    // Clearing must come before the appending below, or the new run's first points would vanish
    // with the old curves.
    if (cleared) {
        curvesCleared_ = false;
        for (QLineSeries* series : generationSeries_)
            series->clear();
        largestSize_ = 0;
    }
    if (sizeAxisReset_) {
        sizeAxisReset_ = false;
        largestSize_ = 0;
    }
    Chart_GenerationFitness->SetDefaultRange(generationAxis_, 0, GenerationAxisMaximum());
    double largest = largestSize_;
    for (size_t i = 0; i < generationSeries_.size(); ++i) {
        if (pendingPoints_[i].isEmpty())
            continue;
        // The size series alone count here. The fitness axis has its range from
        // TargetFitnessChanged.
        if (i >= 2)
            for (const QPointF& point : pendingPoints_[i])
                largest = std::max(largest, point.y());
        generationSeries_[i]->append(pendingPoints_[i]);
        pendingPoints_[i].clear();
    }
    // The size axis keeps its minimum and grows with the largest size of the run.
    if (largest > largestSize_ || largestSize_ == 0) {
        // Also reached with a largest size of 0, so that after a reset the axis returns to 0 to 1
        // even before a new point has come.
        largestSize_ = largest;
        // The 5 percent keep the curve off the top edge. A size of 19 gives 19.95 and an axis to
        // 20, 20 gives 21 and an axis to 30, and 29 gives 30.45 and an axis to 50.
        Chart_GenerationFitness->SetDefaultRange(sizeAxis_, 0, RoundMaximum(largestSize_ * 1.05));
    }
}

void TfrmFitnessMonitor::CumulativeSuccessChanged()
{
    cumulativeChanged_ = true;
    PaintSoon();
}

void TfrmFitnessMonitor::PaintCumulativeSuccess()
{
    if (!cumulativeChanged_)
        return;
    cumulativeChanged_ = false;
    Chart_CumSuccess->SetDefaultRange(cumulativeAxis_, 0, CumulativeSuccessAxisMaximum());
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(CumulativeSuccess().size()));
    for (const TChartPoint& point : CumulativeSuccess())
        points.append(QPointF(point.X, point.Y));
    // Replacing the whole list is one change to the series, where appending the points singly
    // would rebuild its path for each of them.
    cumulativeSeries_->replace(points);
}

bool TfrmFitnessMonitor::FitnessSpreadShowing() const
{
    return isVisible() && PageControl->currentIndex() == pgFitnessSpread;
}

// Population must be set, which the tab handler checks before it calls. The points are copied into
// spread_, so a later paint does not read genotypes that may have changed meanwhile.
void TfrmFitnessMonitor::ShowFitnessSpread()
{
    spread_ = FitnessSpreadPoints(*Population);
    spreadChanged_ = true;
    PaintSoon();
    Host().ProcessMessages();
}

void TfrmFitnessMonitor::PaintFitnessSpread()
{
    if (!spreadChanged_)
        return;
    spreadChanged_ = false;
    const std::vector<TSpreadPoint>& spread = spread_;
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(spread.size()));
    for (size_t i = 0; i < spread.size(); ++i)
        points.append(QPointF(static_cast<double>(i), spread[i].Fitness));
    // Colours are kept by point index, apart from the points. Left in place, an old colour would
    // show on a new genotype that has none.
    spreadSeries_->clearPointsConfiguration();
    spreadSeries_->replace(points);
    for (size_t i = 0; i < spread.size(); ++i)
        if (spread[i].HasColor)
            spreadSeries_->setPointConfiguration(static_cast<int>(i), QXYSeries::PointConfiguration::Color,
                                                 ReadableOnWhite(ToQColor(spread[i].Color)));
    // With 150 genotypes the axis runs from 0 to 149. With one or none it runs from 0 to 1, as an
    // axis needs some length. The size becomes a double before 1 is subtracted, so an empty spread
    // gives -1 and not a huge unsigned number.
    Chart_FitnessLine->SetDefaultRange(spreadIndexAxis_, 0, std::max<double>(1, static_cast<double>(spread.size()) - 1));
}

void TfrmFitnessMonitor::ShowChampion(TGenotype& Genotype)
{
    // Must run before the copy is made, because the positions and values copied below are those it
    // leaves in the genotype.
    TFitnessMonitor::ShowChampion(Genotype);
    // A copy with the layout and values just drawn: the genotype itself belongs to the caller.
    // Its genes come from the display pool, so that showing a champion never changes the run.
    TGenotypePtr copy = Genotype.CloneInto(CacheHandler());
    // The copy may stay on show longer than its species exists, so it keeps no pointer to it.
    copy->Species = nullptr;
    // Nodes are matched by index, which relies on the clone having them in the same order as the
    // original.
    for (int i = 0; i < copy->Nodes.Count(); ++i) {
        const TNode* source = Genotype.Nodes[i];
        TNode* node = copy->Nodes[i];
        node->DrawX = source->DrawX;
        node->Value = source->Value;
        node->OldValue = source->OldValue;
    }
    champion_ = std::move(copy);
    Action_SaveChampion->setEnabled(true);
    championChanged_ = true;
    PaintSoon();
}

void TfrmFitnessMonitor::RedrawChampion()
{
    // Without a champion the picture stays as it is, white from its creation.
    if (!champion_)
        return;
    // Cleared here rather than in PaintPage, so that a redraw by a check box also counts and the
    // next paint does not repeat it.
    championChanged_ = false;
    winnerCanvas_->Brush.Color = clWhite;
    // The image still holds the previous drawing, which would otherwise show through the new one.
    winnerCanvas_->FillRect(winnerCanvas_->ClipRect());
    PaintGenotype(*champion_, *winnerCanvas_, ShowNodeNumbers, ShowConnectNumbers, ShowValues);
    winnerCanvas_->Refresh();
}

void TfrmFitnessMonitor::Action_CloseExecute()
{
    // Hides the window without destroying it, so its curves and champion are still there when Show
    // is called again.
    hide();
}

void TfrmFitnessMonitor::Action_CreateHistogramExecute()
{
    if (!runBegun_) {
        Host().ShowMessage("There is no histogram to build yet: no run has been made since the statistics were reset.");
        return;
    }
    CreateHistogram();
}

void TfrmFitnessMonitor::Action_StopRunExecute()
{
    if (Population)
        Population->StopRun();
}

void TfrmFitnessMonitor::Action_StartRunExecute()
{
    if (Population)
        Population->StartRun(-1, true);
}

void TfrmFitnessMonitor::Action_AboutQuillwortExecute()
{
    Host().ShowMessage("Aboutbox goes here!");
}

// Returns an empty string when the user cancels, and the callers then save nothing.
QString TfrmFitnessMonitor::AskFileName(const QString& Title, const QStringList& Filters, const QString& Suffix)
{
    QFileDialog dialog(this, Title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(Filters);
    dialog.setDefaultSuffix(Suffix);
    // The suffix follows the chosen filter, so that "picture" becomes "picture.svg" under SVG.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        // From "SVG images (*.svg)" the part after "*." is "svg)", and cutting at the bracket
        // leaves "svg". This expects one pattern in a filter: with two, the second would end up in
        // the suffix.
        const qsizetype star = filter.indexOf(QLatin1String("*."));
        if (star >= 0)
            dialog.setDefaultSuffix(filter.mid(star + 2).section(QLatin1Char(')'), 0, 0));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void TfrmFitnessMonitor::Action_SaveReportAccept()
{
    if (!runBegun_ || History().Count() == 0) {
        Host().ShowMessage("There is no report to save yet: no run has been made since the statistics were reset.");
        return;
    }
    const QString fileName = AskFileName(QStringLiteral("Save Report As"), {QStringLiteral("Text files (*.txt)")},
                                         QStringLiteral("txt"));
    if (!fileName.isEmpty())
        SaveReport(fileName);
}

void TfrmFitnessMonitor::Action_SaveChampionExecute()
{
    const QString fileName = AskFileName(QStringLiteral("Save Champion As"),
                                         {QStringLiteral("Genotype files (*.TALMO)"), QStringLiteral("Genotype records (*.cgen)")},
                                         QStringLiteral("TALMO"));
    if (!fileName.isEmpty())
        SaveChampion(fileName);
}

void TfrmFitnessMonitor::Action_SavePictureExecute()
{
    const QString fileName = AskFileName(QStringLiteral("Save Picture As"),
                                         {QStringLiteral("PNG images (*.png)"), QStringLiteral("SVG images (*.svg)")},
                                         QStringLiteral("png"));
    if (!fileName.isEmpty())
        SavePicture(fileName);
}

void TfrmFitnessMonitor::SaveReport(const QString& FileName)
{
    // A short write returns false, and WriteFileSafely then reports the error without replacing
    // the file.
    WriteFileSafely(FileName, [this](QIODevice& file) {
        for (int i = 0; i < History().Count(); ++i) {
            const std::string line = History().Get(i) + "\n";
            if (file.write(line.data(), static_cast<qint64>(line.size())) != static_cast<qint64>(line.size()))
                return false;
        }
        return true;
    });
}

void TfrmFitnessMonitor::SaveChampion(const QString& FileName)
{
    // The action is disabled without a champion, but a direct call of this method has no such
    // protection.
    if (!champion_)
        Fail("There is no champion to save yet.");
    const std::string path = FileName.toStdString();
    // SaveToFile takes the path and writes the file itself, so WriteFileSafely can't be used. Its
    // check of the target is made here instead, which gives the same error sentence as the other
    // commands.
    TGenotype::CheckSaveFileName(path);
    if (std::string error; !CheckOutputFile(path, error))
        FailFile(FileName, QString::fromStdString(error));
    // Numbered from 1, as the stored genotype files are and as --save writes them: one genotype,
    // one file.
    champion_->SaveToFile(path, true);
}

void TfrmFitnessMonitor::SavePicture(const QString& FileName)
{
    // The suffix is compared in any case, and a name with any other suffix or none is written as
    // PNG.
    const bool svg = QFileInfo(FileName).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0;
    const int page = PageControl->currentIndex();
    // What is saved is what the screen will show next, hidden or not.
    PaintGenerationChart();
    // The painting steps are called directly because Paint would return at once for a hidden
    // window.
    PaintPage(page);
    if (page == pgChampView) {
        if (!svg) {
            // Drawing on the image must be finished before it is read for saving.
            winnerCanvas_->End();
            WriteFileSafely(FileName, [this](QIODevice& file) { return winnerImage_.save(&file, "PNG"); });
            return;
        }
        // The SVG is drawn anew from the champion, since winnerImage_ holds nothing but pixels.
        // Without a champion the file contains the background alone.
        TSvgCanvas canvas(WinnerViewWidth, WinnerViewHeight);
        canvas.FillRect(canvas.ClipRect());
        if (champion_)
            PaintGenotype(*champion_, canvas, ShowNodeNumbers, ShowConnectNumbers, ShowValues);
        const std::string text = canvas.Svg();
        WriteFileSafely(FileName, [&text](QIODevice& file) {
            return file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
        });
        return;
    }
    // The report, histogram and champion code tabs have no picture of their own, so the generation
    // chart below them is saved.
    QChartView* view = page == pgCumSuccess      ? Chart_CumSuccess
                       : page == pgFitnessSpread ? Chart_FitnessLine
                                                 : Chart_GenerationFitness;
    if (!svg) {
        WriteFileSafely(FileName, [view](QIODevice& file) { return view->grab().save(&file, "PNG"); });
        return;
    }
    WriteFileSafely(FileName, [view](QIODevice& file) {
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        // Size and view box are both the view's own size, so one unit in the file is one pixel of
        // the chart on screen.
        generator.setSize(view->size());
        generator.setViewBox(QRect(QPoint(0, 0), view->size()));
        generator.setTitle(QStringLiteral("Cladogen"));
        QPainter painter;
        if (!painter.begin(&generator))
            return false;
        view->render(&painter);
        // Ending the painter makes the generator write out the document. It has to happen before
        // the buffer is closed, and its failure counts as a failed save.
        return painter.end();
    });
}

namespace {

// Relative luminance of an sRGB colour as WCAG defines it: each channel is made linear first, then
// weighted. The weights add up to 1, so black gives 0 and white gives 1.
double Luminance(const QColor& Color)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(Color.redF()) + 0.7152 * linear(Color.greenF()) + 0.0722 * linear(Color.blueF());
}

} // namespace

// The WCAG contrast ratio with white, whose luminance is 1. White itself gives 1.05 / 1.05 = 1 and
// black gives 1.05 / 0.05 = 21, so a darker colour has a higher value.
double ContrastOnWhite(const QColor& Color)
{
    return 1.05 / (Luminance(Color) + 0.05);
}

QColor ReadableOnWhite(const QColor& Color)
{
    // A contrast of 3 means a luminance of at most 0.30. Pure red has 0.2126 and a contrast of
    // about 4, so it is returned unchanged, while pure yellow has 0.9278 and a contrast of about
    // 1.07 and is darkened.
    if (ContrastOnWhite(Color) >= 3)
        return Color;
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    Color.getHslF(&hue, &saturation, &lightness);
    QColor darker = Color;
    // Lightness falls in steps of 0.02 while hue and saturation stay, so the colour remains
    // recognisable: pure yellow goes from 0.5 to about 0.30. The loop ends at black at the latest.
    // Greys have a hue of -1, which fromHslF accepts.
    while (ContrastOnWhite(darker) < 3 && lightness > 0) {
        lightness = std::max(0.0f, lightness - 0.02f);
        darker = QColor::fromHslF(hue, saturation, lightness);
    }
    return darker;
}

void RegisterFitnessMonitorWindow()
{
    // Call this before a monitor is first asked for. The window is created without a parent, so it
    // is one of its own, and the population passed in is not used here, which is why the handlers
    // check Population before using it.
    SetFitnessMonitorFactory([](TNEATPopulation&) { return std::make_unique<TfrmFitnessMonitor>(); });
}

} // namespace cladogen
