/*
 * Appends messages to one MBOX file per folder, beside a list of saved UIDs and a log of commit
 * points. Message bytes go from MboxFolderWriter to MboxRecordWriter, which hashes and buffers,
 * and through MboxQuoter, which marks lines that look like separators. A save is begin_record,
 * then add_to_record calls, then finish_record or drop_record; commit makes finished saves
 * durable. After a failure the files are cut back to remembered lengths, and repair_mbox_folder
 * does the same from the commit log after a crash.
 */
#include "export_files/mbox_files.h"

#include "export_files/export_paths.h"
#include "export_files/file_ops.h"
#include "export_files/text_parsing.h"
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

namespace qb::export_files {

namespace {

// The top-level domain "invalid" is reserved, so this address can belong to nobody.
constexpr std::string_view placeholder_sender = "MAILER-DAEMON@unknown.invalid";
constexpr const char* uid_file_name = ".downloaded_uids";
// Lines "<MBOX length> <.downloaded_uids length>", fsynced after each
// commit: the state both files had after the last saves made durable.
constexpr const char* commit_file_name = ".mbox_committed";

// The English names are spelled out so that the process locale cannot change them. In a UTC zone,
// time 0 gives "Thu Jan 01 00:00:00 1970".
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

// An empty file counts as ended, so its first line gets no empty line before it. A failed read
// counts as not ended, which costs at most one extra line feed.
bool ends_with_line_feed(int fd, std::uint64_t length)
{
    char last = '\n';
    return length == 0 || (::pread(fd, &last, 1, static_cast<off_t>(length - 1)) == 1 && last == '\n');
}

// The sync keeps a crash from bringing the removed tail back.
Result<void> truncate_synced(int fd, std::uint64_t length)
{
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0)
        return last_os_error();
    return fsync_file(fd);
}

// Writes a line at the file's end (`length`), first closing a line left
// without its line feed so that the two never run together.
Result<void> append_line(int fd, std::uint64_t length, std::string line)
{
    // The extra line feed makes the file grow by one byte more than the line, so the writer
    // measures the files afterwards instead of adding lengths up.
    if (!ends_with_line_feed(fd, length))
        line.insert(line.begin(), '\n');
    return write_all_at(fd, length, line);
}

// "1542 43" gives 1542 for the MBOX file and 43 for the UID file; a line without a blank or with
// an unreadable number gives nothing.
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

// The blank is part of the match, so an ordinary "From:" header line is not quoted.
constexpr std::string_view separator_start = "From ";
// Record bytes gathered before one write.
constexpr std::size_t record_buffer_bytes = 64 * 1024;

} // namespace

MboxQuoter::MboxQuoter(std::function<void(std::string_view)> output)
    : m_output(std::move(output))
{
}

void MboxQuoter::emit(std::string_view text)
{
    // Counts output bytes, added ">" signs included, so offsets taken from it are positions in the
    // quoted text and not in the message.
    m_quoted_length += text.size();
    m_output(text);
}

void MboxQuoter::add(std::string_view bytes)
{
    // Readers of the mboxo and mboxrd kinds (Python's mailbox among them)
    // start a new message at any line beginning "From ", in the header as
    // well (mail once stored in an mbox, the obsolete "From : x" header of
    // RFC 5322 section 4.5), so every such line is quoted. A line start is
    // held back until it is clear whether it begins so.
    while (!bytes.empty()) {
        if (m_at_line_start) {
            // The match carries on across calls: with "Fr" and then "om a", the first call holds
            // two bytes and returns, and the second completes the five.
            while (m_held.size() < separator_start.size() && !bytes.empty()
                && bytes.front() == separator_start[m_held.size()]) {
                m_held += bytes.front();
                bytes.remove_prefix(1);
            }
            if (m_held.size() < separator_start.size() && bytes.empty())
                return;
            if (m_held.size() == separator_start.size()) {
                // Noted before the sign goes out, so the offset is that of the ">" itself. A line
                // that already begins ">From " gets no second sign; the offsets tell added signs
                // from those the message had.
                m_quote_offsets.push_back(m_quoted_length);
                emit(">");
            }
            // After a mismatch the held bytes go out unquoted and the byte that differed is still
            // in `bytes`. For an empty line nothing is held, and the code below finds its line
            // feed at once.
            emit(m_held);
            m_held.clear();
            m_at_line_start = false;
            continue;
        }
        auto line_feed = bytes.find('\n');
        // The line feed leaves with its line, so the next round begins exactly at a line start.
        auto end = line_feed == std::string_view::npos ? bytes.size() : line_feed + 1;
        emit(bytes.substr(0, end));
        bytes.remove_prefix(end);
        m_at_line_start = line_feed != std::string_view::npos;
    }
}

