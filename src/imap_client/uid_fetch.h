#pragma once

#include "imap_client/imap_error.h"
#include "imap_client/imap_session.h"
#include "imap_client/imap_value.h"
#include "util/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::imap_client {

// One address of an envelope (RFC 3501 section 7.4.2), raw bytes as sent.
struct EnvelopeAddress {
    std::optional<std::string> name;
    std::optional<std::string> mailbox;
    std::optional<std::string> host;
};

// The envelope fields this system reads; raw bytes, nothing decoded.
struct Envelope {
    std::optional<std::string> date;
    std::optional<std::string> subject;
    std::vector<EnvelopeAddress> from;
};

// One FETCH response, with the items that were present in it.
struct FetchRecord {
    std::uint32_t sequence_number = 0;
    std::optional<std::uint32_t> uid;
    std::optional<std::uint64_t> rfc822_size;
    std::optional<std::string> body; // BODY[] or RFC822: the whole message, byte for byte
    std::optional<Envelope> envelope;
};

// "UID FETCH <sequence_set> <items>" in the open folder, e.g. items
// "(UID BODY.PEEK[])". An empty set sends nothing and yields no records.
// Bodies arrive as literals of any size; each is held once in memory.
Result<std::vector<FetchRecord>, ImapError> session_uid_fetch(
    ImapSession& session, std::string_view sequence_set, std::string_view items);

// The FETCH records among untagged responses as the session returns them;
// other responses (EXISTS, FLAGS, …) are skipped.
Result<std::vector<FetchRecord>, ImapError> parse_fetch_responses(std::vector<std::string> responses);

} // namespace qb::imap_client
