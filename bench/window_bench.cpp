// What the window costs each program: the same seeded series, first headless (the program's
// headless set-up: core monitor, headless host, nothing drawn), then in the real form with its
// monitor window on screen, in one process. Prints both times and their ratio, in wall time, in
// the process's CPU time and in the CPU time of the thread that runs evolution.
//
// Both sides make the same runs, which the benchmark checks on the report's rows (Paritex: on its
// benchmark lines); where they part, it says so, and the time per generation evaluated compares
// the two.
//
//   cladogen_window_bench [PROGRAM [RUNS [SEED [REPEATS]]]]
//     PROGRAM: paritex (default, its benchmark of RUNS runs), trailwise, wayfarer or teeterix
//     defaults: 100 runs for paritex, 16 for wayfarer, 4 for the others; seed 1; 3 repeats
//
// Each side is timed REPEATS times, alternating, and its fastest time counts. Trailwise reads
// santafe.txt from the working folder or beside the program.
#include "ant/trailwise_form.h"
#include "ant/trailwise_headless.h"
#include "app/headless.h"
#include "core/host.h"
#include "core/random.h"
#include "evolution/population.h"
#include "monitor/fitness_monitor.h"
#include "monitor/monitor_factory.h"
#include "navigator/navigator_form.h"
#include "navigator/navigator_headless.h"
#include "pole/pole_form.h"
#include "pole/pole_headless.h"
#include "qt/fitness_monitor_window.h"
#include "qt/qt_host.h"
#include "xor/xor_demo.h"
#include "xor/xor_form.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace cladogen;

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Wall time, the process's CPU time (painting's helper threads and the evaluation threads too)
// and the CPU time of the thread that runs evolution, which the machine's other load disturbs
// least.
struct TTimes {
    double wall = 1e300;
    double cpu = 1e300;
    double thread = 1e300;

    template <typename Work>
    void Take(Work work)
    {
        const double cpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double threadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto start = Clock::now();
        work();
        wall = std::min(wall, std::chrono::duration<double>(Clock::now() - start).count());
        cpu = std::min(cpu, CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart);
        thread = std::min(thread, CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart);
    }
};

// What both sides must agree on, and the generations evaluated, for the time per generation.
struct TOutcome {
    std::vector<std::string> lines;
    long generations = 0;
};

// Paritex's benchmark lines without the time line, which differs from run to run.
TOutcome BenchmarkOutcome(const std::vector<std::string>& lines)
{
    TOutcome outcome;
    for (const auto& line : lines) {
        if (line.rfind("Time : ", 0) == 0)
            continue;
        outcome.lines.push_back(line);
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            outcome.generations += std::atol(line.c_str() + tab + 1) + 1;
    }
    return outcome;
}

// The monitor report's rows "Won|gen|run|..." and "Failed|count|run|...", tabs for bars.
TOutcome ReportOutcome(const TNEATPopulation& population)
{
    TOutcome outcome;
    const auto* monitor = dynamic_cast<const TFitnessMonitor*>(population.FitnessMonitor.get());
    if (!monitor)
        return outcome;
    for (const auto& line : monitor->History().ToVector()) {
        const bool won = line.rfind("Won\t", 0) == 0;
        if (!won && line.rfind("Failed\t", 0) != 0)
            continue;
        outcome.lines.push_back(line);
        const long column = std::atol(line.c_str() + line.find('\t') + 1);
        outcome.generations += won ? column + 1 : column;
    }
    return outcome;
}

void HeadlessSeries(TTimes& times, const THeadlessProgram& program, int runs, uint64_t seed, TOutcome& outcome)
{
    SetHost(nullptr);
    SetFitnessMonitorFactory({});
    const std::unique_ptr<THeadlessApp> app = program.Create();
    TNEATPopulation& population = app->Population();
    RandSeed(seed);
    times.Take([&] { population.StartRun(runs, true); });
    outcome = ReportOutcome(population);
}

template <typename TForm>
void WindowSeries(TTimes& times, TQtHost& host, int runs, uint64_t seed, TOutcome& outcome,
                  const std::function<TNEATPopulation&(TForm&)>& population)
{
    SetHost(&host);
    RegisterFitnessMonitorWindow();
    {
        TForm form;
        QApplication::processEvents();
        RandSeed(seed);
        times.Take([&] {
            population(form).StartRun(runs, true);
            // What the runs left to paint belongs to their cost.
            QApplication::processEvents();
        });
        outcome = ReportOutcome(population(form));
    }
    SetFitnessMonitorFactory({});
}

