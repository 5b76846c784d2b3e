#include "diag/redaction.h"

#include "util/regex.h"
#include "util/utf8.h"

#include <algorithm>
#include <array>

namespace qb::diag {

namespace {

struct FixedMask {
    Regex pattern;
    std::string_view replacement;
};

const std::array<FixedMask, 4>& imapsync_masks()
{
    static const std::array<FixedMask, 4> masks { {
        { Regex(R"(--password\d?\s+\S+)"), "--password? [REDACTED]" },
        { Regex(R"(--oauthaccesstoken\d?\s+\S+)"), "--oauthaccesstoken? [REDACTED]" },
        { Regex(R"(--secret\d?\s+\S+)"), "--secret? [REDACTED]" },
        { Regex(R"(Taking string [A-Za-z0-9+/=]{50,} as)"), "Taking string [REDACTED] as" },
    } };
    return masks;
}

const Regex& json_web_token()
{
    static const Regex pattern(R"(\beyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\b)");
    return pattern;
}

// The keywords whose value is masked. `client_secret` and `id_token` are
// listed on their own because "_" is a word character, so the plain
// `secret` and `token` never match inside them.
#define QB_SECRET_KEYWORDS                                                                                             \
    "password|passwd|pass|token|access_token|refresh_token|client_secret|id_token|secret|authorization|bearer"
#define QB_SEPARATOR_AND_VALUE R"((["']?\s*[:=]\s*|\s+)("[^"]*"|'[^']*'|\S+))"

const Regex& keyword_and_value()
{
    static const Regex pattern(R"(\b()" QB_SECRET_KEYWORDS R"()\b)" QB_SEPARATOR_AND_VALUE, true);
    return pattern;
}

// What follows a scheme word ("Bearer" after "Authorization:"), anchored.
const Regex& following_value()
{
    static const Regex pattern(R"(\G)" QB_SEPARATOR_AND_VALUE);
    return pattern;
}

const Regex& whole_keyword()
{
    static const Regex pattern(R"(^(?:)" QB_SECRET_KEYWORDS R"()$)", true);
    return pattern;
}

// An auth-scheme token of RFC 9110 section 11.1 ("Basic", "Digest",
// "Negotiate", ...).
const Regex& auth_scheme()
{
    static const Regex pattern(R"(^[A-Za-z][A-Za-z0-9!#$%&'*+.^_`|~-]*$)");
    return pattern;
}

#undef QB_SECRET_KEYWORDS
#undef QB_SEPARATOR_AND_VALUE

bool is_authorization(std::string_view keyword)
{
    constexpr std::string_view word = "authorization";
    return keyword.size() == word.size()
        && std::equal(keyword.begin(), keyword.end(), word.begin(),
            [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + ('a' - 'A') : a) == b; });
}

std::string mask_keyword_values(std::string_view line)
{
    std::string out;
    std::size_t copied = 0;
    while (auto match = keyword_and_value().search(line, copied)) {
        std::string_view keyword = *match->group(1);
        std::string_view separator = *match->group(2);
        std::string_view value = *match->group(3);
        out.append(line.substr(copied, match->begin() - copied));
        out.append(keyword).append(separator);
        copied = match->end();
        // After "Authorization" any scheme word with credentials after it
        // ("Basic dXNl…") keeps the word and loses the credentials.
        auto next = following_value().search(line, copied);
        bool scheme_of_authorization = next && is_authorization(keyword) && auth_scheme().search(value);
        if (!scheme_of_authorization && !whole_keyword().search(value)) {
            out.append("[REDACTED]");
            continue;
        }
        // The value is a scheme word: it stays, and the value after it is
        // masked instead. Nothing after it: the line keeps the word.
        out.append(value);
        if (next) {
            out.append(*next->group(1)).append("[REDACTED]");
            copied = next->end();
        }
    }
    out.append(line.substr(copied));
    return out;
}

} // namespace

std::string redact_secrets(std::string_view text)
{
    std::string out(text);
    for (const auto& mask : imapsync_masks())
        out = mask.pattern.replace_all(out, mask.replacement);
    return out;
}

std::string redact_log_line(std::string_view line)
{
    // A value holding bytes that are not UTF-8 would match no value pattern
    // and keep its secret: such bytes become U+FFFD first.
    std::string out = redact_secrets(utf8::is_valid(line) ? std::string(line) : utf8::to_valid_lossy(line));
    out = json_web_token().replace_all(out, "[REDACTED]");
    return mask_keyword_values(out);
}

} // namespace qb::diag
