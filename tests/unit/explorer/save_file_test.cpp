#include "explorer/save_file.h"

#include "support/scratch_dir.h"
#include "support/tmpfs.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qb::explorer {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::ScratchDir;
using test::write_text;

std::string repeated(std::string_view piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string error_of(const auto& result)
{
    return result.ok() ? std::string() : result.error().message;
}

std::vector<std::string> entries_of(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

TEST(SaveFileName, CleansThePagesHeader)
{
    struct Case {
        std::optional<std::string> header;
        std::string name;
    };
    const std::string long_stem = repeated("n", 300);
    const Case cases[] = {
        { "Re%3A%20Hello%2FWorld.eml", "Re Hello World.eml" },
        { "...", "Quillbox" },
        { "%ZZ", "Quillbox" },
        { "%4", "Quillbox" },
        { std::nullopt, "Quillbox" },
        { "", "Quillbox" },
        { ". . report .. .pdf", "report .pdf" },
        { "Gr\xC3\xBC\xC3\x9F"
          "e.eml",
            "Quillbox" }, // not percent-encoded
        { "%FF.eml", "Quillbox" }, // not UTF-8 once decoded
        { "Gr%C3%BC%C3%9Fe.eml",
            "Gr\xC3\xBC\xC3\x9F"
            "e.eml" },
        { "a\tb.eml", "a b.eml" },
        { "a%0Ab%07c.eml", "a b c.eml" },
        { "a%C2%85b%C2%9Fc", "a b c" }, // U+0085 and U+009F
        { "a%E2%80%83%E2%80%83b", "a b" }, // em spaces, one run
        { "C%3Ax%5Cy.eml", "C x y.eml" },
        { "a+b.eml", "a+b.eml" },
        { "..hidden.eml..", "hidden.eml" },
        { "x.", "x" },
        { ".eml", "eml" },
        { long_stem + ".eml", repeated("n", 196) + ".eml" },
        { long_stem + "." + repeated("e", 19), repeated("n", 200) }, // 20-byte tail: no extension
        { long_stem + "." + repeated("e", 15), repeated("n", 184) + "." + repeated("e", 15) },
        // "é" is two bytes: the cut falls between characters.
        { "a" + repeated("%C3%A9", 150) + ".eml", "a" + repeated("\xC3\xA9", 97) + ".eml" },
    };
    for (const auto& c : cases) {
        auto header = c.header ? std::optional<std::string_view>(*c.header) : std::nullopt;
        auto cleaned = clean_file_name(header);
        EXPECT_EQ(cleaned, c.name) << (c.header ? *c.header : "(none)");
        EXPECT_LE(cleaned.size(), 200u);
    }
}

TEST(SaveFileRequest, TakesRawBytesTextAndByteArrays)
{
    using framework::Bytes;
    using framework::RawBody;
    struct Case {
        const char* what;
        framework::CommandBody body;
        std::string error;
        Bytes content;
        std::string name;
    };
    Case cases[] = {
        { "raw", RawBody { { 'a', 'b', 'c' }, { { "name", "a%2Fb.txt" } } }, "", { 'a', 'b', 'c' }, "a b.txt" },
        { "raw without a name", RawBody { { 0 }, {} }, "", { 0 }, "Quillbox" },
        { "raw at the limit", RawBody { Bytes(10, 7), {} }, "", Bytes(10, 7), "Quillbox" },
        { "raw over the limit", RawBody { Bytes(11, 7), {} }, "TOO_LARGE", {}, "" },
        { "text", Json("h\xC3\xA9"), "", { 'h', 0xC3, 0xA9 }, "Quillbox" },
        { "byte array", Json::array({ 0, 255, 65 }), "", { 0, 255, 65 }, "Quillbox" },
        { "byte array over the limit", Json(std::vector<int>(11, 1)), "TOO_LARGE", {}, "" },
        { "value above a byte", Json::array({ 1, 256 }), "WRITE_FAILED", {}, "" },
        { "negative value", Json::array({ -1 }), "WRITE_FAILED", {}, "" },
        { "fraction", Json::array({ 1.5 }), "WRITE_FAILED", {}, "" },
        { "text element", Json::array({ "a" }), "WRITE_FAILED", {}, "" },
        { "object", Json::object(), "WRITE_FAILED", {}, "" },
        { "number", Json(5), "WRITE_FAILED", {}, "" },
    };
    for (auto& c : cases) {
        auto request = read_save_request(c.body, 10);
        EXPECT_EQ(error_of(request), c.error) << c.what;
        if (request.ok()) {
            EXPECT_EQ(*request->content, c.content) << c.what;
            EXPECT_EQ(request->name, c.name) << c.what;
        }
    }
    EXPECT_EQ(max_save_bytes, 1'073'741'824u);
}

TEST(SaveFileRequest, TheDialogProposesTheNameInDownloads)
{
    auto dialog = save_dialog("a.eml");
    EXPECT_EQ(dialog.proposed_name, "a.eml");
    EXPECT_TRUE(dialog.in_downloads);
    EXPECT_TRUE(dialog.start_folder.empty());
}

TEST(SaveFileWrite, WritesOnlyWhereItMay)
{
    ScratchDir dir;
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "export" / "sub");
    fs::create_directory_symlink(dir / "export", dir / "export-link");
    write_text(dir / "outside.txt", "keep");
    fs::create_symlink(dir / "outside.txt", dir / "out" / "link.eml");
    fs::create_directory(dir / "out" / "folder.eml");
    write_text(dir / "out" / "old.eml", "old content");
    const std::vector<std::string> produced { (dir / "export-link").string() };
    const std::string content = "new content";
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());

    struct Case {
        std::string target;
        std::string error;
    };
    const Case cases[] = {
        { "relative.eml", "NOT_ALLOWED" },
        { (dir / "out").string() + "/", "NOT_ALLOWED" },
        { (dir / "out" / "link.eml").string(), "NOT_ALLOWED" },
        { (dir / "out" / "folder.eml").string(), "NOT_ALLOWED" },
        { (dir / "missing" / "x.eml").string(), "WRITE_FAILED" },
        { (dir / "export" / "x.eml").string(), "NOT_ALLOWED" },
        { (dir / "export" / "sub" / "x.eml").string(), "NOT_ALLOWED" },
        { (dir / "export-link" / "x.eml").string(), "NOT_ALLOWED" },
        { (dir / "out" / "old.eml").string(), "" },
        { (dir / "out" / "new.eml").string(), "" },
    };
    for (const auto& c : cases) {
        auto saved = write_chosen_file(c.target, bytes, produced);
        EXPECT_EQ(error_of(saved), c.error) << c.target;
        if (saved.ok()) {
            EXPECT_EQ(*saved, Json(c.target));
            EXPECT_EQ(read_text(c.target), content);
        }
    }
    EXPECT_EQ(read_text(dir / "outside.txt"), "keep");
    EXPECT_TRUE(fs::is_symlink(dir / "out" / "link.eml"));
    EXPECT_EQ(entries_of(dir / "out"), (std::vector<std::string> { "folder.eml", "link.eml", "new.eml", "old.eml" }));
    EXPECT_TRUE(fs::is_empty(dir / "export" / "sub"));
}

TEST(SaveFileWrite, AFailedWriteKeepsTheOldFileAndLeavesNoPart)
{
    ScratchDir dir;
    auto volume = test::TmpfsMount::mount(dir / "volume", "256k");
    if (!volume)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    write_text(dir / "volume" / "report.eml", "old");
    std::vector<std::uint8_t> big(1024 * 1024, 'x');
    auto saved = write_chosen_file((dir / "volume" / "report.eml").string(), big, {});
    EXPECT_EQ(error_of(saved), "WRITE_FAILED");
    EXPECT_EQ(read_text(dir / "volume" / "report.eml"), "old");
    EXPECT_EQ(entries_of(dir / "volume"), std::vector<std::string> { "report.eml" });
}

} // namespace
} // namespace qb::explorer
