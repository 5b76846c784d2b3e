/*
 * Joins a fixed Gmail clause to the caller's criteria with a space, which IMAP search reads as
 * AND; blank criteria give the clause alone.
 */
#include "export_files/gmail_query.h"

#include "util/utf8.h"

namespace qb::export_files {

std::string gmail_unlabelled_query(std::string_view criteria)
{
    constexpr std::string_view clause
        = "X-GM-RAW \"has:nouserlabels -in:inbox -in:sent -in:drafts -in:chats -in:spam -in:trash\"";
    if (utf8::trim_white_space(criteria).empty())
        return std::string(clause);
    return std::string(criteria) + " " + std::string(clause);
}

} // namespace qb::export_files
