#include "net/cancellation.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace qb::net {

// The watched descriptors are shut down and removed under one lock, so a
// watch that goes away is never shut down afterwards.
struct CancellationState {
    std::mutex mutex;
    bool cancelled = false;
    std::vector<int> watched;
};

Cancellation Cancellation::create()
{
    Cancellation made;
    made.m_state = std::make_shared<CancellationState>();
    return made;
}

std::optional<Cancellation::Watch> Cancellation::watch(int fd) const
{
    if (!m_state)
        return Watch {};
    std::scoped_lock lock(m_state->mutex);
    if (m_state->cancelled)
        return std::nullopt;
    Watch made;
    made.m_duplicate = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    // Without a descriptor to spare the socket stays unwatched: a stop then
    // waits for its time-out, as before.
    if (!made.m_duplicate.valid())
        return Watch {};
    m_state->watched.push_back(made.m_duplicate.get());
    made.m_state = m_state;
    return made;
}

void Cancellation::cancel() const
{
    if (!m_state)
        return;
    std::scoped_lock lock(m_state->mutex);
    m_state->cancelled = true;
    for (int fd : m_state->watched)
        ::shutdown(fd, SHUT_RDWR);
}

bool Cancellation::cancelled() const
{
    if (!m_state)
        return false;
    std::scoped_lock lock(m_state->mutex);
    return m_state->cancelled;
}

Cancellation::Watch& Cancellation::Watch::operator=(Watch&& other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
        m_duplicate = std::move(other.m_duplicate);
    }
    return *this;
}

Cancellation::Watch::~Watch()
{
    release();
}

void Cancellation::Watch::release()
{
    if (!m_state)
        return;
    {
        std::scoped_lock lock(m_state->mutex);
        std::erase(m_state->watched, m_duplicate.get());
    }
    m_state.reset();
    m_duplicate.reset();
}

} // namespace qb::net
