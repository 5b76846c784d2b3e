// The pages' commands: name, where the body runs, and how its arguments are
// read before the owning module's function is called. Bodies live in their
// modules; nothing but argument plumbing belongs here.
#include "app/dispatcher.h"
#include "app/path_commands.h"
#include "app/run_events.h"
#include "database/commands.h"
#include "diag/run_logs.h"
#include "framework/command_args.h"

#include <array>
#include <fmt/format.h>

namespace qb::app {

namespace {

using framework::CommandCall;
using framework::read_bool;
using framework::read_string;
using framework::read_string_list;
using framework::required_argument;
using Reply = Result<CommandReply>;

// For the commands whose module has not landed yet.
Reply not_available(Services&, const CommandCall& call)
{
    return Error(fmt::format("Command {} is not available in this version", call.command));
}

Result<std::string> string_argument(const CommandCall& call, std::string_view key)
{
    return required_argument<std::string>(call, key, read_string);
}

Reply take_opened_files(Services& services, const CommandCall&)
{
    Json paths = Json::array();
    for (auto& path : services.opened.paths.take())
        paths.push_back(std::move(path));
    return CommandReply(std::move(paths));
}

constexpr auto task = CommandKind::task;
constexpr auto hand_over = CommandKind::hand_over;

constexpr std::array commands {
    // Application shell
    CommandEntry { "confirm_quit", task, [](Services& s, const CommandCall&) -> Reply { return confirm_quit(s); } },
    CommandEntry { "set_unsaved_job", task,
        [](Services& s, const CommandCall& c) -> Reply {
            return set_unsaved_job(s, QB_TRY(required_argument<bool>(c, "unsaved", read_bool)));
        } },
    CommandEntry { "take_opened_files", hand_over, take_opened_files },
    CommandEntry { "get_debug_log", task,
        [](Services& s, const CommandCall&) -> Reply { return CommandReply(diag::get_debug_log(s.state)); } },
    CommandEntry { "newest_run_log", task,
        [](Services&, const CommandCall&) -> Reply { return CommandReply(diag::newest_run_log()); } },
    CommandEntry {
        "open_logs_folder", task, [](Services&, const CommandCall&) -> Reply { return diag::open_logs_folder(); } },
    CommandEntry { "save_run_log", task,
        [](Services& s, const CommandCall& c) -> Reply {
            auto header = QB_TRY(required_argument<std::vector<std::string>>(c, "header", read_string_list));
            auto mode = QB_TRY(string_argument(c, "mode"));
            return diag::save_run_log(s.state, header, mode);
        } },
    CommandEntry { "open_folder", task,
        [](Services&, const CommandCall& c) -> Reply { return open_folder(QB_TRY(string_argument(c, "path"))); } },
    CommandEntry { "path_exists", task,
        [](Services&, const CommandCall& c) -> Reply {
            return CommandReply(path_exists(QB_TRY(string_argument(c, "path"))));
        } },
    // Profiles and credentials
    CommandEntry { "db_load_profiles", task,
        [](Services& s, const CommandCall&) -> Reply { return database::db_load_profiles(*s.db); } },
    CommandEntry { "db_save_profile", task,
        [](Services& s, const CommandCall& c) -> Reply {
            auto id = QB_TRY(string_argument(c, "id"));
            auto name = QB_TRY(string_argument(c, "name"));
            auto data = QB_TRY(string_argument(c, "dataJson"));
            return database::db_save_profile(*s.db, id, name, data);
        } },
    CommandEntry { "db_delete_profile", task,
        [](Services& s, const CommandCall& c) -> Reply {
            return database::db_delete_profile(*s.db, QB_TRY(string_argument(c, "id")));
        } },
    CommandEntry { "db_migrate_profiles", task,
        [](Services& s, const CommandCall& c) -> Reply {
            return database::db_migrate_profiles(*s.db, QB_TRY(string_argument(c, "profilesJson")));
        } },
    CommandEntry { "db_load_history", task,
        [](Services& s, const CommandCall&) -> Reply { return database::db_load_history(*s.db); } },
    CommandEntry { "db_save_history", task,
        [](Services& s, const CommandCall& c) -> Reply {
            return database::db_save_history(*s.db, QB_TRY(string_argument(c, "entryJson")));
        } },
    CommandEntry { "db_delete_history", task,
        [](Services& s, const CommandCall& c) -> Reply {
            return database::db_delete_history(*s.db, QB_TRY(string_argument(c, "id")));
        } },
    CommandEntry { "db_clear_history", task,
        [](Services& s, const CommandCall&) -> Reply { return database::db_clear_history(*s.db); } },
    CommandEntry { "db_migrate_history", task,
        [](Services& s, const CommandCall& c) -> Reply {
            return database::db_migrate_history(*s.db, QB_TRY(string_argument(c, "historyJson")));
        } },
    CommandEntry { "db_get_setting", task,
        [](Services& s, const CommandCall& c) -> Reply {
            return database::db_get_setting(*s.db, QB_TRY(string_argument(c, "key")));
        } },
    CommandEntry { "db_set_setting", task,
        [](Services& s, const CommandCall& c) -> Reply {
            auto key = QB_TRY(string_argument(c, "key"));
            auto value = QB_TRY(string_argument(c, "value"));
            return database::db_set_setting(*s.db, key, value);
        } },
    CommandEntry { "store_credential", task, not_available },
    CommandEntry { "load_credential", task, not_available },
    CommandEntry { "delete_profile_credentials", task, not_available },
    CommandEntry { "get_vault_mode", task, not_available },
    CommandEntry { "reset_vault", task, not_available },
    CommandEntry { "check_master_password", task, not_available },
    CommandEntry { "export_profiles", task, not_available },
    CommandEntry { "import_profiles", task, not_available },
    CommandEntry { "read_profile_bundle", task, not_available },
    // Mail server access
    CommandEntry { "start_oauth", task, not_available },
    CommandEntry { "refresh_oauth_token", task, not_available },
    CommandEntry { "discover_provider", task, not_available },
    CommandEntry { "count_filtered_messages", task, not_available },
    CommandEntry { "test_source_connection", task, not_available },
    CommandEntry { "test_destination_connection", task, not_available },
    CommandEntry { "run_preflight", task, not_available },
    // Copy jobs
    CommandEntry { "start_job", task, not_available },
    CommandEntry { "get_live_progress", task, not_available },
    CommandEntry { "stop_job", task, not_available },
    // Verification and reports
    CommandEntry { "export_report", task, not_available },
    CommandEntry { "open_verification_report", task, not_available },
    CommandEntry { "verify_export", task, not_available },
    // Archives
    CommandEntry { "create_encrypted_archive", task, not_available },
    CommandEntry { "check_encrypted_archive", task, not_available },
    CommandEntry { "read_vault_info", task, not_available },
    CommandEntry { "decrypt_encrypted_archive", task, not_available },
    CommandEntry { "read_recovery_password", task, not_available },
    CommandEntry { "create_zip_archive", task, not_available },
    CommandEntry { "delete_plain_export", task, not_available },
    // Explorer and print
    CommandEntry { "open_explorer_window", task, not_available },
    CommandEntry { "explorer_list", task, not_available },
    CommandEntry { "explorer_read", task, not_available },
    CommandEntry { "explorer_pick_folder", task, not_available },
    CommandEntry { "explorer_pick_files", task, not_available },
    CommandEntry { "explorer_save_file", task, not_available },
    CommandEntry { "explorer_unpack_zip", task, not_available },
    CommandEntry { "explorer_take_request", hand_over,
        [](Services& s, const CommandCall& c) -> Reply {
            return explorer::explorer_take_request(s.explorer, c.label);
        } },
    CommandEntry { "print_document", task, not_available },
    CommandEntry { "print_take_document", hand_over,
        [](Services& s, const CommandCall& c) -> Reply { return explorer::print_take_document(s.explorer, c.label); } },
};

} // namespace

std::span<const CommandEntry> command_table()
{
    return commands;
}

} // namespace qb::app
