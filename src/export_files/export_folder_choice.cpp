/*
 * Picks the directory a job exports into by probing a numbered series of names and recognising
 * earlier exports of the same account from the metadata files inside them. export_destination_dir
 * drives the rest: it builds a name, tests whether it exists, reads the identity stored there and
 * compares it with the account. Manifests go through a streaming parser that keeps four strings
 * and drops the rest. Nothing here creates a directory or changes a file.
 */
#include "export_files/export_folder_choice.h"

#include "export_files/export_paths.h"
#include "export_files/text_parsing.h"
#include "util/file_io.h"
#include "util/json.h"
#include "util/time.h"
#include "util/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

namespace qb::export_files {

namespace {

// Bounds the search for a folder to reuse; the loop for a fresh folder is not limited by it.
constexpr unsigned candidate_count = 99;
// Heads are near the start of the file; anything bigger than this is not a
// manifest this program wrote.
constexpr std::uint64_t max_manifest_bytes = 1ULL << 30;

// What an existing folder tells about its account, whichever metadata file it came from. `created`
// is empty when the time is absent or does not parse.
struct SourceIdentity {
    std::string email;
    std::string host;
    std::optional<time::Instant> created;
};

// Folds only A to Z, independent of the locale; the bytes of a non-ASCII UTF-8 character must
// match exactly.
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

std::optional<std::string> backup_info_value(std::string_view text, std::string_view label)
{
    for (auto line : split_lines(text)) {
        if (line.starts_with(label))
            return std::string(utf8::trim_white_space(line.substr(label.size())));
    }
    return std::nullopt;
}

// The manifest is preferred because it also carries the creation time; ".backup_info" is tried
// when the manifest is missing or lacks one of its head members.
std::optional<SourceIdentity> read_source_identity(const std::filesystem::path& folder)
{
    if (auto head = read_manifest_head(folder))
        return SourceIdentity { head->source_email, head->source_host,
            time::parse_rfc3339(utf8::trim_white_space(head->created)) };
    auto info = read_file(folder / ".backup_info", max_manifest_bytes);
    if (!info.ok())
        return std::nullopt;
    auto email = backup_info_value(*info, "Source:");
    if (!email)
        return std::nullopt;
    // Without a "Host:" line the host stays empty, which matters only when the account is compared
    // by host.
    return SourceIdentity { *email, backup_info_value(*info, "Host:").value_or(""), std::nullopt };
}

} // namespace

// Each replaced byte gives one "_", so "a:b" and "a?b" both become "a_b". Equal folder names
// therefore do not prove equal accounts, and the identity inside the folder has to be compared.
std::string sanitize_source_name(std::string_view text)
{
    std::string name(text);
    for (char& c : name) {
        if (std::string_view(" \"*/:<>?\\|").find(c) != std::string_view::npos)
            c = '_';
    }
    return name;
}

std::filesystem::path export_dir_candidate(std::string_view kind, std::string_view source, std::string_view format_name,
    const std::filesystem::path& parent, unsigned n)
{
    auto name = fmt::format("{}-{}-{}", kind, source, format_name);
    if (n >= 2)
        name = fmt::format("{} ({})", name, n);
    return parent / name;
}

namespace {

// Reads the four head members of a manifest while the parser walks the whole
// document (RFC 8259 syntax, nothing but white space after it) without
// building it: a manifest of a million entries costs no memory.
class ManifestHeadReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    // Needs all four members as strings; one that is absent or of another type means no head at
    // all.
    std::optional<ManifestHead> head() const
    {
        ManifestHead head;
        // The order must match `names` in key(), whose positions index m_members.
        std::string* fields[] = { &head.format, &head.source_email, &head.source_host, &head.created };
        for (std::size_t i = 0; i < m_members.size(); ++i) {
            if (!m_members[i])
                return std::nullopt;
            *fields[i] = *m_members[i];
        }
        return head;
    }

