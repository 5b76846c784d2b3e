/*
 * Chooses the folder an export writes to, so that a repeated run for the same account, job type
 * and format goes back to the folder an earlier run filled. export_destination_dir forms numbered
 * names, and for each one that exists compares the identity recorded inside it with the account.
 * If none matches, it tries the name without a format, then the first unused name. Only a path is
 * returned; no folder is created here.
 */
#include "local_export/export_folder_choice.h"

#include "local_export/export_paths.h"
#include "local_export/text_parsing.h"
#include "util/file_io.h"
#include "util/json.h"
#include "util/time.h"
#include "util/utf8.h"

#include <fmt/format.h>

#include <system_error>

namespace qb::local_export {

namespace {

// Bounds the search for an existing export only; the fresh-folder loop counts on without a limit.
constexpr unsigned candidate_count = 99;
// Heads are near the start of the file; anything bigger than this is not a
// manifest this program wrote.
constexpr std::uint64_t max_manifest_bytes = 1ULL << 30;

struct SourceIdentity {
    std::string email;
    std::string host;
    // Empty for an identity that came from .backup_info, so such a folder loses to a matching one
    // with a creation time.
    std::optional<time::Instant> created;
};

bool equal_ignoring_ascii_case(std::string_view left, std::string_view right)
{
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(left[i]) != lower(right[i]))
            return false;
    }
    return true;
}

// The first line that begins with the label wins, and the match is case-sensitive. A label with
// nothing after it gives an empty string, not nullopt.
std::optional<std::string> backup_info_value(std::string_view text, std::string_view label)
{
    for (auto line : split_lines(text)) {
        if (line.starts_with(label))
            return std::string(utf8::trim_white_space(line.substr(label.size())));
    }
    return std::nullopt;
}

std::optional<SourceIdentity> read_source_identity(const std::filesystem::path& folder)
{
    // The manifest takes precedence. One that can't be read or lacks a field falls through to
    // .backup_info, where the source line is required and the host line is optional.
    if (auto head = read_manifest_head(folder))
        return SourceIdentity { head->source_email, head->source_host,
            time::parse_rfc3339(utf8::trim_white_space(head->created)) };
    auto info = read_file(folder / ".backup_info", max_manifest_bytes);
    if (!info.ok())
        return std::nullopt;
    auto email = backup_info_value(*info, "Source:");
    if (!email)
        return std::nullopt;
    return SourceIdentity { *email, backup_info_value(*info, "Host:").value_or(""), std::nullopt };
}

} // namespace

std::string sanitize_source_name(std::string_view text)
{
    std::string name(text);
    for (char& c : name) {
        // Replacement is one for one, so "a b" and "a_b" both become "a_b". A matching folder name
        // therefore doesn't prove the same account, and the recorded identity has to be compared
        // as well.
        if (std::string_view(" \"*/:<>?\\|").find(c) != std::string_view::npos)
            c = '_';
    }
    return name;
}

std::filesystem::path export_dir_candidate(std::string_view kind, std::string_view source, std::string_view format_name,
    const std::filesystem::path& parent, unsigned n)
{
    auto name = fmt::format("{}-{}-{}", kind, source, format_name);
    // Numbering starts to show at 2: "backup-x-mbox", then "backup-x-mbox (2)".
    if (n >= 2)
        name = fmt::format("{} ({})", name, n);
    return parent / name;
}

std::optional<ManifestHead> read_manifest_head(const std::filesystem::path& folder)
{
    auto text = read_file(folder / ".manifest.json", max_manifest_bytes);
    if (!text.ok())
        return std::nullopt;
    auto json = parse_json(*text);
    if (!json.ok() || !json->is_object())
        return std::nullopt;
    ManifestHead head;
    // All four members must be present as strings, otherwise the whole head is rejected. The pairs
    // hold pointers into `head`, so assigning through the copied pair fills the real fields.
    for (auto [name, member] : { std::pair { "format", &head.format }, std::pair { "source_email", &head.source_email },
             std::pair { "source_host", &head.source_host }, std::pair { "created", &head.created } }) {
        auto found = json->find(name);
        if (found == json->end() || !found->is_string())
            return std::nullopt;
        *member = found->get<std::string>();
    }
    return head;
}

