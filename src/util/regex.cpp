// Compiles a pattern once with PCRE2 and runs it over byte strings, reporting matches as byte
// offsets into the subject. Both forms of replace_all are built on search, which allocates its own
// match data for each call. The code unit width must be defined before pcre2.h is included,
// because it selects the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "util/regex.h"

#include "util/result.h"

#include <pcre2.h>

namespace qb {

// Owns the compiled pattern; pcre2_code_free accepts null, so a Code that was never filled can be
// destroyed.
struct Regex::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

Regex::Regex(std::string_view pattern, bool ignore_case)
    : m_code(std::make_unique<Code>())
{
    // PCRE2_MATCH_INVALID_UTF: a subject may hold any bytes; a sequence that
    // is not UTF-8 matches nothing (not even ".") and matching goes on around
    // it, so byte offsets stay those of the subject as given.
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (ignore_case)
        options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    m_code->code = pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error, &offset, nullptr);
    QB_ASSERT(m_code->code != nullptr);
    pcre2_jit_compile(m_code->code, PCRE2_JIT_COMPLETE); // an interpreter fallback is fine
}

// Defaulted here because unique_ptr can delete Code only where its definition is known. A
// moved-from Regex holds no Code and must not search.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::optional<std::string_view> Regex::Match::group(std::size_t index) const
{
    // A group that took part but matched nothing gives an empty view, not nullopt. The view points
    // into the subject, which must outlive it.
    if (index >= groups.size() || !groups[index])
        return std::nullopt;
    return subject.substr(groups[index]->begin, groups[index]->end - groups[index]->begin);
}

std::optional<Regex::Match> Regex::search(std::string_view subject, std::size_t start) const
{
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(m_code->code, nullptr), pcre2_match_data_free);
    // The whole subject is passed with an offset, so lookbehind and \b still see the text before
    // start.
    int count = pcre2_match(
        m_code->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0, data.get(), nullptr);
    if (count <= 0)
        return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    // Counts all groups of the pattern, while count stops at the last one set: (a)|(b) on "a"
    // gives count 2 but 3 pairs, the last unset.
    uint32_t pairs = pcre2_get_ovector_count(data.get());
    Match match;
    match.subject = subject;
    for (uint32_t i = 0; i < pairs; ++i) {
        if (ovector[2 * i] == PCRE2_UNSET)
            match.groups.emplace_back();
        else
            match.groups.push_back(Match::Span { ovector[2 * i], ovector[2 * i + 1] });
    }
    return match;
}

std::string Regex::replace_all(
    std::string_view subject, const std::function<std::string(const Match&)>& replacement) const
{
    std::string out;
    std::size_t copied = 0;
    std::size_t position = 0;
    // The end itself is searched too, so x* replaced by "-" turns "axb" into "-a--b-".
    while (position <= subject.size()) {
        auto match = search(subject, position);
        if (!match)
            break;
        out.append(subject.substr(copied, match->begin() - copied));
        out.append(replacement(*match));
        copied = match->end();
        if (match->end() == match->begin()) {
            // An empty match: step over one whole character so that the next
            // search cannot find the same place again.
            if (copied >= subject.size())
                break;
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so a two-byte character is
            // copied whole.
            std::size_t next = copied + 1;
            while (next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80)
                ++next;
            out.append(subject.substr(copied, next - copied));
            copied = next;
        }
        position = copied;
    }
    out.append(subject.substr(std::min(copied, subject.size())));
    return out;
}

std::string Regex::replace_all(std::string_view subject, std::string_view text) const
{
    // The text goes in literally; "$1" is not expanded.
    return replace_all(subject, [text](const Match&) { return std::string(text); });
}

} // namespace qb
