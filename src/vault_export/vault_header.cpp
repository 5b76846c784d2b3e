/*
 * Reads and writes the header record of a vault, and builds a matching record for an age vault
 * from constants and the file's modification time. One field table serves both directions: it ties
 * each JSON member to a struct field and to a small codec that checks the type and words the
 * error. Parsing goes through the strict JSON parser first, so the codecs see values that are
 * already well formed.
 */
#include "vault_export/vault_header.h"

#include "util/record.h"
#include "util/time.h"
#include "vault_export/detail/age_format.h"

#include <sys/stat.h>

#include <chrono>
#include <fmt/format.h>
#include <limits>

namespace qb::vault_export {

namespace {

constexpr std::uint16_t age_vault_header_version = 2;

// The header's refusals name their field ("field `version` out of range"),
// so each codec knows the field it reads. Duplicates are refused by the
// strict parser before these run.
template <class Unsigned>
struct HeaderNumber {
    using Value = Unsigned;
    std::string_view field;

    Result<Unsigned> read(const Json& value) const
    {
        // The value is compared as 64 bits before it is narrowed, so it cannot wrap. For a 16-bit
        // field 65535 passes and 65536 is out of range; a negative integer gets the same message,
        // while 1.5 or a string is an invalid type.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<Unsigned>::max())
            return static_cast<Unsigned>(value.get<std::uint64_t>());
        if (value.is_number_integer() || value.is_number_unsigned())
            return Error(fmt::format("field `{}` out of range", field));
        return Error(fmt::format("invalid type for field `{}`, expected an unsigned integer", field));
    }
    Json write(Unsigned value) const { return value; }
};

struct HeaderText {
    using Value = std::string;
    std::string_view field;

    Result<std::string> read(const Json& value) const
    {
        if (!value.is_string())
            return Error(fmt::format("invalid type for field `{}`, expected a string", field));
        return value.get<std::string>();
    }
    Json write(const std::string& value) const { return value; }
};

struct HeaderTexts {
    using Value = std::vector<std::string>;
    std::string_view field;

    Result<Value> read(const Json& value) const
    {
        if (!value.is_array())
            return Error(fmt::format("invalid type for field `{}`, expected a sequence", field));
        Value texts;
        // One item that is not a string refuses the whole field; an empty array is valid and gives
        // an empty list.
        for (const auto& item : value) {
            if (!item.is_string())
                return Error(fmt::format("invalid type in field `{}`, expected a string", field));
            texts.push_back(item.get<std::string>());
        }
        return texts;
    }
    Json write(const Value& texts) const { return texts; }
};

// Every field exactly once, in this order; other members are ignored.
constexpr record::Table header_fields { "VaultHeader", { .order = record::ReadRules::Order::table },
    record::field("version", &VaultHeader::version, HeaderNumber<std::uint16_t> { "version" }),
    record::field("algorithm", &VaultHeader::algorithm, HeaderText { "algorithm" }),
    record::field("kdf", &VaultHeader::kdf, HeaderText { "kdf" }),
    record::field("kdf_m_cost", &VaultHeader::kdf_m_cost, HeaderNumber<std::uint32_t> { "kdf_m_cost" }),
    record::field("kdf_t_cost", &VaultHeader::kdf_t_cost, HeaderNumber<std::uint32_t> { "kdf_t_cost" }),
    record::field("kdf_p_cost", &VaultHeader::kdf_p_cost, HeaderNumber<std::uint32_t> { "kdf_p_cost" }),
    record::field("content_type", &VaultHeader::content_type, HeaderText { "content_type" }),
    record::field("created", &VaultHeader::created, HeaderText { "created" }),
    record::field("app_version", &VaultHeader::app_version, HeaderText { "app_version" }),
    record::field("source_email", &VaultHeader::source_email, HeaderText { "source_email" }),
    record::field("folders", &VaultHeader::folders, HeaderTexts { "folders" }) };

// Gives an empty string when the file cannot be examined, so vault_file_info still returns a
// record.
std::string modification_time_text(const std::filesystem::path& vault)
{
    struct stat info { };
    if (::stat(vault.c_str(), &info) != 0)
        return {};
    using namespace std::chrono;
    // Seconds and nanoseconds are added first and then cast, because the system clock's tick may
    // be coarser than a nanosecond and the conversion is then not implicit. Any finer part is cut
    // off.
    auto when = system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(info.st_mtim.tv_sec) + nanoseconds(info.st_mtim.tv_nsec)));
    return time::rfc3339_utc_exact(when);
}

} // namespace

Result<VaultHeader> parse_vault_header(std::string_view json_text)
{
    // Text that is not valid JSON returns here with the parser's own error; the field messages
    // come from the table read that follows.
    auto parsed = QB_TRY(parse_json_strict(json_text));
    return header_fields.read(parsed);
}

Json vault_header_json(const VaultHeader& header)
{
    return header_fields.write(header);
}

VaultHeader vault_file_info(const std::filesystem::path& vault)
{
    // The cost numbers, app_version, source_email and folders are not set here and keep the
    // struct's defaults, so callers should not take them as facts about the vault.
    VaultHeader header;
    header.version = age_vault_header_version;
    header.algorithm = std::string(detail::age_version_line) + " (ChaCha20-Poly1305)";
    header.kdf = "scrypt";
    header.content_type = "tar.gz";
    // `created` is the file's last modification, so copying or touching the vault can change it.
    header.created = modification_time_text(vault);
    return header;
}

} // namespace qb::vault_export
