#include "imap_client/bodystructure.h"

#include "imap_client/ascii_text.h"
#include "util/utf8.h"

#include <array>
#include <charconv>
#include <limits>

namespace qb::imap_client {

namespace {

// Types that sign or encrypt a message rather than travel with it.
constexpr std::array<std::string_view, 4> security_types { "application/pkcs7-signature",
    "application/x-pkcs7-signature", "application/pgp-signature", "application/pgp-encrypted" };

bool is_separator(char character)
{
    return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

void skip_separators(std::string_view buffer, std::size_t& position)
{
    while (position < buffer.size() && is_separator(buffer[position]))
        ++position;
}

std::optional<std::uint64_t> read_decimal(std::string_view digits)
{
    std::uint64_t value = 0;
    auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || status != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

class NodeReader {
public:
    NodeReader(std::string_view buffer, std::size_t& position)
        : m_buffer(buffer)
        , m_position(position)
    {
    }

    std::optional<SexpNode> node(int open_lists)
    {
        skip_separators(m_buffer, m_position);
        if (m_position >= m_buffer.size())
            return std::nullopt;
        switch (m_buffer[m_position]) {
        case '"':
            return quoted();
        case '(':
            return list(open_lists);
        case ')':
            return std::nullopt;
        case '{':
            return literal();
        default:
            return atom();
        }
    }

private:
    std::optional<SexpNode> quoted()
    {
        std::string bytes;
        std::size_t at = m_position + 1;
        while (at < m_buffer.size()) {
            char character = m_buffer[at++];
            if (character == '"') {
                m_position = at;
                return SexpNode { SexpNode::Kind::string, utf8::to_valid_lossy(bytes), {} };
            }
            if (character == '\\') {
                if (at >= m_buffer.size())
                    break;
                character = m_buffer[at++];
            }
            bytes += character;
        }
        return std::nullopt;
    }

    std::optional<SexpNode> list(int open_lists)
    {
        if (open_lists >= bodystructure_depth_limit)
            return std::nullopt;
        ++m_position; // "("
        SexpNode list { SexpNode::Kind::list, {}, {} };
        while (true) {
            skip_separators(m_buffer, m_position);
            if (m_position >= m_buffer.size())
                return std::nullopt;
            if (m_buffer[m_position] == ')') {
                ++m_position;
                return list;
            }
            auto item = node(open_lists + 1);
            if (!item)
                return std::nullopt;
            list.items.push_back(std::move(*item));
        }
    }

    // "{n}" or RFC 7888's "{n+}", CR LF, then n bytes.
    std::optional<SexpNode> literal()
    {
        std::size_t close = m_buffer.find('}', m_position);
        if (close == std::string_view::npos)
            return std::nullopt;
        std::string_view digits = m_buffer.substr(m_position + 1, close - m_position - 1);
        while (digits.ends_with('+'))
            digits.remove_suffix(1);
        auto size = read_decimal(digits);
        if (!size)
            return std::nullopt;
        std::size_t at = close + 1;
        if (at < m_buffer.size() && m_buffer[at] == '\r')
            ++at;
        if (at < m_buffer.size() && m_buffer[at] == '\n')
            ++at;
        if (*size > m_buffer.size() - at)
            return std::nullopt;
        m_position = at + static_cast<std::size_t>(*size);
        return SexpNode { SexpNode::Kind::string, utf8::to_valid_lossy(m_buffer.substr(at, *size)), {} };
    }

    std::optional<SexpNode> atom()
    {
        std::size_t start = m_position;
        while (m_position < m_buffer.size()) {
            char character = m_buffer[m_position];
            if (is_separator(character) || character == '"' || character == '(' || character == ')')
                break;
            ++m_position;
        }
        return SexpNode { SexpNode::Kind::atom, utf8::to_valid_lossy(m_buffer.substr(start, m_position - start)), {} };
    }

    std::string_view m_buffer;
    std::size_t& m_position;
};

const SexpNode* element(const SexpNode& node, std::size_t index)
{
    return index < node.items.size() ? &node.items[index] : nullptr;
}

std::string lower_text_of(const SexpNode* node)
{
    auto text = node ? sexp_str(*node) : std::nullopt;
    return text ? ascii_lower(*text) : std::string();
}

bool is_multipart_attachment(const SexpNode& node, bool inline_context)
{
    std::size_t children = 0;
    while (children < node.items.size() && node.items[children].kind == SexpNode::Kind::list)
        ++children;
    bool related = children < node.items.size() && lower_text_of(&node.items[children]) == "related";
    for (std::size_t index = 0; index < children; ++index) {
        if (is_attachment_part(node.items[index], inline_context || related))
            return true;
    }
    return false;
}

bool is_single_part_attachment(const SexpNode& node, bool inline_context)
{
    std::string type = lower_text_of(element(node, 0));
    std::string subtype = lower_text_of(element(node, 1));
    std::string full_type = type + "/" + subtype;
    for (std::string_view security : security_types) {
        if (full_type == security)
            return false;
    }
    bool message_part = type == "message" && (subtype == "rfc822" || subtype == "global");
    const SexpNode* body_id = element(node, 3);
    bool shown_inline = inline_context || (body_id && (body_id->kind == SexpNode::Kind::list || sexp_str(*body_id)));
    const SexpNode* size = element(node, 6);
    auto octets = size ? sexp_number(*size) : std::nullopt;
    bool large = octets && *octets >= large_inline_image;

    // RFC 3501 body extension data: the disposition follows the MD5 field,
    // whose place depends on how many fields the part type has.
    std::size_t disposition_index = message_part ? 11 : type == "text" ? 9 : 8;
    const SexpNode* disposition_parameters = nullptr;
    const SexpNode* disposition = element(node, disposition_index);
    if (disposition && disposition->kind == SexpNode::Kind::list && !disposition->items.empty()) {
        if (auto disposition_type = sexp_str(disposition->items[0])) {
            std::string lowered = ascii_lower(*disposition_type);
            if (lowered == "attachment")
                return true;
            shown_inline = lowered == "inline";
            disposition_parameters = element(*disposition, 1);
        }
    }
    if (!shown_inline && message_part)
        return true;
    std::optional<std::string> name;
    if (disposition_parameters)
        name = sexp_param(*disposition_parameters, "filename");
    if (!name) {
        if (const SexpNode* parameters = element(node, 2))
            name = sexp_param(*parameters, "name");
    }
    if (!name)
        return false;
    if (!shown_inline)
        return true;
    return type == "image" ? large : true;
}

} // namespace

std::optional<SexpNode> parse_bodystructure(std::string_view buffer, std::size_t& position)
{
    std::size_t at = position;
    auto node = NodeReader(buffer, at).node(0);
    if (node)
        position = at;
    return node;
}

std::optional<std::string> sexp_str(const SexpNode& node)
{
    if (node.kind == SexpNode::Kind::list
        || (node.kind == SexpNode::Kind::atom && equals_ignoring_ascii_case(node.text, "NIL")))
        return std::nullopt;
    return node.text;
}

std::optional<std::uint64_t> sexp_number(const SexpNode& node)
{
    auto text = sexp_str(node);
    if (!text)
        return std::nullopt;
    std::string_view digits = *text;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    return read_decimal(digits);
}

std::optional<std::string> sexp_param(const SexpNode& node, std::string_view name)
{
    if (node.kind != SexpNode::Kind::list)
        return std::nullopt;
    for (std::size_t index = 0; index + 1 < node.items.size(); index += 2) {
        auto key = sexp_str(node.items[index]);
        if (!key)
            continue;
        std::string lowered = ascii_lower(*key);
        lowered.resize(std::min(lowered.size(), lowered.find('*')));
        if (lowered != name)
            continue;
        if (auto value = sexp_str(node.items[index + 1]))
            return value;
    }
    return std::nullopt;
}

bool is_attachment_part(const SexpNode& node, bool inline_context)
{
    if (node.kind != SexpNode::Kind::list)
        return false;
    if (!node.items.empty() && node.items[0].kind == SexpNode::Kind::list)
        return is_multipart_attachment(node, inline_context);
    return is_single_part_attachment(node, inline_context);
}

std::vector<std::pair<std::uint32_t, AttachmentVerdict>> read_bodystructure_verdicts(std::string_view answer)
{
    std::vector<std::pair<std::uint32_t, AttachmentVerdict>> verdicts;
    std::size_t position = 0;
    bool after_fetch = false;
    while (true) {
        skip_separators(answer, position);
        if (position >= answer.size())
            return verdicts;
        std::size_t start = position;
        auto node = parse_bodystructure(answer, position);
        if (!node) {
            std::size_t line_end = answer.find('\n', start);
            position = line_end == std::string_view::npos ? answer.size() : line_end + 1;
            after_fetch = false;
            continue;
        }
        if (node->kind == SexpNode::Kind::list && after_fetch) {
            std::optional<std::uint32_t> uid;
            AttachmentVerdict verdict = AttachmentVerdict::undecided;
            for (std::size_t index = 0; index + 1 < node->items.size(); index += 2) {
                std::string item = ascii_upper(sexp_str(node->items[index]).value_or(std::string()));
                const SexpNode& value = node->items[index + 1];
                if (item == "UID") {
                    auto number = sexp_number(value);
                    if (number && *number <= std::numeric_limits<std::uint32_t>::max())
                        uid = static_cast<std::uint32_t>(*number);
                } else if (item == "BODY" || item == "BODYSTRUCTURE") {
                    verdict = is_attachment_part(value, false) ? AttachmentVerdict::yes : AttachmentVerdict::no;
                }
            }
            if (uid)
                verdicts.emplace_back(*uid, verdict);
            after_fetch = false;
            continue;
        }
        after_fetch = node->kind != SexpNode::Kind::list && equals_ignoring_ascii_case(node->text, "FETCH");
    }
}

} // namespace qb::imap_client
