#include "monitor/monitor_factory.h"

#include "monitor/fitness_monitor.h"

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

std::unique_ptr<TfrmFitnessMonitorBase> CreateDefaultFitnessMonitor(TNEATPopulation& /*Owner*/)
{
    return std::make_unique<TFitnessMonitor>();
}

} // namespace cladogen
