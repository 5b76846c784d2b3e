/*
 * Seals byte patterns with StreamWriter, opens them with StreamReader under the same fixed key,
 * and checks sizes, contents and error messages. The payload is cut into chunks of
 * stream_chunk_size, each followed by its own tag, and the final chunk is sealed with a nonce that
 * marks it as last. That mark lets the reader tell a complete stream from one cut at a chunk
 * boundary. The last test builds its stream by hand with ChaChaPoly and StreamNonce, because it
 * needs a layout that StreamWriter does not produce.
 */
#include "vault_export/detail/age_stream.h"

#include <gtest/gtest.h>

namespace qb::vault_export::detail {
namespace {

const Key32 key { 1, 2, 3 };

// i * 31 alone repeats every 256 bytes; adding i / 256 shifts each run by one, so index 0 gives 0
// and index 256 gives 1. The whole pattern repeats after 65536 bytes.
std::vector<std::uint8_t> pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
    return bytes;
}

// For an empty plaintext the loop makes no write, and finish() alone has to produce the single
// empty chunk.
std::vector<std::uint8_t> seal(const std::vector<std::uint8_t>& plaintext, std::size_t write_size)
{
    MemorySink sink;
    StreamWriter writer(sink, key);
    for (std::size_t at = 0; at < plaintext.size(); at += write_size)
        EXPECT_TRUE(writer.write(ByteView(plaintext).subspan(at, std::min(write_size, plaintext.size() - at))).ok());
    EXPECT_TRUE(writer.finish().ok());
    return std::move(sink.bytes());
}

// An error in a later chunk discards what was already read, so a caller sees either the whole
// plaintext or an error.
Result<std::vector<std::uint8_t>> open(ByteView sealed, std::size_t read_size = 4096)
{
    MemorySource source(sealed);
    StreamReader reader(source, key);
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buffer(read_size);
    for (;;) {
        auto got = QB_TRY(reader.read(buffer));
        if (got == 0)
            return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }
}

constexpr std::size_t sealed_chunk = stream_chunk_size + aead_tag_size;

TEST(AgeStream, RoundTripsAtChunkBoundariesWithAnyWriteSize)
{
    for (std::size_t size : { std::size_t { 0 }, std::size_t { 1 }, stream_chunk_size - 1, stream_chunk_size,
             stream_chunk_size + 1, 2 * stream_chunk_size + 500 }) {
        for (std::size_t write_size : { std::size_t { 1 }, std::size_t { 8191 }, stream_chunk_size + 3 }) {
            SCOPED_TRACE(testing::Message() << "size " << size << ", writes of " << write_size);
            auto plaintext = pattern(size);
            auto sealed = seal(plaintext, write_size);
            // The last chunk is full, never empty, when the plaintext fills
            // whole chunks; only an empty payload has an empty chunk.
            std::size_t chunks = size == 0 ? 1 : (size + stream_chunk_size - 1) / stream_chunk_size;
            // With 2 * stream_chunk_size + 500 bytes there are 3 chunks and so 3 tags; with
            // exactly stream_chunk_size there is 1.
            EXPECT_EQ(sealed.size(), size + chunks * aead_tag_size);
            // The write size serves as the read size too, so reads are also tried byte by byte and
            // across chunk boundaries.
            auto opened = open(sealed, write_size);
            ASSERT_TRUE(opened.ok()) << opened.error().message;
            EXPECT_EQ(*opened, plaintext);
        }
    }
}

TEST(AgeStream, RefusesDamagedCutAndExtendedStreams)
{
    auto sealed = seal(pattern(2 * stream_chunk_size + 10), 4096);
    auto flipped = sealed;
    // sealed_chunk + 5 lies in the ciphertext of the second chunk, so the first one still
    // authenticates.
    flipped[sealed_chunk + 5] ^= 1;
    // Trailing bytes are seen as such after a full last chunk; after a short
    // one they make that chunk fail to authenticate.
    auto extended = seal(pattern(2 * stream_chunk_size), 4096);
    extended.push_back(0);
    // A cut after two whole chunks leaves both intact, but neither was sealed as last, so the
    // reader asks for more and reports the missing data. Empty input fails likewise, because even
    // an empty payload has one chunk holding a tag.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        { "byte changed in the second chunk", flipped, "failed to decrypt and authenticate payload chunk" },
        { "cut at a chunk boundary", { sealed.begin(), sealed.begin() + 2 * sealed_chunk }, "unexpected end of file" },
        { "cut inside the last chunk", { sealed.begin(), sealed.end() - 1 },
            "failed to decrypt and authenticate payload chunk" },
        { "a byte after a full last chunk", extended, "trailing data after end of encrypted file" },
        { "a byte after a short last chunk",
            [&] {
                auto bytes = sealed;
                bytes.push_back(0);
                return bytes;
            }(),
            "failed to decrypt and authenticate payload chunk" },
        { "nothing at all", {}, "unexpected end of file" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = open(c.bytes);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().message, c.error);
    }
}

TEST(AgeStream, RefusesAnEmptyLastChunkAfterFullOnes)
{
    // A writer that sealed a full chunk as not-last and then an empty last one.
    MemorySink sink;
    ChaChaPoly cipher(key);
    StreamNonce nonce;
    auto full = pattern(stream_chunk_size);
    cipher.seal(nonce.for_chunk(StreamNonce::Chunk::not_last), full, sink.bytes());
    // The reader counts chunks too. Without this step the second chunk would fail to authenticate,
    // and the check for an empty last chunk would not be reached.
    nonce.advance();
    cipher.seal(nonce.for_chunk(StreamNonce::Chunk::last), {}, sink.bytes());
    auto opened = open(sink.bytes());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message, "last chunk is empty");
}

} // namespace
} // namespace qb::vault_export::detail
