#include "imap_client/response_parser.h"

#include "imap_client/ascii_text.h"
#include "imap_client/memory_stream.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>

namespace qb::imap_client {

namespace {

// RFC 3501 resp-cond-state, resp-cond-bye and resp-cond-auth words.
constexpr std::array<std::string_view, 5> status_words { "OK", "NO", "BAD", "BYE", "PREAUTH" };

bool is_status_word(std::string_view word)
{
    return std::any_of(status_words.begin(), status_words.end(),
        [&](std::string_view status) { return equals_ignoring_ascii_case(word, status); });
}

// FETCH items whose value is a whole message (RFC 3501 section 7.4.2,
// RFC 3516 BINARY): the ones worth handing to a stream.
bool is_message_body_item(std::string_view item)
{
    for (std::string_view name : { "BODY[]", "RFC822", "BINARY[]" }) {
        if (item.size() >= name.size() && equals_ignoring_ascii_case(item.substr(0, name.size()), name)
            && (item.size() == name.size() || item[name.size()] == '<'))
            return true;
    }
    return false;
}

// What a parse error shows of the bytes it refused.
constexpr std::size_t excerpt_limit = 32;

void append_visible(std::string& text, char character)
{
    if (character >= 0x20 && character < 0x7F)
        text += character;
    else
        text += fmt::format("\\x{:02X}", static_cast<unsigned char>(character));
}

// Up to excerpt_limit bytes of `line` from `position` on, the content of each
// quoted string replaced by "...".
std::string line_excerpt(std::string_view line, std::size_t position)
{
    std::string excerpt;
    bool quoted = false;
    bool masked = false;
    for (std::size_t index = 0; index < line.size() && excerpt.size() < excerpt_limit; ++index) {
        bool shown = index >= position;
        char character = line[index];
        if (character == '"') {
            quoted = !quoted;
            masked = false;
            if (shown)
                excerpt += '"';
            continue;
        }
        if (quoted) {
            if (character == '\\')
                ++index;
            if (shown && !masked) {
                excerpt += "...";
                masked = true;
            }
            continue;
        }
        if (shown)
            append_visible(excerpt, character);
    }
    return excerpt;
}

// A value as a reader of parsed responses shows it: atoms as sent, every
// string as "...".
void append_redacted(std::string& text, const ImapValue& value)
{
    switch (value.kind) {
    case ImapValue::Kind::atom:
        for (char character : value.text)
            append_visible(text, character);
        break;
    case ImapValue::Kind::string:
        text += "\"...\"";
        break;
    case ImapValue::Kind::nil:
        text += "NIL";
        break;
    case ImapValue::Kind::streamed:
        text += "{...}";
        break;
    case ImapValue::Kind::list:
        text += '(';
        for (std::size_t index = 0; index < value.items.size() && text.size() < excerpt_limit; ++index) {
            if (index > 0)
                text += ' ';
            append_redacted(text, value.items[index]);
        }
        text += ')';
        break;
    }
}

// The parser works on one line of the response at a time; at a literal it
// takes the literal's bytes from the reader and goes on with the next line.
class Parser {
public:
    Parser(ResponseReader& reader, const BodyLiteralHandler* body_handler)
        : m_reader(reader)
        , m_body_handler(body_handler)
    {
    }

    Result<Response, ImapError> parse()
    {
        QB_TRY(next_line());
        auto parsed = parse_response();
        if (!parsed && parsed.error().kind == ImapErrorKind::parse && !m_reader_failed)
            QB_TRY(drain());
        return parsed;
    }

private:
    using ParseResult = Result<void, ImapError>;

    bool at_line_end() const { return m_position >= m_line.size(); }
    char peek() const { return m_line[m_position]; }
    std::string_view rest() const { return m_line.substr(m_position); }

    // The position of the "{n}" that announced this line's literal.
    bool at_announced_literal() const
    {
        if (!m_literal || at_line_end())
            return false;
        std::string_view tail = rest();
        if (tail.starts_with('~'))
            tail.remove_prefix(1);
        return tail.starts_with('{') && tail.find('}') == tail.size() - 1;
    }

