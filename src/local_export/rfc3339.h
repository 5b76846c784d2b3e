#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qb::local_export {

// A moment read from RFC 3339 text, comparable as a point in time.
struct Rfc3339Instant {
    std::int64_t unix_seconds = 0;
    std::uint32_t nanoseconds = 0;
    auto operator<=>(const Rfc3339Instant&) const = default;
};

// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)"; "t", "z" and a blank in
// place of "T" are accepted too. Nothing for any other text or an impossible
// date or time.
std::optional<Rfc3339Instant> parse_rfc3339(std::string_view text);

} // namespace qb::local_export
