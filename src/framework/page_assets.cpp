/*
 * Maps a URI path to a relative page file name, and a file name to its MIME type. The path is
 * decoded first and split into segments afterwards, so the checks see the decoded text. The file
 * system is not consulted, so a returned name need not exist.
 */
#include "framework/page_assets.h"

#include "util/percent.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qb::framework {

namespace {

// Extensions must be lower case with their dot, since the lookup lowers only the file's side. A
// new row needs a larger array size.
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> mime_types { {
    { ".html", "text/html; charset=utf-8" },
    { ".js", "text/javascript; charset=utf-8" },
    { ".mjs", "text/javascript; charset=utf-8" },
    { ".css", "text/css; charset=utf-8" },
    { ".json", "application/json" },
    { ".map", "application/json" },
    { ".txt", "text/plain; charset=utf-8" },
    { ".svg", "image/svg+xml" },
    { ".png", "image/png" },
    { ".jpg", "image/jpeg" },
    { ".jpeg", "image/jpeg" },
    { ".gif", "image/gif" },
    { ".webp", "image/webp" },
    { ".ico", "image/x-icon" },
    { ".woff2", "font/woff2" },
    { ".woff", "font/woff" },
    { ".ttf", "font/ttf" },
    { ".otf", "font/otf" },
    { ".wasm", "application/wasm" },
} };

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Refusing ".." keeps a name from climbing out of its folder; a NUL would cut it short in C calls.
bool is_plain_segment(std::string_view segment)
{
    return !segment.empty() && segment != "." && segment != ".." && segment.find('\0') == std::string_view::npos
        && segment.find('\\') == std::string_view::npos;
}

} // namespace

std::optional<std::string> page_file_for_path(std::string_view uri_path)
{
    if (!uri_path.starts_with('/'))
        return std::nullopt;
    auto decoded = percent_decode_utf8(uri_path.substr(1));
    if (!decoded)
        return std::nullopt;
    if (decoded->empty())
        return std::string("index.html");
    std::string_view rest(*decoded);
    while (true) {
        auto slash = rest.find('/');
        // "/a/b.js" checks "a", then "b.js"; "/a//b" and "/a/" fail on an empty segment.
        if (!is_plain_segment(rest.substr(0, slash)))
            return std::nullopt;
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return decoded;
}

std::string_view mime_type_for(std::string_view file)
{
    auto dot = file.rfind('.');
    auto slash = file.rfind('/');
    // A dot before the last slash belongs to a folder: "v1.2/readme" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    auto extension = file.substr(dot);
    auto match = std::ranges::find_if(mime_types, [&](const auto& entry) {
        // Lengths must match too, so ".woff" does not take the ".woff2" row, while ".PNG" finds
        // ".png".
        return std::ranges::equal(entry.first, extension, [](char a, char b) { return a == ascii_lower(b); });
    });
    return match == mime_types.end() ? "application/octet-stream" : match->second;
}

} // namespace qb::framework
