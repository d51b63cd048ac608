/*
 * Checks the XOR demo's logic through its commands, events and memo texts, then the headless
 * program built on it. In the fixture, SetUp hooks a table into the output nodes of the initial
 * genotypes, so writing answers fixes the fitness the demo computes. Results are read back from
 * two in-memory line lists: memo1 takes the line for a new best, memo2 the listings and benchmark
 * rows. The headless tests run HeadlessMain inside the test process and judge by status, stderr
 * and files. The decimal separator and the Gaussian switch belong to the process, so tests that
 * change them put them back.
 */
#include "core/format.h"
#include "core/lines.h"
#include "core/random.h"
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"
#include "test_support.h"
#include "xor/xor_demo.h"
#include "xor/xor_headless.h"

#include <array>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

using namespace cladogen;

namespace {

// An output node that answers each of the four cases with a value from a table, so the tests
// choose the network's answers exactly.
class TTableFunction : public TTransferFunction {
public:
    // Input 1 counts 1 and input 2 counts 2, so the table runs (0,0), (1,0), (0,1), (1,1). Inputs
    // 0 and 1 give c = 2, the third entry. An input other than exactly 1.0 counts as 0, which
    // keeps the index within 0 to 3.
    double CalculateValue(TNode& Node) override
    {
        const TGenotype& genotype = *Node.Genotype;
        const int c = (genotype.GetInput(1) == 1.0 ? 1 : 0) + (genotype.GetInput(2) == 1.0 ? 2 : 0);
        return Answers()[static_cast<size_t>(c)];
    }
    // Asked anew at each evaluation, so a test can change its answers during a run without
    // touching the nodes. It must be set before the first evaluation, since calling an empty
    // std::function throws.
    std::function<std::array<double, 4>()> Answers;
};

class XorDemoTest : public testing::Test {
protected:
    void SetUp() override
    {
        // FormCreate sets 300 generations and a population of 150, so the small values have to
        // come after it. With GenerationsToRun at 0 a run ends at generation 0.
        population.UseFitnessMonitor = false;
        demo.FormCreate();
        population.GenerationsToRun = 0;
        population.PopulationSize = 3;
        table.Answers = [this] { return answers; };
        // Assigned after the demo is built, so this handler replaces any set before it and the
        // output nodes keep the table.
        population.OnPrepareInitialGenotype = [this](TNEATPopulation&, TGenotype& genotype) {
            genotype.Outputs.Clear();
            for (TNode* node : genotype.Nodes)
                if (node->IsOutput)
                    node->TransferFunction = &table;
        };
    }
    // Scores one network with the given answers, in the table's case order. It builds a new
    // initial population and calls the fitness handler directly, so no run starts and no best is
    // recorded.
    double FitnessOf(std::array<double, 4> outputs)
    {
        answers = outputs;
        population.CreateInitialPopulation();
        return demo.NEATPopulationCalculateFitness(population, *population.Genotypes[0]);
    }

