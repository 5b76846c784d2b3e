/*
 * Decides whether a server should get the ID command, from its host name or from the words of its
 * greeting. Both tests fold letter case first and stop at the first match.
 */
#include "imap_client/id_exchange.h"

#include "imap_client/ascii_text.h"

#include <string>

namespace qb::imap_client {

namespace {

bool is_ascii_alphanumeric(char character)
{
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z')
        || (character >= '0' && character <= '9');
}

} // namespace

bool host_expects_id(std::string_view host)
{
    std::string lowered = ascii_lower(host);
    // Comma-separated, with empty items skipped. Only the host is lower-cased, so a domain must be
    // written in lower case to match.
    std::string_view domains = QB_IMAP_ID_DOMAINS;
    while (!domains.empty()) {
        std::size_t separator = domains.find(',');
        std::string_view domain = domains.substr(0, separator);
        domains = separator == std::string_view::npos ? std::string_view() : domains.substr(separator + 1);
        if (domain.empty())
            continue;
        if (lowered == domain)
            return true;
        // The dot keeps the match on a label boundary: for example.com, imap.example.com has its
        // dot at 16 - 11 - 1 = 4 and matches, while badexample.com has a "d" at 2. The strict size
        // test keeps that index from going below zero.
        if (lowered.size() > domain.size() && lowered.ends_with(domain)
            && lowered[lowered.size() - domain.size() - 1] == '.')
            return true;
    }
    return false;
}

bool greeting_offers_id(std::string_view greeting)
{
    std::string raised = ascii_upper(greeting);
    std::size_t position = 0;
    while (position < raised.size()) {
        if (!is_ascii_alphanumeric(raised[position])) {
            ++position;
            continue;
        }
        std::size_t end = position;
        while (end < raised.size() && is_ascii_alphanumeric(raised[end]))
            ++end;
        if (std::string_view(raised).substr(position, end - position) == "ID")
            return true;
        position = end;
    }
    return false;
}

} // namespace qb::imap_client