    ParseResult next_line()
    {
        auto line = m_reader.read_response_line();
        if (!line) {
            m_reader_failed = true;
            auto error = std::move(line).error();
            // The reader counts from the start of the line.
            if (error.where)
                error.where->offset += m_octets_read;
            return error;
        }
        m_line = line->text;
        m_literal = line->literal;
        m_position = 0;
        ++m_line_number;
        m_line_start = m_octets_read;
        m_octets_read += m_line.size() + 2;
        m_response.held_octets += m_line.size() + 2;
        return {};
    }

    // The fixed parse text, and where the grammar broke: at the current
    // position, expecting `kind`.
    ImapError refused(ParseErrorKind kind) const { return parse_error(unexpected_response, where(kind)); }

    ParseError where(ParseErrorKind kind) const
    {
        return { kind, m_line_start + m_position, line_excerpt(m_line, m_position) };
    }

    // Past the rest of a response the grammar refused.
    ParseResult drain()
    {
        while (m_literal) {
            std::uint64_t size = *m_literal;
            m_literal.reset();
            QB_TRY(m_reader.skip_literal(size));
            m_octets_read += size;
            QB_TRY(next_line());
        }
        return {};
    }

    Result<Response, ImapError> parse_response()
    {
        if (m_line == "+" || m_line.starts_with("+ ")) {
            m_response.kind = Response::Kind::continuation;
            m_position = std::min<std::size_t>(2, m_line.size());
            QB_TRY(take_text());
            return std::move(m_response);
        }
        if (m_line.starts_with("* ")) {
            m_position = 2;
            QB_TRY(parse_untagged());
            return std::move(m_response);
        }
        QB_TRY(parse_tagged());
        return std::move(m_response);
    }

    ParseResult parse_tagged()
    {
        std::size_t blank = m_line.find(' ');
        if (blank == 0 || blank == std::string_view::npos)
            return refused(ParseErrorKind::tag);
        m_response.kind = Response::Kind::tagged;
        m_response.tag = std::string(m_line.substr(0, blank));
        m_position = blank + 1;
        return parse_status_text();
    }

    // status SP resp-text, the text taken as sent.
    ParseResult parse_status_text()
    {
        std::size_t start = m_position;
        while (!at_line_end() && peek() != ' ')
            ++m_position;
        if (m_position == start)
            return refused(ParseErrorKind::status);
        m_response.values.push_back(
            { ImapValue::Kind::atom, std::string(m_line.substr(start, m_position - start)), {}, m_line_start + start });
        if (!at_line_end())
            ++m_position;
        return take_text();
    }

    // The rest of the line as free text; a literal announced at its end (no
    // server sends one in a text, but the framing counts it) joins the text.
    ParseResult take_text()
    {
        m_response.text = std::string(rest());
        m_position = m_line.size();
        while (m_literal) {
            std::uint64_t size = *m_literal;
            m_literal.reset();
            m_response.text += "\r\n";
            m_response.text += QB_TRY(reader_call_literal(size));
            QB_TRY(next_line());
            m_response.text += m_line;
            m_position = m_line.size();
        }
        return {};
    }

    Result<std::string, ImapError> reader_call_literal(std::uint64_t size)
    {
        auto bytes = m_reader.read_literal(size);
        if (!bytes) {
            m_reader_failed = true;
            return std::move(bytes).error();
        }
        m_response.held_octets += bytes->size();
        m_octets_read += bytes->size();
        return std::move(bytes).value();
    }

