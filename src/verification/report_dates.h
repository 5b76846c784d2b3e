#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::verification {

// The date-time in the machine's local time zone as "%d.%m.%Y %H:%M", in
// every language; a text that does not parse is returned as it is.
std::string format_report_date(std::string_view text);

// The time between two date-times in whole seconds, truncated toward zero
// (negative when the end lies before the start): "{}h {}m" from an hour on,
// "{}m {}s" from a minute on, else "{}s". "—" when either does not parse.
std::string format_report_duration(std::string_view start, std::string_view end);

} // namespace qb::verification
