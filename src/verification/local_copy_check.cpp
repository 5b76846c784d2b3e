/*
 * Checks a local export in two stages and gathers the outcome in one summary. The first stage
 * compares, folder by folder, the UIDs listed at the start with those saved and with a fresh
 * server listing; the second reads the saved content back from disk. The second stage adds its
 * failures to the folder rows by index, so the rows have to exist before it starts. Trouble on the
 * way becomes a note or a count in the summary, and a lost connection ends the server queries but
 * not the check of the files.
 */
#include "verification/local_copy_check.h"

#include "imap_client/folder_search.h"
#include "imap_client/message_summary.h"
#include "util/imap_utf7.h"
#include "util/os_error.h"
#include "util/sha256.h"
#include "util/unique_fd.h"
#include "util/utf8.h"
#include "verification/export_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace qb::verification {

namespace {

using export_files::ExportFolderSummary;

// Limits the listed details only, since each may cost a request to the server; the counts of
// missing messages stay complete.
constexpr std::size_t missing_item_budget = 50;
constexpr std::size_t debug_issue_lines = 20;
// The same text serves a file that is too short, a hash that does not match and quote offsets that
// do not fit.
constexpr std::string_view content_differs = "content differs";

// Decided by the scope the IMAP client gave the failure where it found it,
// never by the wording of its text.
bool is_connection_broken(const Error& error)
{
    return error.scope == ErrorScope::connection;
}

// One object serves one check: run() moves the summary out, so it must not be called twice. The
// input is held by reference and has to live until run() returns.
class LocalCopyCheck {
public:
    explicit LocalCopyCheck(const LocalCopyCheckInput& input)
        : m_input(input)
    {
        m_summary.kind = jobs::summary_kind::local;
        m_summary.format = input.format == export_files::ExportFormat::mbox ? "mbox" : "eml";
        m_summary.mbox_counted = input.earlier_mbox_count;
    }

    jobs::VerificationSummary run()
    {
        // One row per folder in the same order, so row i belongs to input folder i; both content
        // checks rely on this.
        for (const auto& folder : m_input.folders)
            m_summary.folders.push_back(check_folder(folder));
        if (m_input.format == export_files::ExportFormat::mbox)
            check_mbox_records();
        else
            check_eml_files();
        jobs::finalize_verification(m_summary);
        // Has to come before the return, which moves the issues away with the summary.
        log_issues();
        return std::move(m_summary);
    }

private:
    // A reconnect; a failure leaves the connection unusable for the rest of
    // the check.
    bool reconnect(const std::optional<std::string>& folder, const Error& cause)
    {
        // The flag is tested first, so after one failed reconnect no other is attempted.
        if (m_usable && !m_input.connection.reconnect(folder, cause.message).ok())
            m_usable = false;
        return m_usable;
    }

    // The folder read again; none when it cannot be (the error is not kept).
    std::optional<imap_client::FolderSearchResult> server_list(const ExportFolderSummary& folder)
    {
        // The second attempt is for a connection that broke during the first. If it breaks again,
        // the reconnect still runs, so the next folder can start with a working session.
        for (int attempt = 0; attempt < 2 && m_usable; ++attempt) {
            auto found = imap_client::search_folder_with_plan(
                m_input.connection.session(), folder.server_name, folder.plan, folder.attachment_results);
            if (found.ok())
                return std::move(*found);
            if (!is_connection_broken(found.error()))
                return std::nullopt;
            reconnect(std::nullopt, found.error());
        }
        return std::nullopt;
    }

    // The UID alone is enough for an entry; subject and date stay empty when they cannot be
    // fetched. Without a usable listing the server is not asked at all, because after a
    // UIDVALIDITY change the same number may name a different message.
    jobs::MissingMessage missing_item(const ExportFolderSummary& folder, std::uint32_t uid, bool listed)
    {
        jobs::MissingMessage item { uid, {}, {} };
        for (int attempt = 0; attempt < 2 && listed && m_usable; ++attempt) {
            auto summary = imap_client::fetch_envelopes(m_input.connection.session(), uid);
            if (summary.ok()) {
                item.subject = std::move(summary->subject);
                item.date = std::move(summary->date);
                break;
            }
            if (!is_connection_broken(summary.error()))
                break;
            // The fetch names only a UID, so the new session must have this folder open again
            // before the retry.
            reconnect(folder.server_name, summary.error());
        }
        return item;
    }

