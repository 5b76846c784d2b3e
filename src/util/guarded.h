#pragma once

#include <mutex>
#include <utility>

namespace qb {

// A value that is only reached under its own lock. Each access is one short
// critical section: copy, push, take or swap; never I/O or a wait.
template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value)
        : m_value(std::move(value))
    {
    }

    // Runs `access` with the value while holding the lock; returns its result.
    template <class F>
    decltype(auto) with(F&& access)
    {
        std::scoped_lock lock(m_mutex);
        return std::forward<F>(access)(m_value);
    }

    template <class F>
    decltype(auto) with(F&& access) const
    {
        std::scoped_lock lock(m_mutex);
        return std::forward<F>(access)(m_value);
    }

    T copy() const
    {
        std::scoped_lock lock(m_mutex);
        return m_value;
    }

    // Takes the value out, leaving a default-constructed one.
    T take()
    {
        std::scoped_lock lock(m_mutex);
        return std::exchange(m_value, T {});
    }

    void set(T value)
    {
        std::scoped_lock lock(m_mutex);
        m_value = std::move(value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value {};
};

} // namespace qb
