/*
 * Returns QB_APP_VERSION as a view, without giving callers a copy.
 */
#include "verification/app_version.h"

namespace qb::verification {

std::string_view app_version()
{
    return QB_APP_VERSION;
}

} // namespace qb::verification
