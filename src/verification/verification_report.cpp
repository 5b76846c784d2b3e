/*
 * Turns a finished verification summary into the plain text a user reads after a job, and masks
 * mail addresses for display. build_verification_report picks the texts for the language and
 * passes one growing string through the section helpers, in the order header, result, folder
 * table, checksums, missing messages. Each helper appends whole lines and leaves the summary
 * untouched. Status and totals are taken as they stand, so they must be computed beforehand.
 * Widths are measured in Unicode scalars, not bytes, so that accented letters in names or
 * translations do not shift the columns.
 */
#include "verification/verification_report.h"

#include "util/time.h"
#include "util/utf8.h"
#include "verification/app_version.h"
#include "verification/report_texts.h"
#include "verification/text_layout.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace qb::verification {

namespace {

// The report lists no more content problems than this; the rest stay in the
// summary for the pages.
constexpr std::size_t listed_issue_limit = 50;
// Longer folder names push their own line to the right instead of widening
// every line of the table.
constexpr std::size_t name_column_cap = 60;
// Counts of up to six digits fit even under a very short heading.
constexpr std::size_t number_column_minimum = 6;
// Also used between label and value in the header block, where the colon takes up one of the two
// columns.
constexpr std::size_t column_gap = 2;

// A separator between a missing message's UID, subject and date.
constexpr std::string_view item_separator = " – ";

void add_line(std::string& report, std::string_view line)
{
    report.append(line);
    report.push_back('\n');
}

// There is no default label, so a compiler that checks enum switches can point out a new job type.
// Migration leaves the switch and shares the final return with any value outside the enumeration.
std::string_view job_type_word(const VerificationTexts& texts, jobs::JobType job_type)
{
    switch (job_type) {
    case jobs::JobType::backup:
        return texts[ReportText::job_backup];
    case jobs::JobType::archive:
        return texts[ReportText::job_archive];
    case jobs::JobType::migration:
        break;
    }
    return texts[ReportText::job_migration];
}

// Changes the letters a to z and nothing else, whatever the locale. Bytes of multi-byte UTF-8
// characters lie outside that range and pass through unchanged.
std::string ascii_upper(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
        [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return upper;
}

void add_header(std::string& report, const VerificationTexts& texts, const jobs::VerificationSummary& summary,
    const ReportContext& context)
{
    auto title = texts[ReportText::title];
    add_line(report, title);
    // The underline is as long as the title in characters; counting bytes would add an extra "="
    // for a two-byte letter.
    add_line(report, std::string(utf8::count_scalars(title), '='));

    // The labels are views into texts, which has to outlive the rows; the values are owned
    // strings. The source is masked here, while the destination is printed exactly as the context
    // gives it.
    std::vector<std::pair<std::string_view, std::string>> rows {
        { texts[ReportText::label_created], time::format_local(context.created, "%Y-%m-%d %H:%M") },
        { texts[ReportText::label_app_version], std::string(app_version()) },
        { texts[ReportText::label_job], std::string(job_type_word(texts, context.job_type)) },
        { texts[ReportText::label_source], mask_address(context.source) },
        { texts[ReportText::label_destination], context.destination },
    };
    // A summary without a format gets no format row at all, rather than a label with nothing after
    // it.
    if (!summary.format.empty())
        rows.emplace_back(texts[ReportText::label_format], ascii_upper(summary.format));

    // The width is taken before the colon is added. With a longest label of 11 characters the
    // field is 13 wide: label, colon and one space, then the value.
    std::size_t label_width = 0;
    for (const auto& row : rows)
        label_width = std::max(label_width, utf8::count_scalars(row.first));
    for (const auto& [label, value] : rows)
        add_line(report, pad_right(std::string(label) + ":", label_width + column_gap) + value);
    add_line(report, "");
}

// Picks one sentence from the status. Any status other than complete or incomplete reads as not
// fully checked. The count 1 has texts of its own for complete and missing, so a complete job with
// 0 expected messages takes the plural text.
std::string result_sentence(const VerificationTexts& texts, const jobs::VerificationSummary& summary)
{
    if (summary.status == jobs::summary_status::complete) {
        if (summary.expected == 1)
            return std::string(texts[ReportText::result_complete_one]);
        return substitute_n(texts[ReportText::result_complete], summary.expected);
    }
    if (summary.status != jobs::summary_status::incomplete)
        return std::string(texts[ReportText::result_not_fully_checked]);

    // The tool's own count of uncopied messages may see more than the
    // per-folder counts do; the report names the larger figure.
    std::uint64_t missing = std::max(summary.missing, summary.tool_missing.value_or(0));
    // Incomplete with nothing missing by either count leaves failed checksums as the cause, by the
    // shortfall rule in finalize_verification. If messages are missing as well, the sentence names
    // those and the checksum line further down carries the failures. Example: missing 3 and
    // tool_missing 5 give 5.
    if (missing == 0)
        return substitute_n(texts[ReportText::result_checksum_failures], summary.hash_failed);
    if (missing == 1)
        return std::string(texts[ReportText::result_missing_one]);
    return substitute_n(texts[ReportText::result_missing], missing);
}

// Zero takes the plural text; the callers in add_result skip zero counts before they get here.
std::string singular_or_count(const VerificationTexts& texts, ReportText one, ReportText many, std::uint64_t n)
{
    return n == 1 ? std::string(texts[one]) : substitute_n(texts[many], n);
}

// Writes the result sentence, then the optional note, then a line for each kind of deviation that
// occurred. Counts of zero are left out, so an uneventful job shows the result line alone. The
// closing blank line separates this block from the folder table.
void add_result(std::string& report, const VerificationTexts& texts, const jobs::VerificationSummary& summary)
{
    add_line(report, std::string(texts[ReportText::label_result]) + ": " + result_sentence(texts, summary));
    if (summary.note) {
        std::string line = "  " + std::string(note_text(texts, *summary.note));
        if (!summary.note_detail.empty())
            line += " (" + summary.note_detail + ")";
        add_line(report, line);
    }
    if (summary.new_during_run > 0)
        add_line(report,
            singular_or_count(
                texts, ReportText::new_during_run_one, ReportText::new_during_run, summary.new_during_run));
    if (summary.gone_during_run > 0)
        add_line(report, substitute_n(texts[ReportText::gone_during_run], summary.gone_during_run));
    if (summary.elsewhere > 0)
        add_line(report, substitute_n(texts[ReportText::found_elsewhere], summary.elsewhere));
    if (summary.surplus > 0)
        add_line(report, singular_or_count(texts, ReportText::surplus_one, ReportText::surplus, summary.surplus));
    for (const auto& entry : summary.renumbered)
        add_line(report,
            fill_placeholders(texts[ReportText::renumbered_folder],
                { { "{folder}", entry.folder }, { "{target}", entry.saved_to } }));
    add_line(report, "");
}

// Shows the destination when it adds information: "Sent -> Sent Items" for a renamed folder, plain
// "Sent" when the destination is empty or has the same name.
std::string display_name(const jobs::FolderCheck& folder)
{
    if (!folder.destination.empty() && folder.destination != folder.name)
        return folder.name + " -> " + folder.destination;
    return folder.name;
}

// Stands in for the four number cells of a folder that was not checked. The caller must have made
// sure that folder.unchecked holds a value, because it is dereferenced here without a test.
std::string unchecked_cell(const VerificationTexts& texts, const jobs::FolderCheck& folder)
{
    std::string cell
        = "  " + std::string(texts[ReportText::not_checked]) + ": " + std::string(note_text(texts, *folder.unchecked));
    // A renumbered folder was still counted up to the renumbering; show how far.
    if (folder.unchecked == jobs::note_code::uidvalidity_changed
        || folder.unchecked == jobs::note_code::uidvalidity_changed_earlier)
        cell += " (" + std::to_string(folder.present) + "/" + std::to_string(folder.expected) + ")";
    return cell;
}

// Measures the columns in a first pass over the folders and prints in a second, so the heading row
// and the folder rows share the same widths.
void add_folder_table(std::string& report, const VerificationTexts& texts, const jobs::VerificationSummary& summary)
{
    // The order here must match the numbers array in the row loop below, since both are paired
    // with widths by index. A new column needs an entry in each.
    constexpr std::array headings = { ReportText::heading_expected, ReportText::heading_present,
        ReportText::heading_missing, ReportText::heading_new };

    std::size_t name_width = utf8::count_scalars(texts[ReportText::heading_folder]);
    for (const auto& folder : summary.folders)
        name_width = std::max(name_width, utf8::count_scalars(display_name(folder)));
    // The gap is added after the cap: a longest name of 20 characters gives a column of 22, one of
    // 75 gives 62.
    name_width = std::min(name_width, name_column_cap) + column_gap;
    std::array<std::size_t, headings.size()> widths {};
    // A heading of 3 characters gets a column of 6 + 2 = 8, one of 10 characters a column of 12.
    for (std::size_t i = 0; i < headings.size(); ++i)
        widths[i] = std::max(utf8::count_scalars(texts[headings[i]]), number_column_minimum) + column_gap;

    std::string header = pad_right(texts[ReportText::heading_folder], name_width);
    for (std::size_t i = 0; i < headings.size(); ++i)
        header += pad_left(texts[headings[i]], widths[i]);
    add_line(report, trim_end(header));

    for (const auto& folder : summary.folders) {
        std::string line = pad_right(display_name(folder), name_width);
        if (folder.unchecked) {
            line += unchecked_cell(texts, folder);
        } else {
            // The element type is deduced, which requires all four fields to have the same type.
            std::array numbers = { folder.expected, folder.present, folder.missing, folder.new_during_run };
            for (std::size_t i = 0; i < numbers.size(); ++i)
                line += pad_left(std::to_string(numbers[i]), widths[i]);
        }
        add_line(report, trim_end(line));
    }
    add_line(report, "");
}

// Local exports report rehashing results; migrations explain that counts were compared instead.
// Any other kind adds nothing.
void add_checksums(std::string& report, const VerificationTexts& texts, const jobs::VerificationSummary& summary)
{
    if (summary.kind == jobs::summary_kind::local) {
        std::string checked = std::to_string(summary.hash_checked);
        std::string verified = std::to_string(summary.hash_verified);
        std::string failed = std::to_string(summary.hash_failed);
        add_line(report,
            fill_placeholders(texts[ReportText::checksums_local],
                { { "{checked}", checked }, { "{ok}", verified }, { "{bad}", failed } }));
        if (summary.mbox_counted > 0)
            add_line(report, substitute_n(texts[ReportText::mbox_not_rehashed], summary.mbox_counted));
        // With 70 issues the first 50 are printed; with 3, all of them. The failure count above
        // still covers every one.
        std::size_t listed = std::min(summary.hash_issues.size(), listed_issue_limit);
        for (std::size_t i = 0; i < listed; ++i)
            add_line(report, "  " + summary.hash_issues[i]);
    } else if (summary.kind == jobs::summary_kind::migration) {
        add_line(report, texts[ReportText::checksums_not_applicable]);
        add_line(report, texts[ReportText::counts_compared]);
        // The comparison can be true only when the optional holds a value, so the dereference
        // below has one to read.
        if (summary.tool_missing.value_or(0) > 0)
            add_line(report, substitute_n(texts[ReportText::tool_not_copied], *summary.tool_missing));
    }
}

// Builds a line such as "    UID 42 – Invoice – 2024-05-01". A blank subject is replaced by a
// fixed text, and an empty date is dropped together with its separator.
std::string missing_item_line(const VerificationTexts& texts, const jobs::MissingMessage& item)
{
    std::string line = "    UID " + std::to_string(item.uid) + std::string(item_separator);
    line += is_blank(item.subject) ? std::string(texts[ReportText::no_subject]) : item.subject;
    if (!item.date.empty())
        line += std::string(item_separator) + item.date;
    return line;
}

// Adds nothing, not even the heading, when no folder lacks a message. The decision uses the
// per-folder counts, so messages missing only by the tool's count do not open this section.
void add_missing_list(std::string& report, const VerificationTexts& texts, const jobs::VerificationSummary& summary)
{
    auto has_missing = [](const jobs::FolderCheck& folder) { return folder.missing > 0; };
    if (std::none_of(summary.folders.begin(), summary.folders.end(), has_missing))
        return;

    // The checksum section does not end with a blank line, so this one opens with it.
    add_line(report, "");
    add_line(report, std::string(texts[ReportText::missing_heading]) + ":");
    for (const auto& folder : summary.folders) {
        if (!has_missing(folder))
            continue;
        add_line(report, "  " + folder.name + " (" + std::to_string(folder.missing) + ")");
        for (const auto& item : folder.missing_items)
            add_line(report, missing_item_line(texts, item));
        // missing_items may hold fewer entries than the count: 120 missing with 100 listed gives a
        // line for 20 more. The second condition also keeps the unsigned subtraction from
        // wrapping. With no items at all, the number after the folder name has to suffice.
        std::uint64_t listed = folder.missing_items.size();
        if (listed > 0 && listed < folder.missing)
            add_line(report, "    " + substitute_n(texts[ReportText::more_missing], folder.missing - listed));
    }
}

} // namespace

std::string build_verification_report(const jobs::VerificationSummary& summary, const ReportContext& context)
{
    const auto& texts = report_texts(context.language);
    std::string report;
    add_header(report, texts, summary, context);
    add_result(report, texts, summary);
    add_folder_table(report, texts, summary);
    add_checksums(report, texts, summary);
    add_missing_list(report, texts, summary);
    return report;
}

// Decoding one whole character keeps a multi-byte first letter from being cut in half. "name@host"
// becomes "n***@host", "name" becomes "n***", and an empty address gives "***".
std::string mask_address(std::string_view address)
{
    std::size_t first_character_end = 0;
    if (!address.empty())
        utf8::decode_next(address, first_character_end);
    std::string masked(address.substr(0, first_character_end));
    masked += "***";
    if (auto at = address.find('@'); at != std::string_view::npos)
        masked += address.substr(at);
    return masked;
}

} // namespace qb::verification
