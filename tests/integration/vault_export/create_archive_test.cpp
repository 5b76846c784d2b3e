/*
 * Runs vault creation from end to end against real folders and checks the answer, the files beside
 * the output and what stays behind after a failure. A typical test fills a source folder in a
 * ScratchDir, turns it into arguments with args_for and passes them to create_encrypted_archive;
 * some call the blocking form, which takes separate parameters and returns the recovery code
 * itself instead of JSON. The results are then read back through the age helpers, the recovery
 * reader or the tar bytes, so the tests judge what is on disk as well as what was returned.
 */
#include "age_cli.h"
#include "vault_reading.h"

#include "support/killed_child.h"
#include "support/scratch_dir.h"
#include "support/tmpfs.h"
#include "util/json.h"
#include "vault_export/create_encrypted_archive.h"
#include "vault_export/detail/gzip_reader.h"
#include "vault_export/output_reservation.h"
#include "vault_export/read_recovery_password.h"
#include "vault_export/recovery_code.h"
#include "vault_export/recovery_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace qb::vault_export {
namespace {

using test::read_text;
using test::scratch_notes;
using test::ScratchDir;
using test::write_text;

// The same text is spelled out in the recovery JSON that
// RecoveryFileOpensWithTheCodeAndTheAgeCommand expects, so both must change together. It also has
// to keep at least 8 characters, or creation refuses it.
const std::string vault_password = "vault password 1";

// Sorted because directory_iterator gives no fixed order and the callers compare whole lists. It
// does not descend into subfolders, and it throws when the folder is missing.
std::vector<std::string> names_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The three optional settings stay unset, so a test sets just the one it is about. An unset
// overwrite behaves like false: an output that is already there answers EXISTS.
CreateArchiveArgs args_for(const std::filesystem::path& source, const std::filesystem::path& output)
{
    return { source.string(), output.string(), vault_password, std::nullopt, std::nullopt, std::nullopt };
}

std::vector<std::string> notes_left()
{
    return names_in(scratch_notes().folder());
}

// Bytes that deflate cannot shrink (xorshift64).
std::string incompressible(std::size_t size)
{
    std::string bytes(size, '\0');
    // The seed is fixed, so each run gets the same bytes. It must not be zero, because xorshift
    // maps zero to zero and the result would be a run of NULs that deflate shrinks to almost
    // nothing.
    std::uint64_t state = 88172645463325252ull;
    for (auto& c : bytes) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        c = static_cast<char>(state);
    }
    return bytes;
}

// Success maps to an empty string, so comparing with an expected message fails cleanly when the
// call unexpectedly succeeds, without asking a successful result for its error.
std::string error_of(const Result<Json>& result)
{
    return result.ok() ? "" : result.error().message;
}

TEST(CreateEncryptedArchive, ChecksPasswordAndPathBeforeWriting)
{
    ScratchDir scratch;
    write_text(scratch / "export" / "a.eml", "a");
    write_text(scratch / "taken.qbvault", "old");
    auto args = args_for(scratch / "export", scratch / "taken.qbvault");
    EXPECT_EQ(error_of(create_encrypted_archive(args, scratch_notes())), "EXISTS");
    args.overwrite = false;
    EXPECT_EQ(error_of(create_encrypted_archive(args, scratch_notes())), "EXISTS");
    // The output still exists and overwrite is still false, so getting the password text here
    // instead of EXISTS shows that the password is checked first.
    args.password = "short";
    EXPECT_EQ(
        error_of(create_encrypted_archive(args, scratch_notes())), "The password must have at least 8 characters.");
    args = args_for(scratch / "export", scratch / "x.zip");
    EXPECT_EQ(error_of(create_encrypted_archive(args, scratch_notes())), "The archive file name must end in .qbvault");
    // None of the four refused calls may have touched the file that was already there.
    EXPECT_EQ(read_text(scratch / "taken.qbvault"), "old");
}

TEST(CreateEncryptedArchive, SecondCreationOfTheSameOutputIsBusy)
{
    ScratchDir scratch;
    write_text(scratch / "export" / "a.eml", "a");
    std::filesystem::create_directory(scratch / "a");
    // Stands for a creation in progress. The reservation lasts as long as this object, and it puts
    // no file in the folder, as the empty listing below shows while it is still held.
    auto held = OutputReservation::try_reserve(scratch / "a" / "x.qbvault");
    // The path takes a detour through ".." and differs in letter case, yet it must hit the
    // reservation for a/x.qbvault. Comparing the raw path text would let two runs write to one
    // output.
    auto busy = create_encrypted_archive_blocking(scratch / "export", scratch / "a" / ".." / "a" / "X.QBVAULT",
        vault_password, ArchiveStrength::standard, false, scratch_notes());
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().message, "BUSY");
    EXPECT_TRUE(names_in(scratch / "a").empty());
    // Releasing the reservation is what makes the same output available again; without this line
    // the next creation would answer BUSY too.
    held.reset();
    EXPECT_TRUE(
        create_encrypted_archive(args_for(scratch / "export", scratch / "a" / "X.QBVAULT"), scratch_notes()).ok());
}

