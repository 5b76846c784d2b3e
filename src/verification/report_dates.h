#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::verification {

// A moment read from an RFC 3339 date-time: whole seconds since the epoch
// and the nanoseconds within that second.
struct Instant {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
};

// RFC 3339 "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)"; "t", "z" and a
// space between date and time are accepted as well. Nothing when the text is
// not such a date-time.
std::optional<Instant> parse_rfc3339(std::string_view text);

// The date-time in the machine's local time zone as "%d.%m.%Y %H:%M", in
// every language; a text that does not parse is returned as it is.
std::string format_report_date(std::string_view text);

// The time between two date-times in whole seconds, truncated toward zero
// (negative when the end lies before the start): "{}h {}m" from an hour on,
// "{}m {}s" from a minute on, else "{}s". "—" when either does not parse.
std::string format_report_duration(std::string_view start, std::string_view end);

} // namespace qb::verification
