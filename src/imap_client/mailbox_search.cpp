#include "imap_client/mailbox_search.h"

#include "imap_client/ascii_text.h"
#include "imap_client/imap_quote.h"
#include "imap_client/search_criteria.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace qb::imap_client {

namespace {

std::optional<std::uint32_t> read_u32(std::string_view digits)
{
    std::uint32_t value = 0;
    auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || status != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// The words of an untagged response after its "* ", line end removed.
std::vector<std::string_view> untagged_words(std::string_view response)
{
    std::vector<std::string_view> words;
    if (!response.starts_with("* "))
        return words;
    response.remove_prefix(2);
    while (!response.empty() && (response.back() == '\n' || response.back() == '\r'))
        response.remove_suffix(1);
    std::size_t position = 0;
    while (position < response.size()) {
        std::size_t blank = response.find(' ', position);
        if (blank == std::string_view::npos)
            blank = response.size();
        if (blank > position)
            words.push_back(response.substr(position, blank - position));
        position = blank + 1;
    }
    return words;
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

Result<MailboxStatus, ImapError> examine_mailbox(ImapSession& session, std::string_view folder)
{
    std::string quoted = QB_TRY(quote_imap_string(folder));
    auto responses = QB_TRY(session.run("EXAMINE " + quoted));
    MailboxStatus status;
    for (const auto& response : responses) {
        auto words = untagged_words(response);
        if (words.size() >= 2 && equals_ignoring_ascii_case(words[1], "EXISTS")) {
            if (auto exists = read_u32(words[0]))
                status.exists = *exists;
        } else if (words.size() >= 3 && equals_ignoring_ascii_case(words[0], "OK")
            && equals_ignoring_ascii_case(words[1], "[UIDVALIDITY") && words[2].ends_with(']')) {
            if (auto validity = read_u32(words[2].substr(0, words[2].size() - 1)))
                status.uid_validity = *validity;
        }
    }
    return status;
}

Result<std::vector<std::uint32_t>, ImapError> uid_search(ImapSession& session, std::string_view criteria)
{
    if (auto control = find_control_char(criteria))
        return control_character_refused(*control);
    auto responses = QB_TRY(session.run("UID SEARCH " + std::string(is_blank(criteria) ? "ALL" : criteria)));
    std::vector<std::uint32_t> uids;
    for (const auto& response : responses) {
        auto words = untagged_words(response);
        if (words.empty() || !equals_ignoring_ascii_case(words[0], "SEARCH"))
            continue;
        for (std::size_t index = 1; index < words.size(); ++index) {
            auto uid = read_u32(words[index]);
            if (!uid)
                return parse_error(unexpected_response);
            uids.push_back(*uid);
        }
    }
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    return uids;
}

Result<FolderUids> examine_and_search(ImapSession& session, std::string_view folder, std::string_view criteria)
{
    QB_TRY(reject_control_chars(criteria));
    auto status = examine_mailbox(session, folder);
    if (!status)
        return Error(imap_error_text(status.error(), fmt::format("Failed to examine folder '{}'", folder)));
    auto uids = uid_search(session, criteria);
    if (!uids)
        return Error(imap_error_text(uids.error(), fmt::format("Failed to search folder '{}'", folder)));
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
        if (refused(status.error()))
            return Count();
        return Error(imap_error_text(status.error(), fmt::format("EXAMINE {}", folder)));
    }
    if (is_blank(criteria) || status->exists == 0)
        return Count(status->exists);
    auto uids = uid_search(session, criteria);
    if (!uids) {
        if (refused(uids.error()))
            return Count();
        return Error(imap_error_text(uids.error(), fmt::format("SEARCH {}", folder)));
    }
    return Count(uids->size());
}

} // namespace qb::imap_client
