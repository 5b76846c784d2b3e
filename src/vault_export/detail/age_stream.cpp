/*
 * Encrypts and decrypts a payload as a sequence of separately authenticated chunks. The writer
 * collects plaintext until a chunk is full and more arrives, or until finish; the reader gathers
 * one sealed chunk, opens it and hands out its plaintext in pieces. Both sides keep their own
 * StreamNonce and advance it once per chunk, so chunks that are dropped, repeated or reordered
 * fail to open. A writer that is not finished leaves a stream without a last chunk, which the
 * reader rejects.
 */
#include "vault_export/detail/age_stream.h"

#include <algorithm>
#include <cstring>

namespace qb::vault_export::detail {

std::array<std::uint8_t, aead_nonce_size> StreamNonce::for_chunk(Chunk kind) const
{
    std::array<std::uint8_t, aead_nonce_size> nonce {};
    // The counter fills bytes 3 to 10, lowest byte last, and bytes 0 to 2 stay zero. Counter 258
    // puts 1 in byte 9 and 2 in byte 10.
    for (std::size_t i = 0; i < sizeof m_counter; ++i)
        nonce[10 - i] = static_cast<std::uint8_t>(m_counter >> (8 * i));
    nonce[11] = kind == Chunk::last ? 1 : 0;
    return nonce;
}

StreamWriter::StreamWriter(ByteSink& out, const Key32& payload_key)
    : m_out(out)
    , m_cipher(payload_key)
{
    m_plain.reserve(stream_chunk_size);
    m_sealed.reserve(stream_chunk_size + aead_tag_size);
}

Result<void> StreamWriter::seal_chunk(StreamNonce::Chunk kind)
{
    m_sealed.clear();
    m_cipher.seal(m_nonce.for_chunk(kind), m_plain, m_sealed);
    // Advancing right after sealing, before the write can fail, keeps a nonce from being used for
    // two chunks.
    m_nonce.advance();
    m_plain.clear();
    auto written = m_out.write(m_sealed);
    if (!written.ok())
        m_error = written.error();
    return written;
}

Result<void> StreamWriter::write(ByteView bytes)
{
    if (m_error)
        return *m_error;
    while (!bytes.empty()) {
        // A full buffer is sealed only once more data arrives: the last chunk
        // must carry the last flag even when the payload fills it exactly.
        if (m_plain.size() == stream_chunk_size)
            QB_TRY(seal_chunk(StreamNonce::Chunk::not_last));
        std::size_t count = std::min(bytes.size(), stream_chunk_size - m_plain.size());
        m_plain.insert(m_plain.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
        bytes = bytes.subspan(count);
    }
    return {};
}

Result<void> StreamWriter::finish()
{
    if (m_error)
        return *m_error;
    // With nothing written before, this seals an empty chunk, so an empty payload has a last chunk
    // too.
    QB_TRY(seal_chunk(StreamNonce::Chunk::last));
    m_error = Error("age stream already closed");
    return {};
}

StreamReader::StreamReader(ByteSource& in, const Key32& payload_key)
    : m_in(in)
    , m_cipher(payload_key)
    , m_sealed(stream_chunk_size + aead_tag_size)
{
}

Result<void> StreamReader::expect_end_of_input()
{
    std::array<std::uint8_t, 1> probe {};
    if (QB_TRY(m_in.read(probe)) != 0)
        return Error("trailing data after end of encrypted file");
    return {};
}

Result<void> StreamReader::open_next_chunk()
{
    std::size_t filled = 0;
    // A source may return less than asked, so reads repeat until the chunk is full or the input
    // ends; otherwise a short read would pass for the last chunk.
    while (filled < m_sealed.size()) {
        auto got = QB_TRY(m_in.read(std::span(m_sealed).subspan(filled)));
        if (got == 0)
            break;
        filled += got;
    }
    // A stream must end with a chunk marked last: running out of input at
    // a chunk boundary means the file was cut.
    if (filled == 0)
        return Error("unexpected end of file");
    ByteView sealed(m_sealed.data(), filled);
    auto kind = filled < m_sealed.size() ? StreamNonce::Chunk::last : StreamNonce::Chunk::not_last;
    if (kind == StreamNonce::Chunk::last && filled == aead_tag_size && !m_nonce.is_first())
        return Error("last chunk is empty");
    m_plain.clear();
    m_plain_offset = 0;
    bool opened = m_cipher.open(m_nonce.for_chunk(kind), sealed, m_plain);
    if (!opened && kind == StreamNonce::Chunk::not_last) {
        // A full-size chunk may still be the last one.
        kind = StreamNonce::Chunk::last;
        opened = m_cipher.open(m_nonce.for_chunk(kind), sealed, m_plain);
    }
    if (!opened)
        return Error("failed to decrypt and authenticate payload chunk");
    m_nonce.advance();
    if (kind == StreamNonce::Chunk::last) {
        m_last_seen = true;
        // An error from trailing data reaches the caller in place of this chunk's plaintext.
        QB_TRY(expect_end_of_input());
    }
    return {};
}

Result<std::size_t> StreamReader::read(std::span<std::uint8_t> out)
{
    if (m_error)
        return *m_error;
    // An empty last chunk leaves nothing to copy, and m_last_seen ends the loop; the result is
    // then 0, the end of the stream.
    while (m_plain_offset == m_plain.size() && !m_last_seen) {
        auto opened = open_next_chunk();
        if (!opened.ok()) {
            m_error = opened.error();
            return *m_error;
        }
    }
    std::size_t count = std::min(out.size(), m_plain.size() - m_plain_offset);
    if (count > 0)
        std::memcpy(out.data(), m_plain.data() + m_plain_offset, count);
    m_plain_offset += count;
    return count;
}

} // namespace qb::vault_export::detail
