#include "explorer/listing.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace qb::explorer {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;
using test::write_text;

std::vector<std::string> roots_of(const ScratchDir& dir)
{
    return { fs::canonical(dir.path()).string() };
}

std::vector<std::string> names(const Json& listing)
{
    std::vector<std::string> found;
    for (const auto& entry : listing)
        found.push_back(entry.value("folder", std::string()) + "|" + entry["name"].get<std::string>());
    return found;
}

std::string error_of(const Result<Json>& result)
{
    return result.ok() ? std::string() : result.error().message;
}

TEST(ExplorerList, KeepsMailFilesInOrderAndSkipsTheRest)
{
    ScratchDir root;
    ScratchDir outside;
    write_text(root / "a.eml", "12345");
    write_text(root / "B.mbox", "x");
    write_text(root / "c.txt", "x");
    write_text(root / ".hidden.eml", "x");
    write_text(root / "sub" / "x.PST", "x");
    write_text(root / ".git" / "y.eml", "x");
    write_text(root / "sub" / "deeper" / "Inbox.mbox", "x");
    write_text(root / "sub" / "deeper" / "inbox.mbox", "x");
    write_text(root / "noext", "x");
    write_text(root / ".eml", "x");
    write_text(outside / "secret.eml", "x");
    fs::create_symlink(outside / "secret.eml", root / "l.eml");
    fs::create_symlink(root / "a.eml", root / "inside-link.eml");
    fs::create_directory_symlink(outside.path(), root / "linked-folder");
    ::mkfifo((root / "pipe.eml").c_str(), 0600);

    auto listed = list_files(root.path().string(), roots_of(root));
    ASSERT_TRUE(listed.ok()) << listed.error().message;
    EXPECT_EQ(names(*listed),
        (std::vector<std::string> {
            "|a.eml", "|B.mbox", "|inside-link.eml", "sub|x.PST", "sub/deeper|Inbox.mbox", "sub/deeper|inbox.mbox" }));
    const auto& first = (*listed)[0];
    EXPECT_EQ(first, (Json { { "path", (root / "a.eml").string() }, { "name", "a.eml" }, { "size", 5 } }));
    EXPECT_EQ((*listed)[2]["size"], 5); // the target's size, the link's own path
    EXPECT_EQ((*listed)[2]["path"], (root / "inside-link.eml").string());
    EXPECT_EQ((*listed)[3]["folder"], "sub");
}

TEST(ExplorerList, PathsFollowTheNameTheCallerGave)
{
    ScratchDir root;
    write_text(root / "Mail" / "m.eml", "x");
    write_text(root / "foo.txt", "text");
    fs::create_directory_symlink(root / "Mail", root / "Alias");
    auto roots = roots_of(root);

    auto through_link = list_files((root / "Alias").string(), roots);
    ASSERT_TRUE(through_link.ok());
    EXPECT_EQ((*through_link)[0]["path"], (root / "Alias" / "m.eml").string());
    auto with_dots = list_files((root / "Mail" / ".." / "Mail").string(), roots);
    ASSERT_TRUE(with_dots.ok());
    EXPECT_EQ((*with_dots)[0]["path"], (fs::canonical(root / "Mail") / "m.eml").string());
    auto single = list_files((root / "foo.txt").string(), roots);
    ASSERT_TRUE(single.ok());
    EXPECT_EQ(
        *single, Json::array({ { { "path", (root / "foo.txt").string() }, { "name", "foo.txt" }, { "size", 4 } } }));
}

