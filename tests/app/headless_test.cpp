/*
 * Drives HeadlessMain with whole command lines and checks the exit status, stdout, stderr and the
 * files left on disk. A toy program with a predictable fitness makes wins, row counts and
 * evaluation counts known in advance. The fixture builds that program in SetUp, and its Run helper
 * hands the arguments over, returns the status and keeps stderr in err. A test changes the
 * behaviour by setting failing, duringRun or program.Create before it calls Run; duringRun lets it
 * look at the output files while a run is still going. Status 0 stands for a finished command,
 * even when no run was won, 1 for a failure while working and 2 for a refused command line or
 * setting.
 */
#include "app/headless.h"
#include "core/errors.h"
#include "core/host.h"
#include "evolution/population.h"
#include "evolution/settings.h"
#include "genome/genotype.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace cladogen;

namespace {

// A program whose runs end at generation 2, won when the population size is even.
class TToyApp : public THeadlessApp {
public:
    // The values set here are the program's own: --set may replace PopulationSize, while
    // InputNodeCount counts as fixed by the problem. Expected numbers all over the tests follow
    // from them: generations 0, 1 and 2 with 4 genotypes each give 3 history rows and 12
    // evaluations per run.
    TToyApp()
    {
        population.PopulationSize = 4;
        population.InputNodeCount = 1;
        population.GenerationsToRun = 2;
        // With 4 genotypes the fitness is 1 in generations 0 and 1 and 10 in generation 2, which
        // meets the target of 10. With 5 it stays 1 throughout, so the run ends at the generation
        // limit without a win.
        population.OnCalculateFitness = [](TNEATPopulation& p, TGenotype&) {
            return p.Generation == 2 && p.PopulationSize % 2 == 0 ? 10.0 : 1.0;
        };
        population.TargetFitness = 10;
        population.CreateFitnessMonitor();
    }
    TNEATPopulation& Population() override { return population; }
    // A constant in place of a real clock, so that the messages about an unseeded run can be
    // compared word for word.
    std::optional<uint64_t> ClockSeed() const override { return 77; }
    int Run(const THeadlessOptions& options, TLines& output) override
    {
        // Fails before the first line is added, so a failing run gives no "runs" line.
        if (failing)
            Fail("Bad math!");
        // Comes ahead of the report, which is why tests cut the 7 characters of "runs 2" and its
        // newline off stdout before they compare it with the report file.
        output.Add("runs " + std::to_string(options.Runs));
        population.StartRun(options.Runs, true);
        // The extra output is written by the program itself, after the series; a write that
        // doesn't succeed becomes a failure through Fail instead of a status of its own.
        if (options.HasExtra("--save") && !Host().WriteLinesReplacing(options.ExtraValue("--save"), {"saved"}))
            Fail("Cannot save");
        return 0;
    }
    bool failing = false;
    TNEATPopulation population;
};

// What an unseeded run of the toy, which seeds from its clock, says first.
const std::string ClockSeedLine = "toy: seed 77 from the clock; --seed 77 repeats the series\n";

// Ends every line with a newline, the last one too, to match text as it was printed; an empty list
// gives an empty string.
std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// Gives each test its own folder and a program description that HeadlessMain can run. Tests may
// edit program freely, since gtest makes a new fixture object for every test.
class HeadlessTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep tests that run at the same time in separate
        // processes out of each other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("cladogen_headless_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        program.Info.Name = "toy";
        program.Info.Description = "a toy";
        // The last field is the extension the file name must have: --save takes only names ending
        // in .TALMO. That is why the output tests below use this ending for their targets.
        program.Info.ExtraOptions = {{"--save", "FILE", "saves a line", true, ".TALMO"}};
        // Builds a new app at each call, so no population state passes from one Run to the next.
        // The value of failing is copied when the app is made, so it has to be set before Run.
        program.Create = [this] {
            auto app = std::make_unique<TToyApp>();
            app->failing = failing;
            // Replaces the toy's own fitness function with the same rule plus the hook. The hook
            // fires once per genotype evaluated, not once per generation, so tests that want a
            // single snapshot must guard against later calls. It is looked up at each evaluation,
            // and an unset std::function must not be called, hence the check.
            app->population.OnCalculateFitness = [this](TNEATPopulation& p, TGenotype&) {
                if (duringRun)
                    duringRun(p);
                return p.Generation == 2 && p.PopulationSize % 2 == 0 ? 10.0 : 1.0;
            };
            return app;
        };
    }
    // Read-only files left by a test go as well: on POSIX, deleting a file needs write permission
    // on its folder, not on the file.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Returns the exit status, or -1 when HeadlessMain gives none, which means that the command
    // line is not for a headless run. Both out and err hold the text of the latest call only, so a
    // test must check them before it calls Run again.
    int Run(const std::vector<std::string>& arguments, std::string& out)
    {
        THeadlessOptions options;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto status = HeadlessMain(program, arguments, options);
        // Both captures end before the caller checks anything, so gtest's own messages about a
        // failed check are not swallowed.
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return status.value_or(-1);
    }
    // A file that can't be read fails the test but doesn't stop it, so callers assert the size
    // before they index into the result where a short file is possible.
    std::vector<std::string> Lines(const std::string& name)
    {
        std::vector<std::string> lines;
        EXPECT_TRUE(Host().ReadLines((folder / name).string(), lines)) << name;
        return lines;
    }

    std::filesystem::path folder;
    THeadlessProgram program;
    // Empty unless a test sets it. Tests store lambdas that refer to their local variables, which
    // is fine as long as no Run follows the end of the test body.
    std::function<void(const TNEATPopulation&)> duringRun;
    bool failing = false;
    std::string err;
};

