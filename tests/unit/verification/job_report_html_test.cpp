/*
 * Checks the HTML page rendered from a job report: escaping of foreign text, labels and link by
 * language, the size text, server names by job type, and the status line. Nearly all tests start
 * from the same migration report, change the fields they are about and search the rendered page
 * for exact markup. The fixture fixes the time zone first, because the page shows local times.
 * Expectations therefore depend on the template's exact text, down to line breaks.
 */
#include "verification/job_report_html.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace qb::verification {
namespace {

class JobReportHtml : public ::testing::Test {
protected:
    // The zone is state of the whole process and may have been changed by another test, so it is
    // set again before each test. tzset makes the C library take up the new value.
    void SetUp() override
    {
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
    }
};

// Markup characters sit in the address, a folder name, a warning and the version, so several
// places of the page have to escape them. There is one warning and no error, and
// destination_provider stays unset; tests that need something else change their own copy.
JobReport hostile_migration()
{
    JobReport report;
    report.job_type = jobs::JobType::migration;
    report.start_time = "2024-03-01T10:00:00Z";
    report.end_time = "2024-03-01T11:30:45Z";
    report.source_email = "eve\"<script>alert(1)</script>@evil.example";
    report.source_provider = "generic";
    report.destination_email = "bob@example.net";
    report.estimated_size_bytes = 1073741824;
    report.folders_processed = 3;
    report.folders_selected = { "INBOX", "<script>alert('x')</script>", "a<b & \"c\"" };
    report.messages_copied = 1234;
    report.warnings = { "Folder \"<img src=x onerror=alert(1)>\" skipped" };
    report.app_version = "1.0<script>";
    report.is_incremental = true;
    return report;
}

// The value of the page's grid cell with this label, or "" when it has none.
std::string cell_value(const std::string& page, std::string_view label)
{
    // Matches the label and the start of its value as one piece, so the same word elsewhere on the
    // page is not taken for the cell. The result is still escaped HTML, and of two cells with one
    // label only the first is found.
    std::string marker = "<div class=\"label\">" + std::string(label) + "</div><div class=\"value\">";
    auto start = page.find(marker);
    if (start == std::string::npos)
        return "";
    start += marker.size();
    return page.substr(start, page.find("</div>", start) - start);
}

TEST_F(JobReportHtml, ShowsHostileValuesAsTextInTheReferencePage)
{
    // The whole page is compared byte for byte, so an intended change of the template needs the
    // reference file changed with it.
    auto expected = ::qb::test::read_text(
        std::filesystem::path(QB_SOURCE_DIR) / "tests/unit/verification/expected/job_report_en.html");
    auto page = render_job_report_html(hostile_migration(), "en");
    EXPECT_EQ(page, expected);
    // These two checks do not depend on the reference file, so they still fail if unescaped values
    // ever get into it.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
}

TEST_F(JobReportHtml, KeepsALocaleThatBreaksOutOfItsAttributeInside)
{
    // The locale is written into the lang attribute as given, not replaced by a known code. Its
    // quote and angle brackets therefore have to be escaped, or the attribute would end early.
    auto page = render_job_report_html(hostile_migration(), "\"><script>x</script>");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\">"));
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST_F(JobReportHtml, ChoosesLabelsOnlyForExactLanguageCodes)
{
    struct Case {
        const char* locale;
        const char* title;
        const char* source_label;
        const char* link;
    };
    // The closing quote in each link matters for "de": its address has no language path and would
    // otherwise match as the beginning of all the others. The last three rows show that an unknown
    // code, a region suffix or capital letters select the English texts.
    for (const auto& test : std::vector<Case> {
             { "de", "Bericht", "Quelle", "https://quillbox.app\"" },
             { "fr", "Rapport", "Source", "https://quillbox.app/fr\"" },
             { "es", "Informe", "Origen", "https://quillbox.app/es\"" },
             { "tr", "Rapor", "Kaynak", "https://quillbox.app/tr\"" },
             { "zh", "报告", "来源", "https://quillbox.app/zh\"" },
             { "en", "Report", "Source", "https://quillbox.app/en\"" },
             { "pt", "Report", "Source", "https://quillbox.app/en\"" },
             { "de-DE", "Report", "Source", "https://quillbox.app/en\"" },
             { "DE", "Report", "Source", "https://quillbox.app/en\"" },
         }) {
        SCOPED_TRACE(test.locale);
        auto page = render_job_report_html(hostile_migration(), test.locale);
        // The lang attribute keeps the requested locale even when the labels fall back to English,
        // as with "pt".
        EXPECT_NE(page.find(std::string("<html lang=\"") + test.locale + "\">"), std::string::npos);
        EXPECT_NE(page.find(std::string("<title>Quillbox — ") + test.title + "</title>"), std::string::npos);
        EXPECT_NE(page.find(std::string("<div class=\"label\">") + test.source_label + "</div>"), std::string::npos);
        EXPECT_NE(page.find(test.link), std::string::npos);
    }
}

