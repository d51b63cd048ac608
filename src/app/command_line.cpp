/*
 * Turns the words of a command line into a THeadlessOptions, and prints the help and rebuilds a
 * resume command's arguments from the same table. SharedOptions holds one row per shared option;
 * ParseCommandLine looks words up there first and then among the program's own options, and a
 * row's Store callback checks the value and writes it. A refused value travels back as a message,
 * where an empty string means success. OutputTargets, RepeatedArguments and Usage walk the same
 * rows, so the table's order is also the order of their results.
 */
#include "app/command_line.h"

#include "core/format.h"
#include "evolution/settings.h"
#include "genome/str_functions.h"

#include <algorithm>
#include <charconv>
#include <fstream>

namespace cladogen {

namespace {

// Accepts the text only if from_chars consumes all of it: "12x" stops early, "" and "+3" are
// invalid, and a number too large for int comes back as an error. The minimum is tested last, so a
// number below it has already been written to value when the result is false.
bool ParseCount(const std::string& text, int minimum, int& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty() && value >= minimum;
}

// Covers the full unsigned 64-bit range. For an unsigned type from_chars takes no minus sign, so
// "-1" is refused instead of wrapping round to the largest seed.
bool ParseSeed(const std::string& text, uint64_t& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// Far beyond any machine's cores; more would only cost memory.
constexpr int MaxThreads = 1024;

// The result points into info's own list, so it is valid only as long as that list is unchanged;
// null means the program has no such option.
const TExtraOption* FindExtra(const TProgramInfo& info, const std::string& name)
{
    for (const auto& option : info.ExtraOptions)
        if (option.Name == name)
            return &option;
    return nullptr;
}

// The result points into the static table and stays valid, so two lookups of one name give the
// same address. ParseCommandLine relies on that when it searches the given options by pointer.
const TOption* FindShared(const std::string& name)
{
    for (const auto& option : SharedOptions())
        if (option.Name == name)
            return &option;
    return nullptr;
}

// The lines of a --config file, checked as --set checks its values, in the options' settings.
std::string ReadConfig(THeadlessOptions& options, const TProgramInfo& info, const std::string& path)
{
    std::ifstream in;
    std::string error;
    std::vector<TSettingLine> lines;
    // The reading runs only if the opening succeeded, so error holds the message of whichever step
    // failed first.
    if (!OpenSettingsFile(path, in, error) || !ReadSettingLines(in, path, lines, error))
        return "--config " + error;
    for (const auto& line : lines) {
        // One fixed setting rejects the whole file, with the line number in the message. Lines
        // before it are already in options.Settings by then, which does no harm because a
        // non-empty result ends the parse.
        for (const auto& fixed : info.FixedSettings)
            if (SameText(line.Name, fixed))
                return "--config " + path + ":" + std::to_string(line.Line) + ": " + fixed +
                       " is fixed by the problem of " + info.Name + " and can't be set";
        // Goes to the end of the same list --set appends to, so the position on the command line
        // decides which value comes later.
        options.Settings.emplace_back(line.Name, line.Value);
    }
    return {};
}

} // namespace

// The table is built on the first call and then shared. Rows must keep their place afterwards,
// since parsing holds pointers to them.
const std::vector<TOption>& SharedOptions()
{
    using O = THeadlessOptions;
    // Makes a Store callback that copies the value into one string member. The member pointer is
    // captured by value because the callbacks live in the static table long after this call's
    // locals are gone. A repeated option overwrites, so its last value counts.
    const auto file = [](std::string O::*member) {
        return [member](O& options, const TProgramInfo&, const std::string& value) {
            options.*member = value;
            return std::string();
        };
    };
    // A flag's callback ignores the value, which the parser leaves empty for a row without an
    // Argument.
    const auto flag = [](bool O::*member) {
        return [member](O& options, const TProgramInfo&, const std::string&) {
            options.*member = true;
            return std::string();
        };
    };
    // An unset member is an empty string, which RepeatedArguments takes as "not given".
    const auto repeat = [](std::string O::*member) { return [member](const O& options) { return options.*member; }; };
    // Designated fields: a row names what it has, and everything else stays empty.
    static const std::vector<TOption> options{
        {.Name = "--runs",
         .Argument = "N",
         .Help = "%runs%",
         .Store =
             [](O& options, const TProgramInfo& info, const std::string& value) {
                 // Records that the user chose the count, which Runs alone cannot show when the
                 // number given equals the program's default.
                 options.RunsGiven = true;
                 if (!ParseCount(value, info.MinRuns, options.Runs))
                     return "--runs needs a whole number of at least " + std::to_string(info.MinRuns) + ", not " +
                            QuotedValue(value);
                 return std::string();
             },
         .Series = true,
         .ProgramOptionsFollow = true},
        {.Name = "--seed",
         .Argument = "S",
         .Help = "seeds the random generator, so the run repeats",
         .Store =
             [](O& options, const TProgramInfo&, const std::string& value) {
                 // Parsed into a local first, so options.Seed stays without a value when the text
                 // is refused.
                 uint64_t seed = 0;
                 if (!ParseSeed(value, seed))
                     return "--seed needs a whole number from 0 to 18446744073709551615, not " + QuotedValue(value);
                 options.Seed = seed;
                 return std::string();
             },
         .Series = true},
        {.Name = "--set",
         .Argument = "NAME=VALUE",
         .Help = "overrides a population setting (repeatable)",
         .Store =
             [](O& options, const TProgramInfo&, const std::string& value) {
                 // Splits at the first equals sign, so "A=B=C" sets A to "B=C" and "A=" gives A an
                 // empty value, while "=5" is refused for its missing name. Whether the setting
                 // exists is not checked here.
                 const auto equals = value.find('=');
                 if (equals == std::string::npos || equals == 0)
                     return "--set needs NAME=VALUE, not " + QuotedValue(value);
                 options.Settings.emplace_back(value.substr(0, equals), value.substr(equals + 1));
                 return std::string();
             },
         .Series = true},
        {.Name = "--config",
         .Argument = "FILE",
         .Help = "reads NAME = VALUE settings from FILE (repeatable;\nlater --config and --set override earlier ones)",
         .Store = ReadConfig,
         .Series = true},
        {.Name = "--report",
         .Argument = "FILE",
         .Help = "also writes the monitor report to FILE",
         .Store = file(&O::ReportFile),
         .Output = &O::ReportFile,
         .Repeat = repeat(&O::ReportFile)},
        {.Name = "--stats",
         .Argument = "FILE",
         .Help = "appends one JSON line per finished run to FILE",
         .Store = file(&O::StatsFile),
         .Output = &O::StatsFile,
         .Repeat = repeat(&O::StatsFile)},
        {.Name = "--history",
         .Argument = "FILE",
         .Help = "writes one CSV row per generation to FILE",
         .Store = file(&O::HistoryFile),
         .Output = &O::HistoryFile,
         .Repeat = repeat(&O::HistoryFile)},
        {.Name = "--log",
         .Argument = "FILE",
         .Help = "writes one JSON line per generation to FILE: the whole\nrecord, species sizes, evaluations and "
                 "seconds included",
         .Store = file(&O::LogFile),
         .Output = &O::LogFile,
         .Repeat = repeat(&O::LogFile)},
        {.Name = "--draw",
         .Argument = "FILE",
         .Help = "writes the champion at the end of each run to FILE,\nas SVG or graphviz DOT by its extension "
                 "(.svg, .dot);\nwith several runs champ.svg becomes champ-0.svg,\nchamp-1.svg, ... (runs counted "
                 "from 0, as in the report)",
         .Store = file(&O::DrawFile),
         .Output = &O::DrawFile,
         .Extensions = {".svg", ".dot"},
         .Repeat = repeat(&O::DrawFile)},
        {.Name = "--plot",
         .Argument = "FILE",
         .Help = "writes the run's charts to FILE as SVG: best and average\nfitness and size, living species, the "
                 "success rate;\nat the end of each run and with each checkpoint",
         .Store = file(&O::PlotFile),
         .Output = &O::PlotFile,
         .Extensions = {".svg"},
         .Repeat = repeat(&O::PlotFile)},
        {.Name = "--threads",
         .Argument = "N",
         .Help = "evaluates on N threads (default and 0: every core the\nprocess may use; 1 evaluates serially); "
                 "under --mpi,\non each evaluating rank (default 1)",
         .Store =
             [](O& options, const TProgramInfo&, const std::string& value) {
                 // With MaxThreads at 1024, 0 and 1024 pass and 1025 is refused. A number too
                 // large for int already fails in ParseCount.
                 if (!ParseCount(value, 0, options.Threads) || options.Threads > MaxThreads)
                     return "--threads needs a whole number from 0 to " + std::to_string(MaxThreads) + ", not " +
                            QuotedValue(value);
                 return std::string();
             },
         .Repeat =
             [](const O& options) { return options.Threads > 0 ? std::to_string(options.Threads) : std::string(); }},
        {.Name = "--mpi",
         .Help = "under mpirun or srun: rank 0 evolves and writes\nevery output, the other ranks evaluate",
         .Store = flag(&O::Mpi)},
        {.Name = "--quiet", .Help = "prints the summary only", .Store = flag(&O::Quiet)},
        {.Name = "--checkpoint",
         .Argument = "FILE",
         .Help = "writes the whole run state to FILE after every generation",
         .Store = file(&O::CheckpointFile),
         .Output = &O::CheckpointFile},
        {.Name = "--checkpoint-every",
         .Argument = "N",
         .Help = "writes the checkpoint after every Nth generation only\n(default 1); a halt, a stop signal "
                 "and the end of\na run always write one",
         .Store =
             [](O& options, const TProgramInfo&, const std::string& value) {
                 if (!ParseCount(value, 1, options.CheckpointEvery))
                     return "--checkpoint-every needs a whole number of at least 1, not " + QuotedValue(value);
                 return std::string();
             },
         .Repeat =
             [](const O& options) {
                 // The default of 1 is left out of the repeated arguments, since a command without
                 // the option means the same.
                 return options.CheckpointEvery != 1 ? std::to_string(options.CheckpointEvery) : std::string();
             }},
        {.Name = "--resume",
         .Argument = "FILE",
         .Help = "continues the series a checkpoint holds, exactly",
         .Store = file(&O::ResumeFile)},
        {.Name = "--halt-after",
         .Argument = "N",
         .Help = "stops after N generations, checkpoint written",
         .Store =
             [](O& options, const TProgramInfo&, const std::string& value) {
                 if (!ParseCount(value, 1, options.HaltAfter))
                     return "--halt-after needs a whole number of at least 1, not " + QuotedValue(value);
                 return std::string();
             }},
        {.Name = "--list-settings",
         .Help = "lists every setting: its --set name, report label, type, range,\ndefault, this program's value "
                 "and what it does"},
        {.Name = "--print-config",
         .Help = "writes the settings a run would use as a --config file,\nand runs nothing",
         .Store = flag(&O::PrintConfig)},
        {.Name = "--help", .Help = "this text"},
    };
    return options;
}

// For a shared option the path is the last one given, because Store overwrites. For a program
// option it is the first, because ExtraValue returns the first match, and a repeated option still
// yields one target.
std::vector<TOutputTarget> OutputTargets(const TProgramInfo& info, const THeadlessOptions& options)
{
    std::vector<TOutputTarget> targets;
    for (const auto& option : SharedOptions())
        if (option.Output && !(options.*option.Output).empty())
            targets.push_back({option.Name, options.*option.Output, option.Extensions});
    for (const auto& extra : info.ExtraOptions)
        if (extra.Output && options.HasExtra(extra.Name))
            targets.push_back(
                {extra.Name, options.ExtraValue(extra.Name),
                 extra.Extension.empty() ? std::vector<std::string>{} : std::vector<std::string>{extra.Extension}});
    return targets;
}

// Follows the table's order, not the order typed: "--threads 4 --stats s.jsonl" comes back as
// --stats, s.jsonl, --threads, 4. Each value is a separate word without shell quoting, so a caller
// that prints a command has to quote where needed.
std::vector<std::string> RepeatedArguments(const TProgramInfo&, const THeadlessOptions& options)
{
    std::vector<std::string> words;
    for (const auto& option : SharedOptions())
        if (option.Repeat) {
            // An empty string leaves the option out together with its name; --threads 0 is dropped
            // this way, being the default.
            std::string value = option.Repeat(options);
            if (!value.empty()) {
                words.push_back(option.Name);
                words.push_back(std::move(value));
            }
        }
    // A series under MPI goes on under MPI, and a quiet one quietly.
    if (options.Mpi)
        words.push_back("--mpi");
    if (options.Quiet)
        words.push_back("--quiet");
    // The program's own options (a trail to read, a champion to save) are the series' too.
    for (const auto& [name, value] : options.Extra) {
        // Repeated program options are all kept, in the order given. A flag was stored with an
        // empty value, so only its name is written.
        words.push_back(name);
        if (!value.empty())
            words.push_back(value);
    }
    return words;
}

std::string ClippedValue(const std::string& value)
{
    return ClippedText(value);
}

std::string QuotedValue(const std::string& value)
{
    return "\"" + ClippedValue(value) + "\"";
}

// A flag that was given and an option that was not both return an empty string; HasExtra tells
// them apart.
std::string THeadlessOptions::ExtraValue(const std::string& name) const
{
    for (const auto& [option, value] : Extra)
        if (option == name)
            return value;
    return {};
}

bool THeadlessOptions::HasExtra(const std::string& name) const
{
    for (const auto& entry : Extra)
        if (entry.first == name)
            return true;
    return false;
}

// Works in passes: a scan for the words that choose a mode, then the listing and window cases,
// then option by option for a headless run, and last the rules between options. When the result is
// Error, error holds the message; options may be partly filled and should not be used.
TParseResult ParseCommandLine(const TProgramInfo& info, const std::vector<std::string>& arguments,
                              THeadlessOptions& options, std::string& error)
{
    // Starts from defaults, so nothing from an earlier parse into the same object survives.
    options = THeadlessOptions{};
    options.Runs = info.DefaultRuns;
    bool listSettings = false;
    // This scan looks at words without knowing which are values, so "--report --help" asks for
    // help instead of naming a file. Help returns at once and therefore wins over errors elsewhere
    // on the line.
    for (const auto& argument : arguments) {
        if (argument == "--help" || argument == "-h")
            return TParseResult::Help;
        // --print-config runs nothing, so it needs no --headless to keep the window shut.
        if (argument == "--headless" || argument == "--print-config")
            options.Headless = true;
        if (argument == "--list-settings")
            listSettings = true;
    }
    if (listSettings) {
        // Only --headless may stand beside it; even --print-config, which also turned Headless on
        // above, is refused.
        for (const auto& argument : arguments)
            if (argument != "--list-settings" && argument != "--headless") {
                error = "--list-settings takes no other option, not " + ClippedValue(argument);
                return TParseResult::Error;
            }
        return TParseResult::ListSettings;
    }
    if (!options.Headless) {
        // Without --headless, words starting with two dashes are errors, and a known option gets a
        // message that says what is missing. Other words, such as "nodraw", pass to the window
        // unexamined.
        for (const auto& argument : arguments)
            if (argument.rfind("--", 0) == 0) {
                const bool known = FindExtra(info, argument) || FindShared(argument);
                error = known ? "option " + argument + " needs --headless" : "unknown option " + ClippedValue(argument);
                return TParseResult::Error;
            }
        options.WindowArguments = arguments;
        return TParseResult::Window;
    }
    // Collects the shared options seen, for the --resume rule below, which can be applied only
    // after the whole line is read.
    std::vector<const TOption*> given;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--headless")
            continue;
        const TOption* shared = FindShared(argument);
        const TExtraOption* extra = shared ? nullptr : FindExtra(info, argument);
        // A shared name hides a program option of the same name. A shared row without a Store has
        // nothing to run here and is refused like an unknown word.
        if ((!shared || !shared->Store) && !extra) {
            error = "unknown option " + ClippedValue(argument);
            return TParseResult::Error;
        }
        const std::string& argumentName = shared ? shared->Argument : extra->Argument;
        std::string value;
        if (!argumentName.empty()) {
            if (i + 1 >= arguments.size()) {
                error = "option " + argument + " needs a value";
                return TParseResult::Error;
            }
            // Takes the next word whatever it looks like and steps past it, so "--seed -5" reaches
            // ParseSeed and is refused there, while "--report --quiet" names a file "--quiet".
            value = arguments[++i];
            if (argumentName == "FILE" && value.empty()) {
                error = "option " + argument + " needs a file name, not an empty one";
                return TParseResult::Error;
            }
        }
        if (extra) {
            // Program options are stored without a check of their value, beyond the empty file
            // name refused above.
            options.Extra.emplace_back(argument, value);
            continue;
        }
        // Overwrites error each time, so after a successful option it is empty again.
        error = shared->Store(options, info, value);
        if (!error.empty())
            return TParseResult::Error;
        given.push_back(shared);
    }
    // Tested after the loop, so it makes no difference whether --resume comes before or after the
    // options it conflicts with. The rows marked Series are --runs, --seed, --set and --config.
    if (!options.ResumeFile.empty()) {
        // The series goes on as it was set up; only where its output goes may change.
        for (const auto& option : SharedOptions())
            if (option.Series && std::find(given.begin(), given.end(), &option) != given.end()) {
                error = option.Name + " cannot change a resumed series; it keeps what its checkpoint holds";
                return TParseResult::Error;
            }
    }
    if (options.HaltAfter > 0 && options.CheckpointFile.empty()) {
        error = "--halt-after needs --checkpoint FILE to write the state to";
        return TParseResult::Error;
    }
    // Compares with the default, so an explicit "--checkpoint-every 1" passes without a checkpoint
    // file.
    if (options.CheckpointEvery != 1 && options.CheckpointFile.empty()) {
        error = "--checkpoint-every needs --checkpoint FILE to write the state to";
        return TParseResult::Error;
    }
    return TParseResult::Headless;
}

std::string Usage(const TProgramInfo& info)
{
    auto line = [](const std::string& left, const std::string& right) {
        std::string text = "  " + left;
        // Pads the left part to 32 characters but never cuts it: "  --runs N" has 10 and gets 22
        // spaces, while a left part of 40 grows to 41, so at least one space separates it from the
        // help.
        text.resize(std::max<size_t>(text.size() + 1, 32), ' ');
        return text + right + "\n";
    };
    // The first line of the help beside the option, the others below it.
    auto lines = [&line](const std::string& left, const std::string& help) {
        std::string text;
        size_t start = 0;
        for (bool first = true;; first = false) {
            // On the last line end is npos, and the huge length end - start is clamped by substr
            // to the rest of the text. Help without a line break, or empty, still produces one
            // line.
            const size_t end = help.find('\n', start);
            text += line(first ? left : "", help.substr(start, end - start));
            if (end == std::string::npos)
                return text;
            start = end + 1;
        }
    };
    std::string text = info.Name + ": " + info.Description + "\n\n";
    text += "Usage:\n";
    text += line(info.Name, "opens the window");
    for (const auto& option : info.WindowOptions)
        text += line(info.Name + " " + option.Name, option.Help);
    text += line(info.Name + " --headless [options]", "runs without a window; prints progress and the");
    text += line("", "monitor report");
    text += "\nOptions:\n";
    for (const auto& option : SharedOptions()) {
        std::string help = option.Help;
        // The placeholder must be the whole help text to be replaced; a program with the default
        // wording and one run prints "runs to make (default 1)".
        if (help == "%runs%")
            help = info.RunsHelp + " (default " + std::to_string(info.DefaultRuns) + ")";
        text += lines(option.Name + (option.Argument.empty() ? "" : " " + option.Argument), help);
        // Only the --runs row sets this mark, so the program's own options appear once, directly
        // below it.
        if (option.ProgramOptionsFollow)
            for (const auto& extra : info.ExtraOptions)
                text += lines(extra.Name + (extra.Argument.empty() ? "" : " " + extra.Argument), extra.Help);
    }
    // The last two codes follow the shell convention of 128 plus the signal number: SIGINT is 2
    // and SIGTERM is 15.
    text += "\nExit status: 0 on success, 2 on bad arguments, an output that cannot be written or a\n"
            "damaged checkpoint, 1 on a failed run, 130 or 143 when stopped by SIGINT or SIGTERM.\n";
    return text;
}

} // namespace cladogen