TEST(CreateEncryptedArchive, RecoveryFileOpensWithTheCodeAndTheAgeCommand)
{
    ScratchDir scratch;
    write_text(scratch / "export" / "a.eml", "a");
    auto vault = scratch / "backup.qbvault";
    auto args = args_for(scratch / "export", vault);
    args.recovery = true;
    auto created = create_encrypted_archive(args, scratch_notes());
    ASSERT_TRUE(created.ok()) << created.error().message;
    std::string code = (*created)["recoveryCode"];
    ASSERT_EQ(code.size(), 39u);
    // The exact list also proves that no temporary .part file is left beside the two results.
    EXPECT_EQ(
        names_in(scratch.path()), (std::vector<std::string> { "backup.qbvault", "backup.qbvault.recovery", "export" }));
    // The recovery file holds the vault's password, so nobody but its owner may read or write it.
    EXPECT_EQ(std::filesystem::status(recovery_path_for(vault)).permissions(), std::filesystem::perms(0600));
    EXPECT_TRUE(notes_left().empty());

    auto plaintext = scratch / "recovery.json";
    // The file is plain age encryption with the normalized code as its passphrase, so it can be
    // opened with the age command alone, without this program.
    auto decrypted = test::age_decrypt(recovery_path_for(vault), plaintext, *normalize_recovery_code(code));
    ASSERT_EQ(decrypted.exit_code, 0) << decrypted.terminal;
    // Compared as raw text, which fixes the member order too. The vault is named by its file name
    // alone, so the folder path does not end up in the file.
    EXPECT_EQ(read_text(plaintext), R"({"version":1,"vault":"backup.qbvault","password":"vault password 1"})");

    // Builds the code as a user might type it, in lower case and without dashes; the reader has to
    // accept that form. The cast to unsigned char matters because tolower is undefined for
    // negative char values.
    std::string lower_without_dashes;
    for (char c : code)
        if (c != '-')
            lower_without_dashes += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto read = read_recovery_password(vault.string(), lower_without_dashes);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, Json(vault_password));
}

