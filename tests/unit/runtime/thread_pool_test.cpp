#include "runtime/join_handle.h"
#include "runtime/timer.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>

using namespace qb;
using namespace std::chrono_literals;

TEST(ThreadPool, BlockingJobsNeverStarveEachOther)
{
    runtime::ThreadPool pool("test", 64, 1s);
    // Every job waits for all the others: this only finishes when each got a thread.
    constexpr int jobs = 32;
    std::latch all_started(jobs);
    std::atomic<int> finished = 0;
    for (int i = 0; i < jobs; ++i) {
        pool.spawn([&] {
            all_started.arrive_and_wait();
            ++finished;
        });
    }
    pool.wait_idle();
    EXPECT_EQ(finished, jobs);
}

TEST(ThreadPool, JoinTurnsAnEscapedExceptionIntoItsText)
{
    auto value = runtime::run_blocking([] { return 42; });
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value, 42);
    auto failed = runtime::run_blocking([]() -> int { throw std::runtime_error("disk on fire"); });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "disk on fire");
}

TEST(Timer, FiresOnceUnlessCancelled)
{
    std::atomic<int> fired = 0;
    auto kept = runtime::Timer::start(10ms, [&] { ++fired; });
    {
        // Dropped long before its time, however slow the machine.
        auto dropped = runtime::Timer::start(test::wait_limit, [&] { fired += 100; });
    }
    ASSERT_TRUE(test::eventually([&] { return fired > 0; }));
    // Both timers' jobs have ended: the dropped one without firing.
    runtime::tasks().wait_idle();
    EXPECT_EQ(fired, 1);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(runtime::sleep_for(10s, stop.get_token()));
}
