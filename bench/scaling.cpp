// How evaluation scales with threads: seeded headless runs of the four programs at 1, 2, 4, 8 and
// every available thread, each in this process, so the speedup compares runs timed side by side.
// Prints wall time, evaluations per second and the speedup over one thread; the runs must give
// the same evaluation count on every thread count, or the table says so. The last two columns are
// what the runs themselves allow. A one-thread run times every evaluation, and a generation on N
// threads takes no less than the larger of its evaluations' sum over N and its longest
// evaluation, since the next generation is bred from their fitness: "bound" is the speedup that
// leaves, counting nothing else a generation does. "serial" adds the rest of the one-thread run
// (breeding, speciation, output) as it was, on one thread; breeding beside the evaluations can
// beat it a little. Neither knows the machine: cores that slow each other down come on top.
// Under each program, the share of the one-thread run outside the evaluations.
// "ceiling" is what this machine gives N copies of the one-thread run at the same moment, each in
// a process of its own (this program started again), against the one-thread run alone: N times
// its time over the wall time from starting the copies together to the last one ending. Cores that
// share caches, memory bandwidth and the host's other work slow the copies as they slow threads,
// so "/ceil" (speedup over ceiling) is how close threads come to what the machine allows, and
// "/serial" how close they come to the run's own Amdahl bound. The load average before and after
// is printed: every figure is a ratio measured in this one run, on whatever else the machine runs.
//
//   cladogen_scaling [--threads 1,2,4] [--programs paritex,teeterix] [--repeat N] [--evaluator pool|tbb]
//                    [--ceiling on|off]
//
// With oneTBB found at configure time, --evaluator tbb runs the same on its scheduler.
#include "ant/trailwise_headless.h"
#include "app/command_line.h"
#include "app/headless.h"
#include "evolution/evaluator.h"
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "navigator/navigator_headless.h"
#include "pole/pole_headless.h"
#include "xor/xor_headless.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <spawn.h>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

#ifdef CLADOGEN_SCALING_TBB
#include "core/host.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#endif

using namespace cladogen;

namespace {

#ifdef CLADOGEN_SCALING_TBB
// The same evaluations on oneTBB's scheduler, to compare with the toolkit's own pool.
class TTbbEvaluator : public TEvaluator {
public:
    explicit TTbbEvaluator(int threads) : arena_(threads) {}
    void Evaluate(TNEATPopulation& population, std::span<TGenotype* const> genotypes,
                  std::span<TFitnessOutcome> outcomes) override
    {
        arena_.execute([&] {
            tbb::parallel_for(tbb::blocked_range<size_t>(0, genotypes.size()), [&](const tbb::blocked_range<size_t>& r) {
                TWorkerThreadScope asWorker;
                for (size_t i = r.begin(); i != r.end(); ++i) {
                    try {
                        outcomes[i].Fitness = population.OnCalculateFitness(population, *genotypes[i]);
                    } catch (...) {
                        outcomes[i].Error = std::current_exception();
                    }
                }
            });
        });
    }

private:
    tbb::task_arena arena_;
};
#endif

bool g_tbb = false;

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
        // Runs until its champion passes the long test, which ends the run and overlaps nothing.
        {"teeterix", TeeterixProgram, {"--seed", "1", "--runs", "1"}},
        {"trailwise", TrailwiseProgram, {"--seed", "1", "--runs", "10"}},
        {"wayfarer", WayfarerProgram, {"--seed", "1", "--runs", "8", "--set", "GenerationsToRun=60"}},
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

// The evaluation times of a one-thread run, generation by generation.
struct TEvaluationProfile {
    struct TGeneration {
        double Sum = 0;
        double Longest = 0;
    };
    std::vector<TGeneration> Generations;
    int32_t Current = -1;
    // In the champion event, outside the evaluations (Teeterix's long test of each new champion).
    double Champion = 0;

    void Add(int32_t generation, double seconds)
    {
        if (Generations.empty() || generation != Current)
            Generations.emplace_back();
        Current = generation;
        Generations.back().Sum += seconds;
        Generations.back().Longest = std::max(Generations.back().Longest, seconds);
    }

    double Evaluating() const
    {
        double sum = 0;
        for (const TGeneration& g : Generations)
            sum += g.Sum;
        return sum;
    }

