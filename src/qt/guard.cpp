/*
 * Runs an action behind handlers ordered from specific to general, so that running out of memory
 * gets its own text before the std::exception handler can show what().
 */
#include "qt/guard.h"

#include "core/errors.h"
#include "core/host.h"

#include <new>

namespace cladogen {

bool Guarded(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const std::bad_alloc&) {
        Host().ShowError("Out of memory: the action was stopped and its memory freed.");
    } catch (const std::exception& error) {
        Host().ShowError(error.what());
    } catch (...) {
        Host().ShowError("Unknown error");
    }
    return false;
}

} // namespace cladogen
