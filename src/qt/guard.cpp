#include "qt/guard.h"

#include "core/errors.h"
#include "core/host.h"

namespace cladogen {

bool Guarded(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const std::exception& error) {
        Host().ShowMessage(error.what());
    } catch (...) {
        Host().ShowMessage("Unknown error");
    }
    return false;
}

} // namespace cladogen