    // The order of these members matters: demo is built from population and both memos, so they
    // must be declared before it.
    TNEATPopulation population;
    TVectorLines memo1;
    TVectorLines memo2;
    TXorDemo demo{population, memo1, memo2};
    TTableFunction table;
    // The truth table of XOR in case order, so unless a test changes it every network is a perfect
    // winner at generation 0.
    std::array<double, 4> answers{0, 1, 1, 0};
};

TEST_F(XorDemoTest, StartUpSettingsAndCaption)
{
    EXPECT_EQ(demo.Caption(), "NEAT XOR, 2 bits");
    // A second population is needed because SetUp has already changed the fixture's. Its values
    // are read once before FormCreate, to show that building the demo alone leaves the defaults of
    // 300 and 4 in place.
    TNEATPopulation fresh;
    TXorDemo other(fresh, memo1, memo2);
    EXPECT_EQ(fresh.PopulationSize, 300);
    EXPECT_EQ(fresh.TargetFitness, 4);
    other.FormCreate();
    EXPECT_EQ(fresh.PopulationSize, 150);
    EXPECT_EQ(fresh.GenerationsToRun, 300);
    EXPECT_EQ(fresh.TargetFitness, 16);
    EXPECT_EQ(fresh.InputNodeCount, 3);
    EXPECT_EQ(fresh.GetSurvivalThreshold(), 0.2);
    EXPECT_EQ(fresh.MinSpeciesRelatedness, 2.5);
    EXPECT_EQ(fresh.ActivationIterations, 0);
    EXPECT_FALSE(fresh.AllowRecurrentLinks);
    EXPECT_EQ(fresh.TournamentSize, 14);
}

// Fitness is the square of 4 minus the summed errors. A case on the right side of 0.5 adds no
// error at all, while a miss adds its full distance from the wanted value.
TEST_F(XorDemoTest, Fitness)
{
    // Every answer on the right side of 0.5 scores exactly 16, however close to 0.5.
    EXPECT_EQ(FitnessOf({0.5, 0.51, 0.500001, -1}), 16.0);
    // 0.6 for (0,0) and right elsewhere: (4 - 0.6)^2.
    EXPECT_DOUBLE_EQ(FitnessOf({0.6, 1, 1, 0}), (4 - 0.6) * (4 - 0.6));
    // 0.6 has no exact binary form, hence the tolerance here; 3.5 * 3.5 below is exact and can be
    // compared for equality.
    EXPECT_NEAR(FitnessOf({0.6, 1, 1, 0}), 11.56, 1e-12);
    // Exactly 0.5 is off: case (1,0) is a miss with error 0.5.
    EXPECT_EQ(FitnessOf({0, 0.5, 1, 0}), 3.5 * 3.5);
}

TEST_F(XorDemoTest, ListingLinesOfTheFourCases)
{
    // Three hits and one miss: 0.5 for (1,0) is not above the threshold, so it reads as 0 with an
    // error of 0.50. The 0.93 is a hit and lists 0.00, not 0.07. The fitness is (4 - 0.5)^2 =
    // 12.25.
    answers = {0, 0.5, 0.93, 0.25};
    population.CreateInitialPopulation();
    demo.ListingFitness = true;
    demo.NEATPopulationCalculateFitness(population, *population.Genotypes[0]);
    EXPECT_EQ(memo2.Lines(), (std::vector<std::string>{
                                 "0 0  xor = 0, AI = (0) 0.00 Error=0.00",
                                 "1 0  xor = 1, AI = (0) 0.50 Error=0.50 MISS",
                                 "0 1  xor = 1, AI = (1) 0.93 Error=0.00",
                                 "1 1  xor = 0, AI = (0) 0.25 Error=0.00",
                                 "",
                                 "Hits : 3, ErrorSum : 0.50, Fitness : 12.25",
                             }));
}

TEST_F(XorDemoTest, SpeciesDetailsOnTheFirstGenotypeOnly)
{
    // Genotype 1 is scored first, while memo1 is still empty; after genotype 0 the marker line
    // would hide whether genotype 1 had written one.
    population.CreateInitialPopulation();
    demo.SpeciesDetails = true;
    demo.NEATPopulationCalculateFitness(population, *population.Genotypes[1]);
    EXPECT_EQ(memo1.Count(), 0);
    demo.NEATPopulationCalculateFitness(population, *population.Genotypes[0]);
    EXPECT_EQ(memo1.Lines(), (std::vector<std::string>{" ** "}));
}

TEST_F(XorDemoTest, BenchmarkPercentageIsCumulative)
{
    // Counts the runs from 0. Only the second gets wrong answers, so the wins so far go 1, 1, 2
    // and the percentages 1/1, 1/2 and 2/3.
    int run = 0;
    population.OnBeforeStartRun = [&](TNEATPopulation&) {
        answers = run++ == 1 ? std::array<double, 4>{1, 0, 0, 1} : std::array<double, 4>{0, 1, 1, 0};
    };
    demo.Tests = "3";
    demo.BigGO1Click();
    // Three run rows, two summary lines that appear only when some run won, an empty line and a
    // closing line.
    ASSERT_EQ(memo2.Count(), 7);
    // Run, generation, wins so far, cumulative percentage, size of the best.
    EXPECT_EQ(memo2.Get(0).substr(0, 14), "0\t0\t1\t100.00%\t");
    EXPECT_EQ(memo2.Get(1).substr(0, 13), "1\t0\t1\t50.00%\t");
    // The population still holds the best of the last run, so this row can be compared whole; the
    // earlier rows are compared only up to their size column.
    EXPECT_EQ(memo2.Get(2), Format("2\t0\t2\t66.67%%\t%d", {population.BestIndividual->Size()}));
    EXPECT_EQ(memo2.Get(3), "win generation :0.00");
    EXPECT_EQ(memo2.Get(4).substr(0, 10), "(AvgSize :");
    EXPECT_EQ(memo2.Get(5), "");
    EXPECT_EQ(memo1.Count(), 1);  // cleared before every run
}

TEST_F(XorDemoTest, BenchmarkWithoutWinsOrRuns)
{
    // All four answers are wrong by 1, so the errors sum to 4 and the fitness is 0. Without a win
    // the two summary lines are left out: two run rows, an empty line and the time.
    answers = {1, 0, 0, 1};
    demo.Tests = "2";
    demo.BigGO1Click();
    ASSERT_EQ(memo2.Count(), 4);
    EXPECT_EQ(memo2.Get(2), "");
    EXPECT_EQ(memo2.Get(3).substr(0, 7), "Time : ");

    // Zero runs is accepted. The rows of the benchmark before are cleared, and no average or
    // percentage is listed.
    demo.Tests = "0";
    demo.BigGO1Click();
    EXPECT_EQ(memo2.Lines(), (std::vector<std::string>{"", "Time : 0:00:00"}));
}

TEST_F(XorDemoTest, BadEditTextsFailWithTheConversionErrorNamingTheField)
{
    // This line shows when memo2 is cleared: a bad weight range fails before that, so the line
    // survives both commands.
    memo2.Add("kept");
    demo.InitialWeightRange = "abc";
    EXPECT_FAILS_WITH(demo.BigGO1Click(), "Initial weight range: 'abc' is not a valid floating point value.");
    EXPECT_EQ(memo2.Count(), 1);
    EXPECT_FAILS_WITH(demo.GO1Click(), "Initial weight range: 'abc' is not a valid floating point value.");
    EXPECT_EQ(memo2.Count(), 1);
    demo.InitialWeightRange = "2";
    demo.Tests = "1.5";
    EXPECT_FAILS_WITH(demo.BigGO1Click(), "Tests: '1.5' is not a valid integer value.");
    // The tests count is read later than the weight range: by the time it fails, memo2 is already
    // empty and the new magnitude of 2 is stored.
    EXPECT_EQ(memo2.Count(), 0);
    EXPECT_EQ(population.InitialWeightMagnitude, 2.0f);
}

TEST_F(XorDemoTest, InitialWeightRangeReadsTheUserSeparator)
{
    SetDecimalSeparator(',');
    EXPECT_EQ(StrToFloat("0,5"), 0.5);
    EXPECT_FAILS_WITH(StrToFloat("0.5"), "'0.5' is not a valid floating point value");
    // The separator outlives this test, and later ones parse texts written with a point. Blanks
    // around a number are accepted.
    SetDecimalSeparator('.');
    EXPECT_EQ(StrToFloat(" 1.5 "), 1.5);
    // 3723999 ms is 3600 s + 120 s + 3.999 s; the fraction is dropped, not rounded up.
    EXPECT_EQ(ElapsedText(3723999), "1:02:03");
}

TEST_F(XorDemoTest, GoListsEveryNewBest)
{
    demo.GO1Click();
    ASSERT_EQ(memo1.Count(), 1);
    EXPECT_EQ(memo1.Get(0), "Gen:0, Best fitness : 16.00,spcs:1 (2.50)");
    // The details flag stays set after the run, whereas the listing flag and the per-genotype
    // event are in force only while it lasts and must be off again.
    EXPECT_TRUE(demo.ShowBestDetails);
    EXPECT_FALSE(demo.ListingFitness);
    EXPECT_FALSE(population.GenotypeIterationEvent);
    ASSERT_GE(memo2.Count(), 8);
    // Read from the end, because the number of lines before these is not fixed.
    EXPECT_EQ(memo2.Get(memo2.Count() - 1), "Depth=2");
    EXPECT_EQ(memo2.Get(memo2.Count() - 3), "Hits : 4, ErrorSum : 0.00, Fitness : 16.00");
}

TEST_F(XorDemoTest, CommandsDoNothingInsideARun)
{
    int nested = 0;
    // Replaces the demo's own display handler to get control in the middle of a run. StopRun comes
    // first, so the test also shows that a requested stop does not free the commands: the demo
    // stays busy until the run has really ended.
    population.OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype&, bool) {
        p.StopRun();
        const int before = memo2.Count();
        demo.GO1Click();
        demo.BigGO1Click();
        demo.Button_LoadIndividualClick();
        EXPECT_EQ(memo2.Count(), before);
        EXPECT_TRUE(demo.Busy());
        ++nested;
        return 0.0;
    };
    demo.GO1Click();
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(demo.Busy());
}

