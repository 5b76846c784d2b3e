// Export runs against a scripted server for answers Dovecot never gives: a
// body bigger than announced, a message without a body, envelopes without
// From, a refused size request, structures that cannot be delivered.
#include "export_support.h"
#include "support/loopback.h"
#include "support/mail/fake_imap.h"
#include "support/scratch_dir.h"
#include "util/file_io.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace qb;
using namespace qb::local_export;

namespace {

// A braced reply such as { "* BYE", "{tag} OK" } becomes a JSON array of two strings, one for each
// server line. The match texts are written as regular expressions: parentheses and square brackets
// that belong to the IMAP command are escaped, and one test uses .* for a UID set it does not care
// about.
Json rule(std::string match, Json reply, std::optional<int> times = std::nullopt)
{
    Json entry { { "match", std::move(match) }, { "reply", std::move(reply) } };
    if (times)
        entry["times"] = *times;
    return entry;
}

// Serves both as what the server sends and as what the saved file must hold, so the tests can
// compare whole files. For UID 1 it is 33 + 13 + 2 + 20 = 68 bytes: an announced size of 80 leaves
// room for it, an announced 10 does not.
std::string message(int uid)
{
    return fmt::format("From: Sender {0} <s{0}@example.com>\r\nSubject: m{0}\r\n\r\nBody of message {0}.\r\n", uid);
}

// "* n FETCH (UID n BODY[] {size}" … ")" for each UID, then the tagged OK.
Json bodies(std::vector<int> uids)
{
    Json reply = Json::array();
    for (auto uid : uids) {
        // The same number stands for the sequence number and the UID. That holds because the
        // scripted INBOX has three messages with UIDs 1 to 3.
        reply.push_back(Json { { "text", fmt::format("* {0} FETCH (UID {0} BODY[] ", uid) } });
        reply.push_back(Json { { "literal", { { "text", message(uid) } } } });
        reply.push_back(")");
    }
    // This string does not go through fmt::format, so {tag} reaches the server script as it
    // stands. Inside a format call the braces would have to be doubled.
    reply.push_back("{tag} OK done");
    return reply;
}

// The sizes are passed in, not taken from message(), so that a test can announce less than the
// server then delivers.
Json sizes(std::vector<std::pair<int, std::size_t>> announced)
{
    Json reply = Json::array();
    for (auto [uid, size] : announced)
        reply.push_back(fmt::format("* {0} FETCH (UID {0} RFC822.SIZE {1})", uid, size));
    reply.push_back("{tag} OK done");
    return reply;
}

// The sender is pasted in as raw IMAP syntax: NIL for none, or a list like (("C" NIL "c"
// "example.com")), whose last two strings are mailbox and host. The six NILs after it fill sender,
// reply-to, to, cc, bcc and in-reply-to, which puts the message ID in the tenth and last place of
// the envelope.
std::string envelope(int uid, const std::string& from)
{
    return fmt::format(
        R"(* {0} FETCH (UID {0} ENVELOPE ("Wed, 1 May 2024 10:00:00 +0200" "m{0}" {1} NIL NIL NIL NIL NIL NIL "<m{0}@x>")))",
        uid, from);
}

// A server with INBOX holding UIDs 1 to 3 and the given extra rules, tried
// before the common ones.
Json script(Json extra_rules)
{
    Json rules = Json::array({
        rule("LOGIN ", { "{tag} OK Logged in" }),
        rule("LOGOUT", { "* BYE", "{tag} OK" }),
        rule("LIST ", { R"(* LIST () "/" INBOX)", "{tag} OK" }),
        rule("EXAMINE ", { "* 3 EXISTS", "* OK [UIDVALIDITY 7] ok", "{tag} OK [READ-ONLY] done" }),
        rule("UID SEARCH", { "* SEARCH 1 2 3", "{tag} OK" }),
    });
    // Each insert goes to the very front, so the extras end up reversed: A, B becomes B, A, then
    // the common rules. An extra "UID SEARCH" therefore hides the common one. Among extras, the
    // order matters only when two of them match the same command.
    for (auto& extra : extra_rules)
        rules.insert(rules.begin(), extra);
    return Json { { "greeting", "* OK ready" }, { "rules", rules } };
}

// A missing file gives the same empty string as an empty one, so the tests compare with "" to show
// that a UID was not saved.
std::string eml_of(const std::filesystem::path& parent, int uid)
{
    return read_file(test::only_export_folder(parent) / "INBOX" / (std::to_string(uid) + ".eml")).value_or("");
}

// Counts commands that contain the text anywhere, not whole commands. Counting "LOGIN " gives the
// number of logins and so shows whether a run opened a second connection.
std::size_t sent_count(const test::FakeImap& server, std::string_view part)
{
    auto commands = server.commands();
    return static_cast<std::size_t>(std::count_if(commands.begin(), commands.end(),
        [&](const std::string& command) { return command.find(part) != std::string::npos; }));
}

} // namespace

