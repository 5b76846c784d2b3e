/*
 * Runs folder searches against scripted server answers and compares the UIDs, the decisions and
 * the exact commands sent. A plan with an attachment mode first runs its own criteria, then a
 * header search that narrows the messages to candidates, then fetches the structures of those not
 * yet known. A refused step falls back to a header test on the same session, while a lost
 * connection is left to search_with_structure_fallback, which needs a new session. The scripts are
 * answered strictly by tag, so a1, a2 and so on must follow the order of the commands.
 */
#include "imap_client/folder_search.h"
#include "session_transcript.h"

#include <gtest/gtest.h>

namespace qb::imap_client {
namespace {

using testing::SessionTranscript;

// IMAP writes OR before its two operands, so this reads: multipart, or not text/, or a disposition
// of attachment. A message outside it is plain text without an attachment disposition and is
// decided without fetching its structure.
constexpr std::string_view candidates_clause
    = "OR HEADER Content-Type multipart OR NOT HEADER Content-Type text/ HEADER Content-Disposition attachment";
constexpr std::string_view pdf = R"((("text" "plain" NIL NIL NIL "7bit" 10 1)("application" "pdf" ("name" "a.pdf") )"
                                 R"(NIL NIL "base64" 500 NIL ("attachment" NIL)) "mixed"))";
// The optional fields after the line count are left out, so there is no disposition to read.
constexpr std::string_view text = R"(("text" "plain" ("charset" "us-ascii") NIL NIL "7bit" 10 1))";

// Answers the first two commands, a1 and a2. The count of 5 is fixed and does not follow the UIDs
// passed in, which may be more.
std::string examine_and_find(std::string_view uids)
{
    return "* 5 EXISTS\r\n* OK [UIDVALIDITY 42] ok\r\na1 OK done\r\n* SEARCH " + std::string(uids)
        + "\r\na2 OK done\r\n";
}

// Uses one number as both sequence number and UID, so tests that must tell them apart write the
// line by hand.
std::string fetched(int uid, std::string_view structure)
{
    return "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) + " BODYSTRUCTURE "
        + std::string(structure) + ")\r\n";
}

const SearchPlan with_attachments { "LARGER 100", AttachmentMode::with };
const SearchPlan without_attachments { "LARGER 100", AttachmentMode::without };

// Without an attachment mode the search ends after a2: there is no candidate search, no FETCH and
// no decision to hand back.
TEST(FolderSearch, PlanWithoutAttachmentModeIsTheServerSearch)
{
    SessionTranscript talk(examine_and_find("2 4"));
    auto result = search_folder_with_plan(talk.session(), "INBOX", search_plan_from_text("LARGER 100"), {});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->uids, (std::vector<std::uint32_t> { 2, 4 }));
    EXPECT_EQ(result->uid_validity, 42u);
    EXPECT_EQ(result->exists, 5u);
    EXPECT_TRUE(result->decisions.empty());
    EXPECT_EQ(talk.sent(), "a1 EXAMINE \"INBOX\"\r\na2 UID SEARCH LARGER 100\r\n");
}

TEST(FolderSearch, StructuresDecideTheCandidatesAndUnreadOnesAreKept)
{
    // 1: plain text (left out by the header search), 2: pdf, 3: text in a
    // multipart, 4: missing from the answer, 5: known from an earlier call.
    std::string server = examine_and_find("1 2 3 4 5") + "* SEARCH 2 3 4 5\r\na3 OK\r\n" + fetched(2, pdf)
        + fetched(3, text) + "* 9 FETCH (UID 9 BODYSTRUCTURE " + std::string(pdf) + ")\r\n" + "a4 OK\r\n";
    struct Case {
        SearchPlan plan;
        std::vector<std::uint32_t> uids;
        AttachmentDecisions decisions;
    };
    // A decision says whether the message fits the plan's mode, not whether it has an attachment:
    // UID 2, the pdf, is true for with and false for without. UID 4 got no answer and is true in
    // both, so a message is never dropped for lack of a structure.
    const Case cases[] = {
        { with_attachments, { 2, 4, 5 }, { { 1, false }, { 2, true }, { 3, false }, { 4, true }, { 5, true } } },
        { without_attachments, { 1, 3, 4 }, { { 1, true }, { 2, false }, { 3, true }, { 4, true }, { 5, false } } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.plan.attachment_mode == AttachmentMode::with ? "with" : "without");
        SessionTranscript talk(server);
        // UID 5 has an attachment in both rows, which as a decision is true for with and false for
        // without.
        bool known = row.plan.attachment_mode == AttachmentMode::with;
        // UID 77 is known but not found by the search, so it must not appear in the result.
        auto result = search_folder_with_plan(talk.session(), "INBOX", row.plan, { { 5, known }, { 77, true } });
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->uids, row.uids);
        EXPECT_EQ(result->decisions, row.decisions);
        // The FETCH covers 2:4 only. UID 1 was ruled out by the header search and UID 5 was
        // already known. The scripted answer for UID 9, which was not asked for, changes nothing.
        EXPECT_EQ(talk.sent(),
            "a1 EXAMINE \"INBOX\"\r\na2 UID SEARCH LARGER 100\r\na3 UID SEARCH LARGER 100 "
                + std::string(candidates_clause) + "\r\na4 UID FETCH 2:4 (UID BODYSTRUCTURE)\r\n");
    }
}

