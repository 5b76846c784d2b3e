/*
 * Turns mailbox names with shifted runs into UTF-8 in one pass from left to right. The loop copies
 * the text before each "&", cuts out the run that follows and has decode_run rewrite it as
 * standard Base64, whose bytes utf16be_to_utf8 then checks and converts. A nullopt from either
 * helper ends in the loop, which puts the raw run back.
 */
#include "util/imap_utf7.h"

#include "util/base64.h"
#include "util/utf8.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qb {

namespace {

constexpr char shift_in = '&';
constexpr char shift_out = '-';

bool is_high_surrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(std::uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Strict UTF-16BE; an odd last byte is dropped, an unpaired surrogate fails.
std::optional<std::string> utf16be_to_utf8(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    std::size_t count = bytes.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t unit = std::uint32_t(bytes[2 * i]) << 8 | bytes[2 * i + 1];
        // A valid low half is consumed together with its high half below, so one met here has no
        // partner.
        if (is_low_surrogate(unit))
            return std::nullopt;
        if (!is_high_surrogate(unit)) {
            utf8::append(out, char32_t(unit));
            continue;
        }
        if (++i >= count)
            return std::nullopt;
        std::uint32_t low = std::uint32_t(bytes[2 * i]) << 8 | bytes[2 * i + 1];
        if (!is_low_surrogate(low))
            return std::nullopt;
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        utf8::append(out, char32_t(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
    }
    return out;
}

// Modified Base64 (RFC 3501: "," for "/", no padding) of UTF-16BE.
std::optional<std::string> decode_run(std::string_view run)
{
    std::string base64_text(run);
    for (char& c : base64_text) {
        if (c == ',')
            c = '/';
    }
    // Restores the padding the name leaves out: "AOk" has three characters, becomes "AOk=" and
    // decodes to 00 E9, which is "é".
    if (base64_text.size() % 4 == 2)
        base64_text += "==";
    else if (base64_text.size() % 4 == 3)
        base64_text += "=";
    auto bytes = base64::decode(base64_text);
    if (!bytes)
        return std::nullopt;
    return utf16be_to_utf8(*bytes);
}

} // namespace

std::string decode_imap_utf7(std::string_view name)
{
    std::string out;
    std::size_t position = 0;
    while (position < name.size()) {
        std::size_t shift = name.find(shift_in, position);
        if (shift == std::string_view::npos) {
            out.append(name.substr(position));
            break;
        }
        out.append(name.substr(position, shift - position));
        std::size_t run_start = shift + 1;
        std::size_t run_end = name.find(shift_out, run_start);
        // Without a closing "-" the run takes the rest of the name; run_start is at most
        // name.size(), which substr accepts.
        std::string_view run
            = name.substr(run_start, run_end == std::string_view::npos ? run_end : run_end - run_start);
        if (run.empty()) {
            out += shift_in;
        } else if (auto decoded = decode_run(run)) {
            out += *decoded;
        } else {
            out += shift_in;
            out.append(run);
            out += shift_out;
        }
        position = run_end == std::string_view::npos ? name.size() : run_end + 1;
    }
    return out;
}

} // namespace qb
