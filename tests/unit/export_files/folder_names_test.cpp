/*
 * Checks the text rules an export relies on: how a server's folder name becomes path parts that
 * common file systems accept, which relative paths may be used inside an export, and how the key
 * and the hash tag of a name are formed. It also covers the messages for failed writes and the
 * search clause for Gmail messages without labels. The functions are called on plain strings and
 * error values, so the cases need no scratch directory.
 */
#include "export_files/file_ops.h"
#include "export_files/folder_names.h"
#include "export_files/gmail_query.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace qb;
using namespace qb::export_files;

TEST(FolderNames, SanitizedPathsAreSafeOnCommonFileSystems)
{
    // listed is a std::string because one row holds a NUL, at which a C string would end.
    struct Case {
        const char* name;
        std::string listed;
        std::string expected;
    };
    // Each part between slashes is treated on its own, so an empty or ".." part becomes "_"
    // without moving the others. Device names get a trailing underscore even before an extension,
    // as Windows reserves those too. The limit counts bytes: 199 letters and a two-byte character
    // make 201, and the whole character is dropped to leave 199.
    const Case cases[] = {
        { "modified UTF-7 decoded", "Entw&APw-rfe", "Entw\u00fcrfe" },
        { "hierarchy split at slash", "INBOX/Sent", "INBOX/Sent" },
        { "dot separator kept as one component", "INBOX.Sent", "INBOX.Sent" },
        { "empty piece", "a//b", "a/_/b" },
        { "trailing dot", "Drafts.", "Drafts" },
        { "trailing blank", "Drafts ", "Drafts" },
        { "leading dot", ".hidden", "_hidden" },
        { "only dots", "...", "_" },
        { "parent folder name", "..", "_" },
        { "current folder name", ".", "_" },
        { "empty name", "", "_" },
        { "parent inside a hierarchy", "a/../b", "a/_/b" },
        { "reserved character", "a:b", "a_b" },
        { "control character", "a\tb", "a_b" },
        { "C1 control character", "a\u0085b", "a_b" },
        { "NUL", std::string("a\0b", 3), "a_b" },
        { "blank only", " \u3000", "_" },
        { "device name", "CON", "CON_" },
        { "device name lower case", "aux", "aux_" },
        { "numbered device", "com1", "com1_" },
        { "device name with extension", "LPT9.log", "LPT9.log_" },
        { "two-digit port is no device", "COM10", "COM10" },
        { "longer word is no device", "CONSOLE", "CONSOLE" },
        { "long name cut to 200 bytes", std::string(300, 'x'), std::string(200, 'x') },
        { "cut on a character boundary", std::string(199, 'x') + "\u00fc", std::string(199, 'x') },
        { "undecodable run kept", "&A-", "&A-" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitize_folder_path(c.listed).generic_string(), c.expected);
    }
}

TEST(FolderNames, FlatNamesNeverPointOutsideTheExport)
{
    // A flat name is a single component: the slash is replaced as well, and modified UTF-7 is left
    // undecoded.
    EXPECT_EQ(sanitize_path_component("A/B"), "A_B");
    EXPECT_EQ(sanitize_path_component("a\"*:<>?\\|b"), "a________b");
    EXPECT_EQ(sanitize_path_component("Entw&APw-rfe"), "Entw&APw-rfe");
    for (std::string_view special : { "", ".", ".." })
        EXPECT_EQ(sanitize_path_component(special), "_") << special;
}

TEST(FolderNames, KeysIgnoreCaseAndNormalisation)
{
    EXPECT_EQ(folder_key("INBOX/Sent"), folder_key("inbox/sent"));
    // A letter with a separate accent and the composed capital must give one key, since some file
    // systems treat the two spellings as the same name.
    EXPECT_EQ(folder_key("e\u0301"), folder_key("\u00c9"));
    EXPECT_EQ(folder_key("\u0130"), "i\u0307"); // full, not simple, lower-casing
    EXPECT_NE(folder_key("a/b"), folder_key("a_b"));
}

TEST(FolderNames, HashTagIsTheStartOfTheSha256OfTheListedName)
{
    // A literal value is used because tags end up in directory names on disk; a different hash
    // would no longer match existing exports.
    EXPECT_EQ(folder_hash8("work"), "00e13ed7");
}

TEST(FolderNames, ContainedRelativePaths)
{
    // "..." is an ordinary name; only parts that are exactly "." or ".." are refused.
    for (std::string_view good : { "a", "a/b", "a b/c.d", "..." })
        EXPECT_TRUE(is_contained_relative_path(good)) << good;
    const std::string with_nul("a\0b", 3);
    for (std::string_view bad : std::initializer_list<std::string_view> {
             "", "/abs", "../x", "a/../b", "a/./b", "a//b", "a\\b", "c:d", "a/", with_nul })
        EXPECT_FALSE(is_contained_relative_path(bad)) << bad;
    // Refused for its length alone, as a short name of the same kind passes.
    EXPECT_FALSE(is_contained_relative_path(std::string(256, 'x')));
}

TEST(FileErrors, StorageFullBecomesTheDiskFullCode)
{
    auto full = file_error_context("Failed to write EML file", "/nonexistent/export", Error("write", ENOSPC));
    // The text after "|" is copied from the message itself, so it is not checked. The folder does
    // not exist, and the code must still be produced.
    EXPECT_EQ(full.message, "DISK_FULL:/nonexistent/export|" + full.message.substr(full.message.rfind('|') + 1));
    EXPECT_EQ(full.cause, ErrorCause::storage_full);
    auto other = file_error_context("Failed to write EML file", "/x", Error("write", EIO));
    EXPECT_EQ(other.message, "Failed to write EML file: Input/output error");
    EXPECT_EQ(other.cause, ErrorCause::unspecified);
}

TEST(FileErrors, WriteFailedCodeKeepsTheFolderSeparable)
{
    // "|" separates folder from detail, so one inside the detail becomes "/". The line break
    // becomes a blank, and nothing is left of the outer blanks and the control character.
    EXPECT_EQ(write_failed_code("/backups/b-x-eml", "  Failed|to\nwrite\x7f "),
        "WRITE_FAILED:/backups/b-x-eml|Failed/to write");
    EXPECT_EQ(write_failed_code("/b", ""), "WRITE_FAILED:/b|");
}

TEST(GmailQuery, AppendsTheUnlabelledClause)
{
    const std::string clause
        = "X-GM-RAW \"has:nouserlabels -in:inbox -in:sent -in:drafts -in:chats -in:spam -in:trash\"";
    EXPECT_EQ(clause.size(), 86u);
    EXPECT_EQ(gmail_unlabelled_query(""), clause);
    EXPECT_EQ(gmail_unlabelled_query(" \t"), clause);
    // A query that is not blank is kept as it is, leading blank included. IMAP requires all listed
    // search terms to match, so adding the clause narrows the result.
    EXPECT_EQ(gmail_unlabelled_query(" SINCE 1-Jan-2024"), " SINCE 1-Jan-2024 " + clause);
}
