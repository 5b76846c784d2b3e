/*
 * Opens folders read-only and searches them, giving message counts and sorted UID lists. UID
 * SEARCH applies to the folder that is open on the session, so the combined functions run EXAMINE
 * first and stop if it fails. Untagged answers reach the results through handlers that
 * ImapSession::run calls while it reads. The lower functions return ImapError with its kind;
 * examine_and_search and count_folder_messages turn it into a folder-scoped failure with context.
 */
#include "imap_client/mailbox_search.h"

#include "imap_client/ascii_text.h"
#include "imap_client/imap_quote.h"
#include "imap_client/search_criteria.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace qb::imap_client {

namespace {

// The number of an atom, as in "* 12 EXISTS".
std::optional<std::uint32_t> number_value(const ImapValue& value)
{
    if (value.kind != ImapValue::Kind::atom)
        return std::nullopt;
    return read_number<std::uint32_t>(value.text);
}

// The number after `code` in an untagged OK's response code, as in
// "* OK [UIDVALIDITY 3857529045] UIDs valid" (RFC 3501 section 7.1).
std::optional<std::uint32_t> response_code_number(const Response& response, std::string_view code)
{
    if (!response.word_at(0, "OK") || !response.text.starts_with('['))
        return std::nullopt;
    std::string_view text = response.text;
    std::size_t close = text.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view inside = text.substr(1, close - 1);
    std::size_t blank = inside.find(' ');
    if (blank == std::string_view::npos || !equals_ignoring_ascii_case(inside.substr(0, blank), code))
        return std::nullopt;
    // With "[UIDVALIDITY 3857529045] UIDs valid", `close` is 23 and `blank` is 11, so the number
    // is read from "3857529045". A code without an argument, such as [READ-ONLY], has no blank and
    // was refused above.
    return read_number<std::uint32_t>(inside.substr(blank + 1));
}

// The IMAP layer's refusal of a character it will not send, written as an
// escaped character literal ('\t', '\u{85}').
ImapError control_character_refused(char32_t character)
{
    switch (character) {
    case '\t':
        return { ImapErrorKind::invalid_character, "Invalid character in input: '\\t'" };
    case '\r':
    case '\n':
        return invalid_character(static_cast<char>(character));
    case '\0':
        return { ImapErrorKind::invalid_character, "Invalid character in input: '\\0'" };
    default:
        return { ImapErrorKind::invalid_character,
            fmt::format("Invalid character in input: '\\u{{{:x}}}'", static_cast<std::uint32_t>(character)) };
    }
}

} // namespace

Result<std::string, ImapError> examine_command(std::string_view folder)
{
    std::string quoted = QB_TRY(quote_imap_string(folder));
    return "EXAMINE " + quoted;
}

ImapSession::UntaggedHandler mailbox_status_reader(MailboxStatus& status)
{
    return [&status](Response&& response) -> Result<void, ImapError> {
        // A match at index 1 proves that values[0] exists. Should the server send EXISTS more than
        // once, the last readable number stays.
        if (response.word_at(1, "EXISTS")) {
            if (auto exists = number_value(response.values[0]))
                status.exists = *exists;
        } else if (auto validity = response_code_number(response, "UIDVALIDITY")) {
            status.uid_validity = *validity;
        }
        return {};
    };
}

Result<MailboxStatus, ImapError> examine_mailbox(ImapSession& session, std::string_view folder)
{
    std::string command = QB_TRY(examine_command(folder));
    // Starts with `exists` at 0 and no UIDVALIDITY, which is what the caller sees if the server
    // reports neither.
    MailboxStatus status;
    QB_TRY(session.run(command, mailbox_status_reader(status)));
    return status;
}

Result<std::vector<std::uint32_t>, ImapError> uid_search(ImapSession& session, std::string_view criteria)
{
    if (auto control = find_control_char(criteria))
        return control_character_refused(*control);
    std::vector<std::uint32_t> uids;
    // The one answer whose single line grows with the folder.
    ResponseLimits limits = session.limits();
    ResponseLimits search_limits = limits;
    // Raises the line limit for this command only; max keeps a caller's limit that is already
    // larger.
    search_limits.line_octets = std::max(limits.line_octets, search_line_octets);
    session.set_limits(search_limits);
    auto searched = session.run("UID SEARCH " + std::string(is_blank(criteria) ? "ALL" : criteria),
        [&](Response&& response) -> Result<void, ImapError> {
            // Other untagged responses, such as a new EXISTS, may arrive during the search and are
            // passed over. Several SEARCH responses add up in `uids`, and one without numbers adds
            // nothing.
            if (!response.word_at(0, "SEARCH"))
                return {};
            for (std::size_t index = 1; index < response.values.size(); ++index) {
                auto uid = number_value(response.values[index]);
                // Returning an error here makes run() stop before the tagged answer, so the
                // session must then be dropped.
                if (!uid)
                    return unexpected_value(response.values[index], ParseErrorKind::number);
                uids.push_back(*uid);
            }
            return {};
        });
    // Restored before the result is checked, so a failed search does not leave the larger limit on
    // the session.
    session.set_limits(limits);
    QB_TRY(std::move(searched));
    // unique removes only neighbouring duplicates, so the sort has to come first: 7 3 7 becomes 3
    // 7 7, then 3 7.
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    return uids;
}

Result<FolderUids> examine_and_search(ImapSession& session, std::string_view folder, std::string_view criteria)
{
    // Checked before EXAMINE, so bad criteria cost no round trip and are not reported as a failed
    // search.
    QB_TRY(reject_control_chars(criteria));
    auto status = examine_mailbox(session, folder);
    if (!status)
        return imap_failure(status.error(), fmt::format("Failed to examine folder '{}'", folder), ErrorScope::folder);
    auto uids = uid_search(session, criteria);
    if (!uids)
        return imap_failure(uids.error(), fmt::format("Failed to search folder '{}'", folder), ErrorScope::folder);
    return FolderUids { std::move(uids).value(), status->exists, status->uid_validity };
}

Result<std::optional<std::uint64_t>> count_folder_messages(
    ImapSession& session, std::string_view folder, std::string_view criteria)
{
    using Count = std::optional<std::uint64_t>;
    QB_TRY(reject_control_chars(criteria));
    auto refused
        = [](const ImapError& error) { return error.kind == ImapErrorKind::no || error.kind == ImapErrorKind::bad; };
    auto status = examine_mailbox(session, folder);
    if (!status) {
        // A NO or BAD answer becomes a success holding no count, which callers can tell from a
        // count of 0; other errors are returned as failures.
        if (refused(status.error()))
            return Count();
        return imap_failure(status.error(), fmt::format("EXAMINE {}", folder), ErrorScope::folder);
    }
    // EXISTS already gives the answer when nothing filters the messages or the folder is empty, so
    // no search is sent.
    if (is_blank(criteria) || status->exists == 0)
        return Count(status->exists);
    auto uids = uid_search(session, criteria);
    if (!uids) {
        if (refused(uids.error()))
            return Count();
        return imap_failure(uids.error(), fmt::format("SEARCH {}", folder), ErrorScope::folder);
    }
    // uid_search has removed duplicates, so a UID reported twice counts once.
    return Count(uids->size());
}

} // namespace qb::imap_client
