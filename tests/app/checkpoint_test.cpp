#include "app/checkpoint.h"
#include "app/command_line.h"
#include "app/headless.h"
#include "core/host.h"
#include "core/state_stream.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "test_support.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace cladogen;

namespace {

// A program that evolves for real (two runs of four generations) and keeps a counter of its own.
class TEvolvingApp : public THeadlessApp {
public:
    TEvolvingApp()
    {
        population.PopulationSize = 12;
        population.InputNodeCount = 2;
        population.GenerationsToRun = 4;
        // Out of reach, so that a run goes through its generations instead of ending early with a
        // winner.
        population.TargetFitness = 1e9;
        population.OnCalculateFitness = [](TNEATPopulation&, TGenotype& g) {
            // Values left from an earlier evaluation would make the fitness depend on history, and
            // a resumed series could then differ from an unbroken one.
            g.ResetValues();
            g.SetInput(0, 1.0);
            g.SetInput(1, 0.5);
            g.Iterate(-1);
            return 1 + g.GetOutput(0);
        };
        population.OnShowBestIndividual = [this](TNEATPopulation&, TGenotype&, bool) {
            ++shown;
            return 0.0;
        };
        population.CreateFitnessMonitor();
    }
    TNEATPopulation& Population() override { return population; }
    int Run(const THeadlessOptions& options, TLines& output) override
    {
        // After a restore the series is pending; StartRun would begin a new one instead.
        if (population.ResumePending())
            population.ResumeRun();
        else
            population.StartRun(options.Runs, true);
        // The counter is printed so that a state lost on resuming shows in the output.
        output.Add("shown " + std::to_string(shown));
        return 0;
    }
    // The reader checks names as it goes, so both methods must use the same names in the same
    // order.
    void SaveState(TStateWriter& Writer) const override { Writer.Int("shown", shown); }
    void RestoreState(TStateReader& Reader) override { shown = static_cast<int>(Reader.Int("shown", 0, 1000)); }

    int shown = 0;
    TNEATPopulation population;
};

std::string Order()
{
    return std::endian::native == std::endian::little ? "little" : "big";
}
std::string OtherOrder()
{
    return std::endian::native == std::endian::little ? "big" : "little";
}
// The first line of the toy's checkpoints: genotypes in their byte form.
const std::string Head = "cladogen-checkpoint 2 toy " + Order();

// Without the start date, which the two runs need not share.
// The text without its start date, and without the checksum, which covers the date: two runs
// a second apart differ in nothing else.
std::string Undated(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    std::string kept;
    while (std::getline(in, line))
        if (line.rfind("Started : ", 0) != 0 && line.rfind("checksum ", 0) != 0)
            kept += line + "\n";
    return kept;
}

void WriteAll(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class CheckpointTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("cladogen_checkpoint_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        program.Info.Name = "toy";
        program.Info.Description = "a toy";
        program.Info.DefaultRuns = 2;
        program.Create = [] { return std::make_unique<TEvolvingApp>(); };
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    int Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "--headless");
        THeadlessOptions options;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto status = HeadlessMain(program, arguments, options);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        // -1 stands for HeadlessMain returning no status, and matches none of the expected ones.
        return status.value_or(-1);
    }
    std::string Path(const std::string& name) const { return (folder / name).string(); }

    std::filesystem::path folder;
    THeadlessProgram program;
    std::string out;
    std::string err;
};

