/*
 * Drives the navigator's main window through Qt Test: its controls and their defaults, the fit of
 * the picture, what the check boxes let through to the screen, and whole runs started by clicks.
 * The application and the Qt host are made in main, and initTestCase registers the monitor window
 * before the first form is built. Runs block inside the click that starts them, so the tests act
 * on them from timers. The last test shuts the application down and has to stay last.
 */
#include "core/host.h"
#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"
#include "navigator/navigator_form.h"
#include "navigator/obstacle_world.h"
#include "navigator/worlds.h"
#include "qt/fitness_monitor_window.h"
#include "qt/paint_pace.h"
#include "qt/qt_host.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>

using namespace cladogen;

namespace {

// Any pixel that is not the background.
bool SomethingDrawn(const QImage& image, QRgb background)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                return true;
    // Reached also for an image without pixels, which counts as nothing drawn.
    return false;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase before the others; a
// slot ending in _data supplies the rows for the test of the same name.
class NavigatorFormTest : public QObject {
    Q_OBJECT

private slots:
    // Has to precede every form, because a form makes its monitor at start-up and
    // theClosedMonitorCanBeShownAgain expects the window class.
    void initTestCase() { RegisterFitnessMonitorWindow(); }

    void componentsUnderTheirNames()
    {
        TfrmMainForm form;
        QCOMPARE(form.objectName(), QString("frmMainForm"));
        QCOMPARE(form.windowTitle(), QString("Wayfarer"));
        for (const char* name : {"Panel1", "Image1", "Memo1", "Memo2", "StatusBar1", "ContinuousDraw",
                                 "CheckBox_NoDraw", "CheckBox_FastDraw", "RadioGroup_Steering",
                                 "CheckBox_AllowGaussian", "Button1", "Button2"})
            QVERIFY2(form.findChild<QWidget*>(name), name);
        QVERIFY(form.findChild<QObject*>("ActionManager1"));
        // The child found by name must be the very object the member points to, not merely one
        // with the same name.
        QCOMPARE(form.findChild<QAction*>("Action_Start"), form.Action_Start);
        QCOMPARE(form.findChild<QAction*>("Action_Stop"), form.Action_Stop);

        QCOMPARE(form.ContinuousDraw->text(), QString("ContinuousDraw"));
        QCOMPARE(form.CheckBox_NoDraw->text(), QString("No Draw"));
        QCOMPARE(form.CheckBox_FastDraw->text(), QString("Fast draw"));
        QCOMPARE(form.CheckBox_AllowGaussian->text(), QString("Allow Gaussian"));
        QCOMPARE(form.RadioGroup_Steering->title(), QString("Steering"));
        QCOMPARE(form.RadioGroup_SteeringItems->button(0)->text(), QString("Single Node Steering"));
        QCOMPARE(form.RadioGroup_SteeringItems->button(1)->text(), QString("Double Node Steering"));
        QCOMPARE(form.Action_Start->text(), QString("&Start"));
        QCOMPARE(form.Action_Stop->text(), QString("S&top"));
        QCOMPARE(form.Button1->text(), QString("&Start"));
        QCOMPARE(form.Button2->text(), QString("S&top"));

        QVERIFY(!form.ContinuousDraw->isChecked());
        QVERIFY(!form.CheckBox_NoDraw->isChecked());
        QVERIFY(form.CheckBox_FastDraw->isChecked());
        QVERIFY(!form.CheckBox_AllowGaussian->isChecked());
        // Button 1 is double node steering, which agrees with the two output nodes checked at the
        // end of this test.
        QCOMPARE(form.RadioGroup_SteeringItems->checkedId(), 1);
        QVERIFY(form.Button1->isEnabled());
        QVERIFY(!form.Button2->isEnabled());
        QVERIFY(form.Image1->width() >= 185 && form.Image1->height() >= 273);
        QCOMPARE(form.Image1->cursor().shape(), Qt::CrossCursor);
        QCOMPARE(form.StatusBar1Panels[0]->width(), 75);
        QCOMPARE(form.StatusBar1Panels[1]->width(), 50);
        QCOMPARE(form.findChild<QLabel*>("Label_StatusGeneration")->text(), QString("Generation"));
        // The picture holds every wall of every world, with the agent's body touching it, and
        // the maze fills the pane: the picture spans its width or its height.
        const auto holdsEveryWall = [&form] {
            const TRect clip = form.Image1->Canvas.ClipRect();
            for (const auto& world : WorldList())
                for (const auto& border : world->Borders) {
                    // In world units: an agent touches a wall at a distance of 2, so the picture
                    // needs that much room beyond each wall.
                    const float reach = 2;
                    // The ends of a border may be stored in either order, hence min and max. One
                    // pixel of slack on each side allows for rounding.
                    if (world->ToPixels(std::min(border->X1, border->X2) - reach) < clip.Left - 1 ||
                        world->ToPixels(std::max(border->X1, border->X2) + reach) > clip.Right + 1 ||
                        world->ToPixels(std::min(border->Y1, border->Y2) - reach) < clip.Top - 1 ||
                        world->ToPixels(std::max(border->Y1, border->Y2) + reach) > clip.Bottom + 1)
                        return false;
                }
            return true;
        };
        const auto fillsThePane = [&form] {
            // The maze keeps its proportions, so filling one of the two dimensions is enough.
            const QSize picture = form.Image1->Picture.size();
            return picture.width() == form.Image1->width() || picture.height() == form.Image1->height();
        };
        QVERIFY(holdsEveryWall());
        QVERIFY(fillsThePane());
        // It grows with the window.
        const QSize before = form.Image1->Picture.size();
        form.resize(form.width() + 400, form.height() + 300);
        // Lets events pending after the resize be handled before the picture is measured again.
        QApplication::processEvents();
        QVERIFY(form.Image1->Picture.width() > before.width());
        QVERIFY(holdsEveryWall());
        QVERIFY(fillsThePane());
        QCOMPARE(form.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);

        // Start-up drew world 6 and made the monitor.
        QVERIFY(SomethingDrawn(form.Image1->Picture, qRgb(255, 255, 255)));
        TNEATPopulation& population = form.Navigator().NEATPopulation;
        QVERIFY(population.FitnessMonitor);
        QCOMPARE(population.OutputNodeCount, 2);
        QCOMPARE(population.InputNodeCount, 6);
    }

