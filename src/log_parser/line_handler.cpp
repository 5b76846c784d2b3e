/*
 * Brings a job's progress up to date with one line of imapsync output. The line is classified
 * once, may set a status word, goes to the debug log, and is then dispatched by event type to the
 * overload that changes counters, the current folder and the recent lines. The message and byte
 * offsets are added where the tool's own figures replace a counter, so that a later pass counts on
 * from the earlier one.
 */
#include "log_parser/line_handler.h"

#include "log_parser/log_event.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

namespace qb::log_parser {

namespace {

constexpr std::uint64_t dense_folder_threshold = 1000;

// Lines of protocol chatter that only the debug log keeps.
bool is_hidden(std::string_view raw)
{
    // Consulted just for lines classified as Other, so a line with one of these prefixes that
    // matches a rule still has its effect.
    static constexpr std::array<std::string_view, 9> prefixes { "Host1:", "Host2:", "Sending:", "Read:", "Sent ",
        "Info:", "SSL ", "Load ", "Modules " };
    return raw.empty()
        || std::ranges::any_of(prefixes, [&](std::string_view prefix) { return raw.starts_with(prefix); });
}

double megabytes(std::uint64_t bytes)
{
    return static_cast<double>(bytes) / 1048576.0;
}

// Tests against the room left above a before adding, so the sum cannot wrap round to a small
// number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

void set_status_word(jobs::JobProgress& progress, std::string_view raw)
{
    // Fills an empty status and nothing else, so a folder on display is not replaced by a general
    // word.
    if (!progress.current_folder.empty())
        return;
    if (raw.starts_with("Transfer started"))
        progress.current_folder = "CONNECTING";
    else if (raw.starts_with("Checking SEARCH") || raw.find("checking if SEARCH") != std::string_view::npos)
        progress.current_folder = "PREPARING";
}

// Lives for one visit and refers to the caller's progress, pairs and line. m is the message offset
// and b the byte offset of the pass.
struct EventApplier {
    jobs::JobProgress& progress;
    std::vector<FolderPair>& pairs;
    std::string_view raw;
    std::uint64_t m;
    std::uint64_t b;

    void show(std::string line) { jobs::push_recent_line(progress, std::move(line)); }

    void operator()(event::FolderStart& e)
    {
        // A folder announced again, as in a second pass, keeps its first destination, but the
        // status and the log line below still follow the new announcement.
        if (std::ranges::none_of(pairs, [&](const FolderPair& pair) { return pair.source == e.source; }))
            pairs.push_back({ e.source, e.destination });
        progress.current_folder = fmt::format("{}/{} [{}] -> [{}]", e.index, e.count, e.source, e.destination);
        show(fmt::format("Folder {}/{}: {} -> {}", e.index, e.count, e.source, e.destination));
    }
    void operator()(event::MessageCopied& e)
    {
        // With 100 in the folder, 40 left and an offset of 500, this gives 560 of 600. Requiring
        // more in the folder than left keeps the difference positive; a left of 0 also stands for
        // a line without counts.
        if (e.left != 0 && e.in_folder > e.left) {
            progress.processed_messages = e.in_folder + m - e.left;
            progress.total_messages = e.in_folder + m;
        } else {
            // Without usable counts each line adds one. The maximum lifts a counter that is still
            // below the offset: with an offset of 500 and 0 processed, the first message gives
            // 501.
            progress.processed_messages = std::max(progress.processed_messages, m) + 1;
        }
        // An amount of 0 means that none could be read, so the earlier figure stays instead of
        // falling back to the offset.
        if (e.copied_bytes != 0)
            progress.transferred_bytes = e.copied_bytes + b;
    }
    void operator()(event::BytesCopied& e) { progress.transferred_bytes = e.bytes + b; }
    void operator()(event::TotalBytesTransferred& e) { progress.transferred_bytes = e.bytes + b; }
    void operator()(event::SourceFolderSize& e)
    {
        if (e.messages != 0)
            show(fmt::format("  {} — {} msgs, {:.1f} MB", e.folder, e.messages, megabytes(e.bytes)));
    }
    void operator()(event::SourceTotalMessages& e)
    {
        progress.total_messages = e.messages + m;
        show(fmt::format("Total messages: {}", e.messages));
    }
    void operator()(event::SourceTotalSize& e) { show(fmt::format("Total size: {:.1f} MB", megabytes(e.bytes))); }
    void operator()(event::AllOnDestination& e)
    {
        progress.processed_messages = e.messages + m;
        progress.total_messages = e.messages + m;
        show(fmt::format("Sync complete: {} messages synchronized", e.messages));
    }
    void operator()(event::ParsingHeaders& e)
    {
        // The last part is the number of existing messages, 0 here because this event carries
        // none; DestinationScan writes the same form with its count.
        progress.current_folder = fmt::format("PARSING:{}:0", e.folder);
        show(fmt::format("Parsing headers in {} (duplicate detection)", e.folder));
    }
    void operator()(event::DestinationScan& e)
    {
        // Small folders leave the status and log untouched; exactly 1000 messages still counts as
        // small.
        if (e.messages <= dense_folder_threshold)
            return;
        progress.current_folder = fmt::format("PARSING:{}:{}", e.folder, e.messages);
        show(fmt::format("Scanning destination folder [{}] — {} existing messages...", e.folder, e.messages));
    }
    void operator()(event::Skipped& e)
    {
        // The skipped count is added to what is already processed, unlike the events that replace
        // the counter, so no offset belongs here.
        progress.processed_messages = saturating_add(progress.processed_messages, e.messages);
        // Keeps the total from falling below the processed count: 90 of 100 with 25 skipped
        // becomes 115 of 115.
        if (progress.total_messages == 0 || progress.total_messages < progress.processed_messages)
            progress.total_messages = progress.processed_messages;
        show(fmt::format("✓ {} messages already in destination — skipped", e.messages));
    }
    void operator()(event::Warning& e)
    {
        jobs::push_warning(progress, e.text);
        show(fmt::format("⚠ {}", e.text));
    }
    void operator()(event::Error& e)
    {
        jobs::push_error(progress, e.text);
        show(fmt::format("✗ {}", e.text));
    }
    void operator()(event::Other&)
    {
        // Shows the raw line rather than the event's text, which was trimmed, so that indentation
        // survives.
        if (!is_hidden(raw))
            show(std::string(raw));
    }
    void operator()(event::Finished&) { show("Job completed"); }
};

} // namespace

void handle_imapsync_line(jobs::JobProgress& progress, std::string_view line, std::vector<FolderPair>& pairs,
    std::uint64_t message_offset, std::uint64_t byte_offset)
{
    // Not const, because the visitor's overloads take their events by plain reference.
    LogEvent event = classify_imapsync_line(line);
    // Runs before the visit, so an event that names a folder replaces the status word set by the
    // same line.
    set_status_word(progress, line);
    jobs::push_debug_log_line(progress, std::string(line));
    std::visit(EventApplier { progress, pairs, line, message_offset, byte_offset }, event);
}

} // namespace qb::log_parser