TEST_F(CheckpointTest, ResumedSeriesRepeatsTheOneRunInOneGoAndCutsBackWhatFollowedTheCheckpoint)
{
    ASSERT_EQ(Run({"--seed", "9", "--history", Path("full.csv")}), 0) << err;
    const std::string full = FileText(folder / "full.csv");
    const std::string fullOut = out;

    // Seven generations reach into the second run, so the checkpoint has to carry the first run's
    // results too. Two threads must give the same history as the series run without that option.
    ASSERT_EQ(Run({"--seed", "9", "--history", Path("h.csv"), "--checkpoint", Path("ck"), "--halt-after", "7",
                   "--threads", "2"}),
              0)
        << err;
    // A halted series prints no report; the whole of it comes at the end of the resumed one.
    EXPECT_EQ(out, "");
    // The hint keeps the thread count given; the checkpoint itself holds none.
    EXPECT_NE(err.find("toy: halted after 7 generations; to go on: toy --headless --resume " + Path("ck") +
                       " --history " + Path("h.csv") + " --threads 2 --checkpoint " + Path("ck")),
              std::string::npos)
        << err;
    // Rows written after the checkpoint (a later crash) are written again on resuming.
    std::ofstream(Path("h.csv"), std::ios::app) << "1,2,partial";
    ASSERT_EQ(Run({"--resume", Path("ck"), "--history", Path("h.csv")}), 0) << err;
    EXPECT_EQ(FileText(folder / "h.csv"), full);
    EXPECT_EQ(Undated(out), Undated(fullOut));

    // A file shorter than the checkpoint knows does not belong to it: refused, and no other
    // file is cut back either.
    WriteAll(folder / "short.csv", "run\n");
    EXPECT_EQ(Run({"--resume", Path("ck"), "--history", Path("short.csv")}), 2);
    EXPECT_NE(err.find(Path("short.csv") + ": holds 4 bytes, but the checkpoint was taken when it held"),
              std::string::npos)
        << err;
    EXPECT_EQ(FileText(folder / "short.csv"), "run\n");
    ASSERT_EQ(Run({"--seed", "9", "--history", Path("h2.csv"), "--stats", Path("s2.jsonl"), "--checkpoint",
                   Path("ck2"), "--halt-after", "6"}),
              0)
        << err;
    std::ofstream(Path("h2.csv"), std::ios::app) << "1,2,partial";
    // h2.csv is longer than the checkpoint recorded and could be cut, while s2.jsonl will be too
    // short. Unless both lengths are checked before the first cut, h2.csv would lose its last row.
    const std::string longer = FileText(folder / "h2.csv");
    WriteAll(folder / "s2.jsonl", "");
    EXPECT_EQ(Run({"--resume", Path("ck2"), "--history", Path("h2.csv"), "--stats", Path("s2.jsonl")}), 2);
    EXPECT_NE(err.find(Path("s2.jsonl") + ": holds 0 bytes"), std::string::npos) << err;
    EXPECT_EQ(FileText(folder / "h2.csv"), longer);
}

