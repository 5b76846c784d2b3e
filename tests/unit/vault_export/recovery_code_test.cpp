/*
 * Checks the recovery code in both directions: bytes to the grouped text shown to the user, and
 * typed text back to the 32 characters without separators. Each character carries 5 bits and
 * selects one of 32 symbols. Normalising forgives case and separators but does not guess at a
 * wrong character.
 */
#include "vault_export/recovery_code.h"

#include <gtest/gtest.h>

namespace qb::vault_export {
namespace {

TEST(RecoveryCode, EncodesMostSignificantBitFirstInGroupsOfFour)
{
    std::array<std::uint8_t, recovery_code_bytes> zeros {};
    EXPECT_EQ(encode_recovery_code(zeros), "AAAA-AAAA-AAAA-AAAA-AAAA-AAAA-AAAA-AAAA");
    std::array<std::uint8_t, recovery_code_bytes> ones {};
    ones.fill(0xff);
    // Five set bits give index 31, the last symbol, which is 9.
    EXPECT_EQ(encode_recovery_code(ones), "9999-9999-9999-9999-9999-9999-9999-9999");
    // 0x08 0x86 ...: bits 00001 00010 0001 1... pick indexes 1, 2, 3.
    std::array<std::uint8_t, recovery_code_bytes> counting {};
    counting[0] = 0x08;
    counting[1] = 0x86;
    // The fourth group is the last bit of 0x86, a 0, and four bits of the next zero byte: index 0,
    // "A".
    EXPECT_EQ(encode_recovery_code(counting).substr(0, 4), "BCDA");
}

TEST(RecoveryCode, FreshCodesAreShownAs39Characters)
{
    auto code = new_recovery_code();
    ASSERT_EQ(code.size(), 39u);
    for (std::size_t i = 0; i < code.size(); ++i) {
        // Four symbols and a dash repeat every 5 positions, so dashes stand at 4, 9 and so on up
        // to 34: 32 symbols and 7 dashes.
        if (i % 5 == 4)
            EXPECT_EQ(code[i], '-');
        else
            EXPECT_NE(recovery_alphabet.find(code[i]), std::string_view::npos);
    }
    EXPECT_NE(new_recovery_code(), code);
    EXPECT_EQ(normalize_recovery_code(code)->size(), recovery_code_length);
}

TEST(RecoveryCode, NormalisesTypedVariants)
{
    // The alphabet has no I, O, 0 or 1. A typed "O" or "0" is therefore refused, not mapped to a
    // lookalike.
    const std::string passphrase = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    struct Case {
        const char* name;
        std::string typed;
        std::optional<std::string> expected;
    } cases[] = {
        { "shown form", "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6789", passphrase },
        { "lower case", "abcd-efgh-jklm-npqr-stuv-wxyz-2345-6789", passphrase },
        { "spaces and tabs", " ABCD EFGH\tJKLM NPQR STUV WXYZ 2345 6789\n", passphrase },
        { "without dashes", passphrase, passphrase },
        { "en dashes and no-break spaces", "ABCD\u2013EFGH\u00a0JKLM\u2212NPQR_STUV\u3000WXYZ\u20152345\u20106789",
            passphrase },
        { "letter O", "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-678O", std::nullopt },
        { "digit 0", "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6780", std::nullopt },
        { "letter I", "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-678I", std::nullopt },
        { "digit 1", "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6781", std::nullopt },
        { "31 characters", passphrase.substr(1), std::nullopt },
        { "33 characters", passphrase + "A", std::nullopt },
        { "non-ASCII letter", passphrase.substr(1) + "\xc3\xa9", std::nullopt },
        { "full-width letter not upper-cased", passphrase.substr(1) + "\xef\xbd\x81", std::nullopt },
        { "empty", "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalize_recovery_code(c.typed), c.expected);
    }
}

} // namespace
} // namespace qb::vault_export
