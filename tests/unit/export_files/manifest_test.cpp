/*
 * Checks the manifest that lists an export's messages with their sizes and SHA-256 hashes: how it
 * is filled, hashed, written as JSON and read back. add_manifest_entry files a message under its
 * folder and keeps the totals. compute_manifest_hash has to run after the last entry, because it
 * covers the entries' hashes in their order. parse_manifest reads what manifest_text writes and
 * refuses other shapes with the exact position. write_manifest replaces the file as a whole or
 * leaves the old one in place.
 */
#include "export_files/manifest.h"

#include "support/scratch_dir.h"
#include "util/sha256.h"

#include <gtest/gtest.h>

using namespace qb;
using namespace qb::export_files;

namespace {

// An empty message and a manifest without entries both lead to this value.
const std::string empty_sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Has no entries and no manifest hash yet; each test adds what it needs and then computes the
// hash.
ExportManifest sample_manifest()
{
    ExportManifest manifest;
    manifest.app_version = "0.3.4-beta12";
    manifest.created = "2024-05-01T10:20:30.5+00:00";
    manifest.job_type = "backup";
    manifest.source_email = "user@example.com";
    manifest.source_host = "imap.example.com";
    manifest.format = "eml";
    return manifest;
}

} // namespace

TEST(Manifest, OneMessageGivesTheDocumentedLayoutAndHash)
{
    auto manifest = sample_manifest();
    // The quote and the backslash have to be escaped in the JSON, while the modified UTF-7 name
    // must stay as the server lists it.
    add_manifest_entry(manifest, "Entw&APw-rfe \"q\\", 42, "abc");
    compute_manifest_hash(manifest);
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // The order of the members is fixed as well as the spacing. The manifest hash is taken over
    // the hex text of the entry hashes, not their raw bytes, so with one entry it is the hash of
    // those 64 characters.
    EXPECT_EQ(manifest_text(manifest),
        "{\n"
        "  \"version\": 1,\n"
        "  \"app_version\": \"0.3.4-beta12\",\n"
        "  \"created\": \"2024-05-01T10:20:30.5+00:00\",\n"
        "  \"job_type\": \"backup\",\n"
        "  \"source_email\": \"user@example.com\",\n"
        "  \"source_host\": \"imap.example.com\",\n"
        "  \"format\": \"eml\",\n"
        "  \"total_messages\": 1,\n"
        "  \"total_bytes\": 3,\n"
        "  \"folders\": [\n"
        "    {\n"
        "      \"name\": \"Entw&APw-rfe \\\"q\\\\\",\n"
        "      \"message_count\": 1,\n"
        "      \"entries\": [\n"
        "        {\n"
        "          \"uid\": 42,\n"
        "          \"size_bytes\": 3,\n"
        "          \"sha256\": \""
            + abc
            + "\"\n"
              "        }\n"
              "      ]\n"
              "    }\n"
              "  ],\n"
              "  \"manifest_hash\": \""
            + sha256_hex(abc)
            + "\"\n"
              "}");
}

TEST(Manifest, EmptyManifestHashesEmptyInput)
{
    auto manifest = sample_manifest();
    compute_manifest_hash(manifest);
    EXPECT_EQ(manifest.manifest_hash, empty_sha256);
    // An empty list is written as [] on one line.
    EXPECT_NE(manifest_text(manifest).find("\"folders\": [],\n"), std::string::npos);
}

TEST(Manifest, EntriesKeepTotalsAndFolderOrder)
{
    auto manifest = sample_manifest();
    // Folder names are compared exactly, so "Work" and "work" are two folders. The third entry
    // returns to the first folder instead of opening a new one, and the empty message counts as a
    // message: 3 messages and 2 + 0 + 4 = 6 bytes.
    add_manifest_entry(manifest, "Work", 1, "aa");
    add_manifest_entry(manifest, "work", 2, "");
    add_manifest_entry(manifest, "Work", 3, "bbbb");
    ASSERT_EQ(manifest.folders.size(), 2u);
    EXPECT_EQ(manifest.folders[0].name, "Work");
    EXPECT_EQ(manifest.folders[0].message_count, 2u);
    EXPECT_EQ(manifest.folders[1].entries[0].sha256, empty_sha256);
    EXPECT_EQ(manifest.total_messages, 3u);
    EXPECT_EQ(manifest.total_bytes, 6u);
}