// Follows one seeded series of two runs through every text output, then a second, unseeded command
// that writes to the same stats and report files.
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
    // Whatever stdout holds after the first line must be the report file to the letter.
    EXPECT_EQ(out.substr(7), Join(report));
    EXPECT_NE(std::find(report.begin(), report.end(), "  Individuals : 4"), report.end());
    EXPECT_NE(std::find(report.begin(), report.end(), "Total runs : 2"), report.end());
    EXPECT_NE(std::find(report.begin(), report.end(), "End success rate: 100.00%"), report.end());
    const auto history = Lines("history.csv");
    // The header and 2 runs of 3 generations: 1 + 2 * 3 = 7.
    ASSERT_EQ(history.size(), 7u);
    EXPECT_EQ(history[0], "run,generation,best,average,size_of_best,average_size,living_species,threshold");
    // Run 0, generation 0, best and average fitness 1, and size 3 both for the best and on
    // average. The threshold after that is left open.
    EXPECT_EQ(history[1].substr(0, 12), "0,0,1,1,3,3,");
    // The last row is generation 2 of run 1, where the fitness has risen to 10. Runs are counted
    // from 0.
    EXPECT_EQ(history[6].substr(0, 7), "1,2,10,");
    const auto runs = Lines("stats.jsonl");
    ASSERT_EQ(runs.size(), 2u);
    // The 12 evaluations are 3 generations of 4 genotypes. The wall time differs from one
    // execution to the next, and the pattern also leaves room for a champion with or without its
    // connection, of size 3 or 2.
    EXPECT_TRUE(std::regex_match(runs[1], std::regex(R"(\{"seed":5,"run":1,"won":true,"generations":2,"evaluations":12,)"
                                                     R"("wall_s":[0-9.e-]+,"size":[23],"hidden":0,"connections":[01],)"
                                                     R"("best_fitness":10\})")))
        << runs[1];
    EXPECT_NE(runs[0].find("\"won\":true"), std::string::npos);

    // With --seed given there is no clock seed to announce, so stderr stays empty.
    EXPECT_EQ(err, "");

    // Stats are appended; without --seed the program's clock seed is named there, on stderr and
    // at the end of the report, so the series can be made again.
    ASSERT_EQ(Run({"--headless", "--stats", stats, "--report", (folder / "report.txt").string()}, out), 0);
    // Two lines from the first command and one from this single run. The new line's run number
    // starts at 0 again, and its seed is the toy's clock value.
    EXPECT_EQ(Lines("stats.jsonl").size(), 3u);
    EXPECT_EQ(Lines("stats.jsonl")[2].substr(0, 20), "{\"seed\":77,\"run\":0,\"");
    EXPECT_EQ(err, ClockSeedLine);
    const std::string seedLine = "Seed : 77 (from the clock; --seed 77 repeats the series)";
    EXPECT_EQ(Lines("report.txt").back(), seedLine);
    EXPECT_EQ(out.substr(out.size() - seedLine.size() - 1), seedLine + "\n");
}

// Covers the three exit statuses. A population of 5 is odd, so the toy can't win, and the status
// is still 0: a lost series is a result, not an error.
TEST_F(HeadlessTest, SettingsQuietAndExitStatus)
{
    std::string out;
    EXPECT_EQ(Run({"--headless", "--set", "PopulationSize=5", "--quiet"}, out), 0);
    // With --quiet both the program's "runs 1" line and the long report are gone and only the
    // summary remains. The average win generation is blank, as there is no win to average.
    EXPECT_EQ(out, "End success rate: 0.00%\nAverage win generation:\nTotal runs : 1\n");
    EXPECT_EQ(Run({"--headless", "--set", "PopulationSize=5"}, out), 0);
    EXPECT_EQ(out.substr(0, 7), "runs 1\n");
    EXPECT_NE(out.find("  Individuals : 5\n"), std::string::npos);

    const auto history = (folder / "kept.csv").string();
    // Content from before the command shows whether a bad setting is found before the history file
    // is emptied.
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
    // The failure comes from inside the app's Run, after the seed has been chosen, so the clock
    // seed line precedes it.
    EXPECT_EQ(err, ClockSeedLine + "toy: Bad math!\n");
    failing = false;
}

