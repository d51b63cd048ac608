/*
 * Hands the caller ownership of a new TFitnessMonitor, ignoring the population argument.
 */
#include "evolution/monitor_factory.h"

#include "monitor/fitness_monitor.h"

namespace cladogen {

std::unique_ptr<TfrmFitnessMonitorBase> CreateDefaultFitnessMonitor(TNEATPopulation& /*Owner*/)
{
    return std::make_unique<TFitnessMonitor>();
}

} // namespace cladogen
