/*
 * Runs count_check_blocking against the shared Dovecot, where the users alice and bob stand for
 * the source and the destination of a copy. The tests seed folders, put pairs of folder names into
 * a CountCheckInput and compare the returned figures, reasons and status. The first covers a
 * refused folder and a refused login; the second puts a CuttingProxy in front of the destination
 * to break its connection midway.
 */
#include "verification/count_check.h"

#include "support/cutting_proxy.h"
#include "support/mail/dovecot.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace qb::verification {
namespace {

// Encryption is off because CuttingProxy finds its cut points by searching the client's bytes for
// command text, which TLS would hide.
imap_client::AccountConfig account(const test::Dovecot& server, const std::string& user)
{
    imap_client::AccountConfig config;
    config.email = user + "@example.org";
    config.imap_host = server.host();
    config.imap_port = server.port();
    config.encryption = "None";
    config.username = user;
    config.password = server.password(user);
    return config;
}

// A failed ASSERT_TRUE returns from this helper only, so the calling test runs on with a folder
// that was not filled.
void seed(const test::Dovecot& server, const std::string& user, const std::string& folder, std::size_t count)
{
    test::MailboxSpec spec;
    spec.folders = { folder };
    for (std::size_t i = 1; i <= count; ++i)
        spec.messages.push_back({ .folder = folder, .date = 1714557600, .size = 500 });
    auto seeded = server.seed(user, spec);
    ASSERT_TRUE(seeded.ok()) << seeded.error().message;
}

TEST(CountCheck, CountsEveryPairOnBothServers)
{
    auto* server = test::shared_dovecot();
    ASSERT_NE(server, nullptr);
    seed(*server, "alice", "Counted/A", 5);
    seed(*server, "bob", "Counted/A", 4);
    seed(*server, "alice", "Counted/B", 2);

    CountCheckInput input;
    input.source = account(*server, "alice");
    input.destination = account(*server, "bob");
    // Neither user is given Counted/Removed here, so the second pair has a source to count but no
    // folder to open at the destination.
    input.pairs = { { "Counted/A", "Counted/A" }, { "Counted/B", "Counted/Removed" } };
    input.counted_before = { { "Counted/A", 5 }, { "Counted/B", 2 } };
    auto summary = count_check_blocking(input);
    ASSERT_EQ(summary.folders.size(), 2u);
    EXPECT_EQ(summary.folders[0].expected, 5u);
    EXPECT_EQ(summary.folders[0].present, 4u);
    EXPECT_EQ(summary.folders[0].missing, 1u);
    // The destination folder is gone: EXAMINE is refused.
    EXPECT_EQ(summary.folders[1].unchecked, "count_failed");
    EXPECT_EQ(summary.folders[1].destination, "Counted/Removed");
    EXPECT_EQ(summary.status, "incomplete");
    EXPECT_FALSE(summary.note.has_value());

    // Only the source login fails now; bob's 4 messages are still counted, so the first row keeps
    // its present figure.
    input.source.password = "wrong";
    auto unreachable = count_check_blocking(input);
    EXPECT_EQ(unreachable.note, "not_verified");
    EXPECT_TRUE(unreachable.note_detail.starts_with("source: ")) << unreachable.note_detail;
    EXPECT_EQ(unreachable.note_detail.find("wrong"), std::string::npos);
    // The count before the run still gives numbers.
    EXPECT_EQ(unreachable.folders[0].expected, 5u);
    EXPECT_EQ(unreachable.folders[0].present, 4u);
}

// A destination connection that breaks is dropped for the rest of the check
// (no reconnect here): the pairs after the cut get no destination count.
TEST(CountCheck, ABrokenConnectionEndsThatSideForTheFollowingPairs)
{
    auto* server = test::shared_dovecot();
    ASSERT_NE(server, nullptr);
    for (const char* folder : { "Severed/A", "Severed/B", "Severed/C" }) {
        seed(*server, "alice", folder, 3);
        seed(*server, "bob", folder, 3);
    }
    // With after_server_bytes left at 0, the first command naming Severed/B is dropped instead of
    // forwarded, and the connection is closed.
    test::CuttingProxy proxy(server->port(), { { .client_sends = "Severed/B" } });
    CountCheckInput input;
    input.source = account(*server, "alice");
    input.destination = account(*server, "bob");
    input.destination.imap_port = proxy.port();
    input.pairs = { { "Severed/A", "Severed/A" }, { "Severed/B", "Severed/B" }, { "Severed/C", "Severed/C" } };
    auto summary = count_check_blocking(input);
    EXPECT_EQ(proxy.cuts(), 1);
    EXPECT_EQ(proxy.connections(), 1);
    ASSERT_EQ(summary.folders.size(), 3u);
    EXPECT_FALSE(summary.folders[0].unchecked);
    EXPECT_EQ(summary.folders[0].present, 3u);
    EXPECT_EQ(summary.folders[1].unchecked, "count_failed");
    EXPECT_EQ(summary.folders[2].unchecked, "count_failed");
    EXPECT_FALSE(summary.note);
    // No message is known to be missing, but two of the three pairs have no count, so the status
    // is neither complete nor incomplete.
    EXPECT_EQ(summary.status, "unchecked");
}

} // namespace
} // namespace qb::verification
