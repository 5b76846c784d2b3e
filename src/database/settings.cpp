/*
 * Reads and writes single values of the settings table by key. The two commands take the database
 * lock first, then pass the locked connection to a helper that runs the SQL. A missing key is an
 * ordinary answer, null, while a failing statement is an error.
 */
#include "database/commands.h"

#include "database/detail/queries.h"

#include <optional>
#include <string>

namespace qb::database {

namespace {

using detail::in_context;

constexpr std::string_view select_setting_sql = "SELECT value FROM settings WHERE key = ?1";
constexpr std::string_view upsert_setting_sql
    = "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2";

// Nothing when the key has no row; the primary key allows at most one.
Result<std::optional<std::string>> read_setting(detail::Connection& connection, std::string_view key)
{
    // Prepared by hand because "no row" must stay distinct from an empty value. Parameters count
    // from 1 and result columns from 0, hence bind_text(1) and column_text(0).
    auto statement = QB_TRY(in_context(connection.prepare(select_setting_sql), "Failed to prepare query"));
    QB_TRY(in_context(statement.bind_text(1, key), "Failed to query setting"));
    if (QB_TRY(in_context(statement.step(), "Failed to read setting")) == detail::StepResult::done)
        return std::optional<std::string>();
    return std::optional(QB_TRY(in_context(statement.column_text(0), "Failed to read setting")));
}

Result<void> write_setting(detail::Connection& connection, std::string_view key, std::string_view value)
{
    return in_context(connection.execute(upsert_setting_sql, { key, value }), "Failed to save setting");
}

} // namespace

Result<Json> db_get_setting(DbState& db, std::string_view key)
{
    auto locked = QB_TRY(db.lock());
    auto value = QB_TRY(read_setting(locked.connection(), key));
    // A stored empty string is still a present optional, so it comes back as "" and not as null.
    return value ? Json(*value) : Json(nullptr);
}

Result<Json> db_set_setting(DbState& db, std::string_view key, std::string_view value)
{
    auto locked = QB_TRY(db.lock());
    QB_TRY(write_setting(locked.connection(), key, value));
    return Json(nullptr);
}

} // namespace qb::database
