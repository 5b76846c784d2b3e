#include "database/commands.h"

#include "database/detail/documents.h"
#include "database/detail/queries.h"
#include "util/time.h"

#include <chrono>

namespace qb::database {

namespace {

using detail::in_context;

constexpr std::string_view insert_history_sql
    = "INSERT OR REPLACE INTO history (id, date, job_type, source_email, status, data, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// The history keeps the 50 entries with the greatest `date` text, counted
// after the newest save; the list shows the same 50.
constexpr std::string_view prune_history_sql
    = "DELETE FROM history WHERE id NOT IN ( SELECT id FROM history ORDER BY date DESC LIMIT 50 )";
constexpr std::string_view list_history_sql = "SELECT id, date, job_type, source_email, status, data, created_at "
                                              "FROM history ORDER BY date DESC LIMIT 50";
constexpr const char* history_row_keys[] = { "id", "date", "job_type", "source_email", "status", "data", "created_at" };
constexpr std::string_view delete_history_entry_sql = "DELETE FROM history WHERE id = ?1";
constexpr std::string_view clear_history_sql = "DELETE FROM history";

// Stores `entry_json` exactly as received, with a few of its fields copied
// into columns; a prune that fails leaves the new entry in place.
Result<void> save_history_entry(detail::Connection& connection, std::string_view entry_json)
{
    auto entry = QB_TRY(in_context(parse_json(entry_json), "Invalid history JSON"));
    auto id = detail::text_field_or_empty(entry, "id");
    auto date = detail::text_field_or_empty(entry, "date");
    auto job_type = detail::text_field_or_empty(entry, "jobType");
    auto source_email = detail::text_field_or_empty(entry, "sourceEmail");
    auto status = detail::text_field_or_empty(entry, "status");
    auto now = time::rfc3339_utc_exact(std::chrono::system_clock::now());
    QB_TRY(in_context(
        connection.execute(insert_history_sql, { id, date, job_type, source_email, status, entry_json, now }),
        "Failed to save history entry"));
    return in_context(connection.execute(prune_history_sql), "Failed to prune history");
}

} // namespace

Result<Json> db_save_history(DbState& db, std::string_view entry_json)
{
    auto locked = QB_TRY(db.lock());
    QB_TRY(save_history_entry(locked.connection(), entry_json));
    return Json(nullptr);
}

Result<Json> db_load_history(DbState& db)
{
    auto locked = QB_TRY(db.lock());
    return detail::query_rows(locked.connection(), list_history_sql, history_row_keys, "Failed to query history");
}

Result<Json> db_delete_history(DbState& db, std::string_view id)
{
    return detail::run_command_statement(db, delete_history_entry_sql, "Failed to delete history entry", { id });
}

Result<Json> db_clear_history(DbState& db)
{
    return detail::run_command_statement(db, clear_history_sql, "Failed to clear history");
}

// Every element is saved, also one without a string id: such elements share
// the empty id, so a later one replaces an earlier one.
Result<Json> db_migrate_history(DbState& db, std::string_view history_json)
{
    auto locked = QB_TRY(db.lock());
    auto entries = QB_TRY(in_context(detail::parse_json_array(history_json), "Invalid history JSON"));
    for (const auto& entry : entries)
        QB_TRY(save_history_entry(locked.connection(), detail::to_key_sorted_json_text(entry)));
    return Json(nullptr);
}

} // namespace qb::database
