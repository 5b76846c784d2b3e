#include "database/db_state.h"

#include "database/detail/sqlite.h"
#include "util/app_dirs.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace qb::database {

namespace {

constexpr const char* database_file_name = "quillbox.db";
// Only another process can hold the file locked: our own commands take turns
// under the DbState lock.
constexpr int busy_timeout_ms = 5000;

constexpr std::string_view create_tables[] = {
    "CREATE TABLE IF NOT EXISTS profiles (id TEXT PRIMARY KEY, name TEXT NOT NULL, data TEXT NOT NULL, "
    "created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS history (id TEXT PRIMARY KEY, date TEXT NOT NULL, job_type TEXT NOT NULL, "
    "source_email TEXT NOT NULL, status TEXT NOT NULL, data TEXT NOT NULL, created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
};

Result<void> ensure_tables(detail::Connection& connection)
{
    for (auto statement : create_tables)
        QB_TRY(connection.execute(statement));
    return {};
}

} // namespace

DbState::DbState(std::unique_ptr<detail::Connection> connection)
    : m_connection(std::move(connection))
{
}

DbState::~DbState() = default;

DbState::Locked::Locked(std::unique_lock<std::mutex> lock, detail::Connection& connection)
    : m_lock(std::move(lock))
    , m_connection(&connection)
{
}

Result<DbState::Locked> DbState::lock()
{
    try {
        return Locked(std::unique_lock(m_mutex), *m_connection);
    } catch (const std::system_error& error) {
        return Error(std::string("DB lock error: ") + error.what());
    }
}

Result<std::unique_ptr<DbState>> open_database()
{
    auto folder = qb::app_data_dir();
    // A folder that cannot be created shows up as the open failure below.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    auto connection = detail::Connection::open(folder / database_file_name, busy_timeout_ms);
    if (!connection)
        return connection.error().with_context("Failed to open database");
    // The pragma answers with the journal mode now in force; it is not examined.
    if (auto wal = connection->execute("PRAGMA journal_mode=WAL;"); !wal)
        return wal.error().with_context("Failed to set WAL mode");
    if (auto tables = ensure_tables(*connection); !tables)
        return tables.error().with_context("Failed to create tables");
    return std::make_unique<DbState>(std::make_unique<detail::Connection>(std::move(connection).value()));
}

} // namespace qb::database