// Prepares one vault with a matching recovery file, then derives the variants from copies of the
// two, so that each row of the table differs from the working pair in a known way.
TEST(ReadRecoveryPassword, AnswersWithTheCodeWords)
{
    ScratchDir scratch;
    write_text(scratch / "export" / "a.eml", "a");
    auto vault = scratch / "backup.qbvault";
    auto created = create_encrypted_archive_blocking(
        scratch / "export", vault, vault_password, ArchiveStrength::standard, true, scratch_notes());
    // The first half checks that creation succeeded, the second that a code came back, since
    // recovery was requested. Both are needed before the double dereference below.
    ASSERT_TRUE(created.ok() && *created);
    const std::string code = **created;
    // A vault sealed with another vault_password beside a copy of the recovery file.
    auto other = scratch / "other.qbvault";
    // The code opens the copied recovery file, but the password inside belongs to the first vault
    // and does not open this one. That is the RECOVERY_STALE case, as opposed to a wrong code.
    ASSERT_TRUE(write_encrypted_archive(scratch / "export", other, "another password", ArchiveStrength::standard).ok());
    std::filesystem::copy_file(recovery_path_for(vault), recovery_path_for(other));
    // A recovery file cut short, one too large, and a folder in its place.
    std::filesystem::copy_file(vault, scratch / "cut.qbvault");
    write_text(recovery_path_for(scratch / "cut.qbvault"), read_text(recovery_path_for(vault)).substr(0, 200));
    std::filesystem::copy_file(vault, scratch / "large.qbvault");
    // 65537 bytes is one more than 64 KiB. The table uses this file twice: a proper code gets
    // RECOVERY_DAMAGED, while the code "O" gets RECOVERY_WRONG, so a malformed code is refused
    // before the file is judged.
    write_text(recovery_path_for(scratch / "large.qbvault"), std::string(65537, 'x'));
    std::filesystem::create_directories(recovery_path_for(scratch / "folder.qbvault"));
    // The recovery file stays, the vault is gone.
    std::filesystem::copy_file(recovery_path_for(vault), recovery_path_for(scratch / "gone.qbvault"));
    // A valid recovery file beside a name without the .qbvault ending. Neither backup.zip nor
    // gone.qbvault exists, yet the first answers RECOVERY_MISSING and the second fails on opening
    // the vault, so it is the ending that decides.
    std::filesystem::copy_file(recovery_path_for(vault), scratch / "backup.zip.recovery");
    // Covers two things at once: the .qbvault ending is accepted in upper case, and a recovery
    // file that is a symbolic link is followed when reading.
    std::filesystem::create_symlink(recovery_path_for(vault), recovery_path_for(scratch / "LINK.QBVAULT"));
    std::filesystem::copy_file(vault, scratch / "LINK.QBVAULT");

    // A well-formed code that was not made for this file. The table sets it beside a code with its
    // first character missing; both must give the same answer, RECOVERY_WRONG.
    auto another_code = new_recovery_code();
    struct Case {
        std::filesystem::path vault;
        std::string code;
        std::string answer; // the error, or "" for the vault_password
    } cases[] = {
        { vault, code, "" },
        { scratch / "LINK.QBVAULT", code, "" },
        { vault, another_code, "RECOVERY_WRONG" },
        { vault, code.substr(1), "RECOVERY_WRONG" },
        { other, code, "RECOVERY_STALE" },
        { scratch / "cut.qbvault", code, "RECOVERY_DAMAGED" },
        { scratch / "large.qbvault", code, "RECOVERY_DAMAGED" },
        { scratch / "large.qbvault", "O", "RECOVERY_WRONG" },
        { scratch / "folder.qbvault", code, "RECOVERY_MISSING" },
        { scratch / "none.qbvault", code, "RECOVERY_MISSING" },
        { scratch / "backup.zip", code, "RECOVERY_MISSING" },
        { scratch / "gone.qbvault", code, "Open vault: No such file or directory" },
    };
    for (const auto& c : cases) {
        // Several rows share a vault, so the expected answer is added to the trace to tell them
        // apart.
        SCOPED_TRACE(c.vault.filename().string() + " " + c.answer);
        auto read = read_recovery_password_blocking(c.vault, c.code);
        EXPECT_EQ(read.ok() ? "" : read.error().message, c.answer);
        if (read.ok()) {
            EXPECT_EQ(*read, vault_password);
        }
    }
}

TEST(ReadRecoveryPassword, DamagedContentIsNotAWrongCode)
{
    auto passphrase = *normalize_recovery_code(new_recovery_code());
    // Version 2 is sealed properly and the passphrase opens it, so the refusal comes from the
    // content. It must count as damaged, because telling the user that the code is wrong would be
    // misleading.
    auto sealed = seal_recovery_content({ 2, "v.qbvault", vault_password }, passphrase);
    ASSERT_TRUE(sealed.ok());
    auto version_two = decrypt_recovery_file(*sealed, passphrase);
    ASSERT_FALSE(version_two.ok());
    EXPECT_EQ(version_two.error(), RecoveryFailure::damaged);

    sealed = seal_recovery_content({ 1, "v.qbvault", vault_password }, passphrase);
    ASSERT_TRUE(sealed.ok());
    auto changed = *sealed;
    // Flips one bit close to the end, in the encrypted payload. The age header in front is intact
    // and still accepts the passphrase, so the failure must be reported as damage and not as a
    // wrong code.
    changed[changed.size() - 3] ^= 1;
    auto opened = decrypt_recovery_file(changed, passphrase);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), RecoveryFailure::damaged);
    // The unchanged bytes still open, which pins the failure above on the single flipped bit.
    auto good = decrypt_recovery_file(*sealed, passphrase);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good->vault, "v.qbvault");
}

TEST(CreateEncryptedArchive, OverwritingWithoutRecoveryDropsTheOldRecoveryFile)
{
    ScratchDir scratch;
    write_text(scratch / "export" / "a.eml", "a");
    auto vault = scratch / "backup.qbvault";
    // A recovery file with no vault beside it. The first creation replaces nothing and must leave
    // it alone; the second one replaces a vault and must remove it, since it would not belong to
    // the new vault.
    write_text(recovery_path_for(vault), "stray");
    ASSERT_TRUE(create_encrypted_archive(args_for(scratch / "export", vault), scratch_notes()).ok());
    EXPECT_TRUE(std::filesystem::exists(recovery_path_for(vault))); // nothing was replaced

    auto args = args_for(scratch / "export", vault);
    args.overwrite = true;
    auto replaced = create_encrypted_archive(args, scratch_notes());
    ASSERT_TRUE(replaced.ok());
    // The member is present with null when no recovery was requested, so callers can read it in
    // either case.
    EXPECT_EQ(*replaced, Json::parse(R"({"recoveryCode":null})"));
    EXPECT_FALSE(std::filesystem::exists(recovery_path_for(vault)));
}

