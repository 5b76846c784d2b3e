/*
 * Reads a tar stream strictly forward, turning header blocks into TarEntry values and handing out
 * the data behind them. next() first discards what the caller left unread, then reads 512-byte
 * headers until one describes a real entry; extension headers met on the way are read whole, and a
 * long name or pax values found there are applied to that entry. next() sets the counts of data
 * and padding bytes still ahead, read_data() lowers the data count, and skip_rest_of_entry() uses
 * both to reach the next header.
 */
#include "vault_export/detail/tar_reader.h"

#include "vault_export/detail/tar_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace qb::vault_export::detail {

namespace {

using Block = std::array<std::uint8_t, tar_block_size>;

// A field filled to its full width has no NUL: find() then gives npos and substr() keeps all of
// it. The result points into the block and must not outlive it.
std::string_view field_text(const Block& block, std::size_t offset, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(block.data() + offset), size);
    return text.substr(0, text.find('\0'));
}

// Octal with optional leading spaces, ended by a space or NUL; or GNU
// base-256 when the high bit of the first byte is set.
Result<std::uint64_t> parse_number(const Block& block, std::size_t offset, std::size_t size)
{
    const auto* bytes = block.data() + offset;
    if (bytes[0] & 0x80) {
        // The value is taken from the bytes after the first, so a first byte with further bits
        // set, as in negative numbers, is refused.
        if (bytes[0] != 0x80)
            return Error("negative or oversized number in tar header");
        std::uint64_t value = 0;
        for (std::size_t i = 1; i < size; ++i) {
            // Tested before the shift, which would push out the top eight bits. Leading zero bytes
            // pass, so the 11 value bytes of a 12-byte field can still hold a 64-bit number.
            if (value >> 56)
                return Error("oversized number in tar header");
            value = value << 8 | bytes[i];
        }
        return value;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::uint64_t { 0 };
    text = text.substr(start);
    // The length 2 is given because the literal would otherwise end at its NUL. "0000644" followed
    // by a NUL is cut to seven digits and parses to 420.
    text = text.substr(0, text.find_first_of(std::string_view(" \0", 2)));
    std::uint64_t value = 0;
    // A field that holds a NUL right after any leading spaces counts as zero, not as an error.
    if (text.empty())
        return value;
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value, 8);
    // Parsing must reach the end of the text, so "12x" is refused instead of being read as octal
    // 12.
    if (status != std::errc() || end != text.data() + text.size())
        return Error("invalid number in tar header");
    return value;
}

// The two sums differ when a byte is 0x80 or above: 0xE9 adds 233 to the unsigned sum but -23 to
// the signed one.
bool checksum_matches(const Block& block, std::uint64_t stored)
{
    // Historic writers summed signed bytes; both sums are accepted.
    std::uint64_t unsigned_sum = 0;
    std::int64_t signed_sum = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        // The writer summed the header with the checksum field itself set to spaces, so the same
        // eight bytes are replaced here.
        bool in_field = i >= 148 && i < 156;
        std::uint8_t byte = in_field ? ' ' : block[i];
        unsigned_sum += byte;
        signed_sum += static_cast<std::int8_t>(byte);
    }
    return stored == unsigned_sum || static_cast<std::int64_t>(stored) == signed_sum;
}

bool is_zero_block(const Block& block)
{
    return std::all_of(block.begin(), block.end(), [](std::uint8_t byte) { return byte == 0; });
}

// Bytes needed to reach the next block boundary: 1000 leaves 488 in the last block and needs 24.
// The outer modulo turns 512 into 0 when the size is an exact multiple.
std::uint64_t padding_for(std::uint64_t size)
{
    return (tar_block_size - size % tar_block_size) % tar_block_size;
}

// pax records: "<length> <key>=<value>\n" (POSIX.1-2008, pax "Extended Header").
struct PaxOverrides {
    std::optional<std::string> path;
    std::optional<std::uint64_t> size;
};

// The length of a record counts its own digits, the space and the newline. In "12 path=a/b\n"
// there are 2 digits, so the record text starts at 3 and is 12 - 2 - 2 = 8 bytes long. Unknown
// keys are ignored, and a repeated key takes its last value.
Result<PaxOverrides> parse_pax_records(std::string_view data)
{
    PaxOverrides overrides;
    while (!data.empty()) {
        std::size_t length = 0;
        auto [end, status] = std::from_chars(data.data(), data.data() + data.size(), length);
        auto digits = static_cast<std::size_t>(end - data.data());
        // The order matters: the length checks come first so that reading *end and the last byte
        // stays inside data, and so that the subtraction for the record text cannot wrap.
        if (status != std::errc() || length < digits + 2 || length > data.size() || *end != ' '
            || data[length - 1] != '\n')
            return Error("malformed pax extended header");
        auto record = data.substr(digits + 1, length - digits - 2);
        auto equals = record.find('=');
        if (equals == std::string_view::npos)
            return Error("malformed pax extended header");
        auto key = record.substr(0, equals);
        auto value = record.substr(equals + 1);
        if (key == "path") {
            overrides.path = std::string(value);
        } else if (key == "size") {
            std::uint64_t size = 0;
            auto parsed = std::from_chars(value.data(), value.data() + value.size(), size);
            if (parsed.ec != std::errc() || parsed.ptr != value.data() + value.size())
                return Error("malformed pax size");
            if (size > tar_max_entry_size)
                return Error("tar entry size too large");
            overrides.size = size;
        }
        data.remove_prefix(length);
    }
    return overrides;
}

