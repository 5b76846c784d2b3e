/*
 * Checks writing instants as RFC 3339 text in UTC and reading such text into seconds and
 * nanoseconds since the epoch. The writer is tested for exact fractions and for text that sorts in
 * time order; the parser must give nothing for malformed text or impossible dates.
 */
#include "util/time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using namespace std::chrono;

namespace {

// 2026-03-01T09:15:42Z
constexpr std::int64_t whole_second = 1772356542;

system_clock::time_point at(std::int64_t seconds_since_epoch, std::int64_t nanoseconds)
{
    // The cast is needed where the clock's tick is coarser than a nanosecond, as that conversion
    // is not implicit; it drops what the tick cannot hold.
    return system_clock::time_point(duration_cast<system_clock::duration>(
        std::chrono::seconds(seconds_since_epoch) + std::chrono::nanoseconds(nanoseconds)));
}

} // namespace

TEST(Rfc3339UtcExact, WritesTheFewestExactFractionDigits)
{
    struct Case {
        const char* name;
        std::int64_t nanoseconds;
        const char* expected;
    };
    // Digits come in groups of three: 5,000,000 ns is 5 ms, written `.005`, and 1 ns needs the
    // full nine.
    const Case cases[] = {
        { "whole second has no fraction", 0, "2026-03-01T09:15:42+00:00" },
        { "milliseconds give 3 digits", 123'000'000, "2026-03-01T09:15:42.123+00:00" },
        { "leading zeros are kept", 5'000'000, "2026-03-01T09:15:42.005+00:00" },
        { "microseconds give 6 digits", 123'456'000, "2026-03-01T09:15:42.123456+00:00" },
        { "nanoseconds give 9 digits", 123'456'789, "2026-03-01T09:15:42.123456789+00:00" },
        { "one nanosecond", 1, "2026-03-01T09:15:42.000000001+00:00" },
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        EXPECT_EQ(qb::time::rfc3339_utc_exact(at(whole_second, test_case.nanoseconds)), test_case.expected);
    }
}

TEST(Rfc3339UtcExact, SortsAsTextInTimeOrder)
{
    // `+` sorts before `.` and before the digits, so the shorter text comes first: `42+` before
    // `42.000000001+`, and `.123+` before `.123000001+`.
    const std::int64_t ascending_nanoseconds[] = { 0, 1, 120'000'000, 123'000'000, 123'000'001, 123'400'000 };
    std::string previous;
    for (auto nanoseconds : ascending_nanoseconds) {
        SCOPED_TRACE(nanoseconds);
        auto text = qb::time::rfc3339_utc_exact(at(whole_second, nanoseconds));
        EXPECT_LT(previous, text);
        previous = text;
    }
    // The next second has no fraction, but its `43` already sorts after `42.123400`.
    EXPECT_LT(previous, qb::time::rfc3339_utc_exact(at(whole_second + 1, 0)));
}

TEST(ParseRfc3339, ReadsOffsetsAndFractions)
{
    struct Case {
        const char* text;
        // No value means the text must be refused.
        std::optional<std::int64_t> seconds;
        std::int64_t nanoseconds = 0;
    };
    // 12:00 at +02:00 and 05:30 at -04:30 are both 10:00 UTC. Fraction digits past the ninth are
    // dropped, the leap second 23:59:60 reads as the following midnight, and the second before the
    // epoch is -1.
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
        auto instant = qb::time::parse_rfc3339(test.text);
        // Asserted, so that a mismatch ends the test before `*test.seconds` is read from an empty
        // optional.
        ASSERT_EQ(instant.has_value(), test.seconds.has_value());
        if (instant) {
            EXPECT_EQ(instant->seconds, *test.seconds);
            EXPECT_EQ(instant->nanoseconds, test.nanoseconds);
        }
    }
}
