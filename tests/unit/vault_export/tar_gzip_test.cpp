/*
 * Checks the tar and gzip layers byte for byte on the writing side and by reading back what was
 * written. Expected header fields are spelled out at their fixed offsets in the 512-byte block, so
 * a change in layout shows up even if writer and reader still agree with each other. Archives with
 * hostile sizes or unusual names are assembled by hand from encode_tar_header, pax_entry and zero
 * blocks. The gzip tests use compressible() for input and gunzip() to read a member to its end.
 */
#include "vault_export/detail/gzip_reader.h"
#include "vault_export/detail/gzip_writer.h"
#include "vault_export/detail/tar_reader.h"
#include "vault_export/detail/tar_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qb::vault_export::detail {
namespace {

// Returns the whole field, NULs included, so the comparisons also cover the terminator and the
// padding.
std::string field(const std::array<std::uint8_t, tar_block_size>& block, std::size_t offset, std::size_t size)
{
    return { reinterpret_cast<const char*>(block.data() + offset), size };
}

TEST(TarWriter, HeaderFieldsAreGnuOctalWithFinalNul)
{
    auto block = encode_tar_header({ "INBOX/1.eml", 0755, 1234, 1700000000, '0' });
    EXPECT_EQ(field(block, 0, 12), std::string("INBOX/1.eml\0", 12));
    EXPECT_EQ(field(block, 100, 8), std::string("0000755\0", 8));
    // The literal is split because an octal escape takes up to three digits: the zeros of the
    // second number would otherwise be read as part of \0.
    EXPECT_EQ(field(block, 108, 16),
        std::string("0000000\0"
                    "0000000\0",
            16));
    // 1234 is 2322 in octal (1024 + 192 + 16 + 2), filled with zeros to 11 digits.
    EXPECT_EQ(field(block, 124, 12), std::string("00000002322\0", 12));
    EXPECT_EQ(field(block, 136, 12), std::string("14524770400\0", 12));
    EXPECT_EQ(block[156], '0');
    EXPECT_EQ(field(block, 257, 8), std::string("ustar  \0", 8));
    // The checksum is the unsigned byte sum with its own field as spaces,
    // written like the other numbers: seven digits and a NUL.
    unsigned sum = 0;
    for (std::size_t i = 0; i < block.size(); ++i)
        sum += i >= 148 && i < 156 ? ' ' : block[i];
    char expected[9];
    std::snprintf(expected, sizeof expected, "%07o", sum);
    EXPECT_EQ(field(block, 148, 8), std::string(expected, 7) + '\0');
}

TEST(TarWriter, SizesFromEightGibibytesUseTheBase256Form)
{
    // Eleven octal digits hold 33 bits, so 2^33 - 1 is the last size that fits.
    constexpr std::uint64_t largest_octal = (std::uint64_t { 1 } << 33) - 1;
    EXPECT_EQ(
        field(encode_tar_header({ "a", 0644, largest_octal, 0, '0' }), 124, 12), std::string("77777777777\0", 12));
    auto block = encode_tar_header({ "a", 0644, largest_octal + 1, 0, '0' });
    // The first byte, 0x80, marks the binary form and the rest is a big-endian number. The 2
    // stands four bytes before the last one, so it counts 2 * 2^32 = 2^33.
    EXPECT_EQ(field(block, 124, 12), std::string("\x80\0\0\0\0\0\0\x02\0\0\0\0", 12));
}

TEST(TarWriter, LongNamesGoThroughALongLinkEntry)
{
    // 99 ASCII bytes then a two-byte character: the 100-byte name field
    // holds only the 99 bytes.
    std::string long_name = std::string(99, 'a') + "\xc3\xa9" + std::string(49, 'b');
    // A name of exactly 100 bytes fills the field without a NUL and needs no LongLink entry.
    std::string exact_name(100, 'c');
    MemorySink sink;
    TarWriter tar(sink);
    ASSERT_TRUE(tar.begin_entry({ long_name, 0644, 3, 5, '0' }).ok());
    ASSERT_TRUE(tar.write_data(as_bytes("xyz")).ok());
    // Starting the next entry has to pad the three data bytes to a full block first, or this
    // header would not begin on a block boundary.
    ASSERT_TRUE(tar.begin_entry({ exact_name, 0644, 0, 5, '0' }).ok());
    ASSERT_TRUE(tar.finish().ok());

    const auto& bytes = sink.bytes();
    // LongLink header, its data block, the file header, the data block, the
    // exact-name header, two zero blocks; no padding to a 10 KiB record.
    ASSERT_EQ(bytes.size(), 7 * tar_block_size);
    std::array<std::uint8_t, tar_block_size> link {};
    std::memcpy(link.data(), bytes.data(), tar_block_size);
    EXPECT_EQ(field(link, 0, 14), std::string("././@LongLink\0", 14));
    EXPECT_EQ(link[156], 'L');
    EXPECT_EQ(field(link, 100, 8), std::string("0000644\0", 8));
    EXPECT_EQ(field(link, 124, 12), std::string("00000000227\0", 12)); // 151: the name and a NUL
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 512, 151), long_name + '\0');
    // The shortened name stops before the two-byte character, since byte 100 would hold just its
    // first half.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 1024, 100), std::string(99, 'a') + '\0');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 4 * 512, 100), exact_name);
    EXPECT_TRUE(std::all_of(bytes.end() - 1024, bytes.end(), [](std::uint8_t b) { return b == 0; }));

    MemorySource source(bytes);
    TarReader reader(source);
    auto first = reader.next();
    ASSERT_TRUE(first.ok() && *first);
    EXPECT_EQ((*first)->path, long_name);
    std::array<std::uint8_t, 8> data {};
    // The read stops at the entry's 3 bytes although the buffer has room for 8; the padding is not
    // data.
    EXPECT_EQ(*reader.read_data(data), 3u);
    auto second = reader.next();
    ASSERT_TRUE(second.ok() && *second);
    EXPECT_EQ((*second)->path, exact_name);
    auto end = reader.next();
    ASSERT_TRUE(end.ok());
    // The end of the archive is a successful result without an entry, which keeps it apart from an
    // error.
    EXPECT_FALSE(*end);
}

