// Whole export runs against a private Dovecot: byte-identical EML and MBOX
// copies, manifests that sha256sum agrees with, incremental reruns, a
// renumbered folder, a stop request, and a source whose flags never change.
#include "export_files/export_paths.h"
#include "export_files/folder_map.h"
#include "export_files/manifest.h"
#include "export_files/mbox_files.h"
#include "export_support.h"
#include "imap_client/folders.h"
#include "runtime/process.h"
#include "support/mail/dovecot.h"
#include "support/scratch_dir.h"
#include "support/wait.h"
#include "util/base64.h"
#include "util/file_io.h"
#include "util/imap_utf7.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include <thread>

using namespace qb;
using namespace qb::local_export;
using namespace qb::export_files;

namespace {

// The tests share one server, started once for the suite. Each test has a user of its own, so the
// messages, flags and UIDVALIDITY changes of one test do not reach another.
class ExportDovecot : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::vector<test::MailUser> users;
        for (const char* name : { "eml", "mbox", "renumbered", "unreadable", "stopped", "dry" })
            users.push_back({ name, std::string(name) + "-secret" });
        auto started = test::Dovecot::start(users);
        ASSERT_TRUE(started.ok()) << started.error().message;
        s_server = new test::Dovecot(std::move(*started));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    imap_client::AccountConfig account(const std::string& user) const
    {
        return test::loopback_account(user, s_server->password(user), s_server->port());
    }

    // A generated mailbox over several folders, small and large messages.
    void seed(const std::string& user, std::uint64_t seed_value, std::size_t count)
    {
        // Calling this again for the same user adds messages to those already there; the EML test
        // uses that for its third run.
        test::MailboxSpec spec;
        // The folder list has a nested name and one with a non-ASCII letter. Their directories on
        // disk need not carry the same names, which is why the checks look them up in the folder
        // map.
        spec.generated = test::GeneratedMessages { .seed = seed_value,
            .count = count,
            .folders = { "INBOX", "Archive/2023", "Entwürfe", "Sent" },
            .min_size = 800,
            .max_size = 300 * 1024 };
        auto seeded = s_server->seed(user, spec);
        ASSERT_TRUE(seeded.ok()) << seeded.error().message;
    }

    static test::Dovecot* s_server;
};

test::Dovecot* ExportDovecot::s_server = nullptr;

// Two body lines begin with "From ", the first directly after the blank line that ends the
// headers. The "From:" header is no such case, as a colon follows the word.
const std::string from_line_message = "From: Sender <s@example.com>\r\nSubject: From lines\r\n\r\n"
                                      "From the first body line\r\nmiddle\r\nFrom here\r\n";

// The tool prints 64 hex digits before the file name. A failure gives an empty string, which
// equals no recorded hash, so the comparison fails too.
std::string sha256sum_of(const std::filesystem::path& file)
{
    auto captured = runtime::run_capture({ .argv = { "sha256sum", file.string() } }, test::wait_limit);
    if (!captured.ok() || !captured->status.success())
        return "";
    return captured->out.substr(0, 64);
}

// Every EML file of the export equals the server's BODY.PEEK[] bytes, every
// server message has its file, and the manifest's hashes are sha256sum's.
void expect_eml_copy(const std::filesystem::path& export_folder, const test::ServerMailbox& server)
{
    auto assignment = load_folder_map(export_folder, {}, UnreadableMap::leave_in_place);
    auto manifest_text = read_file(export_folder / ".manifest.json");
    ASSERT_TRUE(manifest_text.ok());
    auto manifest = parse_manifest(*manifest_text);
    ASSERT_TRUE(manifest.ok()) << manifest.error().message;
    std::size_t expected_total = 0;
    // Walks the server's folders, not the exported ones, so a folder or message missing from the
    // copy is noticed. A folder without an entry in the map makes at() throw.
    for (const auto& [folder, messages] : server) {
        SCOPED_TRACE(folder);
        auto directory = export_folder / assignment.folder_directories.at(folder);
        for (const auto& [uid, body] : messages) {
            auto file = directory / (std::to_string(uid) + ".eml");
            auto saved = read_file(file);
            ASSERT_TRUE(saved.ok()) << file;
            EXPECT_TRUE(*saved == body) << file;
        }
        expected_total += messages.size();
    }
    // The loop above finds missing messages; this equality also finds surplus ones in the
    // manifest.
    EXPECT_EQ(manifest->total_messages, expected_total);
    for (const auto& folder : manifest->folders) {
        auto directory = export_folder / assignment.folder_directories.at(folder.name);
        // Starts one sha256sum process per message, so the mailboxes given to this check should
        // stay small.
        for (const auto& entry : folder.entries)
            EXPECT_EQ(entry.sha256, sha256sum_of(directory / (std::to_string(entry.uid) + ".eml")))
                << folder.name << " " << entry.uid;
    }
    // Recomputed in a copy, since the call replaces the hash that it is to be compared with.
    auto hashed = *manifest;
    compute_manifest_hash(hashed);
    EXPECT_EQ(hashed.manifest_hash, manifest->manifest_hash);
}

