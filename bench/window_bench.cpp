// What the window costs Paritex's benchmark: the same seeded benchmark of N runs, first headless
// (core monitor, headless host), then in the real form with its monitor window on screen, in one
// process. Prints both times and their ratio.
//
// The two sides should make the same runs: the window lays every new champion out for its
// picture, and the layout's jitter draws from the run's generator, so the headless monitor lays
// them out too, on a canvas that keeps nothing; and each side starts from an empty gene pool,
// since a gene made anew draws a transfer function where a recycled one does not. Where the runs
// still part (the window's copy of its champion holds genes out of the pool), the benchmark says
// so, and the time per generation evaluated compares the two.
//
//   cladogen_window_bench [RUNS [SEED [REPEATS]]]     defaults: 100 runs, seed 1, 3 repeats
//
// Each side is timed REPEATS times, alternating, and its fastest time counts.
#include "core/canvas.h"
#include "core/host.h"
#include "core/random.h"
#include "genome/cache_handler.h"
#include "evolution/population.h"
#include "genome/toolkit.h"
#include "monitor/fitness_monitor.h"
#include "qt/fitness_monitor_window.h"
#include "qt/qt_host.h"
#include "xor/xor_demo.h"
#include "xor/xor_form.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace cladogen;

namespace {

using Clock = std::chrono::steady_clock;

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

double HeadlessSeconds(int runs, uint64_t seed, std::vector<std::string>& lines)
{
    SetHost(nullptr);
    SetFitnessMonitorFactory({});
    TNEATPopulation population;
    TVectorLines memo1;
    TVectorLines memo2;
    TXorDemo demo(population, memo1, memo2);
    demo.FormCreate();
    TNullCanvas layout;
    dynamic_cast<TFitnessMonitor&>(*population.FitnessMonitor).ChampionCanvas = &layout;
    demo.Tests = std::to_string(runs);
    CacheHandler().FreeCached();
    RandSeed(seed);
    const auto start = Clock::now();
    demo.BigGO1Click();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    lines = WithoutTime(memo2.Lines());
    return seconds;
}

double WindowSeconds(TQtHost& host, int runs, uint64_t seed, std::vector<std::string>& lines)
{
    SetHost(&host);
    RegisterFitnessMonitorWindow();
    TfrmXOR form;
    QApplication::processEvents();
    form.Edit_Tests->setText(QString::number(runs));
    CacheHandler().FreeCached();
    RandSeed(seed);
    const auto start = Clock::now();
    form.BigGO1->trigger();
    // What the run left to paint belongs to its cost.
    QApplication::processEvents();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    lines = WithoutTime(form.Demo().Memo2.ToVector());
    SetFitnessMonitorFactory({});
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::atoi(argv[1]) : 100;
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    const int repeats = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
    InitializeToolkit();
    QApplication app(argc, argv);
    TQtHost host;

    double headless = 1e300;
    double window = 1e300;
    std::vector<std::string> headlessLines;
    std::vector<std::string> windowLines;
    for (int i = 0; i < repeats; ++i) {
        headless = std::min(headless, HeadlessSeconds(runs, seed, headlessLines));
        window = std::min(window, WindowSeconds(host, runs, seed, windowLines));
    }
    SetHost(&host);
    const long headlessGenerations = GenerationsOf(headlessLines);
    const long windowGenerations = GenerationsOf(windowLines);
    std::printf("Paritex benchmark, %d runs, seed %llu, best of %d\n", runs, static_cast<unsigned long long>(seed),
                repeats);
    std::printf("headless: %.3f s, %ld generations\n", headless, headlessGenerations);
    std::printf("window:   %.3f s, %ld generations\n", window, windowGenerations);
    std::printf("ratio:    %.2fx\n", window / headless);
    if (headlessLines != windowLines) {
        std::printf("the runs differ between the two sides; per generation evaluated:\n");
        std::printf("ratio:    %.2fx per generation\n",
                    (window / std::max(1L, windowGenerations)) / (headless / std::max(1L, headlessGenerations)));
    }
    return 0;
}
