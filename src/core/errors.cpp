/*
 * Throws the toolkit's two exceptions, so neither function returns.
 */
#include "core/errors.h"

namespace cladogen {

void Fail(const std::string& message)
{
    throw EAssertionFailed(message);
}

void Abort()
{
    throw EAbort();
}

} // namespace cladogen