// Every kind of output target under every output option: a target that cannot take output is
// refused before the run and leaves the other outputs as they were.
TEST_F(HeadlessTest, OutputTargetsUnderEveryOption)
{
    // Written goes with status 0. Refused goes with status 2 and no output touched. FailedWrite
    // goes with status 1: the target opens normally and only the writing fails.
    enum TOutcome { Written, Refused, FailedWrite };
    // Make prepares the target and returns its path. Most makers put the option into the file
    // name, so a file left by an earlier option is not in the way when the next one sets up its
    // own.
    struct TCase {
        std::string Name;
        std::function<std::string(const std::string& option)> Make; // the target's path
        TOutcome Outcome;
        std::string Reason;
    };
    auto file = [this](const std::string& name) { return (folder / name).string(); };
    const std::vector<TCase> cases{
        {"symlink",
         [&](const std::string& option) {
             WriteFileText(file("target" + option + ".TALMO"), "old\n");
             // The link text is relative and so is resolved from the link's own folder, where the
             // target was just written.
             std::filesystem::create_symlink("target" + option + ".TALMO", folder / ("link" + option + ".TALMO"));
             return file("link" + option + ".TALMO");
         },
         Written, ""},
        {"fifo",
         [&](const std::string& option) {
             const std::string path = file("fifo" + option + ".TALMO");
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
         },
         Written, ""},
        {"null", [](const std::string&) { return std::string("/dev/null"); }, Written, ""},
        {"read-only",
         [&](const std::string& option) {
             const std::string path = file("readonly" + option + ".TALMO");
             WriteFileText(path, "old\n");
             // Taking away the write permission after the text is in place leaves content that can
             // be checked once more after the refusal.
             std::filesystem::permissions(path, std::filesystem::perms::owner_read);
             return path;
         },
         Refused, "is read-only"},
        {"directory",
         [&](const std::string& option) {
             std::filesystem::create_directory(folder / ("dir" + option + ".TALMO"));
             return file("dir" + option + ".TALMO");
         },
         Refused, "is a directory"},
        {"missing folder", [&](const std::string&) { return file("no/such.TALMO"); }, Refused, "doesn't exist"},
        {"full disk", [](const std::string&) { return std::string("/dev/full"); }, FailedWrite,
         "No space left on device"},
        {"empty name", [](const std::string&) { return std::string(); }, Refused, "needs a file name"},
    };
    // Four options with eight targets, less the two device targets that --save skips, make 30
    // commands.
    for (const std::string option : {"--history", "--stats", "--report", "--save"}) {
        for (const auto& target : cases) {
            SCOPED_TRACE(option + " to " + target.Name);
            const std::string other = file("other.csv");
            // Written afresh for every target, because a command that succeeds changes this file
            // and the next refusal must find it untouched.
            WriteFileText(other, "earlier\n");
            const std::string path = target.Make(option);
            std::string received;
            std::thread reader;
            // Opening a fifo for writing waits until someone opens it for reading, so a reader has
            // to run beside the command or it would block for good.
            if (target.Name == "fifo")
                reader = std::thread([&] { received = FileText(path); });
            std::string out;
            // The fixed name of --save does not fit /dev/null or /dev/full; those go to the others.
            if (option == "--save" && path.rfind("/dev/", 0) == 0) {
                if (reader.joinable())
                    reader.join();
                continue;
            }
            // The second output must be a different option from the one under test, so --history
            // stands in for the others and --stats for --history itself.
            const std::string otherOption = option == "--history" ? "--stats" : "--history";
            const int status = Run({"--headless", otherOption, other, option, path}, out);
            // The join has to come before received is read, since the thread writes to it, and
            // before reader is destroyed, since destroying a joinable std::thread ends the
            // process.
            if (reader.joinable())
                reader.join();
            switch (target.Outcome) {
            case Written:
                EXPECT_EQ(status, 0) << err;
                EXPECT_EQ(err, ClockSeedLine);
                if (target.Name == "fifo") {
                    EXPECT_FALSE(received.empty());
                    EXPECT_TRUE(std::filesystem::is_fifo(path));
                }
                if (target.Name == "symlink") {
                    // The link must still be a link and its target must have new content: output
                    // goes through the link instead of putting a plain file in its place. Only a
                    // difference is checked, because --stats appends and so keeps the old line.
                    EXPECT_TRUE(std::filesystem::is_symlink(path));
                    EXPECT_NE(FileText(file("target" + option + ".TALMO")), "old\n");
                }
                break;
            case Refused:
                EXPECT_EQ(status, 2);
                EXPECT_NE(err.find(target.Reason), std::string::npos) << err;
                EXPECT_EQ(FileText(other), "earlier\n");
                // Not even the toy's "runs" line is printed, which shows that the refusal comes
                // before the app's Run.
                EXPECT_EQ(out, "");
                break;
            case FailedWrite:
                EXPECT_EQ(status, 1);
                // Writes to /dev/full fail with the "no space" error although it opens without
                // trouble, so this can't be found by a check up front. The message has to name the
                // option, the path and the system's reason.
                EXPECT_NE(err.find("cannot write " + option + " /dev/full: " + target.Reason), std::string::npos)
                    << err;
                break;
            }
            if (target.Name == "read-only") {
                EXPECT_EQ(FileText(path), "old\n");
            }
        }
    }
    std::string out;
    // This target could be written, but its extension is not the one that the program declares for
    // --save.
    EXPECT_EQ(Run({"--headless", "--save", file("champion.txt")}, out), 2);
    EXPECT_NE(err.find("the file name must end in .TALMO"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(file("champion.txt")));
}

// Each row is on disk once written: a run stopped at any point leaves only whole rows.
TEST_F(HeadlessTest, HistoryAndStatsAreWrittenRowByRow)
{
    const std::string history = (folder / "history.csv").string();
    const std::string stats = (folder / "stats.jsonl").string();
    std::vector<std::string> seen;
    // Takes its snapshot at the first evaluation of generation 1. The check for an empty list
    // drops the later genotypes and the second run, so what was seen stays that of run 0.
    duringRun = [&](const TNEATPopulation& population) {
        if (population.Generation == 1 && seen.empty()) {
            seen.push_back(FileText(history));
            seen.push_back(FileText(stats));
        }
    };
    std::string out;
    ASSERT_EQ(Run({"--headless", "--runs", "2", "--history", history, "--stats", stats}, out), 0) << err;
    ASSERT_EQ(seen.size(), 2u);
    // The header and generation 0 of the first run are there, and the first run's stats line
    // only comes once the run ends.
    EXPECT_EQ(std::count(seen[0].begin(), seen[0].end(), '\n'), 2);
    EXPECT_EQ(seen[0].back(), '\n');
    // The stats file is there already but holds nothing, as no run has ended at this point.
    EXPECT_EQ(seen[1], "");
    EXPECT_EQ(Lines("stats.jsonl").size(), 2u);
}

// Settings that define the problem can't be changed from the command line but still appear in the
// list.
TEST_F(HeadlessTest, ProblemSettingsAreFixedAndSettingsCanBeListed)
{
    std::string out;
    // The second name is all in lower case: the refusal must not depend on how the name is
    // capitalised.
    for (const std::string setting : {"InputNodeCount=2", "outputnodecount=1"}) {
        EXPECT_EQ(Run({"--headless", "--set", setting}, out), 2);
        EXPECT_NE(err.find("is fixed by the problem of toy and can't be set"), std::string::npos) << err;
    }
    // An overlong value is cut in the message: 77 characters and three dots make 80, followed by
    // the real length of 200.
    EXPECT_EQ(Run({"--headless", "--set", "PopulationSize=" + std::string(200, '7')}, out), 2);
    EXPECT_EQ(err, "toy: Bad value \"" + std::string(77, '7') +
                       "... (200 characters)\" for PopulationSize: a whole number from 1 to 1000000 is expected\n");

    ASSERT_EQ(Run({"--list-settings"}, out), 0) << err;
    const std::vector<std::string> lines = SplitLines(out);
    // One line for each published setting and one heading line.
    ASSERT_EQ(lines.size(), PublishedSettingNames().size() + 1);
    bool fixedShown = false;
    for (const auto& line : lines)
        fixedShown =
            fixedShown || std::regex_match(line, std::regex("InputNodeCount +Inputs .* 1 \\(fixed\\) +input nodes .*"));
    EXPECT_TRUE(fixedShown);
}

TEST_F(HeadlessTest, ListSettingsShowsTheProgramsOwnValues)
{
    std::string out;
    ASSERT_EQ(Run({"--list-settings"}, out), 0) << err;
    // The 4 is the toy's own PopulationSize from its constructor, shown in a column after the 150.
    // The leading newline ties the match to the start of a line.
    const std::regex populationSize(
        "\nPopulationSize +Individuals +integer +1 to 1000000 +150 +4 +genotypes in every generation\n");
    EXPECT_TRUE(std::regex_search(out, populationSize)) << out;
    // rfind with position 0 can only match at the very start, so this checks that the text begins
    // with the heading.
    EXPECT_EQ(out.rfind("--set name ", 0), 0u) << out;
}

TEST_F(HeadlessTest, WindowArgumentsAreLeftToTheWindow)
{
    // Calls HeadlessMain directly, because the arguments left for the window are in options, which
    // the Run helper doesn't hand back. No value as the result means that the caller should go on
    // to open its window.
    THeadlessOptions options;
    EXPECT_FALSE(HeadlessMain(program, {"NoDraw"}, options).has_value());
    EXPECT_EQ(options.WindowArguments, (std::vector<std::string>{"NoDraw"}));
}

} // namespace