TEST_F(CheckpointTest, AnIntervalWritesEveryNthGenerationAndWhereverTheSeriesStops)
{
    // At each generation shown, the checkpoint on disk names the generations shown when it was
    // written. It is written while the next generation runs, so it may still be the one before.
    std::vector<std::string> onDisk;
    const std::string path = Path("ck");
    program.Create = [&] {
        auto app = std::make_unique<TEvolvingApp>();
        const auto show = app->population.OnShowBestIndividual;
        app->population.OnShowBestIndividual = [&onDisk, path, show](TNEATPopulation& p, TGenotype& g, bool d) {
            const std::string text = std::filesystem::exists(path) ? FileText(path) : "";
            const size_t at = text.rfind("\nshown ");
            if (at != std::string::npos)
                onDisk.push_back(text.substr(at + 7, text.find('\n', at + 1) - at - 7));
            return show(p, g, d);
        };
        return app;
    };
    // The checksum covers the start date too.
    const auto comparable = [](const std::string& text) {
        std::string kept = Undated(text);
        const size_t sum = kept.rfind("checksum ");
        return sum == std::string::npos ? kept : kept.substr(0, sum);
    };
    const auto onlyOf = [&](const std::vector<std::string>& written) {
        for (const auto& seen : onDisk)
            EXPECT_NE(std::find(written.begin(), written.end(), seen), written.end()) << seen;
    };
    // Two runs of five generations: every third one, and the last of each run.
    ASSERT_EQ(Run({"--seed", "9", "--checkpoint", path, "--checkpoint-every", "3"}), 0) << err;
    onlyOf({"3", "5", "6", "9"});
    EXPECT_FALSE(onDisk.empty());
    const std::string end = FileText(path);
    ASSERT_EQ(Run({"--seed", "9", "--checkpoint", Path("every")}), 0) << err;
    EXPECT_EQ(comparable(end), comparable(FileText(Path("every"))));

    // A halt writes where it halts, and the hint keeps the interval.
    std::filesystem::remove(path);
    onDisk.clear();
    ASSERT_EQ(Run({"--seed", "9", "--checkpoint", path, "--checkpoint-every", "4", "--halt-after", "7"}), 0) << err;
    onlyOf({"4", "5"});
    EXPECT_NE(err.find("--checkpoint-every 4 --checkpoint " + path), std::string::npos) << err;
    ASSERT_EQ(Run({"--seed", "9", "--checkpoint", Path("every"), "--halt-after", "7"}), 0) << err;
    EXPECT_EQ(comparable(FileText(path)), comparable(FileText(Path("every"))));

    EXPECT_EQ(Run({"--seed", "9", "--checkpoint-every", "2"}), 2);
    EXPECT_NE(err.find("--checkpoint-every needs --checkpoint FILE"), std::string::npos) << err;
    EXPECT_EQ(Run({"--checkpoint", path, "--checkpoint-every", "0"}), 2);
    EXPECT_NE(err.find("--checkpoint-every needs a whole number of at least 1, not \"0\""), std::string::npos) << err;
}

// A checkpoint of text only (version 1, as written before genotypes went in as bytes) resumes
// exactly as the checkpoint it was made from.
TEST_F(CheckpointTest, ATextCheckpointResumesAsTheOneInBytes)
{
    ASSERT_EQ(Run({"--seed", "9", "--checkpoint", Path("bytes"), "--halt-after", "6"}), 0) << err;
    {
        const std::string state = ReadCheckpointFile(Path("bytes"), "toy");
        std::istringstream in(state);
        TStateReader reader(in);
        THeadlessOptions options;
        TCheckpointSeries series = ReadCheckpointSeries(reader, options);
        TEvolvingApp app;
        app.population.RestoreState(reader);
        app.RestoreState(reader);
        std::ostringstream text;
        TStateWriter writer(text);
        WriteCheckpointSeries(writer, options, series);
        app.population.SaveState(writer);
        app.SaveState(writer);
        writer.Line("end-program");
        ASSERT_EQ(text.str().find("\nbytes "), std::string::npos);
        WriteCheckpointFile(Path("text"), "toy", text.str());
    }
    EXPECT_EQ(FileText(folder / "text").rfind("cladogen-checkpoint 1 toy\n", 0), 0u);
    ASSERT_EQ(Run({"--resume", Path("bytes"), "--history", Path("from-bytes.csv")}), 0) << err;
    const std::string fromBytes = out;
    ASSERT_EQ(Run({"--resume", Path("text"), "--history", Path("from-text.csv")}), 0) << err;
    EXPECT_EQ(Undated(out), Undated(fromBytes));
    EXPECT_EQ(FileText(folder / "from-text.csv"), FileText(folder / "from-bytes.csv"));
}

// Whether written at once or while the next generation runs, a checkpoint that cannot be written
// ends the run with its message.
TEST_F(CheckpointTest, AFailedWriteEndsTheRun)
{
    std::filesystem::create_directories(folder / "gone");
    const std::string path = (folder / "gone" / "ck").string();
    program.Create = [&] {
        auto app = std::make_unique<TEvolvingApp>();
        const auto show = app->population.OnShowBestIndividual;
        app->population.OnShowBestIndividual = [this, show](TNEATPopulation& p, TGenotype& g, bool d) {
            // The file of the generation before may still be being written there.
            std::error_code busy;
            if (p.Generation == 2)
                while (std::filesystem::remove_all(folder / "gone", busy), busy) {}
            return show(p, g, d);
        };
        return app;
    };
    EXPECT_EQ(Run({"--seed", "9", "--checkpoint", path}), 1);
    EXPECT_NE(err.find("cannot write the checkpoint " + path), std::string::npos) << err;
}

