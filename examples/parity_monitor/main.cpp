// Three-bit parity in a window of its own: a start and a stop button above the fitness monitor,
// which the window embeds instead of opening it on its own.
//   parity_monitor [SEED]
#include "parity_problem.h"

#include "core/random.h"
#include "monitor/monitor_factory.h"
#include "qt/fitness_monitor_window.h"
#include "qt/form_population.h"
#include "qt/guard.h"
#include "qt/qt_host.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

namespace {

using namespace cladogen;

class TParityWindow : public QMainWindow {
public:
    TParityWindow()
    {
        setWindowTitle(QStringLiteral("Three-bit parity"));
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        auto* commands = new QHBoxLayout;
        commands->addWidget(Button_Start);
        commands->addWidget(Button_Stop);
        commands->addWidget(Label_Best, 1);
        layout->addLayout(commands);
        setCentralWidget(central);

        TNEATPopulation& population = *NEATPopulation;
        parity::SetUp(population);
        population.Threads = 0; // evaluations on every core; this window keeps processing its events
        // The population owns its monitor; as a child of this window it is drawn inside it.
        SetFitnessMonitorFactory([central](TNEATPopulation&) { return std::make_unique<TfrmFitnessMonitor>(central); });
        population.CreateFitnessMonitor();
        SetFitnessMonitorFactory(nullptr);
        layout->addWidget(dynamic_cast<QWidget*>(population.FitnessMonitor.get()), 1);

        // The buttons follow the population's state, whoever started or stopped the run. A stop
        // lets the generation in progress finish; a new start waits until the run is over.
        population.OnBeforeStartRun = [this](TNEATPopulation&) { UpdateButtons(true); };
        population.OnAfterRunStopped = [this](TNEATPopulation&) { Button_Stop->setEnabled(false); };
        population.OnRunEnded = [this](TNEATPopulation&) { UpdateButtons(false); };
        population.OnShowBestIndividual = [this](TNEATPopulation& p, TGenotype& best, bool) {
            Label_Best->setText(QStringLiteral("Generation %1: best fitness %2").arg(p.Generation).arg(best.Fitness));
            return 0.0;
        };
        connect(Button_Start, &QPushButton::clicked, this, GuardedSlot([this] { NEATPopulation->StartRun(20, true); }));
        connect(Button_Stop, &QPushButton::clicked, this, GuardedSlot([this] { NEATPopulation->StopRun(); }));
        UpdateButtons(false);
    }

private:
    void UpdateButtons(bool running)
    {
        Button_Start->setEnabled(!running);
        Button_Stop->setEnabled(running);
    }

    QPushButton* Button_Start = new QPushButton(QStringLiteral("Start 20 runs"));
    QPushButton* Button_Stop = new QPushButton(QStringLiteral("Stop"));
    QLabel* Label_Best = new QLabel;

public:
    // Last, so that it goes first: a run stops and the monitor goes while the widgets still exist.
    TFormPopulation NEATPopulation{this};
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TQtHost host;  // message processing during runs, message boxes, the shutdown flag
    if (argc > 1)
        RandSeed(std::strtoull(argv[1], nullptr, 10));
    TParityWindow window;
    window.resize(1000, 700);
    window.show();
    return QApplication::exec();
}
