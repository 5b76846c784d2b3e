/*
 * Builds the account and job for an export test, runs the export in the test's own process, and
 * reads mailboxes and export folders back into ordered maps that a test can compare with `==`.
 * Both mailbox readers share one walk, which logs in, opens the folders one after the other and
 * hands each to a callback. A failed login, listing or folder open comes back as an error, while a
 * failed fetch inside a callback only leaves that folder's entry empty. Each read or append uses a
 * session of its own, so it can run before or after an export without sharing state with it.
 */
#include "export_support.h"

#include "export_files/manifest.h"
#include "imap_client/folders.h"
#include "imap_client/imap_connect.h"
#include "imap_client/mailbox_search.h"
#include "imap_client/uid_fetch.h"
#include "util/file_io.h"
#include "verification/report_files.h"

#include <fmt/format.h>

#include <atomic>
#include <regex>

namespace qb::test {

// The login uses the bare `user`; only the e-mail field gets the example.org address.
imap_client::AccountConfig loopback_account(
    const std::string& user, const std::string& password, std::uint16_t port, const std::string& host)
{
    imap_client::AccountConfig account;
    account.email = user + "@example.org";
    account.imap_host = host;
    account.imap_port = port;
    account.encryption = "None";
    account.username = user;
    account.password = password;
    return account;
}

// The run makes its own folder inside `parent`; only_export_folder() finds it afterwards.
local_export::LocalExportJob export_job(
    const imap_client::AccountConfig& account, const std::filesystem::path& parent, const std::string& format)
{
    local_export::LocalExportJob job;
    job.source = account;
    job.folder_path = parent.string();
    job.format = format;
    job.job_type = jobs::JobType::backup;
    job.language = "en";
    return job;
}

ExportRunResult run_export(const local_export::LocalExportJob& job)
{
    jobs::JobState state(true);
    auto outcome = local_export::export_mailbox_locally(job, state);
    // `state` ends with this call, so its progress is copied out. That happens whatever the
    // outcome, so a failed run still brings its log.
    return { std::move(outcome), state.progress.copy() };
}

namespace {

// The map's value type follows from `read`: a callback that returns std::string gives a Result of
// map<string, string>.
template <class Read>
auto per_folder(const imap_client::AccountConfig& account, Read&& read)
    -> Result<std::map<std::string, std::invoke_result_t<Read, imap_client::ImapSession&, const std::string&>>>
{
    using Value = std::invoke_result_t<Read, imap_client::ImapSession&, const std::string&>;
    auto session = QB_TRY(imap_client::imap_connect(account));
    std::map<std::string, Value> out;
    for (const auto& folder : QB_TRY(imap_client::list_folders(session))) {
        // Virtual folders get no entry at all, not even an empty one.
        if (imap_client::is_virtual_folder(folder.special_use))
            continue;
        // UID FETCH works on the mailbox that is open at that moment, so this has to succeed
        // before `read` is called. One folder that does not open ends the whole walk with its
        // error.
        auto opened = imap_client::examine_mailbox(session, folder.name);
        if (!opened.ok())
            return Error(opened.error().message);
        out[folder.name] = read(session, folder.name);
    }
    // Everything is already read by now, so the answer to LOGOUT cannot change the result.
    std::ignore = imap_client::imap_logout(session);
    return out;
}

} // namespace

Result<ServerMailbox> read_server_mailbox(const imap_client::AccountConfig& account)
{
    return per_folder(account, [](imap_client::ImapSession& session, const std::string&) {
        std::map<std::uint32_t, std::string> bodies;
        // PEEK keeps the fetch from setting \Seen, so reading the mailbox does not alter the flags
        // that read_server_flags() compares.
        auto records = imap_client::session_uid_fetch(session, "1:*", "(UID BODY.PEEK[])");
        if (records.ok()) {
            for (auto& record : *records) {
                // Both fields are optional: a FETCH answer may carry flags alone, and such a
                // record has nothing to store.
                if (record.uid && record.body)
                    bodies[*record.uid] = std::move(*record.body);
            }
        }
        return bodies;
    });
}

Result<std::map<std::string, std::string>> read_server_flags(const imap_client::AccountConfig& account)
{
    return per_folder(account, [](imap_client::ImapSession& session, const std::string&) {
        // One line per message: its FETCH items, flags by name. \Recent belongs
        // to the session that sees a message first, not to the message.
        std::string answer;
        auto responses = session.run("UID FETCH 1:* (UID FLAGS)");
        if (!responses.ok())
            return answer;
        for (const auto& response : *responses) {
            // In `* 1 FETCH (UID 7 FLAGS (\Seen))` the three values are the number, the word FETCH
            // and the list of items. Other untagged answers are passed over.
            if (!response.word_at(1, "FETCH") || response.values.size() != 3)
                continue;
            for (const auto& item : response.values[2].items) {
                // Plain items are copied as they come and only the nested flag list is opened, so
                // the example above becomes `UID 7 FLAGS \Seen ` and a line end.
                if (item.kind != imap_client::ImapValue::Kind::list) {
                    answer += item.text + " ";
                    continue;
                }
                for (const auto& flag : item.items) {
                    if (!flag.is_atom("\\Recent"))
                        answer += flag.text + " ";
                }
            }
            answer += "\n";
        }
        return answer;
    });
}

Result<void> append_message(const imap_client::AccountConfig& account, const std::string& folder, std::string message)
{
    auto session = QB_TRY(imap_client::imap_connect(account));
    // The doubled braces are fmt's escape for literal ones: 12 bytes for INBOX give `APPEND
    // "INBOX" {12+}`, a line end and the bytes. The `+` lets the message follow without waiting
    // for the server's go-ahead. `folder` goes between the quotes unchanged, so it must be the
    // name as the server spells it.
    auto command = fmt::format("APPEND \"{}\" {{{}+}}\r\n{}", folder, message.size(), message);
    auto appended = session.run(command);
    if (!appended.ok())
        return Error(appended.error().message);
    std::ignore = imap_client::imap_logout(session);
    return {};
}

long fetched_bodies(const jobs::JobProgress& progress)
{
    static const std::regex summary(R"(^Fetched (\d+) messages in (\d+) bundles and (\d+) one at a time)");
    for (const auto& line : progress.debug_log) {
        std::smatch match;
        // The first matching line decides. "Fetched 40 messages in 3 bundles and 2 one at a time"
        // gives 40 + 2 = 42; the number of bundles is not part of the sum.
        if (std::regex_search(line, match, summary))
            return std::stol(match[1]) + std::stol(match[3]);
    }
    return -1;
}

// `text` may stand anywhere in a line; it need not be the whole line.
bool contains_line(const std::vector<std::string>& lines, const std::string& text)
{
    for (const auto& line : lines) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

std::filesystem::path only_export_folder(const std::filesystem::path& parent)
{
    std::filesystem::path found;
    // Plain files are ignored. Directory order is unspecified, so the result is only definite when
    // there is one subfolder; with none it is an empty path.
    for (const auto& entry : std::filesystem::directory_iterator(parent)) {
        if (entry.is_directory())
            found = entry.path();
    }
    return found;
}

namespace {

// For these names a comparison sees that the file exists but not what is in it.
bool run_specific(const std::string& name)
{
    return name == ".last_run" || name == ".backup_info" || name == ".manifest.json" || name == ".mbox_committed";
}

} // namespace

std::map<std::string, std::string> exported_files(const std::filesystem::path& export_folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(export_folder)) {
        if (!entry.is_regular_file())
            continue;
        auto name = entry.path().filename().string();
        // Temporary files of the durable writes a kill may leave (no run reads
        // them), and the run's report, named after the minute it was written.
        if (name.find(".tmp-") != std::string::npos || verification::is_verification_report_name(name))
            continue;
        // Keys are relative to the export folder, so exports made under different parents can be
        // compared.
        auto relative = entry.path().lexically_relative(export_folder).string();
        // A file that cannot be read keeps its entry with a marker text, so it differs from a
        // readable one instead of dropping out.
        files[relative] = run_specific(name) ? std::string() : read_file(entry.path()).value_or("<unreadable>");
    }
    return files;
}

std::string manifest_apart_from_its_date(const std::filesystem::path& export_folder)
{
    auto manifest = export_files::parse_manifest(read_file(export_folder / ".manifest.json").value_or(""));
    if (!manifest.ok())
        return manifest.error().message;
    // Cleared before the manifest is written out again, so two runs compare equal when all the
    // rest is the same.
    manifest->created.clear();
    return export_files::manifest_text(*manifest);
}

} // namespace qb::test
