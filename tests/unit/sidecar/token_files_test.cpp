/*
 * OAuth access tokens are written to files so that the accounts handed on carry a path instead of
 * the token itself. `write_access_token_file` returns both adjusted accounts with a record owning
 * the files, and the end of that record deletes them and takes their paths off the registry. The
 * fixture redirects `XDG_RUNTIME_DIR` to a scratch folder, where the tests can see exactly what
 * was left behind.
 */
#include "sidecar/token_files.h"

#include "support/environment.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qb::sidecar {
namespace {

imap_client::AccountConfig oauth_account(std::string token)
{
    imap_client::AccountConfig account;
    account.auth_method = "oauth2";
    account.oauth_access_token = std::move(token);
    return account;
}

class TokenFilesTest : public ::testing::Test {
protected:
    // Declared before `xdg`, whose initialiser needs the path of the existing folder.
    test::ScratchDir runtime;
    test::ScopedEnv xdg { "XDG_RUNTIME_DIR", runtime.path().string() };
};

TEST_F(TokenFilesTest, EachOauthSideGetsAPrivateFileGoneWithTheRecord)
{
    TempFileRegistry state;
    std::vector<std::filesystem::path> paths;
    {
        // The inner block limits the life of this result; the checks after it rely on the files
        // having been released there.
        auto written = write_access_token_file(oauth_account("token-one"), oauth_account("token-two"));
        ASSERT_TRUE(written.ok()) << written.error().message;
        paths = written->files.paths();
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_NE(paths[0], paths[1]);
        EXPECT_EQ(written->source.oauth_access_token, paths[0].string());
        EXPECT_EQ(written->destination.oauth_access_token, paths[1].string());
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(paths[i].parent_path(), runtime.path());
            auto name = paths[i].filename().string();
            EXPECT_TRUE(name.starts_with("quillbox-token-"));
            // The prefix has 15 characters, and 32 more follow it.
            EXPECT_EQ(name.size(), 15u + 32u);
            struct stat info { };
            ASSERT_EQ(::stat(paths[i].c_str(), &info), 0);
            // Only the owner may read or write the file, because it holds the token in plain text.
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        }
        EXPECT_EQ(test::read_text(paths[0]), "token-one\n");
        EXPECT_EQ(test::read_text(paths[1]), "token-two\n");

        register_temp_files(written->files, state);
        // A path that does not belong to the record: it makes three entries now and must be the
        // only one left afterwards.
        state.add({ "/other/file" });
        EXPECT_EQ(state.listed().size(), 3u);
    }
    for (const auto& path : paths)
        EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(state.listed(), std::vector<std::filesystem::path> { "/other/file" });
}

TEST_F(TokenFilesTest, PasswordAccountsAndTokenlessOauthGetNoFile)
{
    imap_client::AccountConfig password;
    password.password = "pw";
    // OAuth without a token leaves nothing to write, which is a success and not an error.
    imap_client::AccountConfig tokenless;
    tokenless.auth_method = "oauth2";
    auto written = write_access_token_file(password, tokenless);
    ASSERT_TRUE(written.ok());
    EXPECT_TRUE(written->files.paths().empty());
    EXPECT_EQ(written->source.password, "pw");
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));
}

TEST_F(TokenFilesTest, FailureLeavesNoFileAndNoToken)
{
    // Overrides the fixture's setting with a folder that was never created, so writing the first
    // file already fails.
    test::ScopedEnv missing("XDG_RUNTIME_DIR", (runtime.path() / "missing").string());
    auto written = write_access_token_file(oauth_account("token-one"), oauth_account("token-two"));
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().message.starts_with("Could not write the access token file: "));
    // Error texts may be shown or logged, so the token must not be part of the message.
    EXPECT_EQ(written.error().message.find("token-one"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));
}

} // namespace
} // namespace qb::sidecar
