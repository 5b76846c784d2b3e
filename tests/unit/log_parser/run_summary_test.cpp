/*
 * Checks that parse_summary_line collects the closing figures of a run into one RunSummary, line
 * by line. Two different lines report messages not copied, and the larger figure is kept.
 */
#include "log_parser/run_summary.h"

#include <gtest/gtest.h>

namespace qb::log_parser {
namespace {

TEST(RunSummary, KeepsTheLargerNotCopiedFigureInEitherOrder)
{
    // Both orders must give 5, so a later, smaller figure cannot overwrite a larger one.
    for (auto order : { std::pair { 5, 3 }, std::pair { 3, 5 } }) {
        RunSummary summary;
        parse_summary_line(
            summary, "Messages found in host1 not in host2    : " + std::to_string(order.first) + " messages");
        parse_summary_line(
            summary, "Some sync is not finished, there are " + std::to_string(order.second) + " among 10");
        EXPECT_EQ(summary.not_copied, 5u);
    }
}

TEST(RunSummary, ReadsCrossduplicatesAndErrors)
{
    RunSummary summary;
    parse_summary_line(summary, "  Messages found crossduplicate on host2  : 7  ");
    parse_summary_line(summary, "Detected 2 errors");
    // A number too large for 64 bits leaves the field empty rather than zero or capped.
    parse_summary_line(summary, "Messages found in host1 not in host2    : 99999999999999999999999 messages");
    EXPECT_EQ(summary.crossduplicates, 7u);
    EXPECT_EQ(summary.errors_detected, 2u);
    EXPECT_FALSE(summary.not_copied.has_value());
}

} // namespace
} // namespace qb::log_parser
