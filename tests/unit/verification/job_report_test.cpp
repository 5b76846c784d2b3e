/*
 * Checks how a job report is read from JSON and exported again as JSON or HTML. read_job_report
 * either fills a JobReport, with defaults for optional members, or returns an error naming the
 * member at fault. export_report turns that JobReport into text. Every test starts from the same
 * small JSON document, so a change to it affects the expected export text as well.
 */
#include "verification/export_report.h"
#include "verification/job_report.h"

#include <gtest/gtest.h>

namespace qb::verification {
namespace {

// Leaves out optional members such as sourceEmail and foldersSelected, and adds somethingNew,
// which the reader has to ignore. In the raw string the backslashes before the quotes around Spam
// belong to the JSON, not to C++.
Json minimal_report()
{
    return Json::parse(R"({
        "jobType": "backup", "startTime": "2024-03-01T10:00:00Z", "endTime": "2024-03-01T11:30:45Z",
        "sourceProvider": "imap.example.org", "destinationProvider": "/home/anna/Backup",
        "estimatedSizeBytes": 1048576, "foldersProcessed": 2, "messagesCopied": 40,
        "warnings": [], "errors": ["Folder \"Spam\" skipped"], "sourceMailboxUnmodified": true,
        "logFilePath": "/tmp/run.log", "somethingNew": 1
    })");
}

TEST(ReadJobReport, FillsDefaultsForTheOptionalMembers)
{
    auto report = read_job_report(minimal_report());
    ASSERT_TRUE(report.ok()) << report.error().message;
    EXPECT_EQ(report.value().job_type, jobs::JobType::backup);
    EXPECT_EQ(report.value().source_email, "");
    EXPECT_TRUE(report.value().folders_selected.empty());
    EXPECT_FALSE(report.value().is_incremental);
    EXPECT_EQ(report.value().errors, std::vector<std::string> { "Folder \"Spam\" skipped" });
}

TEST(ReadJobReport, RefusesMissingOrMistypedMembersByName)
{
    struct Case {
        const char* name;
        const char* key;
        Json value; // null here means: remove the member
        // Separates a member that is absent from one that is present but null. The sourceEmail
        // case needs the second: leaving it out is allowed, while an explicit null is refused.
        bool remove;
        const char* error;
    };
    // The wording is compared in full, including the difference between a wrong type (1.5 for a
    // count) and a wrong value (-1). foldersProcessed is limited to 32 bits, so 4294967296, which
    // is 2^32, is the first value refused.
    std::vector<Case> cases {
        { "missing start", "startTime", nullptr, true, "missing field `startTime`" },
        { "missing warnings", "warnings", nullptr, true, "missing field `warnings`" },
        { "null optional text", "sourceEmail", nullptr, false,
            "field `sourceEmail`: invalid type: null, expected a string" },
        { "negative size", "estimatedSizeBytes", -1, false,
            "field `estimatedSizeBytes`: invalid value: integer `-1`, expected u64" },
        { "fractional count", "messagesCopied", 1.5, false,
            "field `messagesCopied`: invalid type: floating point `1.5`, expected u64" },
        { "folders beyond 32 bits", "foldersProcessed", 4294967296u, false,
            "field `foldersProcessed`: invalid value: integer `4294967296`, expected u32" },
        { "list of numbers", "foldersSelected", Json::array({ 1 }), false,
            "field `foldersSelected`: invalid type: integer `1`, expected a string" },
        { "list as text", "errors", "none", false,
            "field `errors`: invalid type: string, expected a sequence of strings" },
        { "unknown job type", "jobType", "sync", false,
            "field `jobType`: unknown variant `sync`, expected one of `migration`, `backup`, `archive`" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new document for each case, so that exactly one member is wrong and the error cannot
        // come from an earlier case.
        Json json = minimal_report();
        if (test.remove)
            json.erase(test.key);
        else
            json[test.key] = test.value;
        auto report = read_job_report(json);
        ASSERT_FALSE(report.ok());
        EXPECT_EQ(report.error().message, test.error);
    }
    // A top level that is not an object is an error too, not a report full of defaults.
    EXPECT_FALSE(read_job_report(Json::array()).ok());
}

TEST(ExportReport, WritesTheJsonFormWithEveryMemberInOrder)
{
    auto report = read_job_report(minimal_report());
    ASSERT_TRUE(report.ok());
    auto exported = export_report(report.value(), "json", std::nullopt);
    ASSERT_TRUE(exported.ok()) << exported.error().message;
    // Members missing from the input appear with their defaults, such as "appVersion" as empty
    // text, and the unknown somethingNew is gone. The comparison covers the member order and the
    // indentation by two spaces; empty lists stay on one line.
    EXPECT_EQ(exported.value(),
        "{\n"
        "  \"jobType\": \"backup\",\n"
        "  \"startTime\": \"2024-03-01T10:00:00Z\",\n"
        "  \"endTime\": \"2024-03-01T11:30:45Z\",\n"
        "  \"sourceEmail\": \"\",\n"
        "  \"sourceProvider\": \"imap.example.org\",\n"
        "  \"destinationEmail\": \"\",\n"
        "  \"destinationProvider\": \"/home/anna/Backup\",\n"
        "  \"estimatedSizeBytes\": 1048576,\n"
        "  \"foldersProcessed\": 2,\n"
        "  \"foldersSelected\": [],\n"
        "  \"messagesCopied\": 40,\n"
        "  \"warnings\": [],\n"
        "  \"errors\": [\n"
        "    \"Folder \\\"Spam\\\" skipped\"\n"
        "  ],\n"
        "  \"sourceMailboxUnmodified\": true,\n"
        "  \"logFilePath\": \"/tmp/run.log\",\n"
        "  \"appVersion\": \"\",\n"
        "  \"isIncremental\": false,\n"
        "  \"packaging\": \"\"\n"
        "}");
}

TEST(ExportReport, AcceptsOnlyTheExactFormatNames)
{
    auto report = read_job_report(minimal_report()).value();
    // Names are neither trimmed nor converted to lower case: "html " with its trailing space is
    // refused just like "JSON".
    for (const char* format : { "JSON", "Html", "html ", "" }) {
        SCOPED_TRACE(format);
        auto exported = export_report(report, format, "en");
        ASSERT_FALSE(exported.ok());
        EXPECT_EQ(exported.error().message, "Unsupported format. Use 'json' or 'html'.");
    }
    // Without a language the page is German, as its lang attribute shows.
    auto page = export_report(report, "html", std::nullopt);
    ASSERT_TRUE(page.ok());
    EXPECT_TRUE(page.value().get<std::string>().starts_with("<!DOCTYPE html>\n<html lang=\"de\">"));
}

} // namespace
} // namespace qb::verification
