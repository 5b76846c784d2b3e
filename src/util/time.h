#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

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

} // namespace qb::time
