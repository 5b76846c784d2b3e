#pragma once

#include "database/db_state.h"
#include "util/json.h"
#include "util/result.h"

#include <string_view>

namespace qb::database {

// The database commands of the pages. Each takes the DbState lock once for
// its whole body (failing with "DB lock error: {}" when it cannot), runs its
// statements on the calling thread and answers with the JSON value the page
// receives, or with the one error text it receives. Every value reaches SQL
// as a bound parameter. No command uses a transaction: statements that
// succeeded before a failure stay done.

// Profiles: one JSON document each, stored as the page gives it. Rows are
// `ProfileRow` objects: id, name, data, created_at, updated_at (all strings).

// Creates the profile, or replaces its name and data, keeping created_at.
Result<Json> db_save_profile(DbState& db, std::string_view id, std::string_view name, std::string_view data_json);
// Every profile, the most recently saved first.
Result<Json> db_load_profiles(DbState& db);
// An id without a row is no error.
Result<Json> db_delete_profile(DbState& db, std::string_view id);
// Saves each element of a JSON array that is an object with a non-empty
// string `id`, its data in canonical form (compact, keys sorted); other
// elements are skipped. Stops at the first failing save.
Result<Json> db_migrate_profiles(DbState& db, std::string_view profiles_json);

// History: one JSON document per job, at most the 50 with the greatest `date`
// text kept. Rows are `HistoryRow` objects: id, date, job_type, source_email,
// status, data, created_at (all strings).

// Stores the entry text as received under its `id`, replacing an entry with
// the same id, then drops all but the 50 entries with the greatest dates.
Result<Json> db_save_history(DbState& db, std::string_view entry_json);
// At most 50 entries, the greatest `date` first.
Result<Json> db_load_history(DbState& db);
Result<Json> db_delete_history(DbState& db, std::string_view id);
Result<Json> db_clear_history(DbState& db);
// Saves every element of a JSON array in canonical form, in array order, as
// db_save_history does. Stops at the first failing save.
Result<Json> db_migrate_history(DbState& db, std::string_view history_json);

// Settings: named text values chosen by the pages.

// The value as a JSON string, or null when the key has no row.
Result<Json> db_get_setting(DbState& db, std::string_view key);
Result<Json> db_set_setting(DbState& db, std::string_view key, std::string_view value);

} // namespace qb::database
