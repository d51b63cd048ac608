#include "xor/xor_headless.h"

#include "core/errors.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "xor/xor_demo.h"

#include <charconv>

namespace cladogen {

namespace {

class TParitexHeadless : public THeadlessApp {
public:
    TParitexHeadless() { demo.FormCreate(); }

    TNEATPopulation& Population() override { return population; }

    // The benchmark reads the weight range from its edit box before every run.
    void SettingsApplied(const THeadlessOptions&) override
    {
        char text[32];
        auto end = std::to_chars(text, text + sizeof text, population.InitialWeightMagnitude).ptr;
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
            demo.BigGO1Click();
        }
        for (const auto& line : memo2.Lines())
            output.Add(line);
        if (options.HasExtra("--save")) {
            if (!population.BestIndividual)
                Fail("There is no best genotype to save.");
            population.BestIndividual->SaveToFile(options.ExtraValue("--save"), true);
        }
        return 0;
    }

private:
    TNEATPopulation population;
    TVectorLines memo1;
    TVectorLines memo2;
    TXorDemo demo{population, memo1, memo2};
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
