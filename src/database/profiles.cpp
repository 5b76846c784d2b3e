/*
 * Keeps the rows of the profiles table: saving, listing, deleting and importing them for commands
 * that answer in Json. Saving and importing go through one upsert, so both treat an id that is
 * already stored in the same way. Save, load and import hold the lock taken from DbState while
 * they use its connection.
 */
#include "database/commands.h"

#include "database/detail/documents.h"
#include "database/detail/queries.h"
#include "util/time.h"

#include <chrono>

namespace qb::database {

namespace {

using detail::in_context;

constexpr std::string_view upsert_profile_sql
    = "INSERT INTO profiles (id, name, data, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(id) DO UPDATE SET name = ?2, data = ?3, updated_at = ?5";
constexpr std::string_view list_profiles_sql
    = "SELECT id, name, data, created_at, updated_at FROM profiles ORDER BY updated_at DESC";
// The same names in the same order as the columns of list_profiles_sql; a change to one needs the
// same change in the other.
constexpr const char* profile_row_keys[] = { "id", "name", "data", "created_at", "updated_at" };
constexpr std::string_view delete_profile_sql = "DELETE FROM profiles WHERE id = ?1";

// A new id gets equal created_at and updated_at from one reading of the
// clock; an existing id keeps its created_at.
Result<void> upsert_profile(
    detail::Connection& connection, std::string_view id, std::string_view name, std::string_view data)
{
    auto now = time::rfc3339_utc_exact(std::chrono::system_clock::now());
    return in_context(connection.execute(upsert_profile_sql, { id, name, data, now, now }), "Failed to save profile");
}

} // namespace

Result<Json> db_save_profile(DbState& db, std::string_view id, std::string_view name, std::string_view data_json)
{
    auto locked = QB_TRY(db.lock());
    QB_TRY(upsert_profile(locked.connection(), id, name, data_json));
    return Json(nullptr);
}

Result<Json> db_load_profiles(DbState& db)
{
    auto locked = QB_TRY(db.lock());
    return detail::query_rows(locked.connection(), list_profiles_sql, profile_row_keys, "Failed to query profiles");
}

Result<Json> db_delete_profile(DbState& db, std::string_view id)
{
    return detail::run_command_statement(db, delete_profile_sql, "Failed to delete profile", { id });
}

// Imports a JSON array of profiles. The loop ends at the first row that fails to save and returns
// its error. When an id occurs twice, the later entry's name and data win.
Result<Json> db_migrate_profiles(DbState& db, std::string_view profiles_json)
{
    auto locked = QB_TRY(db.lock());
    auto profiles = QB_TRY(in_context(detail::parse_json_array(profiles_json), "Invalid profiles JSON"));
    for (const auto& profile : profiles) {
        auto id = detail::text_field_or_empty(profile, "id");
        if (id.empty())
            continue;
        auto name = detail::text_field_or_empty(profile, "name");
        // The data column gets the whole profile object, id and name included, not just the
        // remaining fields.
        QB_TRY(upsert_profile(locked.connection(), id, name, detail::to_key_sorted_json_text(profile)));
    }
    return Json(nullptr);
}

} // namespace qb::database
