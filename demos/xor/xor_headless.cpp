/*
 * Runs the XOR demo without a window, with plain line lists as its memos and command-line options
 * in place of the edit boxes. SettingsApplied passes on the weight range, ReadInputs does the work
 * of --load, and Run plays or resumes the benchmark and copies memo2 to the output. The saved
 * state holds the counters and both memos, so a resumed series prints its earlier lines as well.
 */
#include "xor/xor_headless.h"

#include "app/demo_scaffold.h"
#include "core/errors.h"
#include "core/state_stream.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "xor/xor_demo.h"

#include <charconv>
#include <climits>

namespace cladogen {

namespace {

class TParitexHeadless : public THeadlessApp {
public:
    TParitexHeadless() : demo(NEATPopulation.Create(memo1, memo2)) { demo.FormCreate(); }

    TNEATPopulation& Population() override { return *NEATPopulation; }

    // The benchmark reads the weight range from its edit box before every run.
    void SettingsApplied(const THeadlessOptions&) override
    {
        char text[32];
        // to_chars writes no terminating null, so the returned end pointer marks where the text
        // stops.
        auto end = std::to_chars(text, text + sizeof text, NEATPopulation->InitialWeightMagnitude).ptr;
        demo.InitialWeightRange.assign(text, end);
    }

    bool ReportWanted(const THeadlessOptions& options) const override { return !options.HasExtra("--load"); }

    // The genotype of --load is read before any output is opened.
    int ReadInputs(const THeadlessOptions& options) override
    {
        if (options.HasExtra("--load")) {
            demo.WinnerFile = options.ExtraValue("--load");
            demo.Button_LoadIndividualClick();
        }
        return 0;
    }

    int Run(const THeadlessOptions& options, TLines& output) override
    {
        if (!options.HasExtra("--load")) {
            // Only BigGO1Click reads Tests; a resumed series takes its number of runs from the
            // restored Benchmark.
            demo.Tests = std::to_string(options.Runs);
            if (resumed)
                demo.ResumeBenchmark();
            else
                demo.BigGO1Click();
        }
        for (const auto& line : memo2.Lines())
            output.Add(line);
        if (options.HasExtra("--save")) {
            // Zero runs are allowed, so there may be no best genotype here.
            if (!NEATPopulation->BestIndividual)
                Fail("There is no best genotype to save.");
            NEATPopulation->BestIndividual->SaveToFile(options.ExtraValue("--save"), true);
        }
        return 0;
    }

    void SaveState(TStateWriter& Writer) const override
    {
        TStateIO io(Writer);
        // One description serves both directions, which keeps the order of saving and restoring
        // the same; it takes non-const fields because restoring writes to them.
        const_cast<TParitexHeadless*>(this)->DescribeState(io);
    }

    void RestoreState(TStateReader& Reader) override
    {
        TStateIO io(Reader);
        DescribeState(io);
        // Set last, so a restore that throws does not leave the program marked as resumed.
        resumed = true;
    }

private:
    // The benchmark's counters and the memo lines a resumed series goes on from.
    void DescribeState(TStateIO& IO)
    {
        TXorBenchmark& b = demo.Benchmark;
        IO.Line("benchmark", {TStateField(b.Runs, 0, INT32_MAX), TStateField(b.Run), TStateField(b.Wins),
                              TStateField(b.GenerationSum), TStateField(b.SizeSum)});
        // Run equals Runs once the series is over. A win is counted before Run moves on, so after
        // a won first run Run can still be 0 with Wins at 1.
        IO.Within(b.Run, 0, b.Runs);
        IO.Within(b.Wins, 0, b.Run + 1);
        IO.Lines("memo1", memo1);
        IO.Lines("memo2", memo2);
    }

    bool resumed = false;
    // The memos are declared before NEATPopulation, so they exist when the constructor passes them
    // to Create and outlive the logic that writes to them.
    TVectorLines memo1;
    TVectorLines memo2;
    TDemoScaffold<TXorDemo> NEATPopulation;
    TXorDemo& demo;
};

} // namespace

THeadlessProgram ParitexProgram()
{
    THeadlessProgram program;
    program.Info.Name = "paritex";
    program.Info.Description = "evolves a network that computes the exclusive-or of two bits";
    program.Info.RunsHelp = "runs of the benchmark";
    program.Info.DefaultRuns = 100;
    program.Info.MinRuns = 0;
    program.Info.ExtraOptions = {
        {"--load", "FILE", "loads a genotype file and lists it with its four cases,\ninstead of the benchmark"},
        {"--save", "FILE",
         "saves the best genotype of the last run: a .TALMO file,\nnodes numbered from 1, or a lossless .cgen record",
         true}};
    program.Create = [] { return std::make_unique<TParitexHeadless>(); };
    // A file the benchmark could not write is refused before the runs.
    program.CheckOptions = [](const THeadlessOptions& options) {
        if (options.HasExtra("--save"))
            TGenotype::CheckSaveFileName(options.ExtraValue("--save"));
    };
    return program;
}

} // namespace cladogen