TEST(FolderSearch, AnswersThatCannotBeReadLeaveTheirMessagesUndecided)
{
    std::string plain = R"(("text" "plain" ("charset" "us-ascii") NIL NIL "7bit" 120 4 NIL NIL NIL NIL))";
    // UID 8 is read although the item is called BODY, the word fetch is in lower case and the UID
    // comes last. For 10 and 11 the list of the FETCH itself counts: 1 + 50 is refused, 1 + 49 is
    // read. UID 4294967296 is 2^32, one beyond 32 bits, and must not be taken for another message.
    // In the answer for 14 the five octets are "x" with its quotes and the line end, so the line
    // for 15 becomes part of the same broken response.
    std::string answer = fetched(7, pdf) + "* 8 fetch (BODY " + plain + " UID 8)\r\n"
        + "* 9 FETCH (UID 9 FLAGS (\\Seen))\r\n"
        // 51 lists open at once: refused, UID 10 stays undecided.
        + "* 10 FETCH (UID 10 BODYSTRUCTURE " + std::string(50, '(') + std::string(51, ')')
        + "\r\n"
        // 50 lists are still read.
        + "* 11 FETCH (UID 11 BODYSTRUCTURE " + std::string(49, '(') + std::string(50, ')') + "\r\n"
        + "(UID 12 BODYSTRUCTURE " + plain + ")\r\n" // not a response
        + "* 13 FETCH (UID 4294967296 BODYSTRUCTURE " + plain
        + ")\r\n"
        // The literal takes the next line's start, and the list never closes:
        // refused, and the line after is read as a response of its own.
        + "* 14 FETCH (UID 14 BODYSTRUCTURE {5}\r\n\"x\"\r\n* 15 FETCH (UID 15 BODYSTRUCTURE (\r\n"
        + "* 16 FETCH (UID 16 BODYSTRUCTURE " + plain + ")\r\n";
    std::string server = examine_and_find("7 8 9 10 11 12 13 14 15 16")
        + "* SEARCH 7 8 9 10 11 12 13 14 15 16\r\na3 OK\r\n" + answer + "a4 OK\r\n";
    SessionTranscript talk(server);
    auto result = search_folder_with_plan(talk.session(), "INBOX", with_attachments, {});
    ASSERT_TRUE(result) << result.error().message;
    // 7 has an attachment, 8, 11 and 16 have none; the rest are undecided and kept.
    EXPECT_EQ(result->uids, (std::vector<std::uint32_t> { 7, 9, 10, 12, 13, 14, 15 }));
    EXPECT_EQ(talk.sent(),
        "a1 EXAMINE \"INBOX\"\r\na2 UID SEARCH LARGER 100\r\na3 UID SEARCH LARGER 100 " + std::string(candidates_clause)
            + "\r\na4 UID FETCH 7:16 (UID BODYSTRUCTURE)\r\n");
}

