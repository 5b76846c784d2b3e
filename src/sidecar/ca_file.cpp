#include "sidecar/ca_file.h"

#include "util/app_dirs.h"
#include "util/file_io.h"

#include <system_error>

// The collection is assembled into the read-only data at build time from
// QB_CA_COLLECTION_FILE (a CMake setting), so tests can build with their own.
__asm__(".pushsection .rodata\n"
        ".global qb_ca_collection_begin\n"
        "qb_ca_collection_begin:\n"
        ".incbin \"" QB_CA_COLLECTION_FILE "\"\n"
        ".global qb_ca_collection_end\n"
        "qb_ca_collection_end:\n"
        ".popsection\n");

extern "C" const char qb_ca_collection_begin[];
extern "C" const char qb_ca_collection_end[];

namespace qb::sidecar {

std::string_view held_ca_collection()
{
    return { qb_ca_collection_begin, static_cast<std::size_t>(qb_ca_collection_end - qb_ca_collection_begin) };
}

std::optional<std::filesystem::path> ensure_ca_file()
{
    auto folder = app_data_dir();
    // A relative folder means no home folder is known.
    if (folder.is_relative())
        return std::nullopt;
    auto file = folder / "cacert.pem";
    auto current = read_file(file, held_ca_collection().size() + 1);
    if (current.ok() && *current == held_ca_collection())
        return file;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return std::nullopt;
    if (!write_file_atomic(file, held_ca_collection()).ok())
        return std::nullopt;
    return file;
}

} // namespace qb::sidecar
