// What the window costs Paritex's benchmark: the same seeded benchmark of N runs, first headless
// (core monitor, headless host), then in the real form with its monitor window on screen, in one
// process. Prints both times and their ratio, in wall time, in the process's CPU time and in the
// CPU time of the thread that runs evolution.
//
// Both sides make the same runs, which the benchmark checks; where they part, it says so, and
// the time per generation evaluated compares the two.
//
//   cladogen_window_bench [RUNS [SEED [REPEATS]]]     defaults: 100 runs, seed 1, 3 repeats
//
// Each side is timed REPEATS times, alternating, and its fastest time counts.
#include "core/host.h"
#include "core/random.h"
#include "evolution/population.h"
#include "monitor/fitness_monitor.h"
#include "monitor/monitor_factory.h"
#include "qt/fitness_monitor_window.h"
#include "qt/qt_host.h"
#include "xor/xor_demo.h"
#include "xor/xor_form.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// Wall time, the process's CPU time (painting's helper threads too) and the CPU time of the
// thread that runs evolution, which the machine's other load disturbs least.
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

// The benchmark's lines without the time line, which differs from run to run.
std::vector<std::string> WithoutTime(const std::vector<std::string>& lines)
{
    std::vector<std::string> result;
    for (const auto& line : lines)
        if (line.rfind("Time : ", 0) != 0)
            result.push_back(line);
    return result;
}

// Generations evaluated over the runs of a benchmark's lines "run<TAB>generation<TAB>...".
long GenerationsOf(const std::vector<std::string>& lines)
{
    long generations = 0;
    for (const auto& line : lines) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            generations += std::atol(line.c_str() + tab + 1) + 1;
    }
    return generations;
}

void Headless(TTimes& times, int runs, uint64_t seed, std::vector<std::string>& lines)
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
    lines = WithoutTime(memo2.Lines());
}

void Window(TTimes& times, TQtHost& host, int runs, uint64_t seed, std::vector<std::string>& lines)
{
    SetHost(&host);
    RegisterFitnessMonitorWindow();
    TfrmXOR form;
    QApplication::processEvents();
    form.Edit_Tests->setText(QString::number(runs));
    RandSeed(seed);
    times.Take([&] {
        form.BigGO1->trigger();
        // What the run left to paint belongs to its cost.
        QApplication::processEvents();
    });
    lines = WithoutTime(form.Demo().Memo2.ToVector());
    SetFitnessMonitorFactory({});
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::atoi(argv[1]) : 100;
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    const int repeats = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
    QApplication app(argc, argv);
    TQtHost host;

    TTimes headless;
    TTimes window;
    std::vector<std::string> headlessLines;
    std::vector<std::string> windowLines;
    for (int i = 0; i < repeats; ++i) {
        Headless(headless, runs, seed, headlessLines);
        Window(window, host, runs, seed, windowLines);
    }
    SetHost(&host);
    const long headlessGenerations = GenerationsOf(headlessLines);
    const long windowGenerations = GenerationsOf(windowLines);
    std::printf("Paritex benchmark, %d runs, seed %llu, best of %d\n", runs, static_cast<unsigned long long>(seed),
                repeats);
    const auto line = [](const char* name, const TTimes& times, long generations) {
        std::printf("%-9s %.3f s wall, %.3f s cpu, %.3f s run thread, %ld generations\n", name, times.wall, times.cpu,
                    times.thread, generations);
    };
    line("headless:", headless, headlessGenerations);
    line("window:", window, windowGenerations);
    // Where the runs part, the time per generation evaluated compares the two.
    double scale = 1;
    if (headlessLines != windowLines) {
        scale = static_cast<double>(headlessGenerations) / std::max(1L, windowGenerations);
        std::printf("the runs differ between the two sides; per generation evaluated:\n");
    }
    std::printf("ratio:    %.2fx wall, %.2fx cpu, %.2fx run thread\n", window.wall / headless.wall * scale,
                window.cpu / headless.cpu * scale, window.thread / headless.thread * scale);
    return 0;
}
