/*
 * Turns an exception from an action into a false result. std::bad_alloc is caught before
 * std::exception, its base class, whose handler would otherwise show only the bare what() text.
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
        Host().ShowMessage("Out of memory: the action was stopped and its memory freed.");
    } catch (const std::exception& error) {
        Host().ShowMessage(error.what());
    } catch (...) {
        Host().ShowMessage("Unknown error");
    }
    return false;
}

} // namespace cladogen
