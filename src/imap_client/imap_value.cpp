/*
 * Turns the text of one complete untagged response, held in memory with its literals, into a tree
 * of ImapValue elements. parse_response_values takes off the leading "*" and gives the rest to a
 * ValueParser, whose methods share one read position and call each other by the first byte of the
 * next element. Lists recurse; the other kinds are leaves. The first refusal travels up as nullopt
 * and becomes one parse error, so no partial result gets out.
 */
#include "imap_client/imap_value.h"

#include "imap_client/ascii_text.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace qb::imap_client {

namespace {

// Works on a view, so the input must outlive the parser; the values it returns own copies of their
// text. They leave ImapValue::offset at 0.
class ValueParser {
public:
    explicit ValueParser(std::string_view input)
        : m_input(input)
    {
    }

    // Input with nothing but spaces before the line end gives an empty vector, not a refusal. The
    // loop ends because each parsed value moves the position on by at least one byte.
    std::optional<std::vector<ImapValue>> parse_all()
    {
        std::vector<ImapValue> values;
        while (true) {
            skip_spaces();
            if (at_line_end())
                return values;
            auto value = parse_value(0);
            if (!value)
                return std::nullopt;
            values.push_back(std::move(*value));
        }
    }

private:
    bool at_end() const { return m_position >= m_input.size(); }
    char peek() const { return m_input[m_position]; }

    // The response ends with CRLF (or a bare LF); nothing may follow it.
    bool at_line_end() const
    {
        std::string_view rest = m_input.substr(m_position);
        // Compares the whole remainder, so a line end with more bytes behind it does not count;
        // parse_value then refuses its '\r' or '\n'.
        return rest.empty() || rest == "\r\n" || rest == "\n";
    }

    void skip_spaces()
    {
        while (!at_end() && peek() == ' ')
            ++m_position;
    }

    // `depth` is the number of lists already open around this value; parse_all starts at 0, so an
    // outermost list is parsed at depth 1.
    std::optional<ImapValue> parse_value(int depth)
    {
        if (at_end())
            return std::nullopt;
        switch (peek()) {
        case '(':
            return parse_list(depth + 1);
        case '"':
            return parse_quoted();
        case '{':
            return parse_literal();
        case ')':
        case '\r':
        case '\n':
            return std::nullopt;
        default:
            return parse_atom();
        }
    }

    std::optional<ImapValue> parse_list(int depth)
    {
        // Bounds the recursion between parse_list and parse_value, so deeply nested input is
        // refused instead of using up the stack.
        if (depth > max_list_depth)
            return std::nullopt;
        ++m_position; // "("
        ImapValue list { ImapValue::Kind::list, {}, {} };
        while (true) {
            skip_spaces();
            if (at_end())
                return std::nullopt;
            if (peek() == ')') {
                ++m_position;
                return list;
            }
            auto item = parse_value(depth);
            if (!item)
                return std::nullopt;
            list.items.push_back(std::move(*item));
        }
    }

    std::optional<ImapValue> parse_quoted()
    {
        ++m_position; // opening quote
        ImapValue value { ImapValue::Kind::string, {}, {} };
        while (!at_end()) {
            char character = m_input[m_position++];
            if (character == '"')
                return value;
            if (character == '\r' || character == '\n')
                return std::nullopt;
            if (character == '\\') {
                if (at_end())
                    return std::nullopt;
                // The byte after a backslash is taken as it is, so an escaped quote does not end
                // the string: "a\"b" gives the three bytes a"b.
                character = m_input[m_position++];
            }
            value.text += character;
        }
        return std::nullopt;
    }

    // "{n}" or the non-synchronising "{n+}", the line end, then n bytes.
    std::optional<ImapValue> parse_literal()
    {
        std::size_t close = m_input.find('}', m_position);
        if (close == std::string_view::npos)
            return std::nullopt;
        // For "{5+}" at position 0, `close` is 3 and `digits` is "5+", cut to "5" below.
        std::string_view digits = m_input.substr(m_position + 1, close - m_position - 1);
        if (!digits.empty() && digits.back() == '+')
            digits.remove_suffix(1);
        std::uint64_t size = 0;
        auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
        // from_chars may stop early, so `end` must reach the last digit: "5x" is refused, as are
        // an empty count and one too large for 64 bits.
        if (digits.empty() || status != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
        m_position = close + 1;
        if (m_input.substr(m_position, 2) == "\r\n")
            m_position += 2;
        else if (m_input.substr(m_position, 1) == "\n")
            m_position += 1;
        else
            return std::nullopt;
        // Compares with the bytes left instead of adding to m_position, which a huge announced
        // size could overflow.
        if (size > m_input.size() - m_position)
            return std::nullopt;
        ImapValue value { ImapValue::Kind::string, std::string(m_input.substr(m_position, size)), {} };
        m_position += size;
        return value;
    }

    // Atom characters up to a blank, a parenthesis, a quote or the line end;
    // a "[" section runs to its matching "]" whatever it holds, so
    // BODY[HEADER.FIELDS (DATE FROM)] stays one element.
    std::optional<ImapValue> parse_atom()
    {
        std::size_t start = m_position;
        int brackets = 0;
        while (!at_end()) {
            char character = peek();
            if (character == '\r' || character == '\n')
                break;
            // Inside brackets these characters belong to the atom; only a line end stops it there,
            // and the open bracket is then refused below.
            if (brackets == 0 && (character == ' ' || character == '(' || character == ')' || character == '"'))
                break;
            if (character == '[')
                ++brackets;
            else if (character == ']' && brackets > 0)
                --brackets;
            ++m_position;
        }
        if (brackets != 0 || m_position == start)
            return std::nullopt;
        std::string_view text = m_input.substr(start, m_position - start);
        // Unquoted NIL in either case means no value; a quoted "NIL" goes through parse_quoted and
        // stays a string.
        if (equals_ignoring_ascii_case(text, "NIL"))
            return ImapValue { ImapValue::Kind::nil, {}, {} };
        return ImapValue { ImapValue::Kind::atom, std::string(text), {} };
    }

    std::string_view m_input;
    // Next unread byte. It never exceeds m_input.size(), which substr needs, as it throws beyond
    // the end.
    std::size_t m_position = 0;
};

} // namespace

bool ImapValue::is_atom(std::string_view word) const
{
    return kind == Kind::atom && equals_ignoring_ascii_case(text, word);
}

// "* 12 EXISTS" gives the atoms 12 and EXISTS. Tagged lines and continuation requests do not start
// with '*' and are refused.
Result<std::vector<ImapValue>, ImapError> parse_response_values(std::string_view response)
{
    if (!response.starts_with('*'))
        return parse_error(unexpected_response);
    auto values = ValueParser(response.substr(1)).parse_all();
    if (!values)
        return parse_error(unexpected_response);
    return std::move(*values);
}

} // namespace qb::imap_client
