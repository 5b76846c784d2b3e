/*
 * Maps a mail exchanger's host name to a provider identifier by substring search through a
 * constant table, row by row. The comparison is case-sensitive and the keywords are lower-case.
 * The returned view points at a string literal, so it stays valid for the whole run.
 */
#include "oauth/provider_table.h"

#include <array>

namespace qb::oauth {

namespace {

// A row naming fewer than three keywords leaves the remaining views empty, which the search has to
// skip.
struct ProviderRow {
    std::string_view id;
    // Brand, company and domain words of its mail exchangers; unused places empty.
    std::array<std::string_view, 3> keywords;
};

// Earlier rows win when a host carries keywords of two providers.
constexpr std::array<ProviderRow, 20> provider_rows { {
    { "gmail", { "google", "gmail" } },
    { "outlook", { "outlook", "microsoft", "hotmail" } },
    { "yahoo", { "yahoo" } },
    { "icloud", { "icloud", "apple", "me.com" } },
    { "gmx", { "gmx" } },
    { "webde", { "web.de", "webde" } },
    { "ionos", { "ionos", "1and1", "kundenserver" } },
    { "tonline", { "t-online", "telekom" } },
    { "freenet", { "freenet" } },
    { "posteo", { "posteo" } },
    { "mailboxorg", { "mailbox.org" } },
    { "strato", { "strato" } },
    { "protonmail", { "protonmail", "proton" } },
    { "zoho", { "zoho" } },
    { "aol", { "aol" } },
    { "bluewin", { "bluewin", "swisscom" } },
    { "infomaniak", { "infomaniak" } },
    { "sunrise", { "sunrise" } },
    { "hostpoint", { "hostpoint" } },
    { "a1", { "a1.net" } },
} };

} // namespace

std::optional<std::string_view> provider_for_mx_host(std::string_view host)
{
    for (const auto& row : provider_rows) {
        for (std::string_view keyword : row.keywords) {
            // An empty keyword is found in every string: without this check the unused third place
            // of the "gmail" row would claim every host that the first two keywords miss.
            if (!keyword.empty() && host.find(keyword) != std::string_view::npos)
                return row.id;
        }
    }
    return std::nullopt;
}

} // namespace qb::oauth