TEST(CreateEncryptedArchive, LinkPlantedAtThePartNameIsNotFollowed)
{
    ScratchDir scratch;
    write_text(scratch / "export" / "a.eml", "a");
    write_text(scratch / "victim", "keep me");
    auto vault = scratch / "backup.qbvault";
    // The vault is written to its own name plus ".part" first. If the open followed this link, the
    // archive would overwrite the victim file; instead it fails with the system's text for a link
    // it will not follow.
    std::filesystem::create_symlink(scratch / "victim", scratch / "backup.qbvault.part");
    auto created = create_encrypted_archive(args_for(scratch / "export", vault), scratch_notes());
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().message, "Create archive file: Too many levels of symbolic links");
    EXPECT_EQ(read_text(scratch / "victim"), "keep me");
}

TEST(CreateEncryptedArchive, FailedVaultLeavesNoPartNorRecoveryFile)
{
    ScratchDir scratch;
    write_text(scratch / "export" / "a.eml", "a");
    // A file whose size is larger than what it yields: a sysfs attribute.
    const std::filesystem::path lying = "/sys/kernel/mm/transparent_hugepage/enabled";
    // Sysfs attributes usually report a whole page as their size but yield one short line. The
    // test needs that gap, so it skips where the file is absent or its size is honest.
    if (!std::filesystem::exists(lying) || std::filesystem::file_size(lying) <= read_text(lying).size())
        GTEST_SKIP() << "no sysfs file that declares more than it holds";
    std::filesystem::create_symlink(lying, scratch / "export" / "b.eml");
    // The output goes into a folder of its own, so the last check can require it to be completely
    // empty: no vault, no part file and no recovery file or temporary.
    auto args = args_for(scratch / "export", scratch / "out" / "backup.qbvault");
    args.recovery = true;
    std::filesystem::create_directory(scratch / "out");
    auto created = create_encrypted_archive(args, scratch_notes());
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().message, "Add b.eml: file shrank while it was being read");
    EXPECT_TRUE(names_in(scratch / "out").empty());
}

TEST(CreateEncryptedArchive, DamagedOrCutVaultIsRefusedByTheReader)
{
    ScratchDir scratch;
    write_text(scratch / "export" / "big.eml", std::string(300000, 'z'));
    auto vault = scratch / "backup.qbvault";
    ASSERT_TRUE(create_encrypted_archive(args_for(scratch / "export", vault), scratch_notes()).ok());
    auto bytes = read_text(vault);
    std::string error;
    // Baseline: the undamaged vault opens and holds its one entry, so the failures below come from
    // the changes made to the bytes.
    EXPECT_EQ(test::read_vault_entries(vault, vault_password, error).size(), 1u);
    write_text(scratch / "cut.qbvault", bytes.substr(0, bytes.size() - 1));
    EXPECT_TRUE(test::read_vault_entries(scratch / "cut.qbvault", vault_password, error).empty());
    EXPECT_EQ(error, "failed to decrypt and authenticate payload chunk");
    // Where the middle byte falls depends on the compressed size, so the check below asks for some
    // error and not for a certain text.
    bytes[bytes.size() / 2] ^= 0x40;
    write_text(scratch / "flipped.qbvault", bytes);
    // Without this the message from the cut vault would still be in the string, and the final
    // check would pass even if the reader reported nothing.
    error.clear();
    EXPECT_TRUE(test::read_vault_entries(scratch / "flipped.qbvault", vault_password, error).empty());
    EXPECT_NE(error, "");
}

// The tar stream inside a vault, decrypted and decompressed.
std::string tar_stream_of(const std::filesystem::path& vault)
{
    std::string gzip_member, error;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(test::decrypt_age_file(vault, vault_password, gzip_member, error)) << error;
    detail::MemorySource source(detail::as_bytes(gzip_member));
    detail::GzipReader gzip(source);
    std::string tar;
    std::array<std::uint8_t, 4096> buffer {};
    // A read error counts as the end of the stream, so a broken gzip member shows up as a shorter
    // tar, which the callers notice when they compare the size or the whole content.
    while (auto got = gzip.read(buffer).value_or(0))
        tar.append(reinterpret_cast<const char*>(buffer.data()), got);
    return tar;
}

