/*
 * Checks the rules applied around writing an archive: which files are collected, which output
 * paths are accepted, how strong the encryption is, how long a password must be, and that two
 * exports cannot hold the same output at once. The file system cases build real folders, files and
 * links in a ScratchDir. Apart from the relative path in the reservation test, which is resolved
 * against the current directory but not created, they stay inside that folder. Error texts are
 * compared exactly, so changing a message means changing it here.
 */
#include "keychain/password_policy.h"
#include "support/scratch_dir.h"
#include "vault_export/archive_files.h"
#include "vault_export/archive_path.h"
#include "vault_export/output_reservation.h"
#include "vault_export/vault_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace qb::vault_export {
namespace {

using test::ScratchDir;
using test::write_text;

// A name starting with a dot is skipped at any depth, and a hidden folder hides what it holds. The
// one exception is .manifest.json directly in the root, and only when the second argument is true;
// the copy under Sent is left out either way.
TEST(CollectFilesSorted, KeepsTheRootManifestAndSkipsHiddenNames)
{
    ScratchDir scratch;
    auto root = scratch / "export";
    write_text(root / "INBOX" / "1.eml", "1");
    write_text(root / ".folder_map.json", "{}");
    write_text(root / ".manifest.json", "{}");
    write_text(root / "Sent" / ".hidden" / "2.eml", "2");
    write_text(root / "Sent" / ".manifest.json", "{}");
    write_text(root / "B.eml", "b");
    write_text(root / "a.eml", "a");
    std::filesystem::create_directories(scratch / "elsewhere");
    write_text(scratch / "elsewhere" / "linked.eml", "l");
    // The link leads outside the root, yet its files are collected, under the name of the link and
    // not of its target.
    std::filesystem::create_directory_symlink(scratch / "elsewhere", root / "Linked");

    auto files = collect_files_sorted(root, true);
    ASSERT_TRUE(files.ok()) << files.error().message;
    std::vector<std::string> names;
    for (const auto& file : *files)
        names.push_back(file.name);
    // Byte order: "." < upper case < lower case.
    EXPECT_EQ(
        names, (std::vector<std::string> { ".manifest.json", "B.eml", "INBOX/1.eml", "Linked/linked.eml", "a.eml" }));
    // name is relative to the root, while path is the full path used to open the file.
    EXPECT_EQ(files->front().path, root / ".manifest.json");

    auto without_manifest = collect_files_sorted(root, false);
    ASSERT_TRUE(without_manifest.ok());
    EXPECT_EQ(without_manifest->front().name, "B.eml");
}

TEST(CollectFilesSorted, ReportsAFolderThatCannotBeListed)
{
    ScratchDir scratch;
    // A folder that cannot be read has to be an error; an empty list would look like an export
    // without messages.
    auto files = collect_files_sorted(scratch / "missing", true);
    ASSERT_FALSE(files.ok());
    EXPECT_EQ(files.error().message, "Read dir: No such file or directory");
}

TEST(ArchivePath, ExtensionAndExistenceRules)
{
    ScratchDir scratch;
    write_text(scratch / "taken.qbvault", "");
    std::filesystem::create_directory(scratch / "folder.qbvault");
    // The target does not exist. A check that follows links would call this path free, so the link
    // itself has to count as existing.
    std::filesystem::create_symlink(scratch / "nowhere", scratch / "dangling.qbvault");
    const std::string wrong_name = "The archive file name must end in .qbvault";
    // The extension is compared without regard to case and has to be the last one. ".qbvault"
    // fails because a leading dot starts a file name, not an extension. The name ending in \xc3
    // has an extension of the right length that is not valid UTF-8.
    struct Case {
        std::filesystem::path path;
        bool overwrite;
        std::string error; // empty: passes
    } cases[] = {
        { scratch / "Backup.QBVAULT", false, "" },
        { scratch / "backup.qbvault.zip", false, wrong_name },
        { scratch / ".qbvault", false, wrong_name },
        { scratch / "backup.", false, wrong_name },
        { scratch / "backup", false, wrong_name },
        { scratch / "backup.qbvaul\xc3", false, wrong_name },
        { scratch / "taken.qbvault", false, "EXISTS" },
        { scratch / "folder.qbvault", false, "EXISTS" },
        { scratch / "dangling.qbvault", false, "EXISTS" },
        { scratch / "taken.qbvault", true, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto checked = check_archive_path(c.path, "qbvault", c.overwrite);
        EXPECT_EQ(checked.ok() ? "" : checked.error().message, c.error);
    }
    auto zip = check_archive_path(scratch / "a.qbvault", "zip", false);
    ASSERT_FALSE(zip.ok());
    EXPECT_EQ(zip.error().message, "The archive file name must end in .zip");
}

TEST(ArchiveStrength, OnlyExactNamesRaiseTheWorkFactor)
{
    // Unknown, empty and absent values fall back to 18. The factor is the base-2 logarithm of the
    // scrypt cost, so 20 takes four times the work of 18.
    struct Case {
        std::optional<std::string> text;
        unsigned work_factor;
    } cases[] = { { "maximum", 20 }, { "strong", 19 }, { "standard", 18 }, { "Maximum", 18 }, { "", 18 },
        { std::nullopt, 18 } };
    for (const auto& c : cases)
        EXPECT_EQ(work_factor_for(read_archive_strength(c.text)), c.work_factor) << c.text.value_or("(absent)");
}

TEST(PasswordLength, CountsCharactersNotBytes)
{
    EXPECT_TRUE(keychain::check_password_length("12345678").ok());
    EXPECT_TRUE(
        keychain::check_password_length("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9").ok());
    // The last entry is four two-byte characters: 8 bytes, which a byte count would accept, but
    // only 4 characters.
    for (std::string_view short_one : { "1234567", "", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" }) {
        auto checked = keychain::check_password_length(short_one);
        ASSERT_FALSE(checked.ok());
        EXPECT_EQ(checked.error().message, "The password must have at least 8 characters.");
    }
}

TEST(OutputReservation, SpellingsOfOneOutputMeetInOneKey)
{
    ScratchDir scratch;
    std::filesystem::create_directory(scratch / "a");
    auto plain = scratch / "a" / "x.qbvault";
    // Differs from the plain path by a detour through ".." and by case, so the key has to fold
    // both.
    auto other_spelling = scratch / "a" / ".." / "a" / "X.QBVAULT";
    EXPECT_EQ(output_key(plain), output_key(other_spelling));
    EXPECT_EQ(output_key("rel.qbvault"), output_key(std::filesystem::current_path() / "REL.qbvault"));

    auto first = OutputReservation::try_reserve(plain);
    ASSERT_TRUE(first);
    EXPECT_FALSE(OutputReservation::try_reserve(other_spelling));
    EXPECT_TRUE(OutputReservation::try_reserve(scratch / "a" / "y.qbvault"));
    // Dropping the reservation frees the key, and the other spelling can then take it.
    first.reset();
    EXPECT_TRUE(OutputReservation::try_reserve(other_spelling));
}

} // namespace
} // namespace qb::vault_export
