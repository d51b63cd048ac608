/*
 * Checks the survival threshold and turns single random draws into starting weights and delays.
 */
#include "genome/population_settings.h"

#include "core/errors.h"
#include "core/random.h"

#include <cmath>

namespace cladogen {

void TPopulationSettings::SetSurvivalThreshold(double Value)
{
    // Negated so that NaN fails too.
    if (!(Value > 0 && Value < 1))
        Fail("SurvivalThreshold must be above 0 and below 1");
    survivalThreshold_ = Value;
}

double TPopulationSettings::RandomWeight(TRandomGenerator& Generator) const
{
    // A draw of 0.75 with magnitude 1 gives 0.5.
    return (2 * Generator.Random() - 1) * InitialWeightMagnitude;
}

int TPopulationSettings::RandomDelay(TRandomGenerator& Generator) const
{
    // With MaxConnectionDelay 5, a draw of 0.5 gives 2.5, returned as 2.
    const float r = static_cast<float>(Generator.Random());
    // nearbyint rounds halves to even in the default rounding mode.
    return static_cast<int>(std::nearbyint(static_cast<double>(MaxConnectionDelay) * static_cast<double>(r)));
}

} // namespace cladogen
