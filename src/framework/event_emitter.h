#pragma once

#include "util/json.h"
#include "util/result.h"

#include <string_view>

namespace qb::framework {

// Sends events to the pages. Implemented by the application; commands that
// report progress take a reference to it. Emitting may fail (no window yet, a
// page not listening); callers that must not care ignore the result.
class EventEmitter {
public:
    virtual ~EventEmitter() = default;

    // To every window.
    virtual Result<void> emit(std::string_view event, const Json& payload) = 0;
    // To the window with this label only.
    virtual Result<void> emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;
};

} // namespace qb::framework
