// Checkpoint files of the headless programs: the whole state of a series after a generation,
// so that --resume continues it exactly. A versioned text format of our own:
//
//   cladogen-checkpoint <version> <program>
//   ... the state (core/state_stream.h), genotypes inside as genotype records ...
//   checksum <FNV-1a 64 of the state, 16 hex digits>
//   end
//
// A file is written beside its target and renamed in, so that a crash while writing leaves the
// previous checkpoint whole.
#pragma once

#include <csignal>
#include <string>

namespace cladogen {

inline constexpr const char* CheckpointFormat = "cladogen-checkpoint";
inline constexpr int CheckpointVersion = 1;

// Writes State as a checkpoint of Program to Path; fails with a message naming the file.
void WriteCheckpointFile(const std::string& Path, const std::string& Program, const std::string& State);

// The state of the checkpoint of Program in Path. Fails with EStateError naming the file and the
// fault: unreadable, not a checkpoint, another program, another version, truncated, corrupted.
std::string ReadCheckpointFile(const std::string& Path, const std::string& Program);

// Whether Path can take a checkpoint: its folder exists and lets a file be created there.
bool CheckpointWritable(const std::string& Path, std::string& Error);

// SIGINT and SIGTERM ask for a stop at the next generation boundary; a second one ends the
// process at once. Installed for the life of the object.
class TStopSignals {
public:
    TStopSignals();
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // The signal received, or 0.
    static int Received();
    // For tests: forget a signal received.
    static void Clear();

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// Thrown at a generation boundary, once the checkpoint is written: --halt-after reached, or a
// stop signal received. Not an error, so no handler on the way takes it for one.
struct THaltRequest {
    int Signal = 0;  // 0 for --halt-after
};

} // namespace cladogen
