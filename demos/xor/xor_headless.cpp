/*
 * Runs the XOR demo from the command line, with in-memory line lists in place of the memos.
 * ParitexProgram describes the options and supplies the factory for the application object. Run
 * then performs the load or the benchmark through the same methods the window's commands use, and
 * copies Memo2's lines to the output. SaveState and RestoreState carry the benchmark counters and
 * both lists; a restore must come before Run, which then resumes the series instead of starting
 * one.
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
        // to_chars writes no terminating zero, so the text is taken as the range up to the
        // returned end.
        auto end = std::to_chars(text, text + sizeof text, NEATPopulation->InitialWeightMagnitude).ptr;
        demo.InitialWeightRange.assign(text, end);
    }

    bool ReportWanted(const THeadlessOptions& options) const override { return !options.HasExtra("--load"); }

    int Run(const THeadlessOptions& options, TLines& output) override
    {
        if (options.HasExtra("--load")) {
            demo.WinnerFile = options.ExtraValue("--load");
            demo.Button_LoadIndividualClick();
        } else {
            demo.Tests = std::to_string(options.Runs);
            if (resumed)
                demo.ResumeBenchmark();
            else
                demo.BigGO1Click();
        }
        // Just memo2 is printed. The progress lines in memo1 are kept for the saved state.
        for (const auto& line : memo2.Lines())
            output.Add(line);
        if (options.HasExtra("--save")) {
            // A benchmark of 0 runs is allowed and starts no run, so there may be no best
            // genotype.
            if (!NEATPopulation->BestIndividual)
                Fail("There is no best genotype to save.");
            NEATPopulation->BestIndividual->SaveToFile(options.ExtraValue("--save"), true);
        }
        return 0;
    }

    void SaveState(TStateWriter& Writer) const override
    {
        const TXorBenchmark& b = demo.Benchmark;
        // RestoreState reads these five fields by position, so the order has to be the same in
        // both.
        Writer.Line("benchmark", {std::to_string(b.Runs), std::to_string(b.Run), std::to_string(b.Wins),
                                  RealToken(b.GenerationSum), RealToken(b.SizeSum)});
        Writer.Lines("memo1", memo1.Lines());
        Writer.Lines("memo2", memo2.Lines());
    }

    void RestoreState(TStateReader& Reader) override
    {
        const auto fields = Reader.Line("benchmark", 5);
        TXorBenchmark& b = demo.Benchmark;
        b.Runs = static_cast<int>(Reader.ToInt(fields[0], 0, INT32_MAX));
        // Each limit builds on the field before it: Run may equal Runs once the series is
        // finished. Wins may be Run + 1, because a win is counted before Run moves on; at Run 4 up
        // to 5 wins are valid.
        b.Run = static_cast<int>(Reader.ToInt(fields[1], 0, b.Runs));
        b.Wins = static_cast<int>(Reader.ToInt(fields[2], 0, b.Run + 1));
        b.GenerationSum = Reader.ToReal(fields[3]);
        b.SizeSum = Reader.ToReal(fields[4]);
        memo1.Clear();
        memo1.AddLines(Reader.Lines("memo1"));
        memo2.Clear();
        memo2.AddLines(Reader.Lines("memo2"));
        resumed = true;
    }

private:
    bool resumed = false;
    // Members are initialised in this order: the lists first, then the scaffold, and last demo,
    // which binds to the logic that Create builds on both lists. Moving demo or the lists would
    // use them before they exist.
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
        {"--load", "FILE", "loads a genotype file and lists it with its four cases, instead of the benchmark"},
        {"--save", "FILE", "saves the best genotype of the last run: a .TALMO file, nodes numbered from 1, or a lossless .cgen record", true}};
    program.Create = [] { return std::make_unique<TParitexHeadless>(); };
    // A file the benchmark could not write is refused before the runs.
    program.CheckOptions = [](const THeadlessOptions& options) {
        if (options.HasExtra("--save"))
            TGenotype::CheckSaveFileName(options.ExtraValue("--save"));
    };
    return program;
}

} // namespace cladogen
