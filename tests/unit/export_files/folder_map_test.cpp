/*
 * Checks how server folder names are given directories inside an export and how that assignment
 * lasts from run to run. assign_folder_directories combines the stored map with the names of the
 * current run into directories, a clash set and warnings; load_folder_map gives the same kind of
 * result from .folder_map.json, and write_folder_map stores the directories. The path helpers read
 * that result to find a folder's directory or MBOX file. Stored entries come first, so a later run
 * finds its earlier files, and two names must not share a directory even where letter case is
 * ignored.
 */
#include "export_files/export_paths.h"
#include "export_files/folder_map.h"
#include "export_files/folder_names.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace qb;
using namespace qb::export_files;

namespace {

// at() throws for a name without an entry, so a folder lost from the assignment fails the test.
// generic_string gives forward slashes on each platform.
std::string dir_of(const FolderDirAssignment& assignment, const std::string& name)
{
    return assignment.folder_directories.at(name).generic_string();
}

} // namespace

TEST(FolderMap, CaseCollisionsGetTheHashTag)
{
    // "Work" is listed twice but counts once. It gets the plain name although "work" comes first
    // in the list; the other name gets " ~" and eight hex digits of its own hash.
    auto assignment = assign_folder_directories({}, std::vector<std::string> { "work", "Work", "Work" });
    EXPECT_EQ(assignment.folder_directories.size(), 2u);
    EXPECT_EQ(dir_of(assignment, "Work"), "Work");
    EXPECT_EQ(dir_of(assignment, "work"), "work ~00e13ed7");
}

TEST(FolderMap, StoredEntriesWinOverNewFolders)
{
    // Here "work" already owns its directory from an earlier run, so the new "Work" takes the tag,
    // the reverse of the case above. "Gone" is not in this run and still keeps its entry.
    auto assignment = assign_folder_directories(
        { { "work", "work" }, { "Gone", "Old/Place" } }, std::vector<std::string> { "Work" });
    EXPECT_EQ(dir_of(assignment, "work"), "work");
    EXPECT_EQ(dir_of(assignment, "Work"), "Work ~" + folder_hash8("Work"));
    EXPECT_EQ(dir_of(assignment, "Gone"), "Old/Place");
}

TEST(FolderMap, SpecialServerNamesGetDistinctDirectoriesInsideTheExport)
{
    // The first three names sanitise to "_", which is also the fourth name itself. Only the hash
    // tags keep the four apart.
    auto assignment = assign_folder_directories({}, std::vector<std::string> { "", ".", "..", "_" });
    std::set<std::string> directories;
    for (const auto& [name, directory] : assignment.folder_directories) {
        EXPECT_TRUE(is_contained_relative_path(directory.generic_string())) << name;
        directories.insert(directory.generic_string());
    }
    EXPECT_EQ(directories.size(), 4u);
}

// In an MBOX export folder X becomes the file X.mbox, which is also the directory a folder named
// "X.mbox" would ask for. One path cannot be both a file and a directory, so one of the two has to
// give way.
TEST(FolderMap, MboxFileOfOneFolderIsNeverTheDirectoryOfAnother)
{
    // The second round starts with the directory X.mbox already stored, so the folder that would
    // otherwise use it as a file name must yield.
    for (const auto& stored : std::vector<std::map<std::string, std::string>> { {}, { { "X.mbox", "X.mbox" } } }) {
        // The second pair meets only where case is ignored: A/B is written to A/B.mbox, and the
        // other folder asks for A/b.MBOX.
        auto assignment = assign_folder_directories(
            stored, std::vector<std::string> { "X", "X.mbox", "A/B", "A/b.MBOX" }, ExportFormat::mbox);
        for (const auto& [name, directory] : assignment.folder_directories) {
            SCOPED_TRACE(name);
            for (const auto& [other, other_directory] : assignment.folder_directories) {
                if (other == name)
                    continue;
                // Keys are compared instead of paths, because two spellings are one file on a file
                // system that ignores case.
                EXPECT_NE(folder_key(mbox_path_for_folder(assignment, "/e", name).generic_string()),
                    folder_key((std::filesystem::path("/e") / other_directory).generic_string()))
                    << other;
            }
        }
    }
    // EML exports have no MBOX files and keep the plain names.
    auto eml = assign_folder_directories({}, std::vector<std::string> { "X", "X.mbox" });
    EXPECT_EQ(eml.folder_directories.at("X.mbox"), std::filesystem::path("X.mbox"));
}

