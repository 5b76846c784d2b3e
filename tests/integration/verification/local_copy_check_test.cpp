/*
 * Exercises verify_local_copy from its two sides: folder records are compared with the UIDs the
 * server lists, and written eml and mbox files are read back against what was noted when they were
 * written. The check reaches the server through a CheckConnection, a pair of callbacks that hand
 * out the current session and replace a broken one. ExportConnection supplies a simple pair that
 * counts reconnects, while CutConnection supplies the export's own reconnect_session and runs it
 * through a CuttingProxy.
 */
#include "verification/local_copy_check.h"

#include "export_files/eml_files.h"
#include "export_files/folder_map.h"
#include "export_files/mbox_files.h"
#include "imap_client/imap_connect.h"
#include "local_export/message_fetch.h"
#include "support/cutting_proxy.h"
#include "support/mail/dovecot.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <numeric>
#include <optional>
#include <vector>

namespace qb::verification {
namespace {

using export_files::ExportFolderSummary;
using export_files::ExportManifest;
using export_files::MboxWriteRecord;

// The connection is plain text so that CuttingProxy can recognise commands in it; CutConnection
// takes this account and changes only its host and port.
imap_client::AccountConfig alice(const test::Dovecot& server)
{
    imap_client::AccountConfig account;
    account.email = "alice@example.org";
    account.imap_host = server.host();
    account.imap_port = server.port();
    account.encryption = "None";
    account.username = "alice";
    account.password = server.password("alice");
    return account;
}

// The export's side of the check: its session and a reconnect that counts.
struct ExportConnection {
    imap_client::AccountConfig account;
    // Stays empty when the first connect fails. The callback in connection() dereferences it
    // without a check, so it has to be filled before a check asks for the session.
    std::optional<imap_client::ImapSession> session;
    int reconnects = 0;

    // ASSERT macros cannot be used in a constructor, because they return a value-less return; a
    // failed connect is therefore recorded with EXPECT and leaves session empty.
    explicit ExportConnection(imap_client::AccountConfig config)
        : account(std::move(config))
    {
        auto opened = imap_client::imap_connect(account);
        EXPECT_TRUE(opened.ok()) << opened.error().message;
        if (opened.ok())
            session.emplace(std::move(*opened));
    }

