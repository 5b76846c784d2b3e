// The strict JSON reader of command arguments and of the files the
// application trusts (duplicate keys, number ranges, trailing text).
#include "util/json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto value = qb::parse_json_strict(text); value.ok())
        (void)qb::to_json_text(*value);
    return 0;
}
