/*
 * Turns the server's answers to UID FETCH into FetchRecord values, or hands message bodies to a
 * sink while they arrive. Both routes end in read_fetch_record, which checks the outer shape of a
 * response and leaves the attribute list to read_fetch_items. The collecting route gathers the
 * records in a vector and counts the octets held. The streamed route puts a SinkFeed between
 * session and sink: body literals reach it first, the finished response after them. Parsing moves
 * text out of the response, so a response can be read only once.
 */
#include "imap_client/uid_fetch.h"

#include "imap_client/ascii_text.h"

#include <charconv>

namespace qb::imap_client {

namespace {

// Accepts atoms only, so a quoted "42" gives nullopt just as a list does. Number sets the width:
// 32 bits for UIDs and sequence numbers, 64 for message sizes.
template <class Number>
std::optional<Number> number_of(const ImapValue& value)
{
    if (value.kind != ImapValue::Kind::atom)
        return std::nullopt;
    return read_number<Number>(value.text);
}

// A string or atom; NIL and lists are absent.
std::optional<std::string> text_of(ImapValue& value)
{
    // The text is moved out, so a second call on the same value would not find it again.
    if (value.kind == ImapValue::Kind::string || value.kind == ImapValue::Kind::atom)
        return std::move(value.text);
    return std::nullopt;
}

// Envelope fields are known by position alone: date, subject, then the list of senders. Later
// fields are not looked at, which is why three items are enough. A sender field that is not a list
// leaves `from` empty, while a malformed address inside the list fails the whole envelope.
Result<Envelope, ImapError> read_envelope(ImapValue& value)
{
    if (value.kind != ImapValue::Kind::list || value.items.size() < 3)
        return unexpected_value(value, ParseErrorKind::envelope);
    Envelope envelope;
    envelope.date = text_of(value.items[0]);
    envelope.subject = text_of(value.items[1]);
    ImapValue& from = value.items[2];
    if (from.kind == ImapValue::Kind::list) {
        for (auto& address : from.items) {
            if (address.kind != ImapValue::Kind::list || address.items.size() != 4)
                return unexpected_value(address, ParseErrorKind::address);
            // Item 1 of an address is the source route, which is skipped; items 0, 2 and 3 are
            // name, mailbox and host.
            envelope.from.push_back(
                { text_of(address.items[0]), text_of(address.items[2]), text_of(address.items[3]) });
        }
    }
    return envelope;
}

// The message-attribute pairs of a FETCH list, in the order sent, set on
// `record`; a body handed to a stream is left out.
Result<void, ImapError> read_fetch_items(std::vector<ImapValue>& items, FetchRecord& record)
{
    // Names and values alternate, so the count must be even. An odd count also means there is at
    // least one item, which back() needs.
    if (items.size() % 2 != 0)
        return unexpected_value(items.back(), ParseErrorKind::fetch_pairs);
    for (std::size_t index = 0; index < items.size(); index += 2) {
        if (items[index].kind != ImapValue::Kind::atom)
            return unexpected_value(items[index], ParseErrorKind::atom);
        // Attribute names are compared in upper case, so "uid" is matched like "UID". Names not
        // handled below are passed over with their values, and a repeated UID or size overwrites
        // the earlier one.
        std::string name = ascii_upper(items[index].text);
        ImapValue& value = items[index + 1];
        if (name == "UID") {
            record.uid = number_of<std::uint32_t>(value);
            // An attribute that is present but unreadable is an error, so an empty `uid` in a
            // successful result means that none was sent.
            if (!record.uid)
                return unexpected_value(value, ParseErrorKind::number);
        } else if (name == "RFC822.SIZE") {
            record.rfc822_size = number_of<std::uint64_t>(value);
            if (!record.rfc822_size)
                return unexpected_value(value, ParseErrorKind::number);
        } else if (name == "BODY[]" || name == "RFC822") {
            // Any other kind, NIL for example, leaves the body unset without an error.
            if (value.kind == ImapValue::Kind::string)
                record.body = std::move(value.text);
        } else if (name == "ENVELOPE") {
            record.envelope = QB_TRY(read_envelope(value));
        } else if (name == "BODYSTRUCTURE" || name == "BODY") {
            // The structure is kept as the parsed tree, not interpreted here.
            record.bodystructure = std::move(value);
        }
    }
    return {};
}

// Feeds one FetchBodySink from the parser's body literals and the parsed
// FETCH responses; the first `stop` ends the fetch.
class SinkFeed {
public:
    explicit SinkFeed(FetchBodySink& sink)
        : m_sink(sink)
    {
    }

    // Runs while the response is still being parsed, so only the items that came ahead of the body
    // can fill BodyStart. A stop from begin_body returns before any of the literal is read here.
    Result<void, ImapError> body_literal(std::uint32_t sequence_number, const std::vector<ImapValue>& items_before,
        std::uint64_t size, ResponseReader& reader)
    {
        FetchRecord before;
        // Items the server sent before the body; a malformed one is left for
        // the whole response to report.
        std::vector<ImapValue> pairs(items_before.begin(), items_before.end() - 1);
        if (pairs.size() % 2 == 0)
            (void)read_fetch_items(pairs, before);
        BodyStart start { sequence_number, before.uid, before.rfc822_size, size };
        QB_TRY(checked(m_sink.begin_body(start)));
        QB_TRY(reader.stream_literal(
            size, [&](std::string_view bytes) { return m_sink.body_bytes(bytes) == SinkAction::proceed; }));
        return checked(m_sink.end_body());
    }

