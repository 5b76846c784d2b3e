/*
 * Turns the text of a timestamp into UTC seconds since 1970 and nanoseconds. The fixed-width date
 * and time fields are read by position and checked first; the optional fraction and the zone
 * follow from index 19. The civil date becomes a day count, the time of day is added and the zone
 * offset taken off. Nothing is kept between calls, and a failed check at any step yields no
 * result.
 */
#include "local_export/rfc3339.h"

namespace qb::local_export {

namespace {

// The length is checked before any character is read, so a short text gives nothing instead of a
// read past its end. Signs and blanks are refused like any other non-digit.
std::optional<int> digits(std::string_view text, std::size_t position, std::size_t count)
{
    if (position + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = position; i < position + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool is_leap_year(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month)
{
    static constexpr int lengths[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t year, int month, int day)
{
    // Counting the year from March puts the leap day at its end. For 1970-01-01 the year becomes
    // 1969, era 4, year of era 369 and day of year 306, which gives 584388 + 135080 - 719468 = 0.
    year -= month <= 2;
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    auto year_of_era = year - era * 400;
    std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    auto day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

} // namespace

std::optional<Rfc3339Instant> parse_rfc3339(std::string_view text)
{
    auto year = digits(text, 0, 4);
    auto month = digits(text, 5, 2);
    auto day = digits(text, 8, 2);
    auto hour = digits(text, 11, 2);
    auto minute = digits(text, 14, 2);
    auto second = digits(text, 17, 2);
    // The digit tests must stay first: once the seconds at 17 and 18 are read, the text has at
    // least 19 characters and the separator indexes are in range.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-'
        || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    // The month is tested before days_in_month, which indexes its table with month - 1. Second 60
    // is let in for leap seconds and counts as the first second of the next minute.
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 || *minute > 59
        || *second > 60)
        return std::nullopt;

    std::size_t position = 19;
    std::uint32_t nanoseconds = 0;
    if (position < text.size() && text[position] == '.') {
        ++position;
        std::size_t fraction_digits = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            // Digits after the ninth are cut, not rounded, but still consumed so that the zone
            // starts behind them.
            if (fraction_digits < 9)
                nanoseconds = nanoseconds * 10 + static_cast<std::uint32_t>(text[position] - '0');
            ++fraction_digits;
            ++position;
        }
        if (fraction_digits == 0)
            return std::nullopt;
        // Scales a short fraction up to nanoseconds: ".5" is read as 5 and multiplied by ten eight
        // times, giving 500000000.
        for (auto i = fraction_digits; i < 9; ++i)
            nanoseconds *= 10;
    }

    std::int64_t offset_seconds = 0;
    auto zone = text.substr(position);
    if (zone == "Z" || zone == "z") {
        offset_seconds = 0;
    } else {
        auto offset_hours = digits(zone, 1, 2);
        auto offset_minutes = digits(zone, 4, 2);
        // The size test comes first, so an empty or short zone is refused before its characters
        // are indexed.
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !offset_hours || !offset_minutes
            || *offset_hours > 23 || *offset_minutes > 59)
            return std::nullopt;
        offset_seconds = (*offset_hours * 3600 + *offset_minutes * 60) * (zone[0] == '-' ? -1 : 1);
    }
    auto seconds = days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
    // Local time is ahead of UTC for a positive offset, hence the subtraction: 12:00:00+02:00
    // becomes 10:00:00 UTC.
    return Rfc3339Instant { seconds - offset_seconds, nanoseconds };
}

} // namespace qb::local_export