// What is still held is an incomplete match of at most four bytes, so it needs no quoting. A
// message ending in a last line "From" keeps it as it is.
void MboxQuoter::finish()
{
    emit(m_held);
    m_held.clear();
}

// The record of one message, written at the file's end while the message
// arrives: the From_ line, the quoted message and the closing line feeds,
// gathered in a bounded buffer, with the hashes of record and message.
class MboxRecordWriter {
public:
    // The quoter's output calls back into this object through `this`, so the writer must not be
    // moved or copied; MboxFolderWriter holds it by pointer.
    MboxRecordWriter(int fd, std::uint64_t offset, std::string_view from_text)
        : m_fd(fd)
        , m_quoter([this](std::string_view text) { put(text); })
    {
        m_record.record_offset = offset;
        // Set before the first put, because a flush writes at this position.
        m_position = offset;
        auto from_line = "From " + std::string(from_text) + "\n";
        m_record.from_line_length = from_line.size();
        // Goes around the quoter, which would otherwise put a ">" before the separator itself.
        put(from_line);
    }

    void add(std::string_view bytes)
    {
        // The message hash takes the bytes as they arrived; the record hash, in put, takes them
        // after quoting.
        m_message_hash.update(bytes);
        // An empty piece has no last byte to read and must not change the one remembered.
        if (!bytes.empty())
            m_last = bytes.back();
        m_message_length += bytes.size();
        m_quoter.add(bytes);
    }

    // The error is the system's.
    Result<MboxAppendRecord> finish()
    {
        // Releases the held bytes first, or they would end up after the closing line feeds or be
        // lost.
        m_quoter.finish();
        // One line feed ends the record; a message that ends with its own
        // line feed gets a second, the empty line before the next "From ".
        put(m_message_length > 0 && m_last == '\n' ? "\n\n" : "\n");
        flush();
        if (m_failure)
            return *m_failure;
        m_record.quote_offsets = m_quoter.quote_offsets();
        m_record.quoted_length = m_quoter.quoted_length();
        // The buffer is empty after the flush, so this is the distance written. A From_ line of 40
        // bytes, 500 quoted bytes and two line feeds give 542.
        m_record.record_length = m_position + m_buffer.size() - m_record.record_offset;
        m_record.record_sha256 = m_record_hash.finish_hex();
        m_record.message_sha256 = m_message_hash.finish_hex();
        return std::move(m_record);
    }

private:
    void put(std::string_view text)
    {
        m_record_hash.update(text);
        m_buffer += text;
        // Checked after adding, so the buffer can exceed the limit by the size of one piece;
        // pieces are not split.
        if (m_buffer.size() >= record_buffer_bytes)
            flush();
    }

    void flush()
    {
        // The first error is kept and later writes are skipped. The buffer is still emptied, so
        // the rest of a long message does not pile up in memory, and finish reports the error.
        if (!m_failure) {
            if (auto written = write_all_at(m_fd, m_position, m_buffer); !written.ok())
                m_failure = written.error();
        }
        m_position += m_buffer.size();
        m_buffer.clear();
    }

    int m_fd;
    MboxQuoter m_quoter;
    MboxAppendRecord m_record;
    Sha256Stream m_record_hash;
    Sha256Stream m_message_hash;
    std::string m_buffer;
    std::uint64_t m_position = 0;
    std::uint64_t m_message_length = 0;
    char m_last = 0;
    std::optional<Error> m_failure;
};