TEST(FolderMap, ClashSetHoldsFoldersWhoseFlatNamesCanBeConfused)
{
    // clashes holds the names that must not be looked up under their flat name, the one with "/"
    // turned into "_".
    struct Case {
        const char* name;
        std::map<std::string, std::string> stored;
        std::vector<std::string> run;
        std::set<std::string> clashes;
    };
    // A/B flattens to A_B, which is another folder's real name, so both are listed. In the third
    // row Y already owns the directory Mail; looking up Mail by its flat name would find Y's
    // files, so only Mail is listed.
    const Case cases[] = {
        { "hierarchy and underscore", {}, { "A/B", "A_B", "C" }, { "A/B", "A_B" } },
        { "reserved character and underscore", {}, { "A:B", "A_B" }, { "A:B", "A_B" } },
        { "flat name equals another folder's directory", { { "Y", "Mail" } }, { "Mail" }, { "Mail" } },
        { "no confusion", {}, { "INBOX", "Sent" }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(assign_folder_directories(c.stored, c.run).clash_set, c.clashes);
    }
}

TEST(FolderMap, LoadDropsInvalidAndDuplicateEntriesWithWarnings)
{
    test::ScratchDir scratch;
    // In this raw string the backslashes belong to JSON: R holds one backslash and U a NUL
    // character. X and Y differ only in case, so they would share a directory. The odd version
    // number and the extra member are accepted without a warning.
    test::write_text(scratch / ".folder_map.json",
        R"({"folders": {"X": "Mail", "Y": "mail", "P": "../x", "Q": "/abs", "R": "a\\b", "S": "c:d", "T": "",
            "U": "a\u0000b", "V": "Keep/Me"}, "version": 7, "extra": true})");
    // No folders are listed for this run, so the result holds stored entries only.
    auto assignment = load_folder_map(scratch.path(), std::vector<std::string> {}, UnreadableMap::move_aside);
    EXPECT_EQ(assignment.folder_directories.size(), 2u);
    EXPECT_EQ(dir_of(assignment, "X"), "Mail");
    EXPECT_EQ(dir_of(assignment, "V"), "Keep/Me");
    // The invalid entries come first in name order, then the duplicate Y, which loses to X. The U
    // line is joined from pieces because a plain literal would end at the NUL.
    const std::vector<std::string> expected {
        "Ignored invalid folder map entry \"P\" \u2192 \"../x\"",
        "Ignored invalid folder map entry \"Q\" \u2192 \"/abs\"",
        "Ignored invalid folder map entry \"R\" \u2192 \"a\\b\"",
        "Ignored invalid folder map entry \"S\" \u2192 \"c:d\"",
        "Ignored invalid folder map entry \"T\" \u2192 \"\"",
        std::string("Ignored invalid folder map entry \"U\" \u2192 \"a") + '\0' + "b\"",
        "Ignored invalid folder map entry \"Y\" \u2192 \"mail\"",
    };
    EXPECT_EQ(assignment.warnings, expected);
}

