/*
 * Tests the history commands against a real database file, opened afresh for each test by the
 * fixture. Entries go in as JSON text, singly or as a migrated array, and come back as rows with
 * the newest date first. The rules under test are the limit of fifty rows, replacement by id, the
 * refusal of bad JSON, and what remains when a step fails halfway. A second connection adds
 * triggers that force such failures and counts rows without going through the commands.
 */
#include "database/commands.h"

#include "database_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using namespace qb;
using namespace qb::database;

namespace {

// An entry document whose dates sort in the order of `day`.
std::string entry(int day, std::string_view id_prefix = "h")
{
    // Dates are compared as text, so the day is padded with zeros: day 9 gives "2026-009", which
    // sorts before "2026-010". Without padding, "2026-9" would sort after "2026-10".
    char date[16];
    std::snprintf(date, sizeof date, "2026-%03d", day);
    return to_json_text(Json { { "id", std::string(id_prefix) + std::to_string(day) }, { "date", date },
        { "jobType", "backup" }, { "sourceEmail", "a@example.com" }, { "status", "success" } });
}

// Keeps the order of the rows, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> ids_of(const Json& rows)
{
    std::vector<std::string> ids;
    for (const auto& row : rows)
        ids.push_back(row["id"].get<std::string>());
    return ids;
}

} // namespace

using HistoryTest = test::DatabaseTest;

TEST_F(HistoryTest, EntryIsStoredAsReceivedWithFieldsCopiedToColumns)
{
    // The spaces and the unknown "extra" key are there to show that data holds the received text
    // itself, not a version parsed and written out again.
    const std::string text = R"({ "id": "h1", "date": "2026-03-01T09:00:00Z", "jobType": "migration",
        "sourceEmail": "a@example.com", "status": "success", "extra": [1, 2] })";
    EXPECT_EQ(answer(db_save_history(*db, text)), nullptr);

    auto rows = answer(db_load_history(*db));
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : row.items())
        keys.push_back(key);
    // The columns use names with underscores although the document says jobType and sourceEmail.
    // The order of the keys is part of the check.
    EXPECT_EQ(
        keys, (std::vector<std::string> { "id", "date", "job_type", "source_email", "status", "data", "created_at" }));
    EXPECT_EQ(row["id"], "h1");
    EXPECT_EQ(row["date"], "2026-03-01T09:00:00Z");
    EXPECT_EQ(row["job_type"], "migration");
    EXPECT_EQ(row["source_email"], "a@example.com");
    EXPECT_EQ(row["status"], "success");
    EXPECT_EQ(row["data"], text);
    EXPECT_TRUE(row["created_at"].get<std::string>().ends_with("+00:00"));
}

// Only syntax is checked on saving: a missing field, a field of another type, or a document that
// is an array still gives a row, with empty text in the four columns.
TEST_F(HistoryTest, FieldsThatAreNotStringsBecomeEmptyText)
{
    struct Case {
        const char* name;
        const char* document;
    };
    const Case cases[] = {
        { "keys missing", R"({"id": "x"})" },
        { "other JSON types", R"({"id": "x", "date": null, "jobType": 1, "sourceEmail": [], "status": {}})" },
        { "document not an object", R"(["x", "2026"])" },
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        // The third document has no id to replace the earlier row by, so each case has to start
        // from an empty table for the count of one to hold.
        answer(db_clear_history(*db));
        answer(db_save_history(*db, test_case.document));
        auto rows = answer(db_load_history(*db));
        ASSERT_EQ(rows.size(), 1u);
        for (const char* column : { "date", "job_type", "source_email", "status" })
            EXPECT_EQ(rows[0][column], "") << column;
        EXPECT_EQ(rows[0]["data"], test_case.document);
    }
}

TEST_F(HistoryTest, KeepsTheFiftyNewestDates)
{
    for (int day = 1; day <= 51; ++day)
        answer(db_save_history(*db, entry(day)));

    // Of days 1 to 51 the oldest, h1, is pruned, which leaves h51 down to h2.
    auto ids = ids_of(answer(db_load_history(*db)));
    ASSERT_EQ(ids.size(), 50u);
    EXPECT_EQ(ids.front(), "h51");
    EXPECT_EQ(ids.back(), "h2");
    // Counting in the table itself shows that the extra row was deleted, not merely left out of
    // the loaded list.
    auto connection = second_connection();
    EXPECT_EQ(test::single_text(connection, "SELECT CAST(count(*) AS TEXT) FROM history"), "50");

    // An entry older than all fifty kept is accepted and pruned at once.
    EXPECT_EQ(answer(db_save_history(*db, entry(0))), nullptr);
    auto after = ids_of(answer(db_load_history(*db)));
    EXPECT_EQ(after, ids);
}

TEST_F(HistoryTest, SameIdReplacesTheWholeRow)
{
    answer(db_save_history(*db, R"({"id": "h", "date": "1", "status": "running"})"));
    auto first = answer(db_load_history(*db))[0];
    // The pause lets the clock move, so that created_at must differ. The later value shows that a
    // replaced history row gets a new creation time, unlike a profile, which keeps its first one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    answer(db_save_history(*db, R"({"id": "h", "date": "2", "status": "done"})"));

    auto rows = answer(db_load_history(*db));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["date"], "2");
    EXPECT_EQ(rows[0]["status"], "done");
    EXPECT_GT(rows[0]["created_at"], first["created_at"]);
}

