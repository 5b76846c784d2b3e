/*
 * Scans header text from left to right for "=?", parses a candidate word there, turns its payload
 * into bytes by B or Q, then converts the bytes to UTF-8 by charset. Each stage reports failure as
 * nullopt; the scanner then copies the "=?" literally and goes on just behind it, so undecodable
 * input is kept. A parsed word holds views into the scanned text and must not outlive it.
 */
#include "imap_client/encoded_words.h"

#include "imap_client/ascii_text.h"
#include "imap_client/search_criteria.h"
#include "util/base64.h"
#include "util/utf8.h"

#include <optional>

namespace qb::imap_client {

namespace {

struct EncodedWord {
    std::string_view charset;
    char encoding = 0;
    std::string_view encoded;
    std::size_t end = 0; // just past the closing "?="
};

// "=?charset?e?text?=" starting at `start` (where "=?" is).
std::optional<EncodedWord> find_encoded_word(std::string_view text, std::size_t start)
{
    std::size_t charset_end = text.find('?', start + 2);
    if (charset_end == std::string_view::npos)
        return std::nullopt;
    std::size_t encoding_end = text.find('?', charset_end + 1);
    // The encoding is exactly one character: in "=?utf-8?Q?a?=" charset_end is 7 and encoding_end
    // must be 9.
    if (encoding_end == std::string_view::npos || encoding_end != charset_end + 2)
        return std::nullopt;
    // Starting past the third "?" keeps a Q text that begins with "=", as in "?Q?=41?=", from
    // being taken for the closing mark.
    std::size_t close = text.find("?=", encoding_end + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return EncodedWord { text.substr(start + 2, charset_end - start - 2), text[charset_end + 1],
        text.substr(encoding_end + 1, close - encoding_end - 1), close + 2 };
}

std::optional<int> hex_value(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    return std::nullopt;
}

// RFC 2047 section 4.2: "_" is a blank, "=XX" a byte.
std::optional<std::string> decode_q(std::string_view encoded)
{
    std::string bytes;
    for (std::size_t index = 0; index < encoded.size(); ++index) {
        char character = encoded[index];
        if (character == '_') {
            bytes += ' ';
        } else if (character == '=') {
            // Both digits are bounds-checked, so a cut-off or non-hex escape fails the whole word.
            // "=C3" gives 12 * 16 + 3 = 195, the byte 0xC3.
            auto high = index + 1 < encoded.size() ? hex_value(encoded[index + 1]) : std::nullopt;
            auto low = index + 2 < encoded.size() ? hex_value(encoded[index + 2]) : std::nullopt;
            if (!high || !low)
                return std::nullopt;
            bytes += static_cast<char>(*high * 16 + *low);
            index += 2;
        } else {
            bytes += character;
        }
    }
    return bytes;
}

std::optional<std::string> decode_b(std::string_view encoded)
{
    auto bytes = base64::decode(utf8::trim_white_space(encoded));
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> decode_word(const EncodedWord& word)
{
    std::optional<std::string> bytes;
    if (word.encoding == 'B' || word.encoding == 'b')
        bytes = decode_b(word.encoded);
    else if (word.encoding == 'Q' || word.encoding == 'q')
        bytes = decode_q(word.encoded);
    // An encoding letter other than B or Q never sets `bytes` and ends here like a failed decode.
    if (!bytes)
        return std::nullopt;
    // RFC 2231 section 5: "charset*language".
    std::string charset = ascii_lower(word.charset.substr(0, word.charset.find('*')));
    if (charset == "utf-8" || charset == "utf8" || charset == "us-ascii")
        return utf8::to_valid_lossy(*bytes);
    // windows-1252 is read as Latin-1 too: 0x80 to 0x9F become C1 controls.
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "iso-8859-15" || charset == "windows-1252")
        return latin1_to_utf8(*bytes);
    return std::nullopt;
}

} // namespace

std::string decode_encoded_words(std::string_view text)
{
    std::string out;
    bool after_word = false;
    std::size_t position = 0;
    while (true) {
        std::size_t start = text.find("=?", position);
        if (start == std::string_view::npos) {
            out.append(text.substr(position));
            return out;
        }
        std::string_view before = text.substr(position, start - position);
        auto word = find_encoded_word(text, start);
        auto decoded = word ? decode_word(*word) : std::nullopt;
        // Only the two characters "=?" are passed over, so a real word that starts inside the
        // failed one is still found: in "=?x =?utf-8?Q?a?=" the second "=?" is tried next.
        if (!decoded) {
            out.append(before);
            out.append("=?");
            after_word = false;
            position = start + 2;
            continue;
        }
        // A blank gap is dropped only when the words on both sides decoded; next to a failed word
        // it stays.
        if (!(after_word && is_blank(before)))
            out.append(before);
        out.append(*decoded);
        after_word = true;
        position = word->end;
    }
}

std::string latin1_to_utf8(std::string_view bytes)
{
    std::string out;
    // A lower bound only: bytes from 0x80 up take two bytes in UTF-8.
    out.reserve(bytes.size());
    // The cast to unsigned char matters where char is signed: 0xE9 must become U+00E9, not a
    // negative value.
    for (char byte : bytes)
        utf8::append(out, static_cast<unsigned char>(byte));
    return out;
}

} // namespace qb::imap_client
