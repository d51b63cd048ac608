/*
 * Checks how a program's argument list becomes a parse result, filled-in options or an exact error
 * text. The tests pass a small made-up program description and a list of arguments to the parser,
 * then compare the result code, the options and the message word for word, so rewording a message
 * means changing it here too. Settings files are written to a temporary folder that lives for one
 * test. The last tests tie the help text and the README to the shared option table, so that
 * adding, renaming or reordering an option there must be carried through.
 */
#include "app/command_line.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace cladogen;

namespace {

// These values show up in the expectations below: the 100 runs are both the parsed default and the
// "(default 100)" of the help text, and the minimum of 0 makes "--runs 0" valid and appears in its
// error as "at least 0". The extra option is given as name, argument name and help text, and is
// parsed alongside the shared ones.
TProgramInfo Paritex()
{
    TProgramInfo info;
    info.Name = "paritex";
    info.Description = "evolves XOR";
    info.DefaultRuns = 100;
    info.MinRuns = 0;
    info.ExtraOptions = {{"--load", "FILE", "loads a genotype"}};
    return info;
}

TEST(CommandLine, WithoutHeadlessTheWindowOpensWithTheArguments)
{
    THeadlessOptions options;
    std::string error;
    EXPECT_EQ(ParseCommandLine(Paritex(), {}, options, error), TParseResult::Window);
    EXPECT_EQ(ParseCommandLine(Paritex(), {"nodraw"}, options, error), TParseResult::Window);
    // A bare word is kept for the window only when --headless is absent; the same kind of word
    // after --headless is reported as an unknown option.
    EXPECT_EQ(options.WindowArguments, (std::vector<std::string>{"nodraw"}));
    // A known option without --headless gets a different message from a misspelt one, so the
    // parser has to recognise the name before it complains about the mode.
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--runs", "3"}, options, error), TParseResult::Error);
    EXPECT_EQ(error, "option --runs needs --headless");
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--frobnicate"}, options, error), TParseResult::Error);
    EXPECT_EQ(error, "unknown option --frobnicate");
    // Help wins even though "x" is no number and --headless is missing, so a user who got an
    // argument wrong can still reach the help text.
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--runs", "x", "--help"}, options, error), TParseResult::Help);
}

TEST(CommandLine, ListSettingsWithOrWithoutHeadlessAndNothingElse)
{
    THeadlessOptions options;
    std::string error;
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--list-settings"}, options, error), TParseResult::ListSettings);
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--headless", "--list-settings"}, options, error),
              TParseResult::ListSettings);
    // The message names the other option found, here --set; --headless and --help are the
    // exceptions that may stand beside --list-settings.
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--list-settings", "--set", "PopulationSize=5"}, options, error),
              TParseResult::Error);
    EXPECT_EQ(error, "--list-settings takes no other option, not --set");
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--list-settings", "--help"}, options, error), TParseResult::Help);
}

TEST(CommandLine, HeadlessOptions)
{
    THeadlessOptions options;
    std::string error;
    // One call covers the edges of several ranges: 0 is the lowest run count this program allows,
    // and the seed is 2^64 - 1, the largest unsigned 64-bit value. "TargetFitness=1=2" is split at
    // its first equals sign, giving the value "1=2", so a value may itself contain one.
    ASSERT_EQ(ParseCommandLine(Paritex(),
                               {"--headless", "--runs", "0", "--seed", "18446744073709551615", "--set",
                                "PopulationSize=50", "--set", "TargetFitness=1=2", "--report", "r.txt", "--stats",
                                "s.jsonl", "--history", "h.csv", "--quiet", "--mpi", "--load", "w.TALMO", "--threads", "3"},
                               options, error),
              TParseResult::Headless)
        << error;
    EXPECT_EQ(options.Runs, 0);
    EXPECT_EQ(options.Seed, 18446744073709551615ull);
    EXPECT_EQ(options.Settings, (std::vector<std::pair<std::string, std::string>>{
                                    {"PopulationSize", "50"}, {"TargetFitness", "1=2"}}));
    EXPECT_EQ(options.ReportFile, "r.txt");
    EXPECT_EQ(options.StatsFile, "s.jsonl");
    EXPECT_EQ(options.HistoryFile, "h.csv");
    EXPECT_TRUE(options.Quiet);
    EXPECT_TRUE(options.Mpi);
    EXPECT_EQ(options.Threads, 3);
    EXPECT_EQ(options.ExtraValue("--load"), "w.TALMO");
    // What a resume hint repeats: the outputs, the threads, the flags and the program's options.
    EXPECT_EQ(RepeatedArguments(Paritex(), options),
              (std::vector<std::string>{"--report", "r.txt", "--stats", "s.jsonl", "--history", "h.csv", "--threads",
                                        "3", "--mpi", "--quiet", "--load", "w.TALMO"}));

    // The options object still holds the values of the previous parse. The checks that follow
    // therefore also prove that each parse resets it: the seed, --mpi and --load set above must be
    // gone.
    ASSERT_EQ(ParseCommandLine(Paritex(), {"--headless"}, options, error), TParseResult::Headless);
    EXPECT_EQ(options.Runs, 100);
    // Every core the process may use, as when it is asked for with 0.
    EXPECT_EQ(options.Threads, 0);
    ASSERT_EQ(ParseCommandLine(Paritex(), {"--headless", "--threads", "0"}, options, error), TParseResult::Headless);
    EXPECT_EQ(options.Threads, 0);
    EXPECT_FALSE(options.Seed);
    EXPECT_FALSE(options.HasExtra("--load"));
    EXPECT_FALSE(options.Mpi);
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--mpi"}, options, error), TParseResult::Error);
    EXPECT_EQ(error, "option --mpi needs --headless");
}