// GO, benchmark, load and code export as letters, "-" for a disabled command.
std::string Commands(const TXorDemo& demo)
{
    std::string state;
    // The order of this list fixes the positions in the text, and each letter is the first of the
    // action's caption. "G1L-" means that all but the code export are enabled.
    for (const TAction* action :
         {&demo.Action_GO1, &demo.Action_BigGO1, &demo.Action_LoadIndividual, &demo.Action_ShowCode})
        state += action->Enabled() ? action->Caption.substr(0, 1) : "-";
    return state;
}

TEST_F(XorDemoTest, CommandStatesFollowTheRunWhoeverStartedAndHoweverItEnded)
{
    // No best individual exists yet, so there is no code to export.
    EXPECT_EQ(Commands(demo), "G1L-");
    std::vector<std::string> seen;
    // The demo's handler is kept and called from the wrapper, since it is part of what is tested:
    // the code export is already enabled when it returns, while the other three commands still
    // wait.
    const auto show = population.OnShowBestIndividual;
    population.OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype& g, bool different) {
        const double result = show(p, g, different);
        seen.push_back("shown " + Commands(demo));
        return result;
    };
    population.OnAfterRunStopped = [&](TNEATPopulation&) { seen.push_back("stopped " + Commands(demo)); };
    // Started on the population directly, so the command states must follow the population's
    // events and not the demo's own click methods.
    population.StartRun(1, true); // as the monitor's start does
    seen.push_back("after " + Commands(demo));
    EXPECT_EQ(seen, (std::vector<std::string>{"shown ---A", "stopped ---A", "after G1LA"}));

    // An error that ends the run, and one that ends a command, give the commands back.
    population.OnCalculateFitness = [](TNEATPopulation&, TGenotype&) { return -1.0; };
    // Makes room for several generations; the run ends by the exception that the negative fitness
    // brings about.
    population.GenerationsToRun = 5;
    EXPECT_ANY_THROW(demo.GO1Click());
    EXPECT_EQ(Commands(demo), "G1LA");
    demo.WinnerFile = "no-such-winner.TALMO";
    EXPECT_ANY_THROW(demo.Button_LoadIndividualClick());
    EXPECT_EQ(Commands(demo), "G1LA");
    // The handler refers to seen, a local of this test, while the population lives on in the
    // fixture until after the test body.
    population.OnAfterRunStopped = nullptr;
}

