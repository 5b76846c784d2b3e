/*
 * Pins down how a message filter becomes IMAP SEARCH text. Dates and sizes turn into clauses in a
 * fixed order, while the attachment choice either joins that text or stays beside it in a plan as
 * a mode, depending on the server. Further tables cover joining criteria, turning a plan back into
 * text, refusing control characters and recognising Gmail hosts. The tests share no state.
 */
#include "imap_client/search_criteria.h"

#include <gtest/gtest.h>

namespace qb::imap_client {
namespace {

TEST(SearchCriteria, DatesReadOnlyAsRealDaysBetween1970And2100)
{
    struct Case {
        const char* text;
        const char* imap; // nullptr: refused
    };
    // The form is strict, two-digit month included, and the day has to exist: 2024 is a leap year,
    // 2023 is not. The day loses its leading zero on output, so 2024-03-05 gives 5-Mar-2024.
    const Case cases[] = {
        { "2024-02-29", "29-Feb-2024" },
        { "2100-12-31", "31-Dec-2100" },
        { "1970-01-01", "1-Jan-1970" },
        { "2024-03-05", "5-Mar-2024" },
        { "2023-02-29", nullptr },
        { "1969-12-31", nullptr },
        { "2101-01-01", nullptr },
        { "2024-13-01", nullptr },
        { "2024-00-10", nullptr },
        { "2024-2-05", nullptr },
        { "2024/02/05", nullptr },
        { "2024-02-05 ", nullptr },
        { "+024-02-05", nullptr },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        auto date = imap_date(row.text);
        if (row.imap) {
            EXPECT_EQ(date, row.imap);
            EXPECT_TRUE(validate_date_filter(std::string(row.text)));
        } else {
            EXPECT_EQ(date, std::nullopt);
            auto refused = validate_date_filter(std::string(row.text));
            ASSERT_FALSE(refused);
            EXPECT_EQ(
                refused.error().message, "Invalid date filter: expected a date as YYYY-MM-DD between 1970 and 2100.");
        }
    }
    // No date and an empty date both mean that no filter is set, so neither is an error.
    EXPECT_TRUE(validate_date_filter(std::nullopt));
    EXPECT_TRUE(validate_date_filter(std::string()));
}

TEST(SearchCriteria, ClausesFollowTheFixedOrderWithSixtyFourBitSizes)
{
    struct Case {
        const char* name;
        MessageFilter filter;
        bool gmail;
        const char* criteria;
    };
    // The filter's values are the since date, the before date, the attachment choice and the
    // minimum and maximum size. Sizes are multiplied by 1024 in 64 bits: 4194304 gives 4294967296,
    // which 32 bits would wrap to 0. A minimum of 0 still writes its clause, since presence counts
    // and not the value. `OR` stands before its two keys, so a leading `NOT` negates the pair.
    const Case cases[] = {
        { "nothing", {}, false, "" },
        { "everything, non-Gmail", { "2024-01-01", "2024-06-30", "with", 100, 200 }, false,
            "SENTSINCE 1-Jan-2024 SENTBEFORE 30-Jun-2024 OR HEADER Content-Disposition attachment HEADER "
            "Content-Type multipart/mixed LARGER 102400 SMALLER 204800" },
        { "without on Gmail", { {}, {}, "without", {}, {} }, true, R"(NOT X-GM-RAW "has:attachment")" },
        { "with on Gmail", { {}, {}, "with", {}, {} }, true, R"(X-GM-RAW "has:attachment")" },
        { "without elsewhere", { {}, {}, "without", {}, {} }, false,
            "NOT OR HEADER Content-Disposition attachment HEADER Content-Type multipart/mixed" },
        { "capital With is no choice", { {}, {}, "With", {}, {} }, false, "" },
        { "all is no choice", { {}, {}, "all", {}, {} }, false, "" },
        { "zero minimum still written", { {}, {}, {}, 0, {} }, false, "LARGER 0" },
        { "largest maximum", { {}, {}, {}, {}, 4194304 }, false, "SMALLER 4294967296" },
        { "u32 maximum", { {}, {}, {}, 4294967295u, {} }, false, "LARGER 4398046510080" },
        { "unreadable dates skipped", { "2023-02-29", "soon", {}, 1, {} }, false, "LARGER 1024" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(build_search_criteria(row.filter, row.gmail), row.criteria);
    }
}

TEST(SearchCriteria, PlansLeaveTheAttachmentTestToTheMessageTestExceptOnGmail)
{
    MessageFilter filter { "2024-01-01", {}, "with", 100, {} };
    // On Gmail the attachment test is part of the search text, so the mode is none. Elsewhere the
    // text leaves it out and the mode carries it, unlike in `build_search_criteria`, which writes
    // the header clause.
    EXPECT_EQ(build_search_plan(filter, true),
        (SearchPlan { R"(SENTSINCE 1-Jan-2024 X-GM-RAW "has:attachment" LARGER 102400)", AttachmentMode::none }));
    EXPECT_EQ(
        build_search_plan(filter, false), (SearchPlan { "SENTSINCE 1-Jan-2024 LARGER 102400", AttachmentMode::with }));
    filter.attachment_filter = "without";
    EXPECT_EQ(build_search_plan(filter, false).attachment_mode, AttachmentMode::without);
    // The choice is matched with its case, so `With` drops the attachment test instead of failing.
    filter.attachment_filter = "With";
    EXPECT_EQ(build_search_plan(filter, false).attachment_mode, AttachmentMode::none);
    EXPECT_EQ(search_plan_from_text("ALL"), (SearchPlan { "ALL", AttachmentMode::none }));
}

TEST(SearchCriteria, PlanToSearchTextPutsTheHeaderClauseBack)
{
    struct Case {
        SearchPlan plan;
        const char* text;
    };
    // The mode's clause goes after the criteria. Blank criteria are dropped with their spaces, so
    // those rows start straight with the clause.
    const Case cases[] = {
        { { "LARGER 10", AttachmentMode::none }, "LARGER 10" },
        { { "", AttachmentMode::none }, "" },
        { { "LARGER 10", AttachmentMode::with },
            "LARGER 10 OR HEADER Content-Disposition attachment HEADER Content-Type multipart/mixed" },
        { { "", AttachmentMode::without },
            "NOT OR HEADER Content-Disposition attachment HEADER Content-Type multipart/mixed" },
        { { "  ", AttachmentMode::with },
            "OR HEADER Content-Disposition attachment HEADER Content-Type multipart/mixed" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(plan_to_search_text(row.plan), row.text);
    }
}

TEST(SearchCriteria, JoinCriteriaSkipsBlankSidesAndKeepsTheOthersUntrimmed)
{
    struct Case {
        const char* first;
        const char* second;
        const char* joined;
    };
    // A blank first side returns the second as it stands, which is why the last row gives three
    // spaces. A blank second side returns the first with its trailing space kept.
    const Case cases[] = {
        { "SENTSINCE 1-Jan-2024", "ALL", "SENTSINCE 1-Jan-2024 ALL" },
        { " \t", "ALL", "ALL" },
        { "", "", "" },
        { "SENTSINCE 1-Jan-2024 ", "  ", "SENTSINCE 1-Jan-2024 " },
        { "\u3000", " x ", " x " }, // ideographic space is white space
        { "", "   ", "   " },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.first) + "|" + row.second);
        EXPECT_EQ(join_criteria(row.first, row.second), row.joined);
    }
}

TEST(SearchCriteria, ControlCharactersAreRefusedByCodePoint)
{
    struct Case {
        std::string text;
        const char* refusal; // nullptr: accepted
    };
    // Characters are judged after decoding UTF-8: C2 85 is 2 * 64 + 5 = U+0085 and is refused,
    // while the byte 85 alone passes. The first control character is the one named, so U+009F is
    // reported and not the CR after it. The NUL row needs its explicit length, as a plain literal
    // would end at the NUL.
    const Case cases[] = {
        { std::string("ALL\0", 4), "Refused a search query with a control character (U+0000)." },
        { "SUBJECT \"a\tb\"", "Refused a search query with a control character (U+0009)." },
        { "ALL\x7f", "Refused a search query with a control character (U+007F)." },
        { "SUBJECT \xc2\x85", "Refused a search query with a control character (U+0085)." },
        { "A\xc2\x9f\r", "Refused a search query with a control character (U+009F)." },
        { "SUBJECT \xc2\xa0 caf\xc3\xa9", nullptr }, // U+00A0 is past the C1 range
        { "SUBJECT \x85", nullptr }, // a stray byte is no code point
        { "", nullptr },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.refusal ? row.refusal : row.text);
        auto checked = reject_control_chars(row.text);
        if (row.refusal) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().message, row.refusal);
        } else {
            EXPECT_TRUE(checked);
        }
    }
}

TEST(SearchCriteria, GmailHostsMatchExactlyAfterTrimmingAndLowerCasing)
{
    // Only whole names match. The rows with extra labels in front or behind would catch a
    // comparison by suffix or prefix.
    EXPECT_TRUE(is_gmail_host("imap.gmail.com"));
    EXPECT_TRUE(is_gmail_host(" IMAP.GoogleMail.com\t"));
    EXPECT_FALSE(is_gmail_host("gmail.com"));
    EXPECT_FALSE(is_gmail_host("imap.gmail.com.evil.example"));
    EXPECT_FALSE(is_gmail_host("x.imap.gmail.com"));
    EXPECT_FALSE(is_gmail_host(""));
}

} // namespace
} // namespace qb::imap_client
