/*
 * Tests the thin layer over SQLite that the database commands build on: opening, preparing,
 * binding, stepping and reading text. Each test gets a new database file with one table, t.
 * Failures come back as results whose message is either SQLite's own or one of the layer's, for
 * example when a text holds two statements or a column is not text.
 */
#include "database/detail/sqlite.h"

#include "database_fixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace qb::database::detail;

namespace {

class SqliteTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The scratch folder already exists at this point, so opening the file creates an empty
        // database in it.
        auto opened = Connection::open(scratch / "test.db", 5000);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        connection.emplace(std::move(opened).value());
        ASSERT_TRUE(connection->execute("CREATE TABLE t (value TEXT)").ok());
    }

    std::string single_text(std::string_view sql) { return qb::test::single_text(*connection, sql); }

    // Declared before the connection, so it is destroyed after it: the database is closed before
    // its folder is removed.
    qb::test::ScratchDir scratch;
    // Optional because the connection can only be opened in SetUp, where a failure can end the
    // test with a message.
    std::optional<Connection> connection;
};

} // namespace

// After the first statement only white space, comments and empty statements may follow. Anything
// else counts as a second statement, even text that would not compile.
TEST_F(SqliteTest, PreparesExactlyOneStatement)
{
    struct Case {
        const char* name;
        const char* sql;
        const char* error; // nullptr: accepted
    };
    const Case cases[] = {
        { "one statement", "SELECT 1", nullptr },
        { "trailing semicolon", "SELECT 1;", nullptr },
        { "trailing white space, comment and empty statement", "SELECT 1; -- done\n ;", nullptr },
        { "two statements", "SELECT 1; SELECT 2", "statement text holds more than one statement" },
        { "a second statement behind an empty one", "SELECT 1; ; SELECT 2",
            "statement text holds more than one statement" },
        { "a second statement that does not compile", "SELECT 1; garbage",
            "statement text holds more than one statement" },
        { "empty text", "", "statement text holds no statement" },
        { "only a comment", "/* nothing */", "statement text holds no statement" },
        { "SQLite's own message", "SELECT * FROM missing", "no such table: missing" },
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        auto statement = connection->prepare(test_case.sql);
        if (test_case.error == nullptr) {
            // The message is read only when the expectation fails, that is, when there is an error
            // to read.
            EXPECT_TRUE(statement.ok()) << statement.error().message;
        } else {
            ASSERT_FALSE(statement.ok());
            EXPECT_EQ(statement.error().message, test_case.error);
        }
    }
}

TEST_F(SqliteTest, RefusedSecondStatementNeverRuns)
{
    // The INSERT in front is valid by itself. The count of 0 below shows that the text is refused
    // as a whole before its first statement runs.
    auto result = connection->execute("INSERT INTO t VALUES ('x'); DROP TABLE t");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "statement text holds more than one statement");
    EXPECT_EQ(single_text("SELECT CAST(count(*) AS TEXT) FROM t"), "0");
}

TEST_F(SqliteTest, BoundTextRoundTripsUnchanged)
{
    const std::pair<const char*, std::string> cases[] = {
        { "empty", "" },
        { "quotes", R"(it's "quoted" `and` [bracketed])" },
        { "statement breaker", "x'); DROP TABLE t; --" },
        { "semicolons and percent", "a;b;;c %s %d ?1 :name @p $v" },
        { "backslashes and control characters", "C:\\path\\n\t\r\n\x01" },
        { "non-ASCII", "Grüße, 日本語, עברית, 👩‍💻, e\xCC\x81" },
        { "embedded NUL", std::string("before\0after", 12) },
        { "long text", std::string(1 << 20, 'q') },
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        // Empties the table so that the query below can only find the value of this case.
        ASSERT_TRUE(connection->execute("DELETE FROM t").ok());
        ASSERT_TRUE(connection->execute("INSERT INTO t VALUES (?1)", { value }).ok());
        EXPECT_EQ(single_text("SELECT value FROM t"), value);
    }
    // Table t is still there and is the only one, so the DROP TABLE text was stored and not run.
    EXPECT_EQ(single_text("SELECT name FROM sqlite_master WHERE type = 'table'"), "t");
}

// Numbers and NULL are refused rather than converted, so a value of the wrong type is reported
// instead of passing as text.
TEST_F(SqliteTest, ReadsOnlyTextColumns)
{
    struct Case {
        const char* name;
        const char* sql;
        const char* error;
    };
    const Case cases[] = {
        { "integer", "SELECT 1", "column 0 holds an integer, not text" },
        { "real", "SELECT 1.5", "column 0 holds a real number, not text" },
        { "NULL", "SELECT NULL", "column 0 holds NULL, not text" },
        { "blob", "SELECT x'00'", "column 0 holds a blob, not text" },
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        auto statement = connection->prepare(test_case.sql);
        ASSERT_TRUE(statement.ok());
        // A column can be read only after a step has produced a row.
        ASSERT_EQ(statement->step().value(), StepResult::row);
        auto text = statement->column_text(0);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().message, test_case.error);
    }
}

TEST_F(SqliteTest, ReportsFailuresWithSqliteMessages)
{
    // Two values are given for a statement with the single parameter ?1; the second has no place,
    // and SQLite's range error comes back.
    auto too_many = connection->execute("INSERT INTO t VALUES (?1)", { "a", "b" });
    ASSERT_FALSE(too_many.ok());
    EXPECT_EQ(too_many.error().message, "column index out of range");

    ASSERT_TRUE(connection->execute("CREATE TABLE u (id TEXT PRIMARY KEY)").ok());
    ASSERT_TRUE(connection->execute("INSERT INTO u VALUES ('a')").ok());
    auto duplicate = connection->execute("INSERT INTO u VALUES ('a')");
    ASSERT_FALSE(duplicate.ok());
    // SQLite reports a repeated text primary key as a broken UNIQUE constraint and names the table
    // and column.
    EXPECT_EQ(duplicate.error().message, "UNIQUE constraint failed: u.id");

    // A folder cannot be opened as a database, and the message comes without the step prefix that
    // open_database puts in front.
    auto folder = Connection::open(scratch.path(), 5000);
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().message, "unable to open database file");
}