    // A body already streamed is absent from the record, so the block below is skipped and only
    // fetch_record is called.
    Result<void, ImapError> response(Response&& response)
    {
        auto record = QB_TRY(read_fetch_record(std::move(response)));
        if (!record)
            return {};
        // A small body sent as a quoted string reaches the sink like any other.
        if (record->body) {
            // The body is taken out and the optional reset before the record is passed on, because
            // a moved-from string would still count as a present body.
            std::string body = std::move(*record->body);
            record->body.reset();
            BodyStart start { record->sequence_number, record->uid, record->rfc822_size, body.size() };
            QB_TRY(checked(m_sink.begin_body(start)));
            // An empty body gets begin_body and end_body with no bytes between them.
            if (!body.empty())
                QB_TRY(checked(m_sink.body_bytes(body)));
            QB_TRY(checked(m_sink.end_body()));
        }
        return checked(m_sink.fetch_record(std::move(*record)));
    }

private:
    // Turns a stop into an error, so that QB_TRY can leave the calling method at once.
    static Result<void, ImapError> checked(SinkAction action)
    {
        if (action == SinkAction::stop)
            return receiver_stopped();
        return {};
    }

    FetchBodySink& m_sink;
};

} // namespace

Result<std::optional<FetchRecord>, ImapError> read_fetch_record(Response&& response)
{
    // An untagged answer such as "12 FETCH (UID 7)" has the number at 0, the word at 1 and the
    // list at 2. A match at 1 also means that `values` is not empty, as back() below requires.
    if (response.kind != Response::Kind::untagged || !response.word_at(1, "FETCH"))
        return std::optional<FetchRecord>();
    auto& values = response.values;
    // The parser reads a list after every FETCH; anything after it is extra.
    if (values.size() != 3 || values[2].kind != ImapValue::Kind::list)
        return unexpected_value(values.back(), ParseErrorKind::fetch_attributes);
    FetchRecord record;
    auto sequence_number = number_of<std::uint32_t>(values[0]);
    if (!sequence_number)
        return unexpected_value(values[0], ParseErrorKind::number);
    record.sequence_number = *sequence_number;
    QB_TRY(read_fetch_items(values[2].items, record));
    return std::optional<FetchRecord>(std::move(record));
}

Result<std::vector<FetchRecord>, ImapError> session_uid_fetch(
    ImapSession& session, std::string_view sequence_set, std::string_view items)
{
    std::vector<FetchRecord> records;
    if (sequence_set.empty())
        return records;
    std::uint64_t held = 0;
    auto collect = [&](Response&& response) -> Result<void, ImapError> {
        // Counted before the response is moved away, and for every response, FETCH or not. The
        // limit applies to the running total; reaching it exactly is still allowed.
        held += response.held_octets;
        if (held > held_answer_octets)
            return answer_too_large(held_answer_octets);
        auto record = QB_TRY(read_fetch_record(std::move(response)));
        if (record)
            records.push_back(std::move(*record));
        return {};
    };
    // An error here drops the records collected so far; the caller gets all of them or none.
    QB_TRY(session.run(uid_fetch_command(sequence_set, items), collect));
    return records;
}

std::string uid_fetch_command(std::string_view sequence_set, std::string_view items)
{
    // The parts are joined as given: "4:9" and "(UID)" make "UID FETCH 4:9 (UID)".
    std::string command = "UID FETCH ";
    command += sequence_set;
    command += ' ';
    command += items;
    return command;
}

Result<void, ImapError> finish_uid_fetch_streamed(ImapSession& session, std::string_view tag, FetchBodySink& sink)
{
    // The feed and the handler are locals that the session uses by reference and pointer, which
    // holds because finish is done with the answer before this function returns.
    SinkFeed feed(sink);
    BodyLiteralHandler handler = [&](std::uint32_t sequence_number, const std::vector<ImapValue>& items_before,
                                     std::string_view, std::uint64_t size, ResponseReader& reader) {
        return feed.body_literal(sequence_number, items_before, size, reader);
    };
    return session.finish(
        tag, [&](Response&& response) { return feed.response(std::move(response)); }, &handler);
}

Result<void, ImapError> session_uid_fetch_streamed(
    ImapSession& session, std::string_view sequence_set, std::string_view items, FetchBodySink& sink)
{
    if (sequence_set.empty())
        return {};
    std::string command = uid_fetch_command(sequence_set, items);
    // One command is sent, so the first tag is the one whose answer is read.
    auto tags = QB_TRY(session.send(std::span(&command, 1)));
    return finish_uid_fetch_streamed(session, tags.front(), sink);
}

} // namespace qb::imap_client