TEST(XorWinner, TheShippedFileSolvesXor)
{
    TNEATPopulation population;
    population.UseFitnessMonitor = false;
    TVectorLines memo1, memo2;
    TXorDemo demo(population, memo1, memo2);
    demo.FormCreate();
    demo.WinnerFile = std::string(CLADOGEN_DATA_DIR) + "/XORWinner1.TALMO";
    demo.Button_LoadIndividualClick();
    EXPECT_FALSE(demo.ShowBestDetails);
    // Loading evolves nothing, so the heading shows zero fitness and no species; the loaded
    // network's own score stands in memo2.
    EXPECT_EQ(memo1.Get(0), "Gen:0, Best fitness : 0.00,spcs:0 (2.50)");
    const auto& lines = memo2.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Hits : 4, ErrorSum : 0.00, Fitness : 16.00"), lines.end());
    EXPECT_EQ(lines.back(), "Depth=3");
    demo.Button_ShowCodeClick();
    EXPECT_GT(memo2.Count(), 5);
}

TEST(XorWinner, LoadedNodesAllGetTheSigmoidWhateverThePoolHeld)
{
    // The switch holds for the whole process. It is turned off again before the first ASSERT,
    // which would leave the test early and pass the setting on to later tests.
    AllowGaussian(true);
    TNEATPopulation population;
    population.InputNodeCount = 3;
    TTransferFunction* gaussian = TransferFunctionList()->Objects(TransferFunctionList()->IndexOf("Gaussian"));
    {
        // Gaussian nodes in the pool first, then new ones once they are used up.
        TGenotype warm(&population);
        // Three nodes against the five in the file, so with a pool that was empty before, loading
        // meets recycled nodes as well as new ones.
        for (int id = 0; id < 3; ++id) {
            warm.AddNode(id);
            warm.Nodes.Last()->TransferFunction = gaussian;
        }
        warm.ClearGenes();
    }
    // Taken after the warm-up, which may draw numbers itself, so that the comparison at the end
    // covers the loading alone.
    const std::string draws = DefaultRandomGenerator().State();
    TGenotype genotype(&population);
    genotype.LoadFromFile(std::string(CLADOGEN_DATA_DIR) + "/XORWinner1.TALMO");
    AllowGaussian(false);
    ASSERT_EQ(genotype.Nodes.Count(), 5);
    for (const TNode* node : genotype.Nodes)
        EXPECT_EQ(node->TransferFunction, TransferFunctionList()->Objects(0)) << "node " << node->Id;
    EXPECT_EQ(DefaultRandomGenerator().State(), draws) << "loading drew random numbers";
}

