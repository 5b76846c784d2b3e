/*
 * Feeds imapsync log lines to handle_imapsync_line and checks what they leave in a job's progress
 * and in its list of folder pairs. Each test goes through Handled, whose state carries over from
 * one feed to the next, so the order of lines matters and independent cases need a new Handled.
 * The visible log, debug log, current folder and counters can change separately, which is why
 * tests also check what stays unchanged.
 */
#include "log_parser/line_handler.h"

#include <gtest/gtest.h>

namespace qb::log_parser {
namespace {

struct Handled {
    jobs::JobProgress progress;
    std::vector<FolderPair> pairs;

    void feed(std::string_view line, std::uint64_t message_offset = 0, std::uint64_t byte_offset = 0)
    {
        handle_imapsync_line(progress, line, pairs, message_offset, byte_offset);
    }
};

TEST(LineHandler, CopiedWithCountFollowsTheFolderAndTheOffset)
{
    // The count tells what is left, so 42/100 means 100 - 42 = 58 done. An offset of 1000 shifts
    // both figures, to 1058 and 1100.
    struct Case {
        std::uint64_t offset, processed, total;
    } cases[] = { { 0, 58, 100 }, { 1000, 1058, 1100 } };
    for (const auto& c : cases) {
        Handled h;
        h.feed("msg INBOX/1 {101} copied to INBOX/1 1.5 KiB copied 42/100 msgs left", c.offset, 10);
        EXPECT_EQ(h.progress.processed_messages, c.processed);
        EXPECT_EQ(h.progress.total_messages, c.total);
        EXPECT_EQ(h.progress.transferred_bytes, 1536u + 10);
        EXPECT_TRUE(h.progress.log_lines.empty());
    }
}

TEST(LineHandler, CopiedWithoutUsefulCountAddsOne)
{
    Handled h;
    h.feed("msg INBOX/1 {101} copied to INBOX/1 1.5 KiB copied 0/100 msgs left", 1000);
    h.feed("msg INBOX/2 {101} copied to INBOX/2", 1000);
    // Neither line gives a usable count, so each adds one: 1000 + 1 + 1. The offset enters once,
    // not once per line, and the total stays unset.
    EXPECT_EQ(h.progress.processed_messages, 1002u);
    EXPECT_EQ(h.progress.total_messages, 0u);
}

TEST(LineHandler, DenseDestinationFolderShowsAScanOnlyAboveAThousand)
{
    Handled h;
    // Exactly 1000 messages is still below the limit: the line reaches the debug log and nothing
    // else.
    h.feed("Host2: folder [INBOX] has 1000 messages in total");
    EXPECT_EQ(h.progress.current_folder, "");
    EXPECT_TRUE(h.progress.log_lines.empty());
    h.feed("Host2: folder [INBOX] has 1500 messages in total");
    EXPECT_EQ(h.progress.current_folder, "PARSING:INBOX:1500");
    EXPECT_EQ(h.progress.log_lines,
        std::vector<std::string> { "Scanning destination folder [INBOX] — 1500 existing messages..." });
    EXPECT_EQ(h.progress.debug_log.size(), 2u);
}

TEST(LineHandler, ErrorsAndWarningsAreShownWhateverTheirPrefix)
{
    Handled h;
    h.feed("Host1: folder [X] * NO [NONEXISTENT] Mailbox doesn't exist");
    h.feed("  Warning: quota almost full  ");
    // The "Host1:" prefix would normally hide a line, but the error rule wins. Surrounding blanks
    // are cut, and the marks are added in log_lines only.
    EXPECT_EQ(
        h.progress.errors, std::vector<std::string> { "Host1: folder [X] * NO [NONEXISTENT] Mailbox doesn't exist" });
    EXPECT_EQ(h.progress.warnings, std::vector<std::string> { "Warning: quota almost full" });
    EXPECT_EQ(h.progress.log_lines,
        (std::vector<std::string> {
            "✗ Host1: folder [X] * NO [NONEXISTENT] Mailbox doesn't exist", "⚠ Warning: quota almost full" }));
}

TEST(LineHandler, SizesTotalsAndSkipsAreShownAndCounted)
{
    Handled h;
    h.feed("Host1 folder 1/2 [INBOX] Size: 1572864 Messages: 3");
    // An empty folder gets no line in the visible log.
    h.feed("Host1 folder 2/2 [Empty] Size: 0 Messages: 0");
    // The offset goes into the total (10 + 5 = 15), while the log shows the tool's own figure of
    // 10.
    h.feed("Host1 Nb messages: 10", 5);
    h.feed("Host1 Total size: 3145728 bytes");
    h.feed("Messages skipped : 12");
    EXPECT_EQ(h.progress.log_lines,
        (std::vector<std::string> { "  INBOX — 3 msgs, 1.5 MB", "Total messages: 10", "Total size: 3.0 MB",
            "✓ 12 messages already in destination — skipped" }));
    EXPECT_EQ(h.progress.processed_messages, 12u);
    EXPECT_EQ(h.progress.total_messages, 15u);
}

TEST(LineHandler, StatusWordsOnlyWhileNoFolderIsShown)
{
    Handled h;
    h.feed("Checking SEARCH ALL works on both accounts.");
    EXPECT_EQ(h.progress.current_folder, "PREPARING");
    // A later status word does not replace one already set; the new Handled below shows what this
    // line does alone.
    h.feed("Transfer started at Thursday");
    EXPECT_EQ(h.progress.current_folder, "PREPARING");
    Handled fresh;
    fresh.feed("Transfer started at Thursday");
    EXPECT_EQ(fresh.progress.current_folder, "CONNECTING");
}

TEST(LineHandler, EmptyAndHiddenLinesOnlyReachTheDebugLog)
{
    Handled h;
    for (auto line : { "", "Host1: state Authenticated", "Sending: 4 ID", "Read: * ID", "Sent 181 bytes",
             "Info: will resync", "SSL debug mode", "Load is 1.25", "Modules version list" })
        h.feed(line);
    EXPECT_TRUE(h.progress.log_lines.empty());
    EXPECT_EQ(h.progress.debug_log.size(), 9u);
    EXPECT_EQ(h.progress.processed_messages, 0u);
}

TEST(LineHandler, FirstPairPerSourceFolderWins)
{
    Handled h;
    h.feed("Folder 1/2 [INBOX] -> [INBOX]");
    // The source INBOX already has a pair, so this one is dropped, yet the current folder still
    // moves on.
    h.feed("Folder 2/2 [INBOX] -> [Other]");
    EXPECT_EQ(h.pairs, (std::vector<FolderPair> { { "INBOX", "INBOX" } }));
    EXPECT_EQ(h.progress.current_folder, "2/2 [INBOX] -> [Other]");
}

} // namespace
} // namespace qb::log_parser
