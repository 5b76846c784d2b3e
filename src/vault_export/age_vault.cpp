/*
 * Opens an age-encrypted vault as a chain of readers: file, byte counter, buffer, decrypted
 * payload, gzip, tar. A read at the top pulls its data through the layers below. open_age_vault
 * builds the chain; the caller takes the entries from tar() and then calls finish_archive_stream,
 * since damage at the very end shows only when the stream is read out.
 */
#include "vault_export/age_vault.h"

#include "vault_export/detail/age_file.h"
#include "vault_export/detail/file_source.h"
#include "vault_export/detail/gzip_reader.h"
#include "vault_export/detail/tar_reader.h"
#include "vault_export/legacy_vault.h"

#include <array>

namespace qb::vault_export {

namespace {

using namespace detail;

constexpr std::size_t file_buffer_size = 8 * 1024;
constexpr std::size_t drain_piece = 8 * 1024;

// Counts the bytes the layers above pull from the file, for progress.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(FileSource file)
        : m_file(std::move(file))
    {
    }
    Result<std::size_t> read(std::span<std::uint8_t> out) override
    {
        auto got = QB_TRY(m_file.read(out));
        m_count += got;
        return got;
    }
    std::uint64_t count() const { return m_count; }

private:
    FileSource m_file;
    std::uint64_t m_count = 0;
};

} // namespace

// Each layer reads from the one before it, so they never move.
struct OpenedAgeVault::Layers {
    explicit Layers(FileSource file)
        : counted(std::move(file))
        , buffered(counted, file_buffer_size)
    {
    }
    // The declaration order matters: each layer reads from the one declared before it, and members
    // are destroyed in reverse, so a reader goes before its source.
    CountingSource counted;
    BufferedReader buffered;
    std::unique_ptr<StreamReader> payload;
    std::unique_ptr<GzipReader> gzip;
    std::unique_ptr<TarReader> tar;
};

OpenedAgeVault::OpenedAgeVault(std::unique_ptr<Layers> layers)
    : m_layers(std::move(layers))
{
}

// Defined here because Layers is incomplete in the header, and unique_ptr needs the full type to
// delete it.
OpenedAgeVault::~OpenedAgeVault() = default;

TarReader& OpenedAgeVault::tar()
{
    return *m_layers->tar;
}

ByteSource& OpenedAgeVault::decompressed()
{
    return *m_layers->gzip;
}

// Counts encrypted and compressed bytes as they leave the file, so it compares with the size of
// the vault file, not with that of its contents.
std::uint64_t OpenedAgeVault::bytes_read() const
{
    return m_layers->counted.count();
}

Result<std::unique_ptr<OpenedAgeVault>> open_age_vault(const std::filesystem::path& vault, std::string_view password)
{
    auto file = FileSource::open(vault);
    if (!file.ok())
        return Error("Open vault: " + file.error().message, file.error().sys_errno);
    auto layers = std::make_unique<OpenedAgeVault::Layers>(std::move(*file));
    auto payload = open_age_file(layers->buffered, password, vault_max_work_factor);
    if (!payload.ok()) {
        // Only a malformed header is told apart; every other failure shares the wrong-password
        // text.
        if (payload.error().kind == AgeOpenFailure::malformed)
            return Error("Not a valid .qbvault file: " + payload.error().message);
        return Error(std::string(wrong_password_text));
    }
    layers->payload = std::move(*payload);
    layers->gzip = std::make_unique<GzipReader>(*layers->payload);
    layers->tar = std::make_unique<TarReader>(*layers->gzip);
    return std::make_unique<OpenedAgeVault>(std::move(layers));
}

Result<void> finish_archive_stream(OpenedAgeVault& vault)
{
    // The tar reader stopped at the end marker; what is left belongs to the
    // gzip member (its trailer) and the age stream (its last chunk).
    std::array<std::uint8_t, drain_piece> scratch {};
    // The bytes are thrown away; reading them is what brings a damaged trailer or chunk to light
    // as an error. Call this after the last tar entry, because the tar reader draws on the same
    // gzip reader and would miss what is consumed here.
    for (;;) {
        auto got = vault.decompressed().read(scratch);
        if (!got.ok())
            return Error("Archive damaged or incomplete: " + got.error().message);
        if (*got == 0)
            return {};
    }
}

} // namespace qb::vault_export
