/*
 * Checks which answers from a command are moved into a sealed memory file and which stay as they
 * are. One table pairs each kind of answer with the expected outcome; the loop compares the answer
 * with a copy taken before the call, and reads a new file back to prove the bytes survived.
 */
#include "framework/gtk/page_bytes.h"
#include "framework/memory_file.h"

#include <gtest/gtest.h>

namespace qb::framework::gtk::page_bytes {
namespace {

Bytes pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}

TEST(PageBytes, OnlyLargeByteAnswersAreHandedOverInAMemoryFile)
{
    auto sealed = [](std::size_t size) {
        auto bytes = pattern(size);
        return Answer::resolved_sealed(SealedBytes { sealed_memory_file(bytes.data(), size), size });
    };
    struct Case {
        const char* name;
        Answer answer;
        bool shared;
    };
    // The limit is inclusive: min_shared_bytes is shared, one byte less is not, whether or not the
    // command had already sealed it.
    Case cases[] = {
        { "small bytes", Answer::resolved_bytes(pattern(min_shared_bytes - 1)), false },
        { "large bytes", Answer::resolved_bytes(pattern(min_shared_bytes)), true },
        { "small bytes the command sealed", sealed(min_shared_bytes - 1), false },
        { "large bytes the command sealed", sealed(min_shared_bytes), true },
        { "a value", Answer::resolved("x"), false },
        { "a refusal", Answer::rejected("TOO_LARGE"), false },
    };
    for (auto& [name, answer, expected] : cases) {
        // share_large_bytes may empty the answer in place, so the comparison needs this copy.
        Answer before = answer;
        auto shared = share_large_bytes(answer);
        ASSERT_EQ(shared != nullptr, expected) << name;
        if (!shared) {
            EXPECT_EQ(answer.bytes, before.bytes) << name;
            EXPECT_EQ(answer.sealed, before.sealed) << name;
            EXPECT_EQ(answer.value, before.value) << name;
            continue;
        }
        // The bytes live on in the file only; a command's own file is handed over as it is.
        EXPECT_TRUE(answer.bytes.empty()) << name;
        EXPECT_EQ(answer.sealed, nullptr) << name;
        // The same pointer comes back, so no second file was made.
        if (before.sealed) {
            EXPECT_EQ(shared, before.sealed) << name;
            continue;
        }
        auto read = read_handed_body(*shared);
        ASSERT_TRUE(read.ok()) << name;
        EXPECT_EQ(*read, before.bytes) << name;
    }
}

} // namespace
} // namespace qb::framework::gtk::page_bytes
