/*
 * Checks dialogs that are answered from a text file instead of by a person. Each dialog takes the
 * next line as JSON, hands the result to its callback, and is itself noted in a second file next
 * to the first as well as in memory. The test shows six dialogs against five lines and then
 * compares both sides.
 */
#include "framework/headless/scripted_dialogs.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

namespace qb::framework {
namespace {

using test::read_text;
using test::ScratchDir;
using test::write_text;

TEST(ScriptedDialogs, AnswerFileAnswersEachDialogWithItsNextLine)
{
    ScratchDir dir;
    auto answers = dir / "answers";
    write_text(answers, "\"/tmp/a.eml\"\n[\"/x\",\"/y\"]\nnull\ntrue\n{\"not\":\"paths\"}\n");
    ScriptedDialogs dialogs(answers);
    std::vector<std::optional<std::vector<std::string>>> chosen;
    // Collects the path answers in one list; a saved path becomes a list of one. The message's
    // answer goes elsewhere, so six dialogs leave five entries.
    auto keep = [&](std::optional<std::vector<std::string>> paths) { chosen.push_back(std::move(paths)); };
    SaveDialog save;
    save.proposed_name = "a.eml";
    save.in_downloads = true;
    dialogs.save("explorer", save,
        [&](std::optional<std::string> path) { keep(path ? std::optional(std::vector { *path }) : std::nullopt); });
    dialogs.open("main", { "Open", { { "E-Mail", { "eml" } } }, true }, keep);
    dialogs.open("main", {}, keep);
    bool accepted = false;
    dialogs.message("main", {}, [&](bool answer) { accepted = answer; });
    dialogs.open("main", {}, keep); // not a path or a list: cancelled
    dialogs.open("main", {}, keep); // the file is used up: cancelled

    using Paths = std::vector<std::string>;
    ASSERT_EQ(chosen.size(), 5u);
    EXPECT_EQ(chosen[0], Paths { "/tmp/a.eml" });
    EXPECT_EQ(chosen[1], (Paths { "/x", "/y" }));
    EXPECT_EQ(chosen[2], std::nullopt);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(chosen[3], std::nullopt);
    EXPECT_EQ(chosen[4], std::nullopt);
    // Used lines are removed from the file, so nothing is left.
    EXPECT_EQ(read_text(answers), "");

    auto shown = read_text(dir / "answers.shown");
    auto first = parse_json(shown.substr(0, shown.find('\n')));
    ASSERT_TRUE(first.ok()) << shown;
    EXPECT_EQ(*first,
        (Json { { "label", "explorer" }, { "kind", "save" }, { "title", "" }, { "filters", Json::array() },
            { "proposedName", "a.eml" }, { "inDownloads", true } }));
    // One line per dialog, cancelled ones included.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 6);
    EXPECT_EQ(dialogs.shown().size(), 6u);
    EXPECT_EQ(dialogs.shown()[1].filters[0].extensions, Paths { "eml" });
}

} // namespace
} // namespace qb::framework
