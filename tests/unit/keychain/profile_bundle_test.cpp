/*
 * Exports profiles and their secrets from one vault, imports them into another, and reads bundle
 * files from disk. The fixture's vault is the local side and SecondHome the receiving one, each
 * with its own folder and key store, so a secret that arrives must have travelled in the bundle
 * text. open_credentials decrypts an exported bundle without going through import, and make_bundle
 * builds one without going through export, so that each direction can be checked alone and fed
 * content that export would not produce.
 */
#include "keychain/profile_bundle.h"

#include "keychain/credential_commands.h"
#include "keychain/detail/vault_crypto.h"
#include "unit/keychain/vault_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qb::keychain {
namespace {

namespace fs = std::filesystem;
using qb::test::read_text;
using qb::test::write_text;

// Import hands this text back as one JSON string, so results are compared with Json(profiles_text)
// and not with a parsed array.
const std::string profiles_text = R"([{"id":"p1","name":"Work"},{"id":"p2","name":"Home"}])";
const std::string bundle_password = "bündle pass";

// The bundle's credentials object, opened with the password.
Json open_credentials(const std::string& bundle_text, const std::string& password)
{
    auto bundle = parse_json(bundle_text).value();
    // The key comes from the salt as it is written in the bundle, as text, not from the bytes its
    // digits would decode to.
    auto key = detail::derive_vault_key(password, bundle["salt"].get<std::string>()).value();
    auto part = detail::read_encrypted_entry(bundle["credentials"]).value();
    return parse_json(detail::decrypt_entry(key, part).value()).value();
}

// A bundle text made by hand, with any credentials text.
std::string make_bundle(const std::string& credentials, const std::string& password, int version = 2)
{
    // Both parts are sealed under one key, from one salt. open_credentials relies on this when it
    // derives a single key from the top-level salt.
    auto salt = detail::new_salt();
    auto key = detail::derive_vault_key(password, salt).value();
    Json bundle = Json::object();
    // Version 2 is the one the import accepts; the refusal cases below pass 1 and 3 to step just
    // outside it on either side.
    bundle["version"] = version;
    bundle["salt"] = salt;
    bundle["profiles"] = detail::encrypted_entry_json(detail::encrypt_entry(key, profiles_text).value());
    bundle["credentials"] = detail::encrypted_entry_json(detail::encrypt_entry(key, credentials).value());
    return to_json_text_pretty(bundle);
}

class ProfileBundle : public test::VaultFixture {
protected:
    // Without a master password the secret goes in under the device key. ASSERT_TRUE needs a
    // function returning void, and on failure it leaves this helper but not the test that called
    // it.
    void store(const std::string& profile, const std::string& key, const std::string& secret,
        std::optional<std::string> master = std::nullopt)
    {
        ASSERT_TRUE(store_credential(state(), profile, key, secret, master).ok());
    }

