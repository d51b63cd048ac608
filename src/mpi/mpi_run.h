// Distributed evaluation on MPI, behind --mpi of the headless programs. Rank 0 evolves and writes
// every output; ranks 1 to N-1 evaluate the chunks of genotypes it hands out as they finish the
// last, and send back each fitness to the bit, so a run gives what the serial run gives. The
// chunks go out while the generation is bred, each child as soon as a rank has room for it, and
// rank 0 evaluates children on a thread of its own meanwhile.
//
// A run starts with a handshake: every rank must run the same program, the same build and the
// same options, or the run is refused. A rank that fails says so and the run ends naming it; a
// rank that stops answering (no word for SilenceLimit while it owes results) ends it too.
#pragma once

#include <chrono>
#include <cstdint>

namespace cladogen {

// Lets --mpi start runs over MPI. Call once, before the command line runs.
void InstallMpiLauncher();

struct TMpiLimits {
    // An evaluating rank says it is alive this often while it works.
    std::chrono::milliseconds Heartbeat{1000};
    // Rank 0 ends the run when a rank that owes results says nothing for this long, and stops
    // waiting for the ranks' goodbyes at the end after it.
    std::chrono::milliseconds SilenceLimit{30000};
};
// Read when a run starts.
TMpiLimits& MpiLimits();

// What rank 0 sent and received, and how long it spent doing so, over the last run.
struct TMpiTraffic {
    int Ranks = 0;
    int64_t Generations = 0;     // calls of the evaluator
    int64_t Evaluations = 0;
    int64_t BytesSent = 0;       // the chunks and settings, to every rank
    int64_t BytesReceived = 0;   // the results
    double SecondsEvaluating = 0;  // wall time of the evaluator's calls
    double SecondsCoding = 0;      // of that, encoding chunks and decoding results on rank 0
    double SecondsWorking = 0;     // the evaluations' time, as the ranks measured it, summed (rank 0's too)
    double CpuSecondsWorking = 0;  // their processor time (with threads on a rank: its main one's only)
    double SecondsStarting = 0;    // starting MPI and the handshake: once a run, whatever its length
    double SecondsFinishing = 0;   // the goodbyes and ending MPI
};
const TMpiTraffic& MpiTraffic();

} // namespace cladogen
