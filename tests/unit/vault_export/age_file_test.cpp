/*
 * Seals short texts into passphrase-protected age files in memory, then checks the header layout,
 * the round trip and the reason given when a file does not open. The helper seal() runs AgeWriter
 * into a MemorySink, and open() feeds the bytes back through open_age_file and drains the payload.
 * The failure tests take one good file and edit it at offsets computed from its "---" line, so
 * they depend on the exact header layout that the first test pins down.
 */
#include "vault_export/detail/age_file.h"

#include "util/base64.h"

#include <gtest/gtest.h>

namespace qb::vault_export::detail {
namespace {

// A low work factor keeps scrypt fast; the format is the same.
constexpr unsigned test_work_factor = 10;
const std::string passphrase = "open sesame";

// Returns the complete file, so finish() has to run before the sink is copied. The checks are
// EXPECT_ because the ASSERT_ macros return without a value and cannot be used in a function that
// returns a string.
std::string seal(const std::string& plaintext, unsigned work_factor = test_work_factor)
{
    auto encryption = prepare_scrypt_encryption(passphrase, work_factor);
    EXPECT_TRUE(encryption.ok());
    MemorySink sink;
    auto writer = AgeWriter::start(sink, *encryption);
    EXPECT_TRUE(writer.ok());
    EXPECT_TRUE((*writer)->write(as_bytes(plaintext)).ok());
    EXPECT_TRUE((*writer)->finish().ok());
    return { sink.bytes().begin(), sink.bytes().end() };
}

// Opens with a work factor limit of 20. QB_TRY passes on a failure to open with its own kind,
// while an error met later, when reading the payload, is reported as malformed. A read of 0 bytes
// marks the end of the payload.
Result<std::string, AgeOpenError> open(const std::string& file, const std::string& with = passphrase)
{
    MemorySource source(as_bytes(file));
    BufferedReader input(source, 8192);
    auto payload = QB_TRY(open_age_file(input, with, 20));
    std::string out;
    std::array<std::uint8_t, 1000> buffer {};
    for (;;) {
        auto got = payload->read(buffer);
        if (!got.ok())
            return AgeOpenError { AgeOpenFailure::malformed, got.error().message };
        if (*got == 0)
            return out;
        out.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
}

TEST(AgeFile, WritesTheScryptStanzaAsTheFormatFixesIt)
{
    auto file = seal("hello", 18);
    // Version line, one stanza with a 16-byte salt (22 Base64 characters) and
    // the work factor in decimal, a 32-byte body on one line, the MAC line.
    auto lines_end = file.find("\n---");
    auto header = file.substr(0, lines_end);
    ASSERT_TRUE(header.starts_with("age-encryption.org/v1\n-> scrypt "));
    auto stanza = header.substr(header.find("-> "));
    auto first_line = stanza.substr(0, stanza.find('\n'));
    // "-> scrypt " is 10 characters long, so the salt runs from there to the last space. 16 bytes
    // are 128 bits, which take 22 characters of 6 bits without padding.
    auto salt = first_line.substr(10, first_line.rfind(' ') - 10);
    EXPECT_EQ(salt.size(), 22u);
    EXPECT_EQ(first_line.substr(first_line.rfind(' ') + 1), "18");
    EXPECT_EQ(stanza.substr(stanza.find('\n') + 1).size(), 43u); // 48 bytes: wrapped key and tag
    auto mac_line = file.substr(lines_end + 1, file.find('\n', lines_end + 1) - lines_end - 1);
    // "--- " is 4 characters; a 32-byte MAC takes 43 more without padding.
    EXPECT_EQ(mac_line.size(), 4u + 43u);
    EXPECT_EQ(*open(file), "hello");
}

TEST(AgeFile, HeaderReEncodesToTheSameBytes)
{
    AgeStanza stanza { "X25519", { "abc" }, std::vector<std::uint8_t>(48, 7) };
    AgeStanza long_body { "scrypt", { "c2FsdA", "18" }, std::vector<std::uint8_t>(96, 9) }; // 128 columns
    auto text = encode_header_without_mac({ stanza, long_body }) + encode_mac_line(Key32 {});
    MemorySource source(as_bytes(text));
    BufferedReader input(source, 8192);
    auto header = parse_age_header(input);
    ASSERT_TRUE(header.ok()) << header.error().message;
    ASSERT_EQ(header->stanzas.size(), 2u);
    EXPECT_EQ(header->stanzas[1].body, long_body.body);
    // A body filling whole lines ends with an empty line.
    auto body_start = text.find("-> scrypt");
    body_start = text.find('\n', body_start) + 1;
    EXPECT_EQ(text.substr(body_start + 64, 1), "\n");
    // Two lines of 64 characters and the newline between them fill offsets 0 to 128. The newline
    // at 129 ends the second line and the one at 130 is the empty line.
    EXPECT_EQ(text.substr(body_start + 129, 5), "\n\n---");
    // The parser has to keep the header bytes it read as mac_input, since the MAC is computed over
    // exactly those bytes.
    EXPECT_EQ(header->mac_input + encode_mac_line(Key32 {}), text);
}

TEST(AgeFile, ClassifiesWhyAFileDoesNotOpen)
{
    auto good = seal("payload");
    auto header_end = good.find("\n---") + 1;
    auto mac_end = good.find('\n', header_end) + 1;

    auto mac_changed = good;
    // Offset 5 is the second MAC character, after "--- ". Swapping one letter for another keeps
    // the Base64 well formed, so the file still parses and fails at the MAC comparison.
    mac_changed[header_end + 5] = mac_changed[header_end + 5] == 'A' ? 'B' : 'A';
    auto high_factor = good;
    // The replacement has the same length, so only the factor changes: 21 is one above the limit
    // that open() passes.
    high_factor.replace(high_factor.find(" 10\n"), 4, " 21\n");
    auto two_stanzas = good;
    two_stanzas.insert(good.find("-> "), "-> X25519 abc\nAAAA\n");
    auto padded_base64 = good;
    // 3 dashes, a space and 43 characters put the insertion point at 47, just before the newline.
    padded_base64.insert(header_end + 3 + 44, "=");

    // The kinds separate three situations: malformed input cannot be parsed or ends early, refused
    // input parses but breaks a rule, and wrong_passphrase is the one a user can put right by
    // typing again. The nonce case keeps 15 bytes after the header, one short of the 16 needed.
    struct Case {
        const char* name;
        std::string file;
        std::string with;
        AgeOpenFailure kind;
        std::string message;
    } cases[] = {
        { "wrong passphrase", good, "not it", AgeOpenFailure::wrong_passphrase, "incorrect passphrase" },
        { "header MAC changed", mac_changed, passphrase, AgeOpenFailure::refused, "bad header MAC" },
        { "work factor above the limit", high_factor, passphrase, AgeOpenFailure::refused,
            "scrypt work factor too large: 21" },
        { "scrypt beside another stanza", two_stanzas, passphrase, AgeOpenFailure::refused,
            "an scrypt recipient must be the only one" },
        { "no payload nonce", good.substr(0, mac_end + 15), passphrase, AgeOpenFailure::malformed,
            "failed to read nonce: unexpected end of file" },
        { "not an age file", "hello\n", passphrase, AgeOpenFailure::malformed,
            "failed to read header: unknown age version or not an age file" },
        { "armored", "-----BEGIN AGE ENCRYPTED FILE-----\n", passphrase, AgeOpenFailure::malformed,
            "failed to read header: unknown age version or not an age file" },
        { "padded MAC", padded_base64, passphrase, AgeOpenFailure::malformed,
            "failed to read header: malformed closing line" },
        { "header cut short", good.substr(0, 30), passphrase, AgeOpenFailure::malformed,
            "failed to read header: unexpected end of header" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = open(c.file, c.with);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind, c.kind);
        EXPECT_EQ(opened.error().message, c.message);
    }
}

} // namespace
} // namespace qb::vault_export::detail
