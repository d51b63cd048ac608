// The factory a program registers and the base monitor's own state. The default monitor, when no
// factory is registered, is the monitor layer's CreateDefaultFitnessMonitor.
#include "evolution/monitor_factory.h"

#include "core/state_stream.h"

#include <limits>
#include <string>

namespace cladogen {

namespace {

TFitnessMonitorFactory& Factory()
{
    static TFitnessMonitorFactory factory;
    return factory;
}

} // namespace

void SetFitnessMonitorFactory(TFitnessMonitorFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<TfrmFitnessMonitorBase> CreateRegisteredFitnessMonitor(TNEATPopulation& Owner)
{
    if (Factory())
        return Factory()(Owner);
    return CreateDefaultFitnessMonitor(Owner);
}

void TfrmFitnessMonitorBase::SaveState(TStateWriter& Writer) const
{
    TStateIO io(Writer);
    // Writing only reads the fields the description binds.
    const_cast<TfrmFitnessMonitorBase*>(this)->DescribeState(io);
}

void TfrmFitnessMonitorBase::RestoreState(TStateReader& Reader)
{
    TStateIO io(Reader);
    DescribeState(io);
}

void TfrmFitnessMonitorBase::DescribeState(TStateIO& IO)
{
    constexpr int64_t most = std::numeric_limits<int>::max();
    IO.Field("target", FTargetFitness);
    IO.Line("statistics", {TStateField(FRunsCompleted, 0, most), TStateField(FHits, 0, most),
                           TStateField(FTotalWinGenerations, 0, most)});
    std::vector<std::string> wins;
    for (int count : FWinGenerations)
        wins.push_back(std::to_string(count));
    IO.Words("wins", wins);
    if (IO.Reading()) {
        FWinGenerations.clear();
        for (const auto& count : wins)
            FWinGenerations.push_back(static_cast<int>(IO.Reader().ToInt(count, 0, most)));
    }
}

} // namespace cladogen
