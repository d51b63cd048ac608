#include "ant/trailwise.h"
#include "ant/trailwise_headless.h"
#include "core/host.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

using namespace cladogen;

namespace {

// Runs in a folder of its own, as the program does in build/bin, with or without the trail.
class TrailwiseHeadlessTest : public testing::Test {
protected:
    void SetUp() override
    {
        start = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("trailwise_headless_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    void TearDown() override
    {
        std::filesystem::current_path(start);
        std::filesystem::remove_all(folder);
    }

    int Run(const std::vector<std::string>& arguments)
    {
        THeadlessOptions options;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto status = HeadlessMain(TrailwiseProgram(), arguments, options);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return status.value_or(-1);
    }

    std::filesystem::path start;
    std::filesystem::path folder;
    std::string out;
    std::string err;
};

TEST_F(TrailwiseHeadlessTest, RunsTheSeriesOnTheTrailOfTheWorkingFolder)
{
    std::filesystem::copy_file(TRAILWISE_DATA_DIR "/santafe.txt", folder / "santafe.txt");
    ASSERT_EQ(Run({"--headless", "--runs", "2", "--set", "GenerationsToRun=1", "--set", "populationsize=30",
                   "--stats", "stats.jsonl"}),
              0)
        << err;
    EXPECT_EQ(out.rfind("The Artificial Ant ", 0), 0u) << out;
    // The editor's row takes the --set value, so the run has 30 individuals, not 500.
    EXPECT_NE(out.find("  Individuals : 30\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Total runs : 2\n"), std::string::npos);
    std::vector<std::string> stats;
    ASSERT_TRUE(Host().ReadLines("stats.jsonl", stats));
    ASSERT_EQ(stats.size(), 2u);
    // Without --seed the lines name the seed the start-up drew from the clock.
    EXPECT_TRUE(std::regex_search(stats[0], std::regex(R"(^\{"seed":[0-9]+,"run":0,)"))) << stats[0];

    ASSERT_EQ(Run({"--headless", "--runs", "1", "--seed", "4", "--set", "GenerationsToRun=0", "--set",
                   "PopulationSize=100001"}),
              2);  // a value the editor refuses is a bad argument
    EXPECT_EQ(err, "trailwise: PopulationSize must be a whole number from 1 to 100000, not \"100001\".\n");
    EXPECT_EQ(out, "");
    // A value outside the toolkit's own range too is refused with the editor's range.
    ASSERT_EQ(Run({"--headless", "--runs", "1", "--set", "PopulationSize=0"}), 2);
    EXPECT_EQ(err, "trailwise: Bad value \"0\" for PopulationSize: trailwise takes a whole number from 1 to 100000\n");
    ASSERT_EQ(Run({"--headless", "--runs", "1", "--set", "minspeciesrelatedness=-1"}), 2);
    EXPECT_EQ(err, "trailwise: Bad value \"-1\" for MinSpeciesRelatedness: trailwise takes a number above 0\n");
}

TEST_F(TrailwiseHeadlessTest, WithoutTheTrailItSaysSoOnceAndFails)
{
    ASSERT_EQ(Run({"--headless", "--runs", "3", "--trail", "missing.txt"}), 1);
    EXPECT_EQ(err, "The trail file \"missing.txt\" was not found.\n");
    EXPECT_EQ(out, "");
}

TEST_F(TrailwiseHeadlessTest, TakesTheTrailItIsGiven)
{
    // Two food cells in a trail of its own: the target is the food of the trail named.
    std::filesystem::create_directory(folder / "trails");
    std::ofstream(folder / "trails" / "short.txt") << "title\n##\n";
    ASSERT_EQ(Run({"--headless", "--runs", "1", "--seed", "2", "--trail", "trails/short.txt", "--set",
                   "GenerationsToRun=1", "--set", "PopulationSize=10"}),
              0)
        << err;
    EXPECT_NE(out.find("Total runs : 1\n"), std::string::npos) << out;
    EXPECT_EQ(DefaultTrailFile().substr(DefaultTrailFile().size() - 11), "santafe.txt");
}

TEST_F(TrailwiseHeadlessTest, ListsTheRangesOfItsEditor)
{
    ASSERT_EQ(Run({"--list-settings"}), 0) << err;
    EXPECT_TRUE(
        std::regex_search(out, std::regex("\nPopulationSize +Individuals +integer +1 to 100000 +150 +500 +genotypes ")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\nMinSpeciesRelatedness +MinSpeciesRelatedness +number +above 0 ")));
}

TEST_F(TrailwiseHeadlessTest, PrintsTheEditorsValuesThatItsRunsUse)
{
    // The population's stored ActivationIterations (2) gives way to the editor's row (0) at every
    // start, so the settings printed and read back must not bring the 2 back.
    ASSERT_EQ(Run({"--list-settings"}), 0) << err;
    EXPECT_TRUE(
        std::regex_search(out, std::regex("\nActivationIterations +ActivationIterations +integer +-1 to 1000 +1 +0 ")))
        << out;
    ASSERT_EQ(Run({"--print-config"}), 0) << err;
    EXPECT_NE(out.find("\nActivationIterations = 0\n"), std::string::npos) << out;
    std::ofstream("run.conf") << out;
    std::filesystem::copy_file(TRAILWISE_DATA_DIR "/santafe.txt", folder / "santafe.txt");
    ASSERT_EQ(Run({"--headless", "--runs", "1", "--seed", "3", "--config", "run.conf", "--set", "GenerationsToRun=0",
                   "--set", "PopulationSize=20"}),
              0)
        << err;
    EXPECT_NE(out.find("  ActivationIterations  : 0\n"), std::string::npos) << out;
}

} // namespace
