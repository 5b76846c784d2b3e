#include "imap_client/uid_fetch.h"

#include "imap_client/ascii_text.h"

#include <charconv>

namespace qb::imap_client {

namespace {

template <class Number>
std::optional<Number> number_of(const ImapValue& value)
{
    if (value.kind != ImapValue::Kind::atom)
        return std::nullopt;
    Number number = 0;
    auto [end, status] = std::from_chars(value.text.data(), value.text.data() + value.text.size(), number);
    if (value.text.empty() || status != std::errc() || end != value.text.data() + value.text.size())
        return std::nullopt;
    return number;
}

// A string or atom; NIL and lists are absent.
std::optional<std::string> text_of(ImapValue& value)
{
    if (value.kind == ImapValue::Kind::string || value.kind == ImapValue::Kind::atom)
        return std::move(value.text);
    return std::nullopt;
}

// "* <number> FETCH " starts the response.
bool is_fetch_response(std::string_view response)
{
    if (!response.starts_with("* "))
        return false;
    response.remove_prefix(2);
    std::size_t digits = 0;
    while (digits < response.size() && response[digits] >= '0' && response[digits] <= '9')
        ++digits;
    return digits > 0 && equals_ignoring_ascii_case(response.substr(digits, 7), " FETCH ");
}

Result<Envelope, ImapError> read_envelope(ImapValue& value)
{
    if (value.kind != ImapValue::Kind::list || value.items.size() < 3)
        return parse_error(unexpected_response);
    Envelope envelope;
    envelope.date = text_of(value.items[0]);
    envelope.subject = text_of(value.items[1]);
    ImapValue& from = value.items[2];
    if (from.kind == ImapValue::Kind::list) {
        for (auto& address : from.items) {
            if (address.kind != ImapValue::Kind::list || address.items.size() != 4)
                return parse_error(unexpected_response);
            envelope.from.push_back(
                { text_of(address.items[0]), text_of(address.items[2]), text_of(address.items[3]) });
        }
    }
    return envelope;
}

Result<FetchRecord, ImapError> read_fetch_record(std::string_view response)
{
    auto values = QB_TRY(parse_response_values(response));
    if (values.size() != 3 || values[2].kind != ImapValue::Kind::list)
        return parse_error(unexpected_response);
    FetchRecord record;
    auto sequence_number = number_of<std::uint32_t>(values[0]);
    if (!sequence_number)
        return parse_error(unexpected_response);
    record.sequence_number = *sequence_number;
    auto& items = values[2].items;
    if (items.size() % 2 != 0)
        return parse_error(unexpected_response);
    for (std::size_t index = 0; index < items.size(); index += 2) {
        if (items[index].kind != ImapValue::Kind::atom)
            return parse_error(unexpected_response);
        std::string name = ascii_upper(items[index].text);
        ImapValue& value = items[index + 1];
        if (name == "UID") {
            record.uid = number_of<std::uint32_t>(value);
            if (!record.uid)
                return parse_error(unexpected_response);
        } else if (name == "RFC822.SIZE") {
            record.rfc822_size = number_of<std::uint64_t>(value);
            if (!record.rfc822_size)
                return parse_error(unexpected_response);
        } else if (name == "BODY[]" || name == "RFC822") {
            if (value.kind == ImapValue::Kind::string)
                record.body = std::move(value.text);
        } else if (name == "ENVELOPE") {
            record.envelope = QB_TRY(read_envelope(value));
        }
    }
    return record;
}

} // namespace

Result<std::vector<FetchRecord>, ImapError> parse_fetch_responses(std::vector<std::string> responses)
{
    std::vector<FetchRecord> records;
    for (auto& response : responses) {
        if (!is_fetch_response(response))
            continue;
        records.push_back(QB_TRY(read_fetch_record(response)));
        // The raw text of a big body is no longer needed once parsed.
        std::string().swap(response);
    }
    return records;
}

Result<std::vector<FetchRecord>, ImapError> session_uid_fetch(
    ImapSession& session, std::string_view sequence_set, std::string_view items)
{
    if (sequence_set.empty())
        return std::vector<FetchRecord>();
    std::string command = "UID FETCH ";
    command += sequence_set;
    command += ' ';
    command += items;
    return parse_fetch_responses(QB_TRY(session.run(command)));
}

} // namespace qb::imap_client