// The two bundled messages take 136 bytes where 20 were announced. They must still be kept, and
// UID 3, which the bundle reply leaves out, must arrive through its own single request. That gives
// the expected count of 2 in 1 bundle and 1 alone.
TEST(ExportFakeServer, ABundleBiggerThanAnnouncedSwitchesBundlesOffForTheFolder)
{
    auto server = test::FakeImap::start(script(Json::array({
        rule("UID FETCH 1:3 \\(UID RFC822.SIZE\\)", sizes({ { 1, 10 }, { 2, 10 }, { 3, 10 } })),
        rule("UID FETCH 1:3 \\(UID BODY.PEEK\\[\\]\\)", bodies({ 1, 2 })),
        rule("UID FETCH 3 BODY.PEEK\\[\\]", bodies({ 3 })),
    })));
    ASSERT_TRUE(server.ok()) << server.error().message;
    test::ScratchDir parent;
    auto account = test::loopback_account("ann", "secret", server->port(), server->host());
    auto run = test::run_export(test::export_job(account, parent.path(), "eml"));
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error().message;
    EXPECT_TRUE(test::contains_line(run.progress.debug_log, "are bigger than the server announced"));
    EXPECT_TRUE(test::contains_line(run.progress.debug_log, "Fetched 2 messages in 1 bundles and 1 one at a time"));
    for (int uid : { 1, 2, 3 })
        EXPECT_EQ(eml_of(parent.path(), uid), message(uid));
}

// UID 2 is absent from the bundle and then comes back from its single request without a BODY[]
// item. One such message must cost only a warning: the run still succeeds and both neighbours are
// saved.
TEST(ExportFakeServer, AMessageWithoutBodyIsSkippedWithAWarning)
{
    auto server = test::FakeImap::start(script(Json::array({
        rule("UID FETCH 1:3 \\(UID RFC822.SIZE\\)", sizes({ { 1, 80 }, { 2, 80 }, { 3, 80 } })),
        rule("UID FETCH 1:3 \\(UID BODY.PEEK\\[\\]\\)", bodies({ 1, 3 })),
        rule("UID FETCH 2 BODY.PEEK\\[\\]", { "* 2 FETCH (UID 2)", "{tag} OK done" }),
    })));
    ASSERT_TRUE(server.ok()) << server.error().message;
    test::ScratchDir parent;
    auto account = test::loopback_account("ann", "secret", server->port(), server->host());
    auto run = test::run_export(test::export_job(account, parent.path(), "eml"));
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error().message;
    // Comparing the whole list also proves that there is no second warning, neither for UIDs 1 and
    // 3 nor a repeated one for UID 2.
    EXPECT_EQ(run.progress.warnings,
        std::vector<std::string> { "Folder \"INBOX\": a message could not be read and was skipped (UID 2)." });
    EXPECT_TRUE(
        test::contains_line(run.progress.debug_log, "WARN: Failed to fetch UID 2 in INBOX: Message UID 2 has no body"));
    EXPECT_EQ(eml_of(parent.path(), 1), message(1));
    EXPECT_EQ(eml_of(parent.path(), 2), "");
    EXPECT_EQ(eml_of(parent.path(), 3), message(3));
}

// A tagged NO refuses the command but leaves the connection usable, so the run can go on with one
// request per UID. No rule for a bundled body request is scripted here.
TEST(ExportFakeServer, ARefusedSizeRequestFallsBackToSingleFetches)
{
    auto server = test::FakeImap::start(script(Json::array({
        rule("UID FETCH 1:3 \\(UID RFC822.SIZE\\)", { "{tag} NO sizes unavailable" }),
        rule("UID FETCH 1 BODY.PEEK\\[\\]", bodies({ 1 })),
        rule("UID FETCH 2 BODY.PEEK\\[\\]", bodies({ 2 })),
        rule("UID FETCH 3 BODY.PEEK\\[\\]", bodies({ 3 })),
    })));
    ASSERT_TRUE(server.ok()) << server.error().message;
    test::ScratchDir parent;
    auto account = test::loopback_account("ann", "secret", server->port(), server->host());
    auto run = test::run_export(test::export_job(account, parent.path(), "eml"));
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error().message;
    EXPECT_TRUE(test::contains_line(run.progress.debug_log,
        "WARN: Fetching in bundles failed for the sizes of messages (Failed to fetch the sizes of UID 1:3: No "
        "Response: "
        "sizes unavailable) in INBOX"));
    EXPECT_TRUE(test::contains_line(run.progress.debug_log, "Fetched 0 messages in 0 bundles and 3 one at a time"));
    // One request in total shows that the refused command is not tried again for the later
    // messages.
    EXPECT_EQ(sent_count(*server, "RFC822.SIZE"), 1u);
    for (int uid : { 1, 2, 3 })
        EXPECT_EQ(eml_of(parent.path(), uid), message(uid));
}

