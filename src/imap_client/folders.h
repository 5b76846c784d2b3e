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

// One selectable folder of a LIST answer.
struct FolderEntry {
    std::string name; // as the server sent it (modified UTF-7), for every later command
    std::string display_name; // `name` decoded to UTF-8
    std::optional<std::string>
        special_use; // "all", "junk", "sent", "trash", "drafts", "flagged", "archive", "important"
    std::uint64_t size_estimate = 0;
    std::uint32_t messages = 0;
    bool size_exact = false;
};

// Sends LIST "" "*" and returns the selectable folders in the server's order.
// A failure reads "Failed to list folders: <error>", with the "connection
// broken: " prefix when the connection failed, so callers know to reconnect.
Result<std::vector<FolderEntry>> list_folders(ImapSession& session);

// The folders of LIST responses; responses of other kinds are skipped.
Result<std::vector<FolderEntry>, ImapError> parse_list_responses(const std::vector<Response>& responses);

// The special use of a folder from its LIST attributes (RFC 6154): the first
// attribute, leading backslashes dropped and lower-cased, that names one.
std::optional<std::string> special_use_of(const std::vector<std::string>& attributes);

// True for the views that show messages stored in other folders: "all",
// "flagged" and "important".
bool is_virtual_folder(const std::optional<std::string>& special_use);

// An IMAP sequence set for ascending UIDs: runs as "first:last", joined by
// ","; 1,2,3,5,7,8 gives "1:3,5,7:8".
std::string uid_sequence_set(const std::vector<std::uint32_t>& uids);

} // namespace qb::imap_client
