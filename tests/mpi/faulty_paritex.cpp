// Paritex under --mpi with faults made to order on one rank, for the tests of what a run does
// when a rank fails, dies or falls silent:
//   --fail-on-rank R   rank R cannot set the program up
//   --die-on-rank R    rank R is killed in its first evaluation, or after --die-after N of them
//   --stall-on-rank R  rank R stops (SIGSTOP) in its first evaluation
//   --throw-on-rank R  every fitness evaluated on rank R fails (or those after --die-after N)
//   --cycle-activation N  ActivationIterations is the generation's number modulo N
//   --slow-fitness US  every evaluation first sleeps US microseconds
//   --grow-after G     PopulationSize grows by 10 after generation G
//   --stop-on-rank R   rank R raises SIGTERM in its first evaluation (or after --die-after N)
//   --stop-and-hang-on-rank R  so does rank R, and that evaluation ends only at the shutdown
// Rank 0 waits 3 s for a silent rank, not 30, and gives a stop 1 s to end, not 5.
// FAULTY_PARITEX_BUILD makes another build of it.
#include "app/checkpoint.h"
#include "app/headless.h"
#include "core/errors.h"
#include "core/host.h"
#include "evolution/generation_record.h"
#include "evolution/population.h"
#include "mpi/mpi_run.h"
#include "xor/xor_headless.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

#ifndef FAULTY_PARITEX_BUILD
#define FAULTY_PARITEX_BUILD "first"
#endif

namespace cladogen {

namespace {

int LaunchedRank()
{
    const char* rank = std::getenv("OMPI_COMM_WORLD_RANK");
    return rank ? std::atoi(rank) : -1;
}

bool AskedOf(const THeadlessOptions& options, const std::string& name)
{
    return options.HasExtra(name) && std::atoi(options.ExtraValue(name).c_str()) == LaunchedRank();
}

class TFaultyApp : public THeadlessApp {
public:
    explicit TFaultyApp(std::unique_ptr<THeadlessApp> inner) : inner_(std::move(inner)) {}

    TNEATPopulation& Population() override { return inner_->Population(); }
    std::optional<uint64_t> ClockSeed() const override { return inner_->ClockSeed(); }
    bool ReportWanted(const THeadlessOptions& options) const override { return inner_->ReportWanted(options); }
    int Run(const THeadlessOptions& options, TLines& output) override { return inner_->Run(options, output); }
    void SaveState(TStateWriter& Writer) const override { inner_->SaveState(Writer); }
    void RestoreState(TStateReader& Reader) override { inner_->RestoreState(Reader); }

