/*
 * Keeps a mail folder as one MBOX file with a list of the UIDs already saved, so that a stopped
 * download can resume. A save appends the quoted message, then its UID, then a commit line with
 * the lengths of both files, each synced before the next is written. Whatever lies beyond the last
 * commit line is therefore an unfinished save, which repair_mbox_folder cuts away. The repair
 * comes before the UIDs are loaded and before new appends, which go after the current end and
 * would otherwise enclose the leftovers.
 */
#include "local_export/mbox_files.h"

#include "local_export/export_paths.h"
#include "local_export/file_ops.h"
#include "local_export/text_parsing.h"
#include "util/file_io.h"
#include "util/sha256.h"
#include "util/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <optional>
#include <tuple>

namespace qb::local_export {

namespace {

constexpr std::string_view placeholder_sender = "MAILER-DAEMON@unknown.invalid";
constexpr const char* uid_file_name = ".downloaded_uids";
// Lines "<MBOX length> <.downloaded_uids length>", fsynced after each save:
// the state both files had after the last complete save.
constexpr const char* commit_file_name = ".mbox_committed";

// Names come from fixed tables because strftime would follow the locale. tm_wday and tm_mon count
// from 0 and index the tables directly, while tm_year counts from 1900. Day 5 is written "05".
std::string asctime_text(std::time_t now)
{
    static constexpr std::array<const char*, 7> days { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static constexpr std::array<const char*, 12> months { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
        "Oct", "Nov", "Dec" };
    std::tm local {};
    ::localtime_r(&now, &local);
    return fmt::format("{} {} {:02} {:02}:{:02}:{:02} {}", days[static_cast<std::size_t>(local.tm_wday)],
        months[static_cast<std::size_t>(local.tm_mon)], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
        local.tm_year + 1900);
}

std::uint64_t file_length(int fd)
{
    struct stat info { };
    return ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// An empty file counts as closed, so its first line gets no line feed in front. A failed read
// counts as not closed; that costs a blank line at worst, which the readers of both files skip.
bool ends_with_line_feed(int fd, std::uint64_t length)
{
    char last = '\n';
    return length == 0 || (::pread(fd, &last, 1, static_cast<off_t>(length - 1)) == 1 && last == '\n');
}

Result<void> truncate_synced(int fd, std::uint64_t length)
{
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0)
        return last_os_error();
    return fsync_file(fd);
}

// Appends a line at the file's end, first closing a line left without its
// line feed so that the two never run together.
Result<void> append_line(int fd, std::string line)
{
    auto length = file_length(fd);
    if (!ends_with_line_feed(fd, length))
        line.insert(line.begin(), '\n');
    // The descriptors are opened without O_APPEND and start at offset 0; without the seek the line
    // would overwrite the oldest ones.
    if (::lseek(fd, 0, SEEK_END) < 0)
        return last_os_error();
    return write_all(fd, line);
}

// "700 16" gives 700 and 16. A line without a blank, or with a half that is no number, gives
// nothing, and the repair passes over it.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_commit_line(std::string_view line)
{
    auto blank = line.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    auto mbox_length = parse_unsigned_decimal(line.substr(0, blank));
    auto uid_length = parse_unsigned_decimal(line.substr(blank + 1));
    if (!mbox_length || !uid_length)
        return std::nullopt;
    return std::pair(*mbox_length, *uid_length);
}

// Writes the UID's line and the new commit point; the error is the text the
// caller reports.
Result<void> track_uid(const std::filesystem::path& export_folder, const std::filesystem::path& directory,
    const MboxAppendRecord& appended, std::uint64_t uid)
{
    if (auto created = ensure_directories(directory); !created.ok())
        return Error(file_error_context("Failed to create UID tracking dir", export_folder, created.error()));
    auto uid_path = directory / uid_file_name;
    UniqueFd uids(::open(uid_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!uids.valid())
        return Error(file_error_context("Failed to open UID tracking file", export_folder, last_os_error()));
    // Taken before any write, since this length serves both as the starting commit point and as
    // the place to cut back to on failure.
    auto uids_before = file_length(uids.get());
    auto record_end = appended.record_offset + appended.record_length;

    auto commit_path = directory / commit_file_name;
    UniqueFd commits(::open(commit_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    auto tracked = commits.valid() ? Result<void>() : Result<void>(last_os_error());
    // An export written before commit points were kept starts with the state
    // found now, before this record.
    if (tracked.ok() && file_length(commits.get()) == 0)
        tracked = append_line(commits.get(), fmt::format("{} {}\n", appended.record_offset, uids_before));
    if (tracked.ok())
        tracked = append_line(uids.get(), std::to_string(uid) + "\n");
    // The UID line must be on the medium before the commit point names it.
    if (tracked.ok())
        tracked = fsync_file(uids.get());
    // The length is measured again because append_line may have added a line feed in front. With a
    // 500-byte MBOX, a 12-byte UID file, a 200-byte record and UID 345, the new line reads "700
    // 16"; had the commit file been empty, "500 12" would stand above it.
    if (tracked.ok())
        tracked = append_line(commits.get(), fmt::format("{} {}\n", record_end, file_length(uids.get())));
    if (tracked.ok())
        tracked = fsync_file(commits.get());
    if (tracked.ok())
        return {};
    // Best effort; the next start of the folder cuts the line back anyway.
    std::ignore = ::ftruncate(uids.get(), static_cast<off_t>(uids_before));
    return Error(file_error_context("Failed to write UID", export_folder, tracked.error()));
}

} // namespace

std::string mbox_from_line(std::string_view sender, std::string_view date, std::time_t now)
{
    // A line feed or carriage return inside the From_ line would end it early
    // and start the message with a line a reader takes for a header or for
    // the next separator; no control character belongs in it.
    auto clean = [](std::string_view text) {
        std::string out(text);
        for (char& c : out) {
            // Where char is signed, bytes of 0x80 and above are negative and would pass for
            // control characters, which would destroy UTF-8 text.
            auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F)
                c = ' ';
        }
        return std::string(utf8::trim_white_space(out));
    };
    auto cleaned_sender = clean(sender);
    auto cleaned_date = clean(date);
    std::string line(cleaned_sender.empty() ? placeholder_sender : cleaned_sender);
    line += ' ';
    line += cleaned_date.empty() ? asctime_text(now) : cleaned_date;
    return line;
}

QuotedMessage quote_for_mbox(std::string_view message)
{
    // Readers of the mboxo and mboxrd kinds (Python's mailbox among them)
    // start a new message at any line beginning "From ", in the header as
    // well (mail once stored in an mbox, the obsolete "From : x" header of
    // RFC 5322 section 4.5), so every such line is quoted.
    QuotedMessage quoted;
    quoted.text.reserve(message.size() + 16);
    std::size_t start = 0;
    while (start < message.size()) {
        auto line_feed = message.find('\n', start);
        auto end = line_feed == std::string_view::npos ? message.size() : line_feed + 1;
        auto line = message.substr(start, end - start);
        if (line.starts_with("From ")) {
            // The offset is taken before the ">" goes in, and so points at it in the quoted text:
            // "From a\nFrom b\n" gives 0 and 8. A line that already begins ">From " stays as it
            // is; only these offsets tell an inserted ">" from one the message had.
            quoted.quote_offsets.push_back(quoted.text.size());
            quoted.text += '>';
        }
        quoted.text += line;
        start = end;
    }
    return quoted;
}

Result<MboxAppendRecord> append_to_mbox(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::string_view from_text,
    std::string_view message)
{
    auto mbox_path = mbox_path_for_folder(assignment, export_folder, folder_name);
    if (mbox_path.has_parent_path()) {
        if (auto created = ensure_directories(mbox_path.parent_path()); !created.ok())
            return Error(file_error_context("Failed to create MBOX directory", export_folder, created.error()));
    }
    UniqueFd fd(::open(mbox_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    // Marks both where the record starts and the length the file returns to if the write fails.
    off_t end = fd.valid() ? ::lseek(fd.get(), 0, SEEK_END) : -1;
    if (end < 0)
        return Error(file_error_context("Failed to open MBOX file", export_folder, last_os_error()));

    auto quoted = quote_for_mbox(message);
    std::string record = "From " + std::string(from_text) + "\n";
    // Counts "From " and the line feed too: a 20-byte from_text gives 26, so in a record at offset
    // 500 the quoted message starts at byte 526.
    auto from_line_length = record.size();
    record += quoted.text;
    record += '\n';
    if (!message.empty() && message.back() == '\n')
        record += '\n';

    auto written = write_all(fd.get(), record);
    // The record has to be on the medium before append_downloaded_uid lists its UID; otherwise a
    // crash could leave a UID whose message is lost.
    if (written.ok())
        written = fsync_file(fd.get());
    if (!written.ok()) {
        auto error = file_error_context("Failed to write message to MBOX", export_folder, written.error());
        if (::ftruncate(fd.get(), end) != 0)
            error += " (and the part of the message already written could not be taken out again: "
                + os_error_text(last_os_error()) + ")";
        return Error(error);
    }
    MboxAppendRecord appended;
    appended.mbox_path = std::move(mbox_path);
    // Covers the whole record, separators included, while message_sha256 below covers the message
    // without quoting.
    appended.record_sha256 = sha256_hex(record);
    appended.quote_offsets = std::move(quoted.quote_offsets);
    appended.message_sha256 = sha256_hex(message);
    appended.record_offset = static_cast<std::uint64_t>(end);
    appended.record_length = record.size();
    appended.from_line_length = from_line_length;
    appended.quoted_length = quoted.text.size();
    return appended;
}

Result<MboxAppendRecord> append_downloaded_uid(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::string_view from_text,
    std::string_view message, std::uint64_t uid)
{
    auto appended = QB_TRY(append_to_mbox(export_folder, assignment, folder_name, from_text, message));
    auto directory = export_folder / mapped_folder_dir(assignment, folder_name);
    auto tracked = track_uid(export_folder, directory, appended, uid);
    if (tracked.ok())
        return appended;

    auto error = tracked.error().message;
    // append_to_mbox closed its descriptor on return, so the file is opened again, without
    // O_CREAT, to cut it where the record began. A record left behind would be stored a second
    // time once the message is downloaded again.
    UniqueFd mbox(::open(appended.mbox_path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    auto taken_out = mbox.valid() ? truncate_synced(mbox.get(), appended.record_offset) : Result<void>(last_os_error());
    if (!taken_out.ok())
        error += " (and the message could not be taken out of the MBOX file again: " + os_error_text(taken_out.error())
            + ")";
    return Error(error);
}

Result<std::uint64_t> repair_mbox_folder(
    const std::filesystem::path& export_folder, const FolderDirAssignment& assignment, std::string_view folder_name)
{
    auto directory = export_folder / mapped_folder_dir(assignment, folder_name);
    auto commit_path = directory / commit_file_name;
    UniqueFd commits(::open(commit_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!commits.valid())
        return std::uint64_t { 0 }; // nothing appended by this program yet
    auto fail = [](const Error& failure) { return Error("Failed to repair MBOX file: " + os_error_text(failure)); };

    auto text = read_file(commit_path);
    if (!text.ok())
        return fail(text.error());
    // A commit line torn by the crash is dropped, so that a later line never
    // continues it.
    auto complete = text->rfind('\n');
    // For "500 12\n700 1" the last line feed is at index 6, so 7 bytes stay and "700 1" goes.
    // Taken as whole, such a torn line would name too short a UID length.
    auto complete_length = complete == std::string::npos ? 0 : complete + 1;
    if (complete_length < text->size()) {
        if (auto cut = truncate_synced(commits.get(), complete_length); !cut.ok())
            return fail(cut.error());
    }
    std::optional<std::pair<std::uint64_t, std::uint64_t>> committed;
    for (auto line : split_lines(std::string_view(*text).substr(0, complete_length))) {
        if (auto parsed = parse_commit_line(line))
            committed = parsed;
    }
    // Without a commit point no earlier length is known to be complete, and both files stay as
    // they are.
    if (!committed)
        return std::uint64_t { 0 };

    std::uint64_t mbox_cut = 0;
    auto cut_back = [&](const std::filesystem::path& path, std::uint64_t length) -> Result<std::uint64_t> {
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid())
            return errno == ENOENT ? Result<std::uint64_t>(std::uint64_t { 0 })
                                   : Result<std::uint64_t>(last_os_error());
        auto current = file_length(fd.get());
        // Only ever shortens, as ftruncate would pad a shorter file with zero bytes. With 700
        // committed and 820 found, 120 bytes go.
        if (current <= length)
            return std::uint64_t { 0 };
        QB_TRY(truncate_synced(fd.get(), length));
        return current - length;
    };
    auto mbox = cut_back(mbox_path_for_folder(assignment, export_folder, folder_name), committed->first);
    if (!mbox.ok())
        return fail(mbox.error());
    mbox_cut = *mbox;
    // If this fails, the commit file still holds the same point, so another run can finish the
    // job.
    auto uids = cut_back(directory / uid_file_name, committed->second);
    if (!uids.ok())
        return fail(uids.error());
    return mbox_cut;
}

UidSet load_downloaded_uids(
    const FolderDirAssignment& assignment, const std::filesystem::path& export_folder, std::string_view folder_name)
{
    UidSet uids;
    auto text = read_file(resolve_folder_dir(assignment, export_folder, folder_name) / uid_file_name);
    // An unreadable file and one with invalid UTF-8 both give an empty set, so no UID counts as
    // saved.
    if (!text.ok() || !utf8::is_valid(*text))
        return uids;
    for (auto line : split_lines(*text)) {
        if (auto uid = parse_unsigned_decimal(utf8::trim_white_space(line)))
            uids.insert(*uid);
    }
    return uids;
}

bool uid_set_contains(const UidSet& uids, std::uint64_t uid)
{
    return uids.contains(uid);
}

} // namespace qb::local_export
