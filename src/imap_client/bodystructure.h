#pragma once

#include "imap_client/imap_value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::imap_client {

// One element of a BODYSTRUCTURE answer, as the response parser reads it.
using SexpNode = ImapValue;

// An inline image of at least this many octets counts as an attachment.
inline constexpr std::uint64_t large_inline_image = 100'000;

// The text of an atom or string, invalid UTF-8 replaced; nullopt for a
// list and for NIL (any letter case).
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

// The verdict of one FETCH answer to "UID FETCH … (UID BODYSTRUCTURE)":
// undecided when it holds no structure.
AttachmentVerdict bodystructure_verdict(const std::optional<SexpNode>& structure);

} // namespace qb::imap_client
