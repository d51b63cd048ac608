// The command line every program shares:
//   PROGRAM                       opens the window
//   PROGRAM --headless [options]  runs without a window
#pragma once

#include <cstdint>
#include <functional>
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
    // --set NAME=VALUE and the lines of every --config FILE, in command-line order
    std::vector<std::pair<std::string, std::string>> Settings;
    std::string ReportFile;
    std::string StatsFile;
    std::string HistoryFile;
    std::string LogFile; // --log: the whole generation record, one JSON line per generation
    std::string DrawFile; // --draw: each run's champion as SVG or DOT
    std::string PlotFile; // --plot: the run's charts as SVG
    bool Quiet = false;
    int Threads = 0;  // --threads N; 0 is every core the process may use
    bool Mpi = false;  // --mpi: evaluates on the other ranks of an MPI launch
    std::string CheckpointFile; // the state after every CheckpointEvery generations
    int CheckpointEvery = 1; // --checkpoint-every N
    std::string ResumeFile;      // a checkpoint to continue
    int HaltAfter = 0;           // generations to evaluate before halting; 0: no limit
    bool PrintConfig = false; // --print-config: writes the settings a run would use, runs nothing
    std::vector<std::pair<std::string, std::string>> Extra;  // program options with their values
    std::vector<std::string> WindowArguments;                // arguments for the window, without --headless

    // The value of a program option, or "" when it was not given.
    std::string ExtraValue(const std::string& name) const;
    bool HasExtra(const std::string& name) const;
};

// An option every program shares, declared once: parsing, --help, the check of the README's
// option list and the resume hint all follow from its row. Adding an option is one row in
// SharedOptions() (command_line.cpp) and one line in the README's list.
struct TOption {
    std::string Name = {}; // "--runs"
    std::string Argument = {}; // "N", "FILE", "NAME=VALUE"; "" for a flag
    // The text of --help, lines broken by '\n'. "%runs%" stands for the program's own words on
    // its runs and their default.
    std::string Help = {};
    // Stores the value (or the flag) in the options; returns why the value was refused, or "".
    // None for the options that choose what the program does (--help, --list-settings), which
    // the parser handles first.
    std::function<std::string(THeadlessOptions&, const TProgramInfo&, const std::string& value)> Store = {};
    // For a file the run writes: the option's member. Every output is checked before any is opened.
    std::string THeadlessOptions::*Output = nullptr;
    // The endings such an output's name may have (any letter case); none for any name.
    std::vector<std::string> Extensions = {};
    // What a resumed series is given again, as its resume hint writes it; "" when not given.
    std::function<std::string(const THeadlessOptions&)> Repeat = {};
    // Part of the series a checkpoint holds, so a resumed series refuses it.
    bool Series = false;
    // Whether the program's own options follow this one in --help.
    bool ProgramOptionsFollow = false;
};

// Every shared option, in the order --help and the README list them.
const std::vector<TOption>& SharedOptions();

// An output a run writes: its option and the file named.
struct TOutputTarget {
    std::string Option;
    std::string Path;
    std::vector<std::string> Extensions; // the endings the name may have; none for any name
};

// Every output the options name, the shared ones and the program's own, in table order.
std::vector<TOutputTarget> OutputTargets(const TProgramInfo& info, const THeadlessOptions& options);

// The options a resumed series is given again, as words of a command (the checkpoint and
// --resume themselves excepted): the shared ones, then the program's own.
std::vector<std::string> RepeatedArguments(const TProgramInfo& info, const THeadlessOptions& options);

enum class TParseResult { Window, Headless, Help, ListSettings, Error };

// A bad value as messages quote it: cut to about 80 characters, and in double quotes.
std::string ClippedValue(const std::string& value);
std::string QuotedValue(const std::string& value);

TParseResult ParseCommandLine(const TProgramInfo& info, const std::vector<std::string>& arguments,
                              THeadlessOptions& options, std::string& error);

std::string Usage(const TProgramInfo& info);

} // namespace cladogen
