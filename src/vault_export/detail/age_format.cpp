/*
 * Converts the text header of an age file to and from its stanzas. Encoding is split in two
 * because the MAC is computed over the text through the footer prefix: encode_header_without_mac
 * produces that text, and encode_mac_line finishes the line once the MAC is known. Parsing runs
 * line by line and gathers the same bytes in mac_input as it goes. It checks form only and does
 * not compare the MAC with anything.
 */
#include "vault_export/detail/age_format.h"

#include "util/base64.h"

#include <algorithm>

namespace qb::vault_export::detail {

namespace {

std::string encode_base64(ByteView bytes)
{
    return base64::encode(bytes, base64::Alphabet::standard, base64::Padding::without_padding);
}

// An age "arbitrary string": one or more visible ASCII characters.
bool is_arbitrary_string(std::string_view text)
{
    // Bytes from 0x80 up fail whether char is signed or not: as negative values they miss the
    // lower bound, as positive ones the upper.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x21 && c <= 0x7e; });
}

Result<std::vector<std::string>> parse_stanza_arguments(std::string_view text)
{
    std::vector<std::string> arguments;
    for (;;) {
        auto space = text.find(' ');
        auto argument = text.substr(0, space);
        // Two spaces in a row or a trailing space yield an empty argument, which is rejected here.
        // A successful result therefore has at least one element.
        if (!is_arbitrary_string(argument))
            return Error("malformed stanza opening line");
        arguments.emplace_back(argument);
        if (space == std::string_view::npos)
            return arguments;
        text.remove_prefix(space + 1);
    }
}

// Body lines hold 64 columns each; the first shorter line (possibly empty)
// is the last one.
Result<std::vector<std::uint8_t>> parse_stanza_body(BufferedReader& input, std::string& mac_input)
{
    std::vector<std::uint8_t> body;
    for (;;) {
        auto line = QB_TRY(input.read_line(age_columns_per_line));
        // The raw line goes in before it is decoded. The size limit counts the whole header so
        // far, since all stanzas append to the same string.
        mac_input += line;
        mac_input += '\n';
        if (mac_input.size() > age_max_header_size)
            return Error("header too large");
        auto decoded = base64::decode(line, base64::Alphabet::standard, base64::Padding::without_padding);
        if (!decoded)
            return Error("malformed body line: not canonical Base64");
        body.insert(body.end(), decoded->begin(), decoded->end());
        if (line.size() < age_columns_per_line)
            return body;
    }
}

Result<Key32> parse_mac_line(std::string_view line)
{
    if (!line.starts_with(" "))
        return Error("malformed closing line");
    auto decoded = base64::decode(line.substr(1), base64::Alphabet::standard, base64::Padding::without_padding);
    // The size must match before the copy below, which writes into a fixed array.
    if (!decoded || decoded->size() != Key32 {}.size())
        return Error("malformed closing line");
    Key32 mac {};
    std::copy(decoded->begin(), decoded->end(), mac.begin());
    return mac;
}

} // namespace

std::string encode_header_without_mac(const std::vector<AgeStanza>& stanzas)
{
    std::string out(age_version_line);
    out += '\n';
    for (const auto& stanza : stanzas) {
        out += age_stanza_prefix;
        out += stanza.type;
        for (const auto& argument : stanza.args) {
            out += ' ';
            out += argument;
        }
        out += '\n';
        auto body = encode_base64(stanza.body);
        std::size_t position = 0;
        // A body whose encoding fills whole lines ends with an empty line.
        do {
            // A 48-byte body encodes to 64 columns, so the second pass starts at position 64,
            // takes an empty line and stops; 32 bytes give 43 columns and a single line.
            auto line = body.substr(position, age_columns_per_line);
            out += line;
            out += '\n';
            position += age_columns_per_line;
            if (line.size() < age_columns_per_line)
                break;
        } while (true);
    }
    out += age_footer_prefix;
    return out;
}

std::string encode_mac_line(const Key32& mac)
{
    std::string line(" ");
    line += encode_base64(mac);
    line += '\n';
    return line;
}

Result<AgeHeader> parse_age_header(BufferedReader& input)
{
    AgeHeader header;
    auto version = QB_TRY(input.read_line(age_max_stanza_line));
    if (version != age_version_line)
        return Error("unknown age version or not an age file");
    header.mac_input = version + '\n';
    for (;;) {
        auto line = QB_TRY(input.read_line(age_max_stanza_line));
        // Body lines are consumed by parse_stanza_body, so only a footer or a stanza opening can
        // come next. Just the prefix joins mac_input, as the MAC cannot cover itself.
        if (line.starts_with(age_footer_prefix)) {
            header.mac_input += age_footer_prefix;
            header.mac = QB_TRY(parse_mac_line(std::string_view(line).substr(age_footer_prefix.size())));
            return header;
        }
        if (!line.starts_with(age_stanza_prefix))
            return Error("malformed stanza opening line");
        header.mac_input += line;
        header.mac_input += '\n';
        auto arguments = QB_TRY(parse_stanza_arguments(std::string_view(line).substr(age_stanza_prefix.size())));
        AgeStanza stanza;
        stanza.type = arguments.front();
        stanza.args.assign(arguments.begin() + 1, arguments.end());
        stanza.body = QB_TRY(parse_stanza_body(input, header.mac_input));
        header.stanzas.push_back(std::move(stanza));
    }
}

} // namespace qb::vault_export::detail
