/*
 * Creates and opens passphrase-encrypted files in the age format. For writing, a random file key
 * is wrapped under an scrypt key and put into a header with a MAC; AgeWriter::start then writes
 * that header and a fresh nonce, and encrypts the payload under a key derived from both file key
 * and nonce. Opening parses the header, reads the nonce, unwraps the file key and checks the MAC
 * before it hands out a reader. Its errors carry a kind, so that a wrong passphrase can be told
 * from a malformed or refused file.
 */
#include "vault_export/detail/age_file.h"

#include "util/base64.h"
#include "util/random.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <charconv>

namespace qb::vault_export::detail {

namespace {

// One fixed nonce is enough for wrapping because each wrapping key comes from a fresh random salt
// and seals a single file key. Sealing anything else under that key would repeat the nonce.
constexpr std::array<std::uint8_t, aead_nonce_size> zero_nonce {};

Key32 header_mac_key(const FileKey& file_key)
{
    return hkdf_sha256(file_key, {}, "header");
}

// The nonce serves as the HKDF salt, so two payloads written with the same file key still get
// different stream keys.
Key32 payload_key(const FileKey& file_key, ByteView nonce)
{
    return hkdf_sha256(file_key, nonce, "payload");
}

// The scrypt salt is the label followed by the stanza's salt. Writing and opening both come
// through here, which keeps their keys equal.
Result<Key32> scrypt_wrapping_key(std::string_view passphrase, ByteView salt, unsigned work_factor)
{
    std::vector<std::uint8_t> labelled_salt(scrypt_salt_label.begin(), scrypt_salt_label.end());
    labelled_salt.insert(labelled_salt.end(), salt.begin(), salt.end());
    return scrypt_key(passphrase, labelled_salt, work_factor);
}

// The work factor is written in decimal without leading zeros.
std::optional<unsigned> parse_work_factor(std::string_view text)
{
    unsigned value = 0;
    if (text.empty() || text.front() == '0')
        return std::nullopt;
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must reach the end of the text: "18" gives 18, while "18x" and "64" are refused, as
    // "018" was above. The cap of 63 keeps the shift in scrypt_key defined.
    if (status != std::errc() || end != text.data() + text.size() || value == 0 || value > 63)
        return std::nullopt;
    return value;
}

using UnwrapResult = Result<FileKey, AgeOpenError>;

AgeOpenError refused(std::string message)
{
    return { AgeOpenFailure::refused, std::move(message) };
}

UnwrapResult unwrap_scrypt_stanza(const AgeStanza& stanza, std::string_view passphrase, unsigned max_work_factor)
{
    if (stanza.args.size() != 2)
        return refused("invalid scrypt recipient block");
    auto salt = base64::decode(stanza.args[0], base64::Alphabet::standard, base64::Padding::without_padding);
    if (!salt || salt->size() != scrypt_salt_size)
        return refused("invalid scrypt recipient block");
    auto work_factor = parse_work_factor(stanza.args[1]);
    if (!work_factor)
        return refused("invalid scrypt work factor");
    // Checked before any derivation, because each step of the factor doubles the work and memory,
    // and the number comes from the file.
    if (*work_factor > max_work_factor)
        return refused("scrypt work factor too large: " + stanza.args[1]);
    // With this size, a successful open yields exactly one file key, so the copy into `out` below
    // fits.
    if (stanza.body.size() != FileKey {}.size() + aead_tag_size)
        return refused("invalid scrypt recipient block");
    auto key = scrypt_wrapping_key(passphrase, *salt, *work_factor);
    if (!key.ok())
        return refused(key.error().message);
    ChaChaPoly cipher(*key);
    std::vector<std::uint8_t> file_key;
    // A damaged body fails the tag just as a wrong key does, so it is reported as a wrong
    // passphrase too.
    if (!cipher.open(zero_nonce, stanza.body, file_key))
        return AgeOpenError { AgeOpenFailure::wrong_passphrase, "incorrect passphrase" };
    FileKey out {};
    std::copy(file_key.begin(), file_key.end(), out.begin());
    OPENSSL_cleanse(file_key.data(), file_key.size());
    return out;
}

// Stanzas of other types are passed over, but an scrypt stanza must be the
// only one, so that a passphrase never stands beside a public-key recipient.
UnwrapResult unwrap_file_key(const AgeHeader& header, std::string_view passphrase, unsigned max_work_factor)
{
    for (const auto& stanza : header.stanzas) {
        if (stanza.type != scrypt_stanza_type)
            continue;
        // Counts stanzas of every type, so an scrypt stanza that follows a skipped one is refused
        // as well.
        if (header.stanzas.size() != 1)
            return refused("an scrypt recipient must be the only one");
        return unwrap_scrypt_stanza(stanza, passphrase, max_work_factor);
    }
    return refused("no passphrase-encrypted key found");
}

} // namespace

AgeEncryption::~AgeEncryption()
{
    OPENSSL_cleanse(file_key.data(), file_key.size());
}

Result<AgeEncryption> prepare_scrypt_encryption(std::string_view passphrase, unsigned work_factor)
{
    AgeEncryption encryption;
    fill_random(encryption.file_key);
    std::array<std::uint8_t, scrypt_salt_size> salt {};
    fill_random(salt);
    auto wrapping_key = QB_TRY(scrypt_wrapping_key(passphrase, salt, work_factor));

    AgeStanza stanza;
    stanza.type = scrypt_stanza_type;
    stanza.args = { base64::encode(salt, base64::Alphabet::standard, base64::Padding::without_padding),
        std::to_string(work_factor) };
    ChaChaPoly(wrapping_key).seal(zero_nonce, encryption.file_key, stanza.body);
    OPENSSL_cleanse(wrapping_key.data(), wrapping_key.size());

    encryption.header = encode_header_without_mac({ stanza });
    // The MAC covers the header as it stands before the MAC line is appended; open_age_file
    // computes it over the parsed mac_input.
    auto mac = hmac_sha256(header_mac_key(encryption.file_key), as_bytes(encryption.header));
    encryption.header += encode_mac_line(mac);
    return encryption;
}

AgeWriter::AgeWriter(ByteSink& out, const Key32& payload_key)
    : m_stream(out, payload_key)
{
}

Result<std::unique_ptr<AgeWriter>> AgeWriter::start(ByteSink& out, const AgeEncryption& encryption)
{
    std::array<std::uint8_t, payload_nonce_size> nonce {};
    fill_random(nonce);
    auto written = out.write(as_bytes(encryption.header));
    if (written.ok())
        written = out.write(nonce);
    // The system error number is carried along, so callers can still tell the cause.
    if (!written.ok())
        return Error("failed to write header: " + written.error().message, written.error().sys_errno);
    return std::make_unique<AgeWriter>(out, payload_key(encryption.file_key, nonce));
}

Result<std::unique_ptr<StreamReader>, AgeOpenError> open_age_file(
    BufferedReader& input, std::string_view passphrase, unsigned max_work_factor)
{
    auto header = parse_age_header(input);
    if (!header.ok())
        return AgeOpenError { AgeOpenFailure::malformed, "failed to read header: " + header.error().message };
    // The nonce sits between header and payload, so it is read now, leaving the input at the first
    // payload byte.
    std::array<std::uint8_t, payload_nonce_size> nonce {};
    if (auto read = read_exact(input, nonce); !read.ok())
        return AgeOpenError { AgeOpenFailure::malformed, "failed to read nonce: " + read.error().message };

    auto file_key = QB_TRY(unwrap_file_key(*header, passphrase, max_work_factor));
    auto mac = hmac_sha256(header_mac_key(file_key), as_bytes(header->mac_input));
    bool mac_ok = equal_secret(mac, header->mac);
    auto key = payload_key(file_key, nonce);
    // Both derived values are ready by now. The MAC result is acted on only after this wipe, so
    // the refusal path clears the file key too.
    OPENSSL_cleanse(file_key.data(), file_key.size());
    if (!mac_ok)
        return refused("bad header MAC");
    return std::make_unique<StreamReader>(input, key);
}

} // namespace qb::vault_export::detail
