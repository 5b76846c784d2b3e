/*
 * Turns random bytes into the grouped code shown to the user, and a typed code back into the bare
 * passphrase. The way back removes grouping and evens out case but does not decode to bytes.
 */
#include "vault_export/recovery_code.h"

#include "util/random.h"
#include "util/utf8.h"
#include "vault_export/detail/age_crypto.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace qb::vault_export {

namespace {

constexpr std::size_t group_length = 4;

// "-", "_", the hyphens and dashes U+2010 to U+2015, and the minus sign.
bool is_separator(char32_t c)
{
    return c == '-' || c == '_' || (c >= 0x2010 && c <= 0x2015) || c == 0x2212;
}

} // namespace

std::string encode_recovery_code(const std::array<std::uint8_t, recovery_code_bytes>& bytes)
{
    std::string shown;
    std::uint32_t bits = 0;
    unsigned pending = 0;
    std::size_t written = 0;
    for (auto byte : bytes) {
        bits = (bits << 8) | byte;
        pending += 8;
        // Takes five bits at a time from the top. Bytes FF 00 give indexes 31, 28 and 0, so "96A",
        // with one bit kept for the next byte. Twenty bytes are 160 bits, exactly 32 characters,
        // so none remain at the end.
        while (pending >= 5) {
            // The dash is put before a new group's first character, so the code does not end in
            // one.
            if (written > 0 && written % group_length == 0)
                shown += '-';
            pending -= 5;
            shown += recovery_alphabet[(bits >> pending) & 0x1f];
            ++written;
        }
    }
    return shown;
}

std::string new_recovery_code()
{
    std::array<std::uint8_t, recovery_code_bytes> bytes {};
    fill_random(bytes);
    auto shown = encode_recovery_code(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return shown;
}

std::optional<std::string> normalize_recovery_code(std::string_view typed)
{
    std::string passphrase;
    for (std::size_t position = 0; position < typed.size();) {
        std::size_t start = position;
        auto scalar = utf8::decode_next(typed, position);
        if (scalar && (utf8::is_white_space(*scalar) || is_separator(*scalar)))
            continue;
        if (scalar && *scalar >= 'a' && *scalar <= 'z') {
            passphrase += static_cast<char>(*scalar - 'a' + 'A');
            continue;
        }
        // Other characters are kept, not dropped, so that a stray one makes the check below fail.
        passphrase.append(typed.substr(start, position - start));
    }
    bool valid = passphrase.size() == recovery_code_length
        && std::all_of(passphrase.begin(), passphrase.end(),
            [](char c) { return recovery_alphabet.find(c) != std::string_view::npos; });
    if (!valid) {
        // A rejected input may be nearly a real code, so it is wiped as well.
        OPENSSL_cleanse(passphrase.data(), passphrase.size());
        return std::nullopt;
    }
    return passphrase;
}

} // namespace qb::vault_export
