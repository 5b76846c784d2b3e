/*
 * Checks how one line of imapsync output becomes a typed event, without any job state.
 * parse_copied_size turns the amount in a line into bytes, and classify_imapsync_line picks one
 * alternative of the LogEvent variant and fills in its fields. The tables hold lines that several
 * rules could claim, so they fix the order of the rules as well as their patterns.
 */
#include "log_parser/log_event.h"

#include <gtest/gtest.h>

namespace qb::log_parser {
namespace {

TEST(CopiedSize, ConvertsUnitsAndCutsTheFraction)
{
    struct Case {
        std::string_view text;
        std::uint64_t bytes;
    } cases[] = {
        { "msg INBOX/5 {2098} copied to INBOX/5 205.46 msgs/s 140.410 KiB/s 3.417 KiB copied", 3499 },
        { "1.5 MiB copied", 1572864 },
        { "2 GiB copied", 2147483648ULL },
        { "3.417 KiB/s", 0 },
        { "no amount here", 0 },
        { "99999999999999999999999 GiB copied", UINT64_MAX },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_copied_size(c.text), c.bytes);
    }
}

// A folder name may itself contain brackets, so the first "]" need not end it. Where a name is
// followed by "= [...]", the form before the equals sign is kept, and padding after the last
// bracket is ignored.
TEST(Classify, FolderLineKeepsNamesWithBrackets)
{
    struct Case {
        std::string_view line;
        std::string source, destination;
    } cases[] = {
        { "Folder     4/4 [[Work]/Reports]                    -> [[Work]/Reports]                   ", "[Work]/Reports",
            "[Work]/Reports" },
        { "Folder 1/2 [[Gmail]/Sent Mail] -> [[Gmail]/Sent Mail]", "[Gmail]/Sent Mail", "[Gmail]/Sent Mail" },
        { "Folder 2/2 [Entw&APw-rfe] = [Entwürfe] -> [Entw&APw-rfe] = [Entwürfe]", "Entw&APw-rfe", "Entw&APw-rfe" },
        { "Folder 1/1 [INBOX] -> [Archive/INBOX]", "INBOX", "Archive/INBOX" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto event = classify_imapsync_line(c.line);
        auto* start = std::get_if<event::FolderStart>(&event);
        // A failed ASSERT leaves the test, so the pointer is not dereferenced when the line became
        // some other event.
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->source, c.source);
        EXPECT_EQ(start->destination, c.destination);
    }
}

TEST(Classify, RulesApplyInOrder)
{
    struct Case {
        std::string_view line;
        // Taken from a LogEvent built with the wanted alternative, so reordering the variant does
        // not break the table.
        std::size_t kind;
    } cases[] = {
        { "   ", LogEvent(event::Other {}).index() },
        { "ERR1: cannot copy", LogEvent(event::Error {}).index() },
        { "Host1: folder [X] failed * NO no such mailbox", LogEvent(event::Error {}).index() },
        { "WARNING: slow", LogEvent(event::Warning {}).index() },
        { "Warning: no quota", LogEvent(event::Warning {}).index() },
        { "Exiting with return value 0 (EX_OK)", LogEvent(event::Finished {}).index() },
        { "Exiting with return value 11", LogEvent(event::Other {}).index() },
        { "Messages skipped : 0", LogEvent(event::Other {}).index() },
        { "Messages skipped : 3", LogEvent(event::Skipped {}).index() },
        { "Host2: folder [INBOX] has 1500 messages in total", LogEvent(event::DestinationScan {}).index() },
        { "Host1: parsing headers of folder [INBOX]", LogEvent(event::ParsingHeaders {}).index() },
        { "msg INBOX/1 {101} copied to INBOX/1 9.2 KiB/s 0.099 KiB copied 42/100 msgs left",
            LogEvent(event::MessageCopied {}).index() },
        { "0.5 MiB copied", LogEvent(event::BytesCopied {}).index() },
        { "Host1 says 0.5 MiB copied so far", LogEvent(event::Other {}).index() },
        { "Host1 folder 1/3 [INBOX] Size: 2048 Messages: 4", LogEvent(event::SourceFolderSize {}).index() },
        { "Host1 Nb messages: 12", LogEvent(event::SourceTotalMessages {}).index() },
        { "Host1 Total size: 4096 bytes", LogEvent(event::SourceTotalSize {}).index() },
    };
    // Error words win over the "Host1:" prefix, only exit value 0 counts as finished, and zero
    // skipped messages are no event. Only the alternative is compared here, not its fields.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(classify_imapsync_line(c.line).index(), c.kind);
    }
}

TEST(Classify, CopiedLineWithCountGivesLeftAndTotal)
{
    auto event = classify_imapsync_line("msg INBOX/1 {101} copied to INBOX/1 1.5 KiB copied 42/100 msgs left");
    auto* copied = std::get_if<event::MessageCopied>(&event);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->copied_bytes, 1536u);
    // The event keeps the raw figures; turning 42 left of 100 into 58 done is up to the line
    // handler.
    EXPECT_EQ(copied->left, 42u);
    EXPECT_EQ(copied->in_folder, 100u);
}

} // namespace
} // namespace qb::log_parser