    // This returns a value, so it has to use EXPECT and not ASSERT. After a failed export the
    // caller gets an empty string, and the failure is already recorded. The message after << is
    // evaluated only when the check fails, so error() is not called on a good result.
    std::string exported(const std::string& password = bundle_password)
    {
        auto bundle = export_profiles(state(), profiles_text, password);
        EXPECT_TRUE(bundle.ok()) << bundle.error().message;
        return bundle.ok() ? bundle->get<std::string>() : std::string();
    }
};

// A second installation: its own vault folder and key store.
class SecondHome {
public:
    SecondHome()
        : m_state(m_scratch / "data", std::make_unique<FileKeyStore>(m_scratch / "keyring.json"))
    {
    }
    VaultState& state() { return m_state; }
    fs::path vault_file() const { return m_scratch / "data" / "vault.enc"; }

private:
    // Must stay declared before m_state: members are built in this order, and m_state takes its
    // paths from the scratch folder. Destruction runs the other way, so the folder outlives the
    // state that uses it.
    qb::test::ScratchDir m_scratch;
    VaultState m_state;
};

TEST_F(ProfileBundle, ExportAndImportIntoAnEmptyHomeCarryEveryProfileAndSecret)
{
    store("p1", "password", "imap secret");
    // This key has an underscore of its own, besides the one that joins profile and key in an
    // entry name. Loading it from p1 below shows that such a name survives the trip.
    store("p1", "refresh_token", "oauth token");
    store("p2", "password", "pässwörd");
    auto bundle = exported();

    auto parsed = parse_json(bundle).value();
    // The names are compared as a list, so their order counts too. It is not alphabetical: a JSON
    // type that sorts its members would fail here.
    std::vector<std::string> members;
    for (const auto& [name, value] : parsed.items())
        members.push_back(name);
    EXPECT_EQ(members, (std::vector<std::string> { "version", "salt", "profiles", "credentials" }));
    EXPECT_EQ(parsed["version"], 2);
    // Neither a secret nor a profile name may be readable in the file. The encrypted parts are
    // hexadecimal, so these words cannot turn up in them by chance.
    EXPECT_EQ(bundle.find("imap secret"), std::string::npos);
    EXPECT_EQ(bundle.find("Work"), std::string::npos);

    SecondHome home;
    auto imported = import_profiles(home.state(), bundle, bundle_password);
    ASSERT_TRUE(imported.ok()) << imported.error().message;
    EXPECT_EQ(*imported, Json(profiles_text));
    // The receiving home had no vault at all, so import has to set one up with its own device key.
    // That is why the loads below need no master password.
    EXPECT_EQ(get_vault_mode(home.state()).value(), Json("device"));
    EXPECT_EQ(load_credential(home.state(), "p1", "password", std::nullopt).value(), Json("imap secret"));
    EXPECT_EQ(load_credential(home.state(), "p1", "refresh_token", std::nullopt).value(), Json("oauth token"));
    EXPECT_EQ(load_credential(home.state(), "p2", "password", std::nullopt).value(), Json("pässwörd"));
}

TEST_F(ProfileBundle, ExportChecksThePasswordLengthBeforeTouchingTheVault)
{
    // Seven characters, one below the limit.
    auto short_password = export_profiles(state(), profiles_text, "1234567");
    ASSERT_FALSE(short_password.ok());
    EXPECT_EQ(short_password.error().message, "The password must have at least 8 characters.");
    // Loading a vault creates its folder even when there is no file, so a missing folder proves
    // that the length was checked first.
    EXPECT_FALSE(fs::exists(data_dir()));

    // Eight characters, more than eight bytes.
    auto bundle = exported("äöüßéèêë");
    // A vault without entries still exports a credentials part, holding an empty object.
    EXPECT_EQ(open_credentials(bundle, "äöüßéèêë"), Json::object());
    // An absent vault file would read back with an empty device_secret, so this value shows that
    // the export itself wrote a vault with its secret in the key store.
    EXPECT_EQ(vault_on_disk().device_secret, "keyring");
}

TEST_F(ProfileBundle, ExportLeavesOutEntriesThatDoNotOpenAndRefusesMasterVaults)
{
    store("p1", "password", "good");
    auto vault = vault_on_disk();
    // Well formed but sealed by no key: 24 digits give a 12-byte nonce, and 40 digits give 20
    // bytes, more than the 16-byte tag. Decoding therefore succeeds and the entry fails at
    // decryption, which is the step under test.
    vault.entries["p2_password"] = { std::string(24, '0'), std::string(40, 'a') };
    put_vault(vault);
    EXPECT_EQ(open_credentials(exported(), bundle_password), Json::parse(R"({"p1_password":"good"})"));

    // A single entry stored under a master password is enough to have the whole export refused. It
    // is not quietly left out as the entry above was, since the user would then miss a secret that
    // is still good.
    store("p3", "password", "x", "master pass");
    auto refused = export_profiles(state(), profiles_text, bundle_password);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Master-password vaults require the master password for export.");
}

TEST_F(ProfileBundle, BadBundlesAreRefusedAndChangeNothing)
{
    store("p1", "password", "local");
    auto bundle = exported();
    auto damaged = parse_json(bundle).value();
    auto data = damaged["credentials"]["data"].get<std::string>();
    // Changing one digit to another keeps the text valid hexadecimal of the same length, so the
    // damage is noticed by the authentication tag and not by the decoder. The message is the same
    // as for a wrong password, because decryption cannot tell the two apart.
    data[0] = data[0] == '0' ? '1' : '0';
    damaged["credentials"]["data"] = data;
    auto no_salt = parse_json(bundle).value();
    no_salt.erase("salt");
    auto number_salt = parse_json(bundle).value();
    number_salt["salt"] = 5;

    // The error is compared as a prefix, because the credentials messages go on with a detail
    // after the colon. The cases follow the bundle inwards: outer JSON, salt, version, decryption,
    // then the shape of the decrypted credentials.
    struct Case {
        const char* name;
        std::string bundle;
        std::string password;
        std::string error;
    } cases[] = {
        { "wrong password", bundle, "wrong password", "Wrong password or corrupted file." },
        { "damaged credentials", to_json_text(damaged), bundle_password, "Wrong password or corrupted file." },
        { "not JSON", "not a bundle", bundle_password, "Invalid export file." },
        { "trailing content", bundle + " {}", bundle_password, "Invalid export file." },
        { "missing salt", to_json_text(no_salt), bundle_password, "Invalid export file." },
        { "salt not a string", to_json_text(number_salt), bundle_password, "Invalid export file." },
        { "version 1", make_bundle("{}", bundle_password, 1), bundle_password,
            "Unsupported export version: 1. Please re-export from the latest app." },
        { "version 3", make_bundle("{}", bundle_password, 3), bundle_password,
            "Unsupported export version: 3. Please re-export from the latest app." },
        { "credentials not an object", make_bundle("[]", bundle_password), bundle_password,
            "Invalid credentials data: " },
        { "credentials not JSON", make_bundle(R"({"p1_password":"leaked secret" x})", bundle_password), bundle_password,
            "Invalid credentials data: " },
        { "credential not a string", make_bundle(R"({"p1_password":5})", bundle_password), bundle_password,
            "Invalid credentials data: " },
    };
    auto before = read_text(vault_file());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto imported = import_profiles(state(), c.bundle, c.password);
        ASSERT_FALSE(imported.ok());
        EXPECT_TRUE(imported.error().message.starts_with(c.error)) << imported.error().message;
        // A parser's message may quote the text it stopped at. Here that text is decrypted
        // credentials, so the detail must not carry any of it into an error that could be shown or
        // logged.
        EXPECT_EQ(imported.error().message.find("leaked"), std::string::npos);
        // Comparing the raw text is stricter than comparing loaded entries: sealing the same
        // secret again would use a new nonce and change the file. Import thus has to check the
        // whole bundle before it writes.
        EXPECT_EQ(read_text(vault_file()), before);
    }
}