TEST(CreateEncryptedArchive, EmptyFolderAndOldFilesGiveTheFixedTarBytes)
{
    ScratchDir scratch;
    std::filesystem::create_directories(scratch / "empty");
    ASSERT_TRUE(create_encrypted_archive(args_for(scratch / "empty", scratch / "empty.qbvault"), scratch_notes()).ok());
    // A tar without entries is just its end marker, two zero blocks of 512 bytes: 1024 in total.
    EXPECT_EQ(tar_stream_of(scratch / "empty.qbvault"), std::string(1024, '\0'));

    write_text(scratch / "old" / "1969.eml", "x");
    timespec before_1970[2] = { { -100, 0 }, { -100, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, (scratch / "old" / "1969.eml").c_str(), before_1970, 0), 0);
    ASSERT_TRUE(create_encrypted_archive(args_for(scratch / "old", scratch / "old.qbvault"), scratch_notes()).ok());
    auto tar = tar_stream_of(scratch / "old.qbvault");
    // One header block, one data block holding "x" padded to 512 bytes, and two zero blocks at the
    // end: 4 * 512 = 2048. An extra pax header for the odd date would make it longer.
    ASSERT_EQ(tar.size(), 4u * 512);
    // The modification time sits at offset 136 as eleven octal digits and a NUL. The file's time
    // of -100 seconds has no octal form there, so it is stored as 0. The explicit length 12 keeps
    // the NUL in the expected string.
    EXPECT_EQ(tar.substr(136, 12), std::string("00000000000\0", 12));
    EXPECT_EQ(tar.substr(100, 8), std::string("0000644\0", 8));
}

// A 1 MiB volume that a 3 MiB export cannot fit on.
TEST(CreateEncryptedArchive, FullVolumeGivesTheDiskFullTextAndLeavesNothing)
{
    ScratchDir scratch;
    auto volume = scratch / "small";
    auto mounted = test::TmpfsMount::mount(volume, "1m");
    if (!mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // Data that compresses well would shrink to fit on the 1 MiB volume, and the disk would not
    // fill up.
    write_text(scratch / "export" / "big.eml", incompressible(3 * 1024 * 1024));
    // The second pass also has a recovery file in play, which must vanish as well. Both passes use
    // the same volume, so anything left by the first would be seen.
    for (bool recovery : { false, true }) {
        SCOPED_TRACE(recovery);
        auto args = args_for(scratch / "export", volume / "backup.qbvault");
        args.recovery = recovery;
        auto created = create_encrypted_archive(args, scratch_notes());
        ASSERT_FALSE(created.ok());
        EXPECT_TRUE(created.error().message.starts_with("DISK_FULL:" + volume.string() + "|"))
            << created.error().message;
        EXPECT_TRUE(names_in(volume).empty());
        EXPECT_TRUE(notes_left().empty());
    }
}

// A kill while sealing, after the recovery file's temporary was written and
// before it was renamed, leaves that temporary: the vault's password under a
// code nobody was shown. The next start removes it.
TEST(CreateEncryptedArchive, RecoveryTemporaryOfAKilledRunGoesAtTheNextStart)
{
    ScratchDir scratch;
    write_text(scratch / "export" / "big.eml", incompressible(1024 * 1024));
    // Its own notes folder instead of the shared one, so remove_orphans below deals with this run
    // alone.
    TemporaryNotes notes(scratch / "notes");
    auto vault = scratch / "backup.qbvault";
    // The vault's part file passes the limit long before it is complete.
    auto killed = test::run_in_child(
        [&] {
            (void)create_encrypted_archive_blocking(
                scratch / "export", vault, vault_password, ArchiveStrength::standard, true, notes);
        },
        64 * 1024);
    // Passing the file size limit raises SIGXFSZ, which ends the child at once. No destructor
    // runs, so the usual cleanup does not happen, just as with a real kill.
    ASSERT_EQ(killed.signal, SIGXFSZ);
    auto left = names_in(scratch.path());
    // The dot after "recovery" matters: the vault's own backup.qbvault.part is also left behind
    // and must not match, and neither must a finished recovery file.
    auto temporary = std::ranges::find_if(left, [](const std::string& name) {
        return name.starts_with("backup.qbvault.recovery.") && name.ends_with(".part");
    });
    ASSERT_NE(temporary, left.end());
    EXPECT_FALSE(std::filesystem::exists(recovery_path_for(vault)));

    // Plays the part of the next start. It must delete the temporary and then the note about it,
    // or the notes folder would not be empty.
    notes.remove_orphans();
    EXPECT_FALSE(std::filesystem::exists(scratch / *temporary));
    EXPECT_TRUE(names_in(scratch / "notes").empty());
}

} // namespace
} // namespace qb::vault_export