    // Both callbacks capture this, so the ExportConnection must stay in place and outlive the
    // check. The session is handed out anew on each call because a reconnect destroys the old
    // object and builds another.
    CheckConnection connection()
    {
        return { [this]() -> imap_client::ImapSession& { return *session; },
            [this](const std::optional<std::string>& folder, std::string_view) -> Result<void> {
                // Counted before the attempt, so a reconnect that fails is included.
                ++reconnects;
                session.emplace(QB_TRY(imap_client::imap_connect(account)));
                // A new IMAP session has no folder selected, so the folder the check was working
                // in must be opened again before UID commands make sense. EXAMINE opens it
                // read-only. Without a folder the bare login is enough.
                if (folder && !session->run(fmt::format("EXAMINE \"{}\"", *folder)).ok())
                    return Error("connection broken: EXAMINE failed");
                return {};
            } };
    }
};

// Both ends are included: uids(1, 8) gives eight values, 1 to 8. The subtraction is unsigned, so a
// last well below first would wrap round to a huge list.
std::vector<std::uint32_t> uids(std::uint32_t first, std::uint32_t last)
{
    std::vector<std::uint32_t> list(last - first + 1);
    std::iota(list.begin(), list.end(), first);
    return list;
}

// A folder of `count` messages with subjects "<folder> <n>", UIDs 1..count.
void seed_folder(const test::Dovecot& server, const std::string& folder, std::size_t count)
{
    test::MailboxSpec spec;
    spec.folders = { folder };
    // Counting starts at 1 so that the number in the subject equals the UID, which lets a test
    // recognise missing UID 9 by the subject ending in 9. This holds for a folder filled once, and
    // the tests here each use folder names of their own.
    for (std::size_t i = 1; i <= count; ++i)
        spec.messages.push_back(
            { .folder = folder, .date = 1714557600, .size = 600, .subject = fmt::format("{} {}", folder, i) });
    auto seeded = server.seed("alice", spec);
    ASSERT_TRUE(seeded.ok()) << seeded.error().message;
}

// Builds by hand what an export would have noted: the UIDs listed at its start and those it saved.
// The uidvalidity keeps its default, with which the check still compares the UIDs with the
// server's.
ExportFolderSummary folder_record(
    const std::string& name, std::vector<std::uint32_t> start_uids, std::vector<std::uint32_t> saved)
{
    ExportFolderSummary record;
    record.server_name = name;
    record.target_name = name;
    record.start_uids = std::move(start_uids);
    record.saved_uids.insert(saved.begin(), saved.end());
    return record;
}

jobs::VerificationSummary check(ExportConnection& exported, const std::vector<ExportFolderSummary>& folders,
    const std::filesystem::path& export_folder, const ExportManifest& manifest = {},
    const std::vector<MboxWriteRecord>& writes = {},
    export_files::ExportFormat format = export_files::ExportFormat::eml)
{
    // The 0 is the number that comes back as mbox_counted; the mbox test passes 4 there. With the
    // default manifest and writes there is no content to check, so only the folder records decide
    // the result.
    LocalCopyCheckInput input { exported.connection(), folders, manifest, writes, 0, format, export_folder, nullptr };
    return verify_local_copy(input);
}

TEST(VerifyLocalCopy, SortsStartUidsIntoPresentMissingGoneAndNew)
{
    auto* server = test::shared_dovecot();
    ASSERT_NE(server, nullptr);
    seed_folder(*server, "Check/Classes", 11);
    ExportConnection exported(alice(*server));
    ASSERT_TRUE(exported.session);
    // UID 10 was deleted at the provider while the export ran; 11 arrived.
    ASSERT_TRUE(exported.session->run("SELECT \"Check/Classes\"").ok());
    // The flag only marks the message; it leaves the folder with the EXPUNGE that follows. The
    // other messages keep their UIDs, so the server then lists 1 to 9 and 11.
    ASSERT_TRUE(exported.session->run("UID STORE 10 +FLAGS.SILENT (\\Deleted)").ok());
    ASSERT_TRUE(exported.session->run("EXPUNGE").ok());

    test::ScratchDir scratch;
    // Of the start UIDs 1 to 10, 1 to 8 are saved and so present. UID 9 is unsaved but still on
    // the server, so it is missing; 10 is unsaved and no longer there, so it is gone. UID 11 was
    // not in the start list and is new.
    auto record = folder_record("Check/Classes", uids(1, 10), uids(1, 8));
    auto summary = check(exported, { record }, scratch.path());
    ASSERT_EQ(summary.folders.size(), 1u);
    const auto& row = summary.folders[0];
    EXPECT_EQ(row.expected, 10u);
    EXPECT_EQ(row.present, 8u);
    EXPECT_EQ(row.missing, 1u);
    EXPECT_EQ(row.gone_during_run, 1u);
    EXPECT_EQ(row.new_during_run, 1u);
    ASSERT_EQ(row.missing_items.size(), 1u);
    EXPECT_EQ(row.missing_items[0].uid, 9u);
    // UID 9 was never saved, so its subject and date can only come from the server.
    EXPECT_EQ(row.missing_items[0].subject, "Check/Classes 9");
    EXPECT_FALSE(row.missing_items[0].date.empty());
    EXPECT_EQ(summary.status, "incomplete");

    // The provider renumbered the folder since the export began.
    record.uidvalidity = 1;
    // Old UIDs say nothing about a renumbered folder, so the server's list is left out of the
    // result: all 10 start UIDs less the 8 saved give 2 missing, and UID 10 is no longer told
    // apart as gone.
    auto renumbered = check(exported, { record }, scratch.path());
    const auto& changed = renumbered.folders[0];
    EXPECT_EQ(changed.unchecked, "uidvalidity_changed");
    EXPECT_EQ(changed.missing, 2u);
    EXPECT_EQ(changed.gone_during_run, 0u);
    EXPECT_EQ(changed.new_during_run, 0u);
    EXPECT_EQ(exported.reconnects, 0);
}

TEST(VerifyLocalCopy, ListsFiftyMissingMessagesOverTheWholeCheck)
{
    auto* server = test::shared_dovecot();
    ASSERT_NE(server, nullptr);
    std::vector<ExportFolderSummary> records;
    for (const auto* name : { "Budget/A", "Budget/B", "Budget/C" }) {
        seed_folder(*server, name, 30);
        // Nothing is saved, so each of the three folders has 30 missing messages.
        records.push_back(folder_record(name, uids(1, 30), {}));
    }
    // A record with a skip reason is not compared at all: its three start UIDs add nothing to
    // expected or missing, and the reason is passed on as the row's unchecked text.
    auto skipped = folder_record("Budget/Gone", uids(1, 3), {});
    skipped.skip_reason = "list_failed";
    records.push_back(skipped);
    ExportConnection exported(alice(*server));
    test::ScratchDir scratch;
    auto summary = check(exported, records, scratch.path());
    ASSERT_EQ(summary.folders.size(), 4u);
    // The limit of 50 listed messages is used up in folder order: 30 for the first, the remaining
    // 20 for the second, none for the third. It bounds only the listing, so the missing total
    // still reaches 90.
    EXPECT_EQ(summary.folders[0].missing_items.size(), 30u);
    EXPECT_EQ(summary.folders[1].missing_items.size(), 20u);
    EXPECT_EQ(summary.folders[2].missing_items.size(), 0u);
    EXPECT_EQ(summary.missing, 90u);
    EXPECT_EQ(summary.folders[3].unchecked, "list_failed");
    EXPECT_EQ(summary.folders[3].expected, 0u);
}

TEST(VerifyLocalCopy, ABrokenConnectionIsReconnectedAndTheCheckGoesOn)
{
    auto* server = test::shared_dovecot();
    ASSERT_NE(server, nullptr);
    seed_folder(*server, "Check/Cut", 3);
    ExportConnection exported(alice(*server));
    ASSERT_TRUE(exported.session);
    // The server ends the session: the next request finds it gone.
    ASSERT_TRUE(exported.session->logout().ok());
    test::ScratchDir scratch;
    auto summary = check(exported, { folder_record("Check/Cut", uids(1, 3), uids(1, 2)) }, scratch.path());
    // One reconnect serves the rest of the check: the subject asserted below was read over the new
    // session.
    EXPECT_EQ(exported.reconnects, 1);
    ASSERT_EQ(summary.folders.size(), 1u);
    EXPECT_EQ(summary.folders[0].missing, 1u);
    ASSERT_EQ(summary.folders[0].missing_items.size(), 1u);
    EXPECT_EQ(summary.folders[0].missing_items[0].subject, "Check/Cut 3");
}

// Content checks need no server: no folder records.
TEST(VerifyLocalCopy, EmlFilesAreCheckedAgainstTheRunsManifest)
{
    test::ScratchDir scratch;
    auto assignment = export_files::assign_folder_directories({}, std::vector<std::string> { "INBOX" });
    ExportManifest manifest;
    manifest.format = "eml";
    for (std::uint64_t uid : { 41u, 42u }) {
        auto text = fmt::format("Subject: {}\r\n\r\nx\r\n", uid);
        ASSERT_TRUE(export_files::write_eml_file(scratch.path(), assignment, "INBOX", uid, text).ok());
        // The file and the manifest entry are made from the same text, so UID 41 verifies as long
        // as its file is left alone.
        export_files::add_manifest_entry(manifest, "INBOX", uid, text);
    }
    std::filesystem::remove(scratch / "INBOX" / "42.eml");
    LocalCopyCheckInput input { {}, {}, manifest, {}, 0, export_files::ExportFormat::eml, scratch.path(), nullptr };
    auto summary = verify_local_copy(input);
    // A deleted file still counts as checked: 2 checked are 1 verified and 1 failed. That failure
    // alone makes the status incomplete, with no folder row present.
    EXPECT_EQ(summary.hash_checked, 2u);
    EXPECT_EQ(summary.hash_verified, 1u);
    EXPECT_EQ(summary.hash_failed, 1u);
    EXPECT_EQ(summary.hash_issues, std::vector<std::string> { "Missing: INBOX/42.eml" });
    EXPECT_EQ(summary.status, "incomplete");
}

TEST(VerifyLocalCopy, MboxRecordsAreReadBackAndUnquoted)
{
    test::ScratchDir scratch;
    auto assignment = export_files::assign_folder_directories(
        {}, std::vector<std::string> { "INBOX" }, export_files::ExportFormat::mbox);
    std::vector<MboxWriteRecord> writes;
    for (std::uint64_t uid = 1; uid <= 3; ++uid) {
        // The body line beginning with "From " would look like the start of another message in an
        // mbox and has to be quoted. The header "From:" has no space after the word, which is why
        // one quote offset per record is expected.
        auto text = fmt::format("From: a@b\nSubject: {}\n\nFrom the start\nbody\n", uid);
        auto appended = export_files::append_downloaded_uid(
            scratch.path(), assignment, "INBOX", export_files::mbox_from_line("a@b", "", 0), text, uid);
        ASSERT_TRUE(appended.ok()) << appended.error().message;
        EXPECT_EQ(appended->quote_offsets.size(), 1u);
        writes.push_back({ "INBOX", std::move(*appended) });
    }
    ExportManifest manifest;
    manifest.format = "mbox";
    // The 4 deliberately differs from the three writes: it shows that mbox_counted follows the
    // number passed in, while hash_checked follows the write records.
    LocalCopyCheckInput input { {}, {}, manifest, writes, 4, export_files::ExportFormat::mbox, scratch.path(),
        nullptr };
    auto intact = verify_local_copy(input);
    EXPECT_EQ(intact.hash_checked, 3u);
    EXPECT_EQ(intact.hash_verified, 3u);
    EXPECT_EQ(intact.mbox_counted, 4u);
    EXPECT_TRUE(intact.hash_issues.empty());

    // Cut inside the last record.
    auto mbox = scratch / "INBOX.mbox";
    // The third record starts at this offset, so the two before it stay whole and only 10 bytes of
    // the third are left. The issue text names the offset because all three messages share one
    // file.
    std::filesystem::resize_file(mbox, writes[2].append.record_offset + 10);
    auto cut = verify_local_copy(input);
    EXPECT_EQ(cut.hash_verified, 2u);
    EXPECT_EQ(cut.hash_failed, 1u);
    EXPECT_EQ(cut.hash_issues,
        std::vector<std::string> {
            fmt::format("INBOX.mbox: message at byte {} \u2014 content differs", writes[2].append.record_offset) });
    EXPECT_EQ(cut.status, "incomplete");

    std::filesystem::remove(mbox);
    // Only the append record is passed, so the path in the error text comes from the record
    // itself.
    auto gone = check_mbox_record(writes[0].append);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().message, mbox.string() + ": No such file or directory");
}

// The export's own connection and reconnect_session, through a proxy that
// cuts it during the check: the check counts against the export's limit.
struct CutConnection {
    imap_client::AccountConfig account;
    std::optional<local_export::SourceConnection> source;
    std::vector<std::string> refused; // texts of the reconnects that failed

