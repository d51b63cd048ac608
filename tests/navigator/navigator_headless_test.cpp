/*
 * Calls the headless entry point inside the test process and judges it by exit status, captured
 * output and the statistics file it writes. The fixture gives each test its own folder, and Run
 * puts a small common setup ahead of the test's own arguments. StatsLines reads what a run left
 * behind, so it has to follow a call to Run.
 */
#include "navigator/navigator_headless.h"

#include "core/host.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <regex>
#include <string>
#include <vector>

using namespace cladogen;

namespace {

class WayfarerHeadlessTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests running side by side out of one another's
        // folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("wayfarer_headless_" + std::to_string(::getpid()) + "_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Small runs of two generations; returns the exit status.
    int Run(std::vector<std::string> arguments, std::string& out)
    {
        arguments.insert(arguments.begin(), {"--headless", "--set", "PopulationSize=12", "--set",
                                             "GenerationsToRun=1", "--stats", Stats()});
        THeadlessOptions options;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto status = HeadlessMain(WayfarerProgram(), arguments, options);
        // Both captures end before returning: gtest allows one per stream at a time, and a test
        // may call Run twice.
        out = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        // HeadlessMain may return no status; that becomes -1, which matches neither the 0 nor the
        // 2 the tests expect.
        return status.value_or(-1);
    }
    std::string Stats() const { return (folder_ / "stats.jsonl").string(); }
    std::vector<std::string> StatsLines()
    {
        std::vector<std::string> lines;
        EXPECT_TRUE(Host().ReadLines(Stats(), lines));
        return lines;
    }

    std::filesystem::path folder_;
    std::string err_;
};

TEST_F(WayfarerHeadlessTest, RunsAsStartDoesAndListsTheChampion)
{
    std::string out;
    ASSERT_EQ(Run({"--runs", "2", "--seed", "7"}, out), 0) << err_;
    // The last champion's listing, then the report over both runs.
    EXPECT_EQ(out.rfind("N 0 : Input (Value=1", 0), 0u) << out;
    EXPECT_NE(out.find("Total runs : 2\n"), std::string::npos) << out;
    const auto runs = StatsLines();
    ASSERT_EQ(runs.size(), 2u);
    for (int run = 0; run < 2; ++run)
        EXPECT_TRUE(std::regex_search(runs[run], std::regex("^\\{\"seed\":7,\"run\":" + std::to_string(run) +
                                                            ",\"won\":(true|false),\"generations\":[01],")))
            << runs[run];
}

TEST_F(WayfarerHeadlessTest, WithoutASeedTheClockSeedIsNamed)
{
    std::string out;
    ASSERT_EQ(Run({"--quiet"}, out), 0) << err_;
    EXPECT_EQ(out.find("N 0 : "), std::string::npos);
    const auto runs = StatsLines();
    ASSERT_EQ(runs.size(), 1u);
    // The first digit must be 1 to 9, so a seed of 0 fails here.
    EXPECT_TRUE(std::regex_search(runs[0], std::regex("^\\{\"seed\":[1-9][0-9]*,"))) << runs[0];
    EXPECT_EQ(Run({"--runs", "0"}, out), 2);
}

} // namespace