    void SettingsApplied(const THeadlessOptions& options) override
    {
        inner_->SettingsApplied(options);
        if (AskedOf(options, "--fail-on-rank"))
            Fail("this rank was asked to fail");
        TNEATPopulation& population = Population();
        if (options.HasExtra("--cycle-activation") && !cycling_) {
            // Rank 0 changes the setting after every generation, serially as on ranks; the ranks
            // must evaluate each generation under the value it was bred with.
            cycling_ = true;
            const int cycle = std::max(std::atoi(options.ExtraValue("--cycle-activation").c_str()), 1);
            population.AddReporter([&population, cycle](const TGenerationRecord& record) {
                population.ActivationIterations = static_cast<int32_t>(record.Generation % cycle);
            });
        }
        if (options.HasExtra("--slow-fitness") && !slowed_) {
            // Evaluations slower than breeding, so that rank 0's own thread cannot take every
            // child as it is bred and leave the other ranks nothing, however fast this build is.
            slowed_ = true;
            const auto pause = std::chrono::microseconds(std::atoi(options.ExtraValue("--slow-fitness").c_str()));
            population.OnCalculateFitness = [fitness = population.OnCalculateFitness, pause](TNEATPopulation& p,
                                                                                             TGenotype& g) {
                std::this_thread::sleep_for(pause);
                return fitness(p, g);
            };
        }
        if (options.HasExtra("--grow-after") && !growing_) {
            // Under local tournaments the places past the last parent fail: after the first
            // generation (G 0) the next one breeds the old number of children, then fails.
            growing_ = true;
            const int generation = std::atoi(options.ExtraValue("--grow-after").c_str());
            population.AddReporter([&population, generation](const TGenerationRecord& record) {
                if (record.Generation == generation)
                    population.PopulationSize += 10;
            });
        }
        const int spared = options.HasExtra("--die-after") ? std::atoi(options.ExtraValue("--die-after").c_str()) : 0;
        if (AskedOf(options, "--throw-on-rank")) {
            population.OnCalculateFitness = [fitness = population.OnCalculateFitness, rank = LaunchedRank(),
                                             left = std::make_shared<std::atomic<int>>(spared)](TNEATPopulation& p,
                                                                                                TGenotype& g) {
                if (left->fetch_sub(1) <= 0)
                    Fail("the fitness failed on rank " + std::to_string(rank));
                return fitness(p, g);
            };
            return;
        }
        const bool hangs = AskedOf(options, "--stop-and-hang-on-rank");
        if (hangs || AskedOf(options, "--stop-on-rank")) {
            population.OnCalculateFitness = [fitness = population.OnCalculateFitness, hangs,
                                             left = std::make_shared<std::atomic<int>>(spared)](TNEATPopulation& p,
                                                                                                TGenotype& g) {
                if (left->fetch_sub(1) == 0) {
                    std::raise(SIGTERM);
                    while (hangs && !Host().Terminated())
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                return fitness(p, g);
            };
            return;
        }
        const int signal = AskedOf(options, "--die-on-rank") ? SIGKILL : AskedOf(options, "--stall-on-rank") ? SIGSTOP : 0;
        if (signal == 0)
            return;
        population.OnCalculateFitness = [fitness = population.OnCalculateFitness, signal,
                                         left = std::make_shared<std::atomic<int>>(spared)](TNEATPopulation& p,
                                                                                            TGenotype& g) {
            if (left->fetch_sub(1) <= 0)
                std::raise(signal);
            return fitness(p, g);
        };
    }

private:
    std::unique_ptr<THeadlessApp> inner_;
    bool cycling_ = false;
    bool slowed_ = false;
    bool growing_ = false;
};

} // namespace

} // namespace cladogen

int main(int argc, char** argv)
{
    using namespace cladogen;
    InstallMpiLauncher();
    MpiLimits().Heartbeat = std::chrono::milliseconds(200);
    MpiLimits().SilenceLimit = std::chrono::milliseconds(3000);
    TStopSignals::SetGrace(1);
    Host().SetCommandLine(argc, argv);
    THeadlessProgram program = ParitexProgram();
    program.Info.Description += " (" FAULTY_PARITEX_BUILD " build, with faults to order)";
    program.Info.ExtraOptions.push_back({"--fail-on-rank", "R", "rank R cannot set the program up"});
    program.Info.ExtraOptions.push_back({"--die-on-rank", "R", "rank R is killed in its first evaluation"});
    program.Info.ExtraOptions.push_back({"--die-after", "N", "the rank of --die-on-rank evaluates N genotypes first"});
    program.Info.ExtraOptions.push_back({"--stall-on-rank", "R", "rank R stops in its first evaluation"});
    program.Info.ExtraOptions.push_back({"--throw-on-rank", "R", "every fitness on rank R fails"});
    program.Info.ExtraOptions.push_back({"--cycle-activation", "N", "ActivationIterations is the generation modulo N"});
    program.Info.ExtraOptions.push_back({"--slow-fitness", "US", "every evaluation first sleeps US microseconds"});
    program.Info.ExtraOptions.push_back({"--grow-after", "G", "PopulationSize grows by 10 after generation G"});
    program.Info.ExtraOptions.push_back({"--stop-on-rank", "R", "rank R raises SIGTERM in an evaluation"});
    program.Info.ExtraOptions.push_back(
        {"--stop-and-hang-on-rank", "R", "rank R raises SIGTERM in an evaluation that ends only at the shutdown"});
    auto create = program.Create;
    program.Create = [create] { return std::make_unique<TFaultyApp>(create()); };
    THeadlessOptions options;
    return HeadlessMain(program, std::vector<std::string>(argv + 1, argv + argc), options).value_or(2);
}
