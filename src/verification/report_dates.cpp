#include "verification/report_dates.h"

#include "util/time.h"

#include <fmt/format.h>

namespace qb::verification {

std::string format_report_date(std::string_view text)
{
    auto instant = time::parse_rfc3339(text);
    if (!instant)
        return std::string(text);
    return time::format_local(static_cast<std::time_t>(instant->seconds), "%d.%m.%Y %H:%M");
}

std::string format_report_duration(std::string_view start, std::string_view end)
{
    auto from = time::parse_rfc3339(start);
    auto to = time::parse_rfc3339(end);
    if (!from || !to)
        return "—";
    // Whole seconds truncated toward zero, without forming the difference in
    // nanoseconds (ten thousand years of them do not fit in 64 bits).
    std::int64_t seconds = to->seconds - from->seconds;
    std::int64_t nanoseconds = to->nanoseconds - from->nanoseconds;
    if (seconds > 0 && nanoseconds < 0)
        --seconds;
    else if (seconds < 0 && nanoseconds > 0)
        ++seconds;
    if (seconds >= 3600)
        return fmt::format("{}h {}m", seconds / 3600, seconds % 3600 / 60);
    if (seconds >= 60)
        return fmt::format("{}m {}s", seconds / 60, seconds % 60);
    return fmt::format("{}s", seconds);
}

} // namespace qb::verification
