#pragma once

#include "imap_client/account_config.h"
#include "jobs/job_options.h"
#include "util/result.h"

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::sidecar {

// imapsync's argument vector: one entry per argument, handed to the child
// without a shell, so nothing is quoted or joined.
using ImapsyncArgs = std::vector<std::string>;

void extend_string_list(std::vector<std::string>& list, std::initializer_list<std::string_view> items);

// Side numbers: "1" for the source account, "2" for the destination.
// "--oauthaccesstoken<n> <token file> --authmech<n> XOAUTH2" for an OAuth
// account whose token was replaced by its file's path; nothing otherwise.
void imapsync_oauth_args(ImapsyncArgs& args, const imap_client::AccountConfig& account, std::string_view side);
// Certificate checks of one side: verify mode, the trimmed host as expected
// name and SNI, and the application's CA file when it is in place. Nothing
// when the account skips certificate checks.
void imapsync_tls_args(ImapsyncArgs& args, const imap_client::AccountConfig& account, std::string_view side);

// The destination prefix without surrounding blanks, dots and slashes; none
// when that leaves nothing.
std::optional<std::string> trim_folder_name(const jobs::JobOptions& options);

// "<application folder>/imapsync-tmp", imapsync's working folder (not created here).
std::filesystem::path imapsync_tmp_dir();

// The arguments of a migration's main pass. Accounts as returned by the
// token writer (tokens replaced by file paths); passwords are never added.
ImapsyncArgs build_imapsync_args(const imap_client::AccountConfig& source,
    const imap_client::AccountConfig& destination, const jobs::JobOptions& options);

// Refuses a list holding a control character or a flag that would change
// the source mailbox, values included (a folder named "--move1x" too).
Result<void> check_source_safe(const std::vector<std::string>& args);

// The pass that copies Gmail's mail without a user label from the all-mail
// folder into "Gmail Archive" (below the destination prefix when set); none
// without an all-mail folder.
std::optional<ImapsyncArgs> gmail_archive_args(const std::optional<std::string>& all_mail_folder,
    const imap_client::AccountConfig& source, const imap_client::AccountConfig& destination,
    const jobs::JobOptions& options);

// The per-folder criteria of that pass: one entry for the all-mail folder, or none.
std::map<std::string, std::string> gmail_archive_search(
    std::string_view criteria, const std::optional<std::string>& all_mail_folder);

} // namespace qb::sidecar
