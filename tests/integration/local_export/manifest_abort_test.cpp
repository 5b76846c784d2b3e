/*
 * Logs in to the shared Dovecot, puts one hand-made entry in a manifest and has
 * abort_with_manifest() end the run with a storage error, then checks the returned error, the
 * manifest on disk and the closed session.
 */
#include "local_export/download_loop.h"

#include "imap_client/imap_connect.h"
#include "support/mail/dovecot.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

using namespace qb;
using namespace qb::local_export;
using namespace qb::export_files;

TEST(AbortWithManifest, WritesWhatWasSavedAndReturnsTheErrorUnchanged)
{
    auto* server = test::shared_dovecot();
    ASSERT_NE(server, nullptr);
    imap_client::AccountConfig account;
    account.imap_host = server->host();
    account.imap_port = server->port();
    account.encryption = "None";
    account.username = "alice";
    account.password = server->password("alice");
    auto session = imap_client::imap_connect(account);
    ASSERT_TRUE(session.ok()) << session.error().message;

    test::ScratchDir scratch;
    ExportManifest manifest;
    manifest.format = "eml";
    // Nothing is fetched: the folder, UID and bytes are made up, because only the manifest's own
    // content matters here.
    add_manifest_entry(manifest, "INBOX", 7, "Subject: x\r\n\r\nbody\r\n");
    // The session moves into `connection`, so the last check has to go through connection.session.
    SourceConnection connection { std::move(*session), account };
    auto error
        = abort_with_manifest(connection, manifest, scratch.path(), Error("DISK_FULL:/e|0", ErrorCause::storage_full));
    EXPECT_EQ(error.message, "DISK_FULL:/e|0");
    EXPECT_EQ(error.cause, ErrorCause::storage_full);
    auto written = parse_manifest(test::read_text(scratch / ".manifest.json"));
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(written->total_messages, 1u);
    // The hash is worked out again from the parsed file, so the test needs no fixed value and
    // still notices a stored hash that does not fit its entries.
    EXPECT_EQ(written->manifest_hash, manifest_hash_of(*written));
    // LOGOUT was sent: the session is closed.
    EXPECT_FALSE(connection.session.run("NOOP").ok());
}
