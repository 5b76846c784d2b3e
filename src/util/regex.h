#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// A compiled PCRE2 pattern over UTF-8 text, with Unicode classes (\d, \s, \w
// and \b follow Unicode). Compiled once and shared: matching is thread-safe
// because every call uses its own match data. Subjects may hold any bytes:
// bytes that are not UTF-8 match nothing and the rest matches as usual.
class Regex {
public:
    // The pattern is a constant of the program; a pattern that does not
    // compile is a programming error and aborts.
    explicit Regex(std::string_view pattern, bool ignore_case = false);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    struct Match {
        // Byte ranges; an unset group has no value.
        struct Span {
            std::size_t begin;
            std::size_t end;
        };
        std::vector<std::optional<Span>> groups; // [0] is the whole match
        std::string_view subject;

        std::optional<std::string_view> group(std::size_t index) const;
        std::size_t begin() const { return groups[0]->begin; }
        std::size_t end() const { return groups[0]->end; }
    };

    // The leftmost match at or after `start`, or none.
    std::optional<Match> search(std::string_view subject, std::size_t start = 0) const;

    // Replaces every match, left to right without overlaps, by what
    // `replacement` makes of it.
    std::string replace_all(
        std::string_view subject, const std::function<std::string(const Match&)>& replacement) const;
    // The same with a fixed text.
    std::string replace_all(std::string_view subject, std::string_view text) const;

private:
    struct Code;
    std::unique_ptr<Code> m_code;
};

} // namespace qb