// Python's mailbox module reads every MBOX record back as the server's
// message, quoted as mboxo quotes body lines beginning with "From ".
constexpr const char* mbox_reader = R"PY(
import base64, json, mailbox, sys
box = mailbox.mbox(sys.argv[1], create=False)
print(json.dumps([base64.b64encode(box.get_bytes(key)).decode() for key in box.iterkeys()]))
)PY";

// Each record travels as base64 inside a JSON list, because mail may hold bytes that JSON text
// cannot carry. With create=False a missing file is an error of the script and not an empty
// mailbox.
std::vector<std::string> read_mbox_with_python(const std::filesystem::path& mbox)
{
    auto captured = runtime::run_capture({ .argv = { "python3", "-c", mbox_reader, mbox.string() } }, test::wait_limit);
    EXPECT_TRUE(captured.ok() && captured->status.success());
    std::vector<std::string> out;
    if (!captured.ok())
        return out;
    auto json = parse_json(captured->out);
    if (!json.ok())
        return out;
    for (const auto& item : *json) {
        auto decoded = base64::decode(item.get<std::string>());
        // A record that cannot be decoded becomes an empty string instead of being dropped, so the
        // number and positions of the others stay right.
        out.push_back(decoded ? std::string(decoded->begin(), decoded->end()) : std::string());
    }
    return out;
}

} // namespace

TEST_F(ExportDovecot, EmlCopyIsByteIdenticalAndRerunsFetchOnlyWhatIsNew)
{
    seed("eml", 11, 60);
    auto source = account("eml");
    // Makes 61 messages with the 60 generated ones, the number that the log lines and the fetch
    // count below expect.
    ASSERT_TRUE(test::append_message(source, "INBOX", from_line_message).ok());
    auto flags_before = test::read_server_flags(source);
    ASSERT_TRUE(flags_before.ok());
    test::ScratchDir parent;
    auto job = test::export_job(source, parent.path(), "eml");

    auto first = test::run_export(job);
    ASSERT_TRUE(first.outcome.ok()) << first.outcome.error().message;
    auto server = test::read_server_mailbox(source);
    ASSERT_TRUE(server.ok());
    auto export_folder = test::only_export_folder(parent.path());
    expect_eml_copy(export_folder, *server);
    EXPECT_EQ(test::fetched_bodies(first.progress), 61);
    EXPECT_TRUE(first.progress.errors.empty());
    EXPECT_TRUE(test::contains_line(first.progress.log_lines, "Job completed successfully. 61 messages saved to"));
    EXPECT_TRUE(test::contains_line(first.progress.log_lines,
        "Check: 61 of 61 messages in the copy, 0 missing, 0 new during the run; 61 of 61 files verified by SHA-256 — "
        "complete"));
    ASSERT_TRUE(first.progress.verification);
    EXPECT_EQ(first.progress.verification->status, "complete");
    EXPECT_FALSE(first.progress.verification->report_path.empty());

    auto second = test::run_export(job);
    ASSERT_TRUE(second.outcome.ok()) << second.outcome.error().message;
    // The second run over an unchanged mailbox must get by without fetching a single body, and it
    // must continue in the same export folder.
    EXPECT_EQ(test::fetched_bodies(second.progress), 0);
    EXPECT_EQ(test::only_export_folder(parent.path()), export_folder);

    seed("eml", 12, 10);
    // Read again because the ten added messages bring flags of their own, which the earlier
    // snapshot lacks.
    flags_before = test::read_server_flags(source);
    auto third = test::run_export(job);
    ASSERT_TRUE(third.outcome.ok()) << third.outcome.error().message;
    EXPECT_EQ(test::fetched_bodies(third.progress), 10);
    server = test::read_server_mailbox(source);
    ASSERT_TRUE(server.ok());
    expect_eml_copy(export_folder, *server);

    // A failed read becomes an empty value here and so shows up as a difference from the snapshot.
    EXPECT_EQ(test::read_server_flags(source).value_or({}), *flags_before);
}

