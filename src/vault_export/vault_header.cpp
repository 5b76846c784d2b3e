#include "vault_export/vault_header.h"

#include "util/time.h"
#include "vault_export/detail/age_format.h"

#include <sys/stat.h>

#include <chrono>
#include <fmt/format.h>
#include <limits>

namespace qb::vault_export {

namespace {

constexpr std::uint16_t age_vault_header_version = 2;

// Reads the members of one JSON object by name, each exactly once (duplicates
// are refused by the strict parser before this runs).
class HeaderFields {
public:
    explicit HeaderFields(const Json& object)
        : m_object(object)
    {
    }

    Result<const Json*> member(std::string_view name) const
    {
        auto found = m_object.find(std::string(name));
        if (found == m_object.end())
            return Error(fmt::format("missing field `{}`", name));
        return &*found;
    }

    template <class Unsigned>
    Result<Unsigned> number(std::string_view name) const
    {
        const Json* value = QB_TRY(member(name));
        if (value->is_number_unsigned() && value->get<std::uint64_t>() <= std::numeric_limits<Unsigned>::max())
            return static_cast<Unsigned>(value->get<std::uint64_t>());
        if (value->is_number_integer() || value->is_number_unsigned())
            return Error(fmt::format("field `{}` out of range", name));
        return Error(fmt::format("invalid type for field `{}`, expected an unsigned integer", name));
    }

    Result<std::string> text(std::string_view name) const
    {
        const Json* value = QB_TRY(member(name));
        if (!value->is_string())
            return Error(fmt::format("invalid type for field `{}`, expected a string", name));
        return value->get<std::string>();
    }

    Result<std::vector<std::string>> texts(std::string_view name) const
    {
        const Json* value = QB_TRY(member(name));
        if (!value->is_array())
            return Error(fmt::format("invalid type for field `{}`, expected a sequence", name));
        std::vector<std::string> out;
        for (const auto& item : *value) {
            if (!item.is_string())
                return Error(fmt::format("invalid type in field `{}`, expected a string", name));
            out.push_back(item.get<std::string>());
        }
        return out;
    }

private:
    const Json& m_object;
};

std::string modification_time_text(const std::filesystem::path& vault)
{
    struct stat info { };
    if (::stat(vault.c_str(), &info) != 0)
        return {};
    using namespace std::chrono;
    auto when = system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(info.st_mtim.tv_sec) + nanoseconds(info.st_mtim.tv_nsec)));
    return time::rfc3339_utc_exact(when);
}

} // namespace

Result<VaultHeader> parse_vault_header(std::string_view json_text)
{
    auto parsed = QB_TRY(parse_json_strict(json_text));
    if (!parsed.is_object())
        return Error("invalid type: expected struct VaultHeader");
    HeaderFields fields(parsed);
    VaultHeader header;
    header.version = QB_TRY(fields.number<std::uint16_t>("version"));
    header.algorithm = QB_TRY(fields.text("algorithm"));
    header.kdf = QB_TRY(fields.text("kdf"));
    header.kdf_m_cost = QB_TRY(fields.number<std::uint32_t>("kdf_m_cost"));
    header.kdf_t_cost = QB_TRY(fields.number<std::uint32_t>("kdf_t_cost"));
    header.kdf_p_cost = QB_TRY(fields.number<std::uint32_t>("kdf_p_cost"));
    header.content_type = QB_TRY(fields.text("content_type"));
    header.created = QB_TRY(fields.text("created"));
    header.app_version = QB_TRY(fields.text("app_version"));
    header.source_email = QB_TRY(fields.text("source_email"));
    header.folders = QB_TRY(fields.texts("folders"));
    return header;
}

Json vault_header_json(const VaultHeader& header)
{
    Json out = Json::object();
    out["version"] = header.version;
    out["algorithm"] = header.algorithm;
    out["kdf"] = header.kdf;
    out["kdf_m_cost"] = header.kdf_m_cost;
    out["kdf_t_cost"] = header.kdf_t_cost;
    out["kdf_p_cost"] = header.kdf_p_cost;
    out["content_type"] = header.content_type;
    out["created"] = header.created;
    out["app_version"] = header.app_version;
    out["source_email"] = header.source_email;
    out["folders"] = header.folders;
    return out;
}

VaultHeader vault_file_info(const std::filesystem::path& vault)
{
    VaultHeader header;
    header.version = age_vault_header_version;
    header.algorithm = std::string(detail::age_version_line) + " (ChaCha20-Poly1305)";
    header.kdf = "scrypt";
    header.content_type = "tar.gz";
    header.created = modification_time_text(vault);
    return header;
}

} // namespace qb::vault_export