TarEntryKind kind_of(char typeflag)
{
    if (typeflag == '0' || typeflag == '\0')
        return TarEntryKind::regular_file;
    if (typeflag == '5')
        return TarEntryKind::directory;
    return TarEntryKind::other;
}

std::string stored_name(const Block& block)
{
    auto name = std::string(field_text(block, 0, 100));
    // POSIX ustar ("ustar\0" "00") keeps a path prefix at offset 345; the GNU
    // header uses that area for other fields.
    if (std::memcmp(block.data() + 257, "ustar\0", 6) == 0) {
        auto prefix = field_text(block, 345, 155);
        if (!prefix.empty())
            name = std::string(prefix) + "/" + name;
    }
    return name;
}

} // namespace

// Skips by reading, in pieces of at most 8 KiB. The counts are cleared once everything has been
// read.
Result<void> TarReader::skip_rest_of_entry()
{
    std::array<std::uint8_t, 8192> scratch {};
    std::uint64_t left = m_data_left + m_padding_left;
    while (left > 0) {
        auto chunk = std::span(scratch).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, scratch.size())));
        QB_TRY(read_exact(m_in, chunk));
        left -= chunk.size();
    }
    m_data_left = m_padding_left = 0;
    return {};
}

Result<std::string> TarReader::read_extended_data(std::uint64_t size)
{
    // The size comes from the archive, so it is checked before that much memory is allocated.
    if (size > tar_max_extended_header)
        return Error("extended tar header too large");
    std::string data(static_cast<std::size_t>(size), '\0');
    QB_TRY(read_exact(m_in, std::span(reinterpret_cast<std::uint8_t*>(data.data()), data.size())));
    // The data was read straight from the source, not through read_data(), so the counts are set
    // by hand and the skip below consumes just the padding.
    m_data_left = 0;
    m_padding_left = padding_for(size);
    QB_TRY(skip_rest_of_entry());
    return data;
}

Result<std::optional<TarEntry>> TarReader::next()
{
    QB_TRY(skip_rest_of_entry());
    // Both are kept across loop turns because extension headers precede the entry they describe.
    // Being local, they cannot leak into the entry after it.
    std::optional<std::string> long_name;
    PaxOverrides pax;
    for (;;) {
        Block block {};
        QB_TRY(read_exact(m_in, block));
        // One zero block is enough to end the archive; a second one, as TarWriter::finish()
        // writes, is not read here.
        if (is_zero_block(block))
            return std::optional<TarEntry> {};
        auto checksum = QB_TRY(parse_number(block, 148, 8));
        if (!checksum_matches(block, checksum))
            return Error("tar header checksum mismatch");
        char typeflag = static_cast<char>(block[156]);
        auto size = QB_TRY(parse_number(block, 124, 12));
        if (size > tar_max_entry_size)
            return Error("tar entry size too large");
        // The payload of all four types has to be consumed so that the next turn starts on a
        // header. That of 'K' and 'g' is then dropped.
        if (typeflag == 'L' || typeflag == 'K' || typeflag == 'x' || typeflag == 'g') {
            auto data = QB_TRY(read_extended_data(size));
            if (typeflag == 'L')
                long_name = data.substr(0, data.find('\0'));
            else if (typeflag == 'x')
                pax = QB_TRY(parse_pax_records(data));
            continue;
        }
        TarEntry entry;
        entry.typeflag = typeflag;
        entry.kind = kind_of(typeflag);
        // A pax path wins over a GNU long name, and both win over the name in the header, which
        // may be cut to 100 bytes.
        entry.path = pax.path ? *pax.path : long_name ? *long_name : stored_name(block);
        entry.size = pax.size ? *pax.size : size;
        // A time that does not parse (negative base-256) is left unknown.
        auto mtime = parse_number(block, 136, 12);
        entry.mtime = mtime.ok() ? static_cast<std::int64_t>(*mtime) : 0;
        // Links, devices, folders and pipes carry no data whatever their size says.
        bool carries_data = std::string_view("123456").find(typeflag) == std::string_view::npos;
        // entry.size keeps the declared number even when no data follows, so a caller should count
        // on read_data() returning 0, not on the size. The pax size, when given, also decides how
        // far to skip.
        m_data_left = carries_data ? entry.size : 0;
        m_padding_left = padding_for(m_data_left);
        return std::optional<TarEntry>(std::move(entry));
    }
}

Result<std::size_t> TarReader::read_data(std::span<std::uint8_t> out)
{
    // An empty buffer gives 0 as well, so 0 means the end of the data only when out has room.
    if (m_data_left == 0 || out.empty())
        return 0;
    // Capped so that a read cannot run into the padding or the next header.
    auto limited = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), m_data_left)));
    auto got = QB_TRY(m_in.read(limited));
    if (got == 0)
        return Error("unexpected end of archive");
    m_data_left -= got;
    return got;
}

} // namespace qb::vault_export::detail
