/*
 * Drives the fitness monitor window through Qt Test, both on its own and attached to populations
 * that evolve XOR for a few generations. One host serves the whole class: it diverts messages into
 * a list the tests inspect, and the registered factory lets a population create its own window.
 * Widgets are looked up by object name, so those names are part of what is tested. The window
 * fills its charts and texts with a delay and only where they are on view, so the tests paint a
 * frame or poll before they read a widget, while LabelText and History on the window give the
 * current figures at once.
 */
#include "core/errors.h"
#include "core/format.h"
#include "evolution/population.h"
#include "evolution/species.h"
#include "genome/genotype.h"
#include "monitor/monitor_factory.h"
#include "qt/fitness_monitor_window.h"
#include "qt/qt_host.h"
#include "qt/zoom_chart_view.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtTest>
#include <cmath>
#include <functional>
#include <memory>

using namespace cladogen;

namespace {

// An XOR population: a bias and two inputs, one output.
std::unique_ptr<TNEATPopulation> XorPopulation(int generations)
{
    auto population = std::make_unique<TNEATPopulation>();
    population->InputNodeCount = 3;
    population->OutputNodeCount = 1;
    population->PopulationSize = 40;
    population->GenerationsToRun = generations;
    // The best possible fitness is (4 - 0)² = 16, so a run counts as solved just below perfection.
    population->TargetFitness = 15.9;
    // Sums the error over the four input pairs and squares what is left of 4. A network that
    // always outputs 0 maps to 0.5, errs by 0.5 four times and scores (4 - 2)² = 4.
    population->OnCalculateFitness = [](TNEATPopulation&, TGenotype& genotype) {
        double errorSum = 0;
        for (int a = 0; a <= 1; ++a)
            for (int b = 0; b <= 1; ++b) {
                // Clears the values left by the previous pair, so the result does not depend on
                // the order of the cases.
                genotype.ResetValues();
                genotype.SetInputs({1.0, double(a), double(b)});
                genotype.Iterate();
                // (output + 1) / 2 maps the output range -1 to 1 onto 0 to 1, where the XOR
                // targets lie.
                errorSum += std::abs(((a ^ b) ? 1.0 : 0.0) - (genotype.GetOutput(0) + 1) / 2);
            }
        return (4 - errorSum) * (4 - errorSum);
    };
    return population;
}

// The population keeps ownership of the window. Gives null when there is no monitor or it is of
// another class.
TfrmFitnessMonitor* WindowOf(TNEATPopulation& population)
{
    return dynamic_cast<TfrmFitnessMonitor*>(population.FitnessMonitor.get());
}

// Finds a descendant by type and object name. When nothing matches it logs the name and returns
// null, so the log tells which component was asked for even if the caller goes on to use the
// pointer.
template <typename T>
T* Child(QObject* window, const char* name)
{
    T* child = window->findChild<T*>(QString::fromUtf8(name));
    if (!child)
        qWarning("missing component %s", name);
    return child;
}

// Keeps the chart's own order, which the tests rely on when they pick a curve by index, such as 0
// for the best fitness.
QList<QLineSeries*> SeriesOf(QObject* window, const char* chart)
{
    QList<QLineSeries*> result;
    for (QAbstractSeries* series : Child<QChartView>(window, chart)->chart()->series())
        result.append(qobject_cast<QLineSeries*>(series));
    return result;
}

// Filters by orientation first and then by the exact side, because the generation chart has two
// vertical axes, fitness on the left and size on the right. Anything but AlignBottom is looked for
// among the vertical axes; null means no axis on that side.
QValueAxis* AxisOf(QObject* window, const char* chart, Qt::Alignment alignment)
{
    const auto axes = Child<QChartView>(window, chart)->chart()->axes(alignment == Qt::AlignBottom ? Qt::Horizontal
                                                                                                   : Qt::Vertical);
    for (QAbstractAxis* axis : axes)
        if (axis->alignment() == alignment)
            return qobject_cast<QValueAxis*>(axis);
    return nullptr;
}

QString LabelText(QObject* window, const char* name)
{
    return Child<QLabel>(window, name)->text();
}

QAction* ActionOf(QObject* window, const char* name)
{
    return Child<QAction>(window, name);
}

// The tick labels of a chart's axes as laid out, in scene coordinates.
QList<QGraphicsTextItem*> AxisLabels(QChartView* view)
{
    QList<QGraphicsTextItem*> labels;
    // The filter also lets through axis titles and legend names, which are text items too; the
    // caller removes them by their text.
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible() &&
                                                                   text->parentItem() != nullptr)
            labels.append(text);
    return labels;
}

// Tells whether a picture has been drawn yet. An image without pixels counts as white, while a
// transparent pixel does not, since qRgb gives full opacity.
bool AllWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

} // namespace

// The test functions share the host and the message list but build their own windows and
// populations, so no window state passes from one to the next.
class FitnessMonitorWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TQtHost> host_;
    QStringList messages_;

