#include "ant/trailwise_headless.h"

#include "ant/settings_editor.h"
#include "ant/trailwise.h"
#include "app/demo_scaffold.h"
#include "core/lines.h"
#include "core/state_stream.h"
#include "evolution/population.h"
#include "evolution/settings.h"
#include "genome/str_functions.h"

#include <algorithm>
#include <memory>

namespace cladogen {

namespace {

class TTrailwiseHeadless : public THeadlessApp {
public:
    explicit TTrailwiseHeadless(const std::string& trail)
    {
        logic = &NEATPopulation.Create(trail.empty() ? DefaultTrailFile() : trail);
        logic->Memo1 = &memo1;
        logic->FormCreate();
        // Every start applies the editor's rows, so the population holds them from the outset:
        // --list-settings and --print-config then show the values a run uses.
        ApplySettings(*NEATPopulation, ReadSettingRows(logic->Settings));
    }

    TNEATPopulation& Population() override { return *NEATPopulation; }
    std::optional<uint64_t> ClockSeed() const override { return logic->ClockSeed; }

    // Without a trail or with a bad setting nothing ran, so there is no report to print.
    bool ReportWanted(const THeadlessOptions&) const override { return started; }

    // Every start applies the editor's rows, so a --set of one of them goes into its row; a value
    // the editor refuses is a bad argument.
    void SettingsApplied(const THeadlessOptions& options) override
    {
        for (TSettingRow& row : logic->Settings)
            if (std::ranges::any_of(options.Settings, [&](const auto& set) { return SameText(set.first, row.Name); }))
                row.Value = SettingValue(*NEATPopulation, row.Name);
        ReadSettingRows(logic->Settings);
    }

    // Start-up has already said why the trail is missing.
    int ReadInputs(const THeadlessOptions&) override { return logic->TrailLoaded ? 0 : 1; }

    int Run(const THeadlessOptions& options, TLines& output) override
    {
        if (!logic->TrailLoaded)
            return 1;
        started = true;
        if (NEATPopulation->ResumePending())
            NEATPopulation->ResumeRun();
        else
            NEATPopulation->StartRun(options.Runs, true);
        output.Add(logic->Caption.Value());
        for (const auto& line : memo1.Lines())
            output.Add(line);
        return 0;
    }

    void SaveState(TStateWriter& Writer) const override
    {
        TStateIO io(Writer);
        const_cast<TTrailwiseHeadless*>(this)->DescribeState(io);
    }

    void RestoreState(TStateReader& Reader) override
    {
        TStateIO io(Reader);
        DescribeState(io);
    }

private:
    void DescribeState(TStateIO& IO)
    {
        std::string caption = IO.Writing() ? logic->Caption.Value() : std::string();
        IO.Text("caption", caption);
        if (IO.Reading())
            logic->Caption.Set(caption);
        IO.Lines("memo1", memo1);
    }

    TVectorLines memo1;
    bool started = false;
    TDemoScaffold<TTrailwise> NEATPopulation;
    TTrailwise* logic = nullptr;
};

} // namespace

THeadlessProgram TrailwiseProgram()
{
    THeadlessProgram program;
    program.Info.Name = "trailwise";
    program.Info.Description = "evolves an artificial ant that eats the food of a trail (santafe.txt)";
    program.Info.RunsHelp = "runs of the series";
    program.Info.DefaultRuns = 10;
    program.Info.MinRuns = 1;
    // The editor's rows, which a --set of them goes into, take these.
    program.Info.OwnRanges = {{"PopulationSize", "1 to 100000"}, {"MinSpeciesRelatedness", "above 0"}};
    program.Info.ExtraOptions = {
        {"--trail", "FILE",
         "reads the trail from FILE (default santafe.txt here,\nelse the one that came with the program)"}};
    program.Create = [] { return std::make_unique<TTrailwiseHeadless>(std::string()); };
    program.CreateFor = [](const THeadlessOptions& options) {
        return std::make_unique<TTrailwiseHeadless>(options.ExtraValue("--trail"));
    };
    return program;
}

} // namespace cladogen
