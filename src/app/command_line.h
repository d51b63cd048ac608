// The command line every program shares:
//   PROGRAM                       opens the window
//   PROGRAM --headless [options]  runs without a window
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cladogen {

// An option of one program only, such as "--load FILE".
struct TExtraOption {
    std::string Name;      // "--load"
    std::string Argument;  // "FILE", or "" for a flag
    std::string Help;
};

struct TProgramInfo {
    std::string Name;         // "paritex"
    std::string Description;  // one line
    std::string RunsHelp = "runs to make";
    int DefaultRuns = 1;
    int MinRuns = 1;
    std::vector<TExtraOption> ExtraOptions;
    std::vector<TExtraOption> WindowOptions;  // arguments of the window, such as "nodraw"
};

struct THeadlessOptions {
    bool Headless = false;
    int Runs = 1;
    bool RunsGiven = false;
    std::optional<uint64_t> Seed;
    std::vector<std::pair<std::string, std::string>> Settings;  // --set NAME=VALUE, in order
    std::string ReportFile;
    std::string StatsFile;
    std::string HistoryFile;
    bool Quiet = false;
    int Threads = 0;  // --threads N; 0 is every core the process may use
    bool Mpi = false;  // --mpi: evaluates on the other ranks of an MPI launch
    std::string CheckpointFile;  // the state after every generation
    std::string ResumeFile;      // a checkpoint to continue
    int HaltAfter = 0;           // generations to evaluate before halting; 0: no limit
    std::vector<std::pair<std::string, std::string>> Extra;  // program options with their values
    std::vector<std::string> WindowArguments;                // arguments for the window, without --headless

    // The value of a program option, or "" when it was not given.
    std::string ExtraValue(const std::string& name) const;
    bool HasExtra(const std::string& name) const;
};

enum class TParseResult { Window, Headless, Help, ListSettings, Error };

TParseResult ParseCommandLine(const TProgramInfo& info, const std::vector<std::string>& arguments,
                              THeadlessOptions& options, std::string& error);

std::string Usage(const TProgramInfo& info);

} // namespace cladogen