namespace {

Result<MboxAppendRecord> write_record(
    int fd, std::uint64_t offset, std::string_view from_text, std::string_view message)
{
    MboxRecordWriter record(fd, offset, from_text);
    record.add(message);
    return record.finish();
}

} // namespace

// Gives the text between "From " and the line feed; MboxRecordWriter adds both.
std::string mbox_from_line(std::string_view sender, std::string_view date, std::time_t now)
{
    // A line feed or carriage return inside the From_ line would end it early
    // and start the message with a line a reader takes for a header or for
    // the next separator; no control character belongs in it.
    auto clean = [](std::string_view text) {
        std::string out(text);
        for (char& c : out) {
            // Where char is signed, bytes from 0x80 up would be negative and pass for control
            // characters, which would blank out UTF-8 text.
            auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F)
                c = ' ';
        }
        return std::string(utf8::trim_white_space(out));
    };
    auto cleaned_sender = clean(sender);
    auto cleaned_date = clean(date);
    // Tested after cleaning, so a sender made up of blanks or control characters gets the
    // placeholder too.
    std::string line(cleaned_sender.empty() ? placeholder_sender : cleaned_sender);
    line += ' ';
    line += cleaned_date.empty() ? asctime_text(now) : cleaned_date;
    return line;
}

QuotedMessage quote_for_mbox(std::string_view message)
{
    QuotedMessage quoted;
    MboxQuoter quoter([&](std::string_view text) { quoted.text += text; });
    quoter.add(message);
    // Without this, a text ending in part of "From " would lose up to four bytes.
    quoter.finish();
    quoted.quote_offsets = quoter.quote_offsets();
    return quoted;
}