// Covers three answers in one MBOX run: UID 1 gets no envelope at all, UID 2 an envelope whose
// sender is NIL, and UID 3 a complete one. UID 1 is also scripted to come back empty when its
// envelope is requested alone.
TEST(ExportFakeServer, EnvelopesWithoutFromGiveThePlaceholderSender)
{
    auto server = test::FakeImap::start(script(Json::array({
        rule("UID FETCH 1:3 \\(UID RFC822.SIZE\\)", sizes({ { 1, 80 }, { 2, 80 }, { 3, 80 } })),
        rule("UID FETCH 1:3 \\(UID BODY.PEEK\\[\\]\\)", bodies({ 1, 2, 3 })),
        rule("UID FETCH 1:3 \\(UID ENVELOPE\\)",
            { "* 1 FETCH (UID 1)", envelope(2, "NIL"), envelope(3, R"((("C" NIL "c" "example.com")))"), "{tag} OK" }),
        rule("UID FETCH 1 ENVELOPE", { "* 1 FETCH (UID 1)", "{tag} OK" }),
    })));
    ASSERT_TRUE(server.ok()) << server.error().message;
    test::ScratchDir parent;
    auto account = test::loopback_account("ann", "secret", server->port(), server->host());
    auto run = test::run_export(test::export_job(account, parent.path(), "mbox"));
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error().message;
    auto mbox = read_file(test::only_export_folder(parent.path()) / "INBOX.mbox").value_or("");
    std::vector<std::string> from_lines;
    for (std::size_t start = 0; start < mbox.size();) {
        auto end = mbox.find('\n', start);
        auto line = mbox.substr(start, end - start);
        // The space matters: the messages' own "From: Sender" header lines have a colon there and
        // are not counted as MBOX separators.
        if (line.starts_with("From "))
            from_lines.push_back(line);
        start = end + 1;
    }
    ASSERT_EQ(from_lines.size(), 3u);
    // Without an envelope there is no scripted date to expect, so only the placeholder address is
    // checked. The next two lines can be compared in full because their date is copied from the
    // envelope.
    EXPECT_TRUE(from_lines[0].starts_with("From MAILER-DAEMON@unknown.invalid ")) << from_lines[0];
    EXPECT_EQ(from_lines[1], "From MAILER-DAEMON@unknown.invalid Wed, 1 May 2024 10:00:00 +0200");
    EXPECT_EQ(from_lines[2], "From c@example.com Wed, 1 May 2024 10:00:00 +0200");
}

// The structure reply stops in the middle of a word and the connection closes, for whatever UIDs
// are asked, so asking again cannot help. The run must then find attachments by a header search.
// The extra search rule answers 1 and 3, which is why UID 2 must have no file.
TEST(ExportFakeServer, StructuresTheServerCannotDeliverFallBackToHeaderTests)
{
    auto server = test::FakeImap::start(script(Json::array({
        rule("UID SEARCH", { "* SEARCH 1 3", "{tag} OK" }),
        rule("UID FETCH .* \\(UID BODYSTRUCTURE\\)",
            { Json { { "text", "* 1 FETCH (UID 1 BODYSTR" } }, Json { { "close", true } } }),
        rule("UID FETCH 1,3 \\(UID RFC822.SIZE\\)", sizes({ { 1, 80 }, { 3, 80 } })),
        rule("UID FETCH 1,3 \\(UID BODY.PEEK\\[\\]\\)", bodies({ 1, 3 })),
    })));
    ASSERT_TRUE(server.ok()) << server.error().message;
    test::ScratchDir parent;
    auto account = test::loopback_account("ann", "secret", server->port(), server->host());
    auto job = test::export_job(account, parent.path(), "eml");
    job.search_plan = { "", imap_client::AttachmentMode::with };
    auto run = test::run_export(job);
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error().message;
    EXPECT_TRUE(test::contains_line(run.progress.debug_log,
        "WARN: INBOX: attachment filter by MIME type (server could not deliver BODYSTRUCTURE)"));
    EXPECT_GE(sent_count(*server, "UID SEARCH OR HEADER Content-Disposition attachment"), 1u);
    EXPECT_EQ(eml_of(parent.path(), 1), message(1));
    EXPECT_EQ(eml_of(parent.path(), 2), "");
    EXPECT_EQ(eml_of(parent.path(), 3), message(3));
}

