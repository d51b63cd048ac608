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
    TExtraOption(std::string name, std::string argument, std::string help, bool output = false,
                 std::string extension = {})
        : Name(std::move(name)), Argument(std::move(argument)), Help(std::move(help)), Output(output),
          Extension(std::move(extension))
    {
    }

    std::string Name;      // "--load"
    std::string Argument;  // "FILE", or "" for a flag
    std::string Help;
    // A file the run writes: checked before any work, and its name must end in Extension when
    // one is given (".TALMO").
    bool Output = false;
    std::string Extension;
};

struct TProgramInfo {
    std::string Name;         // "paritex"
    std::string Description;  // one line
    std::string RunsHelp = "runs to make";
    int DefaultRuns = 1;
    int MinRuns = 1;
    std::vector<TExtraOption> ExtraOptions;
    std::vector<TExtraOption> WindowOptions;  // arguments of the window, such as "nodraw"
    // Settings that define the program's problem; --set refuses them.
    std::vector<std::string> FixedSettings{"InputNodeCount", "OutputNodeCount"};
    // Narrower ranges the program itself enforces, by setting name, as --list-settings shows them.
    std::vector<std::pair<std::string, std::string>> OwnRanges;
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

// A bad value as messages quote it: cut to about 80 characters, and in double quotes.
std::string ClippedValue(const std::string& value);
std::string QuotedValue(const std::string& value);

TParseResult ParseCommandLine(const TProgramInfo& info, const std::vector<std::string>& arguments,
                              THeadlessOptions& options, std::string& error);

std::string Usage(const TProgramInfo& info);

} // namespace cladogen
