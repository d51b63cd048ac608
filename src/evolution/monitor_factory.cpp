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
    Writer.Real("target", FTargetFitness);
    Writer.Line("statistics", {std::to_string(FRunsCompleted), std::to_string(FHits),
                               std::to_string(FTotalWinGenerations)});
    std::vector<std::string> wins;
    for (int count : FWinGenerations)
        wins.push_back(std::to_string(count));
    Writer.Line("wins", wins);
}

void TfrmFitnessMonitorBase::RestoreState(TStateReader& Reader)
{
    constexpr int64_t most = std::numeric_limits<int>::max();
    FTargetFitness = Reader.Real("target");
    const auto statistics = Reader.Line("statistics", 3);
    FRunsCompleted = static_cast<int>(Reader.ToInt(statistics[0], 0, most));
    FHits = static_cast<int>(Reader.ToInt(statistics[1], 0, most));
    FTotalWinGenerations = static_cast<int>(Reader.ToInt(statistics[2], 0, most));
    FWinGenerations.clear();
    for (const auto& count : Reader.Line("wins"))
        FWinGenerations.push_back(static_cast<int>(Reader.ToInt(count, 0, most)));
}

} // namespace cladogen
