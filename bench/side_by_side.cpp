// Cladogen next to a hand-written flat generation of the same size, in one process, so that the
// ratio holds on a loaded machine. Prints the milliseconds per XOR generation at population 150
// (Paritex's benchmark, with the default sigmoid and with DoublePrecisionSigmoid), the floor's,
// their ratios, and the fitness evaluations per second of every program's headless run. Rounds
// alternate the contenders; the medians are shown. The first argument, if any, sets the rounds.
#include "ant/trailwise_headless.h"
#include "app/headless.h"
#include "flat_xor.h"
#include "genome/transfer_function.h"
#include "navigator/navigator_headless.h"
#include "pole/pole_headless.h"
#include "xor/xor_headless.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace cladogen;

namespace {

using TClock = std::chrono::steady_clock;

// Sums over a whole series of runs, not averages; the rate helpers below divide by them.
struct TRunTotals {
    double Seconds = 0;
    long Generations = 0;
    long Evaluations = 0;
};

// Reads the integer after a quoted key in one line of JSON, or gives 0 when the key is absent. The
// 3 skips the two quotes and the colon: for "evaluations" the number starts 11 + 3 = 14 characters
// after the match. The quotes in the search text keep a longer key that merely ends in the same
// word from matching.
long NumberAfter(const std::string& line, const std::string& key)
{
    const size_t at = line.find("\"" + key + "\":");
    return at == std::string::npos ? 0 : std::strtol(line.c_str() + at + key.size() + 3, nullptr, 10);
}

// One headless run of a program on one thread, its output discarded; generations and evaluations from --stats.
TRunTotals Headless(const THeadlessProgram& program, int runs, std::vector<std::pair<std::string, std::string>> settings,
                    std::optional<uint64_t> seed = std::nullopt)
{
    // The process id keeps two benchmarks running at once from sharing a statistics file.
    const std::filesystem::path stats = std::filesystem::temp_directory_path() /
                                        ("cladogen_side_by_side_" + std::to_string(::getpid()) + ".jsonl");
    // The path is the same for every call in this process, so a leftover file goes first, lest its
    // lines be added to this run's totals.
    std::filesystem::remove(stats);
    THeadlessOptions options;
    options.Headless = true;
    options.Quiet = true;
    options.Runs = runs;
    options.Seed = seed;
    options.Settings = std::move(settings);
    // One thread, as the floor runs.
    options.Threads = 1;
    options.StatsFile = stats.string();
    std::ostringstream discarded;
    // The buffer is swapped before the clock starts and put back after it stops, so neither is
    // timed. It must be put back before this function returns, because std::cout would otherwise
    // point at a destroyed buffer.
    std::streambuf* saved = std::cout.rdbuf(discarded.rdbuf());
    const auto start = TClock::now();
    const int status = RunHeadless(program, options);
    const auto stop = TClock::now();
    std::cout.rdbuf(saved);
    // One failure ends the whole benchmark, so no median is ever taken over a partial set of
    // rounds.
    if (status != 0) {
        std::fprintf(stderr, "%s failed with status %d\n", program.Info.Name.c_str(), status);
        std::exit(1);
    }
    TRunTotals totals;
    totals.Seconds = std::chrono::duration<double>(stop - start).count();
    std::ifstream in(stats);
    for (std::string line; std::getline(in, line);) {
        // Each line adds one more than its generations figure, so a line with 12 counts as 13.
        totals.Generations += NumberAfter(line, "generations") + 1;
        totals.Evaluations += NumberAfter(line, "evaluations");
    }
    std::filesystem::remove(stats);
    return totals;
}

// Fresh populations of the floor, as many generations as a series of XOR runs makes.
TRunTotals Floor(long generations, uint64_t seed)
{
    TRunTotals totals;
    const auto start = TClock::now();
    // The fitness sum is tested at the end so that the optimizer cannot drop the generations as
    // unused work.
    double sink = 0;
    // A new population starts every 40 generations, seeded by the offset of its batch, so building
    // populations is part of the timed cost and no two batches of a call share a seed.
    for (long done = 0; done < generations; done += 40) {
        bench::TFlatXor flat(seed + static_cast<uint64_t>(done));
        for (int g = 0; g < 40; ++g)
            flat.Generation();
        sink += flat.BestFitness();
    }
    totals.Seconds = std::chrono::duration<double>(TClock::now() - start).count();
    // Whole batches are run, so the count is rounded up to match: for 130 requested, batches start
    // at 0, 40, 80 and 120, and (130 + 39) / 40 * 40 gives 160.
    totals.Generations = (generations + 39) / 40 * 40;
    totals.Evaluations = totals.Generations * 150;
    if (sink < 0)
        std::printf("%f\n", sink);
    return totals;
}

// Takes its own copy, since sorting would disturb the caller's order of rounds. An even count
// averages the middle pair, so 4 values use indexes 1 and 2. The list must not be empty; main
// ensures that by running at least one round.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Needs a nonzero generation count. Dividing by each contender's own count makes series of
// different lengths comparable.
double MsPerGeneration(const TRunTotals& totals)
{
    return 1000 * totals.Seconds / static_cast<double>(totals.Generations);
}

double EvaluationsPerSecond(const TRunTotals& totals)
{
    return static_cast<double>(totals.Evaluations) / totals.Seconds;
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is no number reads as 0 and is raised to 1, so every list below holds at least one
    // value.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Trailwise reads its trail from the working folder.
    std::filesystem::current_path(CLADOGEN_DATA_DIR);

    std::vector<double> extended, fast, floor, extendedRatio, fastRatio;
    std::vector<double> paritexRate, trailwiseRate, wayfarerRate, teeterixRate, floorRate;
    std::vector<double> paritexFast, trailwiseFast, wayfarerFast, teeterixFast;
    const std::vector<std::pair<std::string, std::string>> doubleSigmoid{{"DoublePrecisionSigmoid", "true"}};
    for (int round = 0; round < rounds; ++round) {
        // The floor takes its generation count from this run, so this one must come first. The
        // floor then runs between the two Cladogen series, close in time to both, and serves as
        // the divisor for each.
        const TRunTotals a = Headless(ParitexProgram(), 20, {});
        const TRunTotals f = Floor(a.Generations, static_cast<uint64_t>(round) + 1);
        const TRunTotals b = Headless(ParitexProgram(), 20, doubleSigmoid);
        extended.push_back(MsPerGeneration(a));
        fast.push_back(MsPerGeneration(b));
        floor.push_back(MsPerGeneration(f));
        // The ratio is formed within a round, where both sides met a similar machine load, and
        // only then goes to the median. The printed ratio can therefore differ slightly from the
        // quotient of the two printed medians.
        extendedRatio.push_back(MsPerGeneration(a) / MsPerGeneration(f));
        fastRatio.push_back(MsPerGeneration(b) / MsPerGeneration(f));
        paritexRate.push_back(EvaluationsPerSecond(a));
        floorRate.push_back(EvaluationsPerSecond(f));
        paritexFast.push_back(EvaluationsPerSecond(b));
        const auto limit = [](const char* generations) {
            return std::vector<std::pair<std::string, std::string>>{{"GenerationsToRun", generations}};
        };
        // The settings arrive by value, so adding the sigmoid switch changes only this copy.
        auto withDouble = [&](std::vector<std::pair<std::string, std::string>> settings) {
            settings.push_back(doubleSigmoid[0]);
            return settings;
        };
        // The other programs run once per round with a fixed seed of 1 and a cap on generations,
        // so a pair differs only in the sigmoid setting.
        trailwiseRate.push_back(EvaluationsPerSecond(Headless(TrailwiseProgram(), 1, limit("8"), 1)));
        trailwiseFast.push_back(EvaluationsPerSecond(Headless(TrailwiseProgram(), 1, withDouble(limit("8")), 1)));
        wayfarerRate.push_back(EvaluationsPerSecond(Headless(WayfarerProgram(), 1, limit("3"), 1)));
        wayfarerFast.push_back(EvaluationsPerSecond(Headless(WayfarerProgram(), 1, withDouble(limit("3")), 1)));
        teeterixRate.push_back(EvaluationsPerSecond(Headless(TeeterixProgram(), 1, limit("30"), 1)));
        teeterixFast.push_back(EvaluationsPerSecond(Headless(TeeterixProgram(), 1, withDouble(limit("30")), 1)));
        // Progress goes to stderr, which leaves stdout with the result table alone.
        std::fprintf(stderr, "round %d of %d done\n", round + 1, rounds);
    }

    std::printf("XOR, population 150, ms per generation (median of %d rounds)\n", rounds);
    std::printf("  %-40s %8.3f ms  %5.2fx the floor\n", "Cladogen, extended-precision sigmoid", Median(extended),
                Median(extendedRatio));
    std::printf("  %-40s %8.3f ms  %5.2fx the floor\n", "Cladogen, DoublePrecisionSigmoid", Median(fast),
                Median(fastRatio));
    std::printf("  %-40s %8.3f ms\n", "hand-written flat generation (floor)", Median(floor));
    std::printf("Fitness evaluations per second   extended   DoublePrecisionSigmoid\n");
    std::printf("  %-30s %10.0f\n", "hand-written floor (XOR)", Median(floorRate));
    std::printf("  %-30s %10.0f %10.0f\n", "paritex --runs 20", Median(paritexRate), Median(paritexFast));
    std::printf("  %-30s %10.0f %10.0f\n", "trailwise, 8 generations", Median(trailwiseRate), Median(trailwiseFast));
    std::printf("  %-30s %10.0f %10.0f\n", "wayfarer, 3 generations", Median(wayfarerRate), Median(wayfarerFast));
    std::printf("  %-30s %10.0f %10.0f\n", "teeterix, 30 generations", Median(teeterixRate), Median(teeterixFast));
    return 0;
}
