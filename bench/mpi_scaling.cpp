// Scaling of --mpi, run under a launcher (see mpi_scaling.sh):
//   mpirun -np N cladogen_mpi_scaling teeterix|trailwise [options]
// Rank 0 makes the run on all ranks, then, once the others have gone, the same run serially in
// this process as the reference; it prints one line: both times, the speed-up, the parallel
// efficiency (also without starting and ending MPI, which cost the same for a run of any length),
// what rank 0 sent and received per generation and how long a generation spent
// outside the evaluations (communication and waiting), how long rank 0 spent per generation
// outside the evaluator's calls (the species step and the outputs, the other ranks idle, and the
// breeding between the children it hands out, which the ranks evaluate beside), and whether the
// histories are identical.
#include "ant/trailwise_headless.h"
#include "app/headless.h"
#include "core/host.h"
#include "mpi/mpi_run.h"
#include "pole/pole_headless.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace cladogen;

double TimedRun(const THeadlessProgram& program, std::vector<std::string> arguments, int& status)
{
    THeadlessOptions options;
    const auto start = std::chrono::steady_clock::now();
    status = HeadlessMain(program, arguments, options).value_or(2);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Contents(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv)
{
    InstallMpiLauncher();
    Host().SetCommandLine(argc, argv);
    const std::string name = argc > 1 ? argv[1] : "";
    if (name != "teeterix" && name != "trailwise") {
        std::cerr << "usage: cladogen_mpi_scaling teeterix|trailwise [options]\n";
        return 2;
    }
    const THeadlessProgram program = name == "teeterix" ? TeeterixProgram() : TrailwiseProgram();
    std::vector<std::string> arguments(argv + 2, argv + argc);
    arguments.insert(arguments.begin(), {"--headless", "--quiet"});
    const char* rankText = std::getenv("OMPI_COMM_WORLD_RANK");
    const bool leads = !rankText || std::atoi(rankText) == 0;
    const std::string stem = "/tmp/cladogen_mpi_scaling_" + std::to_string(getpid());

    // The output of the runs themselves would only hide the line that counts.
    std::ofstream quiet("/dev/null");
    std::streambuf* shown = std::cout.rdbuf(quiet.rdbuf());
    int status = 0;
    std::vector<std::string> distributed = arguments;
    distributed.insert(distributed.end(), {"--mpi", "--history", stem + "_mpi.csv"});
    const double parallelSeconds = TimedRun(program, distributed, status);
    if (!leads || status != 0) {
        std::cout.rdbuf(shown);
        return status;
    }
    const TMpiTraffic traffic = MpiTraffic();
    std::vector<std::string> serial = arguments;
    serial.insert(serial.end(), {"--threads", "1", "--history", stem + "_serial.csv"});
    const double serialSeconds = TimedRun(program, serial, status);
    std::cout.rdbuf(shown);
    const bool identical = Contents(stem + "_mpi.csv") == Contents(stem + "_serial.csv");
    if (identical) {
        std::remove((stem + "_mpi.csv").c_str());
        std::remove((stem + "_serial.csv").c_str());
    }

    const int ranks = std::max(traffic.Ranks, 1);
    const double generations = std::max<double>(static_cast<double>(traffic.Generations), 1);
    // Starting MPI and ending it cost the same for a run of any length; without them, what a long
    // run would show.
    const double fixedSeconds = traffic.SecondsStarting + traffic.SecondsFinishing;
    const double runSeconds = parallelSeconds - fixedSeconds;
    // Every rank evaluates, rank 0 on a thread beside its messages.
    const double outside = traffic.Ranks > 1 ? traffic.SecondsEvaluating - traffic.SecondsWorking / ranks : 0;
    std::printf("%-9s ranks %2d  generations %4.0f  serial %7.3f s  mpi %7.3f s  speed-up %5.2f  efficiency %4.2f  "
                "start and end %5.3f s  without them: speed-up %5.2f  efficiency %4.2f  "
                "sent %7.0f B/gen  received %6.0f B/gen  coding %6.0f us/gen  outside evaluation %7.0f us/gen  "
                "evaluation %8.0f us/gen (cpu %8.0f)  rank 0 alone %6.0f us/gen  %s\n",
                name.c_str(), ranks, generations, serialSeconds, parallelSeconds, serialSeconds / parallelSeconds,
                serialSeconds / parallelSeconds / ranks, fixedSeconds, serialSeconds / runSeconds,
                serialSeconds / runSeconds / ranks, static_cast<double>(traffic.BytesSent) / generations,
                static_cast<double>(traffic.BytesReceived) / generations, 1e6 * traffic.SecondsCoding / generations,
                1e6 * outside / generations, 1e6 * traffic.SecondsWorking / generations,
                1e6 * traffic.CpuSecondsWorking / generations,
                1e6 * (runSeconds - traffic.SecondsEvaluating) / generations, identical ? "identical" : "HISTORIES DIFFER");
    return status == 0 && identical ? 0 : 1;
}
