#pragma once

#include "util/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qb {

// SHA-256 (FIPS 180-4) of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// The same of a whole file, read in pieces (constant memory). The error is
// the system's text alone, with its errno.
Result<std::string> sha256_hex_of_file(const std::filesystem::path& path);

} // namespace qb
