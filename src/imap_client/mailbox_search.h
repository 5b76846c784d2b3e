#pragma once

#include "imap_client/imap_error.h"
#include "imap_client/imap_session.h"
#include "util/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::imap_client {

// What an EXAMINE answer says about the folder it opened.
struct MailboxStatus {
    std::uint32_t exists = 0;
    std::optional<std::uint32_t> uid_validity;
};

// Opens `folder` (its name as listed) read-only. A NO or BAD answer keeps
// its kind, so callers can tell a refused folder from a dead connection.
Result<MailboxStatus, ImapError> examine_mailbox(ImapSession& session, std::string_view folder);

// The parts of examine_mailbox, for callers that pipeline EXAMINE: the
// command ("EXAMINE" and the quoted name), and the handler that fills
// `status` from the untagged answer (it must outlive the handler).
Result<std::string, ImapError> examine_command(std::string_view folder);
ImapSession::UntaggedHandler mailbox_status_reader(MailboxStatus& status);

// "UID SEARCH <criteria>" in the open folder, "ALL" when the criteria are
// blank; the UIDs as reported, deduplicated and ascending. A control
// character is refused as an invalid character before anything is sent.
Result<std::vector<std::uint32_t>, ImapError> uid_search(ImapSession& session, std::string_view criteria);

struct FolderUids {
    std::vector<std::uint32_t> uids; // ascending
    std::uint32_t exists = 0;
    std::optional<std::uint32_t> uid_validity;
};

// EXAMINE, then UID SEARCH. Errors: the control-character refusal,
// "Failed to examine folder '<folder>': …" or "Failed to search folder
// '<folder>': …", behind "connection broken: " when the connection failed.
Result<FolderUids> examine_and_search(ImapSession& session, std::string_view folder, std::string_view criteria);

// How many messages of `folder` match `criteria` (all of them when blank).
// No count (nullopt) when the server refuses the folder or the search;
// connection failures are "connection broken: EXAMINE <folder>: …" or
// "connection broken: SEARCH <folder>: …".
Result<std::optional<std::uint64_t>> count_folder_messages(
    ImapSession& session, std::string_view folder, std::string_view criteria);

} // namespace qb::imap_client
