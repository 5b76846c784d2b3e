#include "explorer/sandbox.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

using namespace qb;
using qb::test::ScratchDir;
using qb::test::write_text;
namespace fs = std::filesystem;

TEST(ExplorerSandbox, RootsCoverWholeComponentsWithoutHiddenNames)
{
    const std::vector<std::string> roots { "/a/b", "/c/" };
    const std::pair<const char*, bool> cases[] = {
        { "/a/b", true },
        { "/a/b/c.eml", true },
        { "/a/bc", false },
        { "/a", false },
        { "/a/b/.hidden/x", false },
        { "/c/x", true },
        { "/d", false },
    };
    for (auto [path, covered] : cases)
        EXPECT_EQ(explorer::path_in_allowed_roots(path, roots), covered) << path;
    EXPECT_FALSE(explorer::path_in_allowed_roots("/a/b", {}));
}

TEST(ExplorerSandbox, ResolvesOnlyInsideTheRootsAndHidesWhatIsOutside)
{
    ScratchDir inside;
    ScratchDir outside;
    write_text(inside / "mail.eml", "x");
    write_text(outside / "secret.eml", "x");
    fs::create_symlink(outside / "secret.eml", inside / "escape.eml");
    std::vector<std::string> roots { fs::canonical(inside.path()).string() };

    auto found = explorer::resolve_allowed_path((inside / "mail.eml").string(), roots);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found.value(), fs::canonical(inside / "mail.eml"));

    const std::pair<std::string, const char*> refused[] = {
        { (inside / "missing" / "deeper.eml").string(), "NOT_FOUND" },
        { (inside / "missing").string() + "/", "NOT_FOUND" },
        { (inside / "missing").string() + "//", "NOT_FOUND" },
        { (inside / "mail.eml").string() + "/", "READ_FAILED" },
        { (outside / "missing").string() + "/", "NOT_ALLOWED" },
        { (inside / "escape.eml").string(), "NOT_ALLOWED" },
        { (outside / "secret.eml").string(), "NOT_ALLOWED" },
        { (outside / "missing.eml").string(), "NOT_ALLOWED" },
        { "relative/mail.eml", "NOT_ALLOWED" },
        { "", "NOT_ALLOWED" },
    };
    for (const auto& [path, word] : refused)
        EXPECT_EQ(explorer::resolve_allowed_path(path, roots).error().message, word) << path;
}

TEST(ExplorerSandbox, ProducedFoldersComeFirst)
{
    ScratchDir produced;
    explorer::ExplorerState state;
    std::vector<std::string> outputs { produced.path().string(), "/gone/folder" };
    explorer::explorer_allow_path(state, "/");
    EXPECT_EQ(explorer::allowed_roots_canonical(outputs, state),
        (std::vector<std::string> { fs::canonical(produced.path()).string(), "/gone/folder", "/" }));
}
