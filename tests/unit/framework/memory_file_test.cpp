/*
 * Checks sealed memory files: files held in memory whose content and size are fixed once made. The
 * tests make them from a buffer or from a range of an open file, read them back and compare them
 * with generated bytes, then try to alter one. They also check that descriptors which could still
 * change are not taken as sealed, and that short or impossible reads fail.
 */
#include "framework/memory_file.h"
#include "support/scratch_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qb::framework {
namespace {

// Neighbouring bytes differ (7, 38, 69 and so on) and the sequence repeats only after 256, so a
// copy shifted by a few bytes shows up.
std::vector<std::uint8_t> pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}

// The file's bytes, checked to be sealed at `size`.
std::vector<std::uint8_t> sealed_content(const SealedBytes& sealed)
{
    // A failed expectation here does not stop the caller, so a bad read shows up again in its
    // comparison.
    EXPECT_EQ(sealed_size(sealed.file.get()), sealed.size);
    std::vector<std::uint8_t> read(sealed.size);
    EXPECT_TRUE(read_whole(sealed.file.get(), read.data(), read.size()));
    return read;
}

TEST(MemoryFile, SealedMemoryFilesKeepTheirBytesAndCannotChange)
{
    // An empty file must be valid as well, and the last size is not a whole number of pages.
    for (std::size_t size : { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 1024 * 1024 + 3 } }) {
        auto bytes = pattern(size);
        auto file = sealed_memory_file(bytes.data(), bytes.size());
        ASSERT_TRUE(file.valid()) << size;
        EXPECT_EQ(sealed_content(SealedBytes { std::move(file), size }), bytes) << size;
    }
    // Neither the writer nor the reader can change it afterwards.
    auto file = sealed_memory_file("abc", 3);
    EXPECT_EQ(pwrite(file.get(), "x", 1, 0), -1);
    EXPECT_NE(ftruncate(file.get(), 4), 0);
    EXPECT_NE(ftruncate(file.get(), 0), 0);
}

TEST(MemoryFile, FilesThatCouldChangeSizeAreRefused)
{
    // Made without MFD_ALLOW_SEALING, so it carries no seal on its size.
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
    // One byte more than the file holds.
    char buffer[4];
    EXPECT_FALSE(read_whole(file.get(), buffer, sizeof buffer));
}

TEST(MemoryFile, RangesOfAFileAreCopiedIntoSealedFiles)
{
    qb::test::ScratchDir dir;
    constexpr std::size_t file_size = 5 * 1024 * 1024 + 17;
    auto content = pattern(file_size);
    auto path = (dir / "source").string();
    {
        UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(append_all(out.get(), content.data(), content.size()));
    }
    UniqueFd source(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(source.valid());
    struct Case {
        std::uint64_t offset;
        std::size_t size;
        std::size_t expected; // bytes the copy holds
    };
    // A range past the end is cut short, not refused: from file_size - 5 only 5 of the 100 bytes
    // asked for exist. With nothing to copy, the result is an empty sealed file and not a failure.
    const Case cases[] = {
        { 0, file_size, file_size },
        { 3, 4 * 1024 * 1024, 4 * 1024 * 1024 },
        { file_size - 5, 100, 5 }, // the end of the file
        { file_size, 10, 0 },
        { 7, 0, 0 },
    };
    for (const auto& c : cases) {
        auto copy = sealed_copy_of_range(source.get(), c.offset, c.size);
        ASSERT_TRUE(copy) << c.offset;
        ASSERT_EQ(copy->size, c.expected) << c.offset;
        auto from = content.begin() + static_cast<std::ptrdiff_t>(c.offset);
        EXPECT_EQ(
            sealed_content(*copy), std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(c.expected)))
            << c.offset;
        // The source's own offset is left alone.
        EXPECT_EQ(lseek(source.get(), 0, SEEK_CUR), 0) << c.offset;
    }
    // A folder cannot be read; nor can a descriptor opened only for writing.
    UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_FALSE(sealed_copy_of_range(folder.get(), 0, 10));
    UniqueFd write_only(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    EXPECT_FALSE(sealed_copy_of_range(write_only.get(), 0, 10));
}

} // namespace
} // namespace qb::framework