    // The value of earlier_reconnects becomes the starting count in SourceConnection, as if the
    // export had already used that many.
    CutConnection(const test::Dovecot& server, std::uint16_t proxy_port, std::uint32_t earlier_reconnects)
        : account(alice(server))
    {
        // The changed account is stored in source as well, so reconnects also go through the proxy
        // and meet its rules.
        account.imap_host = "127.0.0.1";
        account.imap_port = proxy_port;
        auto opened = imap_client::imap_connect(account);
        EXPECT_TRUE(opened.ok()) << opened.error().message;
        if (opened.ok())
            source.emplace(local_export::SourceConnection { std::move(*opened), account, earlier_reconnects });
    }

    CheckConnection connection()
    {
        return { [this]() -> imap_client::ImapSession& { return source->session; },
            [this](const std::optional<std::string>& folder, std::string_view cause) {
                // reconnect_session does the counting and enforces the limit on source; this
                // wrapper only keeps the text of a refusal and passes the result on unchanged.
                auto reconnected = local_export::reconnect_session(*source, folder, cause);
                if (!reconnected.ok())
                    refused.push_back(reconnected.error().message);
                return reconnected;
            } };
    }
};

TEST(VerifyLocalCopy, ACutDuringTheCheckIsReconnectedWithinTheExportsLimit)
{
    auto* server = test::shared_dovecot();
    ASSERT_NE(server, nullptr);
    std::vector<ExportFolderSummary> records;
    for (const auto* name : { "Cuts/One", "Cuts/Two", "Cuts/Three", "Cuts/Four" }) {
        seed_folder(*server, name, 4);
        // UIDs 3 and 4 of each folder are unsaved, so every row should show 2 present and 2
        // missing whatever happens to the connection.
        records.push_back(folder_record(name, uids(1, 4), uids(1, 2)));
    }
    test::ScratchDir scratch;

    // Cut inside the answer of the first envelope: the folder is opened again
    // on a new connection and the envelope read there.
    {
        // The command is forwarded and 20 bytes of the answer pass before the cut. The rule fires
        // once by default, so the repeated request gets through on the second connection.
        test::CuttingProxy proxy(server->port(), { { .client_sends = "ENVELOPE", .after_server_bytes = 20 } });
        CutConnection cut(*server, proxy.port(), 0);
        ASSERT_TRUE(cut.source);
        LocalCopyCheckInput input { cut.connection(), { records[0] }, {}, {}, 0, export_files::ExportFormat::eml,
            scratch.path(), nullptr };
        auto summary = verify_local_copy(input);
        EXPECT_EQ(proxy.cuts(), 1);
        EXPECT_EQ(cut.source->reconnects, 1u);
        ASSERT_EQ(summary.folders[0].missing_items.size(), 2u);
        EXPECT_EQ(summary.folders[0].missing_items[0].subject, "Cuts/One 3");
        EXPECT_EQ(summary.folders[0].missing_items[1].subject, "Cuts/One 4");
        // An answer that breaks off must not be taken for a message deleted at the provider.
        EXPECT_EQ(summary.folders[0].gone_during_run, 0u);
        EXPECT_TRUE(cut.refused.empty());
    }

    // Every search cut, after the export already used 16 of its 20
    // reconnects: two folders take two reconnects each and are given up, the
    // third's reconnect is refused, and the last folder asks the server
    // nothing. Every folder is then judged by its start and saved UIDs alone.
    {
        // With 100 firings allowed, more than the check can use, no search reaches the server.
        test::CuttingProxy proxy(server->port(), { { .client_sends = "UID SEARCH", .times = 100 } });
        CutConnection cut(*server, proxy.port(), 16);
        ASSERT_TRUE(cut.source);
        LocalCopyCheckInput input { cut.connection(), records, {}, {}, 0, export_files::ExportFormat::eml,
            scratch.path(), nullptr };
        auto summary = verify_local_copy(input);
        EXPECT_EQ(proxy.cuts(), 5);
        EXPECT_EQ(proxy.connections(), 5);
        // The count goes 16, then 18 after the first folder and 20 after the second; the refused
        // attempt still raises it to 21. The first connection and four successful reconnects make
        // the 5 connections, each ended by one cut.
        EXPECT_EQ(cut.source->reconnects, 21u);
        ASSERT_EQ(cut.refused.size(), 1u);
        EXPECT_TRUE(cut.refused[0].starts_with("connection broken: too many reconnects (20), last error: "))
            << cut.refused[0];
        ASSERT_EQ(summary.folders.size(), 4u);
        for (const auto& row : summary.folders) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(row.present, 2u);
            EXPECT_EQ(row.missing, 2u);
            EXPECT_EQ(row.gone_during_run, 0u);
            EXPECT_EQ(row.new_during_run, 0u);
            ASSERT_EQ(row.missing_items.size(), 2u);
            // No envelope could be read, so the missing messages are listed without a subject.
            EXPECT_EQ(row.missing_items[0].subject, "");
        }
        EXPECT_EQ(summary.status, "incomplete");
        EXPECT_FALSE(summary.note);
    }
}

} // namespace
} // namespace qb::verification
