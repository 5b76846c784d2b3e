// The ZIP archive inside an older vault, read as its restore and check do:
// every entry's name, declared size and data, and the path it is restored to.
#include "vault_export/detail/zip_reader.h"
#include "vault_export/entry_paths.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace qb::vault_export;
using namespace qb::vault_export::detail;

namespace {

// The restore path is relative and has only normal parts.
bool contained(std::string_view path)
{
    if (path.empty() || path.front() == '/')
        return path.empty();
    std::size_t start = 0;
    for (;;) {
        auto slash = path.find('/', start);
        auto part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto zip = ZipArchiveReader::open({ data, size });
    if (!zip.ok())
        return 0;
    std::array<std::uint8_t, 8192> buffer;
    for (std::uint64_t index = 0; index < (*zip)->entry_count() && index < 4096; ++index) {
        auto name = (*zip)->name(index);
        (void)is_folder_entry_name(name);
        if (!contained(legacy_entry_path(name)))
            __builtin_trap();
        (void)(*zip)->declared_size(index);
        auto entry = (*zip)->open_entry(index);
        if (!entry.ok())
            continue;
        // A small archive may inflate to a great deal; the output is bounded.
        std::size_t total = 0;
        while (total < (std::size_t { 16 } << 20)) {
            auto read = (*entry)->read(buffer);
            if (!read.ok() || *read == 0)
                break;
            total += *read;
        }
    }
    return 0;
}
