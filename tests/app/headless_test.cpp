#include "app/headless.h"
#include "core/errors.h"
#include "core/host.h"
#include "evolution/population.h"
#include "genome/genotype.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

using namespace cladogen;

namespace {

// A program whose runs end at generation 2, won when the population size is even.
class TToyApp : public THeadlessApp {
public:
    TToyApp()
    {
        population.PopulationSize = 4;
        population.InputNodeCount = 1;
        population.GenerationsToRun = 2;
        population.OnCalculateFitness = [](TNEATPopulation& p, TGenotype&) {
            return p.Generation == 2 && p.PopulationSize % 2 == 0 ? 10.0 : 1.0;
        };
        population.TargetFitness = 10;
        population.CreateFitnessMonitor();
    }
    TNEATPopulation& Population() override { return population; }
    std::optional<uint64_t> ClockSeed() const override { return 77; }
    int Run(const THeadlessOptions& options, TLines& output) override
    {
        if (failing)
            Fail("Bad math!");
        output.Add("runs " + std::to_string(options.Runs));
        population.StartRun(options.Runs, true);
        return 0;
    }
    bool failing = false;
    TNEATPopulation population;
};

std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

class HeadlessTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("cladogen_headless_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        program.Info.Name = "toy";
        program.Info.Description = "a toy";
        program.Create = [this] {
            auto app = std::make_unique<TToyApp>();
            app->failing = failing;
            return app;
        };
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    int Run(const std::vector<std::string>& arguments, std::string& out)
    {
        THeadlessOptions options;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto status = HeadlessMain(program, arguments, options);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return status.value_or(-1);
    }
    std::vector<std::string> Lines(const std::string& name)
    {
        std::vector<std::string> lines;
        EXPECT_TRUE(Host().ReadLines((folder / name).string(), lines)) << name;
        return lines;
    }

    std::filesystem::path folder;
    THeadlessProgram program;
    bool failing = false;
    std::string err;
};

TEST_F(HeadlessTest, PrintsLinesAndReportAndWritesTheFiles)
{
    std::string out;
    const auto stats = (folder / "stats.jsonl").string();
    ASSERT_EQ(Run({"--headless", "--runs", "2", "--seed", "5", "--report", (folder / "report.txt").string(),
                   "--stats", stats, "--history", (folder / "history.csv").string()},
                  out),
              0)
        << err;
    ASSERT_EQ(out.substr(0, 7), "runs 2\n");
    const auto report = Lines("report.txt");
    EXPECT_EQ(out.substr(7), Join(report));
    EXPECT_NE(std::find(report.begin(), report.end(), "  Individuals : 4"), report.end());
    EXPECT_NE(std::find(report.begin(), report.end(), "Total runs : 2"), report.end());
    EXPECT_NE(std::find(report.begin(), report.end(), "End success rate: 100.00%"), report.end());
    const auto history = Lines("history.csv");
    ASSERT_EQ(history.size(), 7u);
    EXPECT_EQ(history[0], "run,generation,best,average,size_of_best,average_size,living_species,threshold");
    EXPECT_EQ(history[1].substr(0, 12), "0,0,1,1,3,3,");
    EXPECT_EQ(history[6].substr(0, 7), "1,2,10,");
    const auto runs = Lines("stats.jsonl");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(std::regex_match(runs[1], std::regex(R"(\{"seed":5,"run":1,"won":true,"generations":2,"evaluations":12,)"
                                                     R"("wall_s":[0-9.e-]+,"size":[23],"hidden":0,"connections":[01],)"
                                                     R"("best_fitness":10\})")))
        << runs[1];
    EXPECT_NE(runs[0].find("\"won\":true"), std::string::npos);

    // Stats are appended; without --seed the program's clock seed is named.
    ASSERT_EQ(Run({"--headless", "--stats", stats}, out), 0);
    EXPECT_EQ(Lines("stats.jsonl").size(), 3u);
    EXPECT_EQ(Lines("stats.jsonl")[2].substr(0, 20), "{\"seed\":77,\"run\":0,\"");
}

TEST_F(HeadlessTest, SettingsQuietAndExitStatus)
{
    std::string out;
    EXPECT_EQ(Run({"--headless", "--set", "PopulationSize=5", "--quiet"}, out), 0);
    EXPECT_EQ(out, "End success rate: 0.00%\nAverage win generation:\nTotal runs : 1\n");
    EXPECT_EQ(Run({"--headless", "--set", "PopulationSize=5"}, out), 0);
    EXPECT_EQ(out.substr(0, 7), "runs 1\n");
    EXPECT_NE(out.find("  Individuals : 5\n"), std::string::npos);

    const auto history = (folder / "kept.csv").string();
    ASSERT_TRUE(Host().WriteLines(history, {"earlier history"}));
    EXPECT_EQ(Run({"--headless", "--set", "PopulationSize=many", "--history", history}, out), 2);
    EXPECT_NE(err.find("toy: Bad value \"many\" for PopulationSize"), std::string::npos) << err;
    EXPECT_EQ(Lines("kept.csv"), (std::vector<std::string>{"earlier history"}));
    EXPECT_EQ(Run({"--headless", "--bogus"}, out), 2);
    EXPECT_EQ(err, "toy: unknown option --bogus\nTry 'toy --help'.\n");
    EXPECT_EQ(Run({"--help"}, out), 0);
    EXPECT_EQ(out.substr(0, 10), "toy: a toy");

    failing = true;
    EXPECT_EQ(Run({"--headless"}, out), 1);
    EXPECT_EQ(err, "toy: Bad math!\n");
    failing = false;
    EXPECT_EQ(Run({"--headless", "--stats", (folder / "no" / "such" / "stats").string()}, out), 1);
    EXPECT_EQ(Run({"--headless", "--report", (folder / "no" / "such" / "report").string()}, out), 1);
    EXPECT_NE(err.find("Cannot write"), std::string::npos);
}

TEST_F(HeadlessTest, ListSettingsShowsTheProgramsOwnValues)
{
    std::string out;
    ASSERT_EQ(Run({"--list-settings"}, out), 0) << err;
    const std::regex populationSize("\nPopulationSize +Individuals +integer +1 to 1000000 +150 +4\n");
    EXPECT_TRUE(std::regex_search(out, populationSize)) << out;
    EXPECT_EQ(out.rfind("--set name ", 0), 0u) << out;
}

TEST_F(HeadlessTest, WindowArgumentsAreLeftToTheWindow)
{
    THeadlessOptions options;
    EXPECT_FALSE(HeadlessMain(program, {"NoDraw"}, options).has_value());
    EXPECT_EQ(options.WindowArguments, (std::vector<std::string>{"NoDraw"}));
}

} // namespace