// A header whose size field holds `size_field` (12 bytes), checksum redone.
std::array<std::uint8_t, tar_block_size> header_with_size(std::string_view size_field, char typeflag = '0')
{
    auto block = encode_tar_header({ "a.eml", 0644, 0, 0, typeflag });
    std::memcpy(block.data() + 124, size_field.data(), 12);
    // The size was changed after encoding, so the old checksum no longer fits; without a new one
    // the header itself would be invalid and the size rule would not be tested.
    unsigned sum = 0;
    for (std::size_t i = 0; i < block.size(); ++i)
        sum += i >= 148 && i < 156 ? ' ' : block[i];
    std::snprintf(reinterpret_cast<char*>(block.data() + 148), 8, "%07o", sum);
    return block;
}

// Builds an extended header of type 'x', whose records apply to the entry after it. A record
// starts with its own length in decimal, counting the digits, the space and the newline. The
// caller has to get that number right.
std::vector<std::uint8_t> pax_entry(std::string_view records)
{
    auto header = encode_tar_header({ "PaxHeaders/a", 0644, records.size(), 0, 'x' });
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), records.begin(), records.end());
    // Rounds up to whole blocks: 512 + 29 = 541 bytes become 1024.
    bytes.resize((bytes.size() + tar_block_size - 1) / tar_block_size * tar_block_size);
    return bytes;
}

