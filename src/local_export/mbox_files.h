#pragma once

#include "local_export/folder_map.h"
#include "util/result.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qb::local_export {

// The outcome of one MBOX append, kept for the check after the run.
struct MboxAppendRecord {
    std::filesystem::path mbox_path;
    std::string record_sha256;
    // Offset of each inserted ">" within the quoted message, ascending.
    std::vector<std::uint64_t> quote_offsets;
    std::string message_sha256;
    std::uint64_t record_offset = 0;
    std::uint64_t record_length = 0;
    std::uint64_t from_line_length = 0;
    std::uint64_t quoted_length = 0;
};

struct QuotedMessage {
    std::string text;
    std::vector<std::uint64_t> quote_offsets;
};

using UidSet = std::set<std::uint64_t>;

// The From_ line without "From " and its line feed: sender, blank, date.
// Control characters (CR and LF included) become blanks and both ends are
// trimmed; an empty sender becomes a placeholder address, an empty date the
// local time `now` in asctime form with a two-digit day and English names.
std::string mbox_from_line(std::string_view sender, std::string_view date, std::time_t now);

// Quoting: a ">" before every line, header lines included, that begins with
// the five bytes "From ", the lines a reader would take for a separator.
QuotedMessage quote_for_mbox(std::string_view message);

// Appends one record ("From " line, quoted message, separating line feeds)
// at the end of the folder's MBOX file and fsyncs it; on failure the file is
// cut back to its old length.
Result<MboxAppendRecord> append_to_mbox(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::string_view from_text,
    std::string_view message);

// append_to_mbox, then the UID's line in ".downloaded_uids" and the commit
// point of both files in ".mbox_committed"; a message counts as saved only
// with all three. On a failure after the record, the record is taken out
// again.
Result<MboxAppendRecord> append_downloaded_uid(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::string_view from_text,
    std::string_view message, std::uint64_t uid);

// Cuts the folder's MBOX file and ".downloaded_uids" back to their last
// commit point, removing what a crash or kill left of an unfinished append
// (a torn record, a record without its UID line, a torn UID line). Run once
// at the start of a folder, before its saved UIDs are loaded. Returns the
// number of MBOX bytes cut away.
Result<std::uint64_t> repair_mbox_folder(
    const std::filesystem::path& export_folder, const FolderDirAssignment& assignment, std::string_view folder_name);

// The UIDs in ".downloaded_uids" of the folder's directory; lines that are not
// a decimal number (one "+" allowed) are skipped. Empty when unreadable.
UidSet load_downloaded_uids(
    const FolderDirAssignment& assignment, const std::filesystem::path& export_folder, std::string_view folder_name);

bool uid_set_contains(const UidSet& uids, std::uint64_t uid);

} // namespace qb::local_export
