#include "verification/report_dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace qb::verification {
namespace {

TEST(ParseRfc3339, ReadsOffsetsAndFractions)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
        std::int64_t nanoseconds = 0;
    };
    for (const auto& test : std::vector<Case> {
             { "1970-01-01T00:00:00Z", 0 },
             { "2024-03-01T10:00:00Z", 1709287200 },
             { "2024-03-01T12:00:00+02:00", 1709287200 },
             { "2024-03-01t05:30:00-04:30z", std::nullopt },
             { "2024-03-01T05:30:00-04:30", 1709287200 },
             { "2024-03-01 10:00:00.25z", 1709287200, 250000000 },
             { "2024-02-29T00:00:00.123456789123Z", 1709164800, 123456789 },
             { "1969-12-31T23:59:59Z", -1 },
             { "2016-12-31T23:59:60Z", 1483228800 },
             { "2023-02-29T00:00:00Z", std::nullopt },
             { "2024-13-01T00:00:00Z", std::nullopt },
             { "2024-03-01T24:00:00Z", std::nullopt },
             { "2024-03-01T10:00:00", std::nullopt },
             { "2024-03-01T10:00:00.Z", std::nullopt },
             { "2024-03-01T10:00Z", std::nullopt },
             { "2024-03-01T10:00:00+0200", std::nullopt },
             { "2024-03-01T10:00:00Z ", std::nullopt },
             { "", std::nullopt },
         }) {
        SCOPED_TRACE(test.text);
        auto instant = parse_rfc3339(test.text);
        ASSERT_EQ(instant.has_value(), test.seconds.has_value());
        if (instant) {
            EXPECT_EQ(instant->seconds, *test.seconds);
            EXPECT_EQ(instant->nanoseconds, test.nanoseconds);
        }
    }
}

TEST(FormatReportDate, ShowsLocalTimeOrTheTextAsGiven)
{
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
    EXPECT_EQ(format_report_date("2024-03-01T10:05:00Z"), "01.03.2024 11:05");
    EXPECT_EQ(format_report_date("2024-03-01T10:05:00-09:00"), "01.03.2024 20:05");
    EXPECT_EQ(format_report_date("yesterday <b>"), "yesterday <b>");
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
}

TEST(FormatReportDuration, TruncatesToWholeSecondsAndPicksTheUnit)
{
    struct Case {
        const char* start;
        const char* end;
        const char* duration;
    };
    for (const auto& test : std::vector<Case> {
             { "2024-03-01T10:00:00Z", "2024-03-01T11:30:45Z", "1h 30m" },
             { "2024-03-01T10:00:00Z", "2024-03-01T10:00:59Z", "59s" },
             { "2024-03-01T10:00:00Z", "2024-03-01T10:01:00Z", "1m 0s" },
             { "2024-03-01T10:00:00Z", "2024-03-01T10:59:59.999Z", "59m 59s" },
             { "2024-03-01T10:00:00.900Z", "2024-03-01T10:01:00.100Z", "59s" },
             { "2024-03-01T10:00:05Z", "2024-03-01T10:00:00Z", "-5s" },
             { "2024-03-01T10:00:00.500Z", "2024-03-01T10:00:00Z", "0s" },
             { "2024-03-01T10:00:00Z", "2024-03-01T12:00:00+02:00", "0s" },
             { "0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z", "87658199h 59m" },
             { "soon", "2024-03-01T10:00:00Z", "—" },
             { "2024-03-01T10:00:00Z", "", "—" },
         }) {
        SCOPED_TRACE(std::string(test.start) + " .. " + test.end);
        EXPECT_EQ(format_report_duration(test.start, test.end), test.duration);
    }
}

} // namespace
} // namespace qb::verification