TEST_F(CheckpointTest, DamagedCheckpointsAreRefusedAndNothingIsWritten)
{
    ASSERT_EQ(Run({"--seed", "9", "--checkpoint", Path("good"), "--halt-after", "3"}), 0) << err;
    const std::string good = FileText(folder / "good");
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const size_t middle = good.size() / 2;
    std::string flipped = good;
    flipped[middle] = flipped[middle] == '1' ? '2' : '1';
    struct TCase {
        const char* Name;
        std::string Text;
        std::string Fault;
    };
    const std::vector<TCase> cases = {
        {"other program", replaced(Head, "cladogen-checkpoint 2 paritex " + Order()),
         "a checkpoint of paritex, not of toy"},
        {"other version", replaced(Head, "cladogen-checkpoint 7 toy"),
         "a checkpoint of format version 7; this program reads versions 1 and 2"},
        {"other byte order", replaced(Head, "cladogen-checkpoint 2 toy " + OtherOrder()),
         "a checkpoint written on a machine of " + OtherOrder() + "-endian byte order; this one is " + Order() +
             "-endian"},
        {"no byte order", replaced(Head, "cladogen-checkpoint 2 toy"), "the first line of the checkpoint is damaged"},
        {"truncated", good.substr(0, middle), "the checkpoint is truncated"},
        {"corrupted", flipped, "the checkpoint is corrupted (its checksum does not match its contents)"},
        {"no checksum", replaced("\nchecksum ", "\nchecksun "),
         "the checkpoint is damaged (its checksum line is missing)"},
        {"not a checkpoint", "run,generation\n0,0\n", "not a checkpoint"},
        {"empty", "", "not a checkpoint"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteAll(folder / "bad", c.Text);
        EXPECT_EQ(Run({"--resume", Path("bad"), "--history", Path("h.csv"), "--report", Path("r.txt"),
                       "--checkpoint", Path("next")}),
                  2);
        EXPECT_EQ(err.rfind("toy: " + Path("bad") + ": " + c.Fault, 0), 0u) << err;
        EXPECT_EQ(out, "");
        for (const char* written : {"h.csv", "r.txt", "next"})
            EXPECT_FALSE(std::filesystem::exists(folder / written)) << written;
    }
    EXPECT_EQ(Run({"--resume", Path("missing")}), 2);
    EXPECT_NE(err.find(Path("missing") + ": cannot read the checkpoint"), std::string::npos) << err;

    // A state whose checksum holds but whose content does not: the line is named.
    std::string state = ReadCheckpointFile(Path("good"), "toy");
    const size_t counters = state.find("\ncounters ");
    state.replace(counters, 10, "\ncountres ");
    const auto line = 2 + std::count(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(counters) + 1, '\n');
    WriteCheckpointFile(Path("inner"), "toy", state);
    EXPECT_EQ(Run({"--resume", Path("inner"), "--history", Path("h.csv")}), 2);
    EXPECT_NE(err.find(Path("inner") + ": damaged checkpoint: line " + std::to_string(line) + ": "), std::string::npos)
        << err;
    EXPECT_NE(err.find("'counters' expected"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(folder / "h.csv"));
}

// Values whose checksum holds but that no run holds (an adjusted fitness of -inf once hung the
// resumed run in its selection) are refused with the file, the line and the field, and nothing
// is written.
TEST_F(CheckpointTest, ValuesNoRunHoldsAreRefusedWithTheirLineAndField)
{
    ASSERT_EQ(Run({"--seed", "9", "--checkpoint", Path("good"), "--halt-after", "3"}), 0) << err;
    const std::string good = ReadCheckpointFile(Path("good"), "toy");
    // The first genotype line's fitness and adjusted fitness are its last two values.
    const size_t genotype = good.find("\ngenotype ") + 1;
    const size_t end = good.find('\n', genotype);
    const std::string line = good.substr(genotype, end - genotype);
    const size_t adjustedAt = line.rfind(' ');
    const size_t fitnessAt = line.rfind(' ', adjustedAt - 1);
    const auto lineNumber = 2 + std::count(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(genotype), '\n');
    const std::string sums =
        good.substr(good.find("\nsums ") + 1, good.find('\n', good.find("\nsums ") + 1) - good.find("\nsums ") - 1);
    const struct {
        std::string From, To, Fault;
    } cases[] = {
        {line, line.substr(0, adjustedAt) + " -inf", "adjusted fitness: -inf is not a number of 0 or more"},
        {line, line.substr(0, adjustedAt) + " -1", "adjusted fitness: -1 is not a number of 0 or more"},
        {line, line.substr(0, fitnessAt) + " nan" + line.substr(adjustedAt),
         "fitness: nan is not a number of 0 or more"},
        {sums, "sums -2 1 1", "total fitness: -2 is not a number of 0 or more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.To);
        std::string state = good;
        state.replace(state.find(c.From), c.From.size(), c.To);
        WriteCheckpointFile(Path("bad"), "toy", state);
        EXPECT_EQ(Run({"--resume", Path("bad"), "--history", Path("h.csv"), "--checkpoint", Path("next")}), 2);
        EXPECT_EQ(err.rfind("toy: " + Path("bad") + ": damaged checkpoint: line ", 0), 0u) << err;
        EXPECT_NE(err.find(c.Fault + ", which no run holds"), std::string::npos) << err;
        if (c.From == line) {
            EXPECT_NE(err.find("line " + std::to_string(lineNumber) + ": "), std::string::npos) << err;
        }
        for (const char* written : {"h.csv", "next"})
            EXPECT_FALSE(std::filesystem::exists(folder / written)) << written;
    }
    // An infinite fitness is one a run accepts, and so is its checkpoint.
    std::string state = good;
    state.replace(state.find(line), line.size(), line.substr(0, fitnessAt) + " inf inf");
    WriteCheckpointFile(Path("infinite"), "toy", state);
    EXPECT_EQ(Run({"--resume", Path("infinite"), "--checkpoint", Path("infinite"), "--halt-after", "1"}), 0) << err;
}

TEST_F(CheckpointTest, OptionsThatCannotGoTogether)
{
    // The file ck does not exist: the messages show that the options are compared before the
    // checkpoint is opened.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--halt-after", "2"}, "--halt-after needs --checkpoint FILE"},
        {{"--halt-after", "0", "--checkpoint", "ck"}, "--halt-after needs a whole number of at least 1"},
        {{"--resume", "ck", "--seed", "4"}, "--seed cannot change a resumed series"},
        {{"--resume", "ck", "--runs", "4"}, "--runs cannot change a resumed series"},
        {{"--resume", "ck", "--set", "PopulationSize=4"}, "--set cannot change a resumed series"},
    };
    for (const auto& [arguments, message] : cases) {
        EXPECT_EQ(Run(arguments), 2) << arguments[0];
        EXPECT_NE(err.find(message), std::string::npos) << err;
    }
    // Like every output, a checkpoint that cannot be written is refused before any work.
    EXPECT_EQ(Run({"--checkpoint", Path("no/such/folder/ck")}), 2);
    EXPECT_NE(err.find("--checkpoint " + ClippedValue(Path("no/such/folder/ck")) + ": its folder"), std::string::npos)
        << err;
}

TEST_F(CheckpointTest, CheckpointsFollowTheRulesOfEveryOutputFile)
{
    // A link is written through and the file keeps its mode; the series resumes through the link.
    WriteAll(folder / "real.ckpt", "old\n");
    std::filesystem::permissions(folder / "real.ckpt", std::filesystem::perms(0640));
    std::filesystem::create_symlink("real.ckpt", folder / "link.ckpt");
    program.Info.ExtraOptions = {{"--input", "FILE", "an input of the series"}};
    ASSERT_EQ(Run({"--seed", "9", "--checkpoint", Path("link.ckpt"), "--halt-after", "3", "--input", "a b"}), 0) << err;
    EXPECT_NE(err.find("link.ckpt --input 'a b' --checkpoint "), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.ckpt"));
    EXPECT_EQ(std::filesystem::status(folder / "real.ckpt").permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(FileText(folder / "real.ckpt").rfind(Head + "\n", 0), 0u);
    ASSERT_EQ(Run({"--resume", Path("link.ckpt"), "--checkpoint", Path("link.ckpt"), "--halt-after", "2"}), 0) << err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.ckpt"));

    // A device is written to directly, never replaced.
    ASSERT_EQ(Run({"--seed", "9", "--checkpoint", "/dev/null", "--halt-after", "2"}), 0) << err;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    // A target that cannot take it is refused before any work, and the history stays whole.
    WriteAll(folder / "h.csv", "old\n");
    std::filesystem::create_directory(folder / "dir");
    EXPECT_EQ(Run({"--history", Path("h.csv"), "--checkpoint", Path("dir")}), 2);
    EXPECT_NE(err.find("--checkpoint " + ClippedValue(Path("dir")) + ": is a directory"), std::string::npos) << err;
    EXPECT_EQ(Run({"--history", Path("h.csv"), "--checkpoint", ""}), 2);
    EXPECT_EQ(FileText(folder / "h.csv"), "old\n");
}

TEST_F(CheckpointTest, WritingReplacesTheCheckpointWholeAndLeavesNoTemporaryFile)
{
    WriteCheckpointFile(Path("ck"), "toy", "first 1\n");
    WriteCheckpointFile(Path("ck"), "toy", "second 2\n");
    EXPECT_EQ(ReadCheckpointFile(Path("ck"), "toy"), "second 2\n");
    // The one entry in the folder is the checkpoint itself, so a temporary file left by either
    // write would be counted.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    EXPECT_THROW(WriteCheckpointFile(Path("no/such/ck"), "toy", "x 1\n"), std::runtime_error);
}

// A stop asked for in a generation that never ends (an evaluation waiting on something that does
// not come) does not wait for ever: once the grace is over the generation is stopped where it is,
// and the checkpoint of the generation before resumes the series as if nothing had happened.
TEST_F(CheckpointTest, AStopIsHonouredWithinAGenerationThatDoesNotEnd)
{
    ASSERT_EQ(Run({"--seed", "9", "--history", Path("full.csv")}), 0) << err;
    const std::string full = FileText(folder / "full.csv");

    program.Create = [] {
        auto app = std::make_unique<TEvolvingApp>();
        auto fitness = app->population.OnCalculateFitness;
        app->population.OnCalculateFitness = [fitness, evaluations = 0](TNEATPopulation& p, TGenotype& g) mutable {
            // The third generation's sixth evaluation hangs once it has asked for a stop.
            if (++evaluations == 2 * 12 + 6) {
                std::raise(SIGTERM);
                while (!Host().Terminated())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return fitness(p, g);
        };
        return app;
    };
    TStopSignals::SetGrace(1);
    EXPECT_EQ(Run({"--seed", "9", "--history", Path("h.csv"), "--checkpoint", Path("ck")}), 128 + SIGTERM);
    TStopSignals::SetGrace(5);
    EXPECT_NE(err.find("toy: stopped by SIGTERM within a generation that did not end in time; to go on: toy "
                       "--headless --resume " +
                       Path("ck")),
              std::string::npos)
        << err;
    EXPECT_FALSE(Host().Terminated());

    program.Create = [] { return std::make_unique<TEvolvingApp>(); };
    ASSERT_EQ(Run({"--resume", Path("ck"), "--history", Path("h.csv")}), 0) << err;
    EXPECT_EQ(FileText(folder / "h.csv"), full);
}

} // namespace
