/*
 * Joins a step's name to its error's message and notes whether storage is full.
 */
#include "vault_export/io_context.h"

#include "util/disk.h"

#include <fmt/format.h>

namespace qb::vault_export {

IoContext io_context(std::string_view step, const Error& error)
{
    return { fmt::format("{}: {}", step, error.message), disk::is_storage_full(error) };
}

} // namespace qb::vault_export