// Only the header search answers 1 and 3; other searches still get 1, 2 and 3 from the common
// rule. A result of 2 messages therefore shows that the header search decided the count. The 2 ×
// 80 = 160 announced bytes round to 0.0 MB.
TEST(ExportFakeServer, ADryRunWhoseStructuresBreakTheConnectionCountsByHeadersOnANewOne)
{
    auto server = test::FakeImap::start(script(Json::array({
        rule("UID SEARCH OR HEADER Content-Disposition attachment", { "* SEARCH 1 3", "{tag} OK" }),
        rule("UID FETCH .* \\(UID BODYSTRUCTURE\\)",
            { Json { { "text", "* 1 FETCH (UID 1 BODYSTR" } }, Json { { "close", true } } }),
        rule("UID FETCH 1,3 \\(RFC822.SIZE\\)", sizes({ { 1, 80 }, { 3, 80 } })),
    })));
    ASSERT_TRUE(server.ok()) << server.error().message;
    test::ScratchDir parent;
    auto account = test::loopback_account("ann", "secret", server->port(), server->host());
    auto job = test::export_job(account, parent.path(), "eml");
    job.search_plan = { "", imap_client::AttachmentMode::with };
    job.dry_run = true;
    auto run = test::run_export(job);
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error().message;
    // The first login belongs to the connection that the structure reply closed, the second to the
    // one that replaced it.
    EXPECT_EQ(sent_count(*server, "LOGIN "), 2u);
    EXPECT_TRUE(test::contains_line(run.progress.log_lines,
        "Dry run finished: 2 messages, 0.0 MB in 1 folders would be saved to " + job.folder_path
            + ". Nothing was downloaded."))
        << to_json_text(Json(run.progress.log_lines));
}

TEST(ExportBlockingJob, RecordsAnErrorAndFinishesTheJob)
{
    std::uint16_t closed_port = 0;
    {
        // The listener lives only inside this block while its port number outlives it, so the job
        // below dials a port that this test no longer listens on.
        auto listener = test::listen_on_loopback(1);
        closed_port = listener.port;
    }
    test::ScratchDir parent;
    auto job = test::export_job(test::loopback_account("ann", "secret", closed_port), parent.path(), "eml");
    jobs::JobState state(true);
    local_export_blocking_job(job, state);
    auto progress = state.progress.copy();
    EXPECT_FALSE(state.running.load());
    EXPECT_TRUE(progress.finished);
    ASSERT_EQ(progress.errors.size(), 1u);
    // The check below reads the second line from the end, so the list must be long enough before
    // it is indexed.
    ASSERT_GE(progress.log_lines.size(), 3u);
    EXPECT_EQ(progress.log_lines[progress.log_lines.size() - 2], "ERROR: " + progress.errors[0]);
    EXPECT_EQ(progress.log_lines.back(), "Job completed with errors.");
    EXPECT_EQ(progress.log_lines.front(), "Connecting to 127.0.0.1 ...");
    // The error text is shown in the log as well, so the account's password must not appear in it.
    EXPECT_EQ(progress.errors[0].find("secret"), std::string::npos);
}

TEST(ExportBlockingJob, ASuccessfulRunFinishesWithoutErrors)
{
    // A SEARCH reply without numbers means that nothing matched. No fetch rules are needed, and
    // the run must count as a success with 0 messages and still name its export folder.
    auto server = test::FakeImap::start(script(Json::array({
        rule("UID SEARCH", { "* SEARCH", "{tag} OK" }),
    })));
    ASSERT_TRUE(server.ok()) << server.error().message;
    test::ScratchDir parent;
    jobs::JobState state(true);
    local_export_blocking_job(test::export_job(test::loopback_account("ann", "secret", server->port(), server->host()),
                                  parent.path(), "mbox"),
        state);
    auto progress = state.progress.copy();
    EXPECT_FALSE(state.running.load());
    EXPECT_TRUE(progress.finished);
    EXPECT_TRUE(progress.errors.empty());
    ASSERT_FALSE(progress.log_lines.empty());
    EXPECT_TRUE(progress.log_lines.back().starts_with("Job completed successfully. 0 messages saved to "));
    EXPECT_EQ(progress.output_dir, test::only_export_folder(parent.path()).string());
}