TEST_F(ExportDovecot, MboxCopyReadsBackInPythonAndRerunsFetchNothing)
{
    seed("mbox", 21, 40);
    auto source = account("mbox");
    ASSERT_TRUE(test::append_message(source, "INBOX", from_line_message).ok());
    auto flags_before = test::read_server_flags(source);
    ASSERT_TRUE(flags_before.ok());
    test::ScratchDir parent;
    auto job = test::export_job(source, parent.path(), "mbox");

    auto first = test::run_export(job);
    ASSERT_TRUE(first.outcome.ok()) << first.outcome.error().message;
    auto export_folder = test::only_export_folder(parent.path());
    auto server = test::read_server_mailbox(source);
    ASSERT_TRUE(server.ok());
    auto assignment = load_folder_map(export_folder, {}, UnreadableMap::leave_in_place);
    bool saw_from_line = false;
    for (const auto& [folder, messages] : *server) {
        SCOPED_TRACE(folder);
        // There is nothing to compare for an empty folder, and the Python reader would fail if no
        // MBOX file had been made for it.
        if (messages.empty())
            continue;
        auto records = read_mbox_with_python(mbox_path_for_folder(assignment, export_folder, folder));
        ASSERT_EQ(records.size(), messages.size());
        // Records and messages are paired by position, so this also checks that the MBOX file
        // keeps the order of the server's messages.
        std::size_t index = 0;
        for (const auto& [uid, body] : messages) {
            auto expected = quote_for_mbox(body).text;
            const auto& read = records[index++];
            // Makes sure the record is long enough for the two checks that follow: its beginning
            // must equal the quoted message, and whatever is left over may consist of line breaks
            // only.
            ASSERT_GE(read.size(), expected.size()) << uid;
            // The reader keeps the separator line after the message.
            EXPECT_TRUE(read.substr(0, expected.size()) == expected) << uid;
            EXPECT_EQ(read.find_first_not_of("\r\n", expected.size()), std::string::npos) << uid;
            // The expected text comes from the program's own quoting function, so a function that
            // quoted nothing would still match above. This looks for the literal ">From " line and
            // proves that the quoting took place.
            saw_from_line = saw_from_line || read.find("\r\n\r\n>From the first body line\r\n") != std::string::npos;
        }
    }
    EXPECT_TRUE(saw_from_line);

    auto first_manifest = parse_manifest(read_file(export_folder / ".manifest.json").value_or(""));
    ASSERT_TRUE(first_manifest.ok());
    auto second = test::run_export(job);
    ASSERT_TRUE(second.outcome.ok()) << second.outcome.error().message;
    EXPECT_EQ(test::fetched_bodies(second.progress), 0);
    auto manifest = parse_manifest(read_file(export_folder / ".manifest.json").value_or(""));
    ASSERT_TRUE(manifest.ok());
    // The 40 generated messages and the one appended.
    EXPECT_EQ(manifest->total_messages, 41u);
    // The messages saved before keep the size and hash recorded when they
    // were fetched.
    EXPECT_EQ(manifest->total_bytes, first_manifest->total_bytes);
    EXPECT_EQ(manifest->manifest_hash, first_manifest->manifest_hash);
    for (const auto& folder : manifest->folders) {
        for (const auto& entry : folder.entries)
            EXPECT_GT(entry.size_bytes, 0u) << folder.name << " " << entry.uid;
    }
    EXPECT_EQ(test::read_server_flags(source).value_or({}), *flags_before);
}

