/*
 * Tests the ZIP writer by having independent tools read its archives and by checking header bytes
 * directly. Most tests build a folder, call create_zip_archive and pass the result to
 * expect_readers_accept; one drives ZipWriter itself to force the ZIP64 form. The rest covers
 * refused paths, a reserved output and a full disk, where no partial file may remain.
 */
#include "archive_fixtures.h"

#include "support/scratch_dir.h"
#include "support/tmpfs.h"
#include "vault_export/archive_path.h"
#include "vault_export/create_zip_archive.h"
#include "vault_export/detail/file_sink.h"
#include "vault_export/detail/zip_writer.h"
#include "vault_export/output_reservation.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <fmt/format.h>
#include <random>

namespace qb::vault_export {
namespace {

using test::read_text;
using test::run_tool;
using test::ScratchDir;
using test::write_text;

std::string error_of(const Result<Json>& result)
{
    return result.ok() ? "" : result.error().message;
}

// ZIP numbers are little-endian: the bytes 50 4B 03 04 give 0x04034b50. The casts to uint8_t keep
// bytes from 0x80 up from being sign-extended, and the top byte is widened first so that shifting
// it by 24 cannot overflow an int.
std::uint32_t u32_at(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8
        | static_cast<std::uint8_t>(bytes[at + 2]) << 16
        | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

std::uint16_t u16_at(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(
        static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// The readers every test holds a ZIP to: Info-ZIP, libarchive and Python.
void expect_readers_accept(const std::filesystem::path& zip, std::size_t entries)
{
    // bsdtar prints one line per entry, so the newlines give the count.
    auto listed = run_tool({ "bsdtar", "-tf", zip.string() });
    EXPECT_EQ(listed.exit_code, 0) << listed.out;
    EXPECT_EQ(static_cast<std::size_t>(std::count(listed.out.begin(), listed.out.end(), '\n')), entries);
    // testzip() reads all entries and checks their CRCs. If the assertion fails, the count is not
    // printed and the comparison below fails.
    auto python = run_tool({ "/usr/bin/python3", "-c",
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "print(len(z.namelist()))\n",
        zip.string() });
    EXPECT_EQ(python.out, fmt::format("{}\n", entries));
    // unzip reports an archive without entries with a nonzero exit code, so it is left out for
    // those.
    if (entries > 0) {
        auto tested = run_tool({ "unzip", "-tqq", zip.string() });
        EXPECT_EQ(tested.exit_code, 0) << tested.out;
    }
}

TEST(ZipArchive, SameFolderGivesIdenticalReadableArchives)
{
    ScratchDir scratch;
    write_text(scratch / "export" / ".manifest.json", "{}");
    write_text(scratch / "export" / ".hidden" / "x.eml", "hidden");
    write_text(scratch / "export" / "a" / ".y.eml", "hidden");
    write_text(scratch / "export" / "a" / "b.eml", std::string(100000, 'b'));
    write_text(scratch / "export" / "Posteingang" / "Grüße.eml", "Grüße");
    write_text(scratch / "export" / "empty.eml", "");

    // The second name has an upper-case extension, which must be accepted too. The two archives
    // have to match byte for byte, so neither the output name nor the time of the run may enter
    // the file.
    ASSERT_EQ(error_of(create_zip_archive((scratch / "export").string(), (scratch / "one.zip").string(), {})), "");
    ASSERT_EQ(error_of(create_zip_archive((scratch / "export").string(), (scratch / "Two.ZIP").string(), {})), "");
    auto bytes = read_text(scratch / "one.zip");
    EXPECT_EQ(bytes, read_text(scratch / "Two.ZIP"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "one.zip.part"));
    // Four of the six files: .manifest.json is kept despite its dot, while the hidden folder and
    // the hidden file are left out.
    expect_readers_accept(scratch / "one.zip", 4);

    auto unpacked = run_tool({ "unzip", "-q", (scratch / "one.zip").string(), "-d", (scratch / "unpacked").string() });
    ASSERT_EQ(unpacked.exit_code, 0) << unpacked.out;
    EXPECT_EQ(read_text(scratch / "unpacked" / "a" / "b.eml"), std::string(100000, 'b'));
    EXPECT_EQ(read_text(scratch / "unpacked" / "Posteingang" / "Grüße.eml"), "Grüße");

    // Every local header: ZIP64 form, deflate, the fixed date, UTF-8 flag only
    // for the non-ASCII name.
    std::vector<std::pair<std::string, std::uint16_t>> seen;
    // Walks from one local header to the next and stops at the first other signature, where the
    // central directory begins.
    for (std::size_t at = 0; u32_at(bytes, at) == 0x04034b50;) {
        auto name_length = u16_at(bytes, at + 26);
        auto name = bytes.substr(at + 30, name_length);
        seen.emplace_back(name, u16_at(bytes, at + 6));
        // 45 is the version a reader needs for ZIP64.
        EXPECT_EQ(u16_at(bytes, at + 4), 45);
        EXPECT_EQ(u16_at(bytes, at + 8), 8);
        EXPECT_EQ(u16_at(bytes, at + 10), 0x0000);
        // The DOS form of 1 January 1980: year 0, month 1 shifted left by 5, plus day 1, gives
        // 0x21.
        EXPECT_EQ(u16_at(bytes, at + 12), 0x0021);
        // All ones in both size fields sends readers to the ZIP64 extra field for the real values.
        EXPECT_EQ(u32_at(bytes, at + 18), 0xFFFFFFFFu);
        EXPECT_EQ(u32_at(bytes, at + 22), 0xFFFFFFFFu);
        EXPECT_EQ(u16_at(bytes, at + 30 + name_length), 0x0001);
        // The extra field holds a 2-byte tag, a 2-byte length and the 8-byte original size, so the
        // compressed size starts at offset 12. Its lower 32 bits are enough for these small files.
        auto compressed = u32_at(bytes, at + 30 + name_length + 12);
        // Skips the fixed 30 bytes, the name, the extra field and the data. The next header must
        // follow directly, or the walk would end early and `seen` would come out short.
        at += 30 + name_length + u16_at(bytes, at + 28) + compressed;
    }
    // Entries are sorted by byte value, so the upper-case "P" comes before the lower-case "a".
    EXPECT_EQ(seen,
        (std::vector<std::pair<std::string, std::uint16_t>> {
            { ".manifest.json", 0 }, { "Posteingang/Grüße.eml", 0x0800 }, { "a/b.eml", 0 }, { "empty.eml", 0 } }));
}

TEST(ZipArchive, PathChecksAndEmptyFolder)
{
    ScratchDir scratch;
    write_text(scratch / "export" / ".hidden", "only hidden");
    write_text(scratch / "taken.zip", "old");
    EXPECT_EQ(error_of(create_zip_archive((scratch / "export").string(), (scratch / "Export.zip.bak").string(), {})),
        "The archive file name must end in .zip");
    // Without permission to overwrite, the existing file must keep its content, which is read back
    // below. With `true` it is replaced by an archive with no entries, as the folder holds just a
    // hidden file.
    EXPECT_EQ(
        error_of(create_zip_archive((scratch / "export").string(), (scratch / "taken.zip").string(), false)), "EXISTS");
    EXPECT_EQ(read_text(scratch / "taken.zip"), "old");
    ASSERT_EQ(error_of(create_zip_archive((scratch / "export").string(), (scratch / "taken.zip").string(), true)), "");
    expect_readers_accept(scratch / "taken.zip", 0);

    // Held in a variable so that the reservation lasts through the next call, which must then give
    // up before creating its .part file.
    auto held = OutputReservation::try_reserve(scratch / "busy.zip");
    auto busy = write_zip_archive(scratch / "export", scratch / "busy.zip");
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().message, "BUSY");
    EXPECT_FALSE(something_exists_at(scratch / "busy.zip.part"));
}

TEST(ZipArchive, SeventyThousandEntriesUseTheZip64EndRecords)
{
    ScratchDir scratch;
    // 70 folders of 1000 files make 70'000 entries, more than the 65'535 that the 16-bit count of
    // the classic end record can hold.
    for (int folder = 0; folder < 70; ++folder) {
        auto dir = scratch / "export" / fmt::format("F{:02}", folder);
        std::filesystem::create_directories(dir);
        for (int file = 0; file < 1000; ++file)
            write_text(dir / fmt::format("{:04}.eml", file), "x");
    }
    ASSERT_EQ(error_of(create_zip_archive((scratch / "export").string(), (scratch / "big.zip").string(), {})), "");
    expect_readers_accept(scratch / "big.zip", 70000);
}

TEST(ZipArchive, Zip64FieldsForLargeOffsetsAndSizes)
{
    // The writer treats every value as too large for the classic fields, as
    // it does past 4 GiB, so readers must take offsets, sizes and counts from
    // the ZIP64 extra fields and end records.
    ScratchDir scratch;
    // Random bytes hardly compress, so the entry stays large in the archive; the fixed seed gives
    // the same bytes on each run.
    std::mt19937 random(7);
    std::string noise(300000, '\0');
    for (auto& c : noise)
        c = static_cast<char>(random());
    {
        auto sink = vault_export::detail::FileSink::open(scratch / "forced.zip", O_CREAT | O_TRUNC, 0644);
        ASSERT_TRUE(sink.ok());
        vault_export::detail::ZipWriter zip(*sink);
        // Has to come before the first entry so that all of them are written under the lowered
        // limits.
        zip.test_only_set_limits(0, 0);
        // The large entry is in the middle, so "c.eml" gets an offset of some 300'000 bytes that
        // readers must find through the ZIP64 field. The small entries contain their own name.
        for (std::string name : { "a.eml", "b/noise.eml", "c.eml" }) {
            ASSERT_TRUE(zip.start_entry(name).ok());
            auto content = name == "b/noise.eml" ? noise : name;
            ASSERT_TRUE(zip.write_data(vault_export::detail::as_bytes(content)).ok());
        }
        ASSERT_TRUE(zip.finish().ok() && sink->flush().ok() && sink->close().ok());
    }
    expect_readers_accept(scratch / "forced.zip", 3);
    auto unpacked
        = run_tool({ "unzip", "-q", (scratch / "forced.zip").string(), "-d", (scratch / "unpacked").string() });
    ASSERT_EQ(unpacked.exit_code, 0) << unpacked.out;
    EXPECT_EQ(read_text(scratch / "unpacked" / "b" / "noise.eml"), noise);
    EXPECT_EQ(read_text(scratch / "unpacked" / "c.eml"), "c.eml");
}

TEST(ZipArchive, FullVolumeLeavesNothingBehind)
{
    ScratchDir scratch;
    auto volume = test::TmpfsMount::mount(scratch / "volume", "1m");
    if (!volume)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // 3 MiB of noise cannot be squeezed into the 1 MiB volume; repeated text would compress and
    // fit.
    std::mt19937 random(3);
    std::string noise(3 * 1024 * 1024, '\0');
    for (auto& c : noise)
        c = static_cast<char>(random());
    write_text(scratch / "export" / "big.eml", noise);
    auto answer = create_zip_archive((scratch / "export").string(), (scratch / "volume" / "out.zip").string(), {});
    ASSERT_FALSE(answer.ok());
    // The message names the folder that is full, not the archive.
    EXPECT_TRUE(answer.error().message.starts_with("DISK_FULL:" + (scratch / "volume").string() + "|"))
        << answer.error().message;
    // Neither out.zip nor its .part file may remain.
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "volume"));
}

} // namespace
} // namespace qb::vault_export
