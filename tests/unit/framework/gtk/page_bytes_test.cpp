#include "framework/gtk/page_bytes.h"
#include "framework/gtk/page_bytes/memory_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qb::framework::gtk::page_bytes {
namespace {

Bytes pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}

TEST(PageBytes, SealedMemoryFilesKeepTheirBytesAndCannotChange)
{
    for (std::size_t size : { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 1024 * 1024 + 3 } }) {
        auto bytes = pattern(size);
        auto file = sealed_memory_file(bytes.data(), bytes.size());
        ASSERT_TRUE(file.valid()) << size;
        ASSERT_EQ(sealed_size(file.get()), size);
        Bytes read(size);
        ASSERT_TRUE(read_whole(file.get(), read.data(), read.size())) << size;
        EXPECT_EQ(read, bytes) << size;
        // Neither the writer nor the reader can change it afterwards.
        EXPECT_EQ(pwrite(file.get(), "x", 1, 0), -1) << size;
        EXPECT_NE(ftruncate(file.get(), static_cast<off_t>(size + 1)), 0) << size;
        if (size > 0) {
            EXPECT_NE(ftruncate(file.get(), 0), 0) << size;
        }
    }
}

TEST(PageBytes, FilesThatCouldChangeSizeAreRefused)
{
    UniqueFd unsealed(memfd_create("unsealed", MFD_CLOEXEC));
    ASSERT_TRUE(unsealed.valid());
    EXPECT_EQ(sealed_size(unsealed.get()), std::nullopt);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    UniqueFd reader(ends[0]);
    UniqueFd writer(ends[1]);
    EXPECT_EQ(sealed_size(reader.get()), std::nullopt);

    // A file shorter than its reader expects is a failed read.
    auto file = sealed_memory_file("abc", 3);
    char buffer[4];
    EXPECT_FALSE(read_whole(file.get(), buffer, sizeof buffer));
}

TEST(PageBytes, OnlyLargeByteAnswersMoveIntoAMemoryFile)
{
    struct Case {
        const char* name;
        Answer answer;
        bool shared;
    };
    Case cases[] = {
        { "small bytes", Answer::resolved_bytes(pattern(min_shared_bytes - 1)), false },
        { "large bytes", Answer::resolved_bytes(pattern(min_shared_bytes)), true },
        { "a value", Answer::resolved("x"), false },
        { "a refusal", Answer::rejected("TOO_LARGE"), false },
    };
    for (auto& [name, answer, expected] : cases) {
        Answer before = answer;
        auto shared = share_large_bytes(answer);
        ASSERT_EQ(shared != nullptr, expected) << name;
        if (!shared) {
            EXPECT_EQ(answer.bytes, before.bytes) << name;
            EXPECT_EQ(answer.value, before.value) << name;
            continue;
        }
        // The bytes live on in the file only.
        EXPECT_TRUE(answer.bytes.empty()) << name;
        auto read = read_handed_body(*shared);
        ASSERT_TRUE(read.ok()) << name;
        EXPECT_EQ(*read, before.bytes) << name;
    }
}

} // namespace
} // namespace qb::framework::gtk::page_bytes
