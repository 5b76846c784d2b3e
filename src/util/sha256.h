#pragma once

#include "util/result.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace qb {

// SHA-256 (FIPS 180-4) of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// SHA-256 of bytes that arrive in pieces.
class Sha256Stream {
public:
    Sha256Stream();
    void update(std::string_view bytes);
    // The digest of everything given, as sha256_hex gives it; once.
    std::string finish_hex();

private:
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> m_context;
};

// The same of a whole file, read in pieces (constant memory). The error is
// the system's text alone, with its errno.
Result<std::string> sha256_hex_of_file(const std::filesystem::path& path);

} // namespace qb
