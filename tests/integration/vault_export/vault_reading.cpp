/*
 * Reads age files, and encrypted tar.gz archives, into memory with the archive module's own
 * readers, and writes age files with its writer. Data is pulled through a chain in which each
 * reader draws on the one before it: file, buffer, age payload, then gzip and tar for archives.
 * Inside, errors travel as Result; the public functions turn them into an error string, a bool or
 * an empty map for the tests.
 */
#include "vault_reading.h"

#include "vault_export/detail/age_file.h"
#include "vault_export/detail/file_sink.h"
#include "vault_export/detail/file_source.h"
#include "vault_export/detail/gzip_reader.h"
#include "vault_export/detail/tar_reader.h"

#include <fcntl.h>

#include <array>

namespace qb::test {

namespace {

using namespace vault_export::detail;

// Collects bytes until a read returns 0. For a TarReader that is the end of the current entry, not
// of the archive, so it is called once per entry. A read error returns at once and drops what was
// collected so far.
template <class Source>
Result<std::string> read_all(Source& source)
{
    std::string out;
    std::array<std::uint8_t, 8192> buffer {};
    for (;;) {
        std::size_t got = 0;
        if constexpr (std::is_same_v<Source, TarReader>)
            got = QB_TRY(source.read_data(buffer));
        else
            got = QB_TRY(source.read(buffer));
        if (got == 0)
            return out;
        out.append(reinterpret_cast<const char*>(buffer.data()), got);
    }
}

Result<std::map<std::string, std::string>> read_entries(const std::filesystem::path& vault, const std::string& password)
{
    auto file = QB_TRY(FileSource::open(vault));
    BufferedReader input(file, 8192);
    auto payload = open_age_file(input, password, 22);
    if (!payload.ok())
        return Error(payload.error().message);
    // The readers are built on references to one another, so the declaration order matters: locals
    // are destroyed in reverse, and a source outlives the reader that uses it.
    GzipReader gzip(**payload);
    TarReader tar(gzip);
    std::map<std::string, std::string> entries;
    // An empty result from next() ends the archive. Folders and other kinds are passed over, and
    // if a path occurs twice the later content replaces the earlier.
    while (auto entry = QB_TRY(tar.next())) {
        if (entry->kind == TarEntryKind::regular_file)
            entries[entry->path] = QB_TRY(read_all(tar));
    }
    // The rest must be zeros, the gzip trailer must match and the age stream
    // must end with its last chunk.
    QB_TRY(read_all(gzip));
    return entries;
}

} // namespace

// `error` is written on failure and left alone on success, so a caller that checks it for "" must
// pass in an empty string.
std::map<std::string, std::string> read_vault_entries(
    const std::filesystem::path& vault, const std::string& password, std::string& error)
{
    auto entries = read_entries(vault, password);
    if (!entries.ok()) {
        error = entries.error().message;
        return {};
    }
    return std::move(*entries);
}

bool decrypt_age_file(
    const std::filesystem::path& file, const std::string& passphrase, std::string& plaintext, std::string& error)
{
    auto source = FileSource::open(file);
    if (!source.ok()) {
        error = source.error().message;
        return false;
    }
    BufferedReader input(*source, 8192);
    auto payload = open_age_file(input, passphrase, 22);
    if (!payload.ok()) {
        error = payload.error().message;
        return false;
    }
    // Reading to the end matters even for short files, because a damaged or cut-off later chunk is
    // noticed only when it is read.
    auto text = read_all(**payload);
    if (!text.ok()) {
        error = text.error().message;
        return false;
    }
    // Reached after the whole payload was read, so on failure `plaintext` keeps its old value.
    plaintext = std::move(*text);
    return true;
}

bool encrypt_age_file(const std::filesystem::path& file, const std::string& passphrase, const std::string& plaintext)
{
    auto encryption = prepare_scrypt_encryption(passphrase, 18);
    auto sink = FileSink::open(file, O_CREAT | O_TRUNC, 0644);
    if (!encryption.ok() || !sink.ok())
        return false;
    auto writer = AgeWriter::start(*sink, *encryption);
    // The order is fixed: finish() completes the age stream, and flush and close follow it so that
    // its last bytes reach the file. The first failure stops the chain and gives false.
    return writer.ok() && (*writer)->write(as_bytes(plaintext)).ok() && (*writer)->finish().ok() && sink->flush().ok()
        && sink->close().ok();
}

} // namespace qb::test
