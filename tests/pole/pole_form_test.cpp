/*
 * Drives the real pole balancer form through Qt's test framework and checks that widgets, menu
 * actions and the logic behind them stay in step. Each test builds its own form, acts on it by
 * mouse clicks, triggered actions or the population's events, and compares what the widgets show
 * with the state of Balancer(). The fitness monitor window is registered once before the first
 * form, because the forms take their monitor from that registration. Messages sent to the host are
 * collected for the whole run, and the check after each test demands that there are none.
 */
#include "evolution/population.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"
#include "pole/pole_form.h"
#include "qt/paint_pace.h"
#include "qt/fitness_monitor_window.h"
#include "qt/qt_host.h"

#include <QApplication>
#include <QMenu>
#include <QtTest>

using namespace cladogen;

namespace {

// Tells whether anything was drawn on the image. It stops at the first pixel of another colour; a
// label without a picture has no pixels to check and counts as white.
bool AllWhite(const QLabel* image)
{
    const QImage picture = image->pixmap().toImage();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

} // namespace

// Qt runs the private slots as tests: initTestCase once at the start, cleanup after each test, and
// a slot ending in _data supplies the rows for the test of the same name.
class PoleFormTest : public QObject {
    Q_OBJECT

public:
    explicit PoleFormTest(TQtHost& host) : host_(host) {}

private slots:
    void initTestCase()
    {
        // Has to come before any form is built, since theClosedMonitorCanBeShownAgain expects the
        // population's monitor to be this window.
        RegisterFitnessMonitorWindow();
        host_.SetMessageSink([this](const std::string& text) { messages_.push_back(text); });
    }

    // messages_ is not emptied between tests, so an unexpected message fails the test that caused
    // it and those after it. Look at the first failure.
    void cleanup() { QCOMPARE(messages_, std::vector<std::string>{}); }

    // Pins object names, captions, defaults and layout of a form nobody has touched yet. The names
    // matter as much as the texts, because findChild looks widgets and menus up by them.
    void componentsUnderTheirNames()
    {
        TfrmPoleBalancer form;
        QCOMPARE(form.objectName(), QString("frmPoleBalancer"));
        QCOMPARE(form.windowTitle(), QString("Pole balancer : Double Pole With Velocities "));
        for (const char* name : {"Image1", "Panel1", "LabelTime", "Label_Generation", "Label_Fitness",
                                 "Label_Description", "PageControl1", "Memo_Individual", "Memo_Info", "CheckBox5",
                                 "CheckBox1", "Button1", "CheckBox_AllowGaussian", "MainMenu1"})
            QVERIFY2(form.findChild<QWidget*>(name), name);
        QCOMPARE(form.LabelTime->text(), QString("(none)"));
        QCOMPARE(form.Label_Generation->text(), QString("0"));
        QCOMPARE(form.Label_Fitness->text(), QString("(none)"));
        QCOMPARE(form.Label_Description->text(), QString("(none)"));
        for (const QLabel* label : {form.LabelTime, form.Label_Generation, form.Label_Fitness, form.Label_Description})
            QVERIFY(label->font().bold());
        QVERIFY(form.Label_Generation->alignment() & Qt::AlignRight);
        QCOMPARE(form.Image1->size(), QSize(600, 169));
        // The logic's label and the widget must start from the same text; this reads the logic's
        // side.
        QCOMPARE(form.Balancer().Cart->TimeLabel->Caption(), std::string("(none)"));

        QCOMPARE(form.PageControl1->count(), 2);
        QCOMPARE(form.PageControl1->currentIndex(), 0);
        QCOMPARE(form.PageControl1->tabText(0), QString("Best individual"));
        QCOMPARE(form.PageControl1->tabText(1), QString("Info"));
        QVERIFY(form.PageControl1->widget(0)->isAncestorOf(form.Memo_Individual));
        QVERIFY(form.PageControl1->widget(1)->isAncestorOf(form.Memo_Info));
        for (const QPlainTextEdit* memo : {form.Memo_Individual, form.Memo_Info}) {
            QCOMPARE(memo->font().family(), QString("Courier New"));
            QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
            QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }

        auto* draw = form.findChild<QMenu*>("Draw1");
        QVERIFY(draw);
        QCOMPARE(draw->title(), QString("&Draw"));
        // Compares the whole list, so the order of the menu entries counts and an added entry
        // fails here.
        QCOMPARE(draw->actions(), (QList<QAction*>{form.Action_OnlyDrawWinners, form.Action_NoDraw,
                                                   form.Action_SkipAnimation, form.Action_FitnessLine}));
        QCOMPARE(form.Action_OnlyDrawWinners->text(), QString("Only draw winners"));
        QCOMPARE(form.Action_NoDraw->text(), QString("&No draw"));
        QCOMPARE(form.Action_SkipAnimation->text(), QString("S&kip animation"));
        QCOMPARE(form.Action_FitnessLine->text(), QString("Fitness monitor"));
        for (const QAction* action : draw->actions()) {
            QCOMPARE(action->property("Category").toString(), QString("Draw"));
            // The actions belong to the manager object and not to the menu that shows them.
            QCOMPARE(action->parent()->objectName(), QString("ActionManager1"));
        }
        QCOMPARE(form.findChild<QMenu*>("File1")->title(), QString("&File"));
        QCOMPARE(form.Exit1->text(), QString("&Exit"));
        QCOMPARE(form.findChild<QMenu*>("Help1")->title(), QString("&Help"));
        QCOMPARE(form.About1->text(), QString("&About"));
        QCOMPARE(form.CheckBox5->text(), QString("Only draw winners"));
        QCOMPARE(form.CheckBox1->text(), QString("&No draw"));
        QCOMPARE(form.Button1->text(), QString("S&kip animation"));
        QCOMPARE(form.CheckBox_AllowGaussian->text(), QString("Allow Gaussian"));
        QVERIFY(!form.CheckBox5->isChecked());
        QVERIFY(!form.CheckBox1->isChecked());
        // There is nothing to skip before an animation runs, so the button and its action start
        // disabled.
        QVERIFY(!form.Button1->isEnabled());
        QVERIFY(!form.Action_SkipAnimation->isEnabled());
        QVERIFY(!form.CheckBox_AllowGaussian->isChecked());

        // The form's constructor has already prepared the monitor and bound the population's
        // events, so a run can start without further setup.
        QVERIFY(form.NEATPopulation->FitnessMonitor);
        QCOMPARE(form.NEATPopulation->FitnessMonitor->FTargetFitness, 1.0);
        QCOMPARE(form.NEATPopulation->InputNodeCount, 7);
        QVERIFY(form.NEATPopulation->OnCalculateFitness);
    }

