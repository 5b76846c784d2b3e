/*
 * Writes a GNU tar stream front to back into a sink. For each entry the caller runs begin_entry()
 * and then write_data() until the declared size is used up, and at the end finish(). m_data_left
 * holds the caller to that size, while m_data_written tells how many zeros the last data block
 * lacks; these are added when the next entry or the end comes. All output passes through emit(),
 * which keeps a sink error and returns it to later writes.
 */
#include "vault_export/detail/tar_writer.h"

#include "util/utf8.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qb::vault_export::detail {

namespace {

using Block = std::array<std::uint8_t, tar_block_size>;

// Field offsets and widths of the GNU header.
struct Field {
    std::size_t offset;
    std::size_t size;
};
constexpr Field name_field { 0, 100 };
constexpr Field mode_field { 100, 8 };
constexpr Field uid_field { 108, 8 };
constexpr Field gid_field { 116, 8 };
constexpr Field size_field { 124, 12 };
constexpr Field mtime_field { 136, 12 };
constexpr Field checksum_field { 148, 8 };
constexpr std::size_t typeflag_offset = 156;
constexpr Field magic_field { 257, 8 };
constexpr std::string_view gnu_magic { "ustar  \0", 8 }; // "ustar " + version " \0"
constexpr std::string_view long_link_name = "././@LongLink";

// Shorter text leaves the block's zeros behind it as terminator; text that fills the field gets no
// NUL, and longer text is cut.
void put_text(Block& block, Field field, std::string_view text)
{
    std::memcpy(block.data() + field.offset, text.data(), std::min(text.size(), field.size));
}

// Zero-padded octal filling the field up to a final NUL; values that do not
// fit take GNU's base-256 form: high bit of the first byte set, the value
// big-endian in the rest.
void put_number(Block& block, Field field, std::uint64_t value)
{
    auto* out = block.data() + field.offset;
    std::size_t digits = field.size - 1;
    // A 12-byte field has 11 digits or 33 bits, so sizes below 8 GiB stay octal. The first test
    // avoids shifting a 64-bit value by 64 or more, which is undefined.
    if (digits * 3 >= 64 || value >> (digits * 3) == 0) {
        for (std::size_t i = digits; i-- > 0; value >>= 3)
            out[i] = static_cast<std::uint8_t>('0' + (value & 7));
        out[digits] = 0;
        return;
    }
    std::memset(out, 0, field.size);
    out[0] = 0x80;
    for (std::size_t i = field.size; i-- > 1 && value != 0; value >>= 8)
        out[i] = static_cast<std::uint8_t>(value & 0xff);
}

} // namespace

Block encode_tar_header(const TarEntryHeader& entry)
{
    Block block {};
    put_text(block, name_field, utf8::prefix_within(entry.name, tar_name_size));
    put_number(block, mode_field, entry.mode);
    put_number(block, uid_field, 0);
    put_number(block, gid_field, 0);
    put_number(block, size_field, entry.size);
    put_number(block, mtime_field, entry.mtime);
    block[typeflag_offset] = static_cast<std::uint8_t>(entry.typeflag);
    put_text(block, magic_field, gnu_magic);
    // The checksum is the byte sum of the header with its own field read as
    // eight spaces.
    std::memset(block.data() + checksum_field.offset, ' ', checksum_field.size);
    std::uint32_t sum = 0;
    for (auto byte : block)
        sum += byte;
    // The sum is at most 512 * 255 = 130560, which fits the field's seven octal digits.
    put_number(block, checksum_field, sum);
    return block;
}

Result<void> TarWriter::emit(ByteView bytes)
{
    if (m_error)
        return *m_error;
    auto written = m_out.write(bytes);
    if (!written.ok())
        m_error = written.error();
    return written;
}

Result<void> TarWriter::write_padding()
{
    static constexpr Block zeros {};
    // 1000 bytes of data use 488 of the last block, so 24 zeros follow. The count is not reset
    // here; begin_entry() does that once its header is out.
    std::size_t used = m_data_written % tar_block_size;
    if (used == 0)
        return {};
    return emit(ByteView(zeros).first(tar_block_size - used));
}

Result<void> TarWriter::begin_entry(const TarEntryHeader& entry)
{
    QB_ASSERT(m_data_left == 0);
    QB_TRY(write_padding());
    if (entry.name.size() > tar_name_size) {
        // The size includes the name's closing NUL: a name of 150 bytes gives 151 bytes of data
        // and 361 of padding.
        TarEntryHeader long_name { std::string(long_link_name), 0644, entry.name.size() + 1, 0, 'L' };
        QB_TRY(emit(encode_tar_header(long_name)));
        // The name bypasses write_data(), so the count that write_padding() relies on is set by
        // hand.
        m_data_written = long_name.size;
        QB_TRY(emit(as_bytes({ entry.name.c_str(), entry.name.size() + 1 })));
        QB_TRY(write_padding());
    }
    QB_TRY(emit(encode_tar_header(entry)));
    m_data_left = entry.size;
    m_data_written = 0;
    return {};
}

Result<void> TarWriter::write_data(ByteView bytes)
{
    QB_ASSERT(bytes.size() <= m_data_left);
    QB_TRY(emit(bytes));
    m_data_left -= bytes.size();
    m_data_written += bytes.size();
    return {};
}

Result<void> TarWriter::finish()
{
    QB_ASSERT(m_data_left == 0);
    QB_TRY(write_padding());
    static constexpr std::array<std::uint8_t, 2 * tar_block_size> end_marker {};
    QB_TRY(emit(end_marker));
    // Set after the end marker went out; emit() returns it from then on.
    m_error = Error("tar stream already closed");
    return {};
}

} // namespace qb::vault_export::detail
