/*
 * Checks how report time stamps become local dates and how two of them become a duration,
 * including offsets, fractions and unreadable text.
 */
#include "verification/report_dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace qb::verification {
namespace {

TEST(FormatReportDate, ShowsLocalTimeOrTheTextAsGiven)
{
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
    // In POSIX notation CET-1 lies one hour east of UTC, without summer time. The second stamp is
    // 19:05 UTC and so 20:05 local. Unreadable text comes back unchanged and unescaped.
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
    // The difference is taken before truncation: from 0.9 s to 60.1 s is 59.2 s, hence "59s", and
    // -0.5 s becomes "0s". From one hour on, seconds are dropped. The span of 10000 years would
    // overflow a 64-bit count of nanoseconds.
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
