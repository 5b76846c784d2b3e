/*
 * Reads the system clock, prints times through strftime and parses RFC 3339 text into an Instant.
 * Formatting breaks a time down as local time or UTC and hands it to one shared helper; the exact
 * form adds its fraction separately, because strftime has no unit below the second. Parsing moves
 * a Reader from left to right, checks each field before reading the next, and turns the result
 * into seconds by integer arithmetic alone.
 */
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
    // strftime returns 0 when the text and its terminator do not fit in the 256 bytes, so an
    // overlong result comes back empty, not cut short.
    std::size_t length = std::strftime(buffer.data(), buffer.size(), pattern, &broken_down);
    return std::string(buffer.data(), length);
}

// Picks the coarsest unit that loses nothing: 120000000 gives .120, 123456000 gives .123456 and 5
// gives .000000005. The zero padding keeps each digit at its decimal place.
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
    // floor rounds towards the past, so the fraction is never negative: half a second before the
    // epoch becomes second -1 plus 500000000 ns, where duration_cast would give second 0 and a
    // negative rest.
    auto whole_second = floor<seconds>(when);
    auto fraction = duration_cast<nanoseconds>(when - whole_second).count();
    return format_utc(system_clock::to_time_t(whole_second), "%Y-%m-%dT%H:%M:%S") + exact_fraction(fraction) + "+00:00";
}

namespace {

class Reader {
public:
    explicit Reader(std::string_view text)
        : m_text(text)
    {
    }

    // Reads exactly count digits or none: on failure the position stays where it was. The
    // subtraction cannot wrap, because the position never passes the end.
    std::optional<int> digits(std::size_t count)
    {
        if (m_text.size() - m_position < count)
            return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            char c = m_text[m_position + i];
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        m_position += count;
        return value;
    }

    bool take(std::string_view choices)
    {
        if (m_position >= m_text.size() || choices.find(m_text[m_position]) == std::string_view::npos)
            return false;
        ++m_position;
        return true;
    }

    char peek() const { return m_position < m_text.size() ? m_text[m_position] : '\0'; }
    bool at_end() const { return m_position == m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_position = 0;
};

bool is_leap_year(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must be 1 to 12, as it indexes the table; parse_rfc3339 checks that first.
int days_in_month(int year, int month)
{
    constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian calendar).
std::int64_t days_from_civil(int year, int month, int day)
{
    // Counting years from March puts the leap day last, so the day offsets of the months do not
    // depend on the year. 1970-01-01 becomes year 1969, era 4, year 369 of the era and day 306 of
    // that year: 4 * 146097 + 135080 - 719468 = 0.
    std::int64_t y = month <= 2 ? year - 1 : year;
    // January of year 0000 gives y = -1; taking off 399 makes the division round down to era -1
    // instead of 0.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t year_of_era = y - era * 400;
    std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// Digits past the ninth are consumed but do not count, so that the offset is what comes next;
// fewer than nine are padded with zeros: .5 becomes 500000000.
std::optional<std::int64_t> read_fraction_nanoseconds(Reader& reader)
{
    std::int64_t nanoseconds = 0;
    int digit_count = 0;
    while (reader.peek() >= '0' && reader.peek() <= '9') {
        int digit = *reader.digits(1);
        if (digit_count < 9)
            nanoseconds = nanoseconds * 10 + digit;
        ++digit_count;
    }
    if (digit_count == 0)
        return std::nullopt;
    for (int i = digit_count; i < 9; ++i)
        nanoseconds *= 10;
    return nanoseconds;
}

// The offset from UTC in seconds: "Z" or "±HH:MM".
std::optional<std::int64_t> read_offset_seconds(Reader& reader)
{
    if (reader.take("Zz"))
        return 0;
    bool negative = reader.peek() == '-';
    if (!reader.take("+-"))
        return std::nullopt;
    auto hours = reader.digits(2);
    if (!hours || *hours > 23 || !reader.take(":"))
        return std::nullopt;
    auto minutes = reader.digits(2);
    if (!minutes || *minutes > 59)
        return std::nullopt;
    std::int64_t offset = *hours * 3600 + *minutes * 60;
    return negative ? -offset : offset;
}

} // namespace

std::optional<Instant> parse_rfc3339(std::string_view text)
{
    Reader reader(text);
    auto year = reader.digits(4);
    if (!year || !reader.take("-"))
        return std::nullopt;
    auto month = reader.digits(2);
    if (!month || *month < 1 || *month > 12 || !reader.take("-"))
        return std::nullopt;
    auto day = reader.digits(2);
    if (!day || *day < 1 || *day > days_in_month(*year, *month) || !reader.take("Tt "))
        return std::nullopt;
    auto hour = reader.digits(2);
    if (!hour || *hour > 23 || !reader.take(":"))
        return std::nullopt;
    auto minute = reader.digits(2);
    if (!minute || *minute > 59 || !reader.take(":"))
        return std::nullopt;
    // 60 is a leap second; it counts as the second after :59.
    auto second = reader.digits(2);
    if (!second || *second > 60)
        return std::nullopt;
    std::int64_t nanoseconds = 0;
    if (reader.take(".")) {
        auto fraction = read_fraction_nanoseconds(reader);
        if (!fraction)
            return std::nullopt;
        nanoseconds = *fraction;
    }
    auto offset = read_offset_seconds(reader);
    if (!offset || !reader.at_end())
        return std::nullopt;

    // Local time minus the offset is UTC: 12:00 at +02:00 gives 10:00. A second of 60 needs no
    // special case, as 23:59:60 adds up to 00:00:00 of the next day.
    std::int64_t seconds = days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
    return Instant { seconds - *offset, nanoseconds };
}

} // namespace qb::time
