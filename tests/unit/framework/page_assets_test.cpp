/*
 * Checks the three rules for serving the application's pages: how a request path becomes a
 * relative file name, which MIME type a file name gets, and which addresses count as the
 * application's own pages. Each is a function from text to a result, so the tests need no files on
 * disk.
 */
#include "framework/page_assets.h"

#include <gtest/gtest.h>

namespace qb::framework {
namespace {

TEST(PageAssets, MapsRequestPathsToPageFiles)
{
    struct Case {
        const char* name;
        const char* path;
        std::optional<std::string> file;
    };
    // The rules apply to the decoded path: %2e%2e becomes ".." and is refused like a plain one.
    // Parent segments are refused, not resolved, even where they would stay inside, as in
    // /assets/../index.html.
    const Case cases[] = {
        { "root is the main page", "/", "index.html" },
        { "plain file", "/explorer.html", "explorer.html" },
        { "nested file", "/assets/fonts/a.woff2", "assets/fonts/a.woff2" },
        { "percent-encoded name", "/a%20b.js", "a b.js" },
        { "parent segment", "/../etc/passwd", std::nullopt },
        { "encoded parent segment", "/%2e%2e/secret", std::nullopt },
        { "parent inside", "/assets/../index.html", std::nullopt },
        { "dot segment", "/./index.html", std::nullopt },
        { "empty segment", "/assets//a.js", std::nullopt },
        { "trailing slash", "/assets/", std::nullopt },
        { "encoded NUL", "/a%00.js", std::nullopt },
        { "backslash", "/a%5c..%5cb", std::nullopt },
        { "broken escape", "/a%zz.js", std::nullopt },
        { "relative path", "index.html", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page_file_for_path(c.path), c.file);
    }
}

TEST(PageAssets, GivesEveryPageFileItsMimeType)
{
    struct Case {
        const char* file;
        const char* type;
    };
    // The extension counts in either case (MJS) and only in the last path segment, so the dot in
    // dir.v2 does not matter; unknown or missing ones fall back to octet-stream.
    const Case cases[] = {
        { "index.html", "text/html; charset=utf-8" },
        { "worker.js", "text/javascript; charset=utf-8" },
        { "chunk.MJS", "text/javascript; charset=utf-8" },
        { "page.css", "text/css; charset=utf-8" },
        { "fonts/inter.woff2", "font/woff2" },
        { "icon.svg", "image/svg+xml" },
        { "icon.png", "image/png" },
        { "pst.wasm", "application/wasm" },
        { "data.json", "application/json" },
        { "README", "application/octet-stream" },
        { "dir.v2/README", "application/octet-stream" },
        { "archive.qbvault", "application/octet-stream" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(mime_type_for(c.file), c.type);
    }
}

TEST(PageAssets, RecognisesOnlyTheApplicationsOwnPages)
{
    EXPECT_TRUE(is_in_app_page("qbapp://localhost/index.html"));
    EXPECT_TRUE(is_in_app_page("qbapp://localhost/"));
    // The slash after the host is required: without it localhost.evil would pass as a prefix
    // match, and in localhost@evil the host is really evil.
    EXPECT_FALSE(is_in_app_page("qbapp://localhost"));
    EXPECT_FALSE(is_in_app_page("qbapp://localhost.evil/index.html"));
    EXPECT_FALSE(is_in_app_page("qbapp://localhost@evil/index.html"));
    EXPECT_FALSE(is_in_app_page("blob:qbapp://localhost/1234"));
    EXPECT_FALSE(is_in_app_page("about:srcdoc"));
    EXPECT_FALSE(is_in_app_page("https://localhost/index.html"));
}

} // namespace
} // namespace qb::framework
