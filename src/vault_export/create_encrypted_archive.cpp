#include "vault_export/create_encrypted_archive.h"

#include "keychain/password_policy.h"
#include "runtime/join_handle.h"
#include "util/disk.h"
#include "util/file_io.h"
#include "util/os_error.h"
#include "util/utf8.h"
#include "vault_export/archive_path.h"
#include "vault_export/detail/age_crypto.h"
#include "vault_export/detail/file_sink.h"
#include "vault_export/output_reservation.h"
#include "vault_export/recovery_code.h"
#include "vault_export/recovery_file.h"

#include <unistd.h>

#include <atomic>
#include <fmt/format.h>

namespace qb::vault_export {

namespace {

// "<recovery>.<pid>-<n>.part": the counter keeps concurrent creations in
// this process apart, the process id other processes.
std::filesystem::path recovery_temp_path(const std::filesystem::path& recovery)
{
    static std::atomic<std::uint64_t> counter = 0;
    auto temp = recovery;
    temp += fmt::format(".{}-{}.part", ::getpid(), counter.fetch_add(1) + 1);
    return temp;
}

std::filesystem::path parent_or_current(const std::filesystem::path& path)
{
    auto parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// The sealed recovery file at its temporary name, written and synced; it is
// renamed into place only once the vault exists, and removed otherwise. It
// holds the vault's password under a code that is shown only once the vault
// exists, so it is noted first: a kill before the rename leaves a temporary
// that the next start removes.
struct RecoveryTemp {
    TemporaryNote note; // declared first: dropped only after the file is placed or removed
    DurableFile file;
};

Result<RecoveryTemp> write_recovery_temp(const std::filesystem::path& output, const std::string& password,
    const std::string& shown_code, const TemporaryNotes& notes)
{
    auto normalized = normalize_recovery_code(shown_code);
    if (!normalized)
        return Error("Recovery code could not be made");
    detail::SecretText passphrase { std::move(*normalized) };
    RecoveryContent content { 1, utf8::to_valid_lossy(output.filename().native()), password };
    auto sealed = QB_TRY(seal_recovery_content(content, passphrase.text));

    auto recovery = recovery_path_for(output);
    auto failed = [&](const Error& failure) {
        if (disk::is_storage_full(failure))
            return Error(disk::disk_full_error(parent_or_current(recovery)));
        return Error("Write recovery file: " + os_error_text(failure));
    };
    auto temporary = recovery_temp_path(recovery);
    auto note = notes.note(temporary);
    if (!note.ok())
        return Error("Write recovery file: " + note.error().message);
    auto file = DurableFile::create(recovery, temporary, 0600);
    if (!file.ok())
        return failed(file.error());
    auto written = file->write(std::string_view(reinterpret_cast<const char*>(sealed.data()), sealed.size()));
    if (written.ok())
        written = fsync_file(file->fd());
    if (!written.ok())
        return failed(written.error());
    return RecoveryTemp { std::move(*note), std::move(*file) };
}

Result<std::string> create_with_recovery(const std::filesystem::path& source, const std::filesystem::path& output,
    const std::string& password, ArchiveStrength strength, const TemporaryNotes& notes)
{
    auto shown_code = new_recovery_code();
    auto recovery_temp = QB_TRY(write_recovery_temp(output, password, shown_code, notes));
    QB_TRY(write_encrypted_archive(source, output, password, strength));
    if (auto committed = recovery_temp.file.commit(); !committed.ok())
        return Error(fmt::format("{}{}", "RECOVERY_NOT_WRITTEN:", os_error_text(committed.error())));
    return shown_code;
}

} // namespace

Result<std::optional<std::string>> create_encrypted_archive_blocking(const std::filesystem::path& source,
    const std::filesystem::path& output, const std::string& password, ArchiveStrength strength, bool recovery,
    const TemporaryNotes& notes)
{
    auto reservation = OutputReservation::try_reserve(output);
    if (!reservation)
        return Error("BUSY");
    if (recovery)
        return std::optional<std::string>(QB_TRY(create_with_recovery(source, output, password, strength, notes)));

    bool replacing = something_exists_at(output);
    QB_TRY(write_encrypted_archive(source, output, password, strength));
    // An older recovery file holds the password of the vault just replaced.
    if (replacing)
        ::unlink(recovery_path_for(output).c_str());
    return std::optional<std::string>();
}

Result<Json> create_encrypted_archive(const CreateArchiveArgs& args, const TemporaryNotes& notes)
{
    QB_TRY(keychain::check_password_length(args.password));
    QB_TRY(check_archive_path(args.output_path, vault_extension, args.overwrite.value_or(false)));
    auto strength = read_archive_strength(args.strength);
    bool recovery = args.recovery.value_or(false);
    auto created = runtime::run_blocking([&] {
        return create_encrypted_archive_blocking(
            args.source_dir, args.output_path, args.password, strength, recovery, notes);
    });
    if (!created.ok())
        return Error(fmt::format("Task join error: {}", created.error().message));
    auto code = QB_TRY(std::move(*created));
    Json result;
    result["recoveryCode"] = code ? Json(*code) : Json(nullptr);
    return result;
}

} // namespace qb::vault_export
