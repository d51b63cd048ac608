// Every program's seeded headless run gives the same history, stats and report on one thread and
// on several. Short runs, so that they also serve the ThreadSanitizer build.
#include "ant/trailwise_headless.h"
#include "app/headless.h"
#include "core/host.h"
#include "genome/cache_handler.h"
#include "navigator/navigator_headless.h"
#include "pole/pole_headless.h"
#include "xor/xor_headless.h"
#include "test_support.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace cladogen;

namespace {

struct TProgramCase {
    const char* Name;
    THeadlessProgram (*Program)();
    std::vector<std::string> Arguments;
};

void PrintTo(const TProgramCase& c, std::ostream* out)
{
    *out << c.Name;
}

class ThreadedRunTest : public testing::TestWithParam<TProgramCase> {
protected:
    ThreadedRunTest()
        : folder(std::filesystem::temp_directory_path() /
                 ("cladogen_threaded_" + std::to_string(::getpid()) + "_" +
                  GetParam().Name))
    {
        std::filesystem::create_directories(folder);
    }
    ~ThreadedRunTest() override { std::filesystem::remove_all(folder); }

    // The run's history, stats (wall times left out) and report (start date left out).
    std::string Run(int threads)
    {
        const auto out = folder / std::to_string(threads);
        std::filesystem::create_directories(out);
        std::vector<std::string> arguments = {"--headless", "--quiet", "--threads", std::to_string(threads),
                                              "--history", (out / "history.csv").string(),
                                              "--stats", (out / "stats.jsonl").string(),
                                              "--report", (out / "report.txt").string()};
        arguments.insert(arguments.end(), GetParam().Arguments.begin(), GetParam().Arguments.end());
        // As in a fresh process: a new gene draws its transfer function, a recycled one does not.
        CacheHandler().FreeCached();
        THeadlessOptions options;
        testing::internal::CaptureStdout();
        const auto status = HeadlessMain(GetParam().Program(), arguments, options);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status.value_or(-1), 0);
        const std::string stats =
            std::regex_replace(FileText(out / "stats.jsonl"), std::regex(R"("wall_s":[^,]*,)"), "");
        const std::string report = std::regex_replace(FileText(out / "report.txt"), std::regex("Started : [^\n]*\n"), "");
        return FileText(out / "history.csv") + "--\n" + stats + "--\n" + report;
    }

    std::filesystem::path folder;
};

} // namespace

TEST_P(ThreadedRunTest, ThreadsRepeatTheSerialRun)
{
    const std::string serial = Run(1);
    // Some generations at least, so that there was something to spread over threads.
    ASSERT_GE(std::count(serial.begin(), serial.end(), '\n'), 10) << serial;
    for (const int threads : {2, 4})
        EXPECT_EQ(Run(threads), serial) << threads << " threads";
}

// Trailwise allows the Gaussian transfer function, which is the process's: a program started after
// it in the same process must still give its own run.
TEST_P(ThreadedRunTest, ARunIsTheSameWhateverRanBeforeItInTheProcess)
{
    const std::string alone = Run(1);
    THeadlessOptions options;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto status = HeadlessMain(TrailwiseProgram(),
                                     {"--headless", "--quiet", "--seed", "2", "--runs", "1", "--set",
                                      "GenerationsToRun=1", "--set", "PopulationSize=20"},
                                     options);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(status.value_or(-1), 0);
    // --stats appends: the second run starts from empty files, as the first did.
    std::filesystem::remove_all(folder / "1");
    EXPECT_EQ(Run(1), alone);
}

// Generations big enough that the threaded evaluator spreads them.
INSTANTIATE_TEST_SUITE_P(
    Programs, ThreadedRunTest,
    testing::Values(TProgramCase{"paritex", ParitexProgram, {"--seed", "11", "--runs", "2", "--set", "GenerationsToRun=8"}},
                    TProgramCase{"teeterix", TeeterixProgram, {"--seed", "4", "--runs", "1", "--set", "GenerationsToRun=10"}},
                    TProgramCase{"trailwise", TrailwiseProgram, {"--seed", "1", "--runs", "1", "--set", "GenerationsToRun=3"}},
                    TProgramCase{"wayfarer", WayfarerProgram, {"--seed", "1", "--runs", "1", "--set", "GenerationsToRun=3"}}),
    [](const testing::TestParamInfo<TProgramCase>& info) { return std::string(info.param.Name); });