// Saves one message without a UID line or a commit point, and therefore syncs the MBOX file
// itself.
Result<MboxAppendRecord> append_to_mbox(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::string_view from_text,
    std::string_view message)
{
    auto relative = mapped_folder_dir(assignment, folder_name);
    auto folder = open_export_directory(export_folder, relative.parent_path());
    if (!folder.ok())
        return file_error_context("Failed to create MBOX directory", export_folder, folder.error());
    auto name = mbox_file_name(relative);
    UniqueFd fd(::openat(folder->get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid())
        return file_error_context("Failed to open MBOX file", export_folder, last_os_error());
    // Serves both as the offset of the new record and as the length to return to when writing or
    // syncing fails.
    auto end = file_length(fd.get());
    auto written = write_record(fd.get(), end, from_text, message);
    auto synced = written.ok() ? fsync_file(fd.get()) : Result<void>(written.error());
    if (!synced.ok()) {
        auto error = file_error_context("Failed to write message to MBOX", export_folder, synced.error());
        if (::ftruncate(fd.get(), static_cast<off_t>(end)) != 0)
            error.message += " (and the part of the message already written could not be taken out again: "
                + os_error_text(last_os_error()) + ")";
        return error;
    }
    written->mbox_path = mbox_path_for_folder(assignment, export_folder, folder_name);
    return written;
}

MboxFolderWriter::MboxFolderWriter(
    std::filesystem::path export_folder, const FolderDirAssignment& assignment, std::string folder_name)
    : m_export_folder(std::move(export_folder))
    , m_assignment(assignment)
    , m_folder_name(std::move(folder_name))
{
}

MboxFolderWriter::Lengths MboxFolderWriter::current_lengths() const
{
    return { file_length(m_mbox.get()), file_length(m_uids.get()), file_length(m_commits.get()) };
}

// The descriptors stay in local variables until everything has worked. After a failure m_mbox is
// still invalid, so the next begin_record tries again.
Result<void> MboxFolderWriter::open()
{
    // For a folder mapped to "a/b", the MBOX file lies in "a" and the two tracking files in "a/b",
    // hence two directory descriptors.
    auto relative = mapped_folder_dir(m_assignment, m_folder_name);
    auto mbox_folder = open_export_directory(m_export_folder, relative.parent_path());
    if (!mbox_folder.ok())
        return file_error_context("Failed to create MBOX directory", m_export_folder, mbox_folder.error());
    auto name = mbox_file_name(relative);
    // O_NOFOLLOW makes opening fail if the file name is a symbolic link, so no write goes through
    // one.
    constexpr int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    auto open_file = [&](int folder, const char* file) {
        // Trying without O_CREAT first shows whether the file is new; commit must then sync the
        // directories that hold the new names.
        UniqueFd fd(::openat(folder, file, flags));
        if (!fd.valid() && errno == ENOENT) {
            fd.reset(::openat(folder, file, flags | O_CREAT, 0666));
            m_new_files = m_new_files || fd.valid();
        }
        return fd;
    };
    auto mbox = open_file(mbox_folder->get(), name.c_str());
    if (!mbox.valid())
        return file_error_context("Failed to open MBOX file", m_export_folder, last_os_error());
    auto folder = open_export_directory(m_export_folder, relative);
    if (!folder.ok())
        return file_error_context("Failed to create UID tracking dir", m_export_folder, folder.error());
    auto uids = open_file(folder->get(), uid_file_name);
    if (!uids.valid())
        return file_error_context("Failed to open UID tracking file", m_export_folder, last_os_error());
    auto commits = open_file(folder->get(), commit_file_name);
    Result<void> started = commits.valid() ? Result<void>() : Result<void>(last_os_error());
    // The files as they are now are the state after the last save (the
    // folder was repaired at its start). An export written before commit
    // points were kept starts with that state.
    if (started.ok() && file_length(commits.get()) == 0) {
        // Without this line, a crash before the first commit would leave repair_mbox_folder no
        // length to cut back to. New files give "0 0".
        started
            = append_line(commits.get(), 0, fmt::format("{} {}\n", file_length(mbox.get()), file_length(uids.get())));
        if (started.ok())
            started = fsync_file(commits.get());
    }
    if (!started.ok())
        return file_error_context("Failed to write UID", m_export_folder, started.error());
    m_mbox_path = m_export_folder / relative.parent_path() / name;
    m_mbox_folder = std::move(*mbox_folder);
    m_folder = std::move(*folder);
    m_mbox = std::move(mbox);
    m_uids = std::move(uids);
    m_commits = std::move(commits);
    // Measured after the first commit line was written, so a later cut-back leaves that line in
    // place.
    m_committed = current_lengths();
    m_appended = m_committed;
    return {};
}

// Returns the system's error text, or nothing on success. The first failure ends it, leaving later
// files in the list uncut.
std::optional<std::string> MboxFolderWriter::cut_back(const Lengths& lengths)
{
    for (auto [fd, length] : { std::pair(m_mbox.get(), lengths.mbox), std::pair(m_uids.get(), lengths.uids),
             std::pair(m_commits.get(), lengths.commits) }) {
        // Files are only shortened: ftruncate would fill a file that is too short with zero bytes.
        if (file_length(fd) > length && ::ftruncate(fd, static_cast<off_t>(length)) != 0)
            return os_error_text(last_os_error());
    }
    return std::nullopt;
}

Error MboxFolderWriter::with_cut_back(Error error, const Lengths& lengths)
{
    if (auto failed = cut_back(lengths))
        error.message += " (and the message could not be taken out of the MBOX file again: " + *failed + ")";
    return error;
}

// Defined where MboxRecordWriter is complete, which deleting the pending record requires.
// Destruction commits nothing: saves since the last commit stay beyond the commit point, and
// repair_mbox_folder removes them.
MboxFolderWriter::~MboxFolderWriter() = default;

Result<void> MboxFolderWriter::begin_record(std::string_view from_text)
{
    // Drops a record that was begun but not finished; bytes it already wrote lie beyond m_appended
    // and are cut off below.
    m_record.reset();
    if (!m_mbox.valid())
        QB_TRY(open());
    // Anything beyond the last append is what a failed cut-back left; it
    // goes first.
    if (auto failed = cut_back(m_appended))
        return file_error_context("Failed to write message to MBOX", m_export_folder, Error(*failed));
    m_record = std::make_unique<MboxRecordWriter>(m_mbox.get(), m_appended.mbox, from_text);
    return {};
}

// Needs a begin_record that succeeded, since m_record is null otherwise. Write errors do not show
// here; finish_record returns them.
void MboxFolderWriter::add_to_record(std::string_view bytes)
{
    m_record->add(bytes);
}

void MboxFolderWriter::drop_record()
{
    m_record.reset();
    // The result can be ignored because begin_record repeats this cut and reports its failure
    // before anything new is written.
    std::ignore = cut_back(m_appended);
}

Result<MboxAppendRecord> MboxFolderWriter::finish_record(std::uint64_t uid)
{
    // Takes the record out of the member first, so it is gone whether finishing works or not and
    // cannot be finished twice.
    auto record = std::exchange(m_record, nullptr)->finish();
    const auto& before = m_appended;
    if (!record.ok()) {
        auto error = file_error_context("Failed to write message to MBOX", m_export_folder, record.error());
        if (auto failed = cut_back(before))
            error.message
                += " (and the part of the message already written could not be taken out again: " + *failed + ")";
        return error;
    }
    // The UID follows the message, so the list does not name a message whose writing failed. If
    // this line fails, the finished record is taken out again as well.
    if (auto line = append_line(m_uids.get(), before.uids, std::to_string(uid) + "\n"); !line.ok())
        return with_cut_back(file_error_context("Failed to write UID", m_export_folder, line.error()), before);
    record->mbox_path = m_mbox_path;
    // From lengths 1000 and 40, a record of 542 bytes and the line "77" lead to 1542 and 43.
    // Nothing is synced yet; that waits for commit.
    m_appended = current_lengths();
    m_uncommitted = true;
    return record;
}

Result<MboxAppendRecord> MboxFolderWriter::append(
    std::string_view from_text, std::string_view message, std::uint64_t uid)
{
    QB_TRY(begin_record(from_text));
    add_to_record(message);
    return finish_record(uid);
}

// A failure takes out all saves since the last commit, not just the latest, so the caller has to
// count each of them as unsaved.
Result<void> MboxFolderWriter::commit()
{
    if (!m_uncommitted)
        return {};
    m_uncommitted = false;
    // Whatever happens below, the files go on from the last commit point
    // unless the new one is recorded.
    auto appended = std::exchange(m_appended, m_committed);
    if (auto synced = fsync_file(m_mbox.get()); !synced.ok())
        return with_cut_back(
            file_error_context("Failed to write message to MBOX", m_export_folder, synced.error()), m_committed);
    // The UID lines, and the names of files made for this folder, must be on
    // the medium before a commit point names them.
    auto tracked = fsync_file(m_uids.get());
    if (tracked.ok() && m_new_files) {
        tracked = fsync_directory(m_mbox_folder.get());
        if (tracked.ok())
            tracked = fsync_directory(m_folder.get());
    }
    // Written last: until this line is complete, the log's last full line still describes the
    // previous state, and a crash leads back to that.
    if (tracked.ok())
        tracked = append_line(m_commits.get(), appended.commits, fmt::format("{} {}\n", appended.mbox, appended.uids));
    if (tracked.ok())
        tracked = fsync_file(m_commits.get());
    if (!tracked.ok())
        return with_cut_back(file_error_context("Failed to write UID", m_export_folder, tracked.error()), m_committed);
    // Cleared only after success, so that a commit after a failed one syncs the directories again.
    m_new_files = false;
    m_committed = current_lengths();
    m_appended = m_committed;
    return {};
}

// A complete save with its own commit. If the commit fails, the message is cut out again and the
// caller gets the error instead of the record.
Result<MboxAppendRecord> append_downloaded_uid(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::string_view from_text,
    std::string_view message, std::uint64_t uid)
{
    MboxFolderWriter writer(export_folder, assignment, std::string(folder_name));
    auto appended = QB_TRY(writer.append(from_text, message, uid));
    QB_TRY(writer.commit());
    return appended;
}

// Returns the number of bytes taken out of the MBOX file; those cut from the UID file are not
// counted. It has to run before a MboxFolderWriter opens the folder, because open takes the
// lengths it finds as committed.
Result<std::uint64_t> repair_mbox_folder(
    const std::filesystem::path& export_folder, const FolderDirAssignment& assignment, std::string_view folder_name)
{
    auto fail = [](const Error& failure) { return Error("Failed to repair MBOX file: " + os_error_text(failure)); };
    // Nothing appended by this program yet: no folder, or no commit points.
    auto nothing_or = [&](const Error& failure) -> Result<std::uint64_t> {
        if (failure.sys_errno == ENOENT)
            return std::uint64_t { 0 };
        return fail(failure);
    };
    auto relative = mapped_folder_dir(assignment, folder_name);
    auto folder = open_export_directory(export_folder, relative, MissingFolders::fail);
    if (!folder.ok())
        return nothing_or(folder.error());
    UniqueFd commits(::openat(folder->get(), commit_file_name, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!commits.valid())
        return nothing_or(last_os_error());

    auto text = read_open_file(commits.get());
    if (!text.ok())
        return fail(text.error());
    // A commit line torn by the crash is dropped, so that a later line never
    // continues it.
    auto complete = text->rfind('\n');
    // In "1000 40\n1542 4" the last line feed is at index 7, so 8 bytes stay.
    auto complete_length = complete == std::string::npos ? 0 : complete + 1;
    if (complete_length < text->size()) {
        if (auto cut = truncate_synced(commits.get(), complete_length); !cut.ok())
            return fail(cut.error());
    }
    std::optional<std::pair<std::uint64_t, std::uint64_t>> committed;
    // The torn rest must not be parsed: "1542 4", left of "1542 43", would read as valid and cut
    // the UID file to 4 bytes. Of the complete lines, the last readable one counts.
    for (auto line : split_lines(std::string_view(*text).substr(0, complete_length))) {
        if (auto parsed = parse_commit_line(line))
            committed = parsed;
    }
    // Without a readable commit point there is no length to return to, so both files stay as they
    // are.
    if (!committed)
        return std::uint64_t { 0 };

    // A missing file, or one no longer than the committed length, gives 0. At 1700 bytes with 1542
    // committed, 158 are removed.
    auto cut_back = [&](int directory, const char* name, std::uint64_t length) -> Result<std::uint64_t> {
        UniqueFd fd(::openat(directory, name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid())
            return errno == ENOENT ? Result<std::uint64_t>(std::uint64_t { 0 })
                                   : Result<std::uint64_t>(last_os_error());
        auto current = file_length(fd.get());
        if (current <= length)
            return std::uint64_t { 0 };
        QB_TRY(truncate_synced(fd.get(), length));
        return current - length;
    };
    auto mbox_folder = open_export_directory(export_folder, relative.parent_path(), MissingFolders::fail);
    if (!mbox_folder.ok())
        return fail(mbox_folder.error());
    auto mbox = cut_back(mbox_folder->get(), mbox_file_name(relative).c_str(), committed->first);
    if (!mbox.ok())
        return fail(mbox.error());
    // Both cuts follow the same commit line, so a repair interrupted between them can simply run
    // again.
    auto uids = cut_back(folder->get(), uid_file_name, committed->second);
    if (!uids.ok())
        return fail(uids.error());
    return *mbox;
}

// A file that is missing, unreadable or not valid UTF-8 gives an empty set, not an error. Load
// after repair_mbox_folder, or the set can hold UIDs whose messages the repair takes out.
UidSet load_downloaded_uids(
    const FolderDirAssignment& assignment, const std::filesystem::path& export_folder, std::string_view folder_name)
{
    UidSet uids;
    auto text = read_file(resolve_folder_dir(assignment, export_folder, folder_name) / uid_file_name);
    if (!text.ok() || !utf8::is_valid(*text))
        return uids;
    // Lines that are not a number are skipped, and a UID listed twice counts once.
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

} // namespace qb::export_files