    // The speedup on Threads threads at best, for a one-thread run of RunSeconds; with Serial,
    // what the run spent outside the evaluations stays as it was.
    double Bound(int threads, double runSeconds, bool serial) const
    {
        double atBest = 0;
        for (const TGeneration& g : Generations)
            atBest += std::max(g.Sum / threads, g.Longest);
        return runSeconds / (atBest + (serial ? runSeconds - Evaluating() : 0));
    }
};

// Times every evaluation of each app Program makes, into Profile.
void TimeEvaluations(THeadlessProgram& program, TEvaluationProfile& profile)
{
    auto timed = [&profile](std::unique_ptr<THeadlessApp> app) {
        TNEATPopulation& population = app->Population();
        population.OnCalculateFitness = [&profile, fitness = population.OnCalculateFitness](TNEATPopulation& p,
                                                                                             TGenotype& g) {
            const auto start = std::chrono::steady_clock::now();
            const double value = fitness(p, g);
            profile.Add(p.Generation, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            return value;
        };
        if (population.OnShowBestIndividual)
            population.OnShowBestIndividual = [&profile, shown = population.OnShowBestIndividual](
                                                  TNEATPopulation& p, TGenotype& g, bool different) {
                const auto start = std::chrono::steady_clock::now();
                const double value = shown(p, g, different);
                profile.Champion += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                return value;
            };
        return app;
    };
    if (program.Create)
        program.Create = [create = program.Create, timed] { return timed(create()); };
    if (program.CreateFor)
        program.CreateFor = [create = program.CreateFor, timed](const THeadlessOptions& o) { return timed(create(o)); };
}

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

TMeasurement Measure(const TCase& c, int threads, const std::filesystem::path& stats,
                     TEvaluationProfile* profile = nullptr)
{
    std::filesystem::remove(stats);
    std::vector<std::string> arguments = {"--headless", "--quiet", "--threads", std::to_string(threads),
                                          "--stats", stats.string()};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    THeadlessProgram program = c.Program();
    if (profile)
        TimeEvaluations(program, *profile);
#ifdef CLADOGEN_SCALING_TBB
    if (g_tbb && threads > 1)
        program.Create = [create = program.Create, threads] {
            auto app = create();
            app->Population().SetEvaluator(std::make_unique<TTbbEvaluator>(threads));
            return app;
        };
#endif
    THeadlessOptions options;
    std::string error;
    if (ParseCommandLine(program.Info, arguments, options, error) != TParseResult::Headless) {
        std::cerr << c.Name << ": " << error << '\n';
        return {0, 0, 2};
    }
    // As in a fresh process: a new gene draws its transfer function, a recycled one does not.
    CacheHandler().FreeCached();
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
                 " [--repeat N] [--ceiling on|off]\n";
    return 2;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return in ? one + " " + five + " " + fifteen : "unknown";
}

// A copy started by Ceiling: says it is ready, waits for its standard input to close (all copies
// then begin at once), makes the one-thread run of Name and writes its seconds and evaluations.
int RunCopy(const std::string& name)
{
    const auto c = std::find_if(Cases().begin(), Cases().end(), [&](const TCase& k) { return k.Name == name; });
    if (c == Cases().end())
        return 2;
    const auto stats = std::filesystem::temp_directory_path() / ("cladogen_scaling_" + std::to_string(getpid()));
    std::printf("ready\n");
    std::fflush(stdout);
    char ignored;
    while (read(0, &ignored, 1) > 0) {}
    const TMeasurement m = Measure(*c, 1, stats);
    std::filesystem::remove(stats);
    std::printf("%.6f %lld %d\n", m.Seconds, m.Evaluations, m.Status);
    std::fflush(stdout);
    return m.Status;
}

struct TCeiling {
    double Seconds = 0; // from the common start to the last copy's end
    bool Same = true; // every copy ran cleanly with Evaluations evaluations
};

// Copies copies of the one-thread run of Name, in processes of their own, started together.
TCeiling Ceiling(const std::string& name, int copies, long long evaluations)
{
    TCeiling result;
    int go[2];
    if (pipe(go) != 0)
        return {0, false};
    fcntl(go[1], F_SETFD, FD_CLOEXEC);
    std::vector<pid_t> children;
    std::vector<FILE*> outputs;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (int i = 0; i < copies; ++i) {
        int out[2];
        if (pipe(out) != 0) {
            result.Same = false;
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, go[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        for (FILE* f : outputs)
            posix_spawn_file_actions_addclose(&actions, fileno(f));
        std::string flag = "--copy";
        std::vector<char*> argv = {self.data(), flag.data(), const_cast<char*>(name.c_str()), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            result.Same = false;
            break;
        }
        children.push_back(pid);
        outputs.push_back(fdopen(out[0], "r"));
    }
    close(go[0]);
    char line[128];
    for (FILE* f : outputs)
        if (!std::fgets(line, sizeof line, f) || std::string(line) != "ready\n")
            result.Same = false;
    const auto start = std::chrono::steady_clock::now();
    close(go[1]);
    for (FILE* f : outputs) {
        double seconds = 0;
        long long counted = -1;
        int status = 1;
        if (std::fscanf(f, "%lf %lld %d", &seconds, &counted, &status) != 3 || counted != evaluations || status != 0)
            result.Same = false;
    }
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (FILE* f : outputs)
        std::fclose(f);
    for (const pid_t pid : children) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            result.Same = false;
    }
    if (static_cast<int>(children.size()) != copies)
        result.Same = false;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const int cores = AvailableCores();
    std::vector<int> threadCounts = {1, 2, 4, 8, cores};
    std::vector<std::string> programs;
    int repeat = 1;
    bool ceiling = true;
    if (argc == 3 && std::string(argv[1]) == "--copy") {
        std::filesystem::current_path(CLADOGEN_DATA_DIR);
        return RunCopy(argv[2]);
    }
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
            } else if (argument == "--evaluator" && (value == "pool" || value == "tbb")) {
                g_tbb = value == "tbb";
#ifndef CLADOGEN_SCALING_TBB
                if (g_tbb) {
                    std::cerr << "built without oneTBB\n";
                    return 2;
                }
#endif
            } else if (argument == "--ceiling" && (value == "on" || value == "off")) {
                ceiling = value == "on";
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

    std::printf("%d cores available; best of %d; evaluator %s; load average %s\n\n", cores, repeat,
                g_tbb ? "oneTBB" : "pool", LoadAverage().c_str());
    std::printf("%-10s %7s %9s %12s %8s %8s %8s", "program", "threads", "wall s", "evals/s", "speedup", "bound",
                "serial");
    if (ceiling)
        std::printf(" %8s %6s %7s", "ceiling", "/ceil", "/serial");
    std::printf("\n");
    int status = 0;
    for (const auto& c : Cases()) {
        if (!programs.empty() && std::find(programs.begin(), programs.end(), c.Name) == programs.end())
            continue;
        double reference = 0;
        long long referenceEvaluations = -1;
        // A one-thread run with every evaluation timed (the timing costs a little, so it is not
        // one of the measured runs).
        TEvaluationProfile profile;
        const TMeasurement profiled = Measure(c, 1, stats, &profile);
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
            const double speedup = reference / best.Seconds;
            const double serial = profile.Bound(threads, profiled.Seconds, true);
            std::printf("%-10s %7d %9.2f %12.0f %7.2fx %7.2fx %7.2fx", c.Name.c_str(), threads, best.Seconds,
                        best.Evaluations / best.Seconds, speedup, profile.Bound(threads, profiled.Seconds, false),
                        serial);
            if (ceiling) {
                std::fflush(stdout);
                const TCeiling copies = Ceiling(c.Name, threads, referenceEvaluations);
                const double most = threads * reference / copies.Seconds;
                std::printf(" %7.2fx %6.2f %7.2f%s", most, speedup / most, speedup / serial,
                            copies.Same ? "" : "  (a copy failed or counted otherwise!)");
                if (!copies.Same)
                    status = 1;
            }
            std::printf("%s\n", best.Evaluations != referenceEvaluations ? "  (other evaluation count!)" : "");
            std::fflush(stdout);
            if (best.Evaluations != referenceEvaluations)
                status = 1;
        }
        std::printf("%-10s outside the evaluations: %.1f %% of the one-thread run, %.1f %% in the champion event\n",
                    c.Name.c_str(), 100.0 * (1.0 - profile.Evaluating() / profiled.Seconds),
                    100.0 * profile.Champion / profiled.Seconds);
    }
    std::filesystem::remove(stats);
    std::printf("\nload average %s\n", LoadAverage().c_str());
    return status;
}
