#include "app/headless.h"
#include "core/format.h"
#include "core/random.h"
#include "evolution/population.h"
#include "qt/fitness_monitor_window.h"
#include "qt/paint_pace.h"
#include "qt/qt_host.h"
#include "xor/xor_form.h"
#include "xor/xor_headless.h"

#include <QApplication>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace cladogen;

namespace {

// What a seeded run shows that must repeat: the lines without wall times and dates.
std::vector<std::string> Repeatable(const std::vector<std::string>& lines)
{
    // Only lines that begin with these labels are dropped; the order of the others is kept, so two
    // results can be compared line by line.
    std::vector<std::string> kept;
    for (const auto& line : lines)
        if (line.rfind("Started : ", 0) != 0 && line.rfind("Time : ", 0) != 0)
            kept.push_back(line);
    return kept;
}

// Blank lines inside the text are kept, but a final line break adds no empty line at the end.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "paritex --headless ARGS": the lines printed, the benchmark's and then the report.
std::vector<std::string> Headless(const std::vector<std::string>& arguments)
{
    // Standard output goes into a local stream during the run. The old buffer must be restored
    // before this function ends, or std::cout would be left pointing at a destroyed one.
    std::ostringstream out;
    std::streambuf* const kept = std::cout.rdbuf(out.rdbuf());
    THeadlessOptions options;
    std::vector<std::string> all{"--headless"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto status = HeadlessMain(ParitexProgram(), all, options);
    std::cout.rdbuf(kept);
    // An empty status also differs from 0 and is reported as -1. The lines are returned even then,
    // so a failed run shows up in the caller's comparisons.
    if (status != 0)
        qWarning("paritex --headless ended with %d", status.value_or(-1));
    return Repeatable(Split(out.str()));
}

// Without a monitor of the expected type it gives a placeholder line, so that a comparison fails
// with readable text instead of following a null pointer.
std::vector<std::string> WindowReport(TfrmXOR& form)
{
    auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.NEATPopulation->FitnessMonitor.get());
    return monitor ? Repeatable(monitor->History().ToVector()) : std::vector<std::string>{"(no monitor)"};
}

} // namespace

class XorFormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RegisterFitnessMonitorWindow(); }

    void componentsUnderTheirNames()
    {
        TfrmXOR form;
        QCOMPARE(form.windowTitle(), QString("NEAT XOR, 2 bits"));
        for (const char* name : {"Memo1", "Memo2", "Panel1", "CheckBox_SpeciesDetails", "Button_LoadIndividual",
                                 "Button_ShowCode", "Label1", "Edit_Tests", "Label2", "Edit_InitialWeightRange"})
            QVERIFY2(form.findChild<QWidget*>(name), name);
        QCOMPARE(form.GO1->text(), QString("GO"));
        QCOMPARE(form.BigGO1->text(), QString("100 &Benchmark"));
        QVERIFY(form.NEATPopulation->FitnessMonitor);
    }

    void theClosedMonitorCanBeShownAgain()
    {
        TfrmXOR form;
        auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.NEATPopulation->FitnessMonitor.get());
        QVERIFY(monitor);
        // The monitor need not be visible as soon as the form is built, so this processes events
        // until it is or the wait times out.
        QTRY_VERIFY(monitor->isVisible());
        // Closing only hides the monitor; the same object is shown again below, so the pointer
        // stays usable.
        monitor->findChild<QAction*>("Action_Close")->trigger();
        QVERIFY(!monitor->isVisible());
        QCOMPARE(form.Action_ViewFitnessProgress->text(), QString("Show fitness progress"));
        form.Action_ViewFitnessProgress->trigger();
        QVERIFY(monitor->isVisible());
    }

    // The monitor's Stop ends the whole benchmark once the current run is over, and says after
    // how many runs; the stopped run is listed but, unfinished, not counted by the monitor.
    void stopEndsTheBenchmark()
    {
        TfrmXOR form;
        auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.NEATPopulation->FitnessMonitor.get());
        QVERIFY(monitor);
        QAction* stop = monitor->findChild<QAction*>("Action_StopRun");
        form.Edit_Tests->setText("50");
        form.NEATPopulation->TargetFitness = 1e9; // no run is won: each goes to its limit
        form.NEATPopulation->GenerationsToRun = 5;
        int runsStarted = 0;
        const TOnShowBestIndividual shown = form.NEATPopulation->OnShowBestIndividual;
        form.NEATPopulation->OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype& g, bool different) {
            const double result = shown(p, g, different);
            runsStarted += p.Generation == 0;
            if (runsStarted == 2 && p.Generation == 2 && stop->isEnabled())
                stop->trigger();
            return result;
        };
        form.BigGO1->trigger();
        form.NEATPopulation->OnShowBestIndividual = shown;
        const std::vector<std::string> lines = form.Demo().Memo2.ToVector();
        QCOMPARE(runsStarted, 2);
        QVERIFY(lines.size() >= 3);
        QVERIFY(lines[0].rfind("0\t5\t", 0) == 0);
        QVERIFY(lines[1].rfind("1\t2\t", 0) == 0);
        QCOMPARE(lines[2], std::string("Benchmark stopped after 2 of 50 runs"));
        const auto report = monitor->History().ToVector();
        QVERIFY(std::find(report.begin(), report.end(), "Total runs : 1") != report.end());
        QVERIFY(form.BigGO1->isEnabled() && form.GO1->isEnabled());
    }

    // A won GO shows at once in the monitor: one run, one hit, and the success-rate curve.
    void theMonitorCountsAWonGoAtOnce()
    {
        TfrmXOR form;
        RandSeed(8);
        form.GO1->trigger();
        QVERIFY(form.NEATPopulation->TargetReached());
        auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.NEATPopulation->FitnessMonitor.get());
        QVERIFY(monitor);
        PaintFrame();
        const auto label = [monitor](const char* name) { return monitor->findChild<QLabel*>(name)->text(); };
        QCOMPARE(label("Label_Runs"), QStringLiteral("1"));
        QCOMPARE(label("Label_Hits"), QStringLiteral("1"));
        QCOMPARE(label("Label_AvgWinGeneration"),
                 QString::fromStdString(Format("%2.2f", {static_cast<double>(form.NEATPopulation->Generation)})));
        auto* chart = monitor->findChild<QChartView*>("Chart_CumSuccess");
        auto* curve = qobject_cast<QLineSeries*>(chart->chart()->series().at(0));
        QCOMPARE(curve->count(), form.NEATPopulation->GenerationsToRun + 1);
        QCOMPARE(curve->at(curve->count() - 1).y(), 100.0);
    }

    void goRunsAndTheMonitorReportsIt()
    {
        TfrmXOR form;
        form.NEATPopulation->GenerationsToRun = 3;
        form.NEATPopulation->TargetFitness = 1e9;  // out of reach: the run fails at the limit
        QVERIFY(!form.Button_ShowCode->isEnabled()); // nothing to list yet
        // Starts as true so that the test also fails if the handler is never called.
        bool idleInRun = true;
        form.NEATPopulation->OnAfterRunStopped = [&](TNEATPopulation&) {
            idleInRun = form.GO1->isEnabled() || form.Button_LoadIndividual->isEnabled();
        };
        form.GO1->trigger();
        QVERIFY(!idleInRun);
        PaintFrame();
        QVERIFY(form.Memo1->toPlainText().startsWith("Gen:0, Best fitness : "));
        QVERIFY(form.Memo2->toPlainText().contains("Depth="));
        auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.NEATPopulation->FitnessMonitor.get());
        QVERIFY(monitor);
        const auto report = monitor->History().ToVector();
        const bool failedRow = std::any_of(report.begin(), report.end(),
                                           [](const std::string& line) { return line.rfind("Failed\t4\t0\t", 0) == 0; });
        QVERIFY(failedRow);
        // The commands are back as soon as the run is over, with no event processed.
        QVERIFY(form.GO1->isEnabled() && form.BigGO1->isEnabled() && form.Button_LoadIndividual->isEnabled());
        QVERIFY(form.Button_ShowCode->isEnabled());
        // The handler refers to the local idleInRun, which is destroyed before the form declared
        // above it.
        form.NEATPopulation->OnAfterRunStopped = nullptr;
    }

    // The champion saved from the window is the file --save writes for the same run, byte for
    // byte, numbered from 1 as the stored genotype files are.
    void savedChampionEqualsTheHeadlessSave()
    {
        QTemporaryDir dir;
        const QString headless = dir.filePath(QStringLiteral("headless.TALMO"));
        Headless({"--seed", "8", "--runs", "1", "--save", headless.toStdString()});
        RegisterFitnessMonitorWindow();
        TfrmXOR form;
        RandSeed(8);
        form.GO1->trigger();
        auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.NEATPopulation->FitnessMonitor.get());
        QVERIFY(monitor && monitor->Champion());
        const QString window = dir.filePath(QStringLiteral("window.TALMO"));
        monitor->SaveChampion(window);
        QFile a(headless);
        QFile b(window);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray bytes = a.readAll();
        QVERIFY(bytes.contains("\nnode 1 0 1 "));
        QCOMPARE(b.readAll(), bytes);
    }

    // The window's commands give the runs of the same commands headless, whatever ran before in
    // the window: its monitor draws every champion and must not change what follows.
    void windowRunsEqualHeadlessOnes()
    {
        // Both reference outputs are made before the form exists, so no window can affect them.
        const std::vector<std::string> benchmark = Headless({"--seed", "5", "--runs", "4"});
        const std::vector<std::string> go = Headless({"--seed", "8", "--runs", "1"});
        QVERIFY(benchmark.size() > 20);
        RegisterFitnessMonitorWindow();  // the headless program leaves no factory behind

        TfrmXOR form;
        form.Edit_Tests->setText("4");
        // The second series starts from all that the first left in the window and must still give
        // the same lines.
        for (int series = 0; series < 2; ++series) {
            QTRY_VERIFY(form.BigGO1->isEnabled());
            // Seeded after the wait and right before the trigger, so that events processed while
            // waiting cannot use up random numbers of the run.
            RandSeed(5);
            form.BigGO1->trigger();
            std::vector<std::string> shown = Repeatable(form.Demo().Memo2.ToVector());
            // The benchmark lines come first and the report after them, the order in which the
            // headless program prints them.
            const std::vector<std::string> report = WindowReport(form);
            shown.insert(shown.end(), report.begin(), report.end());
            QCOMPARE(shown, benchmark);

            // A single run of the benchmark is the run of GO with the same seed.
            QTRY_VERIFY(form.GO1->isEnabled());
            RandSeed(8);
            form.GO1->trigger();
            const std::vector<std::string> goReport = WindowReport(form);
            // The headless output has other lines before its report, so only its tail is compared:
            // with 40 lines and a report of 30, the last 30. The upper bound also keeps the
            // iterator below from going before the start.
            QVERIFY(goReport.size() > 20 && goReport.size() < go.size());
            const std::vector<std::string> headlessReport(go.end() - static_cast<long>(goReport.size()), go.end());
            QCOMPARE(goReport, headlessReport);
        }
    }
};

// Widgets need the QApplication first, and the host must last through all tests. The exit code is
// the result of qExec, which is 0 when all pass.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TQtHost host;
    XorFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "xor_form_test.moc"