    bool null() override { return value(nullptr); }
    bool boolean(bool) override { return value(nullptr); }
    bool number_integer(number_integer_t) override { return value(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return value(nullptr); }
    bool number_float(number_float_t, const string_t&) override { return value(nullptr); }
    bool string(string_t& text) override { return value(&text); }
    bool binary(binary_t&) override { return value(nullptr); }
    bool start_object(std::size_t) override
    {
        if (m_depth == 0)
            m_root_is_object = true;
        // An object as a member's value counts as "not a string". It is reported before the depth
        // grows because value() records at depth 1 only.
        if (m_depth == 1)
            value(nullptr);
        ++m_depth;
        return m_root_is_object;
    }
    bool end_object() override { return --m_depth, true; }
    bool start_array(std::size_t) override
    {
        if (m_depth == 1)
            value(nullptr);
        ++m_depth;
        // An array at the root brings the depth to 1 and returns false, which stops the parse; an
        // array inside the root object reaches at least 2 and goes on.
        return m_depth > 1;
    }
    bool end_array() override { return --m_depth, true; }
    bool key(string_t& name) override
    {
        // Keys of nested objects are passed over, so {"x": {"format": "eml"}} does not supply a
        // format.
        if (m_depth == 1) {
            static constexpr std::array<std::string_view, 4> names { "format", "source_email", "source_host",
                "created" };
            auto found = std::find(names.begin(), names.end(), name);
            m_current = found == names.end() ? -1 : static_cast<int>(found - names.begin());
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // A member of the top-level object; the last one given wins, as in a
    // whole-document parse. A value that is not a string makes it unusable.
    bool value(const string_t* text)
    {
        // Clears as well as sets: {"format": "eml", "format": 3} ends with no format, and head()
        // then returns nothing.
        if (m_depth == 1 && m_current >= 0) {
            m_members[static_cast<std::size_t>(m_current)]
                = text ? std::optional<std::string>(*text) : std::optional<std::string>();
            m_current = -1;
        }
        // At the root, a bare string stops the parse. A bare number or null passes, but leaves the
        // members empty, so head() still returns nothing.
        return m_depth > 0 || text == nullptr || m_root_is_object;
    }

    // Number of open objects and arrays: 0 before the root, 1 directly inside it.
    int m_depth = 0;
    // Index into m_members of the key whose value comes next, or -1 when that value is of no
    // interest.
    int m_current = -1;
    bool m_root_is_object = false;
    std::array<std::optional<std::string>, 4> m_members;
};

} // namespace

std::optional<ManifestHead> read_manifest_head(const std::filesystem::path& folder)
{
    std::ifstream file(folder / ".manifest.json", std::ios::binary);
    if (!file)
        return std::nullopt;
    ManifestHeadReader reader;
    try {
        // False for a syntax error and also when a callback of the reader returned false.
        if (!nlohmann::json::sax_parse(file, &reader))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return reader.head();
}

bool same_source_identity(std::string_view folder_email, std::string_view folder_host, std::string_view account_email,
    std::string_view account_host)
{
    // An account with an address is matched by that alone, so a changed host still finds the old
    // export.
    if (!account_email.empty())
        return equal_ignoring_ascii_case(utf8::trim_white_space(folder_email), utf8::trim_white_space(account_email));
    return equal_ignoring_ascii_case(utf8::trim_white_space(folder_host), utf8::trim_white_space(account_host));
}

// The caller passes 1 for the top folder; recursion stops at 3, so the folder and two levels below
// it are searched. A folder that cannot be opened counts as holding no such files. The extension
// is given without its dot.
bool dir_has_export_files(const std::filesystem::path& folder, std::string_view extension, int depth)
{
    std::error_code failure;
    std::filesystem::directory_iterator entries(folder, failure);
    if (failure)
        return false;
    for (const auto& entry : entries) {
        // symlink_status describes the link itself, so a link is neither a regular file nor a
        // directory here and is passed over.
        auto type = entry.symlink_status(failure).type();
        if (failure)
            continue;
        if (type == std::filesystem::file_type::regular) {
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
    // A migration has one fixed folder name without a format, whether or not it exists and even
    // when a fresh folder is asked for.
    if (job_type == "migration")
        return legacy;
    if (fresh_folder) {
        for (unsigned n = 1;; ++n) {
            auto candidate = export_dir_candidate(job_type, source, name, parent, n);
            if (!metadata_readable(candidate))
                return candidate;
        }
    }

    std::optional<std::filesystem::path> first_free;
    std::optional<std::filesystem::path> best;
    std::optional<time::Instant> best_created;
    for (unsigned n = 1; n <= candidate_count; ++n) {
        auto candidate = export_dir_candidate(job_type, source, name, parent, n);
        if (!metadata_readable(candidate)) {
            // The lowest free number is only remembered. The search goes on because a matching
            // export may sit behind a gap, as when (2) was deleted and (3) remains.
            if (!first_free)
                first_free = candidate;
            continue;
        }
        auto identity = read_source_identity(candidate);
        // A folder that exists but cannot be identified is neither free nor a match, so it is left
        // alone.
        if (!identity || !same_source_identity(identity->email, identity->host, email, imap_host))
            continue;
        // The latest creation time wins; a match without one loses to any
        // match with one; ties keep the lower n.
        if (!best || (identity->created && (!best_created || *identity->created > *best_created))) {
            // With matches at n = 1 without a time and at n = 2 and 3 both created at 10:00, n = 2
            // replaces 1 and 3 does not replace 2.
            best = candidate;
            best_created = identity->created;
        }
    }
    if (best)
        return *best;

    // The name without a format is tried before a free one, so an older export is continued rather
    // than started again. As that name does not tell the format, the manifest must name it and no
    // file of the other format may be present.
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

} // namespace qb::export_files
