// Searches, counts, sizes and fetches against a real Dovecot holding a
// generated mailbox whose every message is known (date, size, structure).
#include "imap_client/filtered_count.h"
#include "imap_client/folder_sizes.h"
#include "imap_client/folders.h"
#include "imap_client/imap_connect.h"
#include "imap_client/job_folder_count.h"
#include "imap_client/mailbox_search.h"
#include "imap_client/message_summary.h"
#include "imap_client/uid_fetch.h"
#include "support/mail/dovecot.h"
#include "util/file_io.h"
#include "util/imap_utf7.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace qb::imap_client {
namespace {

using Keep = std::function<bool(const test::SeededMessage&)>;

// Plain ASCII without an ampersand, so the name is the same in IMAP's modified UTF-7 and decoded.
// That is why the tests can compare it with both forms.
constexpr const char* virtual_folder = "Virtual/All Mail";

struct SeededServer {
    test::Dovecot server;
    test::Manifest manifest;
};

// One server for the program: the generated mailbox, a 20 MiB message and
// two subjects that need decoding.
SeededServer* seeded_server()
{
    // The lambda runs once, on the first call. A failed start is kept as null and not tried again,
    // so each later test fails quickly in SetUp.
    static std::unique_ptr<SeededServer> seeded = []() -> std::unique_ptr<SeededServer> {
        auto started = test::Dovecot::start({ { "searcher", "searcher-secret" } });
        if (!started)
            return nullptr;
        test::MailboxSpec spec;
        // Named here because no message below belongs to it.
        spec.folders = { "Empty" };
        // 20 << 20 is 20,971,520 octets, far above the 1 MiB limit that the streaming test sets.
        spec.messages.push_back(
            { .folder = "Big", .date = 1700000000, .size = 20 << 20, .kind = test::MessageKind::attachment });
        // Two encoded words in different character sets. The space between them is not part of the
        // text but the one before "ok" is, so the result is "Grüßeà ok".
        spec.messages.push_back({ .folder = "Subjects",
            .date = 1700000000,
            .size = 2000,
            .subject = "=?utf-8?Q?Gr=C3=BC=C3=9Fe?= =?ISO-8859-1?B?4A==?= ok" });
        // Not encoded at all: the non-ASCII letters and the double quotes reach the server as they
        // are, which makes it send the subject as a literal.
        spec.messages.push_back({ .folder = "Subjects", .date = 1700000000, .size = 2000, .subject = "Grüße \"raw\"" });
        // Sizes go up to 307,200 octets, so the 20, 50, 100 and 150 KiB bounds used in the tests
        // fall inside the range.
        spec.generated = test::GeneratedMessages { .seed = 11, .count = 240, .max_size = 300 * 1024 };
        auto manifest = started->seed("searcher", spec);
        if (!manifest)
            return nullptr;
        return std::make_unique<SeededServer>(SeededServer { std::move(started).value(), std::move(manifest).value() });
    }();
    return seeded.get();
}

class SearchDovecotTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the helpers below use m_seeded
    // without checking it.
    void SetUp() override
    {
        m_seeded = seeded_server();
        ASSERT_NE(m_seeded, nullptr) << "the test Dovecot did not start or could not be seeded";
    }

    AccountConfig account() const
    {
        AccountConfig account;
        account.email = "searcher@example.org";
        account.imap_host = m_seeded->server.host();
        account.imap_port = m_seeded->server.port();
        account.encryption = "None";
        account.username = "searcher";
        account.password = "searcher-secret";
        return account;
    }

    ImapSession connect() const
    {
        auto session = imap_connect(account());
        EXPECT_TRUE(session) << session.error().message;
        return std::move(session).value();
    }

