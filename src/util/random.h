#pragma once

#include <cstdint>
#include <span>

namespace qb {

// Fills `out` from the system's secure random source. Without one no key,
// token or unpredictable name can be made, and there is nothing sound to fall
// back to: the process ends.
void fill_random(std::span<std::uint8_t> out);

} // namespace qb
