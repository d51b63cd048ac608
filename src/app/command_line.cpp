/*
 * Turns the command line into options and a verdict on what to do: help, a settings list, the
 * window, a headless run or an error. A first pass over all words finds the mode, so its switches
 * may stand anywhere; only a headless run then has its words read one by one, with values checked
 * as they come and rules between options checked at the end. Nothing is printed here: messages go
 * back through the error string and the help as text. The shared options are spelled out in the
 * table of names, in the parser's branches and in the usage text, which must agree.
 */
#include "app/command_line.h"

#include <charconv>

namespace cladogen {

namespace {

// Takes the whole text or nothing: "12x", " 5" and "+5" fail, and so does a number too large for
// an int. A number below the minimum is refused too, but by then it is already in value, so
// callers must not use value after a failure.
bool ParseCount(const std::string& text, int minimum, int& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty() && value >= minimum;
}

// Reads unsigned, so a minus sign is refused and not wrapped round; 18446744073709551616, one past
// the largest seed, fails as out of range.
bool ParseSeed(const std::string& text, uint64_t& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// Far beyond any machine's cores; more would only cost memory.
constexpr int MaxThreads = 1024;

// The pointer leads into info and holds only as long as its option list does. With a name listed
// twice, the first entry counts.
const TExtraOption* FindExtra(const TProgramInfo& info, const std::string& name)
{
    for (const auto& option : info.ExtraOptions)
        if (option.Name == name)
            return &option;
    return nullptr;
}

// The options every program has that take a value; --quiet is the one without.
bool SharedOptionWithValue(const std::string& name)
{
    // An option added here also needs a branch in ParseCommandLine; without one its value would
    // end up among the program's own options.
    for (const char* option : {"--runs", "--seed", "--set", "--report", "--stats", "--history", "--threads",
                               "--checkpoint", "--resume", "--halt-after"})
        if (name == option)
            return true;
    return false;
}

} // namespace

std::string ClippedValue(const std::string& value)
{
    constexpr size_t Longest = 80;
    // The dots count towards the limit: 81 bytes or more become 77 and three dots, 80 in all.
    return value.size() <= Longest ? value : value.substr(0, Longest - 3) + "...";
}

std::string QuotedValue(const std::string& value)
{
    return "\"" + ClippedValue(value) + "\"";
}

// An empty result means either that the option was not given or that it takes no value; HasExtra
// tells the two apart. Of a repeated option the first value counts.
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

TParseResult ParseCommandLine(const TProgramInfo& info, const std::vector<std::string>& arguments,
                              THeadlessOptions& options, std::string& error)
{
    // Nothing from an earlier call survives. The default for runs goes in before parsing, so that
    // --runs can replace it.
    options = THeadlessOptions{};
    options.Runs = info.DefaultRuns;
    bool listSettings = false;
    for (const auto& argument : arguments) {
        // Help returns at once and so wins over any mistake elsewhere on the line. This pass does
        // not know which words are values, so it also reacts to a word that follows an option.
        if (argument == "--help" || argument == "-h")
            return TParseResult::Help;
        if (argument == "--headless")
            options.Headless = true;
        if (argument == "--list-settings")
            listSettings = true;
    }
    // Settled before the window and headless branches, so the list works with or without
    // --headless.
    if (listSettings) {
        for (const auto& argument : arguments)
            if (argument != "--list-settings" && argument != "--headless") {
                error = "--list-settings takes no other option, not " + ClippedValue(argument);
                return TParseResult::Error;
            }
        return TParseResult::ListSettings;
    }
    if (!options.Headless) {
        // In window mode only words with two leading dashes are refused; the others, those with a
        // single dash included, are handed on in WindowArguments. The message tells a real option
        // that lacks --headless from a misspelt one.
        for (const auto& argument : arguments)
            if (argument.rfind("--", 0) == 0) {
                const bool known = FindExtra(info, argument) || SharedOptionWithValue(argument) ||
                                   argument == "--quiet" || argument == "--mpi";
                error = known ? "option " + argument + " needs --headless" : "unknown option " + ClippedValue(argument);
                return TParseResult::Error;
            }
        options.WindowArguments = arguments;
        return TParseResult::Window;
    }
    // Counts by index because an option with a value also consumes the word after it.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--headless")
            continue;
        if (argument == "--quiet") {
            options.Quiet = true;
            continue;
        }
        if (argument == "--mpi") {
            options.Mpi = true;
            continue;
        }
        const TExtraOption* extra = FindExtra(info, argument);
        // A program's own option takes a value exactly when it names an Argument; with an empty
        // one it is a switch.
        const bool takesValue = SharedOptionWithValue(argument) || (extra && !extra->Argument.empty());
        if (!takesValue && !extra) {
            error = "unknown option " + ClippedValue(argument);
            return TParseResult::Error;
        }
        if (!takesValue) {
            // A switch is kept with an empty value, which ResumeCommand writes back as the bare
            // name.
            options.Extra.emplace_back(argument, "");
            continue;
        }
        if (i + 1 >= arguments.size()) {
            error = "option " + argument + " needs a value";
            return TParseResult::Error;
        }
        // The next word is the value whatever it looks like: "--report --quiet" writes to a file
        // named --quiet and does not silence the output.
        const std::string& value = arguments[++i];
        const bool fileValue = argument == "--report" || argument == "--stats" || argument == "--history" ||
                               argument == "--checkpoint" || argument == "--resume" ||
                               (extra && extra->Argument == "FILE");
        // An empty name must not get through, because in the options an empty string stands for a
        // file that was not asked for.
        if (fileValue && value.empty()) {
            error = "option " + argument + " needs a file name, not an empty one";
            return TParseResult::Error;
        }
        if (argument == "--runs") {
            // The number alone cannot show whether it was typed or is the default, and the check
            // on --resume below needs to know.
            options.RunsGiven = true;
            if (!ParseCount(value, info.MinRuns, options.Runs)) {
                error = "--runs needs a whole number of at least " + std::to_string(info.MinRuns) + ", not " +
                        QuotedValue(value);
                return TParseResult::Error;
            }
        } else if (argument == "--seed") {
            uint64_t seed = 0;
            if (!ParseSeed(value, seed)) {
                error = "--seed needs a whole number from 0 to 18446744073709551615, not " + QuotedValue(value);
                return TParseResult::Error;
            }
            options.Seed = seed;
        } else if (argument == "--set") {
            // Splits at the first equals sign, so A=b=c sets A to "b=c", and A= sets it to an
            // empty text. Whether the name exists is not checked here. Each --set is added in
            // order, so repeats are all kept.
            const auto equals = value.find('=');
            if (equals == std::string::npos || equals == 0) {
                error = "--set needs NAME=VALUE, not " + QuotedValue(value);
                return TParseResult::Error;
            }
            options.Settings.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else if (argument == "--threads") {
            // ParseCount has only a lower bound, so the upper one is tested here, after the number
            // has been read.
            if (!ParseCount(value, 1, options.Threads) || options.Threads > MaxThreads) {
                error = "--threads needs a whole number from 1 to " + std::to_string(MaxThreads) + ", not \"" +
                        value + "\"";
                return TParseResult::Error;
            }
        } else if (argument == "--report") {
            options.ReportFile = value;
        } else if (argument == "--stats") {
            options.StatsFile = value;
        } else if (argument == "--history") {
            options.HistoryFile = value;
        } else if (argument == "--checkpoint") {
            options.CheckpointFile = value;
        } else if (argument == "--resume") {
            options.ResumeFile = value;
        } else if (argument == "--halt-after") {
            if (!ParseCount(value, 1, options.HaltAfter)) {
                error = "--halt-after needs a whole number of at least 1, not " + QuotedValue(value);
                return TParseResult::Error;
            }
        } else {
            // Only the program's own options with a value get this far, as each shared one has its
            // branch above.
            options.Extra.emplace_back(argument, value);
        }
    }
    // Checked after the loop, so it makes no difference whether --resume comes before or after the
    // option it excludes. With several such options, only the first in the order runs, seed, set
    // is named.
    if (!options.ResumeFile.empty()) {
        // The series goes on as it was set up; only where its output goes may change.
        const char* fixed = options.RunsGiven ? "--runs" : options.Seed ? "--seed" : !options.Settings.empty() ? "--set" : nullptr;
        if (fixed) {
            error = std::string(fixed) + " cannot change a resumed series; it keeps what its checkpoint holds";
            return TParseResult::Error;
        }
    }
    // The file given to --resume does not count here: a resumed series that is to halt must name
    // its checkpoint file again.
    if (options.HaltAfter > 0 && options.CheckpointFile.empty()) {
        error = "--halt-after needs --checkpoint FILE to write the state to";
        return TParseResult::Error;
    }
    return TParseResult::Headless;
}

std::string Usage(const TProgramInfo& info)
{
    auto line = [](const std::string& left, const std::string& right) {
        std::string text = "  " + left;
        // Help texts start in column 32, or one blank after a longer left part. "  --runs N" has
        // 10 characters and gets 22 blanks; 37 characters grow to 38. An empty left part gives a
        // continuation line.
        text.resize(std::max<size_t>(text.size() + 1, 32), ' ');
        return text + right + "\n";
    };
    std::string text = info.Name + ": " + info.Description + "\n\n";
    text += "Usage:\n";
    text += line(info.Name, "opens the window");
    for (const auto& option : info.WindowOptions)
        text += line(info.Name + " " + option.Name, option.Help);
    text += line(info.Name + " --headless [options]", "runs without a window; prints progress and the");
    text += line("", "monitor report");
    text += "\nOptions:\n";
    text += line("--runs N", info.RunsHelp + " (default " + std::to_string(info.DefaultRuns) + ")");
    // The program's own options come from the same list the parser searches, so each one it
    // accepts is also shown.
    for (const auto& option : info.ExtraOptions)
        text += line(option.Name + (option.Argument.empty() ? "" : " " + option.Argument), option.Help);
    text += line("--seed S", "seeds the random generator, so the run repeats");
    text += line("--set NAME=VALUE", "overrides a population setting (repeatable)");
    text += line("--report FILE", "also writes the monitor report to FILE");
    text += line("--stats FILE", "appends one JSON line per finished run to FILE");
    text += line("--history FILE", "writes one CSV row per generation to FILE");
    text += line("--threads N", "evaluates on N threads (default: every core the process");
    text += line("", "may use; 1 evaluates serially); under --mpi, on");
    text += line("", "each evaluating rank (default 1)");
    text += line("--mpi", "under mpirun or srun: rank 0 evolves and writes");
    text += line("", "every output, the other ranks evaluate");
    text += line("--quiet", "prints the summary only");
    text += line("--checkpoint FILE", "writes the whole run state to FILE after every generation");
    text += line("--resume FILE", "continues the series a checkpoint holds, exactly");
    text += line("--halt-after N", "stops after N generations, checkpoint written");
    text += line("--list-settings", "lists every setting: its --set name, report label, type, range,");
    text += line("", "default and this program's value");
    text += line("--help", "this text");
    text += "\nExit status: 0 on success, 2 on bad arguments or a damaged checkpoint, 1 on a failed run,\n"
            "130 or 143 when stopped by SIGINT or SIGTERM.\n";
    return text;
}

} // namespace cladogen
