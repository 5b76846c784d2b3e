/*
 * Gets a vault's password back from the recovery file beside it. The blocking body checks the
 * vault's extension, the recovery file, the typed code, the size and the decryption, and last
 * whether the password opens the vault. The first check that fails gives the error, so their order
 * decides what the user is told.
 */
#include "vault_export/read_recovery_password.h"
#include "util/os_error.h"

#include "runtime/join_handle.h"
#include "vault_export/archive_path.h"
#include "vault_export/detail/age_crypto.h"
#include "vault_export/detail/file_source.h"
#include "vault_export/recovery_code.h"
#include "vault_export/recovery_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <fmt/format.h>

namespace qb::vault_export {

namespace {

Error read_error(const Error& cause)
{
    return Error("Read recovery file: " + cause.message, cause.sys_errno);
}

// At most one byte more than a recovery file may hold, so that an oversized
// file is recognised without reading all of it.
Result<std::vector<std::uint8_t>> read_bounded(const std::filesystem::path& path)
{
    auto source = detail::FileSource::open(path);
    if (!source.ok())
        return read_error(source.error());
    std::vector<std::uint8_t> bytes(recovery_file_max_size + 1);
    std::size_t filled = 0;
    // A read may return fewer bytes than asked for, so reading goes on until the buffer is full or
    // the file ends.
    while (filled < bytes.size()) {
        auto got = source->read(std::span(bytes).subspan(filled));
        if (!got.ok())
            return read_error(got.error());
        if (*got == 0)
            break;
        filled += *got;
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace

Result<std::string> read_recovery_password_blocking(const std::filesystem::path& vault, std::string_view code)
{
    if (!has_extension(vault, vault_extension))
        return Error("RECOVERY_MISSING");
    auto recovery = recovery_path_for(vault);
    struct stat info { };
    if (::stat(recovery.c_str(), &info) != 0) {
        // Only a file that does not exist counts as missing; other causes, such as a folder that
        // may not be searched, keep their own message.
        if (errno == ENOENT)
            return Error("RECOVERY_MISSING");
        return read_error(os_error(errno));
    }
    if (!S_ISREG(info.st_mode))
        return Error("RECOVERY_MISSING");
    auto bytes = QB_TRY(read_bounded(recovery));
    auto normalized = normalize_recovery_code(code);
    if (!normalized)
        return Error("RECOVERY_WRONG");
    detail::SecretText passphrase { std::move(*normalized) };
    // The extra byte read_bounded allows for shows up here. The code was looked at first, so a
    // malformed code with an oversized file gives "RECOVERY_WRONG".
    if (bytes.size() > recovery_file_max_size)
        return Error("RECOVERY_DAMAGED");
    auto content = decrypt_recovery_file(bytes, passphrase.text);
    if (!content.ok())
        return Error(content.error() == RecoveryFailure::wrong_code ? "RECOVERY_WRONG" : "RECOVERY_DAMAGED");
    // The file may decrypt well and still hold a password that no longer fits the vault. QB_TRY
    // passes on a check that could not be carried out, which is different from the answer "no".
    if (!QB_TRY(password_opens_vault(vault, content->password)))
        return Error("RECOVERY_STALE");
    return std::move(content->password);
}

Result<Json> read_recovery_password(const std::string& vault_path, const std::string& code)
{
    // The body uses the caller's strings by reference, so they must live until it has finished.
    auto password = runtime::run_blocking([&] { return read_recovery_password_blocking(vault_path, code); });
    if (!password.ok())
        return Error(fmt::format("Task join error: {}", password.error().message));
    // There are two results: the outer one, checked above, says whether the task ran, and the
    // inner one carries the body's own error on unchanged.
    return Json(QB_TRY(std::move(*password)));
}

} // namespace qb::vault_export
