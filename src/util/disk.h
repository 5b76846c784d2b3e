#pragma once

#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qb::disk {

// True for the names of files a mail export writes and the explorer shows:
// ".eml", ".mbox", ".json", ".txt", ".uidvalidity" (after full lower-casing),
// or exactly ".backup_info".
bool is_explorer_file(std::string_view name);

// Free bytes for unprivileged users on the volume holding `path`, walking up
// to the nearest existing ancestor; nullopt when unknown or 0.
std::optional<std::uint64_t> free_space_bytes(const std::filesystem::path& path);

// ENOSPC or EDQUOT.
bool is_storage_full(const Error& failure);

// "DISK_FULL:<path>|<free bytes>" (0 when the free space is unknown), with
// the cause storage_full.
Error disk_full_error(const std::filesystem::path& path);

// disk_full_error(path) for a full volume, else "WRITE_FAILED".
Error map_write_error(const std::filesystem::path& path, const Error& failure);

} // namespace qb::disk
