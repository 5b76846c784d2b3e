#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace qb::time {

std::int64_t unix_now_seconds();
std::int64_t unix_now_millis();

// strftime in local time (tz database) or UTC; "" when the pattern expands to
// nothing.
std::string format_local(std::time_t when, const char* pattern);
std::string format_utc(std::time_t when, const char* pattern);

// "2026-12-17T10:23:33Z"
std::string rfc3339_utc(std::time_t when);

// RFC 3339 in UTC with the offset written "+00:00" (never "Z") and the fewest
// fraction digits that are exact: none for a whole second, else 3, 6 or 9,
// e.g. "2026-03-01T09:15:42.123456+00:00". Text written this way sorts in time
// order, because "+" sorts before every digit.
std::string rfc3339_utc_exact(std::chrono::system_clock::time_point when);

// A moment read from an RFC 3339 date-time: whole seconds since the epoch
// and the nanoseconds within that second; comparable as a point in time.
struct Instant {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    auto operator<=>(const Instant&) const = default;
};

// RFC 3339 "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)"; "t", "z" and a
// space between date and time are accepted as well (RFC 3339 section 5.6
// allows them). Nothing when the text is not such a date-time or names an
// impossible date or time; a fraction beyond nanoseconds is cut.
std::optional<Instant> parse_rfc3339(std::string_view text);

} // namespace qb::time
