// The population of a form that is its own logic (a form with a logic object of its own holds
// both in a TDemoScaffold). Declared as the form's last member, it is destroyed first when the
// form goes: the population hears of its owner's removal (a run stops, OnAfterRunStopped fires)
// while the form's other members and widgets are still alive, and then loses its events.
#pragma once

#include "evolution/population.h"

#include <QObject>
#include <memory>

namespace cladogen {

class TFormPopulation {
public:
    explicit TFormPopulation(const QObject* owner);
    ~TFormPopulation();
    TFormPopulation(const TFormPopulation&) = delete;
    TFormPopulation& operator=(const TFormPopulation&) = delete;

    TNEATPopulation& operator*() const { return *population_; }
    TNEATPopulation* operator->() const { return population_.get(); }
    TNEATPopulation* get() const { return population_.get(); }

private:
    const QObject* owner_;
    std::unique_ptr<TNEATPopulation> population_;
};

} // namespace cladogen
