#pragma once

#include "database/commands.h"
#include "database/db_state.h"
#include "database/detail/sqlite.h"
#include "support/environment.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qb::test {

// The single text value of a one-row query; fails the test otherwise.
inline std::string single_text(database::detail::Connection& connection, std::string_view sql)
{
    auto statement = connection.prepare(sql);
    EXPECT_TRUE(statement.ok()) << statement.error().message;
    if (!statement.ok())
        return {};
    auto step = statement->step();
    EXPECT_TRUE(step.ok() && step.value() == database::detail::StepResult::row) << sql;
    auto text = statement->column_text(0);
    EXPECT_TRUE(text.ok()) << text.error().message;
    return text.ok() ? text.value() : std::string();
}

// A home folder of its own, so that open_database finds no earlier database.
class ScratchHome {
public:
    std::filesystem::path app_folder() const { return m_root / "data" / "com.quillbox.app"; }
    std::filesystem::path database_file() const { return app_folder() / "quillbox.db"; }

private:
    ScratchDir m_root;
    ScopedEnv m_home { "HOME", (m_root / "home").string() };
    ScopedEnv m_data_home { "XDG_DATA_HOME", (m_root / "data").string() };
};

// An open database in a scratch home.
class DatabaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto opened = database::open_database();
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        db = std::move(opened).value();
    }

    // Closes the database and opens it again, as a restart does.
    void reopen()
    {
        db.reset();
        SetUp();
    }

    // A second connection to the same file, for writing what the commands
    // never write and reading what they never show.
    database::detail::Connection second_connection() const
    {
        auto opened = database::detail::Connection::open(home.database_file(), 5000);
        EXPECT_TRUE(opened.ok()) << opened.error().message;
        return std::move(opened).value();
    }

    // The command's answer; fails the test when it is an error.
    static Json answer(Result<Json> result)
    {
        EXPECT_TRUE(result.ok()) << result.error().message;
        return result.ok() ? std::move(result).value() : Json();
    }
    // The command's error text; fails the test when it succeeded.
    static std::string error_text(const Result<Json>& result)
    {
        EXPECT_FALSE(result.ok());
        return result.ok() ? std::string() : result.error().message;
    }

    ScratchHome home;
    std::unique_ptr<database::DbState> db;
};

} // namespace qb::test
