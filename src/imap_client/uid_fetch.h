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
    // BODY[] or RFC822: the whole message, byte for byte. Absent when the
    // body went to a FetchBodySink.
    std::optional<std::string> body;
    std::optional<Envelope> envelope;
    std::optional<ImapValue> bodystructure; // BODYSTRUCTURE or BODY (RFC 3501 section 7.4.2)
};

// "UID FETCH <sequence_set> <items>" in the open folder, e.g. items
// "(UID BODY.PEEK[])". An empty set sends nothing and yields no records.
// Bodies are held in memory, each once, within the session's
// held_literal_octets; use session_uid_fetch_streamed for messages of any size.
Result<std::vector<FetchRecord>, ImapError> session_uid_fetch(
    ImapSession& session, std::string_view sequence_set, std::string_view items);

// What a FetchBodySink tells the fetch after each call.
enum class SinkAction {
    proceed,
    // Stop reading now (a stop request, a failed write). The fetch returns an
    // error of kind `stopped` and leaves the rest of the answer unread, so the
    // session must be dropped.
    stop,
};

// Where a message body starts: the FETCH response it belongs to, with what
// the server sent before the body. Dovecot, Gmail and the other servers we
// know send UID and RFC822.SIZE before BODY[], but RFC 3501 leaves the order
// to the server, so `uid` may be absent here; fetch_record then carries it.
struct BodyStart {
    std::uint32_t sequence_number = 0;
    std::optional<std::uint32_t> uid;
    std::optional<std::uint64_t> rfc822_size;
    std::uint64_t octets = 0; // the size the server announced for the body
};

// Receives the message bodies of session_uid_fetch_streamed as they arrive.
// All calls come on the thread that runs the fetch, before it returns. For
// each body: begin_body, body_bytes zero or more times (the bytes of the
// message in order, in pieces of any size), end_body once every announced
// byte has arrived; then fetch_record for the FETCH response that held the
// body, complete (UID, size, envelope), its `body` absent. A FETCH response
// without a body gets fetch_record alone. When the fetch returns an error
// after begin_body and before end_body, that body is incomplete: the sink
// must throw it away. The sink is borrowed for the call only; the fetch keeps
// no reference to it afterwards.
class FetchBodySink {
public:
    virtual ~FetchBodySink() = default;
    virtual SinkAction begin_body(const BodyStart& start) = 0;
    // `bytes` is valid during the call only.
    virtual SinkAction body_bytes(std::string_view bytes) = 0;
    virtual SinkAction end_body() = 0;
    virtual SinkAction fetch_record(FetchRecord record) = 0;
};

// session_uid_fetch with every message body (BODY[], BODY.PEEK[] and RFC822
// answers) handed to `sink` while it arrives, never held whole: memory stays
// at the reader's buffer whatever the message size. Other literals
// (envelope fields) are held within the session's limits. An empty set sends
// nothing and calls nothing.
Result<void, ImapError> session_uid_fetch_streamed(
    ImapSession& session, std::string_view sequence_set, std::string_view items, FetchBodySink& sink);

// session_uid_fetch_streamed in its two parts, for callers that pipeline
// (ImapSession::send): the command for a non-empty set, and the reading of
// its answer once sent, by its tag.
std::string uid_fetch_command(std::string_view sequence_set, std::string_view items);
Result<void, ImapError> finish_uid_fetch_streamed(ImapSession& session, std::string_view tag, FetchBodySink& sink);

// The FETCH record of one untagged response, or nullopt for other
// responses (EXISTS, FLAGS, ...).
Result<std::optional<FetchRecord>, ImapError> read_fetch_record(Response&& response);

} // namespace qb::imap_client
