/*
 * Builds the wording of a run's progress lines, warnings and errors from the values passed in. The
 * functions keep no state and do not log; the caller decides where a text goes, and so must choose
 * between the variants for one event, such as a debug line with the technical cause and a shorter
 * one without it. Sizes in MB share megabytes(), and dry-run sizes also share approximate(), so
 * their units and wording stay alike. Names, counts and error texts are inserted as given, without
 * decoding or escaping.
 */
#include "local_export/progress_texts.h"

#include <fmt/format.h>

namespace qb::local_export::progress_texts {

namespace {

// The trailing space belongs to the result: the formats place this directly before the number, so
// that exact sizes show no gap.
std::string_view approximate(bool exact)
{
    return exact ? "" : "approx. ";
}

} // namespace

// Divides in floating point so that fractions survive: 1,572,864 bytes give 1.5. Rounding to one
// decimal is left to the format strings.
double megabytes(std::uint64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

std::string connecting(std::string_view host)
{
    return fmt::format("Connecting to {} ...", host);
}

// The two modes differ in one phrase, so a dry run names the same format and destination as a real
// export.
std::string connected(bool dry_run, std::string_view shown_format, std::string_view export_folder)
{
    return fmt::format("Connected. Starting {} {} to {}", dry_run ? "dry run" : "export", shown_format, export_folder);
}

std::string counting(std::size_t folders)
{
    return fmt::format("Counting messages in {} folders...", folders);
}

// The ordinal is printed as passed, with nothing added, so the caller has to count from 1 to end
// at "5/5".
std::string folder_begun(std::size_t ordinal, std::size_t folders, std::string_view folder)
{
    return fmt::format("Folder {}/{}: {}", ordinal, folders, folder);
}

std::string folder_skipped_by_choice(std::string_view folder)
{
    return fmt::format("Skipping folder: {}", folder);
}

std::string stopped(std::uint64_t saved, std::uint64_t bytes)
{
    return fmt::format("Job stopped by user. {} messages saved so far ({:.1f} MB).", saved, megabytes(bytes));
}

std::string checking_copy()
{
    return "Checking the copy …";
}

// Six counters of one type follow each other, so the compiler cannot notice a swapped pair. The
// first three concern messages in the copy, then come the new ones, and the last two are files
// verified out of files checked.
std::string check_result(std::uint64_t present, std::uint64_t expected, std::uint64_t missing,
    std::uint64_t new_during_run, std::uint64_t hash_verified, std::uint64_t hash_checked, std::string_view status)
{
    return fmt::format("Check: {} of {} messages in the copy, {} missing, {} new during the run; {} of {} files "
                       "verified by SHA-256 — {}",
        present, expected, missing, new_during_run, hash_verified, hash_checked, status);
}

std::string completed(std::uint64_t saved, std::string_view export_folder, std::uint64_t bytes)
{
    return fmt::format(
        "Job completed successfully. {} messages saved to {} ({:.1f} MB)", saved, export_folder, megabytes(bytes));
}

std::string manifest_written(std::string_view path)
{
    return fmt::format("Manifest written: {}", path);
}

std::string report_written(std::string_view path)
{
    return fmt::format("Verification report written: {}", path);
}

// `exact` marks the size alone; the message count is shown without reservation. For example, 120
// messages with 1,572,864 estimated bytes read "120 messages, approx. 1.5 MB".
std::string dry_run_folder(std::size_t index, std::size_t folders, std::string_view folder, std::uint64_t messages,
    bool exact, std::uint64_t bytes)
{
    return fmt::format("Folder {}/{}: {} — {} messages, {}{:.1f} MB", index, folders, folder, messages,
        approximate(exact), megabytes(bytes));
}

std::string dry_run_counter(std::size_t index, std::size_t folders)
{
    return fmt::format("{}/{}", index, folders);
}

// A caller that adds up folders should pass `exact` as false as soon as one folder's size was
// estimated, or the total would look more certain than its parts.
std::string dry_run_finished(
    std::uint64_t messages, bool exact, std::uint64_t bytes, std::size_t folders, std::string_view destination)
{
    return fmt::format(
        "Dry run finished: {} messages, {}{:.1f} MB in {} folders would be saved to {}. Nothing was downloaded.",
        messages, approximate(exact), megabytes(bytes), folders, destination);
}

std::string folder_list_incomplete(std::string_view error)
{
    return fmt::format("Could not list all folders ({}); folder names are assigned from the selection.", error);
}

// Differs from search_failed_line in having no "WARNING:" in front, for places that already
// present the text as a warning.
std::string search_failed_warning(std::string_view local_name, std::string_view error)
{
    return fmt::format("Skipped folder {}: {}", local_name, error);
}

std::string search_failed_line(std::string_view local_name, std::string_view error)
{
    return fmt::format("WARNING: Skipped {}: {}", local_name, error);
}

// Already starts with "WARN: ", so passing it through debug_warning would double the prefix.
std::string attachment_filter_by_type(std::string_view folder)
{
    return fmt::format("WARN: {}: attachment filter by MIME type (server could not deliver BODYSTRUCTURE)", folder);
}

std::string folder_skipped(std::string_view folder, std::string_view reason)
{
    return fmt::format("Folder \"{}\" skipped: {}", folder, reason);
}

std::string folder_problem(std::string_view folder, std::string_view error)
{
    return fmt::format("Folder \"{}\": {}", folder, error);
}

// An empty `stored` means that the earlier value could not be read and prints "unreadable -> 9",
// where a known one prints "7 -> 9".
std::string renumbered(
    std::string_view folder, std::optional<std::uint32_t> stored, std::uint32_t server_value, std::string_view target)
{
    // Both branches must have one type, hence the explicit std::string around the literal.
    return fmt::format("Folder \"{}\" was renumbered by the provider (UIDVALIDITY {} -> {}); its messages are saved "
                       "to \"{}\"",
        folder, stored ? std::to_string(*stored) : std::string("unreadable"), server_value, target);
}

std::string unfinished_record_cut(std::string_view folder, std::uint64_t bytes)
{
    return fmt::format("WARN: {}: {} bytes of an unfinished MBOX record were cut away", folder, bytes);
}

std::string debug_warning(std::string_view text)
{
    return fmt::format("WARN: {}", text);
}

std::string already_saved(std::string_view folder, std::size_t index, std::size_t count, Uid uid)
{
    return fmt::format("  {}: msg {}/{} UID {} — already exists, skipped", folder, index, count, uid);
}

// Whole-number division drops the remainder, so 2,047 bytes show as 1 KB and a message under 1,024
// bytes as 0 KB. The MB texts round instead.
std::string saved_debug(std::string_view target, std::size_t index, std::size_t count, Uid uid, std::uint64_t bytes,
    std::string_view shown_format)
{
    return fmt::format("  {}: msg {}/{} UID {} ({} KB) -> {}", target, index, count, uid, bytes / 1024, shown_format);
}

// The check mark appears when index equals count, so the last message must be passed as count
// itself: 3 of 10 ends in "...", 10 of 10 in "✓". With 0 of 0 the folder shows as finished.
std::string folder_counter(std::string_view folder, std::size_t index, std::size_t count)
{
    return index == count ? fmt::format("  {} — {}/{} ✓", folder, index, count)
                          : fmt::format("  {} — {}/{}...", folder, index, count);
}

// Takes the UID before the folder, the reverse of empty_message, which words the same event
// without the log prefix.
std::string empty_message_debug(Uid uid, std::string_view folder)
{
    return fmt::format("WARN: UID {} in {} is empty on the server; skipped", uid, folder);
}

std::string empty_message(std::string_view folder, Uid uid)
{
    return fmt::format("Folder \"{}\": a message was empty on the server and was skipped (UID {}).", folder, uid);
}

// One line for a whole folder, with a count in place of the UIDs; the wording is plural whatever
// the count, so it suits two or more.
std::string empty_messages(std::string_view folder, std::uint32_t count)
{
    return fmt::format("Folder \"{}\" — {} messages were empty on the server (skipped).", folder, count);
}

std::string fetch_failed_debug(Uid uid, std::string_view folder, std::string_view error)
{
    return fmt::format("WARN: Failed to fetch UID {} in {}: {}", uid, folder, error);
}

// Leaves the cause out; fetch_failed_debug carries the error text for the same UID.
std::string fetch_failed(std::string_view folder, Uid uid)
{
    return fmt::format("Folder \"{}\": a message could not be read and was skipped (UID {}).", folder, uid);
}

std::string fetch_failures(std::string_view folder, std::uint32_t count)
{
    return fmt::format("Folder \"{}\" — {} messages could not be fetched (skipped).", folder, count);
}

std::string folder_skipped_for_fetch_errors(std::string_view folder, std::uint32_t count)
{
    return fmt::format("Folder \"{}\" skipped — too many errors ({}).", folder, count);
}

std::string save_failed_debug(Uid uid, std::string_view folder, std::string_view error)
{
    return fmt::format("ERROR: Could not save UID {} in {}: {}", uid, folder, error);
}

std::string save_failed(std::string_view folder, std::string_view error)
{
    return fmt::format("Could not save messages of \"{}\": {}", folder, error);
}

std::string folder_skipped_for_save_errors(std::string_view folder, std::uint32_t count)
{
    return fmt::format("Folder \"{}\" skipped — too many errors while saving ({}).", folder, count);
}

// Both sizes have the same type, and the received one comes first: 9,000 received against 4,000
// announced reads "9000 bytes instead of 4000".
std::string bigger_than_announced(std::string_view folder, std::uint64_t received, std::uint64_t announced)
{
    return fmt::format("WARN: Fetching in bundles: the messages in {} are bigger than the server announced ({} bytes "
                       "instead of {}); the rest of this folder is fetched one message at a time",
        folder, received, announced);
}

std::string connection_lost(std::string_view error)
{
    return fmt::format("Connection to the mail server lost: {}", error);
}

std::string output_folder_not_created(std::string_view error)
{
    return fmt::format("Failed to create output directory: {}", error);
}

std::string backup_folder_not_writable(std::string_view error)
{
    return fmt::format("Cannot write to the backup folder: {}", error);
}

// Takes no error text, so any detail has to be logged separately by the caller.
std::string internal_error()
{
    return "Internal error during export. Already saved messages are kept.";
}

std::string ended_with_error(std::string_view error)
{
    return fmt::format("ERROR: {}", error);
}

std::string completed_with_errors()
{
    return "Job completed with errors.";
}

} // namespace qb::local_export::progress_texts