bool same_source_identity(std::string_view folder_email, std::string_view folder_host, std::string_view account_email,
    std::string_view account_host)
{
    // An account with an email is matched by email alone, so a changed host still finds its
    // folder. The host decides only when the account has no email.
    if (!account_email.empty())
        return equal_ignoring_ascii_case(utf8::trim_white_space(folder_email), utf8::trim_white_space(account_email));
    return equal_ignoring_ascii_case(utf8::trim_white_space(folder_host), utf8::trim_white_space(account_host));
}

bool dir_has_export_files(const std::filesystem::path& folder, std::string_view extension, int depth)
{
    std::error_code failure;
    std::filesystem::directory_iterator entries(folder, failure);
    if (failure)
        return false;
    for (const auto& entry : entries) {
        // The link itself is examined, not its target, so symbolic links count as neither file nor
        // directory and can't lead the recursion in a circle.
        auto type = entry.symlink_status(failure).type();
        if (failure)
            continue;
        if (type == std::filesystem::file_type::regular) {
            // The extension includes its dot, so ".EML" is compared as "EML". The emptiness test
            // must come first, because substr(1) throws on an empty string.
            auto name_extension = entry.path().extension().string();
            if (!name_extension.empty()
                && equal_ignoring_ascii_case(std::string_view(name_extension).substr(1), extension))
                return true;
        } else if (type == std::filesystem::file_type::directory && depth < 3
            && dir_has_export_files(entry.path(), extension, depth + 1)) {
            return true;
        }
    }
    return false;
}

Result<std::filesystem::path> export_destination_dir(const std::filesystem::path& parent, std::string_view job_type,
    ExportFormat format, std::string_view email, std::string_view imap_host, bool fresh_folder)
{
    auto source = sanitize_source_name(!email.empty() ? email : !imap_host.empty() ? imap_host : "unknown");
    auto name = format_name(format);
    auto legacy = parent / fmt::format("{}-{}", job_type, source);
    // A migration uses the plain name at once: format, recorded identity and `fresh_folder` play
    // no part.
    if (job_type == "migration")
        return legacy;
    if (fresh_folder) {
        for (unsigned n = 1;; ++n) {
            auto candidate = export_dir_candidate(job_type, source, name, parent, n);
            if (!metadata_readable(candidate))
                return candidate;
        }
    }

    // A free name doesn't end the search, since a later number may still match: with the first
    // name unused and "(2)" holding this account's export, "(2)" is returned.
    std::optional<std::filesystem::path> first_free;
    std::optional<std::filesystem::path> best;
    std::optional<time::Instant> best_created;
    for (unsigned n = 1; n <= candidate_count; ++n) {
        auto candidate = export_dir_candidate(job_type, source, name, parent, n);
        if (!metadata_readable(candidate)) {
            if (!first_free)
                first_free = candidate;
            continue;
        }
        auto identity = read_source_identity(candidate);
        // An existing folder with no readable identity is passed over too: it is neither free nor
        // a match.
        if (!identity || !same_source_identity(identity->email, identity->host, email, imap_host))
            continue;
        // The latest creation time wins; a match without one loses to any
        // match with one; ties keep the lower n.
        if (!best || (identity->created && (!best_created || *identity->created > *best_created))) {
            // With matches 1 (no time), 2 (March) and 3 (January), 2 replaces 1 because
            // `best_created` is still empty, and 3 then loses to 2.
            best = candidate;
            best_created = identity->created;
        }
    }
    if (best)
        return *best;

    // This name doesn't carry the format, so the manifest must confirm it, and files with the
    // other extension in the top three directory levels rule the folder out.
    auto head = read_manifest_head(legacy);
    auto other_extension = format == ExportFormat::mbox ? "eml" : "mbox";
    if (head && head->format == name && same_source_identity(head->source_email, head->source_host, email, imap_host)
        && !dir_has_export_files(legacy, other_extension, 1))
        return legacy;
    if (first_free)
        return *first_free;
    return Error(fmt::format("All {} export folder names for this account in \"{}\" are taken by other exports. "
                             "Choose another destination folder.",
        candidate_count, parent.string()));
}

} // namespace qb::local_export