TEST(CommandLine, BadArgumentsAreNamed)
{
    // Each case pairs the arguments with the complete message. Bounds are probed from just
    // outside, such as -1 and 1025 for a thread range of 0 to 1024, and 99999999999 is a
    // well-formed number too large for a 32-bit int. In the case with both --set and --runs after
    // --resume, the message names --runs although --set was typed first.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--headless", "--runs"}, "option --runs needs a value"},
        {{"--headless", "--runs", "-1"}, "--runs needs a whole number of at least 0, not \"-1\""},
        {{"--headless", "--runs", "3x"}, "--runs needs a whole number of at least 0, not \"3x\""},
        {{"--headless", "--runs", "99999999999"}, "--runs needs a whole number of at least 0, not \"99999999999\""},
        {{"--headless", "--seed", "-4"}, "--seed needs a whole number from 0 to 18446744073709551615, not \"-4\""},
        {{"--headless", "--set", "PopulationSize"}, "--set needs NAME=VALUE, not \"PopulationSize\""},
        {{"--headless", "--set", "=5"}, "--set needs NAME=VALUE, not \"=5\""},
        {{"--headless", "--threads", "-1"}, "--threads needs a whole number from 0 to 1024, not \"-1\""},
        {{"--headless", "--threads", "1025"}, "--threads needs a whole number from 0 to 1024, not \"1025\""},
        {{"--headless", "--threads", "two"}, "--threads needs a whole number from 0 to 1024, not \"two\""},
        {{"--headless", "--report", ""}, "option --report needs a file name, not an empty one"},
        {{"--headless", "--resume", "c", "--seed", "1"},
         "--seed cannot change a resumed series; it keeps what its checkpoint holds"},
        {{"--headless", "--resume", "c", "--set", "PopulationSize=5", "--runs", "2"},
         "--runs cannot change a resumed series; it keeps what its checkpoint holds"},
        {{"--headless", "--halt-after", "3"}, "--halt-after needs --checkpoint FILE to write the state to"},
        {{"--headless", "--frobnicate"}, "unknown option --frobnicate"},
        {{"--headless", "stray"}, "unknown option stray"},
    };
    // Options and error are created anew for each case, so a message left by an earlier case can't
    // satisfy a later one. The expected message is printed on failure to show which case it was.
    for (const auto& [arguments, message] : cases) {
        THeadlessOptions options;
        std::string error;
        EXPECT_EQ(ParseCommandLine(Paritex(), arguments, options, error), TParseResult::Error) << message;
        EXPECT_EQ(error, message);
    }
}

