#pragma once

#include "util/result.h"

#include <string>

namespace qb {

// The system's own text for an errno value ("Permission denied"), safe to
// call from any thread.
std::string os_error_text(int error_number);

// The system's text of a failure's errno, or the failure's message when it
// carries none: the cause alone, without the context clauses.
std::string os_error_text(const Error& failure);

// A failure whose message is the system's text alone, keeping the number so
// that callers can tell a full volume from other failures.
Error os_error(int error_number);

} // namespace qb
