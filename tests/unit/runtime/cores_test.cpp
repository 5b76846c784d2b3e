#include "runtime/cores.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

namespace qb::runtime {
namespace {

// The count follows the affinity mask of the calling thread, as taskset sets
// it, not the machine's core count.
TEST(UsableCores, FollowTheAffinityMask)
{
    cpu_set_t original;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(original), &original), 0);
    int first = 0;
    while (!CPU_ISSET(first, &original))
        ++first;
    unsigned seen = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(::sched_setaffinity(0, sizeof(one), &one), 0);
        seen = usable_cores();
    }).join();
    EXPECT_EQ(seen, 1u);
    EXPECT_EQ(usable_cores(), static_cast<unsigned>(CPU_COUNT(&original)));
}

} // namespace
} // namespace qb::runtime
