/*
 * Builds an error from an errno value, and ends the process when an assertion fails.
 */
#include "util/result.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qb {

Error errno_error(std::string_view context, int error_number)
{
    return Error(std::string(context) + ": " + std::strerror(error_number), error_number);
}

void assertion_failed(const char* what, const char* file, int line)
{
    // Written to stderr first, since abort does not return.
    std::fprintf(stderr, "internal error: assertion failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

} // namespace qb
