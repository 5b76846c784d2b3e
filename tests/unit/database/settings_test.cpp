/*
 * Tests the settings commands, which store one text for each key. Reads are compared with earlier
 * writes, and a second connection supplies what the commands cannot: a blob value, a row count and
 * a trigger that refuses updates.
 */
#include "database/commands.h"

#include "database_fixture.h"

#include <gtest/gtest.h>

using namespace qb;
using namespace qb::database;

using SettingsTest = test::DatabaseTest;

TEST_F(SettingsTest, ValuesAreTextsUnderExactKeys)
{
    // A key that was never set answers null, which keeps it apart from a key set to empty text.
    EXPECT_EQ(answer(db_get_setting(*db, "never set")), nullptr);

    struct Write {
        const char* key;
        const char* value;
    };
    const Write writes[] = {
        { "theme", "light" },
        { "theme", "dark" },
        { "Theme", "other case" },
        { "", "" },
        { "x'; DROP TABLE settings; --", "it's \"quoted\"; 日本語" },
    };
    for (const auto& write : writes)
        EXPECT_EQ(answer(db_set_setting(*db, write.key, write.value)), nullptr);

    struct Read {
        const char* key;
        // Held as Json, so that a case can expect null as well as text.
        Json expected;
    };
    const Read reads[] = {
        { "theme", "dark" },
        { "Theme", "other case" },
        { "THEME", nullptr },
        { "", "" },
        { "x'; DROP TABLE settings; --", "it's \"quoted\"; 日本語" },
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.key);
        EXPECT_EQ(answer(db_get_setting(*db, read.key)), read.expected);
    }
    auto connection = second_connection();
    // Five writes leave four rows: the second "theme" replaced the first, while "Theme" is a key
    // of its own.
    EXPECT_EQ(test::single_text(connection, "SELECT CAST(count(*) AS TEXT) FROM settings"), "4");
}

TEST_F(SettingsTest, ValueThatIsNotTextCannotBeRead)
{
    auto connection = second_connection();
    ASSERT_TRUE(connection.execute("INSERT INTO settings VALUES ('blob', x'00')").ok());

    EXPECT_EQ(error_text(db_get_setting(*db, "blob")), "Failed to read setting: column 0 holds a blob, not text");
}

TEST_F(SettingsTest, FailedWriteKeepsThePreviousValue)
{
    answer(db_set_setting(*db, "k", "old"));
    auto connection = second_connection();
    // The trigger fires on UPDATE only, so this also shows that writing an existing key updates
    // its row. The first write had to come before it, to give the update something to hit.
    ASSERT_TRUE(connection
                    .execute("CREATE TRIGGER refuse BEFORE UPDATE ON settings "
                             "BEGIN SELECT RAISE(ABORT, 'read only'); END")
                    .ok());

    EXPECT_EQ(error_text(db_set_setting(*db, "k", "new")), "Failed to save setting: read only");
    EXPECT_EQ(answer(db_get_setting(*db, "k")), "old");
}