void ParitexHeadless(TTimes& times, int runs, uint64_t seed, TOutcome& outcome)
{
    SetHost(nullptr);
    SetFitnessMonitorFactory({});
    TNEATPopulation population;
    TVectorLines memo1;
    TVectorLines memo2;
    TXorDemo demo(population, memo1, memo2);
    demo.FormCreate();
    demo.Tests = std::to_string(runs);
    RandSeed(seed);
    times.Take([&] { demo.BigGO1Click(); });
    outcome = BenchmarkOutcome(memo2.Lines());
}

void ParitexWindow(TTimes& times, TQtHost& host, int runs, uint64_t seed, TOutcome& outcome)
{
    SetHost(&host);
    RegisterFitnessMonitorWindow();
    {
        TfrmXOR form;
        QApplication::processEvents();
        form.Edit_Tests->setText(QString::number(runs));
        RandSeed(seed);
        times.Take([&] {
            form.BigGO1->trigger();
            QApplication::processEvents();
        });
        outcome = BenchmarkOutcome(form.Demo().Memo2.ToVector());
    }
    SetFitnessMonitorFactory({});
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string name = argc > 1 ? argv[1] : "paritex";
    const int defaultRuns = name == "paritex" ? 100 : name == "wayfarer" ? 16 : 4;
    // A series of 0 runs would go on until stopped: a count that is not positive means the default.
    const int runs = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : defaultRuns;
    const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    const int repeats = std::max(1, argc > 4 ? std::atoi(argv[4]) : 3);
    QApplication app(argc, argv);
    TQtHost host;

    std::function<void(TTimes&, TOutcome&)> headless;
    std::function<void(TTimes&, TOutcome&)> window;
    if (name == "paritex") {
        headless = [&](TTimes& t, TOutcome& o) { ParitexHeadless(t, runs, seed, o); };
        window = [&](TTimes& t, TOutcome& o) { ParitexWindow(t, host, runs, seed, o); };
    } else if (name == "trailwise") {
        headless = [&](TTimes& t, TOutcome& o) { HeadlessSeries(t, TrailwiseProgram(), runs, seed, o); };
        window = [&](TTimes& t, TOutcome& o) {
            WindowSeries<TfrmTrailwise>(t, host, runs, seed, o,
                                        [](TfrmTrailwise& f) -> TNEATPopulation& { return *f.Population; });
        };
    } else if (name == "wayfarer") {
        headless = [&](TTimes& t, TOutcome& o) { HeadlessSeries(t, WayfarerProgram(), runs, seed, o); };
        window = [&](TTimes& t, TOutcome& o) {
            WindowSeries<TfrmMainForm>(t, host, runs, seed, o, [](TfrmMainForm& f) -> TNEATPopulation& {
                return f.Navigator().NEATPopulation;
            });
        };
    } else if (name == "teeterix") {
        headless = [&](TTimes& t, TOutcome& o) { HeadlessSeries(t, TeeterixProgram(), runs, seed, o); };
        window = [&](TTimes& t, TOutcome& o) {
            WindowSeries<TfrmPoleBalancer>(t, host, runs, seed, o,
                                           [](TfrmPoleBalancer& f) -> TNEATPopulation& { return *f.NEATPopulation; });
        };
    } else {
        std::fprintf(stderr, "usage: %s [paritex|trailwise|wayfarer|teeterix] [RUNS [SEED [REPEATS]]]\n", argv[0]);
        return 2;
    }

    TTimes headlessTimes;
    TTimes windowTimes;
    TOutcome headlessOutcome;
    TOutcome windowOutcome;
    for (int i = 0; i < repeats; ++i) {
        headless(headlessTimes, headlessOutcome);
        window(windowTimes, windowOutcome);
    }
    SetHost(&host);
    std::printf("%s, %d runs, seed %llu, best of %d\n", name.c_str(), runs, static_cast<unsigned long long>(seed),
                repeats);
    const auto line = [](const char* side, const TTimes& times, long generations) {
        std::printf("%-9s %.3f s wall, %.3f s cpu, %.3f s run thread, %ld generations\n", side, times.wall, times.cpu,
                    times.thread, generations);
    };
    line("headless:", headlessTimes, headlessOutcome.generations);
    line("window:", windowTimes, windowOutcome.generations);
    // Where the runs part, the time per generation evaluated compares the two.
    double scale = 1;
    if (headlessOutcome.lines != windowOutcome.lines) {
        scale = static_cast<double>(headlessOutcome.generations) / std::max(1L, windowOutcome.generations);
        std::printf("the runs differ between the two sides; per generation evaluated:\n");
    } else {
        std::printf("same %zu report rows on both sides\n", headlessOutcome.lines.size());
    }
    std::printf("ratio:    %.2fx wall, %.2fx cpu, %.2fx run thread\n", windowTimes.wall / headlessTimes.wall * scale,
                windowTimes.cpu / headlessTimes.cpu * scale, windowTimes.thread / headlessTimes.thread * scale);
    return 0;
}