TEST(FolderMap, UnreadableMapIsMovedAsideOnlyWhenAsked)
{
    // Unreadable in four ways: a directory that is not a string, an array at the top, no "folders"
    // member, and text that is not JSON.
    for (std::string_view content : { R"({"folders": {"A": 1}})", R"([1])", R"({"version": 1})", "not json" }) {
        SCOPED_TRACE(std::string(content));
        test::ScratchDir scratch;
        test::write_text(scratch / ".folder_map.json", content);
        // leave_in_place has to come first, since the second call takes the file away.
        auto kept = load_folder_map(scratch.path(), std::vector<std::string> { "A" }, UnreadableMap::leave_in_place);
        EXPECT_EQ(kept.warnings,
            std::vector<std::string> { "The folder map of this backup is unreadable (.folder_map.json)" });
        EXPECT_TRUE(std::filesystem::exists(scratch / ".folder_map.json"));

        // The old content is kept under the .bad name, and the folders of this run still get
        // directories as if there had been no map.
        auto moved = load_folder_map(scratch.path(), std::vector<std::string> { "A" }, UnreadableMap::move_aside);
        EXPECT_EQ(moved.warnings,
            std::vector<std::string> {
                "The folder map of this backup was unreadable and was moved to .folder_map.json.bad" });
        EXPECT_FALSE(std::filesystem::exists(scratch / ".folder_map.json"));
        EXPECT_EQ(test::read_text(scratch / ".folder_map.json.bad"), content);
        EXPECT_EQ(dir_of(moved, "A"), "A");
    }
}

TEST(FolderMap, MissingMapIsSilentlyEmpty)
{
    test::ScratchDir scratch;
    // A first export has no map yet, so a missing file is normal and gives no warning, unlike an
    // unreadable one.
    auto assignment = load_folder_map(scratch.path(), std::vector<std::string> { "INBOX" }, UnreadableMap::move_aside);
    EXPECT_TRUE(assignment.warnings.empty());
    EXPECT_EQ(dir_of(assignment, "INBOX"), "INBOX");
}

TEST(FolderMap, WrittenLayoutAndRoundTrip)
{
    test::ScratchDir scratch;
    auto assignment = assign_folder_directories({}, std::vector<std::string> { "INBOX/Sent", "Entw&APw-rfe", "INBOX" });
    ASSERT_TRUE(write_folder_map(assignment.folder_directories, scratch.path()).ok());
    // Keys are the names exactly as the server lists them, in sorted order, while values are the
    // decoded directories. The text ends without a line break.
    EXPECT_EQ(test::read_text(scratch / ".folder_map.json"),
        "{\n"
        "  \"folders\": {\n"
        "    \"Entw&APw-rfe\": \"Entw\u00fcrfe\",\n"
        "    \"INBOX\": \"INBOX\",\n"
        "    \"INBOX/Sent\": \"INBOX/Sent\"\n"
        "  },\n"
        "  \"version\": 1\n"
        "}");
    EXPECT_FALSE(std::filesystem::exists(scratch / ".folder_map.json.part"));
    auto loaded = load_folder_map(scratch.path(), std::vector<std::string> {}, UnreadableMap::move_aside);
    EXPECT_EQ(loaded.folder_directories, assignment.folder_directories);

    // Writing over the existing file must leave nothing of the longer old text behind.
    ASSERT_TRUE(write_folder_map({}, scratch.path()).ok());
    EXPECT_EQ(test::read_text(scratch / ".folder_map.json"), "{\n  \"folders\": {},\n  \"version\": 1\n}");
}

