#pragma once

#include "util/result.h"

#include <system_error>

namespace qb::sidecar {

// The operating system's own text of a failure (no context), as the job's
// messages quote it; the error's message when it carries no errno.
inline std::string os_error_text(const Error& error)
{
    return error.sys_errno ? std::generic_category().message(error.sys_errno) : error.message;
}

} // namespace qb::sidecar