TEST(ExplorerList, RefusesWhatTheSandboxRefuses)
{
    ScratchDir root;
    ScratchDir outside;
    write_text(root / ".hidden" / "x.eml", "x");
    write_text(outside / "x.eml", "x");
    auto roots = roots_of(root);
    struct Case {
        std::string path;
        const char* error;
    };
    const Case cases[] = {
        { (outside / "x.eml").string(), "NOT_ALLOWED" },
        { (root / ".hidden").string(), "NOT_ALLOWED" },
        { (root / ".." / fs::path(outside.path()).filename()).string(), "NOT_ALLOWED" },
        { "relative", "NOT_ALLOWED" },
        { (root / "missing").string(), "NOT_FOUND" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(list_files(c.path, roots)), c.error) << c.path;
    ::mkfifo((root / "fifo").c_str(), 0600);
    EXPECT_EQ(error_of(list_files((root / "fifo").string(), roots)), "READ_FAILED");
}

TEST(ExplorerList, LimitsFailTheWholeListing)
{
    ScratchDir root;
    for (int i = 0; i < 3; ++i)
        write_text(root / ("f" + std::to_string(i) + ".eml"), "x");
    write_text(root / "a" / "b" / "c.txt", "x");
    auto roots = roots_of(root);
    struct Case {
        ListLimits limits;
        const char* error;
    };
    const Case cases[] = {
        { { 100, 100, 3 }, "" },
        { { 100, 100, 2 }, "TOO_MANY_FILES" },
        { { 100, 3, 100 }, "" },
        { { 100, 2, 100 }, "TOO_MANY_FILES" },
        { { 6, 100, 100 }, "" },
        { { 5, 100, 100 }, "TOO_MANY_FILES" },
    };
    for (const auto& c : cases) {
        auto listed = list_files(root.path().string(), roots, c.limits);
        EXPECT_EQ(error_of(listed), c.error) << c.limits.entries << " " << c.limits.folders << " " << c.limits.files;
    }
}

// The real limit on files: 200,000 pass, one more fails (on a memory-backed
// folder, so that creating them is quick).
TEST(ExplorerList, TwoHundredThousandFilesAndNoMore)
{
    std::optional<ScratchDir> shm;
    fs::path base;
    if (fs::is_directory("/dev/shm")) {
        base = fs::path("/dev/shm") / ("qb-list-" + std::to_string(::getpid()));
        fs::create_directory(base);
    } else {
        shm.emplace();
        base = shm->path();
    }
    std::vector<std::string> roots { fs::canonical(base).string() };
    for (int i = 0; i < 200'000; ++i) {
        auto name = base / (std::to_string(i) + ".eml");
        ::close(::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
    auto listed = list_files(base.string(), roots);
    ASSERT_TRUE(listed.ok()) << listed.error().message;
    EXPECT_EQ(listed->size(), 200'000u);
    ::close(::open((base / "one-more.eml").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    EXPECT_EQ(error_of(list_files(base.string(), roots)), "TOO_MANY_FILES");
    if (!shm)
        fs::remove_all(base);
}

TEST(ExplorerRead, RangesAndRefusals)
{
    ScratchDir root;
    ScratchDir outside;
    write_text(root / "m.mbox", "0123456789");
    write_text(outside / "x.eml", "secret");
    write_text(root / "folder" / "a.eml", "x");
    fs::create_symlink(outside / "x.eml", root / "escape.eml");
    fs::create_symlink("/dev/zero", root / "device.eml");
    ::mkfifo((root / "fifo.eml").c_str(), 0600);
    auto roots = roots_of(root);
    struct Case {
        std::string path;
        std::uint64_t offset;
        std::uint32_t len;
        std::string bytes; // the answer, when no error
        const char* error;
    };
    const std::string file = (root / "m.mbox").string();
    const Case cases[] = {
        { file, 0, 4, "0123", "" },
        { file, 8, 100, "89", "" },
        { file, 10, 5, "", "" },
        { file, 1ull << 62, 5, "", "" },
        { file, 3, 0, "", "" },
        { file, 0, max_read_bytes, "0123456789", "" },
        { file, 0, max_read_bytes + 1, "", "TOO_LARGE" },
        { (root / "folder").string(), 0, 1, "", "READ_FAILED" },
        { (root / "missing.eml").string(), 0, 1, "", "NOT_FOUND" },
        { (root / "escape.eml").string(), 0, 1, "", "NOT_ALLOWED" },
        { (root / "device.eml").string(), 0, 1, "", "NOT_ALLOWED" },
        { (root / "fifo.eml").string(), 0, 1, "", "READ_FAILED" },
        { (outside / "x.eml").string(), 0, 1, "", "NOT_ALLOWED" },
    };
    for (const auto& c : cases) {
        auto read = read_range(c.path, c.offset, c.len, roots);
        EXPECT_EQ(read.ok() ? std::string() : read.error().message, c.error) << c.path << " " << c.offset;
        if (read.ok()) {
            // The answer's file is sealed at the size read.
            ASSERT_EQ(framework::sealed_size(read->file.get()), read->size) << c.path << " " << c.offset;
            std::string bytes(read->size, '\0');
            ASSERT_TRUE(framework::read_whole(read->file.get(), bytes.data(), bytes.size()));
            EXPECT_EQ(bytes, c.bytes) << c.path << " " << c.offset;
        }
    }
}

} // namespace
} // namespace qb::explorer
