#pragma once

#include "util/result.h"

#include <string>
#include <string_view>

namespace qb::vault_export {

// A failed step of writing an archive: "<step>: <cause>", and whether the
// cause means the volume is full (callers then answer with the full-volume
// text of the output's folder instead).
struct IoContext {
    std::string text;
    bool storage_full = false;
};

IoContext io_context(std::string_view step, const Error& error);

} // namespace qb::vault_export