    ParseResult parse_untagged()
    {
        m_response.kind = Response::Kind::untagged;
        std::size_t start = m_position;
        while (!at_line_end() && peek() != ' ')
            ++m_position;
        std::string_view first = m_line.substr(start, m_position - start);
        if (is_status_word(first)) {
            m_position = start;
            return parse_status_text();
        }
        m_position = start;
        if (auto number = read_number<std::uint32_t>(first)) {
            // message-data: nz-number SP ("EXPUNGE" / "FETCH" SP msg-att), or
            // mailbox-data's number SP ("EXISTS" / "RECENT").
            m_response.values.push_back({ ImapValue::Kind::atom, std::string(first), {}, m_line_start + start });
            m_position += first.size();
            skip_blanks();
            ImapValue word = QB_TRY(parse_value(0));
            bool fetch = word.is_atom("FETCH");
            m_response.values.push_back(std::move(word));
            if (fetch) {
                skip_blanks();
                if (at_line_end() || peek() != '(')
                    return refused(ParseErrorKind::fetch_attributes);
                m_response.values.push_back(QB_TRY(parse_list(1, *number)));
            }
        }
        return parse_values_to_end();
    }

    ParseResult parse_values_to_end()
    {
        while (true) {
            skip_blanks();
            if (at_line_end()) {
                if (m_literal)
                    return refused(ParseErrorKind::value);
                return {};
            }
            m_response.values.push_back(QB_TRY(parse_value(0)));
        }
    }

    void skip_blanks()
    {
        while (!at_line_end() && (peek() == ' ' || peek() == '\t'))
            ++m_position;
    }

    Result<ImapValue, ImapError> parse_value(int depth)
    {
        if (at_line_end())
            return refused(ParseErrorKind::value);
        if (at_announced_literal())
            return parse_literal(nullptr);
        switch (peek()) {
        case '(':
            return parse_list(depth + 1, std::nullopt);
        case '"':
            return parse_quoted();
        case ')':
        case '{':
            return refused(ParseErrorKind::value);
        default:
            return parse_atom();
        }
    }

    // A list; with `fetch_sequence` set it is a FETCH's msg-att list, whose
    // message bodies may go to the body handler.
    Result<ImapValue, ImapError> parse_list(int depth, std::optional<std::uint32_t> fetch_sequence)
    {
        if (depth > m_reader.limits().nesting_depth)
            return nesting_too_deep(m_reader.limits().nesting_depth, where(ParseErrorKind::shallower_list));
        ImapValue list { ImapValue::Kind::list, {}, {}, m_line_start + m_position };
        ++m_position; // "("
        while (true) {
            skip_blanks();
            if (at_line_end())
                return refused(ParseErrorKind::list_end);
            if (peek() == ')') {
                ++m_position;
                return list;
            }
            bool body_item = fetch_sequence && list.items.size() % 2 == 1 && m_body_handler
                && list.items.back().kind == ImapValue::Kind::atom && is_message_body_item(list.items.back().text);
            if (body_item && at_announced_literal()) {
                BodyContext body { *fetch_sequence, &list.items };
                list.items.push_back(QB_TRY(parse_literal(&body)));
                continue;
            }
            list.items.push_back(QB_TRY(parse_value(depth)));
        }
    }

    struct BodyContext {
        std::uint32_t sequence_number;
        const std::vector<ImapValue>* items_before;
    };

    // The announced literal: held, or handed to the body handler.
    Result<ImapValue, ImapError> parse_literal(const BodyContext* body)
    {
        std::uint64_t size = *m_literal;
        m_literal.reset();
        ImapValue value { ImapValue::Kind::string, {}, {}, m_line_start + m_position };
        m_position = m_line.size();
        if (body) {
            const std::string& item = body->items_before->back().text;
            auto handled = (*m_body_handler)(body->sequence_number, *body->items_before, item, size, m_reader);
            if (!handled) {
                m_reader_failed = true;
                return std::move(handled).error();
            }
            m_octets_read += size;
            value.kind = ImapValue::Kind::streamed;
        } else {
            value.text = QB_TRY(reader_call_literal(size));
        }
        QB_TRY(next_line());
        return value;
    }

