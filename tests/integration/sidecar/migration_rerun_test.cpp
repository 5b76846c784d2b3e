// Migrations through start_job run again after something went wrong: from a
// data folder that was cleared (a new machine, a reinstall), into a
// destination that already holds part of the mail, and from a source whose
// connection is cut in the middle of messages. Each ends with the
// destination holding every source message exactly once.
#include "imap_client/folders.h"
#include "imap_client/imap_connect.h"
#include "imap_client/mailbox_search.h"
#include "migration_fixture.h"
#include "support/cutting_proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>

namespace qb::sidecar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t source_messages = 40;

using FolderCounts = std::map<std::string, std::uint64_t>;

// Every folder's message count, the virtual all-mail view left out.
FolderCounts folder_counts(const imap_client::AccountConfig& account)
{
    FolderCounts counts;
    auto session = imap_client::imap_connect(account);
    EXPECT_TRUE(session.ok()) << session.error().message;
    if (!session.ok())
        return counts;
    auto folders = imap_client::list_folders(*session);
    EXPECT_TRUE(folders.ok());
    for (const auto& folder : folders.ok() ? *folders : std::vector<imap_client::FolderEntry> {}) {
        if (folder.name.starts_with("Virtual/"))
            continue;
        auto count = imap_client::count_folder_messages(*session, folder.name, "");
        EXPECT_TRUE(count.ok() && *count) << folder.name;
        if (count.ok() && *count && **count > 0)
            counts[folder.name] = **count;
    }
    return counts;
}

class MigrationRerunTest : public MigrationFixture {
protected:
    static void SetUpTestSuite()
    {
        start_server({ { "alice", "alice-secret" }, { "bob", "bob-secret" }, { "carol", "carol-secret" },
                         { "dave", "dave-secret" } },
            test::GeneratedMessages { .seed = 13, .count = source_messages, .max_size = 40 * 1024 });
    }

    // What a new machine or a reinstalled program starts from: no UID cache,
    // no unpacked synchroniser, no reports.
    static void clear_data_folder()
    {
        fs::remove_all(data_dir());
        unpack_bundle();
    }

    jobs::JobProgress run(const JobStartRequest& request)
    {
        auto started = start_job(request, &check, "key", services());
        EXPECT_TRUE(started.ok()) << started.error().message;
        return wait_for_end();
    }

    static void expect_complete(const jobs::JobProgress& done)
    {
        EXPECT_TRUE(done.finished);
        ASSERT_TRUE(done.verification);
        EXPECT_EQ(done.verification->status, "complete") << jobs::verification_summary_json(*done.verification).dump();
        EXPECT_EQ(done.verification->present, source_messages);
    }

    static std::size_t copied_lines(const jobs::JobProgress& done)
    {
        return static_cast<std::size_t>(std::ranges::count_if(done.debug_log, [](const std::string& line) {
            return line.starts_with("msg ") && line.find(" copied to ") != std::string::npos;
        }));
    }
};

TEST_F(MigrationRerunTest, AClearedDataFolderCopiesNothingAgain)
{
    jobs::JobProgress first = run(migration("bob"));
    EXPECT_TRUE(first.errors.empty()) << first.errors.front();
    EXPECT_EQ(copied_lines(first), source_messages);
    auto source = folder_counts(test::dovecot_tls_account(*server, "alice"));
    EXPECT_EQ(folder_counts(test::dovecot_tls_account(*server, "bob")), source);

    clear_data_folder();
    jobs::JobProgress again = run(migration("bob"));
    EXPECT_TRUE(again.errors.empty()) << again.errors.front();
    EXPECT_EQ(copied_lines(again), 0u);
    expect_complete(again);
    EXPECT_EQ(folder_counts(test::dovecot_tls_account(*server, "bob")), source) << "the destination is unchanged";
}

TEST_F(MigrationRerunTest, ADestinationHoldingPartOfTheMailGetsTheRestOnly)
{
    JobStartRequest recent = migration("carol");
    recent.options.date_filter_after = "2022-01-01";
    jobs::JobProgress part = run(recent);
    EXPECT_TRUE(part.errors.empty()) << part.errors.front();
    std::size_t held = copied_lines(part);
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, source_messages);

    clear_data_folder();
    jobs::JobProgress rest = run(migration("carol"));
    EXPECT_TRUE(rest.errors.empty()) << rest.errors.front();
    EXPECT_EQ(copied_lines(rest), source_messages - held);
    expect_complete(rest);
    EXPECT_EQ(folder_counts(test::dovecot_tls_account(*server, "carol")),
        folder_counts(test::dovecot_tls_account(*server, "alice")));
}

// A source connection cut inside message bodies: the synchroniser ends the
// APPEND it was streaming at once and reconnects, instead of leaving it
// open until the destination's time-out, and its errors name the source.
TEST_F(MigrationRerunTest, ALostSourceConnectionIsBlamedAndRecoveredAtOnce)
{
    test::CuttingProxy proxy(
        server->port(), { { .client_sends = "BODY.PEEK[]", .after_server_bytes = 2000, .times = 3 } });
    JobStartRequest request = migration("dave");
    request.source.imap_host = "127.0.0.1";
    request.source.imap_port = proxy.port();
    request.source.encryption = "None";
    jobs::JobProgress done = run(request);
    // A FETCH answer shorter than the proxy's budget passes whole.
    ASSERT_GE(proxy.cuts(), 1);
    std::vector<std::string> tool_errors;
    std::ranges::copy_if(
        done.errors, std::back_inserter(tool_errors), [](const std::string& line) { return line.starts_with("ERR"); });
    EXPECT_EQ(tool_errors.size(), static_cast<std::size_t>(proxy.cuts()));
    for (const auto& error : tool_errors)
        EXPECT_TRUE(error.starts_with("ERR Host1: connection lost in folder [")) << error;
    for (const auto& error : done.errors)
        EXPECT_EQ(error.find("Host2"), std::string::npos) << error;
    expect_complete(done);
    EXPECT_EQ(folder_counts(test::dovecot_tls_account(*server, "dave")),
        folder_counts(test::dovecot_tls_account(*server, "alice")));

    jobs::JobProgress again = run(request);
    EXPECT_TRUE(again.errors.empty()) << again.errors.front();
    EXPECT_EQ(copied_lines(again), 0u);
}

} // namespace
} // namespace qb::sidecar
