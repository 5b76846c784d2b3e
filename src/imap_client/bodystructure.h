#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb::imap_client {

// One element of a BODYSTRUCTURE answer. Texts are the received bytes with
// invalid UTF-8 replaced.
struct SexpNode {
    enum class Kind { atom, string, list };

    Kind kind = Kind::atom;
    std::string text; // atom or string
    std::vector<SexpNode> items; // list
};

// Lists nest at most this deep in an answer; deeper ones are unparsable.
inline constexpr int bodystructure_depth_limit = 50;
// An inline image of at least this many octets counts as an attachment.
inline constexpr std::uint64_t large_inline_image = 100'000;

// The next node of `buffer` from `position` (blanks, tabs, CR and LF
// skipped first), with `position` moved past it; nullopt when none can be
// read there (an unbalanced list, a short literal, nesting too deep).
std::optional<SexpNode> parse_bodystructure(std::string_view buffer, std::size_t& position);

// The text of an atom or string; nullopt for a list and for the atom NIL
// (any letter case).
std::optional<std::string> sexp_str(const SexpNode& node);

// sexp_str read as a decimal number: an optional "+", then digits only,
// within 64 bits.
std::optional<std::uint64_t> sexp_number(const SexpNode& node);

// The value of the first pair of a body parameter list whose name,
// lower-cased and cut before its first "*" (RFC 2231 sections), equals
// `name` (lower-case) and whose value is not NIL.
std::optional<std::string> sexp_param(const SexpNode& node, std::string_view name);

// Whether the body part `node` describes is, or holds, an attachment: a
// named part not shown inline, an encapsulated message not shown inline, or
// an inline part with a name that is not a small image. Signatures and
// encryption parts never count.
bool is_attachment_part(const SexpNode& node, bool inline_context);

enum class AttachmentVerdict { yes, no, undecided };

// The (UID, verdict) pairs of the raw untagged responses to one
// "UID FETCH … (UID BODYSTRUCTURE)". An element that cannot be read is
// skipped to the next line; a FETCH without a structure is undecided.
std::vector<std::pair<std::uint32_t, AttachmentVerdict>> read_bodystructure_verdicts(std::string_view answer);

} // namespace qb::imap_client
