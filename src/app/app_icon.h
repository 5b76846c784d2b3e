#pragma once

#include <cstdint>
#include <span>

namespace qb::app {

// The application icon, a 256 × 256 PNG built into the program (from
// packaging/icons/quillbox.png). Static storage.
std::span<const std::uint8_t> app_icon_png();

} // namespace qb::app