    void fixedWindowSize()
    {
        TfrmPoleBalancer form;
        QVERIFY(form.isVisible());
        QCOMPARE(form.centralWidget()->size(), QSize(632, 662));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.size(), form.minimumSize());
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    void nodrawArgumentInAnyCase_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("noDraw");
        QTest::newRow("lower") << QStringList{"nodraw"} << true;
        QTest::newRow("upper") << QStringList{"NODRAW"} << true;
        QTest::newRow("mixed, second") << QStringList{"x", "NoDraw"} << true;
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("longer") << QStringList{"nodraws"} << false;
    }

    // Runs once for each row above and passes the arguments through the form's constructor. The
    // result must show in three places: the logic, the menu action and the check box.
    void nodrawArgumentInAnyCase()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, noDraw);
        std::vector<std::string> plain;
        for (const QString& argument : arguments)
            plain.push_back(argument.toStdString());
        TfrmPoleBalancer form(plain);
        QCOMPARE(form.Balancer().Action_NoDraw.Checked(), noDraw);
        QCOMPARE(form.Action_NoDraw->isChecked(), noDraw);
        QCOMPARE(form.CheckBox1->isChecked(), noDraw);
    }

    // Goes both ways, from check box to menu item and from menu item to check box, with the logic
    // checked each time. The second trigger makes sure that a change passed around between the
    // three is not toggled twice.
    void checkBoxesMenuItemsAndLogicAgree()
    {
        TfrmPoleBalancer form;
        QTest::mouseClick(form.CheckBox5, Qt::LeftButton);
        QVERIFY(form.Balancer().Action_OnlyDrawWinners.Checked());
        QVERIFY(form.Action_OnlyDrawWinners->isChecked());
        QVERIFY(form.CheckBox5->isChecked());
        form.Action_NoDraw->trigger();
        QVERIFY(form.Balancer().Action_NoDraw.Checked());
        QVERIFY(form.CheckBox1->isChecked());
        form.Action_NoDraw->trigger();
        QVERIFY(!form.Balancer().Action_NoDraw.Checked());
        QVERIFY(!form.CheckBox1->isChecked());
        QVERIFY(!form.Action_NoDraw->isChecked());
    }

    void skipAnimationFollowsTheLogic()
    {
        TfrmPoleBalancer form;
        // Enabled from the logic's side, as an animation would do it. This also has to come first
        // because a disabled button ignores the click below.
        form.Balancer().Action_SkipAnimation.SetEnabled(true);
        QVERIFY(form.Button1->isEnabled());
        QVERIFY(form.Action_SkipAnimation->isEnabled());
        // Gives the click something to switch off; otherwise the last check would pass without the
        // skip command doing anything.
        form.Balancer().Cart->Drawing = true;
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(!form.Balancer().Action_SkipAnimation.Enabled());
        QVERIFY(!form.Button1->isEnabled());
        QVERIFY(!form.Action_SkipAnimation->isEnabled());
        QVERIFY(!form.Balancer().Cart->Drawing);
    }

    void allowGaussianRegistersAndRemovesIt()
    {
        TfrmPoleBalancer form;
        QCOMPARE(TransferFunctionList()->Count(), 1);
        QTest::mouseClick(form.CheckBox_AllowGaussian, Qt::LeftButton);
        QCOMPARE(TransferFunctionList()->Count(), 2);
        QCOMPARE(TransferFunctionList()->Names(1), std::string("Gaussian"));
        // The second click also puts the process-wide list back to one function, which the count
        // at the start of this test relies on.
        QTest::mouseClick(form.CheckBox_AllowGaussian, Qt::LeftButton);
        QCOMPARE(TransferFunctionList()->Count(), 1);
    }

    void championShown_data()
    {
        QTest::addColumn<bool>("noDraw");
        QTest::newRow("animation off") << true;
        QTest::newRow("animated") << false;
    }

    // Scores a random network and shows it as a new champion, once with drawing off and once
    // animated. Weights differ, so the expected texts are taken from the genotype and not written
    // out.
    void championShown()
    {
        QFETCH(bool, noDraw);
        TfrmPoleBalancer form;
        // Without this the animated row would play at viewing speed.
        form.Balancer().Cart->Pacing = false;
        if (noDraw)
            QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
        TNEATPopulation& population = *form.NEATPopulation;
        // Declared after the form, so it is destroyed before the population it points to.
        TGenotype genotype(&population);
        genotype.CreateInitialNetwork(population.InputNodeCount, population.OutputNodeCount);
        genotype.PreparePhenotype();
        // Calls go through the population's events, as in a run, so this also proves that the
        // form's logic is bound to them.
        genotype.Fitness = population.OnCalculateFitness(population, genotype);
        // Kept because showing the champion steps the cart again and must still hand back the
        // scored count.
        const int32_t tag = genotype.Tag;
        population.OnShowBestIndividual(population, genotype, true);
        PaintFrame();

        QVERIFY(form.Memo_Individual->toPlainText().startsWith("Species : -1 (0, 2.50)\n"));
        const QString firstListed = QString::fromStdString(SplitLines(genotype.AsText()).front());
        QVERIFY(form.Memo_Individual->toPlainText().contains(firstListed));
        QCOMPARE(form.Label_Generation->text(), QString("0"));
        QCOMPARE(form.Label_Fitness->text(), QString::number(genotype.Fitness, 'f', 5));
        QVERIFY(form.Label_Description->text() != "(none)");
        QCOMPARE(genotype.Tag, tag);
        // With drawing off the image stays white and the time label keeps "(none)"; the animated
        // row must change both. The memo and the other labels are filled in either row.
        QCOMPARE(AllWhite(form.Image1), noDraw);
        QCOMPARE(form.LabelTime->text() == "(none)", noDraw);
        QVERIFY(!form.Button1->isEnabled());
        genotype.ClearGenes();
    }

    // Runs start in the monitor: once it is closed, Draw > "Fitness monitor" brings it back.
    void theClosedMonitorCanBeShownAgain()
    {
        TfrmPoleBalancer form;
        // The population holds its monitor by a base type, so the cast also checks that the
        // registered window was created.
        auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.NEATPopulation->FitnessMonitor.get());
        QVERIFY(monitor);
        // The window may appear only once the event loop has run, so this keeps processing events
        // and retries until it is visible or the time is up.
        QTRY_VERIFY(monitor->isVisible());
        monitor->findChild<QAction*>("Action_Close")->trigger();
        // Closing only hides the window: the same pointer is used again below, and the population
        // still owns the object.
        QVERIFY(!monitor->isVisible());
        QVERIFY(form.findChild<QMenu*>("Draw1")->actions().contains(form.Action_FitnessLine));
        form.Action_FitnessLine->trigger();
        QVERIFY(monitor->isVisible());
        QVERIFY(monitor->findChild<QAction*>("Action_StartRun")->isEnabled());
    }

    void exitClosesTheForm()
    {
        TfrmPoleBalancer form;
        QVERIFY(form.isVisible());
        // The form lives on the stack, so closing it must hide it without deleting it, and it can
        // still be asked for its state.
        form.Exit1->trigger();
        QVERIFY(!form.isVisible());
    }

private:
    // A reference, so the host in main has to outlive the test object.
    TQtHost& host_;
    std::vector<std::string> messages_;
};

int main(int argc, char** argv)
{
    // The application object must exist before any widget does, and the host before the test that
    // refers to it. The number of failed tests becomes the exit code, so 0 means that all passed.
    QApplication app(argc, argv);
    TQtHost host;
    PoleFormTest test(host);
    return QTest::qExec(&test, argc, argv);
}

#include "pole_form_test.moc"
