#pragma once

#include "export_files/folder_map.h"
#include "util/result.h"
#include "util/unique_fd.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qb::export_files {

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

// The same for a message that arrives in pieces of any size: the quoted text
// goes to `output` piece by piece, and no more than the start of one line is
// held back.
class MboxQuoter {
public:
    explicit MboxQuoter(std::function<void(std::string_view)> output);
    void add(std::string_view bytes);
    // Hands on what was held back at the end of the message.
    void finish();
    // Where each ">" went in, within the quoted text.
    const std::vector<std::uint64_t>& quote_offsets() const { return m_quote_offsets; }
    std::uint64_t quoted_length() const { return m_quoted_length; }

private:
    void emit(std::string_view text);

    std::function<void(std::string_view)> m_output;
    std::vector<std::uint64_t> m_quote_offsets;
    std::uint64_t m_quoted_length = 0;
    std::string m_held; // a line start that may yet become "From "
    bool m_at_line_start = true;
};

// Appends one record at the end of the folder's MBOX file and fsyncs it; on
// failure the file is cut back to its old length. Without a UID line: for
// tools and tests that need a record no save completed.
Result<MboxAppendRecord> append_to_mbox(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::string_view from_text,
    std::string_view message);

// The files of one MBOX folder open for saving: the MBOX file,
// ".downloaded_uids" and the commit points ".mbox_committed". Records and
// their UID lines are appended without waiting for the disk and made durable
// together by `commit`, which then records the new commit point: a message
// counts as saved only once committed, and what a crash leaves after the last
// commit point is cut away by repair_mbox_folder at the next start of the
// folder. No link is followed, at the files or at any folder inside the
// export folder. `assignment` must outlive the writer.
class MboxRecordWriter;

class MboxFolderWriter {
public:
    MboxFolderWriter(
        std::filesystem::path export_folder, const FolderDirAssignment& assignment, std::string folder_name);
    ~MboxFolderWriter();
    MboxFolderWriter(MboxFolderWriter&&) = delete;

    // Appends the message's record and its UID line; the files open on the
    // first call. On failure both files are back at their length before the
    // call, and the error is the text the download reports.
    Result<MboxAppendRecord> append(std::string_view from_text, std::string_view message, std::uint64_t uid);

    // The same for a message that arrives in pieces and is never held whole:
    // begin_record, add_to_record for each piece, finish_record. A record
    // whose message did not arrive whole is dropped (drop_record, or a new
    // begin_record) and leaves nothing behind.
    Result<void> begin_record(std::string_view from_text);
    void add_to_record(std::string_view bytes);
    Result<MboxAppendRecord> finish_record(std::uint64_t uid);
    void drop_record();

    // fsync of both files (and of their folders when the files are new),
    // then the commit point. On failure everything appended since the last
    // commit is cut away again and none of it counts as saved.
    Result<void> commit();
    bool has_uncommitted() const { return m_uncommitted; }

private:
    struct Lengths {
        std::uint64_t mbox = 0;
        std::uint64_t uids = 0;
        std::uint64_t commits = 0;
    };
    Result<void> open();
    Lengths current_lengths() const;
    // Cuts the files back; the error text of a cut that failed.
    std::optional<std::string> cut_back(const Lengths& lengths);
    Error with_cut_back(Error error, const Lengths& lengths);

    std::filesystem::path m_export_folder;
    const FolderDirAssignment& m_assignment;
    std::string m_folder_name;
    std::filesystem::path m_mbox_path;
    UniqueFd m_mbox_folder;
    UniqueFd m_folder;
    UniqueFd m_mbox;
    UniqueFd m_uids;
    UniqueFd m_commits;
    std::unique_ptr<MboxRecordWriter> m_record; // begun, not finished
    Lengths m_committed; // after the last commit
    Lengths m_appended; // after the last append
    bool m_uncommitted = false;
    bool m_new_files = false;
};

// A MboxFolderWriter's append and commit at once: the save of one message.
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

} // namespace qb::export_files