TEST_F(JobReportHtml, ShowsTheSizeInMegabytesBelowOneGigabyte)
{
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // The unit changes at 2^30 bytes exactly. One byte less is 1023.999999 MB, which one decimal
    // rounds to "1024.0 MB"; 5905580032 / 2^30 is exactly 5.5 and is shown with two decimals.
    for (const auto& test : std::vector<Case> {
             { 0, "0.0 MB" }, { 1073741823, "1024.0 MB" }, { 1073741824, "1.00 GB" }, { 5905580032, "5.50 GB" } }) {
        SCOPED_TRACE(test.bytes);
        auto report = hostile_migration();
        report.estimated_size_bytes = test.bytes;
        EXPECT_EQ(cell_value(render_job_report_html(report, "en"), "Transferred"), test.text);
    }
}

TEST_F(JobReportHtml, NamesServersAndTheDestinationByJobType)
{
    struct Case {
        const char* name;
        jobs::JobType type;
        const char* source_email;
        const char* destination_provider;
        const char* source_server;
        const char* destination_label;
        const char* destination_value;
        const char* destination_server;
    };
    // The source provider is "generic" throughout, so the source server comes from the address:
    // the part after the first at sign, up to a second one, or the whole text without one. A
    // migration uses a named destination provider as server and otherwise the domain of the
    // destination address. Backup and archive show the provider as the place saved to, and there
    // "generic" leaves the server empty.
    for (const auto& test : std::vector<Case> {
             { "migration to a named server", jobs::JobType::migration, "anna@example.org", "imap.example.net",
                 "example.org", "Destination", "bob@example.net", "imap.example.net" },
             { "address without a domain", jobs::JobType::migration, "anna", "generic", "anna", "Destination",
                 "bob@example.net", "example.net" },
             { "address with two at signs", jobs::JobType::migration, "a@b@c", "", "b", "Destination",
                 "bob@example.net", "example.net" },
             { "backup into a folder", jobs::JobType::backup, "anna@example.org", "generic", "example.org", "Saved to",
                 "generic", "" },
             { "archive into a folder", jobs::JobType::archive, "anna@example.org", "/home/anna/Archive", "example.org",
                 "Saved to", "/home/anna/Archive", "/home/anna/Archive" },
         }) {
        SCOPED_TRACE(test.name);
        auto report = hostile_migration();
        report.job_type = test.type;
        report.source_email = test.source_email;
        report.destination_provider = test.destination_provider;
        auto page = render_job_report_html(report, "en");
        auto cells = page.find("<div class=\"grid\">");
        std::string grid = page.substr(cells);
        auto server_marker = std::string("<div class=\"label\">Server</div><div class=\"value\">");
        // Both servers share the label "Server", so cell_value would return the source's twice.
        // The second search starts one character further on to pass over the first match.
        auto first_server = grid.find(server_marker);
        auto second_server = grid.find(server_marker, first_server + 1);
        auto value_of = [&](std::size_t at) {
            auto start = at + server_marker.size();
            return grid.substr(start, grid.find("</div>", start) - start);
        };
        EXPECT_EQ(value_of(first_server), test.source_server);
        EXPECT_EQ(value_of(second_server), test.destination_server);
        EXPECT_EQ(cell_value(page, test.destination_label), test.destination_value);
    }
}

TEST_F(JobReportHtml, StatusFollowsErrorsThenWarnings)
{
    // The warning from the shared report stays in place, so the error status here shows that
    // errors win over warnings.
    auto report = hostile_migration();
    report.is_incremental = false;
    report.errors = { "Login failed" };
    auto page = render_job_report_html(report, "de");
    EXPECT_NE(page.find("<p class=\"status err\">Fehler aufgetreten</p>"), std::string::npos);
    EXPECT_LT(page.find("<h3 class=\"warn\">Warnungen (1)</h3>"), page.find("<h3 class=\"err\">Fehler (1)</h3>"));
    // No badge may appear, since is_incremental was switched off above.
    EXPECT_EQ(page.find("badge\">"), std::string::npos);

    report.errors.clear();
    report.warnings.clear();
    report.folders_selected.clear();
    page = render_job_report_html(report, "zh");
    EXPECT_NE(page.find("<p class=\"status ok\">成功完成</p>"), std::string::npos);
    // With folders, warnings and errors all empty, three empty lines remain between the
    // neighbouring blocks and no headings without content.
    EXPECT_NE(page.find("</div>\n\n\n\n<div class=\"section\" style=\"background:#f0fdf4\">"), std::string::npos);
    EXPECT_NE(page.find("源邮箱未被修改 ── 仅读取访问"), std::string::npos);
}

TEST(HtmlEscape, EscapesTheAmpersandFirstAndLeavesTheApostrophe)
{
    // The input already contains an escaped ampersand, which is escaped once more so that the
    // reader sees the original characters. The apostrophe stays as it is, so escaped values fit
    // into text and double-quoted attributes but not into single-quoted ones.
    EXPECT_EQ(html_escape("a<b & \"x\" 'y' &amp;>"), "a&lt;b &amp; &quot;x&quot; 'y' &amp;amp;&gt;");
}

} // namespace
} // namespace qb::verification