TEST_F(ExportDovecot, RenumberedFolderGoesBesideTheOldCopy)
{
    seed("renumbered", 31, 12);
    auto source = account("renumbered");
    test::ScratchDir parent;
    auto job = test::export_job(source, parent.path(), "eml");
    ASSERT_TRUE(test::run_export(job).outcome.ok());
    auto export_folder = test::only_export_folder(parent.path());
    // Counts the directory's entries, bookkeeping files with a leading dot included, to compare
    // the old copy before and after the second run.
    auto inbox_files = std::distance(
        std::filesystem::directory_iterator(export_folder / "INBOX"), std::filesystem::directory_iterator());

    // A new UIDVALIDITY tells an IMAP client that the UIDs it remembers no longer name the same
    // messages, so the saved files must not be matched with the server's numbers any more.
    ASSERT_TRUE(s_server->set_uidvalidity("renumbered", "INBOX", 4242).ok());
    auto second = test::run_export(job);
    ASSERT_TRUE(second.outcome.ok()) << second.outcome.error().message;
    EXPECT_TRUE(test::contains_line(second.progress.log_lines, "was renumbered by the provider (UIDVALIDITY "));
    auto assignment = load_folder_map(export_folder, {}, UnreadableMap::leave_in_place);
    std::string target;
    // The rest of the new folder's name varies, so it is found in the map by its fixed beginning.
    for (const auto& [name, directory] : assignment.folder_directories) {
        if (name.starts_with("INBOX (new from "))
            target = name;
    }
    ASSERT_FALSE(target.empty());
    EXPECT_EQ(
        read_file(export_folder / assignment.folder_directories.at(target) / ".uidvalidity").value_or(""), "4242\n");
    // The old copy stays as it was, with its own numbering, beside the new one.
    EXPECT_EQ(std::distance(
                  std::filesystem::directory_iterator(export_folder / "INBOX"), std::filesystem::directory_iterator()),
        inbox_files + 1); // plus ".renumbered"
    auto server = test::read_server_mailbox(source);
    ASSERT_TRUE(server.ok());
    // The new target has to hold the complete INBOX, not just what arrived after the renumbering.
    for (const auto& [uid, body] : server->at("INBOX"))
        EXPECT_TRUE(read_file(export_folder / assignment.folder_directories.at(target) / (std::to_string(uid) + ".eml"))
                        .value_or("")
            == body);

    // A later run continues into the same target and says so in the debug log only.
    auto third = test::run_export(job);
    ASSERT_TRUE(third.outcome.ok());
    // Zero fetches show that the third run recognised the new target as its own and did not open
    // another one.
    EXPECT_EQ(test::fetched_bodies(third.progress), 0);
    EXPECT_FALSE(test::contains_line(third.progress.log_lines, "was renumbered"));
    EXPECT_TRUE(test::contains_line(third.progress.debug_log, "was renumbered"));
}

TEST_F(ExportDovecot, UnreadableUidvalidityBesideSavedMailTakesTheRenumberedPath)
{
    seed("unreadable", 51, 6);
    auto source = account("unreadable");
    test::ScratchDir parent;
    auto job = test::export_job(source, parent.path(), "eml");
    ASSERT_TRUE(test::run_export(job).outcome.ok());
    auto export_folder = test::only_export_folder(parent.path());
    // The text begins with digits, so a lenient parser would take it for 12. It has to be refused
    // as a whole.
    test::write_text(export_folder / "INBOX" / ".uidvalidity", "12ab");

    auto second = test::run_export(job);
    ASSERT_TRUE(second.outcome.ok()) << second.outcome.error().message;
    EXPECT_TRUE(test::contains_line(second.progress.log_lines, "(UIDVALIDITY unreadable -> "));
    // The mail already saved cannot be trusted to match the numbering now:
    // the folder is saved again beside it.
    auto inbox = test::read_server_mailbox(source).value_or({})["INBOX"];
    // The fetch count equals the size of INBOX alone: the other folders still have a readable
    // UIDVALIDITY and are not saved again.
    EXPECT_EQ(test::fetched_bodies(second.progress), static_cast<long>(inbox.size()));
}

