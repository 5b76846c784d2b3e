/*
 * Splits UTF-8 text into words in one pass, scalar by scalar. word_start holds the first byte of
 * the current word, or npos between words. The returned views are valid only as long as the text
 * behind them.
 */
#include "oauth/white_space.h"

#include "util/utf8.h"

namespace qb::oauth {

namespace {

// Length of the white-space scalar at `position`, or 0 when there is none.
std::size_t white_space_length(std::string_view text, std::size_t position)
{
    std::size_t next = position;
    auto scalar = utf8::decode_next(text, next);
    return scalar && utf8::is_white_space(*scalar) ? next - position : 0;
}

} // namespace

std::vector<std::string_view> split_white_space(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t position = 0;
    std::size_t word_start = std::string_view::npos;
    while (position < text.size()) {
        std::size_t length = white_space_length(text, position);
        if (length > 0) {
            // Only the first blank of a run ends a word, so no empty words arise: " a  b" gives
            // "a" and "b".
            if (word_start != std::string_view::npos)
                words.push_back(text.substr(word_start, position - word_start));
            word_start = std::string_view::npos;
            position += length;
            continue;
        }
        if (word_start == std::string_view::npos)
            word_start = position;
        // Steps over a whole scalar, so the middle of a multi-byte character is not tested as a
        // start. Bytes that do not decode stay in the word.
        std::size_t next = position;
        (void)utf8::decode_next(text, next);
        position = next;
    }
    // A word that reaches the end of the text has no white space after it to close it.
    if (word_start != std::string_view::npos)
        words.push_back(text.substr(word_start));
    return words;
}

} // namespace qb::oauth
