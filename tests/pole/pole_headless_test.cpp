/*
 * Runs the headless command line inside the test process and checks its exit status, its printed
 * output and the statistics file. Run adds settings for a small evolution and captures both output
 * streams; Stats then reads the file with the run time masked, so that two runs can be compared
 * line by line.
 */
#include "pole/pole_headless.h"

#include "core/host.h"
#include "genome/cache_handler.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <regex>
#include <string>
#include <vector>

using namespace cladogen;

namespace {

class TeeterixHeadlessTest : public testing::Test {
protected:
    // Process id and test name make the folder unique, so tests running in parallel do not share a
    // statistics file.
    TeeterixHeadlessTest()
        : folder(std::filesystem::temp_directory_path() /
                 ("teeterix_headless_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        std::filesystem::create_directories(folder);
    }
    ~TeeterixHeadlessTest() override { std::filesystem::remove_all(folder); }

    int Run(std::vector<std::string> arguments)
    {
        // Small and short runs: the command line, not the evolution, is under test.
        for (const char* setting : {"PopulationSize=20", "GenerationsToRun=3"})
            arguments.insert(arguments.end(), {"--set", setting});
        // As in a fresh process: a new gene draws its transfer function, a recycled one does not.
        CacheHandler().FreeCached();
        THeadlessOptions options;
        // The two captures must be collected again before the next Run, as gtest allows one active
        // capture per stream.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto status = HeadlessMain(TeeterixProgram(), arguments, options);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        // An empty status becomes -1, which none of the tests expects, so a command line that was
        // not handled here fails them.
        return status.value_or(-1);
    }

    std::vector<std::string> Stats()
    {
        std::vector<std::string> lines;
        EXPECT_TRUE(Host().ReadLines((folder / "stats.jsonl").string(), lines));
        // The time varies from one run to the next.
        for (auto& line : lines)
            line = std::regex_replace(line, std::regex(R"("wall_s":[0-9.e-]+)"), "\"wall_s\":_");
        return lines;
    }

    std::filesystem::path folder;
    std::string out, err;
};

} // namespace

TEST_F(TeeterixHeadlessTest, RunsRepeatWithTheSeedAndTheClockSeedIsNamed)
{
    const std::string stats = (folder / "stats.jsonl").string();
    ASSERT_EQ(Run({"--headless", "--runs", "2", "--seed", "3", "--stats", stats}), 0) << err;
    EXPECT_NE(out.find("  Inputs      : 7\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Total runs : 2\n"), std::string::npos) << out;
    const auto first = Stats();
    ASSERT_EQ(first.size(), 2u);
    // Runs are numbered from 0, and the second line still carries the seed given on the command
    // line.
    EXPECT_EQ(first[1].substr(0, 17), "{\"seed\":3,\"run\":1");
    EXPECT_NE(first[0].find("\"evaluations\":"), std::string::npos);

    // Removed so that the next Stats() reads lines from the second run alone.
    std::filesystem::remove(stats);
    ASSERT_EQ(Run({"--headless", "--runs", "2", "--seed", "3", "--stats", stats}), 0) << err;
    EXPECT_EQ(Stats(), first);

    // Without --seed the start-up's seed from the clock is recorded.
    std::filesystem::remove(stats);
    ASSERT_EQ(Run({"--headless", "--quiet", "--stats", stats}), 0) << err;
    // Without --runs there is one run, and --quiet leaves just these three lines of summary.
    EXPECT_EQ(out, "End success rate: 0.00%\nAverage win generation:\nTotal runs : 1\n");
    ASSERT_EQ(Stats().size(), 1u);
    EXPECT_TRUE(std::regex_search(Stats()[0], std::regex(R"(^\{"seed":[0-9]+,"run":0,)"))) << Stats()[0];
}

TEST_F(TeeterixHeadlessTest, UsageNamesTheProgram)
{
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_EQ(out.substr(0, 10), "teeterix: ");
    // Zero runs are refused with status 2 and a message on the error stream, whereas help goes to
    // standard output with status 0.
    EXPECT_EQ(Run({"--headless", "--runs", "0"}), 2);
    EXPECT_NE(err.find("teeterix: "), std::string::npos);
}
