/*
 * Tells a population that its owner is going, catches what that call throws, and then clears the
 * population's event handlers.
 */
#include "app/demo_scaffold.h"

#include "core/errors.h"
#include "core/host.h"

namespace cladogen {

void ReleasePopulation(TNEATPopulation& Population, const void* Owner)
{
    try {
        Population.Notification(Owner, opRemove);
    } catch (const EAbort&) {
    } catch (const std::exception& error) {
        Host().ShowError(error.what());
    } catch (...) {
        Host().ShowError("Unknown error");
    }
    // Cleared only after the notification, so handlers called while the run stops are still bound.
    Population.OnCalculateFitness = nullptr;
    Population.OnShowBestIndividual = nullptr;
    Population.OnBeforeStartRun = nullptr;
    Population.OnAfterRunStopped = nullptr;
    Population.OnRunEnded = nullptr;
    Population.OnAllowThreads = nullptr;
    Population.OnPrepareInitialGenotype = nullptr;
    Population.OnGenotypeIteration = nullptr;
}

} // namespace cladogen
