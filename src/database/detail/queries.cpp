/*
 * Runs SQL for the database commands and shapes the outcome as JSON. query_rows works on a
 * connection whose lock the caller already holds, whereas run_command_statement takes the lock
 * itself and must not be called with it held, since the mutex is not recursive.
 */
#include "database/detail/queries.h"

namespace qb::database::detail {

namespace {

Result<Json> read_row(const Statement& statement, std::span<const char* const> keys)
{
    // Keys and columns pair up by position, so a changed SELECT list needs the same change in its
    // key array.
    QB_ASSERT(static_cast<std::size_t>(statement.column_count()) == keys.size());
    Json row = Json::object();
    for (std::size_t column = 0; column < keys.size(); ++column)
        row[keys[column]] = QB_TRY(statement.column_text(static_cast<int>(column)));
    return row;
}

} // namespace

Result<Json> query_rows(Connection& connection, std::string_view sql, std::span<const char* const> keys,
    std::string_view query_failure, std::initializer_list<std::string_view> values)
{
    auto statement = QB_TRY(in_context(connection.prepare(sql), "Failed to prepare query"));
    QB_TRY(in_context(statement.bind_texts(values), query_failure));
    Json rows = Json::array();
    while (QB_TRY(in_context(statement.step(), "Failed to read row")) == StepResult::row)
        rows.push_back(QB_TRY(in_context(read_row(statement, keys), "Failed to read row")));
    return rows;
}

Result<Json> run_command_statement(
    DbState& db, std::string_view sql, std::string_view failure, std::initializer_list<std::string_view> values)
{
    // Kept in a local so that the mutex stays held until the statement has run.
    auto locked = QB_TRY(db.lock());
    QB_TRY(in_context(locked.connection().execute(sql, values), failure));
    return Json(nullptr);
}

} // namespace qb::database::detail
