// Counting against a scripted server for what Dovecot will not do: drop the
// connection in the middle of a BODYSTRUCTURE fetch or of a folder count.
#include "imap_client/filtered_count.h"
#include "imap_client/job_folder_count.h"
#include "support/mail/fake_imap.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qb::imap_client {
namespace {

// The credentials are arbitrary: the scripts below answer any command that matches "LOGIN " with
// OK. What has to be right is the host and port, which are read from the running server, and the
// "None" encryption, because the script talks in plain IMAP lines.
AccountConfig account_on(const test::FakeImap& server)
{
    AccountConfig account;
    account.email = "ann@example.org";
    account.imap_host = server.host();
    account.imap_port = server.port();
    account.encryption = "None";
    account.username = "ann";
    account.password = "secret";
    return account;
}

// The "times" key is written only when a limit is given. A limited rule answers that many
// commands, after which a more general rule further down can take over; the cut-off fetch in the
// first test depends on this.
Json rule(std::string match, Json reply, std::optional<int> times = std::nullopt)
{
    Json entry { { "match", std::move(match) }, { "reply", std::move(reply) } };
    if (times)
        entry["times"] = *times;
    return entry;
}

// The part is a plain substring, unlike the "match" patterns of the rules, where brackets need
// escaping. So "UID FETCH" counts fetches of any UID range, and the commands of all connections
// are counted together.
std::size_t sent_count(const test::FakeImap& server, std::string_view part)
{
    auto commands = server.commands();
    return static_cast<std::size_t>(std::count_if(commands.begin(), commands.end(),
        [&](const std::string& command) { return command.find(part) != std::string::npos; }));
}

// A multipart structure whose second part has an attachment disposition, so a message with it
// counts as having an attachment.
const std::string pdf = R"((("text" "plain" NIL NIL NIL "7bit" 10 1)("application" "pdf" ("name" "a.pdf") NIL NIL )"
                        R"("base64" 500 NIL ("attachment" NIL)) "mixed"))";
// A single text part without a disposition: a message with this structure is fetched as a
// candidate but must not be counted.
const std::string text = R"(("text" "plain" ("charset" "us-ascii") NIL NIL "7bit" 10 1))";

TEST(SearchFakeServer, AFolderWhoseStructuresBreakTheConnectionIsCountedByHeadersOnANewOne)
{
    // Rules count per connection: the second connection starts afresh.
    auto server = test::FakeImap::start({
        { "greeting", "* OK ready" },
        { "rules",
            Json::array({
                rule("LOGIN ", { "{tag} OK Logged in" }),
                rule("LOGOUT", { "* BYE", "{tag} OK" }),
                rule("LIST ",
                    { R"(* LIST () "/" INBOX)", R"(* LIST () "/" Broken)", R"(* LIST () "/" Sent)", "{tag} OK" }),
                rule("EXAMINE ", { "* 3 EXISTS", "* OK [UIDVALIDITY 9] ok", "{tag} OK" }),
                rule("UID SEARCH LARGER 1024 OR HEADER Content-Disposition attachment", { "* SEARCH 1 3", "{tag} OK" }),
                rule("UID SEARCH LARGER 1024 OR HEADER Content-Type multipart", { "* SEARCH 1 2", "{tag} OK" }),
                rule("UID SEARCH LARGER 1024$", { "* SEARCH 1 2 3", "{tag} OK" }),
                rule("UID FETCH 1:2 \\(UID BODYSTRUCTURE\\)",
                    { "* 1 FETCH (UID 1 BODYSTRUCTURE " + pdf + ")", "* 2 FETCH (UID 2 BODYSTRUCTURE " + text + ")",
                        "{tag} OK" },
                    1),
                rule("UID FETCH", { Json { { "text", "* 1 FETCH (UID 1 BODYSTR" } }, Json { { "close", true } } }),
            }) },
    });
    ASSERT_TRUE(server) << server.error().message;
    MessageFilter filter { {}, {}, "with", 1, {} };
    // INBOX: the multipart search names UIDs 1 and 2, and the one-time rule answers the fetch of
    // 1:2. For Broken that rule is used up, so the general one sends half a line and closes. The
    // second connection counts Broken by its headers, then its fresh one-time rule serves Sent.
    auto counts = count_filtered_messages(account_on(*server), filter, true);
    ASSERT_TRUE(counts) << counts.error().message;
    // INBOX and Sent: UID 1 by its structure (3 is plain text by the
    // candidate search); Broken: the header search's 1 and 3.
    EXPECT_EQ(to_json_text(*counts),
        R"([{"folder":"INBOX","messages":1},{"folder":"Broken","messages":2},{"folder":"Sent","messages":1}])");
    // One login for the connection that breaks and one for its replacement, which also serves the
    // folders after Broken.
    EXPECT_EQ(sent_count(*server, "LOGIN "), 2u);
    // The header search is the fallback for Broken alone; INBOX and Sent must not need it.
    EXPECT_EQ(sent_count(*server, "UID SEARCH LARGER 1024 OR HEADER Content-Disposition attachment"), 1u);
    // One fetch for each folder. A fourth would mean that Broken's structures were asked for again
    // after they had cost a connection.
    EXPECT_EQ(sent_count(*server, "UID FETCH"), 3u);
}

TEST(SearchFakeServer, PreRunCountKeepsTheFoldersCountedBeforeAFailure)
{
    auto server = test::FakeImap::start({
        { "greeting", "* OK ready" },
        { "rules",
            Json::array({
                rule("LOGIN ", { "{tag} OK Logged in" }),
                rule("EXAMINE \"A\"", { "* 5 EXISTS", "{tag} OK" }),
                rule("EXAMINE \"B\"", { "* 7 EXISTS", "{tag} OK" }),
                rule("EXAMINE \"Refused\"", { "{tag} NO no such folder" }),
                rule("EXAMINE \"C\"", { Json { { "close", true } } }),
            }) },
    });
    ASSERT_TRUE(server) << server.error().message;
    // The folder names are passed in, so no LIST is needed. A gives 5, the refused folder is
    // passed over, B gives 7, and the connection closed at C ends the count before D.
    auto counts = list_job_folders_blocking(account_on(*server), { "A", "Refused", "B", "C", "D" }, "", {});
    // Folders without a count are absent from the map and not listed with 0, so a caller can tell
    // "unknown" from "empty".
    EXPECT_EQ(counts, (std::map<std::string, std::uint64_t> { { "A", 5 }, { "B", 7 } }));
    EXPECT_EQ(sent_count(*server, "LIST"), 0u);
    EXPECT_EQ(sent_count(*server, "EXAMINE \"D\""), 0u);
    // The connection is already gone when the count ends, so there is nobody left to say goodbye
    // to.
    EXPECT_EQ(sent_count(*server, "LOGOUT"), 0u);
}

} // namespace
} // namespace qb::imap_client
