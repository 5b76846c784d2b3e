#pragma once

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

} // namespace qb::time
