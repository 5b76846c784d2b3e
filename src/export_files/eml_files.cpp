/*
 * Writes messages as .eml files named by UID in their mapped folder directories, and finds those
 * already saved. EmlFileWriter takes a message in pieces: create opens a temporary file, add
 * appends and hashes, and commit puts the file in place and returns the hash. write_eml_file runs
 * these three steps for a message held whole. saved_eml_file builds the path anew from the same
 * parts, so the naming must stay alike in both.
 */
#include "export_files/eml_files.h"

#include "export_files/export_paths.h"
#include "export_files/file_ops.h"
#include "util/file_io.h"

#include <sys/stat.h>

namespace qb::export_files {

EmlFileWriter::EmlFileWriter(std::filesystem::path export_folder, DurableFile file)
    : m_export_folder(std::move(export_folder))
    , m_file(std::move(file))
{
}

Result<EmlFileWriter> EmlFileWriter::create(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::uint64_t uid)
{
    auto directory = open_export_directory(export_folder, mapped_folder_dir(assignment, folder_name));
    if (!directory.ok())
        return file_error_context("Failed to create folder directory", export_folder, directory.error());
    // UID 42 is written as .42.eml.part and becomes 42.eml on commit.
    auto name = std::to_string(uid) + ".eml";
    auto file = DurableFile::create_in(directory->get(), name, "." + name + ".part", 0666);
    if (!file.ok())
        return file_error_context("Failed to write EML file", export_folder, file.error());
    return EmlFileWriter(export_folder, std::move(*file));
}

void EmlFileWriter::add(std::string_view bytes)
{
    m_hash.update(bytes);
    m_size += bytes.size();
    // The first write failure is kept and later pieces are no longer written; the caller learns of
    // it from commit.
    if (!m_failure) {
        if (auto written = m_file.write(bytes); !written.ok())
            m_failure = written.error();
    }
}

Result<std::string> EmlFileWriter::commit()
{
    // A kept failure bars the commit, so a message with missing bytes does not take the final
    // name.
    auto committed = m_failure ? Result<void>(*m_failure) : m_file.commit();
    if (!committed.ok())
        return file_error_context("Failed to write EML file", m_export_folder, committed.error());
    return m_hash.finish_hex();
}

Result<std::filesystem::path> write_eml_file(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::uint64_t uid, std::string_view message)
{
    auto writer = QB_TRY(EmlFileWriter::create(export_folder, assignment, folder_name, uid));
    writer.add(message);
    QB_TRY(writer.commit());
    return export_folder / mapped_folder_dir(assignment, folder_name) / (std::to_string(uid) + ".eml");
}

std::optional<SavedFile> saved_eml_file(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::uint64_t uid)
{
    auto path = export_folder / mapped_folder_dir(assignment, folder_name) / (std::to_string(uid) + ".eml");
    struct stat info { };
    // An empty file counts as not saved, and the test also keeps a negative size out of the
    // unsigned cast below.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return std::nullopt;
    // The inode change time is what EarlierManifest::unchanged_hash compares with the manifest's
    // write time.
    return SavedFile { std::move(path), static_cast<std::uint64_t>(info.st_size), info.st_ctim };
}

bool eml_file_exists(const std::filesystem::path& export_folder, const FolderDirAssignment& assignment,
    std::string_view folder_name, std::uint64_t uid)
{
    return saved_eml_file(export_folder, assignment, folder_name, uid).has_value();
}

} // namespace qb::export_files
