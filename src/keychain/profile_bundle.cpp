/*
 * Moves profiles and vault secrets between machines as one password-sealed JSON text. Export
 * derives a key from the password and a new salt, seals the profile text, then decrypts the
 * vault's entries and seals them as a second part. Import derives the same key from the stored
 * salt, opens both parts and seals each secret again under this machine's device key. Both hold
 * the vault lock from start to end, while reading a bundle file touches no vault state. Plaintext
 * passes through local strings that are wiped once sealed or parsed, which decides the order of
 * several steps.
 */
#include "keychain/profile_bundle.h"

#include "keychain/detail/command_body.h"
#include "keychain/detail/device_key.h"
#include "keychain/detail/vault_crypto.h"
#include "keychain/detail/vault_file.h"
#include "keychain/password_policy.h"
#include "util/file_io.h"
#include "util/record.h"
#include "util/utf8.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace qb::keychain {

using namespace detail;

namespace {

// Import accepts exactly this version, so raising it makes bundles exported earlier unreadable.
constexpr std::uint32_t bundle_version = 2;
constexpr std::string_view bundle_extension = "quillbox";
constexpr std::uint64_t bundle_max_bytes = 5 * 1024 * 1024;

// The salt is stored in the open because import needs it to derive the key; one key seals both
// parts.
struct ExportBundle {
    std::uint32_t version = 0;
    std::string salt;
    EncryptedEntry profiles;
    EncryptedEntry credentials;
};

// Compares without regard to ASCII case and independent of the locale. The extra 1 is the dot:
// "a.QuillBox" yields ".QuillBox", 9 characters against 8. A file named just ".quillbox" has no
// extension for std::filesystem and is refused.
bool has_bundle_extension(const std::filesystem::path& path)
{
    auto extension = path.filename().extension().string();
    if (extension.size() != bundle_extension.size() + 1)
        return false;
    for (std::size_t i = 0; i < bundle_extension.size(); ++i) {
        char c = extension[i + 1];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != bundle_extension[i])
            return false;
    }
    return true;
}

constexpr record::Table bundle_fields { "ExportBundle", { .order = record::ReadRules::Order::table },
    record::field("version", &ExportBundle::version), record::field("salt", &ExportBundle::salt),
    record::field("profiles", &ExportBundle::profiles, encrypted_entry_fields),
    record::field("credentials", &ExportBundle::credentials, encrypted_entry_fields) };

Result<ExportBundle> read_export_bundle(std::string_view text)
{
    auto json = QB_TRY(parse_json_strict(text));
    return bundle_fields.read(json);
}

std::string serialize_bundle(const ExportBundle& bundle)
{
    return to_json_text_pretty(bundle_fields.write(bundle), 2);
}

// Every entry of the vault that opens with the key, as a compact JSON object
// of entry name to secret.
std::string credentials_text(const Vault& vault, const VaultKey& key)
{
    Json credentials = Json::object();
    for (const auto& [name, entry] : vault.entries) {
        if (auto secret = decrypt_entry(key, entry); secret.ok()) {
            credentials[name] = *secret;
            wipe(*secret);
        }
    }
    return to_json_text(credentials);
}

// Fails as a whole on the first value that is not a string, so an import never takes over part of
// a credentials object. The error names the entry but not its value.
Result<std::map<std::string, std::string>> read_credentials(std::string_view text)
{
    auto json = parse_json(text);
    // The parser's own message may quote the text, that is, a secret.
    if (!json.ok())
        return Error("Invalid credentials data: not valid JSON");
    if (!json->is_object())
        return Error("Invalid credentials data: expected an object");
    std::map<std::string, std::string> credentials;
    for (const auto& [name, secret] : json->items()) {
        if (!secret.is_string())
            return Error("Invalid credentials data: the value of `" + name + "` is not a string");
        credentials[name] = secret.get<std::string>();
    }
    return credentials;
}

// Gives one message for whatever decryption failure occurs, since a wrong password and altered
// data both end here.
Result<std::string> open_bundle_part(const VaultKey& key, const EncryptedEntry& part)
{
    auto text = decrypt_entry(key, part);
    if (!text.ok())
        return Error("Wrong password or corrupted file.");
    return std::move(*text);
}

