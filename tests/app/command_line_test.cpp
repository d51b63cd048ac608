/*
 * Feeds ParseCommandLine argument lists for a made-up program and checks the TParseResult, the
 * filled THeadlessOptions and the exact error text; the last test checks the text from Usage. The
 * argument lists hold no program name. Several tests pass one options object and one error string
 * through successive calls, so each error text is checked right after the call that set it.
 * Message wording is part of what is tested, so rewording a message in the parser means changing
 * it here too.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

using namespace cladogen;

namespace {

// These values reappear in the expectations: MinRuns 0 makes "--runs 0" valid and gives "at least
// 0" in the messages, DefaultRuns 100 is what Runs holds when --runs is absent, and --load tests
// an option that the program adds itself.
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
    EXPECT_EQ(options.WindowArguments, (std::vector<std::string>{"nodraw"}));
    // A known option without --headless gets its own message, so it can be told from a misspelt
    // one, which is reported as unknown.
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--runs", "3"}, options, error), TParseResult::Error);
    EXPECT_EQ(error, "option --runs needs --headless");
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--frobnicate"}, options, error), TParseResult::Error);
    EXPECT_EQ(error, "unknown option --frobnicate");
    // Help wins over everything else on the line, here over both a bad number and the missing
    // --headless.
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--runs", "x", "--help"}, options, error), TParseResult::Help);
}

TEST(CommandLine, ListSettingsWithOrWithoutHeadlessAndNothingElse)
{
    THeadlessOptions options;
    std::string error;
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--list-settings"}, options, error), TParseResult::ListSettings);
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--headless", "--list-settings"}, options, error),
              TParseResult::ListSettings);
    // Only --headless and --help may stand beside --list-settings; the message names the option
    // that clashed.
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--list-settings", "--set", "PopulationSize=5"}, options, error),
              TParseResult::Error);
    EXPECT_EQ(error, "--list-settings takes no other option, not --set");
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--list-settings", "--help"}, options, error), TParseResult::Help);
}

TEST(CommandLine, HeadlessOptions)
{
    THeadlessOptions options;
    std::string error;
    // The seed is 2^64 - 1, the largest accepted. "TargetFitness=1=2" must be split at its first
    // equals sign, giving the name TargetFitness and the value "1=2", and repeated --set options
    // must keep their order.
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

    // The options still hold the values of the parse above, so this also checks that a new parse
    // resets them: Runs goes from 0 to 100 and Mpi from true to false.
    ASSERT_EQ(ParseCommandLine(Paritex(), {"--headless"}, options, error), TParseResult::Headless);
    EXPECT_EQ(options.Runs, 100);
    // Every core the process may use.
    EXPECT_EQ(options.Threads, 0);
    EXPECT_FALSE(options.Seed);
    EXPECT_FALSE(options.HasExtra("--load"));
    EXPECT_FALSE(options.Mpi);
    EXPECT_EQ(ParseCommandLine(Paritex(), {"--mpi"}, options, error), TParseResult::Error);
    EXPECT_EQ(error, "option --mpi needs --headless");
}

TEST(CommandLine, BadArgumentsAreNamed)
{
    // The numbers cover a negative value, trailing letters, a value too large for a 32-bit int and
    // both sides of the range 1 to 1024. An explicit "--threads 0" is refused although Threads is
    // 0 when the option is left out.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--headless", "--runs"}, "option --runs needs a value"},
        {{"--headless", "--runs", "-1"}, "--runs needs a whole number of at least 0, not \"-1\""},
        {{"--headless", "--runs", "3x"}, "--runs needs a whole number of at least 0, not \"3x\""},
        {{"--headless", "--runs", "99999999999"}, "--runs needs a whole number of at least 0, not \"99999999999\""},
        {{"--headless", "--seed", "-4"}, "--seed needs a whole number from 0 to 18446744073709551615, not \"-4\""},
        {{"--headless", "--set", "PopulationSize"}, "--set needs NAME=VALUE, not \"PopulationSize\""},
        {{"--headless", "--set", "=5"}, "--set needs NAME=VALUE, not \"=5\""},
        {{"--headless", "--threads", "0"}, "--threads needs a whole number from 1 to 1024, not \"0\""},
        {{"--headless", "--threads", "1025"}, "--threads needs a whole number from 1 to 1024, not \"1025\""},
        {{"--headless", "--threads", "two"}, "--threads needs a whole number from 1 to 1024, not \"two\""},
        {{"--headless", "--frobnicate"}, "unknown option --frobnicate"},
        {{"--headless", "stray"}, "unknown option stray"},
    };
    for (const auto& [arguments, message] : cases) {
        // Fresh objects for each case keep a message left by the previous case from passing for
        // this one.
        THeadlessOptions options;
        std::string error;
        EXPECT_EQ(ParseCommandLine(Paritex(), arguments, options, error), TParseResult::Error) << message;
        EXPECT_EQ(error, message);
    }
}

TEST(CommandLine, UsageListsEveryOption)
{
    const std::string usage = Usage(Paritex());
    // The last entry is no option but the default taken from DefaultRuns, and "--load FILE" comes
    // from ExtraOptions.
    for (const char* option : {"--runs N", "--load FILE", "--seed S", "--set NAME=VALUE", "--report FILE",
                               "--stats FILE", "--history FILE", "--threads N", "--quiet", "--list-settings", "--mpi", "--help", "(default 100)"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace
