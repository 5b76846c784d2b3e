#pragma once

#include "imap_client/imap_session.h"
#include "util/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb::imap_client {

struct FolderSizeStats {
    std::uint64_t bytes = 0; // sizes read, plus an estimate for those not read
    std::uint32_t messages = 0; // EXISTS
    bool exact = false; // a size was read for every message

    bool operator==(const FolderSizeStats&) const = default;
};

// Sizes are asked for this many messages per request.
inline constexpr std::uint32_t size_request_messages = 5000;
// Assumed per message when the server gave no size at all.
inline constexpr std::uint64_t assumed_message_size = 50'000;

// EXAMINE, then "FETCH a:b (RFC822.SIZE)" by sequence number over the whole
// folder. A server refusal never fails the call: a refused folder gives
// zeros, a refused request an estimate from the sizes read so far. Only a
// broken connection is an error ("connection broken: EXAMINE <folder>: …",
// "connection broken: FETCH 1:5000 (RFC822.SIZE): …").
Result<FolderSizeStats> folder_size_stats(ImapSession& session, std::string_view folder);

// folder_size_stats of each folder in order, the same figures and errors,
// with the commands pipelined: a folder's size requests go out together,
// and with them the next folder's EXAMINE, so the server never waits for
// the client between folders. One round trip a folder instead of one a
// request.
Result<std::vector<FolderSizeStats>> folder_sizes(ImapSession& session, std::span<const std::string> folders);

struct SizeSum {
    std::uint64_t sum = 0;
    std::uint64_t count = 0;
};

// Runs `command`, a FETCH or UID FETCH of RFC822.SIZE, and sums the sizes
// of its answer that can be read (rfc822_size_of); responses the grammar
// refuses are skipped. A NO or BAD answer is an error of that kind.
Result<SizeSum, ImapError> fetch_size_sum(ImapSession& session, std::string_view command);

// The RFC822.SIZE item of a FETCH response (any letter case), when it is a
// number within 64 bits; nullopt for other responses and unreadable sizes.
std::optional<std::uint64_t> rfc822_size_of(const Response& response);

} // namespace qb::imap_client
