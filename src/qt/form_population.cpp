/*
 * Creates the population for its owner and, on destruction, passes both to ReleasePopulation
 * before the pointer frees anything.
 */
#include "qt/form_population.h"

#include "app/demo_scaffold.h"

namespace cladogen {

TFormPopulation::TFormPopulation(const QObject* owner)
    : owner_(owner), population_(std::make_unique<TNEATPopulation>(owner))
{
}

TFormPopulation::~TFormPopulation()
{
    ReleasePopulation(*population_, owner_);
}

} // namespace cladogen
