#pragma once

#include "framework/types.h"
#include "util/result.h"

#include <cstdint>
#include <string_view>

typedef struct _GInputStream GInputStream;

namespace qb::framework::gtk {

// The largest request body the command channel takes (a saved file of the
// explorer): 1 GiB.
inline constexpr std::uint64_t max_request_body_bytes = 1ULL << 30;
// The refusal of a larger body, the word the pages already know.
inline constexpr std::string_view body_too_large = "TOO_LARGE";

// Reads the whole stream, blocking; meant for a pool thread. Stops and fails
// with `body_too_large` as soon as more than `limit` bytes arrived, so an
// oversized body is never held in full. A null stream is an empty body.
Result<Bytes> read_request_body(GInputStream* stream, std::uint64_t limit);

} // namespace qb::framework::gtk