namespace {

// The program's own checks come before any output is opened: a setting its logic refuses (exit
// status 2) and an input it cannot read (the status it gives) leave every file as it was.
TEST_F(HeadlessTest, TheProgramsOwnChecksComeBeforeAnyOutput)
{
    // Refuses at two different points: SettingsApplied looks at the population once the settings
    // are in it, ReadInputs at the extra options. A Fail in the first gives status 2, in the
    // second status 1.
    struct TCheckingApp : TToyApp {
        void SettingsApplied(const THeadlessOptions&) override
        {
            if (population.PopulationSize > 10)
                Fail("PopulationSize is at most 10 here");
        }
        int ReadInputs(const THeadlessOptions& options) override
        {
            if (options.HasExtra("--input"))
                Fail("cannot read " + options.ExtraValue("--input"));
            return 0;
        }
    };
    program.Info.ExtraOptions.push_back({"--input", "FILE", "an input"});
    // Takes the place of the fixture's factory, so failing and duringRun have no effect in this
    // test.
    program.Create = [] { return std::make_unique<TCheckingApp>(); };
    const std::vector<std::pair<std::vector<std::string>, int>> cases{
        {{"--set", "PopulationSize=11"}, 2},
        {{"--input", "in.txt"}, 1},
    };
    for (const auto& [arguments, expected] : cases) {
        std::vector<std::string> all{"--headless"};
        // Names all four outputs in one command and fills each file beforehand, so that emptying
        // or appending to any one of them would show in the comparison below.
        for (const std::string name : {"history", "stats", "report", "save"}) {
            const std::string path = (folder / (name + ".TALMO")).string();
            WriteFileText(path, "old " + name + "\n");
            all.insert(all.end(), {"--" + name, path});
        }
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::string out;
        EXPECT_EQ(Run(all, out), expected) << arguments[0];
        // The file in.txt plays no part: the app fails whenever --input is given.
        EXPECT_NE(err.find(expected == 2 ? "at most 10" : "cannot read in.txt"), std::string::npos) << err;
        for (const std::string name : {"history", "stats", "report", "save"})
            EXPECT_EQ(FileText(folder / (name + ".TALMO")), "old " + name + "\n") << name;
    }
}

// --print-config writes what a run would use, as a file --config reads back to the same.
TEST_F(HeadlessTest, PrintedConfigReadsBackToTheSameSettings)
{
    std::string printed;
    ASSERT_EQ(Run({"--print-config", "--set", "PopulationSize=6", "--set", "SelectionType=stTournament"}, printed), 0)
        << err;
    // The newline in front makes sure that the setting starts its own line and is not commented
    // out.
    EXPECT_NE(printed.find("\nPopulationSize = 6\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nSelectionType = stTournament\n"), std::string::npos);
    // The problem's own are comments: --config refuses them.
    EXPECT_NE(printed.find("\n# InputNodeCount = 1 (fixed by the problem of toy)\n"), std::string::npos);
    const std::string config = (folder / "run.conf").string();
    WriteFileText(config, printed);
    std::string again;
    // Reading the printed file and printing again must give identical text. This also shows that
    // the commented lines for fixed settings are accepted, while the same settings given as values
    // are refused.
    ASSERT_EQ(Run({"--headless", "--config", config, "--print-config"}, again), 0) << err;
    EXPECT_EQ(again, printed);
    std::string out;
    ASSERT_EQ(Run({"--headless", "--config", config}, out), 0) << err;
    // Shows that a real run uses the values from the file and doesn't just print them.
    EXPECT_NE(out.find("  Individuals : 6\n"), std::string::npos) << out;
}

// --log writes each generation's whole record as a JSON line, as it happens, with --history's
// run and generation; --history keeps its columns.
TEST_F(HeadlessTest, LogWritesTheWholeRecordOfEachGeneration)
{
    const std::string log = (folder / "log.jsonl").string();
    std::string seen;
    duringRun = [&](const TNEATPopulation& population) {
        if (population.Generation == 1 && seen.empty())
            seen = FileText(log);
    };
    std::string out;
    ASSERT_EQ(Run({"--headless", "--runs", "2", "--log", log, "--history", (folder / "h.csv").string()}, out), 0)
        << err;
    // Only the record of generation 0 is there when generation 1 is being evaluated; the log has
    // no header line, unlike the history.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), 1);
    const auto lines = Lines("log.jsonl");
    const auto history = Lines("h.csv");
    ASSERT_EQ(lines.size(), 6u);
    ASSERT_EQ(history.size(), 7u);
    EXPECT_EQ(history[0], "run,generation,best,average,size_of_best,average_size,living_species,threshold");
    // The groups used below are 1 for the run, 2 for the generation and 6 for the evaluations. The
    // species list must hold at least one entry.
    const std::regex record("\\{\"run\":(\\d),\"generation\":(\\d),\"best\":([0-9.e+-]+),\"average\":[0-9.e+-]+,"
                            "\"size_of_best\":\\d+,\"average_size\":[0-9.e+-]+,\"living_species\":(\\d+),"
                            "\"species\":\\[(\\{\"id\":\\d+,\"size\":\\d+\\},?)+\\],\"evaluations\":(\\d+),"
                            "\"threshold\":[0-9.e+-]+,\"wall_s\":[0-9.e+-]+\\}");
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, record)) << lines[i];
        // The history is one line ahead because of its header. Searching for a comma from position
        // 2 finds the one after the generation, so "1,2,10," is cut to "1,2"; this relies on run
        // numbers of one digit.
        EXPECT_EQ(history[i + 1].substr(0, history[i + 1].find(',', 2)), match[1].str() + "," + match[2].str());
        // Evaluations add up within a run and start over with the next: 4, 8, 12, 4, 8, 12. For i
        // = 4 it is 4 * (1 + 1) = 8.
        EXPECT_EQ(match[6].str(), std::to_string(4 * (i % 3 + 1)));
    }
}