TEST(TarReader, RefusesSizesNoArchiveCanHold)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> archive;
    };
    // Adds a file header for the pax records to act on, and two zero blocks that end the archive.
    auto with_file = [](std::vector<std::uint8_t> bytes) {
        auto header = encode_tar_header({ "b.eml", 0644, 0, 0, '0' });
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.resize(bytes.size() + 2 * tar_block_size);
        return bytes;
    };
    // Eight FF bytes give 2^64 - 1. Rounding that up to whole blocks in 64 bits would wrap to a
    // tiny number, so the size has to be refused before such arithmetic.
    auto base256 = header_with_size(std::string("\x80\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12));
    const Case cases[] = {
        { "base-256 size near 2^64", with_file({ base256.begin(), base256.end() }) },
        { "pax size near 2^64", with_file(pax_entry("29 size=18446744073709551615\n")) },
        { "pax size of 2^63", with_file(pax_entry("28 size=9223372036854775808\n")) },
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        MemorySource source(test_case.archive);
        TarReader reader(source);
        // The refusal comes from next(), before any data is asked for.
        auto entry = reader.next();
        ASSERT_FALSE(entry.ok());
        EXPECT_EQ(entry.error().message, "tar entry size too large");
    }
}

TEST(TarReader, KeepsAPaxPathWholeNulIncluded)
{
    // 21 is "21 " and "path=" (8), the 12-byte name and the newline. The name has to arrive uncut,
    // so that a later check such as safe_join can see the NUL and refuse it.
    auto bytes = pax_entry(std::string("21 path=evil.sh\0.eml\n", 21));
    auto header = encode_tar_header({ "placeholder.eml", 0644, 0, 0, '0' });
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.resize(bytes.size() + 2 * tar_block_size);
    MemorySource source(bytes);
    TarReader reader(source);
    auto entry = reader.next();
    ASSERT_TRUE(entry.ok() && *entry);
    EXPECT_EQ((*entry)->path, std::string("evil.sh\0.eml", 12));
}

// Every fourth byte comes from a generator with a fixed seed and the others cycle through 13
// letters, so the data shrinks but not to almost nothing, and each run sees the same bytes.
std::vector<std::uint8_t> compressible(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245 + 12345;
        bytes[i] = static_cast<std::uint8_t>(i % 4 == 0 ? state >> 24 : 'a' + i % 13);
    }
    return bytes;
}

Result<std::vector<std::uint8_t>> gunzip(const std::vector<std::uint8_t>& member)
{
    MemorySource source(member);
    GzipReader reader(source);
    // A quarter of what compressible() makes is close to random, so it shrinks about fourfold at
    // best and eight times the member size is enough room. Input that compresses better would not
    // fit.
    std::vector<std::uint8_t> out(member.size() * 8 + 1024);
    std::size_t filled = 0;
    for (;;) {
        auto got
            = QB_TRY(reader.read(std::span(out).subspan(filled, std::min<std::size_t>(out.size() - filled, 7777))));
        // Reading on until 0 matters: the trailer follows the compressed data, so damage there
        // shows only at the end.
        if (got == 0)
            break;
        filled += got;
    }
    out.resize(filled);
    return out;
}

// Blocks are compressed on several threads and joined into one member:
// sizes around the block size and many blocks.
TEST(GzipWriter, ParallelBlocksFormOneMemberWithTheFixedHeader)
{
    constexpr std::size_t block = 128 * 1024;
    // The largest size spans ten blocks, more than the 4 passed to the writer, so the order in
    // which finished blocks are joined matters.
    for (std::size_t size : { std::size_t { 0 }, std::size_t { 1 }, block, block + 1, 9 * block + 77 }) {
        SCOPED_TRACE(size);
        auto input = compressible(size);
        MemorySink sink;
        GzipWriter gzip(sink, 4);
        // 50000 does not divide the block size, so writes straddle block boundaries: the third one
        // crosses 131072.
        for (std::size_t at = 0; at < size; at += 50000)
            ASSERT_TRUE(gzip.write(ByteView(input).subspan(at, std::min<std::size_t>(50000, size - at))).ok());
        ASSERT_TRUE(gzip.finish().ok());
        const auto& member = sink.bytes();
        // 10 bytes of header and 8 of trailer are the least a member can have; the check also
        // keeps the comparison below within bounds.
        ASSERT_GE(member.size(), 18u);
        EXPECT_TRUE(std::equal(gzip_member_header.begin(), gzip_member_header.end(), member.begin()));
        auto output = gunzip(member);
        ASSERT_TRUE(output.ok()) << output.error().message;
        EXPECT_EQ(*output, input);
    }
}

TEST(GzipReader, RefusesADamagedTrailerAndTrailingBytes)
{
    MemorySink sink;
    GzipWriter gzip(sink, 2);
    auto input = compressible(1000);
    ASSERT_TRUE(gzip.write(input).ok());
    ASSERT_TRUE(gzip.finish().ok());
    auto crc_changed = sink.bytes();
    // The trailer is a 4-byte CRC followed by a 4-byte length, so the eighth byte from the end is
    // the first of the CRC.
    crc_changed[crc_changed.size() - 8] ^= 1;
    auto extended = sink.bytes();
    extended.push_back(0);
    auto cut = sink.bytes();
    cut.pop_back();
    for (const auto& damaged : { crc_changed, extended, cut })
        EXPECT_FALSE(gunzip(damaged).ok());
}

} // namespace
} // namespace qb::vault_export::detail
