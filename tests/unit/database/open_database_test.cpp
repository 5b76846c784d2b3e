/*
 * Tests how the database is opened: the schema of a new file, what survives a restart, the exact
 * error text of each failure, and use from several threads. Tests built on the fixture begin with
 * an open database in a scratch home. The failure tests prepare a broken home themselves and call
 * open_database directly. Expected messages name the failed step first and then give SQLite's own
 * text.
 */
#include "database/commands.h"
#include "database/db_state.h"

#include "database_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace qb;
using namespace qb::database;

namespace {

// A database that cannot be opened as asked: the exact error text.
std::string open_error()
{
    // If the database opens after all, the empty text returned also fails the caller's comparison
    // with the expected message.
    auto opened = open_database();
    EXPECT_FALSE(opened.ok());
    return opened.ok() ? std::string() : opened.error().message;
}

} // namespace

using OpenDatabaseTest = test::DatabaseTest;

TEST_F(OpenDatabaseTest, FreshHomeGetsWalDatabaseWithThreeEmptyTables)
{
    EXPECT_TRUE(std::filesystem::is_regular_file(home.database_file()));
    // The write-ahead log lies beside the database while a connection is open, so this has to be
    // checked while the fixture still holds db.
    EXPECT_TRUE(std::filesystem::exists(home.app_folder() / "quillbox.db-wal"));

    auto connection = second_connection();
    EXPECT_EQ(test::single_text(connection, "PRAGMA journal_mode"), "wal");
    // Folds the whole schema into one line of text, with the tables in the order they were
    // created. A primary key column reads "id TEXT key" and a required one "name TEXT not null",
    // so a change of name, type, order or constraint shows up as a difference.
    EXPECT_EQ(test::single_text(connection,
                  "SELECT group_concat(name || '(' || columns || ')', ' ') FROM (SELECT m.name, "
                  "(SELECT group_concat(p.name || ' ' || p.type || (CASE WHEN p.pk THEN ' key' "
                  "WHEN p.\"notnull\" THEN ' not null' ELSE '' END), ', ') FROM pragma_table_info(m.name) p) "
                  "AS columns FROM sqlite_master m WHERE m.type = 'table' ORDER BY m.rowid)"),
        "profiles(id TEXT key, name TEXT not null, data TEXT not null, created_at TEXT not null, "
        "updated_at TEXT not null) "
        "history(id TEXT key, date TEXT not null, job_type TEXT not null, source_email TEXT not null, "
        "status TEXT not null, data TEXT not null, created_at TEXT not null) "
        "settings(key TEXT key, value TEXT not null)");
    EXPECT_EQ(answer(db_load_profiles(*db)), Json::array());
    EXPECT_EQ(answer(db_load_history(*db)), Json::array());
}

TEST_F(OpenDatabaseTest, RestartKeepsRows)
{
    answer(db_save_profile(*db, "p1", "Work", "{}"));
    answer(db_save_history(*db, R"({"id":"h1","date":"2026-01-01"})"));
    answer(db_set_setting(*db, "language", "de"));

    // Opening runs on a file that already has its tables and must leave their rows alone.
    reopen();

    EXPECT_EQ(answer(db_load_profiles(*db)).size(), 1u);
    EXPECT_EQ(answer(db_load_history(*db)).size(), 1u);
    EXPECT_EQ(answer(db_get_setting(*db, "language")), "de");
}

TEST_F(OpenDatabaseTest, ExistingTableWithOtherColumnsIsKeptAndCommandsReportSqlite)
{
    // The application's connection is closed before the table is swapped, so that SetUp then opens
    // a file that already has a profiles table of another shape.
    db.reset();
    auto connection = second_connection();
    ASSERT_TRUE(connection.execute("DROP TABLE profiles").ok());
    ASSERT_TRUE(connection.execute("CREATE TABLE profiles (id TEXT PRIMARY KEY, label TEXT)").ok());
    SetUp();

    // Opening succeeds with the odd table; the mismatch appears only when a command uses a missing
    // column.
    EXPECT_EQ(error_text(db_load_profiles(*db)), "Failed to prepare query: no such column: name");
    EXPECT_EQ(error_text(db_save_profile(*db, "p1", "Work", "{}")),
        "Failed to save profile: table profiles has no column named name");
    // The stored statement is unchanged, so opening neither altered the table nor created it
    // again.
    EXPECT_EQ(test::single_text(connection, "SELECT sql FROM sqlite_master WHERE name = 'profiles'"),
        "CREATE TABLE profiles (id TEXT PRIMARY KEY, label TEXT)");
}

// Uses plain TEST because the fixture's SetUp would need the database to open. Each block has its
// own ScratchHome, which puts the environment back before the next one starts.
TEST(OpenDatabase, FailuresGiveTheStepAndSqliteMessage)
{
    {
        SCOPED_TRACE("a file that is not a database");
        test::ScratchHome home;
        // SQLite reads the file header only when it first needs it, so opening the file succeeds
        // and the switch to WAL mode is the first step to fail.
        test::write_text(home.database_file(), "This is not a SQLite database, only some text that is long enough.\n");
        EXPECT_EQ(open_error(), "Failed to set WAL mode: file is not a database");
    }
    {
        SCOPED_TRACE("a folder in the database file's place");
        test::ScratchHome home;
        std::filesystem::create_directories(home.database_file());
        EXPECT_EQ(open_error(), "Failed to open database: unable to open database file");
    }
    {
        SCOPED_TRACE("a file in the application folder's place");
        test::ScratchHome home;
        // The folder cannot be created over a file, yet the error reported is the one from opening
        // the database below it.
        test::write_text(home.app_folder(), "");
        EXPECT_EQ(open_error(), "Failed to open database: unable to open database file");
    }
}

// Commands from many threads take turns on the one connection: none fails and
// no write is lost.
TEST_F(OpenDatabaseTest, ConcurrentCommandsAllSucceed)
{
    constexpr int thread_count = 8;
    constexpr int writes_per_thread = 20;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < thread_count; ++thread) {
        // The loop counter is captured by value, since it changes while the threads run.
        threads.emplace_back([this, thread] {
            for (int write = 0; write < writes_per_thread; ++write) {
                // Keys such as "3-7" are unique across threads, so no write may replace another
                // and the totals below are exact.
                auto key = std::to_string(thread) + "-" + std::to_string(write);
                EXPECT_TRUE(db_set_setting(*db, key, key).ok());
                EXPECT_TRUE(db_save_profile(*db, key, key, "{}").ok());
                EXPECT_TRUE(db_load_profiles(*db).ok());
                EXPECT_TRUE(db_save_history(*db, Json { { "id", key }, { "date", key } }.dump()).ok());
            }
        });
    }
    // Every thread must finish before the results are read and before the fixture destroys db.
    for (auto& thread : threads)
        thread.join();

    // 8 threads times 20 writes give 160 profiles, while history is pruned to its fifty rows even
    // under concurrent saves.
    EXPECT_EQ(answer(db_load_profiles(*db)).size(), std::size_t { thread_count * writes_per_thread });
    EXPECT_EQ(answer(db_load_history(*db)).size(), 50u);
    for (int thread = 0; thread < thread_count; ++thread) {
        for (int write = 0; write < writes_per_thread; ++write) {
            auto key = std::to_string(thread) + "-" + std::to_string(write);
            EXPECT_EQ(answer(db_get_setting(*db, key)), key);
        }
    }
}
