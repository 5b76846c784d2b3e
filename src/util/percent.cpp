/*
 * Undoes percent-encoding in one pass over the bytes, then checks the result as a whole.
 */
#include "util/percent.h"

#include "util/hex.h"
#include "util/utf8.h"

namespace qb {

std::optional<std::string> percent_decode_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // "%4" at the end leaves two bytes, so reading the second digit would run past the text.
        if (text.size() - i < 3)
            return std::nullopt;
        int high = hex::digit_value(text[i + 1]);
        int low = hex::digit_value(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high << 4 | low));
        i += 2;
    }
    // Checked only now, since one character may span several escapes, as in "%C3%A9".
    if (!utf8::is_valid(out))
        return std::nullopt;
    return out;
}

} // namespace qb