    // What the manifest says a listed folder holds; the virtual folder shows
    // every folder but Trash and Junk.
    std::uint32_t expected_count(const std::string& raw_name, const Keep& keep) const
    {
        // The server lists names in modified UTF-7 while the manifest holds them decoded, so they
        // can be compared only after this step.
        std::string folder = decode_imap_utf7(raw_name);
        std::uint32_t count = 0;
        for (const auto& message : m_seeded->manifest.messages) {
            // A message can count in two folders: one in INBOX is expected there and in the
            // virtual folder, one in Trash only in Trash.
            bool inside = folder == virtual_folder ? message.folder != "Trash" && message.folder != "Junk"
                                                   : message.folder == folder;
            if (inside && keep(message))
                ++count;
        }
        return count;
    }

    // Turns the rows into a map by raw folder name. On an error it records the failure and returns
    // an empty map, since a function with a result cannot use ASSERT; callers that compare the
    // size then stop there.
    std::map<std::string, std::uint32_t> counted(const MessageFilter& filter, bool exact) const
    {
        auto counts = count_filtered_messages_blocking(account(), filter, exact);
        EXPECT_TRUE(counts) << counts.error().message;
        std::map<std::string, std::uint32_t> by_folder;
        for (const auto& row : std::move(counts).value_or({}))
            by_folder[row.folder] = row.messages;
        return by_folder;
    }

    SeededServer* m_seeded = nullptr;
};

TEST_F(SearchDovecotTest, FilteredCountsEqualTheKnownNumbersInEveryFolder)
{
    const std::int64_t day_2021 = test::utc_day_start(2021, 3, 1);
    const std::int64_t day_2023 = test::utc_day_start(2023, 7, 15);
    // Goes by the manifest's own flag, which is what the count by structure has to match.
    auto has = [](const test::SeededMessage& message) { return message.attachment; };
    // Header tests also take multipart/mixed messages holding only text.
    auto header_has = [](const test::SeededMessage& message) {
        return message.kind == test::MessageKind::attachment || message.kind == test::MessageKind::mixed_text;
    };
    struct Case {
        const char* name;
        // Filled in by position: first day, end day, attachment choice, lower and upper size in
        // KiB. The end day itself is excluded, so "2023-07-15" takes messages dated before that
        // day begins in UTC.
        MessageFilter filter;
        // True counts attachments by message structure, false by the headers alone, which is
        // quicker to be fooled; the two need different predicates.
        bool exact;
        Keep keep;
    };
    // Both size bounds are strict: a message of exactly 102,400 octets is not larger than 100 KiB,
    // one of 102,401 is.
    const std::vector<Case> cases = {
        { "sent on or after a day", { "2021-03-01", {}, {}, {}, {} }, false,
            [&](const auto& message) { return message.date >= day_2021; } },
        { "sent in a range", { "2021-03-01", "2023-07-15", {}, {}, {} }, false,
            [&](const auto& message) { return message.date >= day_2021 && message.date < day_2023; } },
        { "larger than 100 KiB", { {}, {}, {}, 100, {} }, false,
            [](const auto& message) { return message.size > 100 * 1024; } },
        { "between 20 and 150 KiB", { {}, {}, {}, 20, 150 }, false,
            [](const auto& message) { return message.size > 20 * 1024 && message.size < 150 * 1024; } },
        { "with attachments, by structure", { {}, {}, "with", {}, {} }, true, has },
        { "without attachments, by structure", { {}, {}, "without", {}, {} }, true,
            [&](const auto& message) { return !has(message); } },
        { "with attachments, by headers", { {}, {}, "with", {}, {} }, false, header_has },
        { "with attachments after a day, by structure", { "2021-03-01", {}, "with", {}, {} }, true,
            [&](const auto& message) { return has(message) && message.date >= day_2021; } },
    };
    auto session = connect();
    auto folders = list_folders(session);
    ASSERT_TRUE(folders) << folders.error().message;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto counts = counted(row.filter, row.exact);
        // Every listed folder needs a row, even for a count of zero. This has to be checked before
        // the loop, because counts[...] adds a zero for a missing folder and would hide the gap.
        ASSERT_EQ(counts.size(), folders->size());
        for (const auto& folder : *folders) {
            SCOPED_TRACE(folder.display_name);
            EXPECT_EQ(counts[folder.name], expected_count(folder.name, row.keep));
        }
    }
    // The generated mailbox holds text-only multipart/mixed messages, so the
    // header guess must count more than the structure test.
    EXPECT_GT(expected_count("INBOX", header_has), expected_count("INBOX", has));
    // Every message is either with or without.
    auto with = counted({ {}, {}, "with", {}, {} }, true);
    auto without = counted({ {}, {}, "without", {}, {} }, true);
    // A message found by both searches, or by neither, would make the sum differ from the folder's
    // total.
    for (const auto& folder : *folders)
        EXPECT_EQ(
            with[folder.name] + without[folder.name], expected_count(folder.name, [](const auto&) { return true; }));
}

