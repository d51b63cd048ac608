/*
 * Runs the pole balancer's evolution from the command line by giving the logic plain text labels
 * and string lists where the window has widgets. The view has no canvas, so nothing can be drawn.
 * A run either continues a restored series or starts a new one, then copies the collected log to
 * the output.
 */
#include "pole/pole_headless.h"

#include "app/demo_scaffold.h"
#include "core/lines.h"
#include "core/state_stream.h"
#include "evolution/population.h"
#include "pole/label.h"
#include "pole/pole_balancer.h"

namespace cladogen {

namespace {

class TTeeterixHeadless : public THeadlessApp {
public:
    // balancer is the last member, so the labels, lists, view and scaffold that Create needs
    // already exist here.
    TTeeterixHeadless() : balancer(NEATPopulation.Create(view))
    {
        // Nothing to watch: no champion animation, and no sleeping in any drawn run.
        balancer.Cart->Pacing = false;
        balancer.FormCreate({});
        // FormCreate got no arguments, so drawing is switched off directly.
        balancer.Action_NoDraw.SetChecked(true);
    }

    TNEATPopulation& Population() override { return *NEATPopulation; }
    std::optional<uint64_t> ClockSeed() const override { return balancer.ClockSeed; }

    int Run(const THeadlessOptions& options, TLines& output) override
    {
        // A pending resume takes precedence, and options.Runs is then not consulted.
        if (NEATPopulation->ResumePending())
            NEATPopulation->ResumeRun();
        else
            NEATPopulation->StartRun(options.Runs, true);
        // The champions that balanced 1000 steps but not the long test.
        for (const auto& line : memoInfo.Lines())
            output.Add(line);
        return 0;
    }

    // The champion-test bookkeeping: the failed long tests and the last description.
    void SaveState(TStateWriter& Writer) const override
    {
        // One DescribeState serves both directions and so cannot be const; when writing, it skips
        // the call that changes the description.
        TStateIO io(Writer);
        const_cast<TTeeterixHeadless*>(this)->DescribeState(io);
    }

    void RestoreState(TStateReader& Reader) override
    {
        TStateIO io(Reader);
        DescribeState(io);
    }

private:
    // Saving and loading share this sequence, so names and order cannot drift apart.
    void DescribeState(TStateIO& IO)
    {
        IO.Lines("memo-info", memoInfo);
        IO.Lines("memo-individual", memoIndividual);
        std::string description = IO.Writing() ? balancer.Description() : std::string();
        IO.Text("description", description);
        if (IO.Reading())
            balancer.SetDescription(description);
    }

    // Keep this order: each member below refers to ones above it.
    TTextLabel labelTime{"(none)"}, labelGeneration{"0"}, labelFitness{"(none)"}, labelDescription{"(none)"};
    TVectorLines memoIndividual;
    TVectorLines memoInfo;
    TPoleBalancerView view{labelTime, labelGeneration, labelFitness, labelDescription, memoIndividual, memoInfo};
    TDemoScaffold<TPoleBalancer> NEATPopulation;
    TPoleBalancer& balancer;
};

} // namespace

THeadlessProgram TeeterixProgram()
{
    THeadlessProgram program;
    program.Info.Name = "teeterix";
    program.Info.Description = "evolves a controller that balances two poles on a cart";
    program.Info.RunsHelp = "runs to make";
    program.Info.DefaultRuns = 1;
    program.Info.MinRuns = 1;
    program.Info.WindowOptions = {{"nodraw", "", "opens the window with drawing off (any letter case)"}};
    program.Create = [] { return std::make_unique<TTeeterixHeadless>(); };
    return program;
}

} // namespace cladogen