TEST_F(ExportDovecot, StopEndsTheRunInTheMiddleAndTheNextRunCompletes)
{
    seed("stopped", 41, 150);
    auto source = account("stopped");
    test::ScratchDir parent;
    auto job = test::export_job(source, parent.path(), "mbox");
    jobs::JobState state(true);
    auto& progress = state.progress;
    // Set by the export thread and safe to read only after join().
    Result<void> outcome;
    std::thread run([&] { outcome = export_mailbox_locally(job, state); });
    // Stopping after five of 150 messages leaves something saved and much still to do, which the
    // checks on both runs rely on.
    bool under_way = test::eventually(
        [&] { return progress.with([](jobs::JobProgress& p) { return p.processed_messages; }) >= 5; });
    *state.stop_flag = true;
    // The stop flag is set even when the wait above timed out, so the join has an end. The
    // assertions come after it because returning with a joinable thread would end the process.
    run.join();
    ASSERT_TRUE(under_way);
    // A stop by the user is a success with its own closing log line, not an error.
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    auto lines = progress.copy().log_lines;
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("Job stopped by user. ")) << lines.back();

    auto export_folder = test::only_export_folder(parent.path());
    auto manifest = parse_manifest(read_file(export_folder / ".manifest.json").value_or(""));
    ASSERT_TRUE(manifest.ok());
    EXPECT_GE(manifest->total_messages, 5u);
    EXPECT_LT(manifest->total_messages, 150u) << "the run went on to its end";

    auto next = test::run_export(job);
    ASSERT_TRUE(next.outcome.ok()) << next.outcome.error().message;
    // If the stopped run recorded 12 messages, this one fetches exactly 138. A higher count would
    // mean that saved mail was fetched again, a lower one that messages were left out.
    EXPECT_EQ(test::fetched_bodies(next.progress), static_cast<long>(150 - manifest->total_messages));
    // The resumed run lists the messages of the stopped one with their size
    // and hash, as a run that saved everything at once would.
    auto resumed = parse_manifest(read_file(export_folder / ".manifest.json").value_or(""));
    ASSERT_TRUE(resumed.ok());
    EXPECT_EQ(resumed->total_messages, 150u);
    for (const auto& folder : resumed->folders) {
        for (const auto& entry : folder.entries)
            EXPECT_GT(entry.size_bytes, 0u) << folder.name << " " << entry.uid;
    }
}

TEST_F(ExportDovecot, DryRunCountsAndSizesWithoutWritingAnything)
{
    seed("dry", 61, 30);
    auto source = account("dry");
    auto server = test::read_server_mailbox(source);
    ASSERT_TRUE(server.ok());
    // Each case pairs a search plan with a local rule that picks the same messages, so the
    // expected numbers come from the bodies on the server and not from the code being tested.
    struct Case {
        const char* name;
        imap_client::SearchPlan plan;
        std::function<bool(const std::string&)> keep;
    };
    // An empty plan selects everything. LARGER is strict in IMAP, so a message of exactly 2000
    // bytes is left out by the server and by the comparison alike.
    const Case cases[] = {
        { "everything, by the folder sizes", {}, [](const std::string&) { return true; } },
        { "a size filter, by the raw size requests", { "LARGER 2000", imap_client::AttachmentMode::none },
            [](const std::string& body) { return body.size() > 2000; } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::size_t messages = 0;
        std::uint64_t bytes = 0;
        for (const auto& [folder, bodies] : *server) {
            for (const auto& [uid, body] : bodies) {
                if (row.keep(body)) {
                    ++messages;
                    bytes += body.size();
                }
            }
        }
        test::ScratchDir parent;
        auto job = test::export_job(source, parent.path(), "eml");
        job.dry_run = true;
        job.search_plan = row.plan;
        auto run = test::run_export(job);
        ASSERT_TRUE(run.outcome.ok()) << run.outcome.error().message;
        // A dry run must not even create the export folder, so the parent folder itself is
        // checked.
        EXPECT_TRUE(std::filesystem::is_empty(parent.path()));
        EXPECT_FALSE(run.progress.output_dir);
        ASSERT_FALSE(run.progress.log_lines.empty());
        // One MB is 1048576 bytes here, so 3145728 bytes print as "3.0 MB". The folder number
        // covers all folders of the server, including those where the filter finds nothing.
        EXPECT_EQ(run.progress.log_lines.back(),
            fmt::format("Dry run finished: {} messages, {:.1f} MB in {} folders would be saved to {}. Nothing was "
                        "downloaded.",
                messages, static_cast<double>(bytes) / 1048576.0, server->size(), parent.path().string()));
        EXPECT_EQ(run.progress.total_messages, messages);
    }
}
