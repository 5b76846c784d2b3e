/*
 * Checks the two text steps around a mail server lookup: which domain names are accepted, and how
 * the host name is taken from a line printed by dig or nslookup. Both parsers get every line,
 * which also fixes what they return for the other tool's format.
 */
#include "oauth/provider_discovery.h"

#include <gtest/gtest.h>

namespace qb::oauth {
namespace {

TEST(ProviderDiscovery, AcceptsOnlyDomainsSafeForTheTools)
{
    struct Case {
        std::string domain;
        bool valid;
    };
    // Letters and digits of any script pass, up to a length of 253. A leading "-" or "+" could be
    // taken for an option on a command line.
    const Case cases[] = {
        { "example.org", true },
        { "xn--mnchen-3ya.de", true },
        { "münchen.de", true },
        { "例え.テスト", true },
        { "٣.example", true },
        { "example.org.", true },
        { "a..b", true },
        { std::string(253, 'a'), true },
        { std::string(254, 'a'), false },
        { "", false },
        { "-x.org", false },
        { ".x.org", false },
        { "a_b.org", false },
        { "a b.org", false },
        { "+short.org", false },
        { "a@b.org", false },
        { "a;rm.org", false },
    };
    for (const auto& row : cases)
        EXPECT_EQ(is_valid_domain(row.domain), row.valid) << row.domain;
}

TEST(ProviderDiscovery, ParsesMailExchangerLines)
{
    struct Case {
        const char* line;
        std::optional<std::string> dig;
        std::optional<std::string> nslookup;
    };
    // Both take the second blank-separated field and drop trailing dots; nslookup first skips past
    // the last "=". Without a preference number there is no second field, hence no result.
    const Case cases[] = {
        { "10 mx.example.org.", "mx.example.org", std::nullopt },
        { "  5   MX1.Example.ORG..  ", "MX1.Example.ORG", std::nullopt },
        { "mx.example.org.", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
        { "example.org\tmail exchanger = 10 mx.example.org.", "mail", "mx.example.org" },
        { "a=b mail exchanger = 20 mx2.example.org", "mail", "mx2.example.org" },
        { "example.org mail exchanger = mx.example.org.", "mail", std::nullopt },
        { "example.org mail exchanger 10 mx.example.org.", "mail", "mail" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(parse_dig_mx(row.line), row.dig);
        EXPECT_EQ(parse_nslookup_mx(row.line), row.nslookup);
    }
}

} // namespace
} // namespace qb::oauth
