// The reading of an earlier export: the strict manifest reader, the creation
// time in UTC and the saved-message counts per format, over small fixture
// folders. Nothing in the export may change.
#include "preflight/export_scan.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qb::preflight {
namespace {

namespace fs = std::filesystem;

// Wraps the text in a stream, since the reader takes its input from one. An empty optional means
// the manifest was refused as a whole.
std::optional<ManifestCounts> read_text(const std::string& text)
{
    std::istringstream input(text);
    return read_manifest_counts(input);
}

TEST(ReadManifestCounts, AcceptsWhatTheExportWritesAndSkipsUnknownKeys)
{
    // "version", "hash" and "extra" are unknown keys. Their values may be nested or hold numbers
    // such as -2.5, which would be refused as a message count. White space after the closing brace
    // is allowed.
    auto counts = read_text(R"({"version":3,"created":"2026-01-02T03:04:05Z","folders":[)"
                            R"({"name":"INBOX","message_count":5000000000,"extra":{"a":[1,-2.5]}},{"name":"Sent"}],)"
                            R"("hash":"x"}  )"
                            "\n");
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->created, "2026-01-02T03:04:05Z");
    ASSERT_EQ(counts->folders.size(), 2u);
    // The reader keeps a count above the 32-bit range as it is; narrowing happens later, in
    // scan_existing_export.
    EXPECT_EQ(counts->folders[0].message_count, 5'000'000'000u);
    EXPECT_EQ(counts->folders[1].name, "Sent");
    // A folder without a count reads as 0, unlike one without a name, which makes the reader
    // refuse the file.
    EXPECT_EQ(counts->folders[1].message_count, 0u);

    // Both members are optional, and a missing creation time is an empty string, so callers can't
    // tell it from one that was written empty.
    auto empty = read_text("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->created, "");
    EXPECT_TRUE(empty->folders.empty());
}

TEST(ReadManifestCounts, RefusesWholeFileOnAnyFault)
{
    // One bad member refuses everything, so a caller never works with half a manifest. Repeated
    // keys are faults at both levels, and a count must be written as a plain unsigned integer: 1e3
    // fails although its value is whole. Null does not stand for a missing creation time, and text
    // after the object or a cut-off end is refused too.
    const char* cases[] = {
        R"({"created":"a","created":"b"})",
        R"({"folders":[{"name":"A","name":"B"}]})",
        R"({"folders":[{"name":"A","message_count":-1}]})",
        R"({"folders":[{"name":"A","message_count":1.5}]})",
        R"({"folders":[{"name":"A","message_count":1e3}]})",
        R"({"folders":[{"name":"A","message_count":"3"}]})",
        R"({"folders":[{"message_count":3}]})",
        R"({"folders":[{"name":7}]})",
        R"({"folders":{}})",
        R"({"created":null})",
        R"({"created":5})",
        R"({} x)",
        R"({}{})",
        R"([])",
        R"({"folders":[)",
        "",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(read_text(text));
    }
}

TEST(CreatedInUtc, ConvertsToUtcWithMilliseconds)
{
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    // The offset is subtracted: 14:05:09 at +01:00 is 13:05:09, and 00:30 at -02:30 is 03:00. That
    // can cross into the previous year, as the fourth row shows. White space around the text, a
    // lower-case "t" or "z" and a space between date and time are accepted. The result carries
    // three fraction digits, so .1234 gives .123. A day that the month does not have gives no
    // value.
    const Case cases[] = {
        { "2026-03-01T14:05:09+01:00", "2026-03-01T13:05:09.000Z" },
        { "  2026-03-01t00:30:00.1234-02:30\n", "2026-03-01T03:00:00.123Z" },
        { "2026-01-01 00:00:00z", "2026-01-01T00:00:00.000Z" },
        { "2026-01-01T00:00:00+01:00", "2025-12-31T23:00:00.000Z" },
        { "2026-02-30T00:00:00Z", std::nullopt },
        { "yesterday", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(created_in_utc(row.text), row.expected);
    }
}

// Builds the server's folder list as the scan receives it, with the same text in both name
// members.
std::vector<imap_client::FolderEntry> listed(std::initializer_list<const char*> names)
{
    std::vector<imap_client::FolderEntry> folders;
    for (const char* name : names)
        folders.push_back({ name, name, std::nullopt });
    return folders;
}

// A snapshot of every file's path and content, to show nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> files;
    // Folders are recorded as well, with a marker as their content, so creating or removing an
    // empty one also shows up as a difference.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[fs::relative(entry.path(), root).string()]
            = entry.is_regular_file() ? test::read_text(entry.path()) : std::string("<dir>");
    return files;
}

TEST(ScanExistingExport, FixtureTable)
{
    using Counts = std::vector<std::optional<std::uint32_t>>;
    struct Case {
        const char* name;
        jobs::LocalFormat format;
        std::map<std::string, std::string> files;
        // The total comes from what is on disk and does not follow the manifest's counts.
        std::uint32_t existing;
        // One entry per listed folder, in the order INBOX, Sent. No value means there was no
        // usable manifest, which differs from a count of 0.
        Counts per_folder;
        std::optional<std::string> created;
    };
    // INBOX appears twice so that the rows show which entry wins. The later count, 5000000000,
    // does not fit 32 bits and is held at 4294967295.
    const std::string manifest = R"({"created":"2026-03-01T14:05:09+01:00","folders":[)"
                                 R"({"name":"INBOX","message_count":7},{"name":"INBOX","message_count":5000000000}]})";
    const Case cases[] = {
        { "no export marker: nothing is read", jobs::LocalFormat::eml,
            { { "INBOX/1.eml", "" }, { ".manifest.json", manifest } }, 0, { std::nullopt, std::nullopt },
            std::nullopt },
        { "EML without manifest", jobs::LocalFormat::eml,
            { { ".backup_info", "Source: a\n" }, { "INBOX/12.eml", "" }, { "INBOX/.13.eml.part", "" },
                { "INBOX/notes.txt", "" }, { "INBOX/.eml", "" }, { "INBOX/UP.EML", "" }, { "INBOX/sub/9.eml", "" },
                { "Sent/1.eml", "" }, { "Sent/2.eml", "" } },
            3, { std::nullopt, std::nullopt }, std::nullopt },
        { "EML with manifest: later duplicate wins and saturates, missing folder from files", jobs::LocalFormat::eml,
            { { ".last_run", "x" }, { "INBOX/1.eml", "" }, { "Sent/1.eml", "" }, { "Sent/2.eml", "" },
                { ".manifest.json", manifest } },
            3, { 4294967295u, 2u }, "2026-03-01T13:05:09.000Z" },
        { "MBOX counts distinct tracked UIDs", jobs::LocalFormat::mbox,
            { { ".backup_info", "x" }, { "INBOX/.downloaded_uids", "4\n5\n4\nx\n" }, { "INBOX.mbox", "" } }, 2,
            { std::nullopt, std::nullopt }, std::nullopt },
        { "pst counts nothing saved but reads the manifest", jobs::LocalFormat::pst,
            { { ".backup_info", "x" }, { "INBOX/1.eml", "" }, { ".manifest.json", manifest } }, 0, { 4294967295u, 0u },
            "2026-03-01T13:05:09.000Z" },
        { "damaged manifest counts as none", jobs::LocalFormat::eml,
            { { ".backup_info", "x" }, { "INBOX/1.eml", "" },
                { ".manifest.json", R"({"folders":[{"name":"INBOX","message_count":-1}]})" } },
            1, { std::nullopt, std::nullopt }, std::nullopt },
        { "created not RFC 3339: counts still apply", jobs::LocalFormat::eml,
            { { ".backup_info", "x" }, { ".manifest.json", R"({"created":"today","folders":[{"name":"Sent"}]})" } }, 0,
            { 0u, 0u }, std::nullopt },
        { "unreadable folder map left in place", jobs::LocalFormat::eml,
            { { ".backup_info", "x" }, { ".folder_map.json", "{broken" }, { "INBOX/1.eml", "" } }, 1,
            { std::nullopt, std::nullopt }, std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets its own folder, so files from one fixture can't count in the next.
        test::ScratchDir scratch;
        for (const auto& [path, content] : row.files)
            test::write_text(scratch / path, content);
        // Taken after the fixture is written and before the scan, so that any difference below
        // comes from the scan itself.
        auto before = snapshot(scratch.path());

        auto found = scan_existing_export(scratch.path(), row.format, listed({ "INBOX", "Sent" }));
        EXPECT_EQ(found.existing_messages, row.existing);
        EXPECT_EQ(found.per_folder, row.per_folder);
        EXPECT_EQ(found.created, row.created);
        // Comparing whole maps catches added, removed and rewritten files alike, including the
        // broken folder map, which has to stay as it is.
        EXPECT_EQ(snapshot(scratch.path()), before);
    }
}

} // namespace
} // namespace qb::preflight
