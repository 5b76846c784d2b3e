/*
 * Lists an account's mailboxes and turns the server's LIST answers into folder entries, beside
 * small helpers for special uses and UID sets. list_folders runs the command on the session and
 * hands the collected responses to parse_list_responses, which takes them one at a time, drops
 * those that yield no entry and fails as a whole at the first malformed one. An entry keeps the
 * name as received next to its decoded form, and takes its special use from the attributes.
 */
#include "imap_client/folders.h"

#include "imap_client/ascii_text.h"
#include "util/imap_utf7.h"

#include <algorithm>
#include <array>

namespace qb::imap_client {

namespace {

constexpr std::array<std::string_view, 8> special_uses { "all", "junk", "sent", "trash", "drafts", "flagged", "archive",
    "important" };

// RFC 3501's own mailbox attributes; they never name a special use.
constexpr std::array<std::string_view, 4> base_attributes { "\\Noinferiors", "\\Noselect", "\\Marked", "\\Unmarked" };

bool is_base_attribute(std::string_view attribute)
{
    return std::any_of(base_attributes.begin(), base_attributes.end(),
        [&](std::string_view base) { return equals_ignoring_ascii_case(attribute, base); });
}

// An unquoted NIL in the name position parses as the nil kind, so a mailbox called NIL gets its
// name back as text here.
std::string value_text(const ImapValue& value)
{
    return value.kind == ImapValue::Kind::nil ? "NIL" : value.text;
}

// "* LIST (attributes) delimiter name", or nothing for other responses.
Result<std::optional<FolderEntry>, ImapError> parse_list_response(const Response& response)
{
    const auto& values = response.values;
    if (response.kind != Response::Kind::untagged || !response.word_at(0, "LIST"))
        return std::optional<FolderEntry>();
    // An answer such as * LIST (\HasNoChildren \Sent) "/" "Sent" parses to four values: the word
    // LIST, the attribute list, the delimiter and the name. back() has an element to return
    // because word_at(0) has just matched one.
    if (values.size() != 4)
        return unexpected_value(values.back(), ParseErrorKind::list_response);
    if (values[1].kind != ImapValue::Kind::list)
        return unexpected_value(values[1], ParseErrorKind::list_response);
    if (values[3].kind == ImapValue::Kind::list)
        return unexpected_value(values[3], ParseErrorKind::list_response);
    std::vector<std::string> attributes;
    for (const auto& attribute : values[1].items) {
        if (attribute.kind != ImapValue::Kind::atom)
            return unexpected_value(attribute, ParseErrorKind::atom);
        attributes.push_back(attribute.text);
    }
    // \Noselect: a name that only groups others and cannot be opened.
    if (std::any_of(attributes.begin(), attributes.end(),
            [](const std::string& attribute) { return equals_ignoring_ascii_case(attribute, "\\Noselect"); }))
        return std::optional<FolderEntry>();
    FolderEntry entry;
    entry.name = value_text(values[3]);
    entry.display_name = decode_imap_utf7(entry.name);
    entry.special_use = special_use_of(attributes);
    return std::optional<FolderEntry>(std::move(entry));
}

} // namespace

std::optional<std::string> special_use_of(const std::vector<std::string>& attributes)
{
    for (const auto& attribute : attributes) {
        if (is_base_attribute(attribute))
            continue;
        std::string_view bare = attribute;
        while (bare.starts_with('\\'))
            bare.remove_prefix(1);
        std::string lowered = ascii_lower(bare);
        if (std::find(special_uses.begin(), special_uses.end(), lowered) != special_uses.end())
            return lowered;
    }
    return std::nullopt;
}

Result<std::vector<FolderEntry>, ImapError> parse_list_responses(const std::vector<Response>& responses)
{
    std::vector<FolderEntry> folders;
    for (const auto& response : responses) {
        auto entry = QB_TRY(parse_list_response(response));
        if (entry)
            folders.push_back(std::move(*entry));
    }
    return folders;
}

Result<std::vector<FolderEntry>> list_folders(ImapSession& session)
{
    auto listed = session.run("LIST \"\" \"*\"");
    Result<std::vector<FolderEntry>, ImapError> folders = listed ? parse_list_responses(*listed) : listed.error();
    // The job scope applies only to a NO or BAD answer; imap_failure gives any other kind the
    // connection scope.
    if (!folders)
        return imap_failure(folders.error(), "Failed to list folders", ErrorScope::job);
    return std::move(folders).value();
}

// Expects the lower-case form that special_use_of returns; a folder without a special use compares
// unequal to all three and gives false.
bool is_virtual_folder(const std::optional<std::string>& special_use)
{
    return special_use == "all" || special_use == "flagged" || special_use == "important";
}

std::string uid_sequence_set(const std::vector<std::uint32_t>& uids)
{
    std::string set;
    std::size_t index = 0;
    while (index < uids.size()) {
        std::size_t last = index;
        // UINT32_MAX + 1 would wrap to 0, so the run stops there instead of joining a following 0.
        // For 4,5,9 the inner loop moves last from 0 to 1, which gives "4:5", and index continues
        // at 2 for ",9".
        while (last + 1 < uids.size() && uids[last] != UINT32_MAX && uids[last + 1] == uids[last] + 1)
            ++last;
        if (!set.empty())
            set += ',';
        set += std::to_string(uids[index]);
        if (last > index)
            set += ':' + std::to_string(uids[last]);
        index = last + 1;
    }
    return set;
}

} // namespace qb::imap_client