TEST(FolderSearch, KnownDecisionsCostNoTraffic)
{
    // The script ends after a2, so a further command would find the connection lost and fail the
    // search.
    SessionTranscript talk(examine_and_find("1 2"));
    auto result = search_folder_with_plan(talk.session(), "INBOX", with_attachments, { { 1, true }, { 2, false } });
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->uids, (std::vector<std::uint32_t> { 1 }));
    EXPECT_EQ(talk.sent(), "a1 EXAMINE \"INBOX\"\r\na2 UID SEARCH LARGER 100\r\n");
}

TEST(FolderSearch, CandidatesAreFetchedFiveHundredAtATime)
{
    std::string all;
    // Builds "1 2 3 ... 1200", used for both the plan search and the candidate search.
    for (int uid = 1; uid <= 1200; ++uid)
        all += (uid > 1 ? " " : "") + std::to_string(uid);
    // The three bare OK lines a4 to a6 answer the chunks of 500, 500 and 200.
    SessionTranscript talk(examine_and_find(all) + "* SEARCH " + all + "\r\na3 OK\r\na4 OK\r\na5 OK\r\na6 OK\r\n");
    auto result = search_folder_with_plan(talk.session(), "INBOX", without_attachments, {});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->uids.size(), 1200u); // nothing answered: all undecided, all kept
    std::string sent = talk.sent();
    EXPECT_NE(sent.find("a4 UID FETCH 1:500 (UID BODYSTRUCTURE)\r\na5 UID FETCH 501:1000 (UID BODYSTRUCTURE)\r\n"
                        "a6 UID FETCH 1001:1200 (UID BODYSTRUCTURE)\r\n"),
        std::string::npos);
}

TEST(FolderSearch, RefusedStructuresFallBackToTheHeaderTest)
{
    // The tag is a4 when the candidate search a3 was the command refused.
    const std::string header_search = "a4 UID SEARCH LARGER 100 OR HEADER Content-Disposition attachment HEADER "
                                      "Content-Type multipart/mixed\r\n";
    struct Case {
        const char* name;
        std::string server;
        std::string sent_before_fallback;
    };
    // In both rows the header search finds UID 2 alone, which settles all three messages: 2 is
    // true, 1 and 3 are false, and none is kept as undecided. In the second row a structure had
    // already arrived before the NO.
    const Case cases[] = {
        { "candidate search refused", examine_and_find("1 2 3") + "a3 BAD Unknown argument\r\n* SEARCH 2\r\na4 OK\r\n",
            "" },
        { "fetch refused",
            examine_and_find("1 2 3") + "* SEARCH 2 3\r\na3 OK\r\n" + fetched(3, text)
                + "a4 NO [SERVERBUG] later\r\n* SEARCH 2\r\na5 OK\r\n",
            "a4 UID FETCH 2:3 (UID BODYSTRUCTURE)\r\n" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SessionTranscript talk(row.server);
        auto result = search_folder_with_plan(talk.session(), "INBOX", with_attachments, {});
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->uids, (std::vector<std::uint32_t> { 2 }));
        EXPECT_EQ(result->decisions, (AttachmentDecisions { { 1, false }, { 2, true }, { 3, false } }));
        std::string sent = talk.sent();
        std::string fallback = header_search;
        // A refused FETCH has used up a4, so the header search goes out as a5; substr(2) cuts off
        // the old tag.
        if (!row.sent_before_fallback.empty())
            fallback = row.sent_before_fallback + "a5" + header_search.substr(2);
        EXPECT_TRUE(sent.ends_with(fallback)) << sent;
    }
}

