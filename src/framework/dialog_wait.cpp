/*
 * Lets a worker thread put a question to the user: each function posts a job that opens a dialog
 * on the main thread, then blocks on a future until the dialog's callback fills it. Called on the
 * main thread it would block the very thread that has to run the job.
 */
#include "framework/dialog_wait.h"

#include <future>
#include <memory>

namespace qb::framework {

namespace {

// Posts `show(done)` to the main thread and waits for `done`'s value; a job
// dropped by a closing loop breaks the promise, read as `fallback`.
template <class T, class Show>
T wait_on_main(Backend& backend, T fallback, Show show)
{
    // Shared because the job becomes a std::function, which must be copyable, and a promise is
    // not.
    auto promise = std::make_shared<std::promise<T>>();
    auto answer = promise->get_future();
    bool posted = backend.post([promise, show = std::move(show)]() mutable {
        show([promise](T value) { promise->set_value(std::move(value)); });
    });
    // A refused job will not call back, so waiting would not end.
    if (!posted)
        return fallback;
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return fallback;
    }
}

} // namespace

std::optional<std::vector<std::string>> wait_for_open_dialog(
    Backend& backend, std::string_view label, OpenDialog dialog)
{
    using Chosen = std::optional<std::vector<std::string>>;
    return wait_on_main<Chosen>(
        backend, std::nullopt, [&backend, label = std::string(label), dialog = std::move(dialog)](auto done) mutable {
            // Without dialogs `done` must still be called, or the worker would keep waiting.
            if (auto* dialogs = backend.dialogs())
                dialogs->open(label, std::move(dialog), std::move(done));
            else
                done(std::nullopt);
        });
}

std::optional<std::string> wait_for_save_dialog(Backend& backend, std::string_view label, SaveDialog dialog)
{
    using Chosen = std::optional<std::string>;
    return wait_on_main<Chosen>(
        backend, std::nullopt, [&backend, label = std::string(label), dialog = std::move(dialog)](auto done) mutable {
            if (auto* dialogs = backend.dialogs())
                dialogs->save(label, std::move(dialog), std::move(done));
            else
                done(std::nullopt);
        });
}

bool wait_for_message_dialog(Backend& backend, std::string_view label, MessageDialog dialog)
{
    // False covers a declined dialog, a refused job and a backend without dialogs; the caller
    // cannot tell them apart.
    return wait_on_main<bool>(
        backend, false, [&backend, label = std::string(label), dialog = std::move(dialog)](auto done) mutable {
            if (auto* dialogs = backend.dialogs())
                dialogs->message(label, std::move(dialog), std::move(done));
            else
                done(false);
        });
}

} // namespace qb::framework
