/*
 * Reads vaults in the older layout from front to back: prefix, salt, nonce, then ciphertext, each
 * read starting where the last one stopped, so the calls must keep the file's order. The password
 * and the header's costs give the key, which opens the ciphertext together with the header's raw
 * bytes. Describing a vault stops after the prefix and needs no password.
 */
#include "vault_export/legacy_vault.h"

#include "util/aes_gcm.h"
#include "vault_export/detail/file_source.h"
#include "vault_export/vault_writer.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <sys/stat.h>

#include <array>
#include <fmt/format.h>
#include <memory>
#include <new>

namespace qb::vault_export {

namespace {

using detail::ByteSource;
using detail::FileSource;

constexpr std::size_t salt_size = 32;
constexpr std::size_t nonce_size = aes_gcm::nonce_size;
constexpr std::size_t key_size = aes_gcm::key_size;
// Upper bounds on the costs a header may ask for; 1048576 KiB is 1 GiB of memory.
constexpr std::uint32_t max_memory_kib = 1048576;
constexpr std::uint32_t max_iterations = 10;
constexpr std::uint32_t max_lanes = 8;
constexpr std::size_t read_piece = 64 * 1024;

struct LegacyPrefix {
    std::uint16_t version = 0;
    // The header exactly as stored. The cipher authenticates these bytes, and writing the parsed
    // header out again could give different ones.
    std::string raw_header;
    VaultHeader header;
};

// The array's size sets how many bytes are read. The system error number is carried along with the
// step's text, so callers can still see the cause.
template <std::size_t N>
Result<std::array<std::uint8_t, N>> read_field(ByteSource& file, std::string_view step)
{
    std::array<std::uint8_t, N> bytes {};
    if (auto read = detail::read_exact(file, bytes); !read.ok())
        return Error(fmt::format("{}: {}", step, read.error().message), read.error().sys_errno);
    return bytes;
}

// Starts at the last byte, the most significant one: for 01 02 the value is first 0x02, then
// 0x0201. More than eight bytes would push the first ones out of the result.
std::uint64_t little_endian(std::span<const std::uint8_t> bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i > 0; --i)
        value = value << 8 | bytes[i - 1];
    return value;
}

Result<FileSource> open_vault(const std::filesystem::path& vault)
{
    auto file = FileSource::open(vault);
    if (!file.ok())
        return Error("Open vault: " + file.error().message, file.error().sys_errno);
    return file;
}

// Magic, format version, header length and the parsed header, in this order.
Result<LegacyPrefix> read_prefix(ByteSource& file)
{
    auto magic = QB_TRY(read_field<8>(file, "Read magic"));
    // The view is built with an explicit length because the magic ends in a NUL byte, which has to
    // match too.
    if (std::string_view(reinterpret_cast<const char*>(magic.data()), magic.size()) != legacy_magic)
        return Error("Not a valid .qbvault file");
    LegacyPrefix prefix;
    prefix.version = static_cast<std::uint16_t>(little_endian(QB_TRY(read_field<2>(file, "Read version"))));
    auto length = little_endian(QB_TRY(read_field<4>(file, "Read header len")));
    // Checked before the resize: a damaged 32-bit length could otherwise ask for almost 4 GiB.
    if (length > legacy_max_header_size)
        return Error("Not a valid .qbvault file (header too large)");
    prefix.raw_header.resize(static_cast<std::size_t>(length));
    auto* header_bytes = reinterpret_cast<std::uint8_t*>(prefix.raw_header.data());
    if (auto read = detail::read_exact(file, { header_bytes, prefix.raw_header.size() }); !read.ok())
        return Error("Read header: " + read.error().message, read.error().sys_errno);
    auto header = parse_vault_header(prefix.raw_header);
    if (!header.ok())
        return Error("Parse header: " + header.error().message);
    prefix.header = std::move(*header);
    return prefix;
}

// Reads from the current position to the end. The file's size serves only to reserve memory; a
// read of zero bytes is what ends the loop, so a wrong or unavailable size does no harm to the
// result.
Result<std::vector<std::uint8_t>> read_to_end(FileSource& file)
{
    std::vector<std::uint8_t> bytes;
    struct stat info { };
    if (::fstat(file.fd(), &info) == 0 && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    for (;;) {
        auto used = bytes.size();
        bytes.resize(used + read_piece);
        auto got = file.read(std::span(bytes).subspan(used));
        if (!got.ok())
            return got.error();
        // Cuts off the part of the 64 KiB piece that the read did not fill, so the next read
        // continues right after the last real byte.
        bytes.resize(used + *got);
        if (*got == 0)
            return bytes;
    }
}

// The rules libargon2 checks before hashing, so that a bad header is told
// apart from a failed derivation.
Result<void> check_argon2_params(const VaultHeader& header)
{
    // The first broken rule decides the message. Memory must be at least 8 KiB per lane, so 4
    // lanes need 32 KiB; the caller has already limited the lanes to 8, which keeps the product
    // small.
    int status = ARGON2_OK;
    if (header.kdf_t_cost < ARGON2_MIN_TIME)
        status = ARGON2_TIME_TOO_SMALL;
    else if (header.kdf_p_cost < ARGON2_MIN_LANES)
        status = ARGON2_LANES_TOO_FEW;
    else if (header.kdf_m_cost < ARGON2_MIN_MEMORY || header.kdf_m_cost < 8 * header.kdf_p_cost)
        status = ARGON2_MEMORY_TOO_LITTLE;
    if (status != ARGON2_OK)
        return Error(fmt::format("Argon2 params: {}", argon2_error_message(status)));
    return {};
}

Result<std::array<std::uint8_t, key_size>> derive_key(
    const VaultHeader& header, std::string_view password, std::span<const std::uint8_t, salt_size> salt)
{
    QB_TRY(check_argon2_params(header));
    std::array<std::uint8_t, key_size> key {};
    // The context takes a pointer to mutable bytes, so the password is copied into a buffer that
    // can be wiped afterwards.
    std::vector<std::uint8_t> secret(password.begin(), password.end());
    argon2_context context {};
    context.out = key.data();
    context.outlen = key.size();
    context.pwd = secret.data();
    context.pwdlen = static_cast<std::uint32_t>(secret.size());
    // The library's field is not const, but the salt is only read.
    context.salt = const_cast<std::uint8_t*>(salt.data());
    context.saltlen = salt_size;
    context.t_cost = header.kdf_t_cost;
    context.m_cost = header.kdf_m_cost;
    // The number of lanes is part of the derivation and changes the key; the number of threads
    // affects only how the work is spread.
    context.lanes = header.kdf_p_cost;
    context.threads = header.kdf_p_cost;
    context.version = ARGON2_VERSION_13;
    context.flags = ARGON2_DEFAULT_FLAGS;
    int status = argon2_ctx(&context, Argon2_id);
    // Comes before the status check so that the copy is wiped after a failed derivation as well.
    OPENSSL_cleanse(secret.data(), secret.size());
    if (status != ARGON2_OK)
        return Error(fmt::format("Argon2 hash: {}", argon2_error_message(status)));
    return key;
}

Result<std::vector<std::uint8_t>> decrypt_legacy_payload(
    FileSource& file, const VaultHeader& header, std::string_view raw_header, std::string_view password)
{
    auto salt = QB_TRY(read_field<salt_size>(file, "Read salt"));
    auto nonce = QB_TRY(read_field<nonce_size>(file, "Read nonce"));
    auto sealed = read_to_end(file);
    if (!sealed.ok())
        return Error("Read ciphertext: " + sealed.error().message, sealed.error().sys_errno);
    // The costs come from the file and decide how much memory and time the derivation takes, so
    // they are checked before it starts.
    if (header.kdf_m_cost > max_memory_kib || header.kdf_t_cost > max_iterations || header.kdf_p_cost > max_lanes)
        return Error("Not a valid .qbvault file (key parameters out of range)");
    auto key = QB_TRY(derive_key(header, password, salt));
    // Without this check the subtraction below would wrap around to a huge size when the data is
    // shorter than a tag. With a 16-byte tag, 100 sealed bytes hold 84 plain ones.
    if (sealed->size() < aes_gcm::tag_size)
        return Error(std::string(wrong_password_text));
    std::vector<std::uint8_t> plain(sealed->size() - aes_gcm::tag_size);
    // A changed header byte fails here just as a wrong password does, and the two cannot be told
    // apart; hence the one shared text.
    bool opened = aes_gcm::open(key, nonce, *sealed, plain, raw_header);
    // Wiped before the outcome is looked at, so that both paths clear the key.
    OPENSSL_cleanse(key.data(), key.size());
    if (!opened)
        return Error(std::string(wrong_password_text));
    return plain;
}

} // namespace

Result<LegacyVault> read_legacy_vault(const std::filesystem::path& vault, std::string_view password)
{
    try {
        auto file = QB_TRY(open_vault(vault));
        auto prefix = QB_TRY(read_prefix(file));
        // Checked here and not in read_prefix, so that read_vault_info can still describe a vault
        // of another version.
        if (prefix.version != legacy_supported_version)
            return Error(
                fmt::format("Unsupported vault version {}. Please update Quillbox to open this file.", prefix.version));
        auto zip = QB_TRY(decrypt_legacy_payload(file, prefix.header, prefix.raw_header, password));
        return LegacyVault { std::move(prefix.header), std::move(zip) };
    } catch (const std::bad_alloc&) {
        // The whole payload is held in memory; a vault larger than memory
        // fails here instead of ending the process.
        return Error("Read ciphertext: out of memory");
    }
}

Result<Json> read_vault_info(const std::string& vault_path)
{
    VaultHeader header;
    if (QB_TRY(is_age_file(vault_path))) {
        header = vault_file_info(vault_path);
    } else {
        auto file = QB_TRY(open_vault(vault_path));
        header = QB_TRY(read_prefix(file)).header;
    }
    return Json(to_json_text(vault_header_json(header)));
}

} // namespace qb::vault_export