    // RFC 3501 quoted: DQUOTE *QUOTED-CHAR DQUOTE, with "\" escaping.
    Result<ImapValue, ImapError> parse_quoted()
    {
        ImapValue value { ImapValue::Kind::string, {}, {}, m_line_start + m_position };
        ++m_position;
        while (!at_line_end()) {
            std::string_view tail = rest();
            std::size_t special = tail.find_first_of("\"\\");
            if (special == std::string_view::npos)
                break;
            value.text.append(tail.substr(0, special));
            m_position += special + 1;
            if (tail[special] == '"')
                return value;
            if (at_line_end())
                break;
            value.text += m_line[m_position++];
        }
        m_position = m_line.size();
        return refused(ParseErrorKind::quoted_end);
    }

    // Atom characters up to a blank, a parenthesis, a quote or the line end.
    // A "[" opens a section that runs to the next "]" whatever it holds, so
    // BODY[HEADER.FIELDS (DATE FROM)] stays one element; a "[" with no "]"
    // after it on the line is an ordinary character of the name, as in the
    // folder names "[Old" or "Notes[2023" that Dovecot sends unquoted
    // (RFC 3501 allows "[" in an atom and "]" in an astring).
    Result<ImapValue, ImapError> parse_atom()
    {
        std::size_t start = m_position;
        while (!at_line_end()) {
            char character = peek();
            if (character == ' ' || character == '\t' || character == '(' || character == ')' || character == '"')
                break;
            if (at_announced_literal())
                break;
            if (character == '[') {
                std::size_t close = next_close_bracket();
                if (close != std::string_view::npos) {
                    m_position = close + 1;
                    continue;
                }
            }
            ++m_position;
        }
        if (m_position == start)
            return refused(ParseErrorKind::value);
        std::string_view text = m_line.substr(start, m_position - start);
        if (equals_ignoring_ascii_case(text, "NIL"))
            return ImapValue { ImapValue::Kind::nil, {}, {}, m_line_start + start };
        return ImapValue { ImapValue::Kind::atom, std::string(text), {}, m_line_start + start };
    }

    // The first "]" at or after the current position on this line. The
    // answer is kept, so a line of many "[" is searched once, not once per "[".
    std::size_t next_close_bracket()
    {
        if (m_close_line_number != m_line_number || (m_close != std::string_view::npos && m_close < m_position)) {
            m_close_line_number = m_line_number;
            m_close = m_line.find(']', m_position);
        }
        return m_close;
    }

    ResponseReader& m_reader;
    const BodyLiteralHandler* m_body_handler;
    Response m_response;
    std::string_view m_line;
    std::optional<std::uint64_t> m_literal;
    std::size_t m_position = 0;
    // Bytes of the response before the current line, and through it.
    std::uint64_t m_line_start = 0;
    std::uint64_t m_octets_read = 0;
    bool m_reader_failed = false;
    std::uint64_t m_line_number = 0;
    std::uint64_t m_close_line_number = 0;
    std::size_t m_close = std::string_view::npos;
};

} // namespace

ImapError unexpected_value(const ImapValue& value, ParseErrorKind expected, std::string_view text)
{
    std::string excerpt;
    append_redacted(excerpt, value);
    if (excerpt.size() > excerpt_limit)
        excerpt.resize(excerpt_limit);
    return parse_error(text, { expected, value.offset, std::move(excerpt) });
}

bool ImapValue::is_atom(std::string_view word) const
{
    return kind == Kind::atom && equals_ignoring_ascii_case(text, word);
}

bool Response::word_at(std::size_t index, std::string_view word) const
{
    return index < values.size() && values[index].is_atom(word);
}

Result<Response, ImapError> read_response(ResponseReader& reader, const BodyLiteralHandler* body_handler)
{
    return Parser(reader, body_handler).parse();
}

Result<Response, ImapError> parse_response_text(std::string_view wire, ResponseLimits limits)
{
    MemoryStream stream(wire);
    ResponseReader reader(stream, limits);
    return read_response(reader);
}

} // namespace qb::imap_client
