// No exception may reach Qt's event loop. Every slot that runs toolkit code goes through Guarded:
// the silent abort is dropped, any other error is shown through the host's message box.
#pragma once

#include <functional>

namespace cladogen {

// Runs action; returns false when it ended with an error (including the silent abort).
bool Guarded(const std::function<void()>& action);

// A slot for QObject::connect that runs action through Guarded.
template <typename F>
auto GuardedSlot(F action)
{
    return [action = std::move(action)](auto&&...) { Guarded(action); };
}

} // namespace cladogen