TEST_F(ProfileBundle, ImportSkipsNamesWithoutUnderscoreAndKeepsOtherEntries)
{
    store("p9", "password", "kept");
    // One unusable name does not fail the import; that entry is skipped and the rest go in.
    auto bundle = make_bundle(R"({"nounderscore":"x","p1_password":"y"})", bundle_password);
    ASSERT_TRUE(import_profiles(state(), bundle, bundle_password).ok());
    auto vault = vault_on_disk();
    EXPECT_FALSE(vault.entries.contains("nounderscore"));
    EXPECT_EQ(load_credential(state(), "p1", "password", std::nullopt).value(), Json("y"));
    // Import merges into the vault: an entry the bundle does not mention stays readable.
    EXPECT_EQ(load_credential(state(), "p9", "password", std::nullopt).value(), Json("kept"));
}

TEST_F(ProfileBundle, ImportIntoAMasterVault)
{
    auto bundle = make_bundle(R"({"p1_password":"imported"})", bundle_password);

    // Unmarked: the conversion cannot open the master entries.
    store("p2", "password", "mine", "master pass");
    auto before = read_text(vault_file());
    auto refused = import_profiles(state(), bundle, bundle_password);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Decryption failed — wrong key or corrupted data.");
    EXPECT_EQ(read_text(vault_file()), before);

    // Marked: the vault becomes a device vault, the master entry stays.
    fs::remove(vault_file());
    // The order matters. Storing p0 without a master password first makes this a device vault
    // before the master entry arrives, and that is the one difference from the refused import
    // above.
    store("p0", "password", "device");
    store("p2", "password", "mine", "master pass");
    ASSERT_TRUE(import_profiles(state(), bundle, bundle_password).ok());
    EXPECT_EQ(get_vault_mode(state()).value(), Json("device"));
    EXPECT_EQ(load_credential(state(), "p1", "password", std::nullopt).value(), Json("imported"));
    // The vault's mode is now device, yet this entry is still sealed under its old password and
    // must be loaded with it.
    EXPECT_EQ(load_credential(state(), "p2", "password", "master pass").value(), Json("mine"));
}

