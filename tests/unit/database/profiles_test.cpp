/*
 * Tests saving, listing, deleting and migrating profiles through the database commands. A save
 * inserts a row or updates the one with the same id, and the list puts the most recently updated
 * profile first. Single saves keep the data text as given, while migration writes each object out
 * again with sorted keys. Rows and triggers that the commands would not create come from a second
 * connection to the same file.
 */
#include "database/commands.h"

#include "database_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

using namespace qb;
using namespace qb::database;

namespace {

// Returns the keys in the object's own order, so the comparison also fixes the order of the fields
// in a row.
std::vector<std::string> keys_of(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// Timestamps taken one after the other must differ.
void let_clock_move()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace

using ProfilesTest = test::DatabaseTest;

TEST_F(ProfilesTest, SavedProfileComesBackAsProfileRow)
{
    answer(db_save_profile(*db, "p1", "Work", R"({"email": "a@example.com"})"));

    auto rows = answer(db_load_profiles(*db));
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    EXPECT_EQ(keys_of(row), (std::vector<std::string> { "id", "name", "data", "created_at", "updated_at" }));
    EXPECT_EQ(row["id"], "p1");
    EXPECT_EQ(row["name"], "Work");
    EXPECT_EQ(row["data"], R"({"email": "a@example.com"})");
    // A first save gives both columns the very same timestamp, so they match exactly.
    EXPECT_EQ(row["created_at"], row["updated_at"]);
    // The fraction of a second may be missing or have 3, 6 or 9 digits, and the offset is always
    // written as +00:00.
    EXPECT_TRUE(std::regex_match(row["created_at"].get<std::string>(),
        std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
        << row["created_at"];
}

TEST_F(ProfilesTest, SavingAgainKeepsCreatedAtAndMovesProfileToTheFront)
{
    answer(db_save_profile(*db, "a", "First", "1"));
    let_clock_move();
    answer(db_save_profile(*db, "b", "Other", "2"));
    // b was saved later and stands first, so a is at index 1.
    auto first_created = answer(db_load_profiles(*db))[1]["created_at"];
    let_clock_move();
    answer(db_save_profile(*db, "a", "Second", "3"));

    auto rows = answer(db_load_profiles(*db));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"], "a");
    EXPECT_EQ(rows[0]["name"], "Second");
    EXPECT_EQ(rows[0]["data"], "3");
    EXPECT_EQ(rows[0]["created_at"], first_created);
    EXPECT_GT(rows[0]["updated_at"], first_created);
    // Saving a again made it the newest, which pushes b to the back although b was created later.
    EXPECT_EQ(rows[1]["id"], "b");
}

// Every text reaches SQL as a bound value, so nothing in it can change a
// statement.
TEST_F(ProfilesTest, TextsRoundTripUnchanged)
{
    // The empty text is among the ids: a single save accepts it, whereas migration skips objects
    // with an empty id.
    const std::string texts[] = {
        "",
        R"(it's "quoted")",
        "x'); DROP TABLE profiles; --",
        "a;b;;c ?1 :name @p $v %s",
        "Grüße 日本語 👩‍💻 e\xCC\x81",
        "not JSON {",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        answer(db_save_profile(*db, text, text, text));
        auto rows = answer(db_load_profiles(*db));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["id"], text);
        EXPECT_EQ(rows[0]["name"], text);
        EXPECT_EQ(rows[0]["data"], text);
        // Deleting by the same text shows that the id also matches exactly as a search value. It
        // empties the table for the next text, too.
        answer(db_delete_profile(*db, text));
        EXPECT_EQ(answer(db_load_profiles(*db)), Json::array());
    }
}

TEST_F(ProfilesTest, DeleteRemovesOnlyItsRowAndUnknownIdIsNoError)
{
    answer(db_save_profile(*db, "a", "A", "{}"));
    answer(db_save_profile(*db, "b", "B", "{}"));

    EXPECT_EQ(answer(db_delete_profile(*db, "a")), nullptr);
    EXPECT_EQ(answer(db_delete_profile(*db, "unknown")), nullptr);

    auto rows = answer(db_load_profiles(*db));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], "b");
}

TEST_F(ProfilesTest, RowThatIsNotTextFailsTheWholeList)
{
    answer(db_save_profile(*db, "a", "A", "{}"));
    auto connection = second_connection();
    // A blob stays a blob even in a TEXT column, and the commands bind only text, so the row is
    // written directly. Columns count from 0, which makes the name column 1.
    ASSERT_TRUE(connection.execute("INSERT INTO profiles VALUES ('b', x'00', '{}', '0', '9')").ok());

    // One unreadable row fails the whole list; the good profile a is not returned on its own.
    EXPECT_EQ(error_text(db_load_profiles(*db)), "Failed to read row: column 1 holds a blob, not text");
}

TEST_F(ProfilesTest, MigrationSavesObjectsWithTextIdsInKeySortedForm)
{
    // Of six elements only "a" and "n" are saved. A missing, empty or numeric id and an element
    // that is not an object are skipped without an error.
    answer(db_migrate_profiles(*db,
        R"([{"id": "a", "name": "A", "z": 1, "b": 2},
            {"name": "no id"},
            {"id": "", "name": "empty id"},
            {"id": 7, "name": "number id"},
            "not an object",
            {"id": "n", "nested": {"y": [{"d": 1, "c": null}], "x": 1.5}, "\u00e9": true, "Z": false}])"));

    auto rows = answer(db_load_profiles(*db));
    ASSERT_EQ(rows.size(), 2u);
    // Both rows may carry the same update time, so their order is not relied on and they are told
    // apart by id.
    const auto& a = rows[0]["id"] == "a" ? rows[0] : rows[1];
    const auto& n = rows[0]["id"] == "a" ? rows[1] : rows[0];
    EXPECT_EQ(a["name"], "A");
    EXPECT_EQ(a["data"], R"({"b":2,"id":"a","name":"A","z":1})");
    EXPECT_EQ(n["name"], "");
    // Keys are sorted at every depth by their bytes: "Z" comes before "id", and the escaped é,
    // written out as UTF-8, comes last. A missing name becomes empty text.
    EXPECT_EQ(
        n["data"], "{\"Z\":false,\"id\":\"n\",\"nested\":{\"x\":1.5,\"y\":[{\"c\":null,\"d\":1}]},\"\xC3\xA9\":true}");
}

TEST_F(ProfilesTest, MigrationStopsAtFirstFailingSaveAndKeepsEarlierOnes)
{
    auto connection = second_connection();
    ASSERT_TRUE(connection
                    .execute("CREATE TRIGGER refuse_b BEFORE INSERT ON profiles WHEN NEW.id = 'b' "
                             "BEGIN SELECT RAISE(ABORT, 'refused b'); END")
                    .ok());

    // There is no transaction around the list: a stays saved, b is refused, and c is never tried.
    EXPECT_EQ(error_text(db_migrate_profiles(*db, R"([{"id": "a"}, {"id": "b"}, {"id": "c"}])")),
        "Failed to save profile: refused b");

    auto rows = answer(db_load_profiles(*db));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], "a");
}
