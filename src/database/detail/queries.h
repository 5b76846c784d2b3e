#pragma once

#include "database/db_state.h"
#include "database/detail/sqlite.h"
#include "util/json.h"
#include "util/result.h"

#include <initializer_list>
#include <span>
#include <string_view>

namespace qb::database::detail {

// The result, or its error with "`context`: " in front.
template <class T>
Result<T> in_context(Result<T> result, std::string_view context)
{
    if (!result)
        return std::move(result).error().with_context(context);
    return result;
}

// Runs a query and reads every column of every row as text, one JSON object
// per row with the columns under `keys` in order, in the order SQLite returns
// the rows. Nothing is returned unless every row could be read. Fails with
// "Failed to prepare query: {}", "`query_failure`: {}" when the values cannot
// be bound, or "Failed to read row: {}".
Result<Json> query_rows(Connection& connection, std::string_view sql, std::span<const char* const> keys,
    std::string_view query_failure, std::initializer_list<std::string_view> values = {});

// The whole body of a command that runs one writing statement: takes the
// lock, runs `sql` with `values` bound and answers null, or fails with
// "`failure`: {}".
Result<Json> run_command_statement(
    DbState& db, std::string_view sql, std::string_view failure, std::initializer_list<std::string_view> values = {});

} // namespace qb::database::detail
