// How evaluation scales with threads: seeded headless runs of the four programs at 1, 2, 4, 8 and
// every available thread, each in this process, so the speedup compares runs timed side by side.
// Prints wall time, evaluations per second and the speedup over one thread; the runs must give
// the same evaluation count on every thread count, or the table says so.
//
//   cladogen_scaling [--threads 1,2,4] [--programs paritex,teeterix] [--repeat N]
#include "ant/trailwise_headless.h"
#include "app/command_line.h"
#include "app/headless.h"
#include "evolution/evaluator.h"
#include "navigator/navigator_headless.h"
#include "pole/pole_headless.h"
#include "xor/xor_headless.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <unistd.h>

using namespace cladogen;

namespace {

struct TCase {
    std::string Name;
    THeadlessProgram (*Program)();
    std::vector<std::string> Arguments;
};

// Fixed seeds; each case takes some seconds on one thread.
const std::vector<TCase>& Cases()
{
    static const std::vector<TCase> cases = {
        {"paritex", ParitexProgram, {"--seed", "11", "--runs", "20"}},
        {"teeterix", TeeterixProgram, {"--seed", "4", "--runs", "2", "--set", "GenerationsToRun=40"}},
        {"trailwise", TrailwiseProgram, {"--seed", "1", "--runs", "1", "--set", "GenerationsToRun=40"}},
        {"wayfarer", WayfarerProgram, {"--seed", "1", "--runs", "1", "--set", "GenerationsToRun=40"}},
    };
    return cases;
}

class TNullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

struct TMeasurement {
    double Seconds = 0;
    long long Evaluations = 0;
    int Status = 0;
};

// The evaluations of every run in a stats file.
long long CountEvaluations(const std::filesystem::path& stats)
{
    std::ifstream in(stats);
    long long total = 0;
    std::string line;
    const std::string key = "\"evaluations\":";
    while (std::getline(in, line)) {
        const auto at = line.find(key);
        if (at != std::string::npos)
            total += std::stoll(line.substr(at + key.size()));
    }
    return total;
}

TMeasurement Measure(const TCase& c, int threads, const std::filesystem::path& stats)
{
    std::filesystem::remove(stats);
    std::vector<std::string> arguments = {"--headless", "--quiet", "--threads", std::to_string(threads),
                                          "--stats", stats.string()};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    const THeadlessProgram program = c.Program();
    THeadlessOptions options;
    std::string error;
    if (ParseCommandLine(program.Info, arguments, options, error) != TParseResult::Headless) {
        std::cerr << c.Name << ": " << error << '\n';
        return {0, 0, 2};
    }
    TNullBuffer nothing;
    std::streambuf* shown = std::cout.rdbuf(&nothing);
    const auto start = std::chrono::steady_clock::now();
    TMeasurement result;
    result.Status = RunHeadless(program, options);
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout.rdbuf(shown);
    result.Evaluations = CountEvaluations(stats);
    return result;
}

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            items.push_back(item);
    return items;
}

int Usage()
{
    std::cerr << "usage: cladogen_scaling [--threads 1,2,4] [--programs paritex,teeterix,trailwise,wayfarer]"
                 " [--repeat N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const int cores = AvailableCores();
    std::vector<int> threadCounts = {1, 2, 4, 8, cores};
    std::vector<std::string> programs;
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        try {
            if (argument == "--threads") {
                threadCounts.clear();
                for (const auto& item : SplitList(value))
                    threadCounts.push_back(std::max(std::stoi(item), 1));
            } else if (argument == "--programs") {
                programs = SplitList(value);
            } else if (argument == "--repeat") {
                repeat = std::max(std::stoi(value), 1);
            } else {
                return Usage();
            }
        } catch (const std::exception&) {
            return Usage();
        }
    }
    std::sort(threadCounts.begin(), threadCounts.end());
    threadCounts.erase(std::unique(threadCounts.begin(), threadCounts.end()), threadCounts.end());

    // The programs open their data files (the trail) from the working folder.
    std::filesystem::current_path(CLADOGEN_DATA_DIR);
    const auto stats = std::filesystem::temp_directory_path() / ("cladogen_scaling_" + std::to_string(getpid()));

    std::printf("%d cores available; best of %d\n\n", cores, repeat);
    std::printf("%-10s %7s %9s %12s %8s\n", "program", "threads", "wall s", "evals/s", "speedup");
    int status = 0;
    for (const auto& c : Cases()) {
        if (!programs.empty() && std::find(programs.begin(), programs.end(), c.Name) == programs.end())
            continue;
        double reference = 0;
        long long referenceEvaluations = -1;
        for (const int threads : threadCounts) {
            TMeasurement best;
            for (int r = 0; r < repeat; ++r) {
                const TMeasurement m = Measure(c, threads, stats);
                if (r == 0 || m.Seconds < best.Seconds)
                    best = m;
            }
            if (best.Status != 0)
                status = 1;
            if (reference == 0) {
                reference = best.Seconds;
                referenceEvaluations = best.Evaluations;
            }
            std::printf("%-10s %7d %9.2f %12.0f %7.2fx%s\n", c.Name.c_str(), threads, best.Seconds,
                        best.Evaluations / best.Seconds, reference / best.Seconds,
                        best.Evaluations != referenceEvaluations ? "  (other evaluation count!)" : "");
            std::fflush(stdout);
            if (best.Evaluations != referenceEvaluations)
                status = 1;
        }
    }
    std::filesystem::remove(stats);
    return status;
}