TEST(CommandLine, UsageListsEveryOption)
{
    const std::string usage = Usage(Paritex());
    // The last entry is no option but the default run count, which must come from the program
    // description.
    for (const char* option : {"--runs N", "--load FILE", "--seed S", "--set NAME=VALUE", "--report FILE",
                               "--stats FILE", "--history FILE", "--threads N", "--quiet", "--list-settings", "--mpi", "--help", "(default 100)"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace

namespace {

// Gives each test its own folder, created before the test body and deleted with its contents
// afterwards. The process id and the test name are both in the folder name, so tests running in
// parallel processes don't overwrite each other's files.
class ConfigFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder =
            std::filesystem::temp_directory_path() / ("cladogen_config_" + std::to_string(::getpid()) + "_" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string Write(const std::string& name, const std::string& text)
    {
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before the path is handed to the parser. Writing the same name again replaces the old
        // content.
        std::ofstream(folder / name) << text;
        return (folder / name).string();
    }
    std::filesystem::path folder;
};

TEST_F(ConfigFileTest, LinesAndSetsApplyInCommandLineOrder)
{
    // The first file mixes the forms a line may take: a comment line, a blank line, indentation, a
    // lower-case name, a trailing comment, a Windows line end and an equals sign without spaces.
    // The third line must still come out as "populationsize" and "50", with the name spelt as in
    // the file.
    const std::string first = Write("a.conf", "# a comment\n\n  populationsize = 50  # trailing note\r\n"
                                              "TargetFitness=3.5\nSelectionType = stTournament\n");
    const std::string second = Write("b.conf", "PopulationSize = 70\n");
    THeadlessOptions options;
    std::string error;
    ASSERT_EQ(ParseCommandLine(Paritex(),
                               {"--headless", "--set", "PopulationSize=10", "--config", first, "--set",
                                "TargetFitness=4", "--config", second},
                               options, error),
              TParseResult::Headless)
        << error;
    // Applied in this order, the last of each name wins.
    EXPECT_EQ(options.Settings, (std::vector<std::pair<std::string, std::string>>{{"PopulationSize", "10"},
                                                                                  {"populationsize", "50"},
                                                                                  {"TargetFitness", "3.5"},
                                                                                  {"SelectionType", "stTournament"},
                                                                                  {"TargetFitness", "4"},
                                                                                  {"PopulationSize", "70"}}));
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--headless", "--resume", "c", "--config", second}, options, error),
              TParseResult::Error);
    EXPECT_EQ(error, "--config cannot change a resumed series; it keeps what its checkpoint holds");
}

TEST_F(ConfigFileTest, ABadLineNamesFileAndLine)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"PopulationSize = 5\nPopulationSize 5\n", ":2: NAME = VALUE expected, not \"PopulationSize 5\""},
        {"= 5\n", ":1: NAME = VALUE expected, not \"= 5\""},
        {"\n\nPopulatonSize = 5\n",
         ":3: Unknown setting \"PopulatonSize\"; did you mean PopulationSize? (--list-settings lists them all)"},
        {"PopulationSize = 0\n",
         ":1: Bad value \"0\" for PopulationSize: a whole number from 1 to 1000000 is expected"},
        {"# the problem\nInputNodeCount = 2\n",
         ":2: InputNodeCount is fixed by the problem of paritex and can't be set"},
    };
    for (const auto& [text, message] : cases) {
        const std::string path = Write("bad.conf", text);
        THeadlessOptions options;
        std::string error;
        EXPECT_EQ(ParseCommandLine(Paritex(), {"--headless", "--config", path}, options, error), TParseResult::Error);
        EXPECT_EQ(error, "--config " + path + message);
    }
    THeadlessOptions options;
    std::string error;
    const std::string missing = (folder / "missing.conf").string();
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--headless", "--config", missing}, options, error), TParseResult::Error);
    EXPECT_EQ(error, "--config " + missing + ": doesn't exist");
    // A directory exists and, on POSIX systems, can even be opened for reading, so it needs a
    // check and a message of its own.
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--headless", "--config", folder.string()}, options, error),
              TParseResult::Error);
    EXPECT_EQ(error, "--config " + folder.string() + ": is a directory, not a settings file");
}

// The README's list of the shared options is the table's: the same options, arguments and order.
TEST(CommandLine, TheReadmeListsEveryOptionOfTheTable)
{
    std::ifstream readme(CLADOGEN_README);
    ASSERT_TRUE(readme) << CLADOGEN_README;
    std::string line;
    // Reading moves forward in three stages: to the heading, to the fence that opens the next code
    // block, then through the block to its closing fence. If the heading is gone, the stream runs
    // to its end, the list stays empty and the comparison below fails.
    while (std::getline(readme, line) && line != "## The command line") {}
    while (std::getline(readme, line) && line != "```") {}
    std::vector<std::string> listed;
    while (std::getline(readme, line) && line != "```")
        if (line.rfind("  --", 0) == 0)
            listed.push_back(line.substr(2, line.find("  ", 2) - 2));
    std::vector<std::string> table;
    for (const auto& option : SharedOptions())
        table.push_back(option.Name + (option.Argument.empty() ? "" : " " + option.Argument));
    EXPECT_EQ(listed, table) << "README.md: the block under \"## The command line\" lists the options of "
                                "SharedOptions(), one per line as \"  --name ARG  help\"";
}

// --help shows every option of the table with its argument, and the program's own after --runs.
TEST(CommandLine, UsageFollowsTheTable)
{
    const std::string usage = Usage(Paritex());
    // The two leading spaces and the trailing one match an entry of the list rather than a mention
    // inside a help text or the start of a longer name.
    size_t last = usage.find("  --runs N ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(last, usage.find("  --load FILE "));
    for (const auto& option : SharedOptions()) {
        const size_t at = usage.find("  " + option.Name + (option.Argument.empty() ? "" : " " + option.Argument) + " ");
        EXPECT_NE(at, std::string::npos) << option.Name;
        // Each entry must not start before the previous one, which makes the table's order
        // binding. Equality is allowed because the search starts from the position of --runs,
        // which may be an entry of the table itself.
        EXPECT_GE(at, last) << option.Name;
        last = at;
    }
}

} // namespace
