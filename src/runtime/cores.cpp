#include "runtime/cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace qb::runtime {

unsigned usable_cores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        return std::max(1, CPU_COUNT(&allowed));
    // No mask to read (more cores than a cpu_set_t holds): every core.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace qb::runtime
