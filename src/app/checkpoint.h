// Checkpoint files of the headless programs: the whole state of a series after a generation,
// so that --resume continues it exactly. A versioned text format of our own:
//
//   cladogen-checkpoint <version> <program>
//   ... the state (core/state_stream.h), genotypes inside as genotype records ...
//   checksum <FNV-1a 64 of the state, 16 hex digits>
//   end
//
// It is written by the rules of every output file (core/output_file.h): a regular file through a
// synced file beside it renamed in, so that a crash while writing leaves the previous checkpoint
// whole.
#pragma once

#include "app/command_line.h"
#include "core/state_stream.h"

#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace cladogen {

class TRowFile;
class TStateIO;
class TStateReader;

inline constexpr const char* CheckpointFormat = "cladogen-checkpoint";
// Version 1 holds text only. Version 2 may hold genotypes in their byte form (TStateWriter's
// GenotypeBytes) and names the byte order after the program: "little" or "big".
inline constexpr int CheckpointVersion = 1;
inline constexpr int CheckpointBytesVersion = 2;

// Writes State as a checkpoint of Program to Path; fails with a message naming the file. Bytes:
// State was written with GenotypeBytes.
void WriteCheckpointFile(const std::string& Path, const std::string& Program, const std::string& State,
                         bool Bytes = false);

// Writes checkpoints on a thread of its own while the next generation runs: each file whole
// through WriteCheckpointFile, one at a time. A state handed over while the one before is still
// being written waits for it; when a newer one comes first, only the newer is written, since
// each file replaces the one before. A target that is not a regular file already (the first
// checkpoint, a FIFO, a device) is written at once instead, once the thread is idle.
class TCheckpointWriter {
public:
    TCheckpointWriter() = default;
    // Writes what is still waiting; an error then is dropped (Wait reports it).
    ~TCheckpointWriter();
    TCheckpointWriter(const TCheckpointWriter&) = delete;
    TCheckpointWriter& operator=(const TCheckpointWriter&) = delete;

    // Hands the state over; fails with the error of a file before, if one failed.
    void Write(const std::string& Path, const std::string& Program, TStatePieces State, bool Bytes = false);
    // Waits until the last state handed over is written; fails with its error.
    void Wait();
    // An empty state to write the next one in, with the storage of one written before when there
    // is one: a state is large, and its storage would be new each time.
    TStatePieces Buffer();

private:
    struct TJob {
        std::string Path;
        std::string Program;
        TStatePieces State;
        bool Bytes = false;
    };
    void Work();
    // Writes the job's file, through text_.
    void WriteJob(TJob& Job);
    // Keeps the storage of a state done with for Buffer; under the lock.
    void Recycle(TStatePieces&& State);
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<TJob> pending_;
    std::vector<TStatePieces> spare_;
    // The file's text, its storage kept; used by one write at a time.
    std::string text_;
    bool busy_ = false;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

// The state of the checkpoint of Program in Path. Fails with EStateError naming the file and the
// fault: unreadable, not a checkpoint, another program, another version, truncated, corrupted.
std::string ReadCheckpointFile(const std::string& Path, const std::string& Program);

// The series a checkpoint belongs to, at its head: the command line's runs, seed and overrides,
// the seed the stats lines name, the run the history rows count and the lengths the output files
// had (-1: none given). The population's and the program's state follow it.
struct TCheckpointSeries {
    std::optional<uint64_t> RecorderSeed;
    int RunIndex = -1;
    int64_t HistoryBytes = -1;
    int64_t StatsBytes = -1;
    int64_t LogBytes = -1;
};
// The one description of that head: writes it from, or reads it into, Options' runs, seed and
// overrides and Series.
void DescribeCheckpointSeries(TStateIO& IO, THeadlessOptions& Options, TCheckpointSeries& Series);
void WriteCheckpointSeries(TStateWriter& Writer, const THeadlessOptions& Options, const TCheckpointSeries& Series);
// Sets the runs, seed and overrides of Options from the checkpoint.
TCheckpointSeries ReadCheckpointSeries(TStateReader& Reader, THeadlessOptions& Options);

// The size of a file, or -1 when there is none.
int64_t FileBytes(const std::string& Path);

// Opens an output file of a resumed series: cut back to the Bytes it held at the checkpoint (what
// followed is written again, the same), or as a new series opens it when the checkpoint names no
// length (Bytes -1: none given, or a FIFO or device). A file shorter than that does not belong to
// the series and is refused, unchanged.
bool OpenResumedOutput(TRowFile& File, const std::string& Path, int64_t Bytes, bool Append, std::string& Error);
// The check alone, so that no file changes before every file has passed it.
bool ResumedOutputFits(const std::string& Path, int64_t Bytes, std::string& Error);

// The command that continues a checkpointed series with the same output files.
std::string ResumeCommand(const TProgramInfo& Info, const THeadlessOptions& Options);

// SIGINT and SIGTERM ask for a stop at the next generation boundary; a second one ends the
// process at once. A generation that has not ended within the grace (5 seconds) is stopped where
// it is, as a shutdown stops it, and one that not even that ends within another grace ends the
// process. Temporary files are removed on the way. Installed for the life of the object.
class TStopSignals {
public:
    TStopSignals();
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // The signal received, or 0.
    static int Received();
    // Whether the stop came within a generation, which did not end in time.
    static bool WithinGeneration();
    // The stop is being carried out: no grace runs out any more.
    static void Honoured();
    // The grace in seconds, for tests.
    static void SetGrace(unsigned Seconds);

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    struct sigaction oldAlarm_ {};
};

// Thrown at a generation boundary, once the checkpoint is written: --halt-after reached, or a
// stop signal received. Not an error, so no handler on the way takes it for one.
struct THaltRequest {
    int Signal = 0;  // 0 for --halt-after
};

} // namespace cladogen
