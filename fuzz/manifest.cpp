// An export's .manifest.json, which later runs and checks trust.
#include "export_files/manifest.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)qb::export_files::parse_manifest(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
