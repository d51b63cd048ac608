// What every program holds: its population and the logic bound to the population's events, in
// the one order that is safe. The population is built first, so the logic can configure it and
// bind its events; on the way out a run in progress is stopped as the owner's removal (its
// OnAfterRunStopped still reaches a living logic), every event is unbound, and only then do the
// logic and the population go.
//
// A form declares its scaffold after the widgets and the lines the logic reports to, and so
// destroys it first; a headless program declares it after its own lines. The logic is created
// once those exist: Create(...) passes the population, then its arguments, to TLogic's
// constructor.
#pragma once

#include "evolution/population.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace cladogen {

// Stops a run as Owner's removal and unbinds every event of Population. An error on the way is
// shown through the host's message box (the silent abort is dropped), since a destructor cannot
// pass it on.
void ReleasePopulation(TNEATPopulation& Population, const void* Owner);

// The events of a population a program's logic binds through it, unbound as the logic goes, in
// whatever order the two are destroyed: from a population still there only, and only those still
// bound to this logic (another may have bound its own since).
class TBoundEvents {
public:
    explicit TBoundEvents(TNEATPopulation& Population) : alive_(Population.Lifetime()) {}
    ~TBoundEvents()
    {
        if (!alive_.expired())
            for (const auto& unbind : unbinders_)
                unbind();
    }
    TBoundEvents(const TBoundEvents&) = delete;
    TBoundEvents& operator=(const TBoundEvents&) = delete;

    // Event := Call, marked as this logic's.
    template <typename TEvent, typename TCall>
    void Bind(TEvent& Event, TCall&& Call)
    {
        Event = TOwned<TEvent>{this, TEvent(std::forward<TCall>(Call))};
        unbinders_.push_back([this, &Event] {
            if (const auto* owned = Event.template target<TOwned<TEvent>>(); owned && owned->Owner == this)
                Event = nullptr;
        });
    }

private:
    template <typename TEvent>
    struct TOwned {
        const TBoundEvents* Owner;
        TEvent Call;
        template <typename... TArgs>
        auto operator()(TArgs&&... Args) const
        {
            return Call(std::forward<TArgs>(Args)...);
        }
    };

    std::weak_ptr<const void> alive_;
    std::vector<std::function<void()>> unbinders_;
};

template <typename TLogic>
class TDemoScaffold {
public:
    explicit TDemoScaffold(const void* Owner = nullptr)
        : owner_(Owner), population_(std::make_unique<TNEATPopulation>(Owner))
    {
    }
    ~TDemoScaffold()
    {
        ReleasePopulation(*population_, owner_);
        logic_.reset();
        population_.reset();
    }
    TDemoScaffold(const TDemoScaffold&) = delete;
    TDemoScaffold& operator=(const TDemoScaffold&) = delete;

    template <typename... TArgs>
    TLogic& Create(TArgs&&... Args)
    {
        logic_ = std::make_unique<TLogic>(*population_, std::forward<TArgs>(Args)...);
        return *logic_;
    }

    TNEATPopulation& Population() const { return *population_; }
    TNEATPopulation& operator*() const { return *population_; }
    TNEATPopulation* operator->() const { return population_.get(); }
    // The logic Create made; there is none before.
    TLogic& Logic() const { return *logic_; }
    bool HasLogic() const { return logic_ != nullptr; }

private:
    const void* owner_;
    std::unique_ptr<TNEATPopulation> population_;
    std::unique_ptr<TLogic> logic_;
};

} // namespace cladogen
