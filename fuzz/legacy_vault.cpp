// A vault of the older layout restored to a folder, as the restore command
// does. Input: a first byte, then either (even) the vault file as is, or
// (odd) the ZIP archive inside a vault this target seals with cheap key
// costs, so that the archive's entries reach the restore.
//
// Beyond not crashing: nothing is written outside the restored folder, and a
// failed restore leaves nothing behind.
#include "vault_export/legacy_vault.h"
#include "fuzz_support.h"
#include "util/aes_gcm.h"
#include "util/json.h"
#include "vault_export/restore_archive.h"

#include <argon2.h>

#include <array>
#include <string>

using namespace qb::vault_export;
namespace fz = qb::fuzz;

namespace {

constexpr std::string_view password = "password";
constexpr std::string_view sealed_header
    = R"({"version":1,"algorithm":"AES-256-GCM","kdf":"Argon2id","kdf_m_cost":8,"kdf_t_cost":1,"kdf_p_cost":1,)"
      R"("content_type":"zip","created":"2023-04-05T06:07:08Z","app_version":"1.2.3","source_email":"a@example.org",)"
      R"("folders":["INBOX"]})";

void append_le(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string seal_vault(std::string_view zip)
{
    std::array<std::uint8_t, 32> salt {};
    std::array<std::uint8_t, qb::aes_gcm::nonce_size> nonce {};
    std::array<std::uint8_t, qb::aes_gcm::key_size> key {};
    if (argon2id_hash_raw(1, 8, 1, password.data(), password.size(), salt.data(), salt.size(), key.data(), key.size())
        != ARGON2_OK)
        fz::fail("argon2");
    std::vector<std::uint8_t> sealed(zip.size() + qb::aes_gcm::tag_size);
    auto plain = std::span(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size());
    if (!qb::aes_gcm::seal(key, nonce, plain, sealed, sealed_header).ok())
        fz::fail("seal");
    std::string file(legacy_magic);
    append_le(file, legacy_supported_version, 2);
    append_le(file, sealed_header.size(), 4);
    file += sealed_header;
    file.append(reinterpret_cast<const char*>(salt.data()), salt.size());
    file.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
    file.append(reinterpret_cast<const char*>(sealed.data()), sealed.size());
    return file;
}

// Key costs cheap enough for a fuzzing run, from the vault's description.
bool cheap_to_open(const std::filesystem::path& vault)
{
    auto info = read_vault_info(vault.string());
    if (!info.ok())
        return false;
    auto header = qb::parse_json(info->get<std::string>());
    if (!header.ok())
        fz::fail("the vault description is not JSON");
    return header->value("kdf_m_cost", 0u) <= 64 && header->value("kdf_t_cost", 0u) <= 2
        && header->value("kdf_p_cost", 0u) <= 2;
}

void check_scratch(const std::filesystem::path& scratch, const std::filesystem::path& vault,
    const std::filesystem::path& parent, const std::filesystem::path* restored)
{
    for (auto it = std::filesystem::recursive_directory_iterator(scratch);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const auto& path = it->path();
        // The notes folder stays, with no note left in it.
        if (path == vault || path == parent || path == scratch / "notes")
            continue;
        if (restored && (path == *restored || path.native().starts_with(restored->native() + "/")))
            continue;
        fz::fail("restore left \"" + path.string() + "\"");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    // The other layout (age, scrypt) has targets of its own.
    if ((data[0] & 1) == 0 && rest.starts_with("age"))
        return 0;
    auto scratch = fz::fresh_scratch();
    auto vault = scratch / "mail.qbvault";
    auto parent = scratch / "out";
    std::filesystem::create_directories(parent);
    fz::write_bytes(vault, (data[0] & 1) != 0 ? seal_vault(rest) : std::string(rest));

    if (!cheap_to_open(vault))
        return 0;
    qb::TemporaryNotes notes(scratch / "notes");
    auto restored
        = decrypt_vault_to_dir(vault, password, parent, notes, [](std::uint64_t, std::uint64_t, std::uint64_t) {});
    check_scratch(scratch, vault, parent, restored.ok() ? &restored->folder : nullptr);
    if (restored.ok())
        (void)decrypt_result_text(*restored);
    return 0;
}
