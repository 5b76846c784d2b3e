// Export runs through a proxy that cuts the connection at chosen points: the
// run reconnects and ends with every message saved once, or, when the
// connection keeps failing, ends with the lost-connection text and a
// consistent folder.
#include "export_files/export_paths.h"
#include "export_files/folder_map.h"
#include "export_files/manifest.h"
#include "export_files/mbox_files.h"
#include "export_support.h"
#include "support/cutting_proxy.h"
#include "support/mail/dovecot.h"
#include "support/scratch_dir.h"
#include "util/file_io.h"

#include <gtest/gtest.h>

using namespace qb;
using namespace qb::local_export;
using namespace qb::export_files;

namespace {

// One Dovecot server is started and filled once for the whole suite. The tests only export from
// it, so they can share the mailbox and each put a proxy of their own in front.
class ExportReconnect : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto started = test::Dovecot::start({ { "cut", "cut-secret" } });
        // A failed assertion returns from this function with s_server still null, and deleting a
        // null pointer in TearDownTestSuite does nothing.
        ASSERT_TRUE(started.ok()) << started.error().message;
        s_server = new test::Dovecot(std::move(*started));
        test::MailboxSpec spec;
        // The 120 messages are the total over both folders, the number that the manifest and the
        // fetch count are compared with. The upper size of 120 KiB lets body replies grow past the
        // 30,000 bytes after which one case cuts.
        spec.generated = test::GeneratedMessages {
            .seed = 5, .count = 120, .folders = { "INBOX", "Archive" }, .min_size = 800, .max_size = 120 * 1024
        };
        ASSERT_TRUE(s_server->seed("cut", spec).ok());
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    static test::Dovecot* s_server;
};

test::Dovecot* ExportReconnect::s_server = nullptr;

// Each folder's ".downloaded_uids" lists every server UID exactly once, and
// the MBOX file holds one record per UID.
void expect_complete_mbox(const std::filesystem::path& export_folder, const test::ServerMailbox& server)
{
    auto assignment = load_folder_map(export_folder, {}, UnreadableMap::leave_in_place);
    for (const auto& [folder, messages] : server) {
        SCOPED_TRACE(folder);
        auto text = read_file(export_folder / mapped_folder_dir(assignment, folder) / ".downloaded_uids").value_or("");
        std::string expected_uids;
        for (const auto& [uid, body] : messages)
            expected_uids += std::to_string(uid) + "\n";
        if (messages.empty())
            continue;
        std::vector<std::string> sorted_lines;
        std::size_t start = 0;
        while (start < text.size()) {
            auto end = text.find('\n', start);
            // The newline stays part of each line, so the joined lines can be compared directly
            // with the expected "uid\n" text.
            sorted_lines.push_back(text.substr(start, end - start + 1));
            start = end + 1;
        }
        // Sorting by number allows the UIDs to be recorded in another order, and text order would
        // put "10" before "9". Duplicates survive the sort: "3\n3\n" does not equal "3\n", so a
        // message recorded twice fails the comparison.
        std::sort(sorted_lines.begin(), sorted_lines.end(),
            [](const std::string& a, const std::string& b) { return std::stoul(a) < std::stoul(b); });
        std::string joined;
        for (const auto& line : sorted_lines)
            joined += line;
        EXPECT_EQ(joined, expected_uids);
        auto mbox = read_file(mbox_path_for_folder(assignment, export_folder, folder)).value_or("");
        // The first record has no newline before it and is counted here; the loop finds the
        // others. A file with three records gives 1 + 2.
        std::size_t records = mbox.starts_with("From ") ? 1 : 0;
        for (auto found = mbox.find("\nFrom "); found != std::string::npos; found = mbox.find("\nFrom ", found + 1))
            ++records;
        EXPECT_EQ(records, messages.size());
    }
}

} // namespace

// Each row cuts at another stage of the export. With skip = 1 the first bundle request passes and
// the second is cut, so the run already holds saved messages when it has to reconnect.
TEST_F(ExportReconnect, CutsDuringSizesBodiesAndBetweenBundlesLoseAndRepeatNothing)
{
    struct Case {
        const char* name;
        test::CutRule rule;
    };
    const Case cases[] = {
        { "during a size request", { .client_sends = "RFC822.SIZE", .times = 2 } },
        { "in the middle of a body literal", { .client_sends = "BODY.PEEK[]", .after_server_bytes = 30'000 } },
        { "between bundles", { .client_sends = "(UID BODY.PEEK[])", .skip = 1 } },
        { "while asking for envelopes", { .client_sends = "(UID ENVELOPE)", .after_server_bytes = 100 } },
    };
    // The reference copy is read straight from the server, past the proxy, so no cut can affect
    // it.
    auto server = test::read_server_mailbox(test::loopback_account("cut", "cut-secret", s_server->port()));
    ASSERT_TRUE(server.ok());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        test::CuttingProxy proxy(s_server->port(), { row.rule });
        // A new folder for each row keeps one case from finding the messages that an earlier case
        // saved.
        test::ScratchDir parent;
        auto job = test::export_job(test::loopback_account("cut", "cut-secret", proxy.port()), parent.path(), "mbox");
        auto run = test::run_export(job);
        ASSERT_TRUE(run.outcome.ok()) << run.outcome.error().message;
        // Without this check a rule that never matched would let the row pass without testing a
        // reconnect.
        EXPECT_GE(proxy.cuts(), 1);
        EXPECT_TRUE(run.progress.errors.empty());
        // The streamed front() is evaluated only when the expectation fails, so it is not called
        // on an empty list.
        EXPECT_TRUE(run.progress.warnings.empty()) << run.progress.warnings.front();
        expect_complete_mbox(test::only_export_folder(parent.path()), *server);
        auto manifest
            = parse_manifest(read_file(test::only_export_folder(parent.path()) / ".manifest.json").value_or(""));
        ASSERT_TRUE(manifest.ok());
        EXPECT_EQ(manifest->total_messages, 120u);
    }
}

TEST_F(ExportReconnect, MoreCutsThanTheLimitEndTheRunWithAConsistentFolder)
{
    // 1000 cuts are far above the limit of 20 reconnects, so body requests keep failing until the
    // run gives up.
    test::CuttingProxy proxy(s_server->port(), { { .client_sends = "BODY.PEEK[]", .times = 1000 } });
    test::ScratchDir parent;
    auto job = test::export_job(test::loopback_account("cut", "cut-secret", proxy.port()), parent.path(), "eml");
    auto run = test::run_export(job);
    ASSERT_FALSE(run.outcome.ok());
    EXPECT_TRUE(run.outcome.error().message.starts_with(
        "Connection to the mail server lost: connection broken: too many reconnects (20), last error: "))
        << run.outcome.error().message;
    auto export_folder = test::only_export_folder(parent.path());
    // Even the failed run must leave a manifest that can be parsed, and it must not count messages
    // that were never received.
    auto manifest = parse_manifest(read_file(export_folder / ".manifest.json").value_or(""));
    ASSERT_TRUE(manifest.ok()) << manifest.error().message;
    EXPECT_EQ(manifest->total_messages, 0u);

    // A run without cuts then saves everything.
    auto clean = test::run_export(
        test::export_job(test::loopback_account("cut", "cut-secret", s_server->port()), parent.path(), "eml"));
    ASSERT_TRUE(clean.outcome.ok()) << clean.outcome.error().message;
    // The second run uses the same parent folder. Fetching all 120 bodies shows that the failed
    // run did not mark any message as already downloaded.
    EXPECT_EQ(test::fetched_bodies(clean.progress), 120);
}
