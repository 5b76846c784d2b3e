#pragma once

#include "util/result.h"
#include "vault_export/detail/age_format.h"
#include "vault_export/detail/age_stream.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace qb::vault_export::detail {

// An age v1 file encrypted to one scrypt passphrase recipient
// (age-encryption.org/v1, "The scrypt recipient type"), the only recipient
// type archives use.

using FileKey = std::array<std::uint8_t, 16>;

constexpr std::string_view scrypt_stanza_type = "scrypt";
constexpr std::string_view scrypt_salt_label = "age-encryption.org/v1/scrypt";
constexpr std::size_t scrypt_salt_size = 16;
constexpr std::size_t payload_nonce_size = 16;

// What an encryptor needs before it writes: the header bytes (with its MAC)
// and the file key. Making it runs scrypt once.
struct AgeEncryption {
    std::string header;
    FileKey file_key {};
    ~AgeEncryption();
};

Result<AgeEncryption> prepare_scrypt_encryption(std::string_view passphrase, unsigned work_factor);

// The writer of one age file: header and payload nonce first, then the
// payload through STREAM.
class AgeWriter final : public ByteSink {
public:
    // Writes the header at once; the error is "failed to write header: …".
    // `out` must outlive the writer.
    static Result<std::unique_ptr<AgeWriter>> start(ByteSink& out, const AgeEncryption& encryption);

    Result<void> write(ByteView bytes) override { return m_stream.write(bytes); }
    Result<void> finish() { return m_stream.finish(); }

    AgeWriter(ByteSink& out, const Key32& payload_key);

private:
    StreamWriter m_stream;
};

// Why a file could not be opened: the caller's texts differ by kind.
enum class AgeOpenFailure {
    malformed, // not an age v1 file, a header that does not parse, no payload nonce
    wrong_passphrase, // the scrypt stanza does not open with this passphrase
    refused, // no usable scrypt stanza, work factor over the limit, header MAC mismatch
};

struct AgeOpenError {
    AgeOpenFailure kind;
    std::string message;
};

// Reads the header and the payload nonce from `input`, derives the file key
// with the passphrase and checks the header MAC. The returned reader yields
// the plaintext; `input` must outlive it. Scrypt work factors above
// `max_work_factor` are refused before any derivation, since an untrusted
// file could otherwise ask for unbounded time and memory.
Result<std::unique_ptr<StreamReader>, AgeOpenError> open_age_file(
    BufferedReader& input, std::string_view passphrase, unsigned max_work_factor);

} // namespace qb::vault_export::detail