TEST_F(SearchDovecotTest, NoFilterAndBadDatesAreRefusedBeforeConnecting)
{
    // An attempt to connect would fail with another message, so the exact texts below prove that
    // the filter is checked first.
    AccountConfig nowhere = account();
    nowhere.imap_port = 1; // nothing listens there
    struct Case {
        MessageFilter filter;
        const char* error;
    };
    // "all" asks for nothing and counts as no filter. The bad dates come with a valid size bound,
    // so they cannot be refused for lack of a filter: February 30 does not exist, and "2024-2-05"
    // lacks a zero in the month.
    const Case cases[] = {
        { {}, "No filter specified" },
        { { {}, {}, "all", {}, {} }, "No filter specified" },
        { { "2024-02-30", {}, {}, 1, {} },
            "Invalid date filter: expected a date as YYYY-MM-DD between 1970 and 2100." },
        { { {}, "2024-2-05", {}, 1, {} }, "Invalid date filter: expected a date as YYYY-MM-DD between 1970 and 2100." },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.error);
        auto counts = count_filtered_messages(nowhere, row.filter, true);
        ASSERT_FALSE(counts);
        EXPECT_EQ(counts.error().message, row.error);
    }
    auto answer = count_filtered_messages(account(), { {}, {}, {}, 250, {} }, false);
    ASSERT_TRUE(answer) << answer.error().message;
    // The 12 characters end at the quote that opens the first folder's name, so the check does not
    // depend on which folder comes first.
    EXPECT_EQ(to_json_text(*answer).substr(0, 12), R"([{"folder":")");
}

TEST_F(SearchDovecotTest, FolderSizesAreExact)
{
    auto session = connect();
    auto folders = list_folders(session);
    ASSERT_TRUE(folders) << folders.error().message;
    for (const auto& folder : *folders) {
        // The manifest files messages under their real folders, so it would give zero for the
        // virtual one.
        if (folder.name == virtual_folder)
            continue;
        SCOPED_TRACE(folder.display_name);
        std::uint64_t bytes = 0;
        std::uint32_t messages = 0;
        // Looks up the decoded name, whereas the server is asked with the raw one.
        for (const auto* message : m_seeded->manifest.in_folder(folder.display_name)) {
            bytes += message->size;
            ++messages;
        }
        auto stats = folder_size_stats(session, folder.name);
        ASSERT_TRUE(stats) << stats.error().message;
        EXPECT_EQ(*stats, (FolderSizeStats { bytes, messages, true }));
    }
    // A folder that cannot be opened is no error here: the call succeeds with zeros, and the last
    // field, false, sets it apart from an empty folder.
    auto refused = folder_size_stats(session, "No such folder");
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, (FolderSizeStats { 0, 0, false }));
}

TEST_F(SearchDovecotTest, ExamineAndSearchOnEmptyAndMissingFolders)
{
    auto session = connect();
    // Empty criteria are accepted and an empty folder gives an empty list, yet its UID validity is
    // still reported.
    auto empty = examine_and_search(session, "Empty", "");
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_TRUE(empty->uids.empty());
    EXPECT_TRUE(empty->uid_validity.has_value());
    auto missing = examine_and_search(session, "Nope", "ALL");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.starts_with("Failed to examine folder 'Nope': No Response: "))
        << missing.error().message;
    auto count = count_folder_messages(session, "Nope", "");
    ASSERT_TRUE(count);
    // Success without a value means that the folder could not be counted, which a plain 0 would
    // not tell. The search above reports the same refusal as an error.
    EXPECT_EQ(*count, std::nullopt);
}

