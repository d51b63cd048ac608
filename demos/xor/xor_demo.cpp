/*
 * Drives the evolution of a network that computes the exclusive-or of two bits and reports to two
 * memos. The constructor binds the population's events to this class, FormCreate then applies the
 * demo's own settings and creates the monitor, and the commands start runs. During a run the
 * population calls back for fitness values and for the best genotype, and those callbacks fill the
 * memos. A busy flag together with the population's run loop keeps commands from nesting. The
 * benchmark keeps its counters in Benchmark, so a series can go on from a restored state.
 */
#include "xor/xor_demo.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/host.h"
#include "evolution/population.h"
#include "evolution/species.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"
#include "monitor/fitness_monitor_base.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

namespace cladogen {

namespace {

// Sets a flag for the length of a scope, also when an error leaves it, and calls Changed after
// each change of it.
class TFlagScope {
public:
    // The end of the scope clears the flag whatever it held before, so two scopes on one flag must
    // not overlap.
    explicit TFlagScope(bool& flag, std::function<void()> Changed = {}) : flag_(flag), changed_(std::move(Changed))
    {
        flag_ = true;
        if (changed_)
            changed_();
    }
    ~TFlagScope()
    {
        // The flag falls before the callback runs, so UpdateCommands already sees the command as
        // over.
        flag_ = false;
        if (changed_)
            try {
                changed_();
            } catch (...) { // a destructor passes nothing on, and an error may be leaving already
            }
    }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
    std::function<void()> changed_;
};

bool BitOn(double value)
{
    return value > 0.5;
}

// The conversion error, naming the edit box whose text it is.
template <typename Convert>
auto FieldValue(const char* Field, const std::string& Text, Convert convert)
{
    try {
        return convert(Text);
    } catch (const EAssertionFailed& error) {
        Fail(Format("%s: %s.", {Field, error.what()}));
    }
}

} // namespace

double StrToFloat(const std::string& text)
{
    std::string dotted = text;
    // from_chars takes only a dot as the decimal point, whatever the locale, so the two characters
    // trade places. With a comma as separator, "1,5" becomes "1.5" and parses, while "1.5" becomes
    // "1,5" and is refused because parsing stops at the comma.
    if (DecimalSeparator() != '.')
        for (char& c : dotted) {
            if (c == '.')
                c = DecimalSeparator();  // a "." is no separator here
            else if (c == DecimalSeparator())
                c = '.';
        }
    double value = 0;
    const char* begin = dotted.data();
    const char* end = begin + dotted.size();
    while (begin < end && *begin == ' ')
        ++begin;
    while (end > begin && end[-1] == ' ')
        --end;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole trimmed text must be consumed. from_chars also accepts inf and nan, which the
    // finite check refuses. The message quotes the text as typed, not the swapped copy.
    if (begin == end || ec != std::errc() || ptr != end || !std::isfinite(value))
        Fail(Format("'%s' is not a valid floating point value", {text}));
    return value;
}

int StrToInt(const std::string& text)
{
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ')
        ++begin;
    while (end > begin && end[-1] == ' ')
        --end;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (begin == end || ec != std::errc() || ptr != end)
        Fail(Format("'%s' is not a valid integer value", {text}));
    return value;
}

std::string ElapsedText(uint32_t milliseconds)
{
    // Fractions of a second are cut off: 3725999 ms gives 3725 s, which is 1 hour, 62 % 60 = 2
    // minutes and 5 seconds, shown as 1:02:05.
    const uint32_t seconds = milliseconds / 1000;
    const uint32_t hours = seconds / 3600;
    const uint32_t minutes = seconds / 60 % 60;
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u:%02u", hours, minutes, seconds % 60);
    return text;
}

TXorDemo::TXorDemo(TNEATPopulation& population, TLines& memo1, TLines& memo2)
    : NEATPopulation(population), Memo1(memo1), Memo2(memo2)
{
    // The settings stored with the form.
    population.PopulationSize = 300;
    // FormCreate later replaces some of these values, among them the generation limit with 300 and
    // the target fitness with 16.
    population.GenerationsToRun = 1000;
    population.TargetFitness = 4;
    population.SetSurvivalThreshold(0.2);
    population.MinSpeciesRelatedness = 2.5;
    population.InputNodeCount = 3;
    population.SpeciesTargetCount = 0;
    population.ReproduceMutateRate = 0.25;
    population.TournamentSize = 14;
    population.ConnectionWeightMutationChance = 0.8;
    population.ConnectionMutationBigChangeChance = 0.1;
    population.ActivationIterations = 0;
    population.AllowRecurrentLinks = false;
    population.ConnectionSplitChance = 0.03;
    population.ConnectionAddChance = 0.05;
    population.WeightUnrelatednessFactor = 0.4f;
    population.WeightPeturbationFactor = 2.5f;
    population.InitialWeightMagnitude = 1;
    events_.Bind(population.OnCalculateFitness,
                 [this](TNEATPopulation& p, TGenotype& g) { return NEATPopulationCalculateFitness(p, g); });
    events_.Bind(population.OnShowBestIndividual, [this](TNEATPopulation& p, TGenotype& g, bool different) {
        UpdateCommands(); // the first generation of a run has genotypes to list
        return NEATPopulationShowBestIndividual(p, g, different);
    });
    events_.Bind(population.OnPrepareInitialGenotype, [](TNEATPopulation&, TGenotype&) {});
    // The species listing is written to Memo1 while the generation is evaluated.
    events_.Bind(population.OnAllowThreads, [this](TNEATPopulation&) { return !SpeciesDetails; });
    // Runs start from the monitor window too, and a stop there lets the generation finish: the
    // commands follow the population's run loop, not the clicks.
    events_.Bind(population.OnBeforeStartRun, [this](TNEATPopulation&) { UpdateCommands(); });
    events_.Bind(population.OnRunEnded, [this](TNEATPopulation&) { UpdateCommands(); });
    UpdateCommands();
}

void TXorDemo::FormCreate()
{
    // The transfer functions are the process's: Paritex's networks use the sigmoid alone,
    // whatever program ran before in the process.
    AllowGaussian(false);
    NEATPopulation.SetSurvivalThreshold(0.2);
    NEATPopulation.PopulationSize = 150;
    NEATPopulation.GenerationsToRun = 300;
    NEATPopulation.MinSpeciesRelatedness = 2.5;
    NEATPopulation.InputNodeCount = 3;
    NEATPopulation.TargetFitness = XorTargetFitness;
    NEATPopulation.Threads = 0;
    NEATPopulation.CreateFitnessMonitor();
    if (NEATPopulation.FitnessMonitor) {
        NEATPopulation.FitnessMonitor->ResetStatistics();
        // TargetFitness must be set by now, since its value is handed on here.
        NEATPopulation.FitnessMonitor->SetTargetFitness(NEATPopulation.TargetFitness);
    }
    caption_ = Format("NEAT XOR, %d bits", {XorBitCount});
}

bool TXorDemo::Busy() const
{
    // busy_ covers this class's own commands, including the gaps between two runs of a benchmark;
    // InRunLoop covers runs started elsewhere.
    return busy_ || NEATPopulation.InRunLoop();
}

void TXorDemo::UpdateCommands()
{
    const bool idle = !Busy();
    Action_GO1.SetEnabled(idle);
    Action_BigGO1.SetEnabled(idle);
    Action_LoadIndividual.SetEnabled(idle);
    // The code export lists the first genotype; before any run there is none.
    Action_ShowCode.SetEnabled(!NEATPopulation.Genotypes.Empty());
}

float TXorDemo::InitialWeightMagnitude() const
{
    return static_cast<float>(FieldValue("Initial weight range", InitialWeightRange, StrToFloat));
}

void TXorDemo::GO1Click()
{
    // Checked before the scope is made: a scope in a nested call would clear busy_ while the outer
    // command is still at work.
    if (Busy())
        return;
    TFlagScope busy(busy_, [this] { UpdateCommands(); });
    // Read before anything is cleared, so bad text leaves the memo and the statistics as they
    // were.
    const float magnitude = InitialWeightMagnitude();
    Memo1.Clear();
    ShowBestDetails = true;
    if (NEATPopulation.FitnessMonitor)
        NEATPopulation.FitnessMonitor->ResetStatistics();
    NEATPopulation.InitialWeightMagnitude = magnitude;
    NEATPopulation.StartRun(1, true);
}

void TXorDemo::BigGO1Click()
{
    if (Busy())
        return;
    TFlagScope busy(busy_, [this] { UpdateCommands(); });
    NEATPopulation.InitialWeightMagnitude = InitialWeightMagnitude();
    ShowBestDetails = false;
    Memo2.Clear();
    const uint32_t start = Host().TimeGetTime();
    // The benchmark is one series of single runs.
    NEATPopulation.ForgetEarlierRuns();
    NEATPopulation.CreateFitnessMonitor();
    if (NEATPopulation.FitnessMonitor)
        NEATPopulation.FitnessMonitor->ResetStatistics();
    Benchmark = TXorBenchmark{};
    // Zero or a negative number is accepted: the loop then does no run, and Memo2 gets just the
    // empty line and the time.
    Benchmark.Runs = FieldValue("Tests", Tests, StrToInt);
    RunBenchmark(false, start);
}

void TXorDemo::ResumeBenchmark()
{
    if (Busy())
        return;
    TFlagScope busy(busy_, [this] { UpdateCommands(); });
    ShowBestDetails = false;
    // With no run pending, the series goes on by starting run Benchmark.Run afresh. The clock
    // starts now, so the time shown leaves out what came before the resume.
    RunBenchmark(NEATPopulation.ResumePending(), Host().TimeGetTime());
}

void TXorDemo::RunBenchmark(bool Resuming, uint32_t Start)
{
    for (; Benchmark.Run < Benchmark.Runs; ++Benchmark.Run) {
        const int r = Benchmark.Run;
        if (Resuming) {
            // Only the first pass can resume; later runs start anew. Memo1 is not cleared on that
            // pass, which keeps its restored lines.
            NEATPopulation.ResumeRun();
            Resuming = false;
        } else {
            Memo1.Clear();
            NEATPopulation.StartRun(1, false);
        }
        // On shutdown the run is neither counted nor listed, Benchmark.Run still names it, and the
        // summary is left out.
        if (Host().Terminated())
            return;
        if (NEATPopulation.TargetReached()) {
            ++Benchmark.Wins;
            Benchmark.SizeSum += NEATPopulation.BestIndividual->Size();
            Benchmark.GenerationSum += NEATPopulation.Generation;
        }
        // r counts from zero, so r + 1 runs are done: 3 wins at r = 3 give 3 * 100.0 / 4 = 75%.
        Memo2.Add(Format("%d\t%d\t%d\t%f%%\t%d",
                         {r, NEATPopulation.Generation, Benchmark.Wins, Benchmark.Wins * 100.0 / (r + 1),
                          NEATPopulation.BestIndividual ? NEATPopulation.BestIndividual->Size() : 0}));
        // A run that ended neither won nor at its generation limit was stopped: the user's stop
        // ends the benchmark, not just the one run.
        if (!NEATPopulation.TargetReached() && NEATPopulation.Generation < NEATPopulation.GenerationsToRun) {
            Memo2.Add(Format("Benchmark stopped after %d of %d runs", {r + 1, Benchmark.Runs}));
            // break skips the loop's own increment, so the stopped run is counted as done here.
            ++Benchmark.Run;
            break;
        }
    }
    // The averages cover the wins alone: wins at generations 40 and 60 among three runs give 50.
    // Without a win there is nothing to divide by.
    if (Benchmark.Wins > 0) {
        Memo2.Add(Format("win generation :%f", {Benchmark.GenerationSum / Benchmark.Wins}));
        Memo2.Add(Format("(AvgSize :%f)", {Benchmark.SizeSum / Benchmark.Wins}));
    }
    Memo2.Add("");
    Memo2.Add(Format("Time : %s", {ElapsedText(Host().TimeGetTime() - Start)}));
}

void TXorDemo::Button_LoadIndividualClick()
{
    if (Busy())
        return;
    TFlagScope busy(busy_, [this] { UpdateCommands(); });
    TFlagScope details(ShowBestDetails);
    // The initial population supplies the genotype object that the file is loaded into.
    NEATPopulation.CreateInitialPopulation();
    TGenotype& genotype = *NEATPopulation.Genotypes.Items(0);
    genotype.LoadFromFile(WinnerFile);
    // Passing true forces the listing, because the callback returns at once for an unchanged best.
    NEATPopulationShowBestIndividual(NEATPopulation, genotype, true);
    if (NEATPopulation.FitnessMonitor)
        NEATPopulation.FitnessMonitor->ShowChampion(genotype);
}

void TXorDemo::Button_ShowCodeClick()
{
    Memo2.SetText(NEATPopulation.Genotypes.Items(0)->ExportCode());
}

void TXorDemo::Action_ViewFitnessProgressExecute()
{
    if (NEATPopulation.FitnessMonitor)
        NEATPopulation.FitnessMonitor->Show();
}

double TXorDemo::NEATPopulationCalculateFitness(TNEATPopulation& population, TGenotype& genotype)
{
    // A worker thread never reads the check box the window thread writes.
    if (!OnWorkerThread() && SpeciesDetails && !population.Genotypes.Empty() && population.Genotypes[0] == &genotype) {
        Memo1.Add(" ** ");
        for (int i = 0; i < population.SpeciesList.Count(); ++i) {
            const TSpecies* species = population.SpeciesList[i];
            if (species->Extinct)
                continue;
            Memo1.Add(Format("%d : CFit=%f, AdjFitSum=%f, Size=%d",
                             {i, species->Champion ? species->Champion->Fitness : 0.0, species->AdjustedFitnessSum,
                              species->MemberCount}));
        }
    }
    double errorSum = 0;
    int hits = 0;
    int cases = 0;
    for (int c = 0; c < XorCaseCount; ++c) {
        // Clears what the previous case left behind, so each case is judged by itself.
        genotype.ResetValues();
        TNode* bias = genotype.Inputs.Items(0);
        bias->SetValue(1.0);
        bias->MarkAsBias();
        int ones = 0;
        for (int k = 0; k < XorBitCount; ++k) {
            const bool bit = ((c >> k) & 1) != 0;
            // Bit k of the case number goes to input k + 1, as input 0 is the bias. Case 2 (binary
            // 10) sets input 1 to 0 and input 2 to 1; ones is then 1 and the target 1.
            genotype.Inputs.Items(k + 1)->SetValue(bit ? 1.0 : 0.0);
            ones += bit ? 1 : 0;
        }
        genotype.Iterate(-1);
        const double output = genotype.Outputs.Items(0)->Value;
        const double target = ones == 1 ? 1.0 : 0.0;
        double error = std::fabs(target - output);
        const bool hit = BitOn(target) == BitOn(output);
        if (hit) {
            ++hits;
            // A hit costs nothing, however far the output is from 0 or 1; only misses add to
            // errorSum. An output of exactly 0.5 reads as off.
            error = 0;
        }
        errorSum += error;
        ++cases;
        if (ListingFitness) {
            std::string line;
            for (int k = 1; k <= XorBitCount; ++k)
                line += genotype.GetInput(k) == 1.0 ? "1 " : "0 ";
            line += " xor = ";
            line += target == 1.0 ? "1" : "0";
            line += ", AI = ";
            line += BitOn(output) ? "(1) " : "(0) ";
            line += Format("%-1.02f", {output});
            line += Format(" Error=%f", {error});
            if (!hit)
                line += " MISS";
            Memo2.Add(line);
        }
    }
    if (cases != XorCaseCount)
        Fail("Bad math!");
    // A single miss with target 1 and output 0.3 has an error of 0.7 and gives (4 - 0.7) squared,
    // or 10.89. Four hits give 16, the target fitness.
    const double fitness = hits == XorCaseCount ? XorTargetFitness : (XorCaseCount - errorSum) * (XorCaseCount - errorSum);
    if (ListingFitness) {
        Memo2.Add("");
        Memo2.Add(Format("Hits : %d, ErrorSum : %f, Fitness : %f", {hits, errorSum, fitness}));
    }
    return fitness;
}

double TXorDemo::NEATPopulationShowBestIndividual(TNEATPopulation& population, TGenotype& genotype,
                                                  bool DifferentFromPrevious)
{
    if (!DifferentFromPrevious)
        return 0;
    Memo1.Add(Format("Gen:%d, Best fitness : %f,spcs:%d (%f)",
                     {population.Generation, genotype.Fitness, population.SpeciesList.Count(),
                      population.MinSpeciesRelatedness}));
    if (ShowBestDetails) {
        Memo2.SetText(genotype.AsText());
        Memo2.Add("");
        {
            // The genotype is evaluated again just for the listing: the flag makes the fitness
            // callback write a line per case to Memo2, and the fitness it returns is dropped.
            TFlagScope listing(ListingFitness);
            population.GenotypeIterationEvent = true;
            try {
                NEATPopulationCalculateFitness(population, genotype);
            } catch (...) {
                // Reset on the failing path too, so the setting does not outlast the listing.
                population.GenotypeIterationEvent = false;
                throw;
            }
            population.GenotypeIterationEvent = false;
        }
        Memo2.Add("");
        Memo2.Add(Format("Depth=%d", {genotype.Depth}));
    }
    return 0;
}

} // namespace cladogen
