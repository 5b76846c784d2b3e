#pragma once

namespace qb::local_export {

// C0 and C1 control characters (U+0000 to U+001F, U+007F to U+009F).
constexpr bool is_control_character(char32_t scalar)
{
    return scalar <= 0x1F || (scalar >= 0x7F && scalar <= 0x9F);
}

// The Unicode White_Space property.
constexpr bool is_white_space(char32_t scalar)
{
    return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x20 || scalar == 0x85 || scalar == 0xA0 || scalar == 0x1680
        || (scalar >= 0x2000 && scalar <= 0x200A) || scalar == 0x2028 || scalar == 0x2029 || scalar == 0x202F
        || scalar == 0x205F || scalar == 0x3000;
}

} // namespace qb::local_export
