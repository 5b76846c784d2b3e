#include "keychain/detail/vault_file.h"

#include "util/file_io.h"
#include "util/utf8.h"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>
#include <vector>

namespace qb::keychain::detail {

namespace {

constexpr unsigned vault_file_mode = 0600;

Result<std::string> read_string(const Json& object, const char* name)
{
    auto found = object.find(name);
    if (found == object.end() || !found->is_string())
        return Error(fmt::format("`{}` is missing or not a string", name));
    return found->get<std::string>();
}

Result<std::string> read_optional_string(const Json& object, const char* name)
{
    if (!object.contains(name))
        return std::string();
    return read_string(object, name);
}

Result<std::uint32_t> read_optional_u32(const Json& object, const char* name)
{
    auto found = object.find(name);
    if (found == object.end())
        return std::uint32_t { 0 };
    if (!found->is_number_unsigned() || found->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        return Error(fmt::format("`{}` is not an unsigned 32-bit number", name));
    return found->get<std::uint32_t>();
}

Result<bool> read_optional_bool(const Json& object, const char* name)
{
    auto found = object.find(name);
    if (found == object.end())
        return false;
    if (!found->is_boolean())
        return Error(fmt::format("`{}` is not a boolean", name));
    return found->get<bool>();
}

Result<std::map<std::string, EncryptedEntry>> read_entries(const Json& object)
{
    auto found = object.find("entries");
    if (found == object.end() || !found->is_object())
        return Error("`entries` is missing or not an object");
    std::map<std::string, EncryptedEntry> entries;
    for (const auto& [name, value] : found->items())
        entries.emplace(name, QB_TRY(read_encrypted_entry(value)));
    return entries;
}

} // namespace

std::filesystem::path vault_path(const std::filesystem::path& data_dir)
{
    std::error_code ignored;
    std::filesystem::create_directories(data_dir, ignored);
    return data_dir / vault_file_name;
}

std::filesystem::path vault_companion_path(const std::filesystem::path& data_dir, std::string_view suffix)
{
    auto path = data_dir / vault_file_name;
    path += suffix;
    return path;
}

Json encrypted_entry_json(const EncryptedEntry& entry)
{
    Json object = Json::object();
    object["nonce"] = entry.nonce;
    object["data"] = entry.data;
    return object;
}

Result<EncryptedEntry> read_encrypted_entry(const Json& value)
{
    if (!value.is_object())
        return Error("entry is not an object");
    auto nonce = QB_TRY(read_string(value, "nonce"));
    auto data = QB_TRY(read_string(value, "data"));
    return EncryptedEntry { std::move(nonce), std::move(data) };
}

std::string serialize_vault(const Vault& vault)
{
    Json entries = Json::object();
    for (const auto& [name, entry] : vault.entries)
        entries[name] = encrypted_entry_json(entry);
    Json object = Json::object();
    object["mode"] = vault.mode;
    object["salt"] = vault.salt;
    object["entries"] = std::move(entries);
    object["kdf_version"] = vault.kdf_version;
    object["device_secret"] = vault.device_secret;
    object["keystore_owned"] = vault.keystore_owned;
    return to_json_text_pretty(object, 2);
}

Result<Vault> parse_vault(std::string_view text)
{
    // Strict: which of two repeated members wins must not decide what a
    // vault holds.
    auto json = QB_TRY(parse_json_strict(text));
    if (!json.is_object())
        return Error("not an object");
    Vault vault;
    vault.mode = QB_TRY(read_string(json, "mode"));
    vault.salt = QB_TRY(read_string(json, "salt"));
    vault.entries = QB_TRY(read_entries(json));
    vault.kdf_version = QB_TRY(read_optional_u32(json, "kdf_version"));
    vault.device_secret = QB_TRY(read_optional_string(json, "device_secret"));
    vault.keystore_owned = QB_TRY(read_optional_bool(json, "keystore_owned"));
    return vault;
}

Result<Vault> load_vault(const std::filesystem::path& data_dir)
{
    auto path = vault_path(data_dir);
    auto text = read_file(path);
    if (!text.ok()) {
        if (text.error().sys_errno == ENOENT)
            return Vault {};
        return Error("Failed to read the credential vault: " + text.error().message);
    }
    if (!utf8::is_valid(*text))
        return Error("Failed to read the credential vault: stream did not contain valid UTF-8");
    auto vault = parse_vault(*text);
    if (!vault.ok()) {
        // Moved aside so that the next command starts from an empty vault;
        // the parser's message may quote the file and is not reported.
        auto bad = vault_companion_path(data_dir, ".bad");
        std::rename(path.c_str(), bad.c_str());
        return Error("VAULT_UNAVAILABLE:damaged");
    }
    return vault;
}

namespace {

bool is_lower_hex(std::string_view text)
{
    return std::all_of(
        text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Temporary files of writes that were interrupted: "vault.enc.tmp" of older
// versions and "vault.enc.tmp-<12 hex digits>" of write_file_atomic. Writes
// of this process are serialised by the vault lock; a write of another
// process whose file is removed here fails, it never mixes two vaults.
void remove_stale_temporaries(const std::filesystem::path& data_dir)
{
    auto prefix = vault_companion_path(data_dir, ".tmp").filename().native();
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator it(data_dir, error), end; !error && it != end; it.increment(error)) {
        auto name = it->path().filename().native();
        if (name == prefix
            || (name.size() == prefix.size() + 13 && name.starts_with(prefix + "-")
                && is_lower_hex(std::string_view(name).substr(prefix.size() + 1))))
            stale.push_back(it->path());
    }
    for (const auto& path : stale)
        ::unlink(path.c_str());
}

} // namespace

Result<void> write_vault(const std::filesystem::path& data_dir, const Vault& vault)
{
    auto path = vault_path(data_dir);
    remove_stale_temporaries(data_dir);
    // Once renamed the new vault is in place; a failed fsync of the folder
    // afterwards does not make the write a failure (write_file_atomic).
    auto written = write_file_atomic(path, serialize_vault(vault), vault_file_mode);
    if (!written.ok())
        return Error("Failed to write vault: " + written.error().message);
    return {};
}

} // namespace qb::keychain::detail
