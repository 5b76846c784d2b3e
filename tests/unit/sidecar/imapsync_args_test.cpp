/*
 * The tests pin the exact imapsync command line built from two accounts and the job options,
 * including the order of its arguments. Building TLS arguments also writes a CA file below
 * `XDG_DATA_HOME`, so the fixture points that variable at a scratch folder and derives the
 * expected paths from it. Separate tables cover the trimming of the destination prefix and the
 * check that refuses arguments which would change the source mailbox. The last tests cover the
 * extra pass for Gmail's All Mail folder, which has its own search and folder mapping.
 */
#include "sidecar/ca_file.h"
#include "sidecar/imapsync_args.h"

#include "support/environment.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

namespace qb::sidecar {
namespace {

using Args = std::vector<std::string>;

imap_client::AccountConfig account(std::string host, std::uint16_t port, std::string encryption, std::string user)
{
    imap_client::AccountConfig config;
    // Must come before `user` is moved into `username` below, since its content is unspecified
    // after the move.
    config.email = user + "@example.org";
    config.imap_host = std::move(host);
    config.imap_port = port;
    config.encryption = std::move(encryption);
    config.username = std::move(user);
    config.password = "secret";
    return config;
}

// Arguments are checked against a data folder of the test's own.
class ImapsyncArgsTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared: the folder must exist before `xdg`
    // and `app` use its path, and `app` before `tmpdir` and `ca`.
    test::ScratchDir data;
    test::ScopedEnv xdg { "XDG_DATA_HOME", data.path().string() };
    std::string app = (data.path() / "com.quillbox.app").string();
    std::string tmpdir = app + "/imapsync-tmp";
    std::string ca = "SSL_ca_file=" + app + "/cacert.pem";
};

TEST_F(ImapsyncArgsTest, FullMailboxCopyOverTlsAndStarttls)
{
    jobs::JobOptions options;
    // A full copy overrides the folder list: INBOX is included below, yet the expected arguments
    // hold no `--folder`.
    options.full_mailbox_copy = true;
    options.include_folders = { "INBOX" };
    auto args = build_imapsync_args(
        account("imap.source.org", 993, "SSL/TLS", "alice"), account("mail.dest.org", 143, "STARTTLS", "bob"), options);
    // The encryption text selects the flag for each side: "SSL/TLS" gives `--ssl1`, "STARTTLS"
    // gives `--tls2`. Both sides get the same four `--sslargs` pairs, with their own host name in
    // two of them.
    Args expected { "--host1", "imap.source.org", "--port1", "993", "--user1", "alice", "--ssl1", "--sslargs1",
        "SSL_verify_mode=1", "--sslargs1", "SSL_verifycn_name=imap.source.org", "--sslargs1",
        "SSL_hostname=imap.source.org", "--sslargs1", ca, "--host2", "mail.dest.org", "--port2", "143", "--user2",
        "bob", "--tls2", "--sslargs2", "SSL_verify_mode=1", "--sslargs2", "SSL_verifycn_name=mail.dest.org",
        "--sslargs2", "SSL_hostname=mail.dest.org", "--sslargs2", ca, "--nofoldersizes", "--nofoldersizesatend",
        "--useuid", "--timeout1", "120", "--timeout2", "120", "--nolog", "--tmpdir", tmpdir };
    EXPECT_EQ(args, expected);
    EXPECT_EQ(test::read_text(app + "/cacert.pem"), held_ca_collection());
    // Command lines can be read from the process list, so neither account's password may appear
    // among the arguments.
    EXPECT_EQ(std::ranges::count(args, "secret"), 0);
}

TEST_F(ImapsyncArgsTest, EveryOptionInTableOrder)
{
    jobs::JobOptions options;
    // Blanks, slashes and the final dot are stripped from the ends while the inner slash stays,
    // which gives "Archiv/2024" after `--subfolder2`.
    options.destination_folder_prefix = " /Archiv/2024./ ";
    options.automap_common_folders = true;
    options.include_folders = { "INBOX", "Sent" };
    options.exclude_folders = { "^Trash$" };
    options.skip_spam_junk_trash = true;
    // 4194304 * 1024 = 4294967296, one more than 32 bits can hold, so the product has to be
    // computed in 64 bits.
    options.max_transfer_rate_kbps = 4194304;
    // A zero that was set is still written out as "0"; it is not treated as an absent option.
    options.max_messages_per_second = 0;
    options.date_filter_after = "2024-01-01";
    options.dry_run = options.just_folder_sizes = options.just_create_folders = true;
    options.check_destination_duplicates = options.avoid_duplicates = true;
    // The blanks around the host are passed on unchanged, and the lower-case "ssl/tls" produces no
    // `--ssl1`.
    auto source = account(" h1 ", 143, "ssl/tls", "a");
    auto destination = account("h2", 993, "SSL/TLS", "b");
    // Skipping the check removes the `--sslargs2` pairs but keeps `--ssl2`, so the connection is
    // still encrypted.
    destination.skip_cert_check = true;
    destination.auth_method = "oauth2";
    // For an OAuth account this field holds the path of a token file, which is passed on as it is,
    // together with the XOAUTH2 mechanism.
    destination.oauth_access_token = "/run/token-file";
    Args expected { "--host1", " h1 ", "--port1", "143", "--user1", "a", "--host2", "h2", "--port2", "993", "--user2",
        "b", "--oauthaccesstoken2", "/run/token-file", "--authmech2", "XOAUTH2", "--ssl2", "--subfolder2",
        "Archiv/2024", "--folder", "INBOX", "--folder", "Sent", "--exclude", "^Trash$", "--exclude",
        "Spam|Junk|Trash|Deleted", "--maxbytespersecond", "4294967296", "--maxmessagespersecond", "0", "--search",
        "SENTSINCE 1-Jan-2024", "--dry", "--justfoldersizes", "--justfolders", "--skipcrossduplicates",
        "--nofoldersizes", "--nofoldersizesatend", "--useheader", "Message-Id", "--skipsize", "--addheader",
        "--syncduplicates", "--timeout1", "120", "--timeout2", "120", "--nolog", "--tmpdir", tmpdir };
    EXPECT_EQ(build_imapsync_args(source, destination, options), expected);
}

TEST_F(ImapsyncArgsTest, CaFileIsRewrittenWhenItDiffers)
{
    // An existing CA file is not accepted just because it is there: its content has to match the
    // held collection, or it is replaced.
    test::write_text(app + "/cacert.pem", "planted");
    Args args;
    imapsync_tls_args(args, account("h", 993, "SSL/TLS", "a"), "1");
    EXPECT_EQ(args.back(), ca);
    EXPECT_EQ(test::read_text(app + "/cacert.pem"), held_ca_collection());
}

TEST_F(ImapsyncArgsTest, NoCaPairWhenTheCaFileCannotBeWritten)
{
    // A plain file at this path keeps the application folder from being created, so the CA file
    // has nowhere to go. Only the `SSL_ca_file` pair is dropped; certificate and host name checks
    // stay in the arguments.
    test::write_text(app, "a file where the application folder belongs");
    Args args;
    imapsync_tls_args(args, account("h", 993, "SSL/TLS", "a"), "2");
    EXPECT_EQ(args,
        (Args {
            "--sslargs2", "SSL_verify_mode=1", "--sslargs2", "SSL_verifycn_name=h", "--sslargs2", "SSL_hostname=h" }));
}

TEST(TrimFolderName, Table)
{
    // A prefix with nothing left after trimming counts as no prefix, so "/" and blanks give
    // `nullopt` rather than an empty string.
    struct Case {
        std::optional<std::string> prefix;
        std::optional<std::string> trimmed;
    } cases[] = {
        { std::nullopt, std::nullopt },
        { " /Archiv/2024./ ", "Archiv/2024" },
        { "/", std::nullopt },
        { "  ", std::nullopt },
        { "a/b", "a/b" },
    };
    for (const auto& c : cases) {
        jobs::JobOptions options;
        options.destination_folder_prefix = c.prefix;
        EXPECT_EQ(trim_folder_name(options), c.trimmed);
    }
}

TEST(SourceSafe, Table)
{
    // Some flags are refused by prefix and others only as a whole: `--delete1emptyfolders` falls
    // under `--delete1`, while `--reverse-order` passes although `--reverse` does not. Control
    // characters are judged per code point, not per byte: "ā" is C4 81 in UTF-8 and passes despite
    // its 81 byte, whereas C2 85 encodes the control character U+0085 and is refused.
    struct Case {
        std::string arg;
        std::string error; // empty: accepted
    } cases[] = {
        { "INBOX", "" },
        { "ā Entwürfe", "" },
        { "--reverse-order", "" },
        { "line\nfeed", "Source-safe violation: an imapsync argument contains a control character." },
        { "tab\t", "Source-safe violation: an imapsync argument contains a control character." },
        { "del\x7f", "Source-safe violation: an imapsync argument contains a control character." },
        { "next line \xc2\x85", "Source-safe violation: an imapsync argument contains a control character." },
        { "--syncflagsbackx",
            "Source-safe violation: forbidden flag '--syncflagsbackx' detected (matches prefix '--syncflagsback'). "
            "This flag would modify the source mailbox and is not allowed." },
        { "--move1",
            "Source-safe violation: forbidden flag '--move1' detected (matches prefix '--move1'). This flag would "
            "modify the source mailbox and is not allowed." },
        { "--delete1emptyfolders",
            "Source-safe violation: forbidden flag '--delete1emptyfolders' detected (matches prefix '--delete1'). "
            "This flag would modify the source mailbox and is not allowed." },
        { "--reverse",
            "Source-safe violation: forbidden flag '--reverse' detected. This flag would modify the source mailbox "
            "and is not allowed." },
        { "--delete",
            "Source-safe violation: forbidden flag '--delete' detected. This flag would modify the source mailbox and "
            "is not allowed." },
        { "--expunge",
            "Source-safe violation: forbidden flag '--expunge' detected. This flag would modify the source mailbox "
            "and is not allowed." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        // The tested text stands where a folder name belongs, so a forbidden flag is refused even
        // in the place of another option's value.
        auto checked = check_source_safe({ "--folder", c.arg });
        EXPECT_EQ(checked.ok() ? "" : checked.error().message, c.error);
    }
}

TEST_F(ImapsyncArgsTest, GmailPassCopiesUnlabelledMailIntoTheArchiveFolder)
{
    jobs::JobOptions options;
    options.full_mailbox_copy = true;
    // This pass names its single folder itself, so neither this exclusion nor the spam one below
    // shows up in the expected arguments.
    options.exclude_folders = { "^x$" };
    options.skip_spam_junk_trash = true;
    options.date_filter_after = "2024-01-01";
    // The prefix goes into the `--f1f2` mapping as "Archiv/Gmail Archive" here, not into a
    // `--subfolder2` argument.
    options.destination_folder_prefix = "/Archiv/";
    auto source = account("imap.gmail.com", 993, "", "a");
    auto destination = account("h2", 143, "", "b");
    auto args = gmail_archive_args("[Gmail]/All Mail", source, destination, options);
    ASSERT_TRUE(args.has_value());
    Args expected { "--host1", "imap.gmail.com", "--port1", "993", "--user1", "a", "--host2", "h2", "--port2", "143",
        "--user2", "b", "--folder", "[Gmail]/All Mail", "--search",
        R"(SENTSINCE 1-Jan-2024 X-GM-RAW "has:nouserlabels -in:inbox -in:sent -in:drafts -in:chats -in:spam -in:trash")",
        "--nofoldersizes", "--nofoldersizesatend", "--useuid", "--timeout1", "120", "--timeout2", "120", "--nolog",
        "--tmpdir", tmpdir, "--f1f2", "[Gmail]/All Mail=Archiv/Gmail Archive" };
    EXPECT_EQ(*args, expected);

    options.date_filter_after.reset();
    // A lone slash trims to nothing, so the mapping's target becomes "Gmail Archive" without a
    // leading separator.
    options.destination_folder_prefix = "/";
    args = gmail_archive_args("[Gmail]/All Mail", source, destination, options);
    auto search = std::ranges::find(*args, "--search");
    // Has to stop the test when the flag is absent, because the next check dereferences the
    // element after it.
    ASSERT_NE(search, args->end());
    EXPECT_EQ(
        *(search + 1), R"(X-GM-RAW "has:nouserlabels -in:inbox -in:sent -in:drafts -in:chats -in:spam -in:trash")");
    EXPECT_EQ(args->back(), "[Gmail]/All Mail=Gmail Archive");
    // Without a known All Mail folder there is nothing to copy from, and the pass is left out
    // altogether.
    EXPECT_FALSE(gmail_archive_args(std::nullopt, source, destination, options).has_value());
}

TEST(GmailArchiveSearch, OneEntryForTheAllMailFolder)
{
    EXPECT_TRUE(gmail_archive_search("LARGER 0", std::nullopt).empty());
    // The job's own criteria come first and the Gmail part is appended, so both restrict the same
    // search.
    auto search = gmail_archive_search("LARGER 0", "[Gmail]/All Mail");
    ASSERT_EQ(search.size(), 1u);
    EXPECT_TRUE(search.at("[Gmail]/All Mail").starts_with("LARGER 0 X-GM-RAW"));
}

} // namespace
} // namespace qb::sidecar
