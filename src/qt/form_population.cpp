#include "qt/form_population.h"

#include "qt/guard.h"

namespace cladogen {

TFormPopulation::TFormPopulation(const QObject* owner)
    : owner_(owner), population_(std::make_unique<TNEATPopulation>(owner))
{
}

TFormPopulation::~TFormPopulation()
{
    Guarded([this] { population_->Notification(owner_, opRemove); });
}

} // namespace cladogen