Result<Json> export_blocking(VaultState& state, const std::string& profiles_json, const std::string& password)
{
    auto lock = QB_TRY(state.lock());
    ExportBundle bundle { bundle_version, new_salt(), {}, {} };
    auto bundle_key = QB_TRY(derive_vault_key(password, bundle.salt));
    bundle.profiles = QB_TRY(encrypt_entry(bundle_key, profiles_json));

    auto vault = QB_TRY(load_vault(state.data_dir()));
    // In this mode the vault's key depends on a password this call does not receive, so the export
    // ends before asking for the key.
    if (vault.mode == mode_master)
        return Error("Master-password vaults require the master password for export.");
    auto vault_key = QB_TRY(vault_read_key(state, vault));
    auto credentials = credentials_text(vault, vault_key);
    // The result is kept unchecked until the plaintext is wiped; QB_TRY here would return on
    // failure and skip the wipe.
    auto sealed = encrypt_entry(bundle_key, credentials);
    wipe(credentials);
    bundle.credentials = QB_TRY(std::move(sealed));
    return Json(serialize_bundle(bundle));
}

// Opens and parses both parts before the vault is loaded, so a wrong password or a malformed
// bundle ends the import without touching it. The profile text is handed back as it was sealed,
// without being parsed.
Result<Json> import_blocking(VaultState& state, const std::string& bundle_json, const std::string& password)
{
    auto lock = QB_TRY(state.lock());
    auto bundle = read_export_bundle(bundle_json);
    if (!bundle.ok())
        return Error("Invalid export file.");
    // Reached only when all fields could be read; a bundle of another shape has already failed
    // with the general message above.
    if (bundle->version != bundle_version)
        return Error(
            fmt::format("Unsupported export version: {}. Please re-export from the latest app.", bundle->version));
    auto bundle_key = QB_TRY(derive_vault_key(password, bundle->salt));
    auto profiles = QB_TRY(open_bundle_part(bundle_key, bundle->profiles));
    auto credentials_json = QB_TRY(open_bundle_part(bundle_key, bundle->credentials));
    // The parse result is checked after the wipe, so the decrypted text is cleared when parsing
    // fails as well.
    auto credentials = read_credentials(credentials_json);
    wipe(credentials_json);
    if (!credentials.ok())
        return credentials.error();

    auto vault = QB_TRY(load_vault(state.data_dir()));
    // Set before resolve_vault_key, which is handed this vault and so sees it in device mode.
    vault.mode = mode_device;
    vault.kdf_version = current_kdf_version;
    auto device_key = QB_TRY(resolve_vault_key(state, vault));
    for (auto& [name, secret] : *credentials) {
        // Every entry name is "<profile id>_<key>"; anything else is no entry.
        if (name.find('_') == std::string::npos)
            continue;
        auto sealed = encrypt_entry(device_key, secret);
        wipe(secret);
        // Replaces an entry of the same name. Only the copy in memory changes, so a failure at a
        // later secret leaves the vault file as it was.
        vault.entries[name] = QB_TRY(std::move(sealed));
    }
    QB_TRY(write_vault(state.data_dir(), vault));
    return Json(std::move(profiles));
}

} // namespace

Result<Json> read_profile_bundle(const std::string& path)
{
    return run_command_body([&]() -> Result<Json> {
        const Error not_a_bundle("Not an exported profile file (.quillbox).");
        if (!has_bundle_extension(path))
            return not_a_bundle;
        // Checked before opening: opening a FIFO or a device could block or
        // have effects.
        struct stat info { };
        // stat follows symbolic links, so a link to a regular file is accepted and judged by its
        // target.
        if (::stat(path.c_str(), &info) != 0)
            return Error("Could not read the file: " + errno_error(path, errno).message);
        if (!S_ISREG(info.st_mode))
            return not_a_bundle;
        // The limit goes to the read itself, so it holds even if the file grows after the stat;
        // exceeding it comes back as EFBIG.
        auto content = read_file(path, bundle_max_bytes);
        if (!content.ok()) {
            if (content.error().sys_errno == EFBIG)
                return Error("The file is too large for a profile export (limit 5 MB).");
            return Error("Could not read the file: " + content.error().message);
        }
        if (!utf8::is_valid(*content))
            return Error("Not an exported profile file (no text).");
        return Json(std::move(*content));
    });
}

Result<Json> export_profiles(VaultState& state, const std::string& profiles_json, const std::string& password)
{
    // Checked first, so a short password is refused before the lock is taken or a key derived.
    // Import has no such check: there the password only has to open the bundle.
    QB_TRY(check_password_length(password));
    return run_command_body([&] { return export_blocking(state, profiles_json, password); });
}

Result<Json> import_profiles(VaultState& state, const std::string& bundle_json, const std::string& password)
{
    return run_command_body([&] { return import_blocking(state, bundle_json, password); });
}

} // namespace qb::keychain
