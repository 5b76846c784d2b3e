/*
 * Job options are turned into IMAP search text, and the tests compare that text literally. The
 * host matters because Gmail gets its own `X-GM-RAW` attachment search while other servers get
 * header tests. The export variant returns a plan instead of plain text: search criteria plus a
 * mode for testing attachments message by message.
 */
#include "sidecar/job_search.h"

#include <gtest/gtest.h>

namespace qb::sidecar {
namespace {

TEST(JobSearchCriteria, Table)
{
    struct Case {
        std::string name;
        jobs::JobOptions options;
        std::string host;
        std::string criteria;
    };
    // Starts from default options, so each case names only the filters it sets.
    auto with = [](auto change) {
        jobs::JobOptions options;
        change(options);
        return options;
    };
    Case cases[] = {
        { "no filters", {}, "imap.example.org", "" },
        { "dates, attachments and size", with([](jobs::JobOptions& o) {
             o.date_filter_after = "2024-01-01";
             o.attachment_filter = "with";
             // Sizes are given in KB and searched in bytes: 100 * 1024 = 102400.
             o.min_size_kb = 100;
         }),
            "imap.example.org",
            "SENTSINCE 1-Jan-2024 OR HEADER Content-Disposition attachment HEADER Content-Type multipart/mixed "
            "LARGER 102400" },
        { "gmail without attachments", with([](jobs::JobOptions& o) {
             o.date_filter_before = "2024-03-05";
             o.attachment_filter = "without";
         }),
            " IMAP.Gmail.com ", R"(SENTBEFORE 5-Mar-2024 NOT X-GM-RAW "has:attachment")" },
        { "sizes in 64 bits", with([](jobs::JobOptions& o) {
             // Zero is a limit like any other and gives "LARGER 0"; only an unset size is left
             // out.
             o.min_size_kb = 0;
             o.max_size_kb = 4194304;
         }),
            "h", "LARGER 0 SMALLER 4294967296" },
        { "unreadable dates and a capital filter are left out", with([](jobs::JobOptions& o) {
             // 2023 was not a leap year, so this day does not exist.
             o.date_filter_after = "2023-02-29";
             // The month needs two digits.
             o.date_filter_before = "2024-2-05";
             o.attachment_filter = "With";
         }),
            "h", "" },
        { "leap day and last year", with([](jobs::JobOptions& o) { o.date_filter_after = "2100-12-31"; }), "h",
            "SENTSINCE 31-Dec-2100" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(job_search_criteria(c.options, c.host), c.criteria);
    }
}

TEST(ExportSearchCriteria, AttachmentsAreTestedPerMessageOutsideGmail)
{
    jobs::JobOptions options;
    options.date_filter_after = "2024-01-01";
    options.attachment_filter = "with";
    auto plan = export_search_criteria(options, "imap.example.org");
    // Outside Gmail the attachment filter stays out of the search text and is carried by the mode
    // alone.
    EXPECT_EQ(plan.criteria, "SENTSINCE 1-Jan-2024");
    EXPECT_EQ(plan.attachment_mode, imap_client::AttachmentMode::with);

    auto gmail = export_search_criteria(options, "imap.gmail.com");
    EXPECT_EQ(gmail.criteria, R"(SENTSINCE 1-Jan-2024 X-GM-RAW "has:attachment")");
    // Gmail's search already applies the filter, so no second test per message is requested.
    EXPECT_EQ(gmail.attachment_mode, imap_client::AttachmentMode::none);
}

} // namespace
} // namespace qb::sidecar
