// Which monitor a population creates. The core registers none and gets its own TFitnessMonitor
// (statistics and report, no display); a program with windows registers the window's factory,
// so the core never refers to window code.
#pragma once

#include "evolution/fitness_monitor_base.h"

#include <functional>
#include <memory>

namespace cladogen {

class TNEATPopulation;

using TFitnessMonitorFactory = std::function<std::unique_ptr<TfrmFitnessMonitorBase>(TNEATPopulation& Owner)>;

// The monitor a population creates from now on; an empty factory restores the default, the core
// TFitnessMonitor, which headless runs print.
void SetFitnessMonitorFactory(TFitnessMonitorFactory factory);
// What TNEATPopulation::CreateFitnessMonitor calls: the registered factory's monitor, else the default.
std::unique_ptr<TfrmFitnessMonitorBase> CreateRegisteredFitnessMonitor(TNEATPopulation& Owner);
// The monitor of a build without windows: statistics and report, no display. The monitor layer
// defines it (monitor/monitor_factory.cpp), so evolution/ includes nothing of that layer.
std::unique_ptr<TfrmFitnessMonitorBase> CreateDefaultFitnessMonitor(TNEATPopulation& Owner);

} // namespace cladogen
