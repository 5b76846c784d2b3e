#include "keychain/detail/vault_file.h"

#include "util/file_io.h"
#include "util/record.h"
#include "util/utf8.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace qb::keychain::detail {

namespace {

constexpr unsigned vault_file_mode = 0600;

using record::field;
using record::Presence;

// Every field with its type, in the file's order; other members are ignored.
constexpr record::Table vault_fields { "Vault", { .order = record::ReadRules::Order::table, .name_fields = true },
    field("mode", &Vault::mode), field("salt", &Vault::salt),
    field("entries", &Vault::entries, record::map(encrypted_entry_fields)),
    field("kdf_version", &Vault::kdf_version, Presence::defaulted),
    field("device_secret", &Vault::device_secret, Presence::defaulted),
    field("keystore_owned", &Vault::keystore_owned, Presence::defaulted) };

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
    return encrypted_entry_fields.write(entry);
}

Result<EncryptedEntry> read_encrypted_entry(const Json& value)
{
    return encrypted_entry_fields.read(value);
}

std::string serialize_vault(const Vault& vault)
{
    return to_json_text_pretty(vault_fields.write(vault), 2);
}

Result<Vault> parse_vault(std::string_view text)
{
    // Strict: which of two repeated members wins must not decide what a
    // vault holds.
    auto json = QB_TRY(parse_json_strict(text));
    return vault_fields.read(json);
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
