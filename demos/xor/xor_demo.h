// Paritex, the XOR demo: the logic of its form, free of any window. The form (or the headless
// command line) binds the two memos and forwards its commands here.
#pragma once

#include "app/action.h"
#include "app/demo_scaffold.h"
#include "core/lines.h"

#include <string>

namespace cladogen {

class TGenotype;
class TNEATPopulation;

constexpr int XorBitCount = 2;
constexpr int XorCaseCount = 1 << XorBitCount;
constexpr double XorTargetFitness = XorCaseCount * XorCaseCount;

// Where the benchmark stands: runs asked for, the run in progress, and the sums of the wins.
struct TXorBenchmark {
    int Runs = 0;
    int Run = 0;
    int Wins = 0;
    double GenerationSum = 0;
    double SizeSum = 0;
};

class TXorDemo {
public:
    TXorDemo(TNEATPopulation& population, TLines& memo1, TLines& memo2);

    TNEATPopulation& NEATPopulation;
    TLines& Memo1;  // a line per new best individual, species details
    TLines& Memo2;  // detailed listing, benchmark lines, code export

    bool SpeciesDetails = false;            // CheckBox_SpeciesDetails
    std::string Tests = "100";              // Edit_Tests
    std::string InitialWeightRange = "1";   // Edit_InitialWeightRange
    std::string WinnerFile = "XORWinner1.TALMO";

    bool ShowBestDetails = false;
    bool ListingFitness = false;

    // Start-up: settings, the monitor, the caption.
    void FormCreate();
    std::string Caption() const { return caption_; }

    // GO, "100 &Benchmark", "Load individual" and "As Code". The first three do nothing while a
    // command of theirs or a run is in progress: runs never nest.
    void GO1Click();
    void BigGO1Click();
    // Continues the benchmark whose Benchmark and restored population a checkpoint gave.
    void ResumeBenchmark();
    TXorBenchmark Benchmark;
    void Button_LoadIndividualClick();
    void Button_ShowCodeClick();
    // Shows the monitor window again once it was closed.
    void Action_ViewFitnessProgressExecute();
    bool Busy() const;

    // The four commands' state, which the window mirrors as it changes: GO, the benchmark and the
    // load wait while one of them or a run is in progress (a run started from the monitor too);
    // the code export needs a genotype to list.
    TAction Action_GO1{"GO"};
    TAction Action_BigGO1{"100 &Benchmark"};
    TAction Action_LoadIndividual{"Load individual"};
    TAction Action_ShowCode{"As Code", false};
    // Sets them from the state of the logic and the population. Called as a command begins and
    // ends, as a run begins, after each generation and once the run loop is left.
    void UpdateCommands();

    double NEATPopulationCalculateFitness(TNEATPopulation& population, TGenotype& genotype);
    double NEATPopulationShowBestIndividual(TNEATPopulation& population, TGenotype& genotype,
                                            bool DifferentFromPrevious);

private:
    // The benchmark from Benchmark.Run on; Resuming continues that run from its restored state.
    void RunBenchmark(bool Resuming, uint32_t Start);
    // The weight range the edit box holds; fails with the conversion error.
    float InitialWeightMagnitude() const;
    std::string caption_ = "XOR";
    bool busy_ = false;
    TBoundEvents events_{NEATPopulation};
};

// A number from an edit box, with the user's decimal separator; fails with the conversion error.
double StrToFloat(const std::string& text);
int StrToInt(const std::string& text);

// Milliseconds as hours:minutes:seconds.
std::string ElapsedText(uint32_t milliseconds);

} // namespace cladogen
