#include "util/time.h"

#include <fmt/format.h>

#include <array>
#include <chrono>

namespace qb::time {

std::int64_t unix_now_seconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t unix_now_millis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

std::string format(const std::tm& broken_down, const char* pattern)
{
    std::array<char, 256> buffer {};
    std::size_t length = std::strftime(buffer.data(), buffer.size(), pattern, &broken_down);
    return std::string(buffer.data(), length);
}

std::string exact_fraction(std::int64_t nanoseconds)
{
    if (nanoseconds == 0)
        return {};
    if (nanoseconds % 1'000'000 == 0)
        return fmt::format(".{:03}", nanoseconds / 1'000'000);
    if (nanoseconds % 1'000 == 0)
        return fmt::format(".{:06}", nanoseconds / 1'000);
    return fmt::format(".{:09}", nanoseconds);
}

} // namespace

std::string format_local(std::time_t when, const char* pattern)
{
    std::tm broken_down {};
    ::localtime_r(&when, &broken_down);
    return format(broken_down, pattern);
}

std::string format_utc(std::time_t when, const char* pattern)
{
    std::tm broken_down {};
    ::gmtime_r(&when, &broken_down);
    return format(broken_down, pattern);
}

std::string rfc3339_utc(std::time_t when)
{
    return format_utc(when, "%Y-%m-%dT%H:%M:%SZ");
}

std::string rfc3339_utc_exact(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    auto whole_second = floor<seconds>(when);
    auto fraction = duration_cast<nanoseconds>(when - whole_second).count();
    return format_utc(system_clock::to_time_t(whole_second), "%Y-%m-%dT%H:%M:%S") + exact_fraction(fraction) + "+00:00";
}

} // namespace qb::time