// --draw: one picture per run, named by the run as the report counts it, of the kind the
// extension names; another extension is refused before the run; the run itself is unchanged.
TEST_F(HeadlessTest, DrawWritesEachRunsChampion)
{
    std::string out;
    const std::string plain = (folder / "plain.csv").string();
    ASSERT_EQ(Run({"--headless", "--seed", "3", "--runs", "3", "--history", plain}, out), 0) << err;
    const std::string drawn = (folder / "drawn.csv").string();
    ASSERT_EQ(
        Run({"--headless", "--seed", "3", "--runs", "3", "--history", drawn, "--draw", (folder / "champ.svg").string()},
            out),
        0)
        << err;
    // The same seed with and without --draw must give the same history, so drawing may not use up
    // random numbers or change the population.
    EXPECT_EQ(Lines("drawn.csv"), Lines("plain.csv"));
    // With several runs the given name serves only as a pattern: the run number goes in front of
    // the extension, and no file has the plain name.
    EXPECT_FALSE(std::filesystem::exists(folder / "champ.svg"));
    for (const char* name : {"champ-0.svg", "champ-1.svg", "champ-2.svg"}) {
        const std::string svg = FileText((folder / name).string());
        EXPECT_EQ(svg.rfind("<?xml", 0), 0u) << name;
        EXPECT_NE(svg.find("</svg>"), std::string::npos) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "champ-3.svg"));

    // One run keeps the name given.
    ASSERT_EQ(Run({"--headless", "--seed", "3", "--draw", (folder / "one.DOT").string()}, out), 0) << err;
    // The extension is matched without regard to case, so .DOT gives the dot format.
    EXPECT_EQ(FileText((folder / "one.DOT").string()).rfind("digraph \"champion\" {", 0), 0u);

    EXPECT_EQ(Run({"--headless", "--history", plain, "--draw", (folder / "champ.png").string()}, out), 2);
    EXPECT_EQ(err, "toy: --draw " + (folder / "champ.png").string() + ": the file name must end in .svg or .dot\n");
    // This command names plain.csv as its history, so a start would have emptied or rewritten it.
    EXPECT_EQ(Lines("plain.csv"), Lines("drawn.csv")) << "the run started";
    EXPECT_FALSE(std::filesystem::exists(folder / "champ.png"));
}

