#pragma once

#include "util/result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qb::vault_export::detail {

using ByteView = std::span<const std::uint8_t>;

inline ByteView as_bytes(std::string_view text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

// The layers of an archive (file, age, gzip, tar) are stacked sinks or
// sources. Each layer keeps its first error and returns it from every later
// call, so a caller that misses one failure still sees it at the end.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual Result<void> write(ByteView bytes) = 0;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to out.size() bytes; 0 only at the end of the stream.
    virtual Result<std::size_t> read(std::span<std::uint8_t> out) = 0;
};

// Fills `out` completely; a stream that ends first is an error.
Result<void> read_exact(ByteSource& source, std::span<std::uint8_t> out);

class MemorySink final : public ByteSink {
public:
    Result<void> write(ByteView bytes) override;
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Reads a buffer it does not own; the buffer must outlive the source.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(ByteView bytes)
        : m_rest(bytes)
    {
    }
    Result<std::size_t> read(std::span<std::uint8_t> out) override;

private:
    ByteView m_rest;
};

// A source read through a buffer, with line reading for text headers (the age
// header) before binary data. Bytes read ahead stay available to read().
class BufferedReader final : public ByteSource {
public:
    // `source` must outlive the reader.
    BufferedReader(ByteSource& source, std::size_t buffer_size);

    Result<std::size_t> read(std::span<std::uint8_t> out) override;
    // One line without its "\n"; an error when the stream ends before the
    // line feed or the line is longer than max_length bytes.
    Result<std::string> read_line(std::size_t max_length);

private:
    Result<bool> fill();

    ByteSource& m_source;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

} // namespace qb::vault_export::detail
