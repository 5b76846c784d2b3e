#include "util/time.h"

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

} // namespace qb::time