// A run won before anything evolved most likely has the default target: stderr says so once,
// the report below each such run.
TEST_F(HeadlessTest, AWinInGenerationZeroIsPointedOut)
{
    std::string out;
    // The toy's fitness is 1 from the beginning, so a target of 1 is met in generation 0 by both
    // runs.
    ASSERT_EQ(Run({"--headless", "--seed", "1", "--runs", "2", "--set", "TargetFitness=1"}, out), 0) << err;
    const std::string hint = "Won in generation 0: the first networks already reach TargetFitness 1; is it set for "
                             "this problem?";
    // The seed is given, so the hint is the only text on stderr, and it appears once although two
    // runs were won this way.
    EXPECT_EQ(err, "toy: " + hint + "\n");
    EXPECT_NE(out.find("Won\t0\t0\t"), std::string::npos) << out;
    EXPECT_NE(out.find("Won\t0\t1\t"), std::string::npos);
    size_t hints = 0;
    // Moves on one character after each hit to count every occurrence in the report, one for each
    // of the two runs.
    for (size_t at = out.find(hint); at != std::string::npos; at = out.find(hint, at + 1))
        ++hints;
    EXPECT_EQ(hints, 2u);
    // With the toy's own target of 10 the win comes in generation 2, and the hint must not appear.
    ASSERT_EQ(Run({"--headless", "--seed", "1", "--runs", "2"}, out), 0) << err;
    EXPECT_EQ(err, "");
}