TEST_F(SearchDovecotTest, FetchesATwentyMebibyteBodyByteForByte)
{
    auto session = connect();
    auto big = m_seeded->manifest.in_folder("Big");
    ASSERT_EQ(big.size(), 1u);
    auto on_disk = read_file(big[0]->file);
    ASSERT_TRUE(on_disk) << on_disk.error().message;
    // UID FETCH works on the selected mailbox, so this must come first. EXAMINE opens it
    // read-only, and BODY.PEEK leaves the seen flag alone, so the shared mailbox stays as it was
    // for other tests.
    ASSERT_TRUE(examine_mailbox(session, "Big"));
    auto records = session_uid_fetch(session, std::to_string(big[0]->uid), "(UID RFC822.SIZE BODY.PEEK[])");
    ASSERT_TRUE(records) << records.error().message;
    ASSERT_EQ(records->size(), 1u);
    const auto& record = records->front();
    EXPECT_EQ(record.uid, big[0]->uid);
    EXPECT_EQ(record.rfc822_size, big[0]->size);
    ASSERT_TRUE(record.body);
    EXPECT_EQ(record.body->size(), std::size_t { 20 << 20 });
    EXPECT_TRUE(*record.body == *on_disk); // not EXPECT_EQ: 20 MiB in a failure message
}

// Compares the streamed body with the file as it arrives, holding none of it.
class ComparingSink final : public FetchBodySink {
public:
    // Keeps a view and no copy, so the string passed in must outlive the sink.
    explicit ComparingSink(std::string_view expected)
        : m_expected(expected)
    {
    }

    SinkAction begin_body(const BodyStart& start) override
    {
        started = start;
        return SinkAction::proceed;
    }
    SinkAction body_bytes(std::string_view bytes) override
    {
        // With 0 octets seen and a piece of 4, octets 0 to 3 are compared and the next piece
        // starts at 4. A piece that runs past the end meets a shorter substring and so counts as
        // different.
        if (m_expected.substr(offset, bytes.size()) != bytes)
            same = false;
        // Moves on after a mismatch too, so the offset is at the end the number of octets
        // received.
        offset += bytes.size();
        largest_piece = std::max(largest_piece, bytes.size());
        return SinkAction::proceed;
    }
    SinkAction end_body() override
    {
        ended = true;
        return SinkAction::proceed;
    }
    SinkAction fetch_record(FetchRecord record) override
    {
        records.push_back(std::move(record));
        return SinkAction::proceed;
    }

    BodyStart started;
    std::size_t offset = 0;
    std::size_t largest_piece = 0;
    // Starts out true and would stay so if no piece came, so it proves something only together
    // with the offset and the ended flag.
    bool same = true;
    bool ended = false;
    std::vector<FetchRecord> records;

private:
    std::string_view m_expected;
};

TEST_F(SearchDovecotTest, StreamsATwentyMebibyteBodyPieceByPiece)
{
    auto session = connect();
    auto big = m_seeded->manifest.in_folder("Big");
    ASSERT_EQ(big.size(), 1u);
    auto on_disk = read_file(big[0]->file);
    ASSERT_TRUE(on_disk) << on_disk.error().message;
    ASSERT_TRUE(examine_mailbox(session, "Big"));
    // Below the body's size, so only a stream can take it.
    ResponseLimits limits;
    // 1 << 20 is 1,048,576 octets, a twentieth of the body.
    limits.held_literal_octets = 1 << 20;
    session.set_limits(limits);
    ComparingSink sink(*on_disk);
    auto fetched
        = session_uid_fetch_streamed(session, std::to_string(big[0]->uid), "(UID RFC822.SIZE BODY.PEEK[])", sink);
    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(sink.started.uid, big[0]->uid);
    EXPECT_EQ(sink.started.octets, std::uint64_t { 20 << 20 });
    EXPECT_TRUE(sink.ended);
    EXPECT_TRUE(sink.same);
    EXPECT_EQ(sink.offset, on_disk->size());
    // Pieces of at most 262,144 octets mean that the body arrived in 80 or more of them.
    EXPECT_LE(sink.largest_piece, std::size_t { 256 * 1024 });
    ASSERT_EQ(sink.records.size(), 1u);
    // The streamed octets went to the sink, so the record must not hold them a second time.
    EXPECT_FALSE(sink.records[0].body);
    EXPECT_EQ(sink.records[0].rfc822_size, big[0]->size);
    // The counter-check: the limits stay set on the session, so fetching the same body as a held
    // string must fail with the limit error. It comes last because nothing needs the session after
    // it.
    auto held = session_uid_fetch(session, std::to_string(big[0]->uid), "(UID BODY.PEEK[])");
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().kind, ImapErrorKind::limit);
}

