/*
 * Checks the fixed ID command and the two independent rules, one on the host name and one on the
 * server greeting, that tell whether a server expects or offers ID.
 */
#include "imap_client/id_exchange.h"

#include <gtest/gtest.h>

namespace qb::imap_client {
namespace {

TEST(IdExchange, CommandIsTheFixedSeventyTwoBytes)
{
    EXPECT_EQ(id_command.size(), 72u);
    // The command carries its own tag, m0, which cannot collide with the a1, a2 tags a session
    // hands out.
    EXPECT_TRUE(id_command.starts_with("m0 ID (\"name\" \"Quillbox\""));
}

TEST(IdExchange, HostRuleMatchesListedDomainsAndNamesBelowThem)
{
    struct Case {
        const char* host;
        bool expects;
    };
    // A listed domain must be the whole name or follow a dot, so neither x163.com nor a name that
    // merely starts with 163.com matches.
    const Case cases[] = {
        { "163.com", true },
        { "IMAP.163.COM", true },
        { "imap.126.com", true },
        { "yeah.net", true },
        { "mail.188.com", true },
        { "163.com.example.org", false },
        { "x163.com", false },
        { "imap.gmail.com", false },
        { "", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(host_expects_id(row.host), row.expects);
    }
}

TEST(IdExchange, GreetingRuleLooksForTheWordId)
{
    struct Case {
        const char* greeting;
        bool offers;
    };
    // IDLE alone does not count because ID must stand as a whole word; a hyphen ends a word, so
    // X-ID does count.
    const Case cases[] = {
        { "* OK [CAPABILITY IMAP4rev1 SASL-IR ID ENABLE IDLE] Dovecot ready.\r\n", true },
        { "* OK [CAPABILITY IMAP4rev1 IDLE] ready\r\n", false },
        { "* ok [capability id] ready\r\n", true },
        { "* OK [CAPABILITY X-ID] ready\r\n", true },
        { "* OK Waiting for authentication process to respond..\r\n", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.greeting);
        EXPECT_EQ(greeting_offers_id(row.greeting), row.offers);
    }
}

} // namespace
} // namespace qb::imap_client
