/*
 * Reads ZIP archives from memory through libzip. ZipArchiveReader::open() wraps the bytes, entries
 * are addressed by index below entry_count(), and open_entry() gives a ZipEntryReader that streams
 * the decompressed data. Each object owns its libzip handle and releases it in its destructor.
 */
#include "vault_export/detail/zip_reader.h"

#include <zip.h>

namespace qb::vault_export::detail {

namespace {

std::string error_text(zip_error_t* error)
{
    return zip_error_strerror(error);
}

} // namespace

ZipEntryReader::ZipEntryReader(zip_file* file)
    : m_file(file)
{
}

ZipEntryReader::~ZipEntryReader()
{
    zip_fclose(m_file);
}

Result<std::size_t> ZipEntryReader::read(std::span<std::uint8_t> out)
{
    auto got = zip_fread(m_file, out.data(), out.size());
    if (got < 0)
        return Error(error_text(zip_file_get_error(m_file)));
    return static_cast<std::size_t>(got);
}

ZipArchiveReader::ZipArchiveReader(zip* archive)
    : m_archive(archive)
{
}

ZipArchiveReader::~ZipArchiveReader()
{
    // Closes the archive without writing anything back.
    zip_discard(m_archive);
}

Result<std::unique_ptr<ZipArchiveReader>> ZipArchiveReader::open(ByteView bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which stays the caller's.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        auto text = error_text(&error);
        zip_error_fini(&error);
        return Error(text);
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        // A failed open does not take over the source, so it is freed here; after a successful one
        // the archive owns it.
        zip_source_free(source);
        // Copied before zip_error_fini(), which may free the text.
        auto text = error_text(&error);
        zip_error_fini(&error);
        return Error(text);
    }
    zip_error_fini(&error);
    return std::make_unique<ZipArchiveReader>(archive);
}

std::uint64_t ZipArchiveReader::entry_count() const
{
    auto count = zip_get_num_entries(m_archive, 0);
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::string ZipArchiveReader::name(std::uint64_t index) const
{
    const char* stored = zip_get_name(m_archive, index, ZIP_FL_ENC_GUESS);
    return stored ? stored : "";
}

std::optional<std::uint64_t> ZipArchiveReader::declared_size(std::uint64_t index) const
{
    zip_stat_t info;
    zip_stat_init(&info);
    // libzip marks in info.valid which fields it filled in, so the size is used only when its bit
    // is set.
    if (zip_stat_index(m_archive, index, 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    return info.size;
}

Result<std::unique_ptr<ZipEntryReader>> ZipArchiveReader::open_entry(std::uint64_t index)
{
    zip_file_t* file = zip_fopen_index(m_archive, index, 0);
    if (!file)
        return Error(error_text(zip_get_error(m_archive)));
    return std::make_unique<ZipEntryReader>(file);
}

} // namespace qb::vault_export::detail