    // Sorts each start UID into present, missing or gone. With 1, 2, 3, 4 at the start, 1 and 2
    // saved, and 3 and 5 on the server now, the row gets two present, one missing (3), one gone
    // (4) and one new (5).
    jobs::FolderCheck check_folder(const ExportFolderSummary& folder)
    {
        jobs::FolderCheck row;
        row.name = decode_imap_utf7(folder.target_name);
        if (folder.renumbered_target)
            m_summary.renumbered.push_back({ decode_imap_utf7(*folder.renumbered_target), row.name });
        // Without a start list there is nothing to compare, so the row carries just the note.
        // Other reasons are noted below and the comparison still runs.
        if (folder.skip_reason == jobs::note_code::list_failed) {
            row.unchecked = std::string(jobs::note_code::list_failed);
            return row;
        }
        row.unchecked = folder.skip_reason;

        auto listed = server_list(folder);
        // UIDs are comparable only under the same UIDVALIDITY, so a listing with another value is
        // dropped and its note replaces an earlier one. When either side has no value, the listing
        // is used as it is.
        if (listed && listed->uid_validity && folder.uidvalidity && *listed->uid_validity != *folder.uidvalidity) {
            row.unchecked = std::string(jobs::note_code::uidvalidity_changed);
            listed.reset();
        }
        std::set<std::uint32_t> on_server;
        if (listed)
            on_server.insert(listed->uids.begin(), listed->uids.end());

        std::set<std::uint32_t> seen;
        std::vector<std::uint32_t> missing;
        for (auto uid : folder.start_uids) {
            if (!seen.insert(uid).second)
                continue;
            // Saved comes first, so a message deleted on the server after it was saved still
            // counts as present. Without a listing nothing shows that an unsaved message has left
            // the server, so it counts as missing.
            if (folder.saved_uids.contains(uid))
                ++row.present;
            else if (!listed || on_server.contains(uid))
                missing.push_back(uid);
            else
                ++row.gone_during_run;
        }
        for (auto uid : on_server)
            row.new_during_run += seen.contains(uid) ? 0 : 1;
        row.expected = folder.start_uids.size();
        row.missing = missing.size();
        // The budget is shared by all folders: 45 entries used by earlier ones leave 5 for the
        // rest.
        for (auto uid : missing) {
            if (m_listed_items >= missing_item_budget)
                break;
            row.missing_items.push_back(missing_item(folder, uid, listed.has_value()));
            ++m_listed_items;
        }
        return row;
    }

    // A missing file counts as checked and as failed: 10 verified, 1 failed and 2 missing give 13
    // checked and 3 failed.
    void check_eml_files()
    {
        auto files = verify_export_files(m_input.manifest, m_input.export_folder);
        m_summary.hash_checked = files.verified + files.failed + files.missing;
        m_summary.hash_verified = files.verified;
        m_summary.hash_failed = files.failed + files.missing;
        for (auto& issue : files.issues) {
            // Warnings are told apart by the start of their text, so this depends on the wording
            // that verify_export_files uses.
            if (!issue.starts_with("Warning"))
                m_summary.hash_issues.push_back(std::move(issue));
        }
        for (std::size_t i = 0; i < m_input.folders.size(); ++i) {
            auto found = files.problems_by_folder.find(m_input.folders[i].target_name);
            if (found != files.problems_by_folder.end())
                m_summary.folders[i].hash_failed = found->second;
        }
    }

