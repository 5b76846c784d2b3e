/*
 * Writes a ZIP archive to a file sink, deflating entries as their data arrives. start_entry()
 * completes the entry before it and writes a local header with placeholders; write_data()
 * compresses and keeps the CRC and both lengths; complete_entry() ends the deflate stream and
 * writes the real values back into the header, so the sink must allow writing at an earlier
 * offset. finish() builds the central directory from m_entries and adds the end records. m_offset
 * counts the bytes appended and supplies the stored offsets, and m_error, once set, stops later
 * calls.
 */
#include "vault_export/detail/zip_writer.h"

#include "vault_export/detail/file_sink.h"

#include <zlib.h>

#include <algorithm>

namespace qb::vault_export::detail {

namespace {

constexpr std::uint32_t local_header_signature = 0x04034b50;
constexpr std::uint32_t central_header_signature = 0x02014b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint16_t version_zip64 = 45; // 4.5: ZIP64 extensions
constexpr std::uint16_t version_made_by = 3 << 8 | version_zip64; // host 3: Unix
constexpr std::uint16_t flag_utf8_name = 1 << 11;
constexpr std::uint16_t method_deflate = 8;
constexpr std::uint16_t dos_time = 0x0000; // 00:00:00
constexpr std::uint16_t dos_date = 0x0021; // 1980-01-01
constexpr std::uint32_t external_attributes = 0100644u << 16; // regular file, 0644
constexpr std::uint16_t zip64_extra_id = 0x0001;
// In a 32-bit header field this value sends the reader to the ZIP64 extra field for the real one.
constexpr std::uint32_t saturated32 = 0xFFFFFFFF;
constexpr std::uint16_t saturated16 = 0xFFFF;
constexpr std::size_t local_header_fixed_size = 30;
constexpr std::size_t local_crc_offset = 14;
constexpr std::size_t extra_header_size = 4;
// Two 16-bit, two 32-bit and four 64-bit fields: 4 + 8 + 32 = 44.
constexpr std::uint64_t zip64_end_record_rest = 44; // size of the record after its size field
constexpr int deflate_level = 6;
// Negative window bits make zlib produce raw deflate data without its own header and trailer, as
// ZIP requires.
constexpr int raw_deflate_window = -MAX_WBITS;
constexpr std::size_t compressed_buffer_size = 64 * 1024;

class Bytes {
public:
    Bytes& u16(std::uint16_t value) { return little_endian(value, 2); }
    Bytes& u32(std::uint32_t value) { return little_endian(value, 4); }
    Bytes& u64(std::uint64_t value) { return little_endian(value, 8); }
    Bytes& text(std::string_view value)
    {
        m_bytes.insert(m_bytes.end(), value.begin(), value.end());
        return *this;
    }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

private:
    // Lowest byte first: 0x04034b50 comes out as 50 4b 03 04.
    Bytes& little_endian(std::uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    std::vector<std::uint8_t> m_bytes;
};

bool is_ascii(std::string_view name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

// One deflater serves all entries and is reset between them. zlib's internal state points back to
// the z_stream, so the struct must stay at one address; the writer holds it by pointer.
struct ZipWriter::Deflater {
    z_stream stream {};
    Deflater()
    {
        QB_ASSERT(deflateInit2(&stream, deflate_level, Z_DEFLATED, raw_deflate_window, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    }
    ~Deflater() { deflateEnd(&stream); }
};

ZipWriter::ZipWriter(FileSink& out)
    : m_out(out)
    , m_deflater(std::make_unique<Deflater>())
    , m_compressed(compressed_buffer_size)
{
}

ZipWriter::~ZipWriter() = default;

#ifdef QB_TEST_BUILD
// A low limit16 lets a small archive reach the ZIP64 end records: with 2, two entries are enough.
void ZipWriter::test_only_set_limits(std::uint64_t limit32, std::uint64_t limit16)
{
    m_limit32 = limit32;
    m_limit16 = limit16;
}
#endif

Result<void> ZipWriter::fail(Error error)
{
    m_error = std::move(error);
    return *m_error;
}

Result<void> ZipWriter::emit(ByteView bytes)
{
    if (auto written = m_out.write(bytes); !written.ok())
        return fail(written.error());
    // Bytes written back with write_at() are not counted, because they replace placeholders and
    // add no length.
    m_offset += bytes.size();
    return {};
}

Result<void> ZipWriter::start_entry(std::string name)
{
    QB_TRY(complete_entry());
    if (name.size() > saturated16)
        return fail(Error("entry name too long"));
    Entry entry;
    // A name with bytes outside ASCII is flagged as UTF-8, so callers must pass it in that
    // encoding.
    entry.flags = is_ascii(name) ? 0 : flag_utf8_name;
    entry.offset = m_offset;
    bool with_offset = !fits32(entry.offset);
    Bytes header;
    header.u32(local_header_signature).u16(version_zip64).u16(entry.flags).u16(method_deflate);
    // The CRC is a placeholder until complete_entry(). The 32-bit sizes stay saturated for good,
    // since the real ones are unknown here and go into the ZIP64 extra field, which has room for
    // any size.
    header.u16(dos_time).u16(dos_date).u32(0).u32(saturated32).u32(saturated32);
    header.u16(static_cast<std::uint16_t>(name.size())).u16(with_offset ? 28 : 20).text(name);
    // Sizes are written back in complete_entry.
    header.u16(zip64_extra_id).u16(with_offset ? 24 : 16).u64(0).u64(0);
    if (with_offset)
        header.u64(entry.offset);
    entry.name = std::move(name);
    // From here on m_entries.back() is the open entry, which write_data() and complete_entry()
    // rely on.
    m_entries.push_back(std::move(entry));
    // Starts a fresh stream, as each entry must be decodable without the data of the one before.
    deflateReset(&m_deflater->stream);
    m_entry_open = true;
    return emit(header.bytes());
}

Result<void> ZipWriter::deflate_into_output(ByteView input, bool finish)
{
    auto& stream = m_deflater->stream;
    // zlib's field is not const by default, but deflate() does not change its input.
    stream.next_in = const_cast<std::uint8_t*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    for (;;) {
        stream.next_out = m_compressed.data();
        stream.avail_out = static_cast<uInt>(m_compressed.size());
        int status = deflate(&stream, finish ? Z_FINISH : Z_NO_FLUSH);
        // Z_BUF_ERROR is not treated as a failure: it only says that a call could make no
        // progress, which can happen when the previous one filled the buffer exactly.
        if (status == Z_STREAM_ERROR)
            return fail(Error("deflate failed"));
        auto produced = m_compressed.size() - stream.avail_out;
        m_entries.back().compressed += produced;
        QB_TRY(emit(std::span(m_compressed).first(produced)));
        // Without finish, a full output buffer may mean that more is pending, so the loop goes on
        // until the input is used up and room is left over. With finish, only Z_STREAM_END proves
        // that the final block is out.
        bool done = finish ? status == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out != 0;
        if (done)
            return {};
    }
}

Result<void> ZipWriter::write_data(ByteView bytes)
{
    if (m_error)
        return *m_error;
    QB_ASSERT(m_entry_open);
    auto& entry = m_entries.back();
    // zlib's crc32 takes a 32-bit length; archive reads come in 8 KiB pieces.
    entry.crc = static_cast<std::uint32_t>(crc32(entry.crc, bytes.data(), static_cast<uInt>(bytes.size())));
    entry.uncompressed += bytes.size();
    return deflate_into_output(bytes, false);
}

Result<void> ZipWriter::complete_entry()
{
    if (m_error)
        return *m_error;
    if (!m_entry_open)
        return {};
    // Cleared first, so that the entry is not completed twice; a failure below is kept in m_error.
    m_entry_open = false;
    // This call can still add bytes to entry.compressed, so the sizes are collected after it.
    QB_TRY(deflate_into_output({}, true));
    const auto& entry = m_entries.back();
    Bytes crc;
    crc.u32(entry.crc);
    Bytes sizes;
    sizes.u64(entry.uncompressed).u64(entry.compressed);
    // The two sizes follow the fixed header, the name and the extra field's id and length. For
    // "a.txt" at offset 0 that is 30 + 5 + 4 = 39. The uncompressed size comes first here, unlike
    // in the 32-bit fields.
    auto sizes_at = entry.offset + local_header_fixed_size + entry.name.size() + extra_header_size;
    auto patched = m_out.write_at(entry.offset + local_crc_offset, crc.bytes());
    if (patched.ok())
        patched = m_out.write_at(sizes_at, sizes.bytes());
    if (!patched.ok())
        return fail(patched.error());
    return {};
}

// The extra field holds just the values that do not fit, in the fixed order uncompressed,
// compressed, offset. A reader matches them to the saturated 32-bit fields, so both places must
// use the same fits32() test. If only the offset is too large, the extra field is 4 + 8 = 12
// bytes.
std::vector<std::uint8_t> ZipWriter::central_header(const Entry& entry) const
{
    Bytes extra;
    if (!fits32(entry.uncompressed))
        extra.u64(entry.uncompressed);
    if (!fits32(entry.compressed))
        extra.u64(entry.compressed);
    if (!fits32(entry.offset))
        extra.u64(entry.offset);
    auto extra_size = extra.bytes().size();
    auto field32 = [&](std::uint64_t value) { return fits32(value) ? static_cast<std::uint32_t>(value) : saturated32; };

    Bytes header;
    header.u32(central_header_signature).u16(version_made_by).u16(version_zip64).u16(entry.flags);
    header.u16(method_deflate).u16(dos_time).u16(dos_date).u32(entry.crc);
    header.u32(field32(entry.compressed)).u32(field32(entry.uncompressed));
    header.u16(static_cast<std::uint16_t>(entry.name.size()));
    header.u16(static_cast<std::uint16_t>(extra_size == 0 ? 0 : extra_header_size + extra_size));
    header.u16(0).u16(0).u16(0).u32(external_attributes).u32(field32(entry.offset)).text(entry.name);
    if (extra_size != 0) {
        header.u16(zip64_extra_id).u16(static_cast<std::uint16_t>(extra_size));
        auto& bytes = header.bytes();
        bytes.insert(bytes.end(), extra.bytes().begin(), extra.bytes().end());
    }
    // bytes() returns a reference, so without the move the vector would be copied.
    return std::move(header.bytes());
}

Result<void> ZipWriter::write_end_records(std::uint64_t directory_offset, std::uint64_t directory_size)
{
    std::uint64_t count = m_entries.size();
    // A count equal to the limit already takes the ZIP64 form, because the saturated value cannot
    // also stand for a real count.
    bool zip64 = count >= m_limit16 || !fits32(directory_size) || !fits32(directory_offset);
    Bytes records;
    if (zip64) {
        // Nothing has been emitted yet, so this is where the ZIP64 record will start; the locator
        // after it needs that position.
        auto record_offset = m_offset;
        records.u32(zip64_end_signature).u64(zip64_end_record_rest).u16(version_made_by).u16(version_zip64);
        records.u32(0).u32(0).u64(count).u64(count).u64(directory_size).u64(directory_offset);
        records.u32(zip64_locator_signature).u32(0).u64(record_offset).u32(1);
    }
    auto count16 = count < m_limit16 ? static_cast<std::uint16_t>(count) : saturated16;
    auto field32 = [&](std::uint64_t value) { return fits32(value) ? static_cast<std::uint32_t>(value) : saturated32; };
    records.u32(end_signature).u16(0).u16(0).u16(count16).u16(count16);
    records.u32(field32(directory_size)).u32(field32(directory_offset)).u16(0);
    return emit(records.bytes());
}

Result<void> ZipWriter::finish()
{
    QB_TRY(complete_entry());
    // Taken after complete_entry(), which may append the last compressed bytes.
    auto directory_offset = m_offset;
    for (const auto& entry : m_entries)
        QB_TRY(emit(central_header(entry)));
    // m_offset has moved past the directory by now, so the difference is its size. An archive
    // without entries gets 0 for both count and size.
    QB_TRY(write_end_records(directory_offset, m_offset - directory_offset));
    // Set once all records are out; start_entry(), write_data() and a second finish() then return
    // it.
    m_error = Error("archive already finished");
    return {};
}

} // namespace qb::vault_export::detail
