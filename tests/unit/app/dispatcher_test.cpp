#include "app/dispatcher.h"

#include "app_harness.h"

#include <gtest/gtest.h>

#include <set>

using namespace qb;
using qb::test::AppHarness;

TEST(WindowGate, EachWindowReachesOnlyItsCommands)
{
    const std::set<std::string_view> explorer_names {
        "explorer_list",
        "explorer_read",
        "explorer_pick_folder",
        "explorer_pick_files",
        "explorer_save_file",
        "explorer_unpack_zip",
        "explorer_take_request",
        "print_document",
        "decrypt_encrypted_archive",
        "read_recovery_password",
        "path_exists",
    };
    auto table = app::command_table();
    EXPECT_EQ(table.size(), 59u);
    for (const auto& entry : table) {
        EXPECT_TRUE(app::window_may_call("main", entry.name)) << entry.name;
        EXPECT_EQ(app::window_may_call("explorer", entry.name), explorer_names.contains(entry.name)) << entry.name;
        EXPECT_EQ(app::window_may_call("print", entry.name), entry.name == "print_take_document") << entry.name;
        EXPECT_FALSE(app::window_may_call("other", entry.name)) << entry.name;
        EXPECT_FALSE(app::window_may_call("Main", entry.name)) << entry.name;
    }
    for (auto name : explorer_names)
        EXPECT_NE(app::find_command(name), nullptr) << name;
}

TEST(Dispatcher, GateComesBeforeLookup)
{
    AppHarness harness;
    using Kind = framework::Answer::Kind;
    struct Case {
        const char* label;
        const char* command;
        Kind kind;
        Json value;
    };
    const Case cases[] = {
        { "explorer", "start_job", Kind::rejected, "NOT_ALLOWED" },
        { "explorer", "no_such_command", Kind::rejected, "NOT_ALLOWED" },
        { "print", "print_document", Kind::rejected, "NOT_ALLOWED" },
        { "main", "no_such_command", Kind::rejected, "Command no_such_command not found" },
        { "main", "Path_Exists", Kind::rejected, "Command Path_Exists not found" },
        { "main", "print_take_document", Kind::rejected, "NOT_ALLOWED" }, // passes the gate, refused by the command
        { "print", "print_take_document", Kind::value, nullptr },
        { "explorer", "path_exists", Kind::value, true },
    };
    for (const auto& c : cases) {
        Json args = std::string_view(c.command) == "path_exists" ? Json { { "path", "/" } } : Json::object();
        auto answer = harness.invoke(c.label, c.command, args);
        EXPECT_EQ(answer.kind, c.kind) << c.label << " " << c.command;
        EXPECT_EQ(answer.value, c.value) << c.label << " " << c.command;
    }
}

TEST(Dispatcher, ArgumentErrorsNameTheKey)
{
    AppHarness harness;
    auto missing = harness.invoke("main", "path_exists", Json::object());
    EXPECT_EQ(missing.value, "command path_exists missing required key path");
    auto wrong = harness.invoke("main", "set_unsaved_job", { { "unsaved", "yes" } });
    EXPECT_EQ(wrong.value,
        "invalid args `unsaved` for command `set_unsaved_job`: invalid type: string \"yes\", expected a boolean");
}

TEST(Dispatcher, DatabaseCommandsReadCamelCaseArguments)
{
    AppHarness harness;
    auto saved
        = harness.invoke("main", "db_save_profile", { { "id", "p1" }, { "name", "Work" }, { "dataJson", "{}" } });
    ASSERT_EQ(saved.kind, framework::Answer::Kind::value) << saved.value;
    auto profiles = harness.invoke("main", "db_load_profiles");
    ASSERT_EQ(profiles.value.size(), 1u);
    EXPECT_EQ(profiles.value[0]["name"], "Work");
    EXPECT_EQ(harness.invoke("main", "db_set_setting", { { "key", "k" }, { "value", "v" } }).kind,
        framework::Answer::Kind::value);
    EXPECT_EQ(harness.invoke("main", "db_get_setting", { { "key", "k" } }).value, "v");
}

TEST(Dispatcher, CredentialCommandsReachTheVault)
{
    AppHarness harness;
    auto stored = harness.invoke(
        "main", "store_credential", { { "profileId", "p1" }, { "key", "source" }, { "password", "hunter2" } });
    ASSERT_EQ(stored.kind, framework::Answer::Kind::value) << stored.value;
    auto loaded = harness.invoke("main", "load_credential", { { "profileId", "p1" }, { "key", "source" } });
    EXPECT_EQ(loaded.value, "hunter2");
}
