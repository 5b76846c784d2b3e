#pragma once

#include "util/unique_fd.h"

#include <memory>
#include <optional>

namespace qb::net {

struct CancellationState;

// Lets one thread end another thread's blocked socket calls at once: cancel()
// shuts down (shutdown(2), both directions) every socket watched now, and
// every socket watched afterwards is refused. A recv, send or connect blocked
// on such a socket returns at once; the owner then sees a broken stream.
// Copies share one state; a default-constructed one is never cancelled.
class Cancellation {
public:
    // While it lives, cancel() shuts its socket down. It keeps a duplicate of
    // the descriptor, so the number it shuts down can never belong to another
    // file, whenever the owner closes its own.
    class Watch {
    public:
        Watch() = default;
        Watch(Watch&& other) noexcept = default;
        Watch& operator=(Watch&& other) noexcept;
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        ~Watch();

    private:
        friend class Cancellation;
        void release();

        std::shared_ptr<CancellationState> m_state;
        UniqueFd m_duplicate;
    };

    // A cancellation that cancel() can trigger.
    static Cancellation create();
    Cancellation() = default;

    // Watches the socket `fd`; nothing once cancelled (the socket is then not
    // to be used). A never-cancelled cancellation hands out an empty watch.
    std::optional<Watch> watch(int fd) const;
    void cancel() const;
    bool cancelled() const;

private:
    std::shared_ptr<CancellationState> m_state;
};

} // namespace qb::net
