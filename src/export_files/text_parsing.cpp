/*
 * Strict number parsing and line splitting for small text files, without copying the text: the
 * lines are views that live only as long as it does.
 */
#include "export_files/text_parsing.h"

#include "util/utf8.h"

namespace qb::export_files {

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text, std::uint64_t max)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Compared before multiplying, as the product could wrap: with max 255 and value 25, digit
        // 5 passes (250 / 10 = 25), digit 6 fails (249 / 10 = 24).
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace qb::export_files
