/*
 * Wraps SQLite's C handles in owning objects and turns its status codes into Result values. A
 * Connection opens the file and prepares statements; a Statement is then bound, stepped, and read
 * column by column while a row is current. Error texts come from the connection's latest failure,
 * so they are fetched before another call on it can replace them.
 */
#include "database/detail/sqlite.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <climits>

namespace qb::database::detail {

namespace {

// Wording for column_text's refusal, such as "column 2 holds NULL, not text". Text falls to the
// default, which that caller never reaches.
const char* storage_class_name(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return "an integer";
    case SQLITE_FLOAT:
        return "a real number";
    case SQLITE_BLOB:
        return "a blob";
    case SQLITE_NULL:
        return "NULL";
    default:
        return "text";
    }
}

} // namespace

void Statement::Finalize::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

Statement::Statement(sqlite3_stmt* statement)
    : m_statement(statement)
{
}

Error Statement::last_error() const
{
    // SQLite keeps the message on the connection, which is therefore looked up through the
    // statement.
    return Error(sqlite3_errmsg(sqlite3_db_handle(m_statement.get())));
}

Result<void> Statement::bind_text(int index, std::string_view value)
{
    // SQLITE_TRANSIENT: SQLite copies the bytes, so `value` need not outlive the call.
    int status
        = sqlite3_bind_text64(m_statement.get(), index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (status != SQLITE_OK)
        return last_error();
    return {};
}

Result<void> Statement::bind_texts(std::initializer_list<std::string_view> values)
{
    // Parameters count from 1, columns from 0. An index past the last parameter fails to bind, but
    // with too few values the remaining parameters stay NULL.
    int index = 1;
    for (auto value : values)
        QB_TRY(bind_text(index++, value));
    return {};
}

Result<StepResult> Statement::step()
{
    switch (sqlite3_step(m_statement.get())) {
    case SQLITE_ROW:
        return StepResult::row;
    case SQLITE_DONE:
        return StepResult::done;
    default:
        return last_error();
    }
}

Result<void> Statement::run_to_end()
{
    while (QB_TRY(step()) == StepResult::row) { }
    return {};
}

int Statement::column_count() const
{
    return sqlite3_column_count(m_statement.get());
}

Result<std::string> Statement::column_text(int index) const
{
    QB_ASSERT(index >= 0 && index < column_count());
    // Asked before the text is fetched, because sqlite3_column_text may convert the value and
    // leave its type undefined.
    int type = sqlite3_column_type(m_statement.get(), index);
    if (type != SQLITE_TEXT)
        return Error(fmt::format("column {} holds {}, not text", index, storage_class_name(type)));
    const unsigned char* text = sqlite3_column_text(m_statement.get(), index);
    if (text == nullptr)
        return last_error(); // out of memory while converting
    // Measured after the fetch, so it counts the UTF-8 bytes of that text. The copy is needed
    // because the pointer dies with the next step or finalise.
    auto length = static_cast<std::size_t>(sqlite3_column_bytes(m_statement.get(), index));
    return std::string(reinterpret_cast<const char*>(text), length);
}

void Connection::Close::operator()(sqlite3* connection) const
{
    // Unlike sqlite3_close, this accepts unfinalised statements and puts off the real close until
    // they are gone.
    sqlite3_close_v2(connection);
}

Connection::Connection(sqlite3* connection)
    : m_connection(connection)
{
}

Error Connection::last_error() const
{
    return Error(sqlite3_errmsg(m_connection.get()));
}

Result<Connection> Connection::open(const std::filesystem::path& file, int busy_timeout_ms)
{
    // NOMUTEX: multi-thread mode; the owner's lock serialises all use.
    constexpr int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    sqlite3* handle = nullptr;
    int status = sqlite3_open_v2(file.c_str(), &handle, flags, nullptr);
    // SQLite hands out a handle even when opening fails; it carries the message and must be closed.
    Connection connection(handle);
    // The handle is null when SQLite could not allocate it; the message then comes from the status
    // code alone.
    if (status != SQLITE_OK)
        return handle != nullptr ? connection.last_error() : Error(sqlite3_errstr(status));
    if (sqlite3_extended_result_codes(handle, 1) != SQLITE_OK
        || sqlite3_busy_timeout(handle, busy_timeout_ms) != SQLITE_OK)
        return connection.last_error();
    return connection;
}

Result<Statement> Connection::prepare(std::string_view sql)
{
    QB_ASSERT(sql.size() < static_cast<std::size_t>(INT_MAX)); // statement texts are our own constants
    sqlite3_stmt* prepared = nullptr;
    const char* tail = nullptr;
    int status = sqlite3_prepare_v2(m_connection.get(), sql.data(), static_cast<int>(sql.size()), &prepared, &tail);
    if (status != SQLITE_OK)
        return last_error();
    // Empty text or a lone comment prepares without error but gives a null statement.
    if (prepared == nullptr)
        return Error("statement text holds no statement");
    Statement statement(prepared);

    // Whatever follows the first statement may only be white space, comments
    // or empty statements: preparing it must yield nothing.
    std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
    sqlite3_stmt* second = nullptr;
    // For "DELETE FROM a; DELETE FROM b" the tail starts after the first semicolon, so a second
    // statement appears and the text is refused. A rest that does not compile is refused with the
    // same message.
    status = sqlite3_prepare_v2(m_connection.get(), rest.data(), static_cast<int>(rest.size()), &second, nullptr);
    sqlite3_finalize(second);
    if (status != SQLITE_OK || second != nullptr)
        return Error("statement text holds more than one statement");
    return statement;
}

Result<void> Connection::execute(std::string_view sql, std::initializer_list<std::string_view> values)
{
    auto statement = QB_TRY(prepare(sql));
    QB_TRY(statement.bind_texts(values));
    return statement.run_to_end();
}

} // namespace qb::database::detail
