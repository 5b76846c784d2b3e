#pragma once

#include "runtime/thread_pool.h"
#include "util/result.h"

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <type_traits>

namespace qb::runtime {

// The outcome of a job started with spawn_on. join() waits and yields the
// job's value, or an Error holding the text of an exception that escaped it
// (callers wrap that text, e.g. "Thread error: {}").
template <class T>
class JoinHandle {
public:
    explicit JoinHandle(std::future<Result<T>> future)
        : m_future(std::move(future))
    {
    }

    Result<T> join() { return m_future.get(); }

    // True when the job has finished within `timeout`.
    template <class Rep, class Period>
    bool wait_for(std::chrono::duration<Rep, Period> timeout) const
    {
        return m_future.wait_for(timeout) == std::future_status::ready;
    }

private:
    std::future<Result<T>> m_future;
};

template <class F>
auto spawn_on(ThreadPool& pool, F&& job) -> JoinHandle<std::invoke_result_t<std::decay_t<F>>>
{
    using T = std::invoke_result_t<std::decay_t<F>>;
    // An escaping exception becomes its text on the job's own thread, so only
    // values cross threads. shared_ptr: std::function needs a copyable
    // callable, the task is move-only.
    auto task = std::make_shared<std::packaged_task<Result<T>()>>([job = std::forward<F>(job)]() mutable -> Result<T> {
        try {
            if constexpr (std::is_void_v<T>) {
                job();
                return {};
            } else {
                return job();
            }
        } catch (const std::exception& error) {
            return Error(error.what());
        } catch (...) {
            return Error("unknown exception");
        }
    });
    auto future = task->get_future();
    pool.spawn([task] { (*task)(); });
    return JoinHandle<T>(std::move(future));
}

// Runs `job` on the blocking pool and waits for it.
template <class F>
auto run_blocking(F&& job)
{
    return spawn_on(blocking(), std::forward<F>(job)).join();
}

} // namespace qb::runtime
