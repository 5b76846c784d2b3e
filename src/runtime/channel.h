#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace qb::runtime {

// A bounded multi-producer channel. send() waits while the channel is full,
// which holds fast producers back; receive() waits while it is empty and
// yields nullopt once it is closed and drained.
template <class T>
class Channel {
public:
    explicit Channel(std::size_t capacity)
        : m_capacity(capacity)
    {
    }

    // False when the channel was closed (the value is dropped).
    bool send(T value)
    {
        std::unique_lock lock(m_mutex);
        m_not_full.wait(lock, [this] { return m_closed || m_items.size() < m_capacity; });
        if (m_closed)
            return false;
        m_items.push_back(std::move(value));
        m_not_empty.notify_one();
        return true;
    }

    std::optional<T> receive()
    {
        std::unique_lock lock(m_mutex);
        m_not_empty.wait(lock, [this] { return m_closed || !m_items.empty(); });
        return take_front();
    }

    // As receive(), but gives up after `timeout` (nullopt; check closed()).
    template <class Rep, class Period>
    std::optional<T> receive_for(std::chrono::duration<Rep, Period> timeout)
    {
        std::unique_lock lock(m_mutex);
        m_not_empty.wait_for(lock, timeout, [this] { return m_closed || !m_items.empty(); });
        return take_front();
    }

    // Wakes every waiter; values already queued can still be received.
    void close()
    {
        std::scoped_lock lock(m_mutex);
        m_closed = true;
        m_not_full.notify_all();
        m_not_empty.notify_all();
    }

    bool closed() const
    {
        std::scoped_lock lock(m_mutex);
        return m_closed && m_items.empty();
    }

    std::size_t size() const
    {
        std::scoped_lock lock(m_mutex);
        return m_items.size();
    }

private:
    std::optional<T> take_front()
    {
        if (m_items.empty())
            return std::nullopt;
        T value = std::move(m_items.front());
        m_items.pop_front();
        m_not_full.notify_one();
        return value;
    }

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_not_full;
    std::condition_variable m_not_empty;
    std::deque<T> m_items;
    bool m_closed = false;
};

} // namespace qb::runtime