TEST(Manifest, HashFollowsEntryHashesAndTheirOrderOnly)
{
    auto base = sample_manifest();
    add_manifest_entry(base, "A", 1, "one");
    add_manifest_entry(base, "A", 2, "two");
    add_manifest_entry(base, "B", 3, "three");
    compute_manifest_hash(base);

    // change is a plain function pointer, so the lambdas in the table must not capture anything.
    struct Case {
        const char* name;
        void (*change)(ExportManifest&);
        bool hash_changes;
    };
    // The first row works because the hash of "one" does not begin with 0. Reordering folders
    // counts because it changes the order in which entry hashes are joined. UIDs and sizes are not
    // part of the hash, so changing them goes unnoticed by it.
    const Case cases[] = {
        { "sha256 text", [](ExportManifest& m) { m.folders[0].entries[0].sha256[0] = '0'; }, true },
        { "entries reordered", [](ExportManifest& m) { std::swap(m.folders[0].entries[0], m.folders[0].entries[1]); },
            true },
        { "folders reordered", [](ExportManifest& m) { std::swap(m.folders[0], m.folders[1]); }, true },
        { "entry removed", [](ExportManifest& m) { m.folders[1].entries.clear(); }, true },
        { "uid changed", [](ExportManifest& m) { m.folders[0].entries[0].uid = 99; }, false },
        { "size changed", [](ExportManifest& m) { m.folders[0].entries[0].size_bytes = 99; }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps one change from reaching the next.
        auto changed = base;
        c.change(changed);
        compute_manifest_hash(changed);
        EXPECT_EQ(changed.manifest_hash != base.manifest_hash, c.hash_changes);
    }
}

TEST(Manifest, ParseReadsWhatWasWritten)
{
    auto manifest = sample_manifest();
    // The largest 32-bit number, the upper end of IMAP UIDs, must come through unchanged.
    add_manifest_entry(manifest, "INBOX", 4294967295u, "x");
    add_manifest_entry(manifest, "Sent", 7, "yz");
    compute_manifest_hash(manifest);
    auto parsed = parse_manifest(manifest_text(manifest));
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    // Comparing the two texts covers each written member at once.
    EXPECT_EQ(manifest_text(*parsed), manifest_text(manifest));
}

TEST(Manifest, ParseRefusesManifestsThatAreNotExactAndSaysWhere)
{
    auto manifest = sample_manifest();
    add_manifest_entry(manifest, "INBOX", 1, "x");
    compute_manifest_hash(manifest);
    // The entry's record spans lines 16 to 20, its folder's lines 12 to 22,
    // the manifest's lines 1 to 25 (see the layout above).
    auto text = manifest_text(manifest);
    // Changes the first place where from occurs. The text must contain it, since replace throws
    // when find has found nothing.
    auto replaced = [&](const std::string& from, const std::string& to) {
        auto copy = text;
        copy.replace(copy.find(from), from.size(), to);
        return copy;
    };
    // error is the complete message: the path of fields from the outside in, then the problem,
    // then the position.
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    // A missing field is reported at the closing brace of its record, a bad value at its last
    // character. For the fraction, ten blanks and seven characters of key come first, so 1.5 fills
    // columns 18 to 20. The number above 64 bits is one more than the largest unsigned value and
    // is therefore read as floating point. A repeated key is reported at the end of its second
    // occurrence. The first row moves the comma to the next line, which keeps the line count at
    // 25.
    const Case cases[] = {
        { "missing manifest hash", replaced(",\n  \"manifest_hash\"", "\n, \"other\""),
            "missing field `manifest_hash` at line 25, column 1" },
        { "missing folder field", replaced("\"message_count\"", "\"count\""),
            "field `folders`: missing field `message_count` at line 22, column 5" },
        { "missing entry field", replaced("\"size_bytes\"", "\"size\""),
            "field `folders`: field `entries`: missing field `size_bytes` at line 20, column 9" },
        { "not a record", "[]", "invalid type: array, expected struct ExportManifest at line 1, column 2" },
        { "string in place of a number", replaced("\"message_count\": 1", "\"message_count\": \"1\""),
            "field `folders`: field `message_count`: invalid type: string \"1\", expected u64 at line 14, column 26" },
        { "fraction", replaced("\"uid\": 1", "\"uid\": 1.5"),
            "field `folders`: field `entries`: field `uid`: invalid type: floating point `1.5`, expected u64"
            " at line 17, column 20" },
        { "negative count", replaced("\"total_bytes\": 1", "\"total_bytes\": -1"),
            "field `total_bytes`: invalid value: integer `-1`, expected u64 at line 10, column 19" },
        { "above 64 bits", replaced("\"uid\": 1", "\"uid\": 18446744073709551616"),
            "field `folders`: field `entries`: field `uid`: invalid type: floating point"
            " `1.8446744073709552e+19`, expected u64 at line 17, column 37" },
        { "version above 16 bits", replaced("\"version\": 1", "\"version\": 65536"),
            "field `version`: invalid value: integer `65536`, expected u16 at line 2, column 18" },
        { "duplicate key", replaced("\"format\": \"eml\"", "\"format\": \"eml\", \"format\": \"mbox\""),
            "duplicate field `format` at line 8, column 27" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse_manifest(c.text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().message, c.error);
    }
    // The parser's own errors say where the same way.
    auto trailing = parse_manifest(text + " x");
    ASSERT_FALSE(trailing.ok());
    // The brace is column 1 of the last line and the blank column 2, so "x" is column 3. Only the
    // start is compared, because the rest is the JSON library's own wording.
    EXPECT_TRUE(trailing.error().message.starts_with(
        "[json.exception.parse_error.101] parse error at line 25, column 3: syntax error while parsing value"))
        << trailing.error().message;
}

TEST(Manifest, WriteReplacesWholeAndFailureKeepsTheOldFile)
{
    test::ScratchDir scratch;
    auto manifest = sample_manifest();
    compute_manifest_hash(manifest);
    auto path = write_manifest(manifest, scratch.path());
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(*path, scratch / ".manifest.json");
    EXPECT_EQ(test::read_text(*path), manifest_text(manifest));

    // A rename that fails (the target is a folder that is not empty) leaves
    // no temporary file behind.
    test::ScratchDir blocked;
    test::write_text(blocked / ".manifest.json" / "keep", "old");
    auto failed = write_manifest(manifest, blocked.path());
    ASSERT_FALSE(failed.ok());
    // Only the start is compared, as the rest is the system's text.
    EXPECT_EQ(failed.error().message.rfind("Failed to write manifest: ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(blocked / ".manifest.json.part"));
    EXPECT_EQ(test::read_text(blocked / ".manifest.json" / "keep"), "old");
}

TEST(Manifest, NameThatIsNotUtf8IsNeverReplacedButRefused)
{
    test::ScratchDir scratch;
    // Stands in for the manifest of an earlier run, which a refused write must not touch.
    test::write_text(scratch / ".manifest.json", "earlier run");
    auto manifest = sample_manifest();
    // The byte FC is a Latin-1 letter and not valid UTF-8, which JSON requires. Putting a
    // replacement character in its place would let two different folders read the same. The folder
    // map leaves such names out and is still written, whereas here the whole write fails.
    add_manifest_entry(manifest, "Entw\xFCrfe", 3, "x");
    // Works despite the bad name, since folder names are not part of the hash; the name is refused
    // when the manifest is turned into text.
    compute_manifest_hash(manifest);
    auto written = write_manifest(manifest, scratch.path());
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, "Failed to serialize manifest: a folder name is not valid UTF-8");
    EXPECT_EQ(test::read_text(scratch / ".manifest.json"), "earlier run");
    // The refusal must leave no temporary file either.
    EXPECT_FALSE(std::filesystem::exists(scratch / ".manifest.json.part"));
}