TEST(FolderMap, EightBitNamesKeepTheirOwnDirectoriesFromRunToRun)
{
    // Raw Latin-1 names, as some servers list them; both read "Caf\uFFFD" once
    // made valid UTF-8.
    test::ScratchDir scratch;
    const std::vector<std::string> names { "Caf\xE9", "Caf\xE8", "INBOX" };
    std::optional<FolderDirectories> first;
    // Run 0 finds no map; runs 1 and 2 read the one written before them. All three must agree, or
    // messages saved earlier would no longer be found.
    for (int run = 0; run < 3; ++run) {
        auto assignment = load_folder_map(scratch.path(), names, UnreadableMap::move_aside, ExportFormat::mbox);
        EXPECT_TRUE(assignment.warnings.empty());
        ASSERT_TRUE(write_folder_map(assignment.folder_directories, scratch.path()).ok());
        if (!first)
            first = assignment.folder_directories;
        EXPECT_EQ(assignment.folder_directories, *first) << "run " << run;
    }
    EXPECT_NE(first->at("Caf\xE9"), first->at("Caf\xE8"));
    // The tag is made from the raw bytes. Hashing the repaired text would give both names the same
    // tag.
    EXPECT_EQ(first->at("Caf\xE9").generic_string(), "Caf\uFFFD ~" + folder_hash8("Caf\xE9"));
    // JSON cannot hold the two raw names, so they are left out of the map and their directories
    // are worked out again from the name in each run.
    EXPECT_EQ(test::read_text(scratch / ".folder_map.json"),
        "{\n  \"folders\": {\n    \"INBOX\": \"INBOX\"\n  },\n  \"version\": 1\n}");
}

TEST(FolderMap, TaggedPathInUseIsTaggedAgain)
{
    // The plain name and its tagged form both belong to other folders, so the same tag is added a
    // second time.
    auto tagged = "Work ~" + folder_hash8("Work");
    auto assignment
        = assign_folder_directories({ { "work", "Work" }, { "other", tagged } }, std::vector<std::string> { "Work" });
    EXPECT_EQ(dir_of(assignment, "Work"), tagged + " ~" + folder_hash8("Work"));
}

TEST(FolderMap, WriteFailureNamesTheCause)
{
    test::ScratchDir scratch;
    // The export folder must already exist: the write does not create it and reports the system's
    // reason.
    auto written = write_folder_map({}, scratch / "missing");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, "Failed to write folder map: No such file or directory");
}

TEST(ExportPaths, FlatFallbackOnlyForUnambiguousFoldersInsideTheExport)
{
    test::ScratchDir scratch;
    auto export_folder = scratch / "export";
    // A_B exists on disk while A/B does not, which is what could tempt a lookup of "A/B" to the
    // wrong folder.
    std::filesystem::create_directories(export_folder / "A_B");
    std::filesystem::create_directories(export_folder / "Old_Name");
    auto assignment = assign_folder_directories({}, std::vector<std::string> { "A/B", "A_B", "Old:Name", "..", "" });

    EXPECT_EQ(resolve_folder_dir(assignment, export_folder, "Old:Name"), export_folder / "Old_Name");
    // A_B is there, but it belongs to the folder of that name. Both names are in the clash set, so
    // the answer stays A/B even though that directory is missing.
    EXPECT_EQ(resolve_folder_dir(assignment, export_folder, "A/B"), export_folder / "A" / "B");
    for (std::string_view special : { "..", "" }) {
        auto resolved = resolve_folder_dir(assignment, export_folder, special);
        // Both names must lead to a directory directly inside the export, neither to the export
        // itself nor to its parent.
        EXPECT_EQ(resolved.parent_path(), export_folder) << special;
        EXPECT_NE(resolved.filename(), "..");
    }
}

TEST(ExportPaths, MboxFileLiesBesideTheFolderDirectory)
{
    auto assignment = assign_folder_directories({}, std::vector<std::string> { "A/B", "INBOX" });
    // ".mbox" is added to the last part of the directory path, so the file sits next to the
    // directory that holds A/B's sub-folders.
    EXPECT_EQ(mbox_path_for_folder(assignment, "/e", "A/B"), std::filesystem::path("/e/A/B.mbox"));
    EXPECT_EQ(mbox_path_for_folder(assignment, "/e", "INBOX"), std::filesystem::path("/e/INBOX.mbox"));
    // A name without an entry still gets a path, made from the name itself.
    EXPECT_EQ(mapped_folder_dir(assignment, "Not/Listed"), std::filesystem::path("Not/Listed"));
}
