#pragma once

#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qb::vault_export {

// The description of a vault: stored as JSON in vaults of the older layout,
// synthesised from the file for age vaults.
struct VaultHeader {
    std::uint16_t version = 0;
    std::string algorithm;
    std::string kdf;
    std::uint32_t kdf_m_cost = 0;
    std::uint32_t kdf_t_cost = 0;
    std::uint32_t kdf_p_cost = 0;
    std::string content_type;
    std::string created;
    std::string app_version;
    std::string source_email;
    std::vector<std::string> folders;
};

// Every field exactly once with its type and range; other members are
// ignored. Errors name the field ("missing field `folders`").
Result<VaultHeader> parse_vault_header(std::string_view json_text);

// The members in field order, `version` first and `folders` last.
Json vault_header_json(const VaultHeader& header);

// The header an age vault reports: version 2, the age label, scrypt, zero
// costs, "tar.gz", and the file's modification time (RFC 3339, UTC) as
// `created`, empty when it cannot be read.
VaultHeader vault_file_info(const std::filesystem::path& vault);

} // namespace qb::vault_export