TEST_F(SearchDovecotTest, EnvelopeSubjectsAreDecodedWhetherEncodedOrSentAsLiterals)
{
    auto session = connect();
    auto messages = m_seeded->manifest.in_folder("Subjects");
    ASSERT_EQ(messages.size(), 2u);
    ASSERT_TRUE(examine_mailbox(session, "Subjects"));
    // In the order in which the two messages were seeded, since the loop pairs them with the
    // manifest by index.
    const char* subjects[] = { "Grüßeà ok", "Grüße \"raw\"" };
    for (std::size_t index = 0; index < 2; ++index) {
        auto summary = fetch_envelopes(session, messages[index]->uid);
        ASSERT_TRUE(summary) << summary.error().message;
        EXPECT_EQ(summary->subject, subjects[index]);
        // The seeded time 1700000000 falls in November 2023. Checking just the year keeps the test
        // free of the date's format and time zone.
        EXPECT_NE(summary->date.find("2023"), std::string::npos) << summary->date;
    }
}

TEST_F(SearchDovecotTest, PreRunCountSkipsVirtualFoldersUnlessGivenCriteria)
{
    auto all = [](const test::SeededMessage&) { return true; };
    // An empty folder list asks for the listed folders, and empty criteria count every message in
    // them.
    auto counts = list_job_folders_blocking(account(), {}, "", {});
    auto session = connect();
    auto folders = list_folders(session);
    ASSERT_TRUE(folders);
    for (const auto& folder : *folders) {
        SCOPED_TRACE(folder.display_name);
        // Uses count and not counts[...], which would add a zero and make a skipped folder look
        // like an empty one.
        if (is_virtual_folder(folder.special_use))
            EXPECT_EQ(counts.count(folder.name), 0u);
        else
            EXPECT_EQ(counts[folder.name], expected_count(folder.name, all));
    }

    const std::int64_t day = test::utc_day_start(2022, 1, 1);
    // Criteria given for a folder replace the common ones: INBOX is counted by size alone, with
    // messages before 2022 included, while the virtual folder falls back to the date. Being named
    // explicitly is what gets the virtual folder counted here.
    counts = list_job_folders_blocking(
        account(), { "INBOX", "Nope", virtual_folder }, "SENTSINCE 1-Jan-2022", { { "INBOX", "LARGER 51200" } });
    // Checked before the lookups below, which would add missing entries themselves.
    EXPECT_EQ(counts.size(), 2u); // the refused folder has no entry
    EXPECT_EQ(counts["INBOX"], expected_count("INBOX", [](const auto& message) { return message.size > 51200; }));
    EXPECT_EQ(counts[virtual_folder],
        expected_count(virtual_folder, [&](const auto& message) { return message.date >= day; }));

    // A failed login gives an empty map and no error, so a caller cannot tell it from an account
    // without folders.
    AccountConfig wrong = account();
    wrong.password = "wrong";
    EXPECT_TRUE(list_job_folders_blocking(wrong, {}, "", {}).empty());
}

} // namespace
} // namespace qb::imap_client
