/*
 * Reads vaults in the legacy layout, a plain JSON header followed by an encrypted zip, and checks
 * what is restored, refused or reported about them. The fixtures write such a vault from a header
 * text and a list of entries, so a test can break one part and leave the rest valid. Most cases go
 * through read_legacy_vault and compare the exact error text, while the first test runs the whole
 * restore and then compares the vault with the restored folder. The last test reads the
 * information of both the legacy and the age layout without a password.
 */
#include "archive_fixtures.h"

#include "explorer/explorer_state.h"
#include "explorer/sandbox.h"
#include "support/scratch_dir.h"
#include "vault_export/archive_check.h"
#include "vault_export/legacy_vault.h"
#include "vault_export/restore_archive.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace qb::vault_export {
namespace {

using test::legacy_header;
using test::read_text;
using test::ScratchDir;
using test::write_legacy_vault;
using test::write_text;

const std::string legacy_password = "legacy password";
// Small costs keep the key derivation quick; the layout is the same.
const std::string cheap_header = legacy_header(64, 1, 2);

std::string error_text(const Result<LegacyVault>& result)
{
    return result.ok() ? "" : result.error().message;
}

TEST(LegacyVault, RestoresAnArchiveMadeByPython)
{
    ScratchDir scratch;
    // The entry names exercise the legacy rules: "../x.eml" loses its dots and lands inside the
    // folder, a backslash separates folders, and a file that is not mail is skipped and listed.
    // The age layout treats "../x.eml" differently and skips it.
    write_legacy_vault(scratch / "Old.qbvault", legacy_password, legacy_header(256, 2, 1),
        { { "INBOX/", "" }, { "INBOX/1.eml", "Subject: old\r\n\r\nbody" }, { "../x.eml", "dropped dots" },
            { "notes.pdf", "pdf" }, { "Sent\\2.eml", "backslash" } });
    std::filesystem::create_directory(scratch / "out");
    OutputFolders outputs;
    test::RecordingEvents events;

    auto answer = decrypt_encrypted_archive((scratch / "Old.qbvault").string(), (scratch / "out").string(),
        legacy_password, explorer::PathScope::anywhere(), outputs, test::scratch_notes(), events);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    // The answer is a JSON string whose text is itself JSON, hence get and then a second parse.
    auto result = *parse_json(answer->get<std::string>());
    auto folder = scratch / "out" / "Old";
    EXPECT_EQ(read_text(folder / "INBOX" / "1.eml"), "Subject: old\r\n\r\nbody");
    EXPECT_EQ(read_text(folder / "x.eml"), "dropped dots");
    EXPECT_EQ(read_text(folder / "Sent" / "2.eml"), "backslash");
    // If the dots had been kept, the file would have landed here, one level above the restored
    // folder.
    EXPECT_FALSE(std::filesystem::exists(scratch / "out" / "x.eml"));
    EXPECT_EQ(result["kdf_m_cost"], 256);
    EXPECT_EQ(result["source_email"], "ann@example.org");
    EXPECT_EQ(result["folders"], (Json { "INBOX", "Sent" }));
    EXPECT_EQ(result["skipped"], Json::parse(R"({"count":1,"names":["notes.pdf"]})"));
    auto progress = events.payloads("decrypt-progress");
    ASSERT_FALSE(progress.empty());
    // Counts the mail files written: 1.eml, x.eml and 2.eml. The INBOX/ folder entry and the
    // skipped notes.pdf do not count.
    EXPECT_EQ(progress.back()["files"], 3);

    // The same vault checks against its restored folder.
    auto check = compare_archive_with_folder(scratch / "Old.qbvault", folder, legacy_password);
    ASSERT_TRUE(check.ok()) << check.error().message;
    EXPECT_TRUE(check->ok);
    EXPECT_EQ(check->files, 3u);
}

TEST(LegacyVault, DamagedOrUnusualFilesGiveTheirTexts)
{
    ScratchDir scratch;
    auto path = scratch / "v.qbvault";
    write_legacy_vault(path, legacy_password, cheap_header, { { "a.eml", "a" } });
    auto good = read_text(path);
    // The header is stored unencrypted, so its text can be found in the file. This position lies
    // inside a JSON string, where flipping the lowest bit turns "a" into a backquote and the
    // header still parses.
    auto header_at = good.find("ann@example.org");
    // Without this guard a missing text would make changed() index far outside the string.
    ASSERT_NE(header_at, std::string::npos);

    struct Case {
        std::string name;
        std::string bytes;
        std::string error;
    };
    auto changed = [&](std::size_t at) {
        auto bytes = good;
        bytes[at] ^= 1;
        return bytes;
    };
    // Offsets follow the layout: 8 bytes of magic, 2 of version and 4 of header length make 14,
    // then comes the header, then 44 bytes up to the ciphertext. Adding 10 leaves fewer bytes than
    // the 16-byte tag. A changed header byte gives the wrong-password text because the header is
    // authenticated together with the ciphertext.
    std::vector<Case> cases {
        { "header byte", changed(header_at), std::string(wrong_password_text) },
        { "tag byte", changed(good.size() - 1), std::string(wrong_password_text) },
        { "ciphertext shorter than a tag", good.substr(0, 14 + cheap_header.size() + 44 + 10),
            std::string(wrong_password_text) },
        { "magic and version only", good.substr(0, 10), "Read header len: unexpected end of file" },
        { "short file", "QBV", "Read magic: unexpected end of file" },
        { "other magic", "NOTVAULT" + good.substr(8), "Not a valid .qbvault file" },
        { "no salt", good.substr(0, 14 + cheap_header.size() + 5), "Read salt: unexpected end of file" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(path, c.bytes);
        EXPECT_EQ(error_text(read_legacy_vault(path, legacy_password)), c.error);
    }
    // The loop has overwritten the file, so the good bytes go back first. A wrong password then
    // gives the same text as damage, since a failed authentication cannot tell the two apart.
    write_text(path, good);
    EXPECT_EQ(error_text(read_legacy_vault(path, "wrong password")), wrong_password_text);
    EXPECT_TRUE(read_legacy_vault(path, legacy_password).ok());
}

TEST(LegacyVault, HeaderAndParametersAreChecked)
{
    ScratchDir scratch;
    auto path = scratch / "v.qbvault";
    auto without_folders = Json::parse(cheap_header);
    without_folders.erase("folders");
    auto with_comment = Json::parse(cheap_header);
    with_comment["comment"] = "ignored";

    struct Case {
        std::string name;
        std::string header;
        // The version number in front of the header, which is separate from the "version" member
        // inside the JSON; the table varies both.
        int format_version;
        std::string error; // empty: opens
    };
    // Some rows edit the header as text, because a Json object cannot hold a duplicate key;
    // replacing the start up to the first comma relies on "version" being the first member.
    // 1048577 KiB is 1 GiB plus 1 KiB. Zero passes and 8 KiB for two lanes get through the range
    // check and are refused by Argon2, which needs at least 8 KiB for each lane, here 16.
    std::vector<Case> cases {
        { "extra member", to_json_text(with_comment), 1, "" },
        { "format version 2", cheap_header, 2,
            "Unsupported vault version 2. Please update Quillbox to open this file." },
        { "missing folders", to_json_text(without_folders), 1, "Parse header: missing field `folders`" },
        { "duplicate field", cheap_header.substr(0, cheap_header.size() - 1) + R"(,"kdf":"x"})", 1,
            "Parse header: duplicate field `kdf`" },
        { "version over 16 bits", R"({"version":70000)" + cheap_header.substr(cheap_header.find(',')), 1,
            "Parse header: field `version` out of range" },
        { "eleven passes", legacy_header(64, 11, 1), 1, "Not a valid .qbvault file (key parameters out of range)" },
        { "memory over 1 GiB", legacy_header(1048577, 1, 1), 1,
            "Not a valid .qbvault file (key parameters out of range)" },
        { "nine lanes", legacy_header(64, 1, 9), 1, "Not a valid .qbvault file (key parameters out of range)" },
        { "no passes", legacy_header(64, 0, 1), 1, "Argon2 params: Time cost is too small" },
        { "too little memory per lane", legacy_header(8, 1, 2), 1, "Argon2 params: Memory cost is too small" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_legacy_vault(path, legacy_password, c.header, { { "a.eml", "a" } }, c.format_version);
        auto opened = read_legacy_vault(path, legacy_password);
        EXPECT_EQ(error_text(opened), c.error);
    }
}

TEST(LegacyVault, HeaderSizeLimit)
{
    ScratchDir scratch;
    auto path = scratch / "v.qbvault";
    // Builds a header of exactly the given size: it measures the text with an empty padding and
    // fills in the difference, one byte for each "p". The size must not be below the unpadded
    // length, or the unsigned subtraction wraps.
    auto padded = [&](std::size_t size) {
        auto header = Json::parse(cheap_header);
        header["padding"] = "";
        auto text = to_json_text(header);
        header["padding"] = std::string(size - text.size(), 'p');
        return to_json_text(header);
    };
    // The limit is inclusive: 65536 bytes still open, one byte more is refused.
    write_legacy_vault(path, legacy_password, padded(65536), { { "a.eml", "a" } });
    EXPECT_TRUE(read_legacy_vault(path, legacy_password).ok());
    write_legacy_vault(path, legacy_password, padded(65537), { { "a.eml", "a" } });
    EXPECT_EQ(error_text(read_legacy_vault(path, legacy_password)), "Not a valid .qbvault file (header too large)");
}

TEST(VaultInfo, DescribesBothLayoutsWithoutPassword)
{
    ScratchDir scratch;
    // The file carries format version 2, which opening refuses, yet its information can be read.
    // The reported version 1 comes from the JSON header.
    write_legacy_vault(scratch / "old.qbvault", legacy_password, cheap_header, { { "a.eml", "a" } }, 2);
    auto old_info = read_vault_info((scratch / "old.qbvault").string());
    ASSERT_TRUE(old_info.ok()) << old_info.error().message;
    EXPECT_EQ(old_info->get<std::string>(),
        R"({"version":1,"algorithm":"AES-256-GCM","kdf":"Argon2id","kdf_m_cost":64,"kdf_t_cost":1,"kdf_p_cost":2,)"
        R"("content_type":"zip","created":"2023-04-05T06:07:08Z","app_version":"1.2.3",)"
        R"("source_email":"ann@example.org","folders":["INBOX","Sent"]})");

    test::write_test_vault(scratch / "new.qbvault", legacy_password, { { "a.eml", "a" } });
    struct Case {
        std::string name;
        std::int64_t nanoseconds;
        std::string created;
    };
    std::vector<Case> cases {
        { "whole second", 0, "2024-05-01T10:20:30+00:00" },
        { "milliseconds", 123000000, "2024-05-01T10:20:30.123+00:00" },
        { "microseconds", 123456000, "2024-05-01T10:20:30.123456+00:00" },
        { "nanoseconds", 123456789, "2024-05-01T10:20:30.123456789+00:00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // UTIME_OMIT leaves the access time alone. 1714558830 is 2024-05-01 10:20:30 UTC; for the
        // age layout "created" is the file's modification time, and its fraction is printed with
        // 0, 3, 6 or 9 digits, whichever is the shortest exact form.
        struct timespec times[2] = { { 0, UTIME_OMIT }, { 1714558830, c.nanoseconds } };
        ASSERT_EQ(::utimensat(AT_FDCWD, (scratch / "new.qbvault").c_str(), times, 0), 0);
        auto info = read_vault_info((scratch / "new.qbvault").string());
        ASSERT_TRUE(info.ok());
        // An age file does not carry the legacy header's details, so the costs are 0 and the texts
        // are empty, but the members are the same and in the same order as above.
        EXPECT_EQ(info->get<std::string>(),
            R"x({"version":2,"algorithm":"age-encryption.org/v1 (ChaCha20-Poly1305)","kdf":"scrypt","kdf_m_cost":0,)x"
            R"("kdf_t_cost":0,"kdf_p_cost":0,"content_type":"tar.gz","created":")"
                + c.created + R"(","app_version":"","source_email":"","folders":[]})");
    }
    auto missing = read_vault_info((scratch / "none.qbvault").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "Open vault: No such file or directory");
}

} // namespace
} // namespace qb::vault_export
