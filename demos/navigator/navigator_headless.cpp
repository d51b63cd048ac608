#include "navigator/navigator_headless.h"

#include "app/demo_scaffold.h"
#include "core/canvas.h"
#include "core/state_stream.h"
#include "navigator/navigator.h"

namespace cladogen {

namespace {

class TWayfarerHeadless : public THeadlessApp {
public:
    TWayfarerHeadless()
    {
        // Nothing to watch: no evaluation is drawn or paced, not even the champion's.
        navigator.CheckBox_NoDraw = true;
        navigator.FormCreate();
    }

    TNEATPopulation& Population() override { return navigator.NEATPopulation; }
    std::optional<uint64_t> ClockSeed() const override { return navigator.ClockSeed; }

    // The listing of the last champion, as Memo1 shows it, a line at a time.
    int Run(const THeadlessOptions& options, TLines& output) override
    {
        if (navigator.NEATPopulation.ResumePending())
            navigator.NEATPopulation.ResumeRun();
        else
            navigator.NEATPopulation.StartRun(options.Runs, true);
        for (const auto& entry : memo1.Lines()) {
            TVectorLines listing;
            listing.SetText(entry);
            for (const auto& line : listing.Lines())
                output.Add(line);
        }
        return 0;
    }

    void SaveState(TStateWriter& Writer) const override
    {
        TStateIO io(Writer);
        const_cast<TWayfarerHeadless*>(this)->DescribeState(io);
    }

    void RestoreState(TStateReader& Reader) override
    {
        TStateIO io(Reader);
        DescribeState(io);
    }

private:
    void DescribeState(TStateIO& IO)
    {
        IO.Lines("memo1", memo1);
        IO.Lines("memo2", memo2);
    }

    // Start-up draws world 6 here; under No Draw nothing else is.
    TRecordingCanvas image1{185, 273};
    TVectorLines memo1;
    TVectorLines memo2;
    TDemoScaffold<TNavigator> NEATPopulation;
    TNavigator& navigator = NEATPopulation.Create(image1, memo1, memo2);
};

} // namespace

THeadlessProgram WayfarerProgram()
{
    THeadlessProgram program;
    program.Info.Name = "wayfarer";
    program.Info.Description = "evolves a steering agent that must survive six obstacle mazes";
    program.Info.DefaultRuns = 1;
    program.Info.MinRuns = 1;
    program.Create = [] { return std::make_unique<TWayfarerHeadless>(); };
    return program;
}

} // namespace cladogen