    void theClosedMonitorCanBeShownAgain()
    {
        TfrmMainForm form;
        // The cast gives null if the population holds a monitor of another class, as it would
        // without the registration in initTestCase.
        auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.Navigator().NEATPopulation.FitnessMonitor.get());
        QVERIFY(monitor);
        // Polls while events are processed, as the window need not be visible as soon as the form
        // is built.
        QTRY_VERIFY(monitor->isVisible());
        // Closing only hides the window: the same pointer is used again below to see it return.
        monitor->findChild<QAction*>("Action_Close")->trigger();
        QVERIFY(!monitor->isVisible());
        QCOMPARE(form.Button_ViewFitnessProgress->text(), QString("Fitness monitor"));
        form.Button_ViewFitnessProgress->click();
        QVERIFY(monitor->isVisible());
    }

    void aRunStartsAndStopsFromTheForm()
    {
        TfrmMainForm form;
        TNEATPopulation& population = form.Navigator().NEATPopulation;
        population.PopulationSize = 10;
        // Chosen before the run, since the steering group is disabled while one is going. Button 0
        // gives one output node.
        form.RadioGroup_SteeringItems->button(0)->click();
        QCOMPARE(population.OutputNodeCount, 1);
        RandSeed(3);

        // The user's clicks are handled inside the run: stop once a champion is listed.
        bool sawRunning = false;
        QTimer user;
        // The click on Button1 further down returns only when the run is over, so the stop has to
        // come from a timer fired while the run processes events.
        connect(&user, &QTimer::timeout, &form, [&] {
            // A disabled stop button means no run is under way, and the tick is ignored.
            if (!form.Button2->isEnabled())
                return;
            // Set anew on each tick of the run, so the value kept is that of the last tick before
            // the buttons changed back.
            sawRunning = !form.Button1->isEnabled() && !form.RadioGroup_Steering->isEnabled();
            if (!form.Memo1->toPlainText().isEmpty())
                form.Button2->click();
        });
        user.start(10);
        form.Button1->click();
        user.stop();

        QVERIFY(sawRunning);
        QVERIFY(form.Button1->isEnabled());
        QVERIFY(!form.Button2->isEnabled());
        QVERIFY(form.RadioGroup_Steering->isEnabled());
        QVERIFY(!form.StatusBar1Panels[0]->text().isEmpty());
        QCOMPARE(form.StatusBar1Panels[0]->text(), QString::number(population.Generation));
        PaintFrame();
        QVERIFY(form.Memo1->toPlainText().startsWith("N 0 : Input"));
        // Three line ends in a row would be two blank lines in the listing.
        QVERIFY(!form.Memo1->toPlainText().contains("\n\n\n"));
        QVERIFY(population.BestIndividual);
        // The single output chosen before the run reached the genotypes bred in it.
        QCOMPARE(population.BestIndividual->Outputs.Count(), 1);
        // The champion was run drawn: a line per world.
        QCOMPARE(form.Memo2->blockCount(), 6);
        QVERIFY(form.Memo2->toPlainText().startsWith("0 => "));
    }

