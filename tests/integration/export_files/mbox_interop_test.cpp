/*
 * Writes MBOX files with the export code and reads them back with Python's mailbox module, an
 * independent reader that shares no code with the writer. The first test covers quoting, line
 * endings and recovery from a torn record; the second feeds in lines that look like record
 * separators. Both compare the number of records as well as their contents, because a wrongly
 * split record shows up first as an extra message.
 */
#include "export_files/mbox_files.h"

#include "runtime/process.h"
#include "support/scratch_dir.h"
#include "support/wait.h"
#include "util/json.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qb;
using namespace qb::export_files;

namespace {

// Reads an MBOX file with Python's mailbox module and prints, per message,
// its subject and its body as stored.
constexpr const char* reader_script = R"PY(
import json, mailbox, sys
out = []
for message in mailbox.mbox(sys.argv[1], create=False):
    body = message.get_payload(decode=True).decode()
    out.append([message["Subject"], body])
print(json.dumps(out))
)PY";

// A failed run or unreadable output is returned as a null value, which the callers catch by
// asserting an array. The check here is an EXPECT because a fatal gtest assertion cannot be used
// in a function that returns a value.
Json read_with_python(const std::filesystem::path& mbox)
{
    auto captured
        = runtime::run_capture({ .argv = { "python3", "-c", reader_script, mbox.string() } }, test::wait_limit);
    EXPECT_TRUE(captured.ok() && captured->status.success()) << (captured.ok() ? captured->err : "");
    return captured.ok() ? parse_json(captured->out).value_or(Json()) : Json();
}

} // namespace

TEST(MboxInterop, PythonMailboxReadsEveryMessageBack)
{
    struct Message {
        std::string subject;
        std::string body;
        // Ends the header lines; the body brings its own line endings.
        std::string line_end;
        // The body as the file should hold it, with quoting applied.
        std::string stored_body;
    };
    // A line starting with "From " gets a ">" in front, also after blank lines and with CRLF
    // endings. ">From quoted" and "from lower" do not start that way and stay as they are, so
    // quoting adds no second ">".
    const std::vector<Message> messages {
        { "plain", "Hello\n", "\n", "Hello\n" },
        { "from lines", "From the start\nmiddle\nFrom here on\n>From quoted\nfrom lower\n", "\n",
            ">From the start\nmiddle\n>From here on\n>From quoted\nfrom lower\n" },
        { "crlf", "From x\r\nline\r\n", "\r\n", ">From x\r\nline\r\n" },
        { "no final line feed", "last line", "\n", "last line" },
        { "blank body lines", "\n\nFrom after blanks\n\n", "\n", "\n\n>From after blanks\n\n" },
    };
    test::ScratchDir scratch;
    auto assignment = assign_folder_directories({}, std::vector<std::string> { "INBOX/Archiv" });
    std::uint64_t uid = 1;
    for (const auto& m : messages) {
        auto raw = "Subject: " + m.subject + m.line_end + "From: a@b.c" + m.line_end + m.line_end + m.body;
        auto saved = append_downloaded_uid(scratch.path(), assignment, "INBOX/Archiv",
            mbox_from_line("a@b.c", "Wed, 1 May 2024 10:00:00 +0200", 0), raw, uid++);
        ASSERT_TRUE(saved.ok()) << saved.error().message;
    }
    // A torn record left by a killed run is cut away before the next append.
    auto mbox = scratch / "INBOX" / "Archiv.mbox";
    // Written straight into the file, past the export functions, so no UID is stored for it. The
    // text stops in mid-word without a final line feed.
    test::write_text(mbox, test::read_text(mbox) + "From torn@x Thu Jan 01 00:00:00 1970\nSubject: torn\n\nhal");
    ASSERT_TRUE(repair_mbox_folder(scratch.path(), assignment, "INBOX/Archiv").ok());
    // uid has moved on to 6 after the five messages above, so this append uses a fresh number.
    ASSERT_TRUE(append_downloaded_uid(scratch.path(), assignment, "INBOX/Archiv", "a@b.c Thu Jan 01 00:00:00 1970",
        "Subject: after repair\n\nbody\n", uid)
                    .ok());

    auto read = read_with_python(mbox);
    ASSERT_TRUE(read.is_array());
    // Five messages plus the one after the repair. A surviving torn record would make it seven.
    ASSERT_EQ(read.size(), messages.size() + 1);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(messages[i].subject);
        EXPECT_EQ(read[i][0], messages[i].subject);
        // The reader keeps the blank separator line; the content before it is ours.
        auto body = read[i][1].get<std::string>();
        // Compares just the expected length; the next check allows nothing but line breaks after
        // it. This also covers the body without a final line feed, where the writer has to add
        // one.
        EXPECT_EQ(body.substr(0, messages[i].stored_body.size()), messages[i].stored_body);
        EXPECT_EQ(body.find_first_not_of("\r\n", messages[i].stored_body.size()), std::string::npos);
    }
    EXPECT_EQ(read[messages.size()][0], "after repair");
}

TEST(MboxInterop, HeaderLinesAndFromLinesNeverSplitARecord)
{
    struct Message {
        const char* name;
        std::string sender;
        std::string raw;
    };
    // Each case smuggles in a line beginning with "From " by another route: a separator already at
    // the top of the message, a header with a space before its colon, and line breaks inside the
    // sender.
    const std::vector<Message> messages {
        { "stored once in an mbox", "a@b.c", "From old@x Thu Jan 01 00:00:00 1970\nSubject: one\n\nbody\n" },
        { "obsolete From header", "a@b.c", "From : someone@x\nSubject: two\n\nbody\n" },
        { "line breaks in the envelope sender", "a@b.c\r\nFrom evil@x Thu Jan 01 00:00:00 1970\r\nSubject: forged",
            "Subject: three\n\nbody\n" },
    };
    test::ScratchDir scratch;
    auto assignment = assign_folder_directories({}, std::vector<std::string> { "INBOX" });
    std::uint64_t uid = 1;
    for (const auto& m : messages) {
        SCOPED_TRACE(m.name);
        // The sender passes through mbox_from_line first, so the third case tests that function
        // together with the append.
        auto saved
            = append_downloaded_uid(scratch.path(), assignment, "INBOX", mbox_from_line(m.sender, "", 0), m.raw, uid++);
        ASSERT_TRUE(saved.ok()) << saved.error().message;
    }
    auto read = read_with_python(scratch / "INBOX.mbox");
    ASSERT_TRUE(read.is_array());
    // Three records, not five: no header line and no part of the sender
    // became a separator. (The reader takes a quoted first line for the
    // start of the body, so only the third message shows its subject.)
    ASSERT_EQ(read.size(), messages.size());
    // If the line breaks in the sender had reached the file, its "Subject: forged" would have come
    // before the real subject.
    EXPECT_EQ(read[2][0], "three");
}