TEST(XorWinner, MissingFileFailsWithItsMessage)
{
    TNEATPopulation population;
    population.UseFitnessMonitor = false;
    TVectorLines memo1, memo2;
    TXorDemo demo(population, memo1, memo2);
    demo.FormCreate();
    demo.WinnerFile = "no-such-winner.TALMO";
    EXPECT_FAILS_WITH(demo.Button_LoadIndividualClick(), "The file [no-such-winner.TALMO] doesn't exist!");
    // The failed load must leave the demo usable: no detail flag stays set and it is not busy.
    EXPECT_FALSE(demo.ShowBestDetails);
    EXPECT_FALSE(demo.Busy());
}

} // namespace

namespace {

// Runs the program with a fresh set of options and returns its exit status, or -1 when
// HeadlessMain gives none. Standard output is captured and dropped; err is overwritten with the
// error output on each call.
int RunParitex(const std::vector<std::string>& arguments, std::string& err)
{
    THeadlessOptions options;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::vector<std::string> all{"--headless", "--quiet"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto status = HeadlessMain(ParitexProgram(), all, options);
    testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return status.value_or(-1);
}

TEST(ParitexHeadless, SaveChoosesTheFormatByExtensionAndRefusesOthersBeforeTheRuns)
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("cladogen_paritex_save_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string err;
    const std::string history = (folder / "history.csv").string();
    const std::string bad = (folder / "best.txt").string();
    EXPECT_EQ(RunParitex({"--seed", "3", "--runs", "1", "--history", history, "--save", bad}, err), 2);
    EXPECT_EQ(err, "paritex: Extension [.txt] in filename [" + bad + "] is unknown!\n");
    EXPECT_FALSE(std::filesystem::exists(bad));
    // The history file would be there if the runs had begun, so its absence shows that the
    // extension is checked first.
    EXPECT_FALSE(std::filesystem::exists(history)) << "the run started";

    // Each format goes round twice: through LoadFromFile into a population with the demo's three
    // inputs, then through the program's own --load.
    for (const char* name : {"best.cgen", "best.TALMO"}) {
        const std::string file = (folder / name).string();
        ASSERT_EQ(RunParitex({"--seed", "3", "--runs", "1", "--save", file}, err), 0) << err;
        TNEATPopulation population;
        population.InputNodeCount = 3;
        TGenotype loaded(&population);
        loaded.LoadFromFile(file);
        EXPECT_GT(loaded.Connects.Count(), 0) << name;
        ASSERT_EQ(RunParitex({"--load", file}, err), 0) << name << ": " << err;
    }
    const std::string picture = (folder / "best.svg").string();
    EXPECT_EQ(RunParitex({"--load", (folder / "best.cgen").string(), "--draw", picture}, err), 2);
    EXPECT_EQ(err, "paritex: --load evolves nothing, so it takes no --draw or --plot\n");
    EXPECT_FALSE(std::filesystem::exists(picture));
    // Nor any other output of a run: each would stay empty or unwritten.
    for (const char* option : {"--report", "--stats", "--history", "--log", "--save"}) {
        // The extension is one that --save accepts, so the refusal comes from the combination with
        // --load.
        const std::string output = (folder / "out.cgen").string();
        EXPECT_EQ(RunParitex({"--load", (folder / "best.cgen").string(), option, output}, err), 2) << option;
        EXPECT_EQ(err, std::string("paritex: --load evolves nothing, so it takes no ") + option + "\n");
        EXPECT_FALSE(std::filesystem::exists(output)) << option;
    }

    std::filesystem::remove_all(folder);
}

// A series resumed with its --history plots the run from its first generation, not from the one
// it resumed at.
TEST(ParitexHeadless, PlotOfAResumedRunBeginsAtItsFirstGeneration)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("cladogen_paritex_plot_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string err;
    const std::string history = (folder / "h.csv").string();
    const std::string checkpoint = (folder / "run.ckpt").string();
    const std::string plot = (folder / "plot.svg").string();
    // The first call halts early and leaves a checkpoint; the second goes on from it with the same
    // history file, which then covers both parts.
    ASSERT_EQ(
        RunParitex(
            {"--seed", "3", "--runs", "1", "--history", history, "--checkpoint", checkpoint, "--halt-after", "5"}, err),
        0);
    ASSERT_EQ(RunParitex({"--resume", checkpoint, "--history", history, "--plot", plot}, err), 0) << err;
    std::smatch best;
    // The match keeps iterators into this string, so it must be a named variable that lives as
    // long as best is used.
    const std::string svg = FileText(plot);
    ASSERT_TRUE(std::regex_search(svg, best, std::regex("points=\"([^\"]*)\"><title>best<")));
    const std::string rows = FileText(history);
    // Each point is written as x,y and so has one comma, while the history has a header row. Ten
    // generations make 11 line ends and need 10 commas.
    EXPECT_EQ(std::count(best[1].first, best[1].second, ','), std::count(rows.begin(), rows.end(), '\n') - 1);
    EXPECT_GT(std::count(rows.begin(), rows.end(), '\n'), 7) << "the run went on after the resume";
    std::filesystem::remove_all(folder);
}

// The logic unbinds the events it bound as it goes, before its population or after it (ASan sees a
// call into freed memory either way).
TEST(XorDemoEvents, AreUnboundWhicheverGoesFirst)
{
    // The memos are declared first and so outlive both objects, whichever of these is destroyed
    // first.
    TVectorLines memo1;
    TVectorLines memo2;
    auto population = std::make_unique<TNEATPopulation>();
    auto demo = std::make_unique<TXorDemo>(*population, memo1, memo2);
    demo.reset();
    EXPECT_FALSE(population->OnCalculateFitness || population->OnShowBestIndividual ||
                 population->OnPrepareInitialGenotype || population->OnAllowThreads || population->OnBeforeStartRun ||
                 population->OnRunEnded);
    population.reset();

    // The opposite order: the demo's destructor now runs when its population is gone and must not
    // reach into it to unbind. There is nothing left to compare, so a memory checker has to report
    // a wrong access.
    population = std::make_unique<TNEATPopulation>();
    demo = std::make_unique<TXorDemo>(*population, memo1, memo2);
    population.reset();
    demo.reset();
}

} // namespace
