/*
 * Decides from a parsed IMAP BODYSTRUCTURE whether a message carries an attachment. The check
 * starts at the root and treats a list whose first item is a list as a multipart, any other list
 * as a single part; a multipart checks its children in turn and stops at the first yes. Fields are
 * found by position, and a missing or NIL one reads as absent. The inline context passes
 * downwards, so everything nested below a "related" multipart keeps it.
 */
#include "imap_client/bodystructure.h"

#include "imap_client/ascii_text.h"
#include "util/utf8.h"

#include <array>
#include <charconv>

namespace qb::imap_client {

namespace {

// Types that sign or encrypt a message rather than travel with it.
constexpr std::array<std::string_view, 4> security_types { "application/pkcs7-signature",
    "application/x-pkcs7-signature", "application/pgp-signature", "application/pgp-encrypted" };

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
    // The children are the leading lists, and the item after them is the subtype: in ((...) (...)
    // "related") there are 2 children and the subtype is item 2.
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
    // This comes before the disposition and the name are looked at, so a signature does not count
    // even when it is named or marked as an attachment.
    for (std::string_view security : security_types) {
        if (full_type == security)
            return false;
    }
    bool message_part = type == "message" && (subtype == "rfc822" || subtype == "global");
    const SexpNode* body_id = element(node, 3);
    // This is the assumption for a part without a usable disposition: a body id or a related
    // parent suggests that it is shown within the text.
    bool shown_inline = inline_context || (body_id && (body_id->kind == SexpNode::Kind::list || sexp_str(*body_id)));
    const SexpNode* size = element(node, 6);
    auto octets = size ? sexp_number(*size) : std::nullopt;
    bool large = octets && *octets >= large_inline_image;

    // RFC 3501 body extension data: the disposition follows the MD5 field,
    // whose place depends on how many fields the part type has.
    std::size_t disposition_index = message_part ? 11 : type == "text" ? 9 : 8;
    const SexpNode* disposition_parameters = nullptr;
    // Counted from 0, the common fields take 0 to 6 and the MD5 7, so the disposition is 8. A text
    // part adds its line count, which makes it 9; an embedded message adds envelope, structure and
    // line count, which makes it 11.
    const SexpNode* disposition = element(node, disposition_index);
    if (disposition && disposition->kind == SexpNode::Kind::list && !disposition->items.empty()) {
        if (auto disposition_type = sexp_str(disposition->items[0])) {
            std::string lowered = ascii_lower(*disposition_type);
            if (lowered == "attachment")
                return true;
            // A stated disposition replaces the assumption above, and any type other than "inline"
            // clears it.
            shown_inline = lowered == "inline";
            disposition_parameters = element(*disposition, 1);
        }
    }
    // An embedded message that is not inline counts even without a name.
    if (!shown_inline && message_part)
        return true;
    std::optional<std::string> name;
    if (disposition_parameters)
        name = sexp_param(*disposition_parameters, "filename");
    // The disposition's file name goes first; the "name" of the content type is only the fallback.
    if (!name) {
        if (const SexpNode* parameters = element(node, 2))
            name = sexp_param(*parameters, "name");
    }
    if (!name)
        return false;
    if (!shown_inline)
        return true;
    // A named inline image counts only from large_inline_image octets upwards, and not when its
    // size is unreadable; other named inline parts count at any size.
    return type == "image" ? large : true;
}

} // namespace

std::optional<std::string> sexp_str(const SexpNode& node)
{
    if (node.kind != SexpNode::Kind::atom && node.kind != SexpNode::Kind::string)
        return std::nullopt;
    // Only the bare atom NIL means absent; a quoted "NIL" is ordinary text.
    if (node.kind == SexpNode::Kind::atom && equals_ignoring_ascii_case(node.text, "NIL"))
        return std::nullopt;
    return utf8::to_valid_lossy(node.text);
}

std::optional<std::uint64_t> sexp_number(const SexpNode& node)
{
    auto text = sexp_str(node);
    if (!text)
        return std::nullopt;
    std::string_view digits = *text;
    // One leading plus is accepted, so "+12" reads as 12, while read_number refuses a minus.
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    return read_number<std::uint64_t>(digits);
}

std::optional<std::string> sexp_param(const SexpNode& node, std::string_view name)
{
    if (node.kind != SexpNode::Kind::list)
        return std::nullopt;
    // Items alternate between key and value; the bound leaves out a last key that has no value.
    for (std::size_t index = 0; index + 1 < node.items.size(); index += 2) {
        auto key = sexp_str(node.items[index]);
        if (!key)
            continue;
        std::string lowered = ascii_lower(*key);
        // Cutting at the star lets RFC 2231 forms such as "filename*0" match "filename". Without a
        // star, find gives npos and the key keeps its length. The name asked for must be lower
        // case.
        lowered.resize(std::min(lowered.size(), lowered.find('*')));
        if (lowered != name)
            continue;
        // A NIL value does not end the search, since a later pair may have the same key.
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

AttachmentVerdict bodystructure_verdict(const std::optional<SexpNode>& structure)
{
    // A message without a structure stays undecided, which callers can tell apart from a definite
    // no.
    if (!structure)
        return AttachmentVerdict::undecided;
    return is_attachment_part(*structure, false) ? AttachmentVerdict::yes : AttachmentVerdict::no;
}

} // namespace qb::imap_client
