#pragma once

namespace qb::runtime {

// The cores this process may run on (its affinity mask, as taskset or a
// container leaves it), at least 1. Work that keeps every core busy starts
// this many threads: more would only take turns on the same cores.
unsigned usable_cores();

} // namespace qb::runtime