class ReadProfileBundle : public ::testing::Test {
protected:
    qb::test::ScratchDir m_scratch;
};

TEST_F(ReadProfileBundle, AcceptsOnlyRegularQuillboxTextFilesUpTo5MiB)
{
    // 5 * 1024 * 1024 is 5242880 bytes. The limit is inclusive: exact.quillbox has just that size
    // and is read, while over.quillbox has one byte more and is refused.
    constexpr std::size_t limit = 5 * 1024 * 1024;
    write_text(m_scratch / "a.quillbox", "{\"version\":2}");
    write_text(m_scratch / "B.QUILLBOX", "text");
    write_text(m_scratch / "exact.quillbox", std::string(limit, 'x'));
    write_text(m_scratch / "over.quillbox", std::string(limit + 1, 'x'));
    write_text(m_scratch / "binary.quillbox", "\xff\xfe");
    write_text(m_scratch / "a.json", "{}");
    // The whole name is a leading dot and a word, which std::filesystem treats as a file name
    // without an extension.
    write_text(m_scratch / ".quillbox", "{}");
    write_text(m_scratch / "a.quillboxx", "{}");
    fs::create_directory(m_scratch / "folder.quillbox");
    // A plain open of a FIFO for reading waits for a writer, and none comes here. A reader that
    // opened it that way before checking the file type would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo((m_scratch / "pipe.quillbox").c_str(), 0600), 0);
    fs::create_symlink(m_scratch / "a.quillbox", m_scratch / "link.quillbox");

    const std::string not_a_bundle = "Not an exported profile file (.quillbox).";
    // A case with content must succeed and return exactly that text; one without must fail with a
    // message starting with error. The bundle is not parsed at this stage, so "text" is accepted
    // although it is not JSON. A link is judged by the file it points at.
    struct Case {
        const char* name;
        std::optional<std::string> content;
        std::string error;
    } cases[] = {
        { "a.quillbox", "{\"version\":2}", "" },
        { "B.QUILLBOX", "text", "" },
        { "link.quillbox", "{\"version\":2}", "" },
        { "exact.quillbox", std::string(limit, 'x'), "" },
        { "over.quillbox", std::nullopt, "The file is too large for a profile export (limit 5 MB)." },
        { "binary.quillbox", std::nullopt, "Not an exported profile file (no text)." },
        { "a.json", std::nullopt, not_a_bundle },
        { ".quillbox", std::nullopt, not_a_bundle },
        { "a.quillboxx", std::nullopt, not_a_bundle },
        { "folder.quillbox", std::nullopt, not_a_bundle },
        { "pipe.quillbox", std::nullopt, not_a_bundle },
        { "missing.quillbox", std::nullopt, "Could not read the file: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = read_profile_bundle((m_scratch / c.name).string());
        if (c.content) {
            ASSERT_TRUE(read.ok()) << read.error().message;
            EXPECT_EQ(*read, Json(*c.content));
        } else {
            ASSERT_FALSE(read.ok());
            EXPECT_TRUE(read.error().message.starts_with(c.error)) << read.error().message;
        }
    }
}

} // namespace
} // namespace qb::keychain
