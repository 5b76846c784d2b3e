// Real imapsync 2.229 output, replayed as a job reads it: every line redacted,
// then summarised and parsed. The expected figures were read off the files.
#include "diag/redaction.h"
#include "log_parser/line_handler.h"
#include "log_parser/run_summary.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace qb::log_parser {
namespace {

// All that one transcript leaves behind. The line count is kept to compare with the debug log.
struct Replay {
    jobs::JobProgress progress;
    std::vector<FolderPair> pairs;
    RunSummary summary;
    std::size_t lines = 0;
};

// Both parsers see the same redacted text, so a redaction that damaged a folder name or a figure
// would show up in the expected values. The offsets are zero because each transcript stands for a
// job's first run.
Replay replay(std::string_view name)
{
    Replay r;
    std::istringstream input(test::read_text(std::filesystem::path(QB_IMAPSYNC_TRANSCRIPTS) / name));
    for (std::string line; std::getline(input, line); ++r.lines) {
        auto redacted = diag::redact_secrets(line);
        parse_summary_line(r.summary, redacted);
        handle_imapsync_line(r.progress, redacted, r.pairs, 0, 0);
    }
    return r;
}

// The lines that events made, in order (the rest of the log is the tool's own text).
std::vector<std::string> event_lines(const jobs::JobProgress& progress)
{
    std::vector<std::string> lines;
    for (const auto& line : progress.log_lines) {
        // These prefixes must cover each kind of event line a test expects; one that is missing
        // here would be left out of the comparison unnoticed.
        if (line.starts_with("Folder ") || line == "Job completed" || line.starts_with("✓") || line.starts_with("Sync ")
            || line.starts_with("Total messages: ") || line.starts_with("Total size: "))
            lines.push_back(line);
    }
    return lines;
}

const std::vector<FolderPair> four_folders { { "INBOX", "INBOX" }, { "Projects", "Projects" }, { "Sent", "Sent" },
    { "[Work]/Reports", "[Work]/Reports" } };

// Event lines have a colon and no outer brackets, unlike the tool's "Folder 1/4 [INBOX] ->
// [INBOX]". The filter in event_lines accepts both forms, so a raw folder line left in the log
// would fail the comparison. The list is returned by value because tests append to it.
std::vector<std::string> folder_lines()
{
    return { "Folder 1/4: INBOX -> INBOX", "Folder 2/4: Projects -> Projects", "Folder 3/4: Sent -> Sent",
        "Folder 4/4: [Work]/Reports -> [Work]/Reports" };
}

// Holds for every transcript, whatever the mode: no errors or warnings, and one debug entry per
// input line, including the empty and hidden ones.
void expect_common(const Replay& r)
{
    EXPECT_TRUE(r.progress.warnings.empty());
    EXPECT_TRUE(r.progress.errors.empty());
    EXPECT_EQ(r.progress.debug_log.size(), r.lines);
    EXPECT_EQ(r.progress.log_lines.front(), "Changing current directory to /var/tmp/uid_0");
    for (const auto& line : r.progress.log_lines) {
        // Lines with these prefixes belong in the debug log only. The trailing blank in some of
        // them keeps longer words with the same start from matching.
        for (auto hidden : { "Host1:", "Host2:", "Sending:", "Read:", "Sent ", "Info:", "SSL ", "Load ", "Modules " })
            EXPECT_FALSE(line.starts_with(hidden)) << line;
        EXPECT_FALSE(line.empty());
    }
}

TEST(Transcript, MainPassCopiesEightMessages)
{
    auto r = replay("main-pass.out");
    expect_common(r);
    EXPECT_EQ(r.lines, 260u);
    EXPECT_EQ(r.progress.processed_messages, 8u);
    EXPECT_EQ(r.progress.total_messages, 0u); // --useuid with --nofoldersizes prints no totals
    EXPECT_EQ(r.progress.transferred_bytes, 15793u);
    EXPECT_EQ(r.progress.current_folder, "4/4 [[Work]/Reports] -> [[Work]/Reports]");
    EXPECT_EQ(r.pairs, four_folders);
    auto expected = folder_lines();
    // The tool's output leads to two completion lines in a pass over folders; the sizes-only run
    // below gives one.
    expected.insert(expected.end(), { "Job completed", "Job completed" });
    EXPECT_EQ(event_lines(r.progress), expected);
    // Comparing with 0 also proves that the figure was read, since an empty optional is not equal
    // to 0.
    EXPECT_EQ(r.summary.not_copied, 0u);
    EXPECT_EQ(r.summary.crossduplicates, 0u);
    EXPECT_EQ(r.summary.errors_detected, 0u);
    // A skip count of zero makes no event, so the tool's own line stays in the log unchanged.
    EXPECT_NE(std::ranges::find(r.progress.log_lines, "Messages skipped                        : 0"),
        r.progress.log_lines.end());
}

TEST(Transcript, SecondPassSkipsEverything)
{
    auto r = replay("second-pass.out");
    expect_common(r);
    EXPECT_EQ(r.lines, 254u);
    // Nothing is copied in this pass: the 8 comes from the skip line, since skipped messages count
    // as processed and here set the total too.
    EXPECT_EQ(r.progress.processed_messages, 8u);
    EXPECT_EQ(r.progress.total_messages, 8u);
    EXPECT_EQ(r.progress.transferred_bytes, 0u);
    EXPECT_EQ(r.pairs, four_folders);
    auto expected = folder_lines();
    expected.insert(
        expected.end(), { "Job completed", "✓ 8 messages already in destination — skipped", "Job completed" });
    EXPECT_EQ(event_lines(r.progress), expected);
    EXPECT_EQ(r.summary.not_copied, 0u);
    EXPECT_EQ(r.summary.errors_detected, 0u);
}

TEST(Transcript, HeaderModeReportsTheSyncAsComplete)
{
    auto r = replay("useheader.out");
    expect_common(r);
    EXPECT_EQ(r.lines, 248u);
    EXPECT_EQ(r.progress.processed_messages, 8u);
    EXPECT_EQ(r.progress.total_messages, 8u);
    EXPECT_EQ(r.progress.transferred_bytes, 0u);
    EXPECT_EQ(r.pairs, four_folders);
    auto expected = folder_lines();
    // Only this mode yields the "Sync complete" line; it comes after the skip line and before the
    // last completion line.
    expected.insert(expected.end(),
        { "Job completed", "✓ 8 messages already in destination — skipped", "Sync complete: 8 messages synchronized",
            "Job completed" });
    EXPECT_EQ(event_lines(r.progress), expected);
}

TEST(Transcript, FolderSizesOnlyEndsWithoutFolders)
{
    auto r = replay("justsizes.out");
    expect_common(r);
    EXPECT_EQ(r.lines, 183u);
    EXPECT_EQ(r.progress.processed_messages, 0u);
    EXPECT_EQ(r.progress.total_messages, 0u);
    EXPECT_EQ(r.progress.transferred_bytes, 0u);
    // Without folder lines nothing replaces the early status word.
    EXPECT_EQ(r.progress.current_folder, "CONNECTING");
    EXPECT_TRUE(r.pairs.empty());
    EXPECT_EQ(event_lines(r.progress), std::vector<std::string> { "Job completed" });
    // These summary lines do not occur in this mode, so the fields stay empty, unlike the zeros of
    // a full pass.
    EXPECT_FALSE(r.summary.not_copied.has_value());
    EXPECT_FALSE(r.summary.errors_detected.has_value());
}

} // namespace
} // namespace qb::log_parser
