/*
 * Runs the file-backed key store through the shared contract, then lets two stores work on the
 * same file.
 */
#include "keychain/file_key_store.h"

#include "support/scratch_dir.h"
#include "unit/keychain/key_store_contract.h"

#include <gtest/gtest.h>

namespace qb::keychain {
namespace {

TEST(FileKeyStore, KeepsTheKeyStoreContract)
{
    qb::test::ScratchDir scratch;
    FileKeyStore store(scratch / "keyring.json");
    test::expect_key_store_contract(store, "vault-device-secret");
}

TEST(FileKeyStore, TwoStoresOnOneFileSeeEachOthersItems)
{
    qb::test::ScratchDir scratch;
    FileKeyStore first(scratch / "keyring.json");
    FileKeyStore second(scratch / "keyring.json");
    ASSERT_TRUE(first.set_secret("a", "1").ok());
    // The second store must add to what the first one wrote, and the first must read the file anew
    // to find "b".
    ASSERT_TRUE(second.set_secret("b", "2").ok());
    EXPECT_EQ(second.get_secret("a").value(), "1");
    EXPECT_EQ(first.get_secret("b").value(), "2");
}

} // namespace
} // namespace qb::keychain
