/*
 * Seals a vault's password into a recovery file, opens such a file again, and tests a password
 * against a vault. One field table turns the content record into JSON and back, so sealing and
 * opening agree on the members. That JSON text passes through the age writer into memory, or out
 * of the age reader, and is checked again before a record is handed back. The password test stops
 * once the header has been opened.
 */
#include "vault_export/recovery_file.h"

#include "util/json.h"
#include "util/record.h"
#include "vault_export/detail/age_file.h"
#include "vault_export/detail/file_source.h"

namespace qb::vault_export {

namespace {

using namespace detail;

constexpr std::size_t header_buffer_size = 8 * 1024;

// Each member exactly once (the strict reader refuses repeats), with its
// type; unknown members are ignored.
constexpr record::Table recovery_content_fields { "RecoveryContent", {},
    record::field("version", &RecoveryContent::version), record::field("vault", &RecoveryContent::vault),
    record::field("password", &RecoveryContent::password) };

std::optional<RecoveryContent> read_recovery_content(std::string_view text)
{
    auto parsed = parse_json_strict(text);
    if (!parsed.ok())
        return std::nullopt;
    auto content = recovery_content_fields.read(*parsed);
    if (!content.ok())
        return std::nullopt;
    return std::move(content).value();
}

// A read of 0 bytes is what ends the loop; a short read is appended and reading goes on. After an
// error `out` still holds the bytes read before it, so use it only when the result is ok.
Result<void> read_to_end(ByteSource& source, std::string& out)
{
    std::array<std::uint8_t, 4096> buffer {};
    for (;;) {
        auto got = QB_TRY(source.read(buffer));
        if (got == 0)
            return {};
        out.append(reinterpret_cast<const char*>(buffer.data()), got);
    }
}

} // namespace

std::filesystem::path recovery_path_for(const std::filesystem::path& vault)
{
    auto path = vault;
    // Adds to the full name instead of replacing the extension: "mail.vault" becomes
    // "mail.vault.recovery".
    path += ".recovery";
    return path;
}

Result<std::vector<std::uint8_t>> seal_recovery_content(const RecoveryContent& content, std::string_view passphrase)
{
    auto encryption = prepare_scrypt_encryption(passphrase, recovery_work_factor);
    if (!encryption.ok())
        return Error("Encryption setup: " + encryption.error().message);
    SecretText plaintext { to_json_text(recovery_content_fields.write(content)) };
    MemorySink sealed;
    auto writer = AgeWriter::start(sealed, *encryption);
    if (!writer.ok())
        return Error("Recovery file: " + writer.error().message);
    auto written = (*writer)->write(as_bytes(plaintext.text));
    // finish() runs only after a successful write, so `written` keeps the first error of the two
    // steps and one check covers both.
    if (written.ok())
        written = (*writer)->finish();
    if (!written.ok())
        return Error("Recovery file: " + written.error().message);
    return std::move(sealed.bytes());
}

Result<RecoveryContent, RecoveryFailure> decrypt_recovery_file(
    std::span<const std::uint8_t> bytes, std::string_view passphrase)
{
    MemorySource source(bytes);
    BufferedReader input(source, header_buffer_size);
    auto payload = open_age_file(input, passphrase, recovery_max_work_factor);
    if (!payload.ok())
        return payload.error().kind == AgeOpenFailure::wrong_passphrase ? RecoveryFailure::wrong_code
                                                                        : RecoveryFailure::damaged;
    SecretText plaintext;
    // A read error anywhere in the payload discards the text decrypted so far, so a partial record
    // is never parsed.
    if (!read_to_end(**payload, plaintext.text).ok())
        return RecoveryFailure::damaged;
    auto content = read_recovery_content(plaintext.text);
    // A record that parses can still be refused: version 2, or an empty password, counts as
    // damaged.
    if (!content || content->version != 1 || content->password.empty())
        return RecoveryFailure::damaged;
    return std::move(*content);
}

Result<bool> password_opens_vault(const std::filesystem::path& vault, std::string_view password)
{
    auto source = FileSource::open(vault);
    if (!source.ok())
        return Error("Open vault: " + source.error().message, source.error().sys_errno);
    BufferedReader input(*source, header_buffer_size);
    return open_age_file(input, password, recovery_max_work_factor).ok();
}

} // namespace qb::vault_export