    void drawingUnderTheCheckBoxes_data()
    {
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<bool>("noDraw");
        QTest::addColumn<bool>("evaluationDraws");
        QTest::addColumn<bool>("championDraws");
        // An evaluation draws only with ContinuousDraw on and No Draw off; a new champion draws
        // unless No Draw is on. The four rows cover all combinations of the two boxes.
        QTest::newRow("neither") << false << false << false << true;
        QTest::newRow("ContinuousDraw") << true << false << true << true;
        QTest::newRow("both") << true << true << false << false;
        QTest::newRow("No Draw") << false << true << false << false;
    }

    void drawingUnderTheCheckBoxes()
    {
        QFETCH(bool, continuous);
        QFETCH(bool, noDraw);
        QFETCH(bool, evaluationDraws);
        QFETCH(bool, championDraws);
        TfrmMainForm form;
        form.ContinuousDraw->setChecked(continuous);
        form.CheckBox_NoDraw->setChecked(noDraw);
        TNavigator& navigator = form.Navigator();
        TNEATPopulation& population = navigator.NEATPopulation;
        // No run is started here; one genotype is enough to call the two event handlers directly.
        population.PopulationSize = 1;
        population.CreateInitialPopulation();
        TGenotype& genotype = *population.Genotypes.Items(0);

        // A marker colour: a drawn frame erases the whole picture first, so looking at one corner
        // pixel tells whether any frame was drawn.
        const QRgb untouched = qRgb(255, 0, 0);
        form.Image1->Picture.fill(untouched);
        navigator.NEATPopulationCalculateFitness(population, genotype);
        PaintFrame();
        QCOMPARE(form.Image1->Picture.pixel(0, 0) != untouched, evaluationDraws);
        QCOMPARE(form.Memo2->toPlainText().isEmpty(), !evaluationDraws);

        form.Image1->Picture.fill(untouched);
        // Removes the lines of the evaluation, so that the count below is the champion's alone.
        form.Memo2->clear();
        navigator.NEATPopulationShowBestIndividual(population, genotype, true);
        PaintFrame();
        QCOMPARE(form.Image1->Picture.pixel(0, 0) != untouched, championDraws);
        // An empty QPlainTextEdit still has one block, hence 1 and not 0 when nothing is listed;
        // drawn, there is a line for each of the six worlds.
        QCOMPARE(form.Memo2->blockCount(), championDraws ? 6 : 1);
        // The champion is listed in all four rows, even where No Draw keeps it from being run on
        // screen.
        QVERIFY(form.Memo1->toPlainText().startsWith("N 0 : Input"));
    }

    void allowGaussianRegistersIt()
    {
        TfrmMainForm form;
        form.CheckBox_AllowGaussian->setChecked(true);
        // Index 1 is the place after Sigmoid. Clearing the box again also restores the shared list
        // for the tests that follow.
        QCOMPARE(TransferFunctionList()->IndexOf("Gaussian"), 1);
        form.CheckBox_AllowGaussian->setChecked(false);
        QCOMPARE(TransferFunctionList()->IndexOf("Gaussian"), -1);
    }

    // Last: the application quits. A run holds the event loop nested below it, as in the
    // program; closing the window must end the run, not wait for it.
    void closingTheWindowEndsARun()
    {
        TfrmMainForm form;
        form.Navigator().NEATPopulation.PopulationSize = 10;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        bool stoppedByHand = false;
        // With a delay of 0 the click waits for exec below, so the run starts inside the event
        // loop.
        QTimer::singleShot(0, &form, [&] { form.Button1->click(); });
        // Fires while the run is processing events, that is, from within the click on Button1.
        QTimer::singleShot(100, &form, [&] { form.close(); });
        // A way out should closing fail to end the run: after 20 s it stops the run and quits, and
        // the flag makes the test fail instead of hang.
        QTimer::singleShot(20000, &form, [&] {
            stoppedByHand = true;
            form.Button2->click();
            QApplication::quit();
        });
        QApplication::exec();
        QVERIFY(!stoppedByHand);
        QVERIFY(Host().Terminated());
        // The start button is enabled again only if the run has unwound and given its commands
        // back.
        QVERIFY(form.Button1->isEnabled());
    }
};

int main(int argc, char** argv)
{
    // The application comes first because the host, the forms and the timers need it; being
    // declared first, it is also destroyed last.
    QApplication app(argc, argv);
    TQtHost host;
    NavigatorFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "navigator_form_test.moc"