    void check_mbox_records()
    {
        for (const auto& write : m_input.mbox_writes) {
            ++m_summary.hash_checked;
            auto checked = check_mbox_record(write.append);
            if (checked.ok()) {
                ++m_summary.hash_verified;
                continue;
            }
            ++m_summary.hash_failed;
            m_summary.hash_issues.push_back(fmt::format("{}: message at byte {} \u2014 {}",
                utf8::to_valid_lossy(write.append.mbox_path.filename().native()), write.append.record_offset,
                checked.error().message));
            // The failure goes to the first folder with this target name, and the break keeps it
            // from being counted in a second row. Without a match it shows only in the totals.
            for (std::size_t i = 0; i < m_input.folders.size(); ++i) {
                if (m_input.folders[i].target_name == write.target_name) {
                    ++m_summary.folders[i].hash_failed;
                    break;
                }
            }
        }
    }

    // The debug log gets at most the first 20 issues, while the summary keeps them all.
    void log_issues()
    {
        if (m_input.job == nullptr || m_summary.hash_issues.empty())
            return;
        m_input.job->progress.with([&](jobs::JobProgress& progress) {
            auto count = std::min(m_summary.hash_issues.size(), debug_issue_lines);
            for (std::size_t i = 0; i < count; ++i)
                jobs::push_debug_log_line(progress, "CHECK: " + m_summary.hash_issues[i]);
        });
    }

    const LocalCopyCheckInput& m_input;
    jobs::VerificationSummary m_summary;
    // Turns false at the first failed reconnect and is never set back.
    bool m_usable = true;
    std::size_t m_listed_items = 0;
};

// The quoted message with each ">" at `quote_offsets` taken out again, or
// none when an offset is out of order, out of range or not at a ">".
std::optional<std::string> unquote(std::string_view quoted, const std::vector<std::uint64_t>& quote_offsets)
{
    std::string text;
    text.reserve(quoted.size());
    std::uint64_t copied = 0;
    for (auto offset : quote_offsets) {
        // The first test refuses repeated and descending offsets, and the range test must precede
        // the access to quoted[offset]. For "a\n>From b" with offset 2, "a\n" is copied, the ">"
        // skipped and "From b" appended.
        if (offset < copied || offset >= quoted.size() || quoted[offset] != '>')
            return std::nullopt;
        text.append(quoted.substr(copied, offset - copied));
        copied = offset + 1;
    }
    text.append(quoted.substr(copied));
    return text;
}

} // namespace

// Hashes twice: first the whole record as it lies in the file, then the message recovered from it.
// The second hash also catches a message that was quoted wrongly before it was written, which the
// first would accept.
Result<void> check_mbox_record(const export_files::MboxAppendRecord& record)
{
    auto path_error = [&](int error_number) {
        return Error(
            fmt::format("{}: {}", utf8::to_valid_lossy(record.mbox_path.native()), os_error_text(error_number)));
    };
    UniqueFd fd(::open(record.mbox_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return path_error(errno);
    if (::lseek(fd.get(), static_cast<off_t>(record.record_offset), SEEK_SET) < 0)
        return path_error(errno);
    std::string bytes(record.record_length, '\0');
    std::size_t filled = 0;
    // A read may deliver less than asked for, so the loop runs until the record is full; reaching
    // the end of the file earlier means the file is shorter than the record says.
    while (filled < bytes.size()) {
        ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return Error(std::string(content_differs));
        filled += static_cast<std::size_t>(got);
    }
    // The lengths are tested before substr uses them. Subtracting instead of adding avoids an
    // overflow: of 100 bytes with a From line of 30, a quoted length of 71 exceeds the remaining
    // 70 and is refused.
    if (sha256_hex(bytes) != record.record_sha256 || record.from_line_length > bytes.size()
        || record.quoted_length > bytes.size() - record.from_line_length)
        return Error(std::string(content_differs));
    auto message
        = unquote(std::string_view(bytes).substr(record.from_line_length, record.quoted_length), record.quote_offsets);
    if (!message || sha256_hex(*message) != record.message_sha256)
        return Error(std::string(content_differs));
    return {};
}

jobs::VerificationSummary verify_local_copy(const LocalCopyCheckInput& input)
{
    return LocalCopyCheck(input).run();
}

} // namespace qb::verification
