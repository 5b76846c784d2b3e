/*
 * Checks how job settings sent as JSON are read into typed records, and how a refusal is worded.
 * Readers such as `read_job_options` take a JSON value and return a record or a message about what
 * is wrong. `required_record` and `optional_record` find the value under a key of a command call,
 * apply the reader and put the key and command in front of its message. The tests compare whole
 * messages, so a change of wording breaks them.
 */
#include "framework/command_args.h"
#include "imap_client/account_config.h"
#include "jobs/job_options.h"
#include "jobs/job_type.h"

#include <gtest/gtest.h>

namespace qb::jobs {
namespace {

// A payload the reader accepts as it stands, without the optional fields, for tests to change.
Json minimal_options()
{
    return Json::parse(R"({"fullMailboxCopy":false,"preserveFolderStructure":true,"automapCommonFolders":true,
        "includeFolders":["INBOX"],"excludeFolders":[],"dryRun":false,"justFolderSizes":false,
        "justCreateFolders":false,"skipSpamJunkTrash":false})");
}

framework::CommandCall call_with(Json arguments)
{
    // Static, so it outlives the returned call however `CallerScope` holds it. The responder drops
    // its answer, since the tests look only at how arguments are read.
    static const framework::WindowCapabilities main_window { .label = "main", .all_commands = true };
    return { framework::CallerScope("main", main_window), "start_job", std::move(arguments),
        framework::Responder([](framework::Answer) {}) };
}

TEST(JobOptions, AbsentFieldsTakeTheirDefaults)
{
    auto options = read_job_options(minimal_options());
    ASSERT_TRUE(options.ok()) << options.error().message;
    EXPECT_FALSE(options->avoid_duplicates);
    EXPECT_FALSE(options->check_destination_duplicates);
    // An absent attachment choice reads as `all`, while an absent size stays without a value and
    // so differs from a limit of 0.
    EXPECT_EQ(options->attachment_filter, "all");
    EXPECT_FALSE(options->max_size_kb.has_value());
    EXPECT_EQ(options->include_folders, std::vector<std::string> { "INBOX" });
}

TEST(JobOptions, ReaderTable)
{
    // Null is not the same as absent: an optional size accepts it, but the attachment filter
    // refuses it although it has a default. 4294967296 is one above the largest 32-bit value, and
    // 1.0 is refused for its type although it is a whole number.
    struct Case {
        std::string name;
        std::function<void(Json&)> change;
        std::string error; // empty: accepted
    } cases[] = {
        { "missing dryRun", [](Json& j) { j.erase("dryRun"); }, "missing field `dryRun`" },
        { "first missing in field order",
            [](Json& j) {
                // The later field is removed first, yet the error names `fullMailboxCopy`, because
                // the reader reports the first gap in its own field order.
                j.erase("dryRun");
                j.erase("fullMailboxCopy");
            },
            "missing field `fullMailboxCopy`" },
        { "null attachment filter", [](Json& j) { j["attachmentFilter"] = nullptr; },
            "invalid type: null, expected a string" },
        { "null required boolean", [](Json& j) { j["dryRun"] = nullptr; }, "invalid type: null, expected a boolean" },
        { "null optional size", [](Json& j) { j["maxSizeKB"] = nullptr; }, "" },
        { "size beyond 32 bits", [](Json& j) { j["minSizeKB"] = 4294967296ULL; },
            "invalid value: integer `4294967296`, expected u32" },
        { "negative rate", [](Json& j) { j["maxTransferRateKBps"] = -1; },
            "invalid value: integer `-1`, expected u32" },
        { "float rate", [](Json& j) { j["maxMessagesPerSecond"] = 1.0; },
            "invalid type: floating point `1`, expected u32" },
        { "unknown key ignored", [](Json& j) { j["addedLater"] = "x"; }, "" },
        { "whole record a number", [](Json& j) { j = 5; }, "invalid type: number, expected struct JobOptions" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so that one row's change can't leak into the next.
        Json payload = minimal_options();
        c.change(payload);
        auto options = read_job_options(payload);
        if (c.error.empty())
            EXPECT_TRUE(options.ok()) << options.error().message;
        else
            EXPECT_EQ(options.ok() ? "" : options.error().message, c.error);
    }
}

TEST(LocalDestination, ReaderTable)
{
    // A format may be a name, or an object with that name as its key and null as its value. Names
    // match with their case. The `format` here counts only for accepted rows.
    struct Case {
        std::string payload;
        std::string error;
        LocalFormat format = LocalFormat::eml;
    } cases[] = {
        { R"({"folderPath":"/x","format":"pst"})", "", LocalFormat::pst },
        { R"({"folderPath":"/x","format":{"mbox":null},"freshFolder":null})", "", LocalFormat::mbox },
        { R"({"folderPath":"/x","format":"MBOX"})", "unknown variant `MBOX`, expected one of `eml`, `mbox`, `pst`" },
        { R"({"folderPath":"/x","format":{}})", "invalid type: object, expected enum LocalFormat" },
        { R"({})", "missing field `folderPath`" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        auto destination = read_local_destination(Json::parse(c.payload));
        if (c.error.empty()) {
            ASSERT_TRUE(destination.ok()) << destination.error().message;
            EXPECT_EQ(destination->format, c.format);
        } else {
            EXPECT_EQ(destination.ok() ? "" : destination.error().message, c.error);
        }
    }
}

TEST(CommandArguments, NameCommandKeyAndReason)
{
    Json arguments = { { "jobType", "Backup" }, { "options", minimal_options() }, { "localDestination", nullptr },
        { "destination", { { "email", "a@b" } } } };
    auto call = call_with(arguments);
    using framework::optional_record;
    using framework::required_record;
    using jobs::JobType;

    auto job_type = required_record<JobType>(call, "jobType", jobs::read_job_type);
    EXPECT_EQ(job_type.error().message,
        "invalid args `jobType` for command `start_job`: unknown variant `Backup`, expected one of `migration`, "
        "`backup`, `archive`");
    // Null under an optional key reads as no value. A record that is present but incomplete is
    // still an error, as the next check shows.
    EXPECT_EQ(optional_record<LocalDestinationConfig>(call, "localDestination", read_local_destination).value(),
        std::nullopt);
    EXPECT_EQ(optional_record<imap_client::AccountConfig>(call, "destination", imap_client::read_account_config)
                  .error()
                  .message,
        "invalid args `destination` for command `start_job`: missing field `imapHost`");
    // A missing key has its own message, without the `invalid args` opening, as there is no value
    // to give to the reader.
    EXPECT_EQ(required_record<JobOptions>(call, "missing", read_job_options).error().message,
        "command start_job missing required key missing");

    call.body = Json { { "jobType", { { "backup", nullptr } } } };
    EXPECT_EQ(required_record<JobType>(call, "jobType", jobs::read_job_type).value(), JobType::backup);

    // A bytes payload has no keys to look up, so the message names the payload instead of calling
    // the key missing.
    call.body = framework::RawBody {};
    EXPECT_EQ(required_record<JobOptions>(call, "options", read_job_options).error().message,
        "command start_job expected a value for key options but the IPC call used a bytes payload");
}

} // namespace
} // namespace qb::jobs
