#pragma once

#include "util/result.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

// The SQLite C API stays out of every header: only sqlite.cpp includes it.
struct sqlite3;
struct sqlite3_stmt;

namespace qb::database::detail {

// The module's only door to SQLite. Values only ever reach SQL as bound
// parameters, and a statement text must hold exactly one statement, so no
// value can change what a statement does. Error texts are SQLite's own
// messages for the failing call.

enum class StepResult { row, done };

// One prepared statement; finalised when the object goes away. It must not
// outlive the Connection that prepared it.
class Statement {
public:
    // Binds `value` as text to the numbered parameter ?`index` (from 1).
    Result<void> bind_text(int index, std::string_view value);
    // Binds the values to ?1, ?2, … in order.
    Result<void> bind_texts(std::initializer_list<std::string_view> values);

    Result<StepResult> step();
    // Steps to the end, ignoring any rows.
    Result<void> run_to_end();

    int column_count() const;
    // The column of the current row; refuses a value that is not text (NULL,
    // a number, a blob) rather than converting it.
    Result<std::string> column_text(int index) const;

private:
    friend class Connection;
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };
    explicit Statement(sqlite3_stmt* statement);
    Error last_error() const;

    std::unique_ptr<sqlite3_stmt, Finalize> m_statement;
};

// One connection in SQLite's multi-thread mode: it has no lock of its own, so
// its owner must make sure that only one thread uses it at a time.
class Connection {
public:
    // Opens read-write, creating the file when missing, with URI file names
    // accepted, extended result codes on and a busy timeout, so that a lock
    // held by another process is waited for before a statement fails.
    static Result<Connection> open(const std::filesystem::path& file, int busy_timeout_ms);

    // Refuses a text that holds no statement or more than one.
    Result<Statement> prepare(std::string_view sql);
    // Prepares `sql`, binds `values` to ?1, ?2, … and steps it to the end.
    Result<void> execute(std::string_view sql, std::initializer_list<std::string_view> values = {});

private:
    struct Close {
        void operator()(sqlite3* connection) const;
    };
    explicit Connection(sqlite3* connection);
    Error last_error() const;

    std::unique_ptr<sqlite3, Close> m_connection;
};

} // namespace qb::database::detail
