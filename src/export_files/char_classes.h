#pragma once

namespace qb::export_files {

// C0 and C1 control characters (U+0000 to U+001F, U+007F to U+009F).
constexpr bool is_control_character(char32_t scalar)
{
    return scalar <= 0x1F || (scalar >= 0x7F && scalar <= 0x9F);
}

} // namespace qb::export_files