// Two outputs of one command naming one file (links resolved) would mix or lose one of them: the
// start is refused before any work, naming both, and every file stays as it was. Several outputs
// may go to a device.
TEST_F(HeadlessTest, OutputsNamingOneFileAreRefusedBeforeAnyWork)
{
    const std::string same = (folder / "same.TALMO").string();
    const std::string link = (folder / "link.TALMO").string();
    std::filesystem::create_symlink("same.TALMO", link);
    // The wording depends on the paths: "are one file" when both options give the same path, "name
    // one file" when the paths differ but lead to the same place. The order in the message is not
    // that of the command line: the first case gives --history first and is told about --stats
    // first.
    const struct {
        std::vector<std::string> Arguments;
        std::string Error;
    } cases[] = {
        {{"--history", same, "--stats", same}, "--stats " + same + " and --history " + same + " are one file"},
        {{"--history", same, "--report", same}, "--report " + same + " and --history " + same + " are one file"},
        {{"--history", same, "--checkpoint", link},
         "--history " + same + " and --checkpoint " + link + " name one file"},
        {{"--stats", link, "--report", same}, "--report " + same + " and --stats " + link + " name one file"},
        {{"--report", same, "--checkpoint", same}, "--report " + same + " and --checkpoint " + same + " are one file"},
        {{"--checkpoint", same, "--save", link}, "--checkpoint " + same + " and --save " + link + " name one file"},
    };
    for (const auto& c : cases) {
        WriteFileText(same, "old\n");
        std::vector<std::string> arguments{"--headless", "--seed", "1"};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        std::string out;
        EXPECT_EQ(Run(arguments, out), 2) << c.Error;
        EXPECT_EQ(err, "toy: " + c.Error + "\n");
        EXPECT_EQ(out, "");
        EXPECT_EQ(FileText(same), "old\n") << c.Error;
        // Only the file and the link to it are in the folder, so a refused start leaves no
        // temporary file behind either.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
    }
    // With several runs --draw numbers its files: another output may not name one of them.
    const std::string drawn = (folder / "champ.svg").string();
    const std::string second = (folder / "champ-1.svg").string();
    WriteFileText(second, "old\n");
    std::string out;
    // Two runs make --draw write champ-0.svg and champ-1.svg, and the second is the plot's file.
    // The paths on the command line differ, so the numbered names have to be worked out for the
    // comparison.
    EXPECT_EQ(Run({"--headless", "--seed", "1", "--runs", "2", "--draw", drawn, "--plot", second}, out), 2);
    EXPECT_EQ(err, "toy: --plot " + second + " and --draw " + drawn +
                       " name one file: --draw writes run 1's champion to it\n");
    EXPECT_EQ(FileText(second), "old\n");
    // With one run --draw keeps champ.svg, so the same pair of options no longer collides.
    EXPECT_EQ(Run({"--headless", "--seed", "1", "--runs", "1", "--draw", drawn, "--plot", second}, out), 0) << err;
    EXPECT_EQ(Run({"--headless", "--seed", "1", "--history", "/dev/null", "--stats", "/dev/null", "--report",
                   "/dev/null", "--checkpoint", "/dev/null"},
                  out),
              0)
        << err;
}

