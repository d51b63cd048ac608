#include "evolution/population.h"
#include "genome/toolkit.h"
#include "qt/paint_pace.h"
#include "qt/fitness_monitor_window.h"
#include "qt/qt_host.h"
#include "xor/xor_form.h"

#include <QApplication>
#include <QtTest>

using namespace cladogen;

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
        QTRY_VERIFY(monitor->isVisible());
        monitor->findChild<QAction*>("Action_Close")->trigger();
        QVERIFY(!monitor->isVisible());
        QCOMPARE(form.Action_ViewFitnessProgress->text(), QString("Show fitness progress"));
        form.Action_ViewFitnessProgress->trigger();
        QVERIFY(monitor->isVisible());
    }

    void goRunsAndTheMonitorReportsIt()
    {
        TfrmXOR form;
        form.NEATPopulation->GenerationsToRun = 3;
        form.NEATPopulation->TargetFitness = 1e9;  // out of reach: the run fails at the limit
        form.GO1->trigger();
        PaintFrame();
        QVERIFY(form.Memo1->toPlainText().startsWith("Gen:0, Best fitness : "));
        QVERIFY(form.Memo2->toPlainText().contains("Depth="));
        auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.NEATPopulation->FitnessMonitor.get());
        QVERIFY(monitor);
        const auto report = monitor->History().ToVector();
        const bool failedRow = std::any_of(report.begin(), report.end(),
                                           [](const std::string& line) { return line.rfind("Failed\t4\t0\t", 0) == 0; });
        QVERIFY(failedRow);
        QTRY_VERIFY(form.GO1->isEnabled());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TQtHost host;
    InitializeToolkit();
    XorFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "xor_form_test.moc"
