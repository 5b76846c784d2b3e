// A ZIP the explorer is asked to unpack: whatever the archive holds, nothing
// lands outside the new folder, no link is made, and a failed run leaves no
// folder behind.
#include "vault_export/unpack_zip.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace fs = std::filesystem;
using namespace qb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto scratch = fs::canonical(fuzz::fresh_scratch());
    auto zip = scratch / "in.zip";
    fuzz::write_bytes(zip, { reinterpret_cast<const char*>(data), size });
    // A small archive may declare a great deal: the budget bounds the run.
    auto budget = [](const fs::path&) { return vault_export::SpaceBudget { 8 << 20, false }; };
    auto folder = vault_export::unpack_zip_blocking(zip.string(), {}, { scratch.string() }, budget);
    for (const auto& entry : fs::directory_iterator(scratch)) {
        if (entry.path() != zip && !(folder.ok() && entry.path() == *folder))
            fuzz::fail("left outside the new folder: " + entry.path().string());
    }
    if (!folder.ok())
        return 0;
    if (folder->parent_path() != scratch)
        fuzz::fail("unpacked elsewhere: " + folder->string());
    for (const auto& entry : fs::recursive_directory_iterator(*folder)) {
        if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory()))
            fuzz::fail("not a plain file or folder: " + entry.path().string());
    }
    return 0;
}
