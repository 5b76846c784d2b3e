/*
 * Loads and writes the vault file in a scratch folder, covering its exact text, its defaults and
 * its failures. Loading sorts trouble into two kinds: text that is no valid vault is moved aside
 * so that the next load starts empty, while a file that cannot be read as text stays where it is.
 * Writing goes through a temporary file and a rename, so the tests also look at what is left in
 * the folder afterwards.
 */
#include "keychain/detail/vault_file.h"

#include "support/scratch_dir.h"
#include "util/file_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qb::keychain::detail {
namespace {

namespace fs = std::filesystem;
using qb::test::read_text;
using qb::test::ScratchDir;
using qb::test::write_text;

class VaultFile : public ::testing::Test {
protected:
    // Neither level exists at the start, so code that creates the data folder has to create its
    // parent too.
    fs::path data_dir() const { return m_scratch / "nested" / "data"; }
    fs::path vault_file() const { return data_dir() / "vault.enc"; }

    ScratchDir m_scratch;
};

TEST_F(VaultFile, AbsentFileReadsAsTheEmptyVaultAndCreatesOnlyTheFolder)
{
    // A first run is no error: the absent file gives default values, and nothing is written until
    // there is something to store.
    auto vault = load_vault(data_dir());
    ASSERT_TRUE(vault.ok());
    EXPECT_EQ(vault->mode, "");
    EXPECT_EQ(vault->salt, "");
    EXPECT_TRUE(vault->entries.empty());
    EXPECT_EQ(vault->kdf_version, 0u);
    EXPECT_EQ(vault->device_secret, "");
    EXPECT_FALSE(vault->keystore_owned);
    EXPECT_TRUE(fs::is_directory(data_dir()));
    EXPECT_FALSE(fs::exists(vault_file()));
}

// Each member read before the failing one is released (the sanitized test
// build reports a leak otherwise); found by fuzzing.
TEST(VaultFileParsing, EntryMissingItsDataIsRefusedWithoutLeakingItsNonce)
{
    // The fault comes after a nonce has already been read, so the parser is holding a half-built
    // entry when it gives up.
    auto vault = parse_vault(R"({"mode":"device","salt":"00","entries":{"imap:a":{"nonce":"0001020304050607"}}})");
    ASSERT_FALSE(vault.ok());
}

TEST_F(VaultFile, WritesAllMembersInOrderPrettyPrintedWithMode0600)
{
    Vault vault;
    vault.mode = "device";
    vault.salt = "00112233445566778899aabbccddeeff";
    vault.entries["p1_password"] = { "000102030405060708090a0b", "ffee" };
    vault.kdf_version = 2;
    vault.device_secret = "keyring";
    ASSERT_TRUE(write_vault(data_dir(), vault).ok());

    // The full text is compared, so member order, indentation and the missing final newline are
    // all part of the format.
    EXPECT_EQ(read_text(vault_file()),
        "{\n"
        "  \"mode\": \"device\",\n"
        "  \"salt\": \"00112233445566778899aabbccddeeff\",\n"
        "  \"entries\": {\n"
        "    \"p1_password\": {\n"
        "      \"nonce\": \"000102030405060708090a0b\",\n"
        "      \"data\": \"ffee\"\n"
        "    }\n"
        "  },\n"
        "  \"kdf_version\": 2,\n"
        "  \"device_secret\": \"keyring\",\n"
        "  \"keystore_owned\": false\n"
        "}");
    struct stat info { };
    ASSERT_EQ(::stat(vault_file().c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. The vault must be open to its
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // An empty vault still needs its entries member, because a file without one is refused as
    // damaged when loaded.
    ASSERT_TRUE(write_vault(data_dir(), Vault {}).ok());
    EXPECT_NE(read_text(vault_file()).find("\"entries\": {},"), std::string::npos);
}

TEST_F(VaultFile, OptionalMembersDefaultAndUnknownMembersAreDropped)
{
    // White space around the object is accepted. The last three members are left out here and take
    // their defaults, unlike mode, salt and entries, which are required.
    write_text(vault_file(),
        R"( {"mode":"master","salt":"s","entries":{"a_b":{"nonce":"00","data":"11","extra":1}},"note":"x"} )");
    auto vault = load_vault(data_dir());
    ASSERT_TRUE(vault.ok());
    EXPECT_EQ(vault->mode, "master");
    EXPECT_EQ(vault->entries.at("a_b").data, "11");
    EXPECT_EQ(vault->kdf_version, 0u);
    EXPECT_EQ(vault->device_secret, "");
    EXPECT_FALSE(vault->keystore_owned);

    // Unknown members are lost at the first rewrite, since only what the Vault type holds is
    // written back.
    ASSERT_TRUE(write_vault(data_dir(), *vault).ok());
    auto written = read_text(vault_file());
    EXPECT_EQ(written.find("note"), std::string::npos);
    EXPECT_EQ(written.find("extra"), std::string::npos);
    EXPECT_NE(written.find("\"keystore_owned\": false"), std::string::npos);
}

TEST_F(VaultFile, DamagedFilesAreMovedAsideOnce)
{
    // 4294967296 is 2^32, one more than a 32-bit kdf_version can hold, so it must be refused and
    // not wrapped to 0. A repeated member is refused as well, rather than letting one of the two
    // modes win.
    struct Case {
        const char* name;
        const char* content;
    } cases[] = {
        { "empty", "" },
        { "white space", "  \n " },
        { "not an object", "[]" },
        { "no entries", R"({"mode":"","salt":""})" },
        { "no mode", R"({"salt":"","entries":{}})" },
        { "entry without nonce", R"({"mode":"","salt":"","entries":{"a_b":{"data":"00"}}})" },
        // Read after its nonce: the nonce must not leak.
        { "entry without data",
            R"({"mode":"","salt":"","entries":{"a_b":{"nonce":"000102030405060708090a0b0c0d0e0f"}}})" },
        { "entry not an object", R"({"mode":"","salt":"","entries":{"a_b":"x"}})" },
        { "negative kdf_version", R"({"mode":"","salt":"","entries":{},"kdf_version":-1})" },
        { "kdf_version above 32 bits", R"({"mode":"","salt":"","entries":{},"kdf_version":4294967296})" },
        { "keystore_owned not boolean", R"({"mode":"","salt":"","entries":{},"keystore_owned":1})" },
        { "repeated member", R"({"mode":"","mode":"master","salt":"","entries":{}})" },
        { "trailing content", R"({"mode":"","salt":"","entries":{}} x)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(vault_file(), c.content);
        auto vault = load_vault(data_dir());
        ASSERT_FALSE(vault.ok());
        EXPECT_EQ(vault.error().message, "VAULT_UNAVAILABLE:damaged");
        EXPECT_FALSE(fs::exists(vault_file()));
        // The damaged text is kept byte for byte. Each round finds its own content here, so a
        // newer damaged file replaces the vault.enc.bad of the round before.
        EXPECT_EQ(read_text(data_dir() / "vault.enc.bad"), c.content);
        // The damage is reported once: with the file out of the way, the next load sees no vault
        // and succeeds.
        EXPECT_TRUE(load_vault(data_dir()).ok());
    }
}

TEST_F(VaultFile, UnreadableFilesStayWhereTheyAre)
{
    // The byte 0xff cannot occur in UTF-8, so this counts as a failed read and not as a damaged
    // vault, and nothing is moved.
    write_text(vault_file(), "{\"mode\":\"\xff\"}");
    auto not_text = load_vault(data_dir());
    ASSERT_FALSE(not_text.ok());
    EXPECT_TRUE(not_text.error().message.starts_with("Failed to read the credential vault: "));
    EXPECT_TRUE(fs::exists(vault_file()));

    fs::remove(vault_file());
    fs::create_directory(vault_file());
    auto folder = load_vault(data_dir());
    ASSERT_FALSE(folder.ok());
    EXPECT_TRUE(folder.error().message.starts_with("Failed to read the credential vault: "));
    EXPECT_TRUE(fs::is_directory(vault_file()));
}

TEST_F(VaultFile, WriteReplacesAStaleTemporaryAndReportsFailures)
{
    // Leftovers are recognised by name: the bare .tmp and the one with a suffix of 12 hexadecimal
    // digits are removed, but "notes" does not fit the pattern and stays.
    write_text(data_dir() / "vault.enc.tmp", "left by a crash");
    write_text(data_dir() / "vault.enc.tmp-0123456789ab", "left by a kill");
    write_text(data_dir() / "vault.enc.tmp-notes", "not ours");
    ASSERT_TRUE(write_vault(data_dir(), Vault {}).ok());
    EXPECT_FALSE(fs::exists(data_dir() / "vault.enc.tmp"));
    EXPECT_FALSE(fs::exists(data_dir() / "vault.enc.tmp-0123456789ab"));
    EXPECT_TRUE(fs::exists(data_dir() / "vault.enc.tmp-notes"));
    // Removed by hand so that the loop at the end can expect vault.enc to be the sole entry.
    fs::remove(data_dir() / "vault.enc.tmp-notes");

    // A folder where the vault should be: the rename over it fails.
    fs::remove(vault_file());
    fs::create_directory(vault_file());
    // With a file inside, the folder cannot be cleared by a plain remove either, so the obstacle
    // stays in place.
    write_text(vault_file() / "keep", "x");
    auto written = write_vault(data_dir(), Vault {});
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().message.starts_with("Failed to write vault: "));
    EXPECT_TRUE(fs::is_directory(vault_file()));
    // A failed write must also take its own temporary file away, as that would hold a copy of the
    // vault.
    for (const auto& entry : fs::directory_iterator(data_dir()))
        EXPECT_EQ(entry.path().filename(), "vault.enc") << "left behind: " << entry.path();
}

TEST_F(VaultFile, FolderSyncFailingAfterTheRenameIsNoFailedWrite)
{
    Vault vault;
    vault.salt = "after";
    test_only_fail_folder_sync(EIO);
    auto written = write_vault(data_dir(), vault);
    // Switched off before the first assertion, because a failing ASSERT would leave the test and
    // let the fault reach later ones.
    test_only_fail_folder_sync(0);
    ASSERT_TRUE(written.ok()) << written.error().message;
    // By the time the folder is synced, the rename has put the new vault in place. Reporting a
    // failure would tell the caller that the old one is still there.
    EXPECT_EQ(load_vault(data_dir())->salt, "after");
}

} // namespace
} // namespace qb::keychain::detail
