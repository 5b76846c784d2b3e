/*
 * Turns mailbox names into directory names by decoding and normalising the whole name first, then
 * splitting it at "/" and cleaning one piece at a time. Cleaning replaces characters on decoded
 * code points but limits length on UTF-8 bytes. The flat name, the comparison key, the short hash
 * and the containment check are separate text functions without shared state; the last of them
 * rejects a path instead of changing it.
 */
#include "export_files/folder_names.h"

#include "export_files/char_classes.h"
#include "util/imap_utf7.h"
#include "util/sha256.h"
#include "util/unicode.h"
#include "util/utf8.h"

#include <array>
#include <optional>

namespace qb::export_files {

namespace {

// The limit counts UTF-8 bytes, not characters: 100 three-byte characters are 300 bytes and get
// cut.
constexpr std::size_t max_component_bytes = 200;

bool is_reserved_character(char32_t scalar)
{
    switch (scalar) {
    case U'"':
    case U'*':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|':
        return true;
    default:
        return is_control_character(scalar);
    }
}

std::u32string to_scalars(std::string_view text)
{
    std::u32string scalars;
    std::size_t position = 0;
    // Malformed input becomes U+FFFD; the loop relies on decode_next moving the position forward
    // in that case too.
    while (position < text.size())
        scalars.push_back(utf8::decode_next(text, position).value_or(0xFFFD));
    return scalars;
}

std::string to_utf8(const std::u32string& scalars)
{
    std::string out;
    for (char32_t scalar : scalars)
        utf8::append(out, scalar);
    return out;
}

bool is_dos_device_name(std::string_view piece)
{
    // Without a dot, find gives npos and substr keeps the whole piece; "nul.txt" gives the stem
    // "nul".
    auto stem = piece.substr(0, piece.find('.'));
    std::string upper(stem);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
        return true;
    // "LPT1" matches, while "COM10" has five characters and passes.
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0'
        && upper[3] <= '9';
}

std::string sanitize_piece(std::string_view raw_piece)
{
    auto scalars = to_scalars(raw_piece);
    for (char32_t& scalar : scalars) {
        if (is_reserved_character(scalar))
            scalar = U'_';
    }
    std::string piece = to_utf8(scalars);
    piece.resize(utf8::prefix_within(piece, max_component_bytes).size());
    // Trimming follows the cut, because the cut can leave a dot or blank at the new end.
    while (!piece.empty() && (piece.back() == '.' || piece.back() == ' '))
        piece.pop_back();
    if (piece.starts_with('.'))
        piece[0] = '_';
    // Starts true so that a piece trimmed to nothing, such as "..", also becomes "_".
    bool blank = true;
    for (char32_t scalar : to_scalars(piece))
        blank = blank && utf8::is_white_space(scalar);
    if (blank)
        return "_";
    if (is_dos_device_name(piece))
        piece.push_back('_');
    return piece;
}

} // namespace

std::filesystem::path sanitize_folder_path(std::string_view listed_name)
{
    auto text = unicode::to_nfc(decode_imap_utf7(listed_name));
    std::filesystem::path result;
    std::size_t start = 0;
    // The text after the last slash is handled before the loop ends, so an empty name still gives
    // one piece and "a//b" becomes "a/_/b".
    for (;;) {
        auto slash = text.find('/', start);
        auto piece
            = std::string_view(text).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        result /= sanitize_piece(piece);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return result;
}

std::string sanitize_path_component(std::string_view name)
{
    std::string flat(name);
    for (char& c : flat) {
        switch (c) {
        case '"':
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '<':
        case '>':
        case '|':
            c = '_';
            break;
        default:
            break;
        }
    }
    if (flat.empty() || flat == "." || flat == "..")
        return "_";
    return flat;
}

std::string folder_key(std::string_view text)
{
    return unicode::to_lower_full(unicode::to_nfc(utf8::to_valid_lossy(text)));
}

std::string folder_hash8(std::string_view listed_name)
{
    // Hashing the listed bytes keeps the tags of two names apart even when both sanitise to the
    // same text.
    return sha256_hex(listed_name).substr(0, 8);
}

bool is_contained_relative_path(std::string_view text)
{
    if (text.empty())
        return false;
    std::size_t start = 0;
    for (;;) {
        auto slash = text.find('/', start);
        auto piece = text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
        if (piece.empty() || piece == "." || piece == ".." || piece.size() > 255
            || piece.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos)
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

} // namespace qb::export_files
