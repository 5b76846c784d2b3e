/*
 * Checks that encrypted archives can be exchanged with the standard command-line tools in both
 * directions. Archives written here are decrypted with age and unpacked with gzip and tar;
 * archives made by tar and age are read back through the helpers of vault_reading.h. A last test
 * repeats the exchange with bare age files whose sizes sit on chunk boundaries. Tools are started
 * with run() or the age helpers, and nothing is shared between tests but the constants.
 */
#include "age_cli.h"
#include "vault_reading.h"

#include "runtime/process.h"
#include "support/scratch_dir.h"
#include "vault_export/create_encrypted_archive.h"
#include "vault_export/recovery_code.h"
#include "vault_export/recovery_file.h"
#include "vault_export/vault_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qb::vault_export {
namespace {

using test::read_text;
using test::ScratchDir;
using test::write_text;

// The length is given explicitly because the literal contains zero bytes, where a plain C string
// would end.
constexpr std::string_view gzip_start { "\x1f\x8b\x08\x00\x00\x00\x00\x00\x04\xff", 10 };
const std::string interop_password = "correct horse battery";

// Gives the tool's exit code, or -1 when it could not be started or waited for, so a missing tool
// cannot pass for success. Tool output goes straight to the test's own output.
int run(std::vector<std::string> argv)
{
    runtime::ProcessOptions options;
    options.argv = std::move(argv);
    options.stdout_mode = runtime::Stdio::inherit;
    options.stderr_mode = runtime::Stdio::inherit;
    auto child = runtime::Child::spawn(options);
    if (!child.ok())
        return -1;
    auto status = child->wait();
    return status.ok() ? status->code : -1;
}

// The scrypt stanza's work factor, read from the header text.
std::string stanza_work_factor(const std::filesystem::path& vault)
{
    auto bytes = read_text(vault);
    // The search includes the preceding newline, and + 1 steps over it. From a line such as "->
    // scrypt SALT 18" the last word, "18", is returned. Without such a line npos + 1 is 0, the
    // first line is used and the caller's comparison fails.
    auto line_start = bytes.find("\n-> scrypt ") + 1;
    auto line = bytes.substr(line_start, bytes.find('\n', line_start) - line_start);
    return line.substr(line.rfind(' ') + 1);
}

// An export folder with what a vault must and must not hold.
void make_export_folder(const std::filesystem::path& root)
{
    // A vault keeps .manifest.json although its name starts with a dot, but leaves out
    // .folder_map.json, hidden folders and empty folders. The long name has 150 characters, more
    // than the 100 bytes of the classic tar name field, and run.sh is there for its execute bits.
    write_text(root / "INBOX" / "1.eml", "Subject: one\r\n\r\nbody\r\n");
    write_text(root / ".manifest.json", "{}");
    write_text(root / ".folder_map.json", "{}");
    write_text(root / "Sent" / ".hidden" / "2.eml", "hidden");
    write_text(root / "B.eml", std::string(200000, 'b'));
    write_text(root / "Long" / (std::string(146, 'n') + ".eml"), "long name");
    write_text(root / "run.sh", "#!/bin/sh\n");
    ::chmod((root / "run.sh").c_str(), 0755);
    std::filesystem::create_directories(root / "Empty");
}

class VaultInterop : public ::testing::TestWithParam<std::string> { };

// Runs once per strength. The tree is compared after the real tools have unpacked it, so a mistake
// shared by our writer and reader cannot hide.
TEST_P(VaultInterop, AgeCommandDecryptsVaultAndTarRestoresTheTree)
{
    ScratchDir scratch;
    auto source = scratch / "export";
    make_export_folder(source);
    auto vault = scratch / "backup.qbvault";
    ASSERT_TRUE(write_encrypted_archive(source, vault, interop_password, read_archive_strength(GetParam())).ok());

    // One step more doubles the scrypt work, so "maximum" costs four times as much as "standard".
    auto expected_factor = GetParam() == "maximum" ? "20" : GetParam() == "strong" ? "19" : "18";
    EXPECT_EQ(stanza_work_factor(vault), expected_factor);

    auto payload = scratch / "payload.tar.gz";
    auto decrypted = test::age_decrypt(vault, payload, interop_password);
    ASSERT_EQ(decrypted.exit_code, 0) << decrypted.terminal;
    EXPECT_EQ(read_text(payload).substr(0, 10), gzip_start);
    EXPECT_EQ(run({ "gzip", "-t", payload.string() }), 0);

    auto restored = scratch / "restored";
    std::filesystem::create_directories(restored);
    ASSERT_EQ(run({ "tar", "-xzf", payload.string(), "-C", restored.string() }), 0);
    // The folder without what a vault leaves out.
    std::filesystem::remove(source / ".folder_map.json");
    // All of "Sent" goes, since its one file lies in a hidden folder. Folders count as well: diff
    // -r reports one that exists on a single side, which is why "Empty" has to be removed too.
    std::filesystem::remove_all(source / "Sent");
    std::filesystem::remove(source / "Empty");
    EXPECT_EQ(run({ "diff", "-r", source.string(), restored.string() }), 0);
    // diff compares contents but not modes, so the permissions need their own check. The mask
    // drops the file type bits from st_mode.
    struct stat info { };
    ASSERT_EQ(::stat((restored / "run.sh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

// The prefix makes the suite's name Strengths/VaultInterop, which is why the plain tests below can
// use VaultInterop without a clash.
INSTANTIATE_TEST_SUITE_P(Strengths, VaultInterop, ::testing::Values("standard", "strong", "maximum"));

TEST(VaultInterop, ArchiveMadeByTarAndAgeReadsWithOurReaders)
{
    ScratchDir scratch;
    write_text(scratch / "src" / "INBOX" / "1.eml", "first");
    write_text(scratch / "src" / "INBOX" / (std::string(150, 'x') + ".eml"), "long");
    auto tar_gz = scratch / "plain.tar.gz";
    // With -C the stored names start at "INBOX/". tar also stores an entry for the folder itself,
    // which the reader skips.
    ASSERT_EQ(run({ "tar", "-C", (scratch / "src").string(), "-czf", tar_gz.string(), "INBOX" }), 0);
    auto vault = scratch / "cli.qbvault";
    auto encrypted = test::age_encrypt(tar_gz, vault, interop_password);
    ASSERT_EQ(encrypted.exit_code, 0) << encrypted.terminal;

    std::string error;
    auto entries = test::read_vault_entries(vault, interop_password, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(entries["INBOX/1.eml"], "first");
    EXPECT_EQ(entries["INBOX/" + std::string(150, 'x') + ".eml"], "long");

    // The assertion above left `error` empty, so the text compared here comes from this call.
    test::read_vault_entries(vault, "wrong password", error);
    EXPECT_EQ(error, "incorrect passphrase");
}

// The STREAM chunk boundaries, both ways: our files through the command, the
// command's files through our reader.
TEST(VaultInterop, PlaintextsAtChunkBoundariesRoundTripBothWays)
{
    constexpr std::size_t chunk = 64 * 1024;
    // The sizes give an empty payload, one full chunk, a full chunk followed by a single byte, and
    // several full chunks with no short one to mark the end.
    for (std::size_t size : { std::size_t { 0 }, chunk, chunk + 1, 3 * chunk }) {
        SCOPED_TRACE(size);
        ScratchDir scratch;
        std::string plaintext(size, '\0');
        // The i / 251 term makes the chunks differ. i * 7 alone repeats every 256 bytes, so all 64
        // KiB chunks would be equal and swapped or repeated ones would go unnoticed.
        for (std::size_t i = 0; i < size; ++i)
            plaintext[i] = static_cast<char>(i * 7 + i / 251);

        write_text(scratch / "plain", plaintext);
        auto theirs = scratch / "theirs.age";
        ASSERT_EQ(test::age_encrypt(scratch / "plain", theirs, interop_password).exit_code, 0);
        std::string ours_read, error;
        ASSERT_TRUE(test::decrypt_age_file(theirs, interop_password, ours_read, error)) << error;
        EXPECT_EQ(ours_read, plaintext);

        auto ours = scratch / "ours.age";
        ASSERT_TRUE(test::encrypt_age_file(ours, interop_password, plaintext));
        auto theirs_read = scratch / "theirs_read";
        auto decrypted = test::age_decrypt(ours, theirs_read, interop_password);
        ASSERT_EQ(decrypted.exit_code, 0) << decrypted.terminal;
        // The command writes no file at all for an empty plaintext.
        EXPECT_EQ(size == 0 && !std::filesystem::exists(theirs_read) ? "" : read_text(theirs_read), plaintext);
    }
}

} // namespace
} // namespace qb::vault_export