TEST(FolderSearch, FailuresNameTheirStep)
{
    struct Case {
        const char* name;
        std::string server;
        std::string error;
        ErrorCause cause;
    };
    // Losing the connection while structures are being settled gives structure_unavailable,
    // whether at the candidate search or in the middle of a FETCH. A refusal of the header
    // fallback or of the plan search is reported as a failed search with the server's own text,
    // where NO reads "No Response" and BAD reads "Bad Response". In the third row the text is that
    // of a4, the last command refused.
    const Case cases[] = {
        { "connection lost during a chunk", examine_and_find("1 2") + "* SEARCH 1 2\r\na3 OK\r\n" + fetched(1, pdf),
            "connection broken: BODYSTRUCTURE in folder 'INBOX': Connection Lost", ErrorCause::structure_unavailable },
        { "connection lost at the candidate search", examine_and_find("1 2"),
            "connection broken: BODYSTRUCTURE in folder 'INBOX': Connection Lost", ErrorCause::structure_unavailable },
        { "header fallback refused", examine_and_find("1 2") + "a3 BAD no\r\na4 NO not either\r\n",
            "Failed to search folder 'INBOX': No Response: not either", ErrorCause::unspecified },
        { "plan search refused", "* 5 EXISTS\r\na1 OK\r\na2 BAD Unknown argument X-GM-RAW\r\n",
            "Failed to search folder 'INBOX': Bad Response: Unknown argument X-GM-RAW", ErrorCause::unspecified },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SessionTranscript talk(row.server);
        auto result = search_folder_with_plan(talk.session(), "INBOX", with_attachments, {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, row.error);
        EXPECT_EQ(result.error().cause, row.cause);
    }
}

TEST(StructureFallback, StructuresLostWithTheConnectionAreDecidedByTheTextFormOnANewSession)
{
    // The script stops after the first structure, with no a4 line, so the FETCH ends in a lost
    // connection.
    SessionTranscript broken(examine_and_find("1 2") + "* SEARCH 1 2\r\na3 OK\r\n" + fetched(1, pdf));
    SessionTranscript fresh(examine_and_find("2"));
    std::vector<std::string> reconnects;
    auto reconnect = [&](const Error& failure) -> Result<void> {
        reconnects.push_back(failure.message);
        // The search holds a reference to this session, so the new one is moved into the same
        // object. Its tags start again at a1.
        broken.session() = std::move(fresh.session());
        return {};
    };
    // A copy, because the search rewrites the plan it is given.
    SearchPlan plan = with_attachments;
    auto result = search_with_structure_fallback(broken.session(), "INBOX", plan, { { 1, true } }, reconnect);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->uids, (std::vector<std::uint32_t> { 2 }));
    // The decision known for UID 1 is not used on the new session: the server's text search alone
    // decides, and it returned only UID 2.
    EXPECT_TRUE(result->decisions.empty());
    EXPECT_EQ(reconnects,
        (std::vector<std::string> { "connection broken: BODYSTRUCTURE in folder 'INBOX': Connection Lost" }));
    // The plan stays in its text form after the call, so using it again does not ask for
    // structures.
    EXPECT_EQ(plan.attachment_mode, AttachmentMode::none);
    EXPECT_EQ(plan.criteria, plan_to_search_text(with_attachments));
    EXPECT_TRUE(fresh.sent().ends_with("a2 UID SEARCH " + plan.criteria + "\r\n")) << fresh.sent();
}

TEST(StructureFallback, OtherFailuresAndFailedReconnectsEndTheSearch)
{
    struct Case {
        const char* name;
        std::string server;
        Result<void> reconnected;
        std::string error;
        std::size_t reconnects;
    };
    // A refused plan search never reaches the reconnect. When the reconnect itself fails, its
    // error is returned in place of the one that led to it.
    const Case cases[] = {
        { "plan search refused", "* 5 EXISTS\r\na1 OK\r\na2 BAD Unknown argument X-GM-RAW\r\n", Result<void>(),
            "Failed to search folder 'INBOX': Bad Response: Unknown argument X-GM-RAW", 0 },
        { "reconnect failed", examine_and_find("1 2"), Error("connection broken: reconnect failed"),
            "connection broken: reconnect failed", 1 },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SessionTranscript talk(row.server);
        std::size_t reconnects = 0;
        SearchPlan plan = with_attachments;
        auto result = search_with_structure_fallback(talk.session(), "INBOX", plan, {}, [&](const Error&) {
            ++reconnects;
            return row.reconnected;
        });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, row.error);
        EXPECT_EQ(reconnects, row.reconnects);
        // The plan is rewritten only once a reconnect has succeeded, so both failures leave its
        // mode as it was.
        EXPECT_EQ(plan.attachment_mode, AttachmentMode::with);
    }
}

} // namespace
} // namespace qb::imap_client