// A file another process writes (a second run naming the same history, say) is refused with
// that process's pid before anything is emptied, so the two series never mix.
TEST_F(HeadlessTest, AFileAnotherProcessWritesIsRefusedNamingIt)
{
    const std::string history = (folder / "h.csv").string();
    const std::string stats = (folder / "s.jsonl").string();
    for (const std::string option : {"--history", "--report"}) {
        WriteFileText(history, "run,generation\n0,0\n");
        // Another process is needed to hold the lock, and its pid is part of the expected message.
        // The object lives for one pass of the loop, so the lock is held during the command and
        // given up before the next pass.
        OtherProcess writer = OtherProcess::Locking(history);
        // The command may start only once the lock is really held; otherwise it could get to the
        // file first.
        ASSERT_TRUE(writer.Ready());
        std::string out;
        EXPECT_EQ(Run({"--headless", "--seed", "1", "--stats", stats, option, history}, out), 2);
        EXPECT_EQ(err, "toy: " + option + " " + history + ": is being written by process " +
                           std::to_string(writer.Pid()) + " (it holds the file's lock)\n");
        EXPECT_EQ(FileText(history), "run,generation\n0,0\n");
        // The stats file comes before the locked one on the command line and still must not exist:
        // all outputs are checked before any is created.
        EXPECT_FALSE(std::filesystem::exists(stats));
    }
    // Once the other process is gone, the file is this run's.
    std::string out;
    EXPECT_EQ(Run({"--headless", "--seed", "1", "--history", history}, out), 0) << err;
    EXPECT_EQ(Lines("h.csv").front(), "run,generation,best,average,size_of_best,average_size,living_species,threshold");
}

// What a killed run left beside its checkpoint goes when a run names that checkpoint again; the
// files of live writers and of other targets stay.
TEST_F(HeadlessTest, AKilledRunsTemporaryCheckpointFilesAreRemovedByTheNext)
{
    // A child that ends at once and is waited for gives a pid that no longer belongs to a process.
    // The child leaves through _exit so that it doesn't run the exit handlers or flush the buffers
    // it inherited from the test process.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string stale = "ck.partial." + std::to_string(gone) + ".Ab12Cd";
    // The parent of the test process is still running, so its pid stands for a live writer.
    const std::string live = "ck.partial." + std::to_string(::getppid()) + ".Ab12Cd";
    const std::string other = "other.partial." + std::to_string(gone) + ".Ab12Cd";
    for (const auto& name : {stale, live, other})
        WriteFileText(folder / name, "partial");
    std::string out;
    ASSERT_EQ(Run({"--headless", "--seed", "1", "--checkpoint", (folder / "ck").string()}, out), 0) << err;
    EXPECT_FALSE(std::filesystem::exists(folder / stale));
    EXPECT_TRUE(std::filesystem::exists(folder / live));
    EXPECT_TRUE(std::filesystem::exists(folder / other));
    // The live writer's file, the other target's file and the new checkpoint itself: the run
    // leaves no temporary file of its own.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 3);
}

// --plot: one SVG of the run's curves and the series' success rate, rewritten at the end of
// each run and with each checkpoint; only a .svg name is taken.
TEST_F(HeadlessTest, PlotWritesTheChartsOfTheRun)
{
    std::string out;
    const std::string plot = (folder / "plot.svg").string();
    ASSERT_EQ(Run({"--headless", "--seed", "3", "--runs", "2", "--plot", plot}, out), 0) << err;
    const std::string svg = FileText(plot);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    // The closing tag and its newline are 7 characters, so the file must end there, complete.
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    for (const char* text : {">toy: run 1, generation 2<", ">Fitness<", ">Living species<",
                             ">Success rate over 2 finished runs<", ">runs won by then (%)<"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;
    // Six curves: best and average fitness, best and average size, species, success; the run's
    // curves hold its three generations, the success rate one point per generation of the limit.
    const std::regex curve("<polyline [^>]*points=\"([^\"]*)\"><title>([^<]*)</title>");
    // Collects the curves in the order of the file, which the comparison with the list of names
    // then fixes.
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), curve); it != std::sregex_iterator(); ++it) {
        const std::string points = (*it)[1];
        names.push_back((*it)[2]);
        // Each point is written as "x,y", so the number of commas is the number of points. Three
        // fits generations 0 to 2 for the run's curves, and also the success rate, as the toy's
        // limit is generation 2.
        const auto count = std::count(points.begin(), points.end(), ',');
        EXPECT_EQ(count, 3) << names.back() << ": " << points;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"best", "average", "size of the best", "average size", "living species",
                                               "success rate"}));

    // With a checkpoint, the plot of the run so far is there when the series halts.
    std::filesystem::remove(plot);
    const std::string checkpoint = (folder / "run.ckpt").string();
    // Halting after 2 generations stops the series once generations 0 and 1 of run 0 are done, so
    // the title names generation 1 and the success chart has nothing to show.
    ASSERT_EQ(Run({"--headless", "--seed", "3", "--plot", plot, "--checkpoint", checkpoint, "--halt-after", "2"}, out),
              0)
        << err;
    EXPECT_NE(FileText(plot).find(">toy: run 0, generation 1<"), std::string::npos);
    EXPECT_NE(FileText(plot).find(">no data yet<"), std::string::npos) << "no run has finished";

    EXPECT_EQ(Run({"--headless", "--plot", (folder / "plot.png").string()}, out), 2);
    EXPECT_EQ(err, "toy: --plot " + (folder / "plot.png").string() + ": the file name must end in .svg\n");
}

} // namespace