private slots:
    // Runs once before the first test. The sink collects messages in place of showing them, so a
    // test can trigger an action that reports something and then check the text.
    void initTestCase()
    {
        host_ = std::make_unique<TQtHost>();
        host_->SetMessageSink([this](const std::string& text) { messages_.append(QString::fromStdString(text)); });
        RegisterFitnessMonitorWindow();
    }

    // Takes the factory away before the host goes, the reverse of the order in which they were set
    // up.
    void cleanupTestCase()
    {
        SetFitnessMonitorFactory({});
        host_.reset();
    }

    // Runs before each test function and each data row, so a count of messages covers only the
    // current one.
    void init() { messages_.clear(); }

    void componentsExistUnderTheirNames()
    {
        TfrmFitnessMonitor window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Cladogen : Fitness Monitor"));

        auto* pages = window.findChild<QTabWidget*>();
        QVERIFY(pages);
        const QStringList captions = {"Cumulative successrate", "Fitness spread", "Report",
                                      "Histogram", "ChampView", "ChampCode"};
        QCOMPARE(pages->count(), captions.size());
        for (int i = 0; i < pages->count(); ++i)
            QCOMPARE(pages->tabText(i), captions[i]);
        QCOMPARE(pages->currentIndex(), 0);

        // Searching from the page and not from the window proves that the component sits on that
        // tab.
        QVERIFY(Child<QChartView>(pages->widget(0), "Chart_CumSuccess"));
        QVERIFY(Child<QChartView>(pages->widget(1), "Chart_FitnessLine"));
        QVERIFY(Child<QPlainTextEdit>(pages->widget(2), "Memo_History"));
        QVERIFY(Child<QPlainTextEdit>(pages->widget(3), "Memo_Histogram"));
        QVERIFY(Child<QLabel>(pages->widget(4), "Image_WinnerView"));
        QVERIFY(Child<QPlainTextEdit>(pages->widget(5), "Memo_ChampCode"));
        QVERIFY(Child<QChartView>(&window, "Chart_GenerationFitness"));
        // The generation chart lies outside the tabs and so stays on view whichever tab is open.
        QVERIFY(!pages->isAncestorOf(Child<QChartView>(&window, "Chart_GenerationFitness")));

        auto* history = Child<QPlainTextEdit>(&window, "Memo_History");
        QVERIFY(history->isReadOnly());
        QCOMPARE(history->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(Child<QLabel>(&window, "Image_WinnerView")->size(), QSize(401, 321));

        const char* labels[] = {"Label_Runs", "Label_Hits", "Label_Generation", "Label_AvgWinGeneration",
                                "Label_SpeciesCount", "Label_MinRelatedness", "Label_PopulationSize",
                                "Label_AverageEvalsPerWin"};
        for (const char* name : labels) {
            QCOMPARE(LabelText(&window, name), QStringLiteral("0"));
            QVERIFY(Child<QLabel>(&window, name)->font().bold());
            QVERIFY(Child<QLabel>(&window, name)->alignment() & Qt::AlignRight);
        }
        // The user's separator from the start, the one every later percentage uses.
        QCOMPARE(LabelText(&window, "Label_HitPercentage"),
                 QStringLiteral("0") + QChar(DecimalSeparator()) + QStringLiteral("00%"));

        const std::pair<const char*, const char*> boxes[] = {{"CheckBox_ShowNodeNumbers", "Show Node Numbers"},
                                                             {"CheckBox_ShowConnectNumbers", "Show Connect Numbers"},
                                                             {"CheckBox_ShowValues", "Show Values"}};
        for (const auto& [name, caption] : boxes) {
            QCOMPARE(Child<QCheckBox>(&window, name)->text(), QString::fromUtf8(caption));
            QVERIFY(!Child<QCheckBox>(&window, name)->isChecked());
        }

        const std::pair<const char*, const char*> actions[] = {
            {"Action_Close", "&Close"},           {"Action_CreateHistogram", "Create &histogram"},
            {"Action_StopRun", "Sto&p run"},      {"Action_StartRun", "&Start run"},
            {"Action_SaveReport", "Save Report &As..."}, {"Action_AboutQuillwort", "About Quillwort"},
        };
        for (const auto& [name, caption] : actions)
            QCOMPARE(ActionOf(&window, name)->text(), QString::fromUtf8(caption));
        QVERIFY(!ActionOf(&window, "Action_StopRun")->isEnabled());
        QVERIFY(ActionOf(&window, "Action_StartRun")->isEnabled());

        QStringList menus;
        for (QAction* action : window.menuBar()->actions())
            menus.append(action->text());
        QCOMPARE(menus, (QStringList{"&File", "&Evolution", "&Help"}));
        QStringList file;
        // The first menu is File. Separators have no text, so they are written as dashes to check
        // their places as well.
        for (QAction* action : window.menuBar()->actions().constFirst()->menu()->actions())
            file.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(file, (QStringList{"Save Report &As...", "-", "&Close", "-", "Save Champion As...",
                                    "Save Picture As..."}));

        // Colour tells the quantity, navy for fitness and red for size, and width tells the best
        // from the average. The order fixed here is the one other tests index by.
        const auto generation = SeriesOf(&window, "Chart_GenerationFitness");
        QCOMPARE(generation.size(), 4);
        const QString names[] = {"Best fitness", "Av. Fitness", "Size of best", "Av. size"};
        const QColor colors[] = {QColor(0, 0, 128), QColor(0, 0, 128), QColor(255, 0, 0), QColor(255, 0, 0)};
        const int widths[] = {2, 1, 2, 1};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(generation[i]->name(), names[i]);
            QCOMPARE(generation[i]->pen().color(), colors[i]);
            QCOMPARE(generation[i]->pen().width(), widths[i]);
        }
        // These are the ranges of an empty window, before a run or a target fitness has set them.
        QCOMPARE(AxisOf(&window, "Chart_GenerationFitness", Qt::AlignBottom)->max(), 65.0);
        QCOMPARE(AxisOf(&window, "Chart_GenerationFitness", Qt::AlignLeft)->max(), 100.0);
        QVERIFY(Child<QChartView>(&window, "Chart_GenerationFitness")->chart()->legend()->isVisible());

        const auto cumulative = SeriesOf(&window, "Chart_CumSuccess");
        QCOMPARE(cumulative.size(), 1);
        QCOMPARE(cumulative[0]->name(), QStringLiteral("Cumulative successrate"));
        QCOMPARE(cumulative[0]->pen().color(), QColor(0x00, 0x80, 0x40));
        QCOMPARE(AxisOf(&window, "Chart_CumSuccess", Qt::AlignBottom)->max(), 25.0);
        QCOMPARE(AxisOf(&window, "Chart_CumSuccess", Qt::AlignLeft)->min(), -5.0);
        QCOMPARE(AxisOf(&window, "Chart_CumSuccess", Qt::AlignLeft)->max(), 105.0);
        QVERIFY(!Child<QChartView>(&window, "Chart_CumSuccess")->chart()->legend()->isVisible());

        const auto spread = SeriesOf(&window, "Chart_FitnessLine");
        QCOMPARE(spread.size(), 1);
        QCOMPARE(spread[0]->pen().color(), QColor(Qt::red));
        QCOMPARE(spread[0]->pen().width(), 2);
        QCOMPARE(AxisOf(&window, "Chart_FitnessLine", Qt::AlignLeft)->max(), 100.0);
        QVERIFY(!AxisOf(&window, "Chart_FitnessLine", Qt::AlignLeft)->isLineVisible());
        // Every axis of every chart says what it counts.
        for (const char* chart : {"Chart_GenerationFitness", "Chart_CumSuccess", "Chart_FitnessLine"})
            for (QAbstractAxis* axis : Child<QChartView>(&window, chart)->chart()->axes())
                QVERIFY2(!axis->titleText().isEmpty(), chart);
        QCOMPARE(AxisOf(&window, "Chart_FitnessLine", Qt::AlignBottom)->titleText(), QStringLiteral("Genotype"));

        // One call moves both fitness axes from 100 to 16 without a run or a population.
        window.SetTargetFitness(16);
        QCOMPARE(AxisOf(&window, "Chart_GenerationFitness", Qt::AlignLeft)->max(), 16.0);
        QCOMPARE(AxisOf(&window, "Chart_FitnessLine", Qt::AlignLeft)->max(), 16.0);
    }

    void chartsAreLegible_data()
    {
        QTest::addColumn<QSize>("size");
        // A default QSize is invalid, and the test then leaves the window at the size it gives
        // itself.
        QTest::newRow("default size") << QSize();
        QTest::newRow("large") << QSize(1900, 1150);
    }

    // Titled axes, their labels whole and apart at any size from the default up, and a legend
    // that tells the series of one colour apart.
    void chartsAreLegible()
    {
        QFETCH(QSize, size);
        TfrmFitnessMonitor window;
        if (size.isValid())
            window.resize(size);
        window.show();
        // Labels get their final places only when the window is laid out on screen, and the checks
        // below measure those places.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A long run's range, where the ticks used to crowd.
        window.SetTargetFitness(15.9);
        for (const char* name : {"Chart_GenerationFitness", "Chart_CumSuccess"}) {
            auto* view = Child<QChartView>(&window, name);
            for (QAbstractAxis* axis : view->chart()->axes())
                if (axis->orientation() == Qt::Horizontal)
                    qobject_cast<QValueAxis*>(axis)->setRange(0, 1000);
        }
        // Lets the charts lay out their labels for the new ranges before they are measured.
        QApplication::processEvents();

        const QStringList titles[] = {{"Generation", "Fitness", "Size"}, {"Generation", "Success rate %"}};
        const char* charts[] = {"Chart_GenerationFitness", "Chart_CumSuccess"};
        for (int c = 0; c < 2; ++c) {
            auto* view = Child<QChartView>(&window, charts[c]);
            QStringList shownTitles;
            for (QAbstractAxis* axis : view->chart()->axes())
                shownTitles.append(axis->titleText());
            // Compares the titles in the order in which the chart lists its axes, so changing the
            // order in which axes are added fails here too.
            QCOMPARE(shownTitles, titles[c]);
            // Texts that are not tick labels: axis titles and the series names from the legend.
            // What remains must come to at least three numbers per axis, so 9 for the generation
            // chart with three axes and 6 for the success chart with two.
            QStringList others = titles[c];
            for (QAbstractSeries* series : view->chart()->series())
                others.append(series->name());
            QList<QGraphicsTextItem*> labels;
            for (QGraphicsTextItem* label : AxisLabels(view))
                if (!label->toPlainText().isEmpty() && !others.contains(label->toPlainText()))
                    labels.append(label);
            // Numbers on every axis, none cut short...
            QVERIFY2(labels.size() >= 3 * titles[c].size(), charts[c]);
            for (int i = 0; i < labels.size(); ++i) {
                const QString text = labels[i]->toPlainText();
                // 0x2026 is the single ellipsis character. Both it and three dots are looked for,
                // since either marks a label that was shortened to fit.
                QVERIFY2(!text.contains(QChar(0x2026)) && !text.contains(QLatin1String("...")),
                         qPrintable(QStringLiteral("%1: \"%2\"").arg(QString::fromUtf8(charts[c]), text)));
                // ...and apart from their neighbours on the axis.
                const QRectF box = labels[i]->sceneBoundingRect();
                // Compares each pair once, and only labels with the same parent item, which belong
                // to one axis. Labels of different axes may come close to each other in a corner
                // of the plot.
                for (int j = 0; j < i; ++j)
                    if (labels[j]->parentItem() == labels[i]->parentItem())
                        QVERIFY2(!box.intersects(labels[j]->sceneBoundingRect()),
                                 qPrintable(text + QStringLiteral(" overlaps ") + labels[j]->toPlainText()));
            }
        }

        auto* generation = Child<QChartView>(&window, "Chart_GenerationFitness");
        QCOMPARE(generation->chart()->legend()->markerShape(), QLegend::MarkerShapeFromSeries);
        const auto series = SeriesOf(&window, "Chart_GenerationFitness");
        QCOMPARE(series[0]->pen().style(), Qt::SolidLine);
        QCOMPARE(series[1]->pen().style(), Qt::DashLine);
        QCOMPARE(series[2]->pen().style(), Qt::SolidLine);
        QCOMPARE(series[3]->pen().style(), Qt::DashLine);
    }

    // A monitor given a parent is drawn inside it, where the parent's layout puts it.
    void aMonitorWithAParentIsEmbedded()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        // Owned by its parent, which deletes it when the host leaves scope.
        auto* monitor = new TfrmFitnessMonitor(&host);
        layout->addWidget(monitor);
        host.resize(900, 700);
        // Called before the host is visible: with a parent, Show must neither open a window of its
        // own nor keep the monitor from appearing along with the host.
        monitor->Show();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(!monitor->isWindow());
        QVERIFY(monitor->isVisible());
        QCOMPARE(monitor->window(), &host);
        QVERIFY(host.rect().contains(monitor->geometry()));
    }

    // Long figures in a window narrower than they need scroll with the row; none loses digits.
    void figuresStayWholeInANarrowWindow()
    {
        TfrmFitnessMonitor window;
        window.resize(460, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Matches on the name prefix. The count of nine after it guards against the pattern
        // finding nothing, in which case the loops would pass without checking a label.
        const QList<QLabel*> figures = window.findChildren<QLabel*>(QRegularExpression(QStringLiteral("^Label_")));
        QCOMPARE(figures.size(), 9);
        for (QLabel* figure : figures)
            figure->setText(QStringLiteral("123456.78 (999)"));
        QApplication::processEvents();
        // The label is as wide as its text asks for, so nothing is cut off. It is polled because a
        // new text changes the layout only when the posted layout events are handled.
        for (QLabel* figure : figures)
            QTRY_VERIFY2(figure->width() >= figure->sizeHint().width(), qPrintable(figure->objectName()));
    }

    // Each chart zooms into the rectangle drawn and returns to its default view on a
    // double-click; a default range given while zoomed shows after the reset.
    void chartsZoomWithARubberBandAndReset()
    {
        TfrmFitnessMonitor window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* pages = window.findChild<QTabWidget*>();
        // The number is the tab that must be open for the chart to be laid out. The generation
        // chart is outside the tabs, so any page would do for it.
        const std::pair<const char*, int> charts[] = {
            {"Chart_GenerationFitness", 0}, {"Chart_CumSuccess", 0}, {"Chart_FitnessLine", 1}};
        for (const auto& [name, page] : charts) {
            pages->setCurrentIndex(page);
            QApplication::processEvents();
            auto* view = Child<TZoomChartView>(&window, name);
            QValueAxis* bottom = AxisOf(&window, name, Qt::AlignBottom);
            QValueAxis* left = AxisOf(&window, name, Qt::AlignLeft);
            const std::pair<double, double> bottomRange{bottom->min(), bottom->max()};
            const std::pair<double, double> leftRange{left->min(), left->max()};

            // The band runs from a quarter of the plot to its centre, so the new range lies
            // strictly inside the old one at both ends. On the success chart the left axis goes
            // from -5..105 to about 50..77.5.
            const QRectF plot = view->chart()->plotArea();
            const QPoint from = view->mapFromScene(plot.topLeft() + QPointF(plot.width() / 4, plot.height() / 4));
            const QPoint to = view->mapFromScene(plot.center());
            // Sends the event straight to the viewport, which is where a chart view receives its
            // mouse input. The last argument lists the buttons still held, so it is empty for the
            // release.
            auto send = [view](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
                QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                                  Qt::NoModifier);
                QApplication::sendEvent(view->viewport(), &event);
            };
            send(QEvent::MouseButtonPress, from, Qt::LeftButton);
            send(QEvent::MouseMove, to, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, to, Qt::NoButton);
            QVERIFY2(view->Zoomed(), name);
            QVERIFY(view->ResetZoomAction->isEnabled());
            QVERIFY(bottom->min() > bottomRange.first && bottom->max() < bottomRange.second);
            QVERIFY(left->min() > leftRange.first && left->max() < leftRange.second);

            // While the chart is zoomed, a new target must not disturb the view, yet it becomes
            // the maximum that the reset returns to. The bottom of the axis and the other axis go
            // back to their old ranges.
            double leftMaximum = leftRange.second;
            if (std::string(name) == "Chart_GenerationFitness") {
                const double zoomed = left->max();
                window.SetTargetFitness(16);
                leftMaximum = 16;
                QCOMPARE(left->max(), zoomed);
            }
            send(QEvent::MouseButtonDblClick, to, Qt::LeftButton);
            QVERIFY(!view->Zoomed());
            QVERIFY(!view->ResetZoomAction->isEnabled());
            QCOMPARE(std::make_pair(bottom->min(), bottom->max()), bottomRange);
            QCOMPARE(std::make_pair(left->min(), left->max()), std::make_pair(leftRange.first, leftMaximum));
        }
    }

    void setRunningTogglesTheActions()
    {
        TfrmFitnessMonitor window;
        window.SetRunning(true);
        QVERIFY(ActionOf(&window, "Action_StopRun")->isEnabled());
        QVERIFY(!ActionOf(&window, "Action_StartRun")->isEnabled());
        window.SetRunning(false);
        // A second stop in a row must leave the actions as the first one did.
        window.SetRunning(false);
        QVERIFY(!ActionOf(&window, "Action_StopRun")->isEnabled());
        QVERIFY(ActionOf(&window, "Action_StartRun")->isEnabled());
        // Without a population the commands do nothing.
        ActionOf(&window, "Action_StartRun")->trigger();
        // The action was disabled by the stop above, and triggering a disabled QAction does
        // nothing. Without this line the test would not reach the command at all.
        ActionOf(&window, "Action_StopRun")->setEnabled(true);
        ActionOf(&window, "Action_StopRun")->trigger();
        QVERIFY(messages_.isEmpty());
    }

    void shortXorRunFillsChartsLabelsAndReport()
    {
        auto population = XorPopulation(8);
        population->CreateFitnessMonitor();
        TfrmFitnessMonitor* window = WindowOf(*population);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        // Puts the fitness spread on view during the run, so that the other tabs have something to
        // catch up on later.
        window->findChild<QTabWidget*>()->setCurrentIndex(1);

        population->StartRun(2, true);
        QVERIFY(messages_.isEmpty());
        PaintFrame();

        // One point per generation counting from 0, hence Generation + 1 points in each of the
        // four curves. They hold only the latest run, although two were made.
        for (QLineSeries* series : SeriesOf(window, "Chart_GenerationFitness"))
            QCOMPARE(series->count(), population->Generation + 1);
        const auto best = SeriesOf(window, "Chart_GenerationFitness")[0];
        QCOMPARE(best->at(best->count() - 1), QPointF(population->Generation, population->BestIndividual->Fitness));
        // The axis ends at GenerationsToRun and no longer at the default of 65.
        QCOMPARE(AxisOf(window, "Chart_GenerationFitness", Qt::AlignBottom)->max(), 8.0);
        QCOMPARE(AxisOf(window, "Chart_GenerationFitness", Qt::AlignLeft)->max(), 15.9);
        auto* pages = window->findChild<QTabWidget*>();
        // The tabs out of sight catch up when they are shown.
        QCOMPARE(SeriesOf(window, "Chart_CumSuccess")[0]->count(), 0);
        pages->setCurrentIndex(0);
        // Nine points for the generations 0 to 8. The curve was empty a moment ago and is filled
        // after the tab is shown, so the count is polled.
        QTRY_COMPARE(SeriesOf(window, "Chart_CumSuccess")[0]->count(), 9);
        QCOMPARE(AxisOf(window, "Chart_CumSuccess", Qt::AlignBottom)->max(), 8.0);
        // One point for each genotype of the population, 40 in all, with the index as x.
        QCOMPARE(SeriesOf(window, "Chart_FitnessLine")[0]->count(), 40);
        QCOMPARE(SeriesOf(window, "Chart_FitnessLine")[0]->at(39).y(), population->Genotypes[39]->Fitness);

        // Both runs count at once: the labels and the chart show every finished run.
        QCOMPARE(LabelText(window, "Label_Runs"), QStringLiteral("2"));
        QCOMPARE(LabelText(window, "Label_Hits"), QString::fromStdString(window->LabelText(TMonitorLabel::Hits)));
        QCOMPARE(LabelText(window, "Label_Generation"), QString::number(population->Generation));
        QCOMPARE(LabelText(window, "Label_PopulationSize"), QStringLiteral("40"));
        QCOMPARE(LabelText(window, "Label_HitPercentage"), QString::fromStdString(window->LabelText(
                                                               TMonitorLabel::HitPercentage)));
        QVERIFY(LabelText(window, "Label_HitPercentage") != QStringLiteral("0,00%"));

        pages->setCurrentIndex(2);
        QTRY_VERIFY(!Child<QPlainTextEdit>(window, "Memo_History")->toPlainText().isEmpty());
        const QString report = Child<QPlainTextEdit>(window, "Memo_History")->toPlainText();
        QVERIFY(report.contains(QStringLiteral("Total runs : 2")));
        QCOMPARE(report.count(QStringLiteral("Total runs")), 1);
        // History ends its text with a line break and the text widget does not, so the last
        // character is dropped before the lines are compared.
        QCOMPARE(report.split(QLatin1Char('\n')), QString::fromStdString(window->History().Text()).chopped(1).split(QLatin1Char('\n')));
        pages->setCurrentIndex(3);
        QTRY_COMPARE(Child<QPlainTextEdit>(window, "Memo_Histogram")->toPlainText().count(QLatin1Char('\n')), 9);
        pages->setCurrentIndex(5);
        QTRY_VERIFY(Child<QPlainTextEdit>(window, "Memo_ChampCode")->toPlainText().startsWith(QStringLiteral("N 0 : Input")));
        // The champion exists, but its picture is still blank because its tab has not been opened.
        // Opening it is what triggers the drawing.
        QVERIFY(AllWhite(Child<QLabel>(window, "Image_WinnerView")->pixmap().toImage()));
        pages->setCurrentIndex(4);
        QTRY_VERIFY(!AllWhite(Child<QLabel>(window, "Image_WinnerView")->pixmap().toImage()));
        QVERIFY(ActionOf(window, "Action_StartRun")->isEnabled());
        QVERIFY(!ActionOf(window, "Action_StopRun")->isEnabled());

        // A closed window keeps following the runs, and shows where they are when it comes back.
        pages->setCurrentIndex(0);
        PaintFrame();
        // Closing hides the window without destroying it: the population still owns it, and the
        // pointer is used further on.
        ActionOf(window, "Action_Close")->trigger();
        QVERIFY(!window->isVisible());
        // Remembers the text on screen. While the window is hidden the widget keeps this old text,
        // and the figure behind it, read through window->LabelText, moves on to 3.
        const QString generation = LabelText(window, "Label_Generation");
        population->GenerationsToRun = 3;
        // With false as the second argument the run joins the earlier ones, so the report goes to
        // 2 + 1 = 3 total runs.
        population->StartRun(1, false);
        PaintFrame();
        QCOMPARE(LabelText(window, "Label_Generation"), generation);
        QCOMPARE(window->LabelText(TMonitorLabel::Generation), std::string("3"));
        QVERIFY(window->History().Text().find("Total runs : 3") != std::string::npos);
        window->Show();
        QTRY_COMPARE(LabelText(window, "Label_Generation"), QStringLiteral("3"));
        QCOMPARE(LabelText(window, "Label_Runs"), QStringLiteral("3"));
        // Four points for the generations 0 to 3: the curve of the earlier run is gone.
        QCOMPARE(SeriesOf(window, "Chart_GenerationFitness")[0]->count(), 4);
        pages->setCurrentIndex(2);
        QTRY_VERIFY(Child<QPlainTextEdit>(window, "Memo_History")->toPlainText().contains(QStringLiteral("Total runs : 3")));
    }

    void fitnessSpreadIsColouredBySpecies()
    {
        TNEATPopulation population;
        auto* species = new TSpecies(&population);
        // The value reads as 0xRRGGBB, here a light green, the same colour as the QColor used in
        // the checks below.
        species->Color = 0x60E080;
        population.SpeciesList.Append(species);
        for (double fitness : {3.0, 7.0}) {
            auto* genotype = new TGenotype(&population);
            genotype->Fitness = fitness;
            population.Genotypes.Append(genotype);
        }
        // Only the first genotype gets a species. The second stands for one without, whose point
        // must keep the colour of the curve.
        population.Genotypes[0]->Species = species;
        // Declared after the population it points to, so the window is destroyed first.
        TfrmFitnessMonitor window;
        window.Population = &population;
        window.show();
        // Between runs, turning to the tab draws the spread at once.
        window.findChild<QTabWidget*>()->setCurrentIndex(1);
        PaintFrame();
        QLineSeries* spread = SeriesOf(&window, "Chart_FitnessLine")[0];
        QCOMPARE(spread->count(), 2);
        QCOMPARE(spread->at(1), QPointF(1, 7));
        // Too pale on white as drawn: shown darker, with its hue.
        const QColor shown = spread->pointConfiguration(0).value(QXYSeries::PointConfiguration::Color).value<QColor>();
        // Confirms that the test colour is really below the contrast of 3, as otherwise nothing
        // would have to be darkened and the checks after it would prove little.
        QVERIFY(ContrastOnWhite(QColor(0x60, 0xE0, 0x80)) < 3);
        QVERIFY(ContrastOnWhite(shown) >= 3);
        QVERIFY(std::abs(shown.hslHueF() - QColor(0x60, 0xE0, 0x80).hslHueF()) < 0.02);
        // The darker shade is used for drawing only; the species keeps its own colour.
        QCOMPARE(species->Color, 0x60E080);
        QVERIFY(spread->pointConfiguration(1).isEmpty());
        QVERIFY(messages_.isEmpty());
    }

    // Colours of sufficient contrast stay as they are; pale ones of every hue become readable.
    void speciesColoursAreReadableOnWhite_data()
    {
        QTest::addColumn<QColor>("drawn");
        QTest::addColumn<bool>("kept");
        QTest::newRow("navy") << QColor(0x00, 0x00, 0x80) << true;
        QTest::newRow("dark red") << QColor(0xA0, 0x10, 0x10) << true;
        // White has no hue to keep, but it too must come out readable.
        QTest::newRow("yellow") << QColor(0xFF, 0xFF, 0x00) << false;
        QTest::newRow("pale cyan") << QColor(0xC0, 0xFF, 0xFF) << false;
        QTest::newRow("white") << QColor(0xFF, 0xFF, 0xFF) << false;
    }

    void speciesColoursAreReadableOnWhite()
    {
        QFETCH(QColor, drawn);
        QFETCH(bool, kept);
        const QColor shown = ReadableOnWhite(drawn);
        QVERIFY(ContrastOnWhite(shown) >= 3);
        // Works both ways: a colour marked as kept must come back unchanged, and one not marked
        // must differ.
        QCOMPARE(shown == drawn, kept);
    }

    // The size axis fits the run on screen: a small run after a large one is not squeezed into
    // the bottom of the large run's axis.
    void sizeAxisFitsTheCurrentRun()
    {
        // The using-declarations make the two callbacks public in this local type, so the test can
        // feed points directly without evolving a population.
        struct TMonitor : TfrmFitnessMonitor {
            using TfrmFitnessMonitor::GenerationCurvesCleared;
            using TfrmFitnessMonitor::GenerationPointsAdded;
        } window;
        window.show();
        // Plays one run: clears the curves, adds a point per size with half of it as the average,
        // paints, and returns the top of the size axis.
        const auto run = [&window](std::initializer_list<double> sizes) {
            window.GenerationCurvesCleared();
            int g = 0;
            for (double size : sizes)
                window.GenerationPointsAdded(g++, 1, 1, size, size / 2);
            PaintFrame();
            return AxisOf(&window, "Chart_GenerationFitness", Qt::AlignRight)->max();
        };
        // The largest size is rounded up to a round number, 280 to 300 and 40 to 50. The second
        // call is the one that matters: an axis that only grew would still end at 300.
        QCOMPARE(run({120, 200, 280}), 300.0);
        QCOMPARE(run({25, 32, 40}), 50.0);
        QCOMPARE(AxisOf(&window, "Chart_GenerationFitness", Qt::AlignRight)->min(), 0.0);
    }

    void startAndStopFromTheWindow()
    {
        // Many more generations than the test lets pass, so the stop below is what ends the run.
        auto population = XorPopulation(50);
        population->CreateFitnessMonitor();
        TfrmFitnessMonitor* window = WindowOf(*population);
        // Starts as true so that the check fails if the callback is never called.
        bool startEnabledDuringRun = true;
        // This callback runs in the middle of the evolution, which makes it the place to look at
        // the actions during a run and to stop it.
        population->OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype&, bool) {
            startEnabledDuringRun = ActionOf(window, "Action_StartRun")->isEnabled();
            // The run ends with the generation in which stop was triggered: Generation is still 4
            // afterwards.
            if (p.Generation == 4)
                ActionOf(window, "Action_StopRun")->trigger();
            return 0.0;
        };
        // Returns only when the run is over, so the checks below see its end state.
        ActionOf(window, "Action_StartRun")->trigger();
        QVERIFY(messages_.isEmpty());
        QVERIFY(!startEnabledDuringRun);
        QCOMPARE(population->Generation, 4);
        QVERIFY(!population->Running);
        QVERIFY(ActionOf(window, "Action_StartRun")->isEnabled());
        // Stopped early: no row, but the header and an empty histogram section.
        QVERIFY(window->History().Text().find("Total runs : 0") != std::string::npos);
    }

    void saveReportWritesTheMemoLines()
    {
        auto population = XorPopulation(3);
        population->StartRun(1, true);
        // No monitor was created beforehand; StartRun has made one, which is why the window can be
        // fetched here.
        TfrmFitnessMonitor* window = WindowOf(*population);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.txt"));
        window->SaveReport(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        QCOMPARE(written.toStdString(), window->History().Text());

        // Kept to show that a save that fails leaves the report as it was.
        const std::string before = window->History().Text();
        try {
            window->SaveReport(dir.filePath(QStringLiteral("missing/report.txt")));
            // Reached only if the save returned normally. QFAIL leaves the test function without
            // throwing, so the handler below does not catch it.
            QFAIL("the save did not fail");
        } catch (const EAssertionFailed& error) {
            // One sentence naming the file and the reason.
            const QString message = QString::fromUtf8(error.what());
            QVERIFY2(message.startsWith(QStringLiteral("Cannot create file \"%1\": its folder ")
                                            .arg(dir.filePath(QStringLiteral("missing/report.txt")))),
                     error.what());
            QVERIFY2(message.endsWith(QStringLiteral(" doesn't exist.")), error.what());
        }
        QCOMPARE(window->History().Text(), before);
    }

    // Before the first run there is no report to save and no histogram to build: the window says
    // so instead of writing an empty file or a section without its table.
    void nothingToSaveOrBuildBeforeARun()
    {
        auto population = XorPopulation(3);
        // Creates the window without a run, the state in which it has nothing to report.
        population->CreateFitnessMonitor();
        TfrmFitnessMonitor* window = WindowOf(*population);
        // The message must come in place of a file dialog, which would leave the test waiting for
        // a user.
        ActionOf(window, "Action_SaveReport")->trigger();
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].startsWith(QStringLiteral("There is no report to save yet")), qPrintable(messages_[0]));
        ActionOf(window, "Action_CreateHistogram")->trigger();
        QCOMPARE(messages_.size(), 2);
        QVERIFY2(messages_[1].startsWith(QStringLiteral("There is no histogram to build yet")),
                 qPrintable(messages_[1]));
        QCOMPARE(window->History().Count(), 0);
        // The core's own histogram, as a stop without a run builds it, adds no section either.
        window->SetRunning(false);
        QCOMPARE(window->History().Count(), 0);
        messages_.clear();
    }

    void saveReportAndChampionFollowTheOutputRules()
    {
        auto population = XorPopulation(1);
        population->StartRun(1, true);
        TfrmFitnessMonitor* window = WindowOf(*population);
        QTemporaryDir dir;
        // Report and champion have to obey the same rules for existing files, so both are put
        // through one sequence.
        const std::function<void(const QString&)> saves[] = {
            [window](const QString& path) { window->SaveReport(path); },
            [window](const QString& path) { window->SaveChampion(path); }};
        for (const auto& save : saves) {
            // Clears what the first pass left behind. Its read-only file in particular could not
            // be opened for writing again.
            QFile::remove(dir.filePath(QStringLiteral("target.TALMO")));
            QFile::remove(dir.filePath(QStringLiteral("link.TALMO")));
            QFile::remove(dir.filePath(QStringLiteral("readonly.TALMO")));
            QFile target(dir.filePath(QStringLiteral("target.TALMO")));
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write("old\n");
            target.close();
            // An explicit set of permissions with group read, so the check after the save can tell
            // whether they were carried over.
            QVERIFY(target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
            // The link holds a bare file name, which is resolved from the folder of the link and
            // not from the working directory.
            QVERIFY(QFile::link(QStringLiteral("target.TALMO"), dir.filePath(QStringLiteral("link.TALMO"))));
            // Saving through the link must write to the file it points to and leave the link a
            // link.
            save(dir.filePath(QStringLiteral("link.TALMO")));
            QVERIFY(QFileInfo(dir.filePath(QStringLiteral("link.TALMO"))).isSymLink());
            // Opens the file again by name, so it sees the new content even if the save put
            // another file in its place.
            QVERIFY(target.open(QIODevice::ReadOnly));
            QVERIFY(target.readAll() != "old\n");
            target.close();
            // Qt also reports the rights of the current user as separate flags. The mask drops
            // those and leaves only the owner, group and other bits that are compared.
            QCOMPARE(target.permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                             QFileDevice::WriteGroup | QFileDevice::ReadOther),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);

            QFile readOnly(dir.filePath(QStringLiteral("readonly.TALMO")));
            QVERIFY(readOnly.open(QIODevice::WriteOnly));
            readOnly.write("kept\n");
            readOnly.close();
            QVERIFY(readOnly.setPermissions(QFileDevice::ReadOwner));
            try {
                // The save must be refused even though the folder is writable, and the old content
                // must still be there afterwards.
                save(readOnly.fileName());
                QFAIL("a read-only file was replaced");
            } catch (const EAssertionFailed& error) {
                QCOMPARE(QString::fromUtf8(error.what()),
                         QStringLiteral("Cannot create file \"%1\": the file is read-only.").arg(readOnly.fileName()));
            }
            QVERIFY(readOnly.open(QIODevice::ReadOnly));
            QCOMPARE(readOnly.readAll(), QByteArray("kept\n"));
            readOnly.close();
        }
        // A device is an existing target of another kind: it is written to and must still be there
        // after the save.
        window->SaveReport(QStringLiteral("/dev/null"));
        QVERIFY(QFileInfo(QStringLiteral("/dev/null")).exists());
    }

    void checkBoxesRedrawTheChampion()
    {
        auto population = XorPopulation(1);
        population->StartRun(1, true);
        TfrmFitnessMonitor* window = WindowOf(*population);
        QVERIFY(window->Champion());
        auto* view = Child<QLabel>(window, "Image_WinnerView");
        // The champion is drawn only once its tab is on view, so the tab is opened before the
        // first picture is taken.
        window->findChild<QTabWidget*>()->setCurrentIndex(4);
        PaintFrame();
        const QImage plain = view->pixmap().toImage();
        Child<QCheckBox>(window, "CheckBox_ShowNodeNumbers")->setChecked(true);
        // Taken without painting a frame in between: the check box redraws the picture at once.
        const QImage numbered = view->pixmap().toImage();
        QVERIFY(numbered != plain);
        Child<QCheckBox>(window, "CheckBox_ShowNodeNumbers")->setChecked(false);
        // Same layout: only the labels came and went.
        QCOMPARE(view->pixmap().toImage(), plain);
        QVERIFY(messages_.isEmpty());
    }

    void savesTheChampionAndPictures()
    {
        auto population = XorPopulation(1);
        population->StartRun(1, true);
        TfrmFitnessMonitor* window = WindowOf(*population);
        QTemporaryDir dir;

        const QString champion = dir.filePath(QStringLiteral("champion.TALMO"));
        window->SaveChampion(champion);
        // Reads the file back into a separate genotype of the same population. For this format
        // only the numbers of nodes and connections are compared; the record format below is held
        // to the full structure.
        TGenotype loaded(population.get());
        loaded.LoadFromFile(champion.toStdString());
        QCOMPARE(loaded.Nodes.Count(), window->Champion()->Nodes.Count());
        QCOMPARE(loaded.Connects.Count(), window->Champion()->Connects.Count());
        loaded.ClearGenes();
        // The extension chooses the format: the record keeps the champion whole.
        const QString record = dir.filePath(QStringLiteral("champion.cgen"));
        window->SaveChampion(record);
        TGenotype whole(population.get());
        whole.LoadFromFile(record.toStdString());
        QVERIFY(whole.SameStructureAs(*window->Champion()));
        whole.ClearGenes();
        // An unknown extension is rejected before a file is created, as the next check shows.
        QVERIFY_THROWS_EXCEPTION(EAssertionFailed, window->SaveChampion(dir.filePath(QStringLiteral("champion.txt"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("champion.txt"))));

        auto* pages = window->findChild<QTabWidget*>();
        // SavePicture takes its subject from the open tab: the champion on page 4 and the success
        // chart on page 0.
        pages->setCurrentIndex(4);
        window->SavePicture(dir.filePath(QStringLiteral("champion.png")));
        // Converted to RGB32 so that both images have the same pixel format; otherwise equal
        // pictures could compare as different.
        QCOMPARE(QImage(dir.filePath(QStringLiteral("champion.png"))), Child<QLabel>(window, "Image_WinnerView")->pixmap().toImage().convertToFormat(QImage::Format_RGB32));
        window->SavePicture(dir.filePath(QStringLiteral("champion.svg")));
        QFile svg(dir.filePath(QStringLiteral("champion.svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QByteArray text = svg.readAll();
        QVERIFY(text.contains("<svg"));
        // An ellipse element shows that the network was written as shapes and not as an embedded
        // bitmap.
        QVERIFY(text.contains("<ellipse"));

        pages->setCurrentIndex(0);
        window->SavePicture(dir.filePath(QStringLiteral("chart.png")));
        QVERIFY(!QImage(dir.filePath(QStringLiteral("chart.png"))).isNull());
        window->SavePicture(dir.filePath(QStringLiteral("chart.svg")));
        QFile chart(dir.filePath(QStringLiteral("chart.svg")));
        QVERIFY(chart.open(QIODevice::ReadOnly));
        QVERIFY(chart.readAll().contains("<svg"));
    }

    void aboutBox()
    {
        TfrmFitnessMonitor window;
        // The text arrives through the host's message sink, so no dialog opens and the test does
        // not wait.
        ActionOf(&window, "Action_AboutQuillwort")->trigger();
        QCOMPARE(messages_, QStringList{QStringLiteral("Aboutbox goes here!")});
    }
};

// Supplies main with an application object and runs the slots in the order of their declaration.
// The class with Q_OBJECT is defined in a source file, so its generated code has to be included
// after it.
QTEST_MAIN(FitnessMonitorWindowTest)
#include "fitness_monitor_window_test.moc"
