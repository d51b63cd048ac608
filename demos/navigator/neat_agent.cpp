/*
 * Turns five ray readings into one steering decision. Sense loads the readings into the genotype's
 * network, and Think runs that network and steers by its outputs. Sense has to come first, since
 * Think takes no readings of its own.
 */
#include "navigator/neat_agent.h"

#include "evolution/population.h"
#include "genome/genotype.h"

namespace cladogen {

namespace {

constexpr double Angle20 = 0.3490658f;
constexpr double Angle65 = 1.1344640f;

} // namespace

void TNEATAgent::Sense(TCanvas* Canvas)
{
    Sensors = {ReadSensor(Canvas, 0), ReadSensor(Canvas, -Angle20), ReadSensor(Canvas, -Angle65),
               ReadSensor(Canvas, Angle20), ReadSensor(Canvas, Angle65)};
    Genotype->SetInput(0, 1.0);
    Genotype->Inputs.Items(0)->MarkAsBias();
    for (int i = 0; i < 5; ++i)
        Genotype->SetInput(i + 1, Sensors[static_cast<size_t>(i)]);
}

void TNEATAgent::Think()
{
    // Without recurrent links every decision comes from the current inputs alone.
    if (!Genotype->Population->AllowRecurrentLinks)
        Genotype->ResetValues();
    Genotype->Iterate(-1);
    if (Genotype->Outputs.Count() == 1) {
        Steer(IsPositive(Genotype->GetOutput(0)) ? 1.0 : -1.0);
        return;
    }
    // Outputs of 0.7 and 0.2 steer -1.0; a tie, or a NaN in either output, fails both comparisons
    // and steers 0.0.
    const double left = Genotype->GetOutput(0);
    const double right = Genotype->GetOutput(1);
    if (right > left)
        Steer(1.0);
    else if (right < left)
        Steer(-1.0);
    else
        Steer(0.0);
}

} // namespace cladogen
