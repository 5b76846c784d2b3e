/*
 * Supplies the archive tests with vaults in two layouts, a way to run outside programs and an
 * event recorder. The current layout is produced by the archive module's own writers, chained tar
 * to gzip to age to file, the older one by a Python script that reads a JSON description.
 */
#include "archive_fixtures.h"

#include "runtime/process.h"
#include "support/scratch_dir.h"
#include "support/wait.h"
#include "vault_export/detail/age_file.h"
#include "vault_export/detail/file_sink.h"
#include "vault_export/detail/gzip_writer.h"
#include "vault_export/detail/tar_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <fmt/format.h>

namespace qb::test {

namespace {

using namespace vault_export::detail;

// The factor is the base-2 logarithm of scrypt's cost, so 10 means 1024.
constexpr unsigned test_work_factor = 10;

} // namespace

ToolRun run_tool(const std::vector<std::string>& argv)
{
    runtime::ProcessOptions options;
    options.argv = argv;
    auto run = runtime::run_capture(options, test::wait_limit);
    // A program that could not be run gives -1 with the reason in `out`, so a caller printing
    // `out` shows it.
    if (!run.ok())
        return { -1, run.error().message };
    // Error output follows all standard output, whatever order the program wrote them in.
    return { run->status.code, run->out + run->err };
}

// A failed ASSERT leaves only this function; the calling test carries on.
void write_test_vault(
    const std::filesystem::path& vault, const std::string& password, const std::vector<TarFixtureEntry>& entries)
{
    std::filesystem::create_directories(vault.parent_path());
    auto encryption = prepare_scrypt_encryption(password, test_work_factor);
    auto sink = FileSink::open(vault, O_CREAT | O_TRUNC, 0644);
    ASSERT_TRUE(encryption.ok() && sink.ok());
    auto age = AgeWriter::start(*sink, *encryption);
    ASSERT_TRUE(age.ok());
    GzipWriter gzip(**age, 1);
    TarWriter tar(gzip);
    for (const auto& entry : entries) {
        // Other types, such as '5' for a directory, get size 0 and their `content` is ignored. The
        // header's size must match the data that follows.
        bool has_data = entry.typeflag == '0' || entry.typeflag == 'x';
        TarEntryHeader header { entry.name, 0644, has_data ? entry.content.size() : 0, entry.mtime, entry.typeflag };
        ASSERT_TRUE(tar.begin_entry(header).ok());
        if (has_data) {
            ASSERT_TRUE(tar.write_data(as_bytes(entry.content)).ok());
        }
    }
    // The order matters: tar's end blocks must still pass through gzip, and gzip's trailer through
    // age, before age seals its last chunk.
    ASSERT_TRUE(tar.finish().ok() && gzip.finish().ok() && (*age)->finish().ok());
    ASSERT_TRUE(sink->flush().ok() && sink->close().ok());
}

std::string legacy_header(std::uint32_t m_cost, std::uint32_t t_cost, std::uint32_t p_cost)
{
    Json header = { { "version", 1 }, { "algorithm", "AES-256-GCM" }, { "kdf", "Argon2id" }, { "kdf_m_cost", m_cost },
        { "kdf_t_cost", t_cost }, { "kdf_p_cost", p_cost }, { "content_type", "zip" },
        { "created", "2023-04-05T06:07:08Z" }, { "app_version", "1.2.3" }, { "source_email", "ann@example.org" },
        { "folders", { "INBOX", "Sent" } } };
    return to_json_text(header);
}

void write_legacy_vault(const std::filesystem::path& vault, const std::string& password, const std::string& header,
    const std::vector<std::pair<std::string, std::string>>& entries, int format_version)
{
    // The scratch folder must live until the script has read the description.
    ScratchDir scratch;
    Json spec = { { "out", vault.string() }, { "password", password }, { "header", header },
        { "format_version", format_version }, { "entries", entries } };
    write_text(scratch / "spec.json", to_json_text(spec));
    auto run = run_tool({ "/usr/bin/python3", QB_SOURCE_DIR "/tests/integration/vault_export/make_legacy_vault.py",
        (scratch / "spec.json").string() });
    ASSERT_EQ(run.exit_code, 0) << run.out;
}

Result<void> RecordingEvents::emit(std::string_view event, const Json& payload)
{
    std::scoped_lock lock(m_mutex);
    m_events.emplace_back(std::string(event), payload);
    return {};
}

// Fails on purpose, so code that addresses a single window gets an error and nothing is recorded.
Result<void> RecordingEvents::emit_to(std::string_view, std::string_view, const Json&)
{
    return Error("only events to every window are expected");
}

std::vector<Json> RecordingEvents::payloads(std::string_view event) const
{
    // Copies are taken under the lock, in the order sent, so events may still arrive from another
    // thread meanwhile.
    std::scoped_lock lock(m_mutex);
    std::vector<Json> out;
    for (const auto& [name, payload] : m_events) {
        if (name == event)
            out.push_back(payload);
    }
    return out;
}

} // namespace qb::test