TEST_F(HistoryTest, InvalidJsonIsRefusedAndNothingWritten)
{
    // The last input is a complete object followed by more text: the whole input has to be one
    // JSON document.
    const char* inputs[] = { "", "{", "not json", R"({"id": "a"} trailing)" };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        auto error = error_text(db_save_history(*db, input));
        // rfind with position 0 can match only at the start, so this checks for the prefix and
        // leaves the parser's own wording open.
        EXPECT_EQ(error.rfind("Invalid history JSON: ", 0), 0u) << error;
    }
    EXPECT_EQ(answer(db_load_history(*db)), Json::array());
}

TEST_F(HistoryTest, DeleteAndClear)
{
    for (int day = 1; day <= 3; ++day)
        answer(db_save_history(*db, entry(day)));

    EXPECT_EQ(answer(db_delete_history(*db, "h2")), nullptr);
    // Deleting an id that does not exist gives the same null answer as a real deletion.
    EXPECT_EQ(answer(db_delete_history(*db, "unknown")), nullptr);
    EXPECT_EQ(ids_of(answer(db_load_history(*db))), (std::vector<std::string> { "h3", "h1" }));

    EXPECT_EQ(answer(db_clear_history(*db)), nullptr);
    EXPECT_EQ(answer(db_load_history(*db)), Json::array());
}

TEST_F(HistoryTest, MigrationSavesEveryElementKeySortedAndPrunes)
{
    Json entries = Json::array();
    for (int day = 1; day <= 80; ++day)
        entries.push_back(parse_json(entry(day)).value());
    // Eighty entries go in and fifty stay, so the oldest one kept is 80 - 50 + 1 = 31.
    answer(db_migrate_history(*db, to_json_text(entries)));

    auto rows = answer(db_load_history(*db));
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows[0]["id"], "h80");
    EXPECT_EQ(rows[49]["id"], "h31");
    // Migration writes each element out again, compactly and with sorted keys, whereas
    // db_save_history keeps the text it was given.
    EXPECT_EQ(rows[0]["data"],
        R"({"date":"2026-080","id":"h80","jobType":"backup","sourceEmail":"a@example.com","status":"success"})");
}

// Elements without a text id share the empty id: each replaces the one before.
TEST_F(HistoryTest, MigrationStoresElementsWithoutIdUnderTheEmptyId)
{
    // All three elements end up under the id "": the first has none, 5 is not an object, and the
    // third has a number. The last one wins, and its data still holds the number 3.
    answer(db_migrate_history(*db, R"([{"date": "1", "b": 1, "a": 2}, 5, {"id": 3, "date": "3"}])"));

    auto rows = answer(db_load_history(*db));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], "");
    EXPECT_EQ(rows[0]["date"], "3");
    EXPECT_EQ(rows[0]["data"], R"({"date":"3","id":3})");
}

// Both migrations must refuse the same inputs: an object, an array cut short, a string and empty
// text. Each error begins with the command's own prefix.
TEST_F(HistoryTest, MigrationsRefuseWhatIsNotAnArrayAndWriteNothing)
{
    using Migration = Result<Json> (*)(DbState&, std::string_view);
    struct Case {
        Migration migrate;
        const char* error_prefix;
    };
    const Case cases[] = {
        { db_migrate_profiles, "Invalid profiles JSON: " },
        { db_migrate_history, "Invalid history JSON: " },
    };
    const char* inputs[] = { R"({"id": "a"})", "[{\"id\": \"a\"}", "\"text\"", "" };
    for (const auto& test_case : cases) {
        for (const char* input : inputs) {
            SCOPED_TRACE(std::string(test_case.error_prefix) + input);
            auto error = error_text(test_case.migrate(*db, input));
            EXPECT_EQ(error.rfind(test_case.error_prefix, 0), 0u) << error;
            // Some reason must follow the prefix; its wording is not fixed here.
            EXPECT_GT(error.size(), std::string_view(test_case.error_prefix).size());
        }
    }
    EXPECT_EQ(answer(db_load_profiles(*db)), Json::array());
    EXPECT_EQ(answer(db_load_history(*db)), Json::array());
}

TEST_F(HistoryTest, FailuresKeepWhatWasAlreadyDone)
{
    auto connection = second_connection();
    ASSERT_TRUE(connection
                    .execute("CREATE TRIGGER refuse_b BEFORE INSERT ON history WHEN NEW.id = 'h2' "
                             "BEGIN SELECT RAISE(ABORT, 'refused h2'); END")
                    .ok());
    // The entries are saved one by one without a rollback: h1 stays, h2 is refused by the trigger,
    // and h3 is never reached.
    EXPECT_EQ(error_text(db_migrate_history(*db, "[" + entry(1) + "," + entry(2) + "," + entry(3) + "]")),
        "Failed to save history entry: refused h2");
    EXPECT_EQ(ids_of(answer(db_load_history(*db))), (std::vector<std::string> { "h1" }));

    // A prune that fails leaves the new entry in place.
    answer(db_clear_history(*db));
    // Days 10 to 59 make exactly fifty rows, so nothing needs pruning yet. The clearing above and
    // these saves come before the next trigger, because it refuses every deletion of a history
    // row.
    for (int day = 10; day < 60; ++day)
        answer(db_save_history(*db, entry(day)));
    ASSERT_TRUE(connection
                    .execute("CREATE TRIGGER refuse_delete BEFORE DELETE ON history "
                             "BEGIN SELECT RAISE(ABORT, 'no deleting'); END")
                    .ok());
    // The 51st entry is inserted first and the pruning fails afterwards. The caller gets an error
    // although h60 is stored, so the table holds 51 rows.
    EXPECT_EQ(error_text(db_save_history(*db, entry(60))), "Failed to prune history: no deleting");
    EXPECT_EQ(test::single_text(connection, "SELECT CAST(count(*) AS TEXT) FROM history"), "51");
    EXPECT_EQ(answer(db_load_history(*db))[0]["id"], "h60");
}
