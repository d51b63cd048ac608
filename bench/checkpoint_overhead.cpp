// What checkpoints cost a whole run: Trailwise's seeded series headless on every core (or on
// THREADS), without a checkpoint and with one after every generation and after every tenth,
// timed in this one process, rounds alternating so that the machine's load falls on all alike.
// Run by hand from the folder holding santafe.txt (build/bin):
//
//   cladogen_checkpoint_overhead [RUNS] [ROUNDS] [THREADS]
//
// docs/performance.md ("Checkpoints") has the figures and where the time goes; at load 7 on the
// shared 15-core machine a checkpoint at every generation cost +27 % to +29 %, one every tenth
// +6 %, on one thread +6 %.
#include "ant/trailwise_headless.h"
#include "app/command_line.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace cladogen;

namespace {

double Seconds(const THeadlessProgram& Program, const std::vector<std::string>& Arguments)
{
    THeadlessOptions options;
    const auto start = std::chrono::steady_clock::now();
    const auto status = HeadlessMain(Program, Arguments, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status.value_or(-1) != 0) {
        std::fprintf(stderr, "the run failed\n");
        std::exit(1);
    }
    return seconds;
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const std::string runs = argc > 1 ? argv[1] : "3";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("cladogen_overhead_" + std::to_string(getpid()) + ".ckpt")).string();
    const THeadlessProgram program = TrailwiseProgram();
    std::vector<std::string> base{"--headless", "--seed", "1", "--runs", runs, "--quiet"};
    if (argc > 3)
        base.insert(base.end(), {"--threads", argv[3]});
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = base;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    };
    std::vector<double> plain, every, tenth, everyRatio, tenthRatio;
    // The output of each run goes to a file nobody reads: the report would drown the figures.
    std::FILE* saved = std::freopen("/dev/null", "w", stdout);
    (void)saved;
    // A round before the timed ones: the first checkpoint makes the file, which is written at
    // once, and the process's threads and pools start.
    for (int round = -1; round < rounds; ++round) {
        const double without = Seconds(program, base);
        const double withEvery = Seconds(program, with({"--checkpoint", path}));
        const double withTenth = Seconds(program, with({"--checkpoint", path, "--checkpoint-every", "10"}));
        if (round < 0)
            continue;
        plain.push_back(without);
        every.push_back(withEvery);
        tenth.push_back(withTenth);
        everyRatio.push_back(withEvery / without);
        tenthRatio.push_back(withTenth / without);
    }
    std::filesystem::remove(path);
    const double reference = Median(plain);
    // Beside the medians, the median of each round's ratio to the run without checkpoints of the
    // same round, which the machine's load, changing from round to round, moves less.
    std::fprintf(stderr, "Trailwise --runs %s%s%s, median of %d rounds (and of each round's ratio)\n", runs.c_str(),
                 argc > 3 ? " --threads " : "", argc > 3 ? argv[3] : "", rounds);
    std::fprintf(stderr, "  without checkpoints          %.3f s\n", reference);
    std::fprintf(stderr, "  --checkpoint                 %.3f s  (%+.0f %%; %+.0f %%)\n", Median(every),
                 100 * (Median(every) / reference - 1), 100 * (Median(everyRatio) - 1));
    std::fprintf(stderr, "  --checkpoint-every 10        %.3f s  (%+.0f %%; %+.0f %%)\n", Median(tenth),
                 100 * (Median(tenth) / reference - 1), 100 * (Median(tenthRatio) - 1));
    return 0;
}
