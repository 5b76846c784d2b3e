/*
 * Repairs invalid UTF-8, converts it to ICU's UTF-16 strings, lower-cases or composes it there and
 * converts the result back. Repairing first means that ICU never sees malformed input.
 */
#include "util/unicode.h"

#include "util/utf8.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace qb::unicode {

namespace {

icu::UnicodeString from_utf8(std::string_view text)
{
    auto valid = utf8::to_valid_lossy(text);
    return icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
}

std::string to_utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string to_lower_full(std::string_view text)
{
    auto unicode_text = from_utf8(text);
    unicode_text.toLower(icu::Locale::getRoot());
    return to_utf8(unicode_text);
}

std::string to_nfc(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Without ICU's normalizer the text comes back repaired but not composed, and the caller gets
    // no sign of it.
    if (U_FAILURE(status))
        return utf8::to_valid_lossy(text);
    auto normalized = nfc->normalize(from_utf8(text), status);
    if (U_FAILURE(status))
        return utf8::to_valid_lossy(text);
    return to_utf8(normalized);
}

} // namespace qb::unicode
