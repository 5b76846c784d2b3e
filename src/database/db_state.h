#pragma once

#include "util/result.h"

#include <memory>
#include <mutex>

namespace qb::database {

namespace detail {
class Connection;
}

// The one connection to the local database behind one lock. Every database
// command takes the lock once and keeps it for its whole body, so commands
// never interleave their statements and a list never sees half of an import.
// Created once at start, it lives until the process ends.
class DbState {
public:
    explicit DbState(std::unique_ptr<detail::Connection> connection);
    ~DbState();
    DbState(const DbState&) = delete;
    DbState& operator=(const DbState&) = delete;

    // The connection, usable while this object lives; it holds the lock.
    class Locked {
    public:
        detail::Connection& connection() const { return *m_connection; }

    private:
        friend class DbState;
        Locked(std::unique_lock<std::mutex> lock, detail::Connection& connection);

        std::unique_lock<std::mutex> m_lock;
        detail::Connection* m_connection;
    };

    // Waits for the lock; fails with "DB lock error: {}" when the lock itself
    // cannot be taken.
    Result<Locked> lock();

private:
    std::mutex m_mutex;
    std::unique_ptr<detail::Connection> m_connection;
};

// Opens "quillbox.db" in the application's data folder (created when
// missing), switches it to write-ahead logging and creates the three tables
// when they are missing; tables that exist are kept as they are. Fails with
// "Failed to open database: {}", "Failed to set WAL mode: {}" or "Failed to
// create tables: {}", the cause being SQLite's message.
Result<std::unique_ptr<DbState>> open_database();

} // namespace qb::database
