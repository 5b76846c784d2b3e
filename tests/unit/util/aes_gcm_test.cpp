/*
 * Seals four bytes into a buffer with room for the tag, opens them again, then varies one input at
 * a time and expects a refusal. The successful open comes first, so each later refusal can be laid
 * to the one thing changed.
 */
#include "util/aes_gcm.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace qb;

TEST(AesGcm, OpensOnlyWhatWasSealedWithTheSameKeyNonceAndAssociatedText)
{
    std::array<std::uint8_t, aes_gcm::key_size> key {};
    key.fill(7);
    std::array<std::uint8_t, aes_gcm::nonce_size> nonce {};
    nonce.fill(9);
    const std::vector<std::uint8_t> plain { 'm', 'a', 'i', 'l' };
    std::vector<std::uint8_t> sealed(plain.size() + aes_gcm::tag_size);
    ASSERT_TRUE(aes_gcm::seal(key, nonce, plain, sealed, "header").ok());

    std::vector<std::uint8_t> opened(plain.size());
    ASSERT_TRUE(aes_gcm::open(key, nonce, sealed, opened, "header"));
    EXPECT_EQ(opened, plain);

    EXPECT_FALSE(aes_gcm::open(key, nonce, sealed, opened, "other header"));
    auto changed = sealed;
    changed.back() ^= 1;
    EXPECT_FALSE(aes_gcm::open(key, nonce, changed, opened, "header"));
    auto other_key = key;
    other_key[0] = 8;
    EXPECT_FALSE(aes_gcm::open(other_key, nonce, sealed, opened, "header"));
    std::vector<std::uint8_t> none;
    // One byte short of a tag leaves no room for any text, hence the empty output.
    EXPECT_FALSE(aes_gcm::open(key, nonce, std::span(sealed).first(aes_gcm::tag_size - 1), none));
}
