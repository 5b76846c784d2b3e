/*
 * Manages verification reports as text files: writes them, finds them again, deletes the oldest,
 * copies the newest beside an archive and opens one in the default program. The file name ties
 * these steps together. It consists of a prefix that depends on the language, a time stamp and the
 * extension, and the lookups recognise a report by that name alone. The stamp has a fixed width
 * and runs from year to minute, so comparing it as text gives the order in time. A change to the
 * name's format therefore affects writing, finding and pruning alike.
 */
#include "verification/report_files.h"

#include "framework/opener.h"
#include "util/file_io.h"
#include "util/os_error.h"
#include "util/time.h"
#include "util/utf8.h"
#include "verification/report_texts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace qb::verification {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::string_view report_extension = ".txt";
// "%Y-%m-%d-%H%M"
constexpr std::size_t timestamp_length = 15;
// Far above any report; a larger file is no report of ours.
constexpr std::uint64_t max_report_bytes = 64ull * 1024 * 1024;
// Names tried beside an archive before giving up.
constexpr int kept_report_attempts = 100;

// For comparing names and for texts shown to people; file operations use the original path,
// because replaced bytes would name a different file.
std::string lossy_text(const std::filesystem::path& path)
{
    return utf8::to_valid_lossy(path.native());
}

// The newest report file directly in `folder`, by its time stamp.
std::optional<std::filesystem::path> newest_report_in(const std::filesystem::path& folder)
{
    std::optional<ReportFileEntry> newest;
    std::error_code error;
    // The error-code overloads do not throw on a failure: an unreadable folder yields no report,
    // and an error midway ends the search with the newest found so far.
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        std::error_code status_error;
        // is_regular_file follows symbolic links, so a link to a file has to be ruled out
        // separately.
        if (!entries->is_regular_file(status_error) || entries->is_symlink(status_error))
            continue;
        auto report = report_file_entry(*entries);
        // The path decides between equal stamps, so the choice does not depend on the order in
        // which the folder is read.
        if (report
            && (!newest || std::tie(newest->timestamp, newest->path) < std::tie(report->timestamp, report->path)))
            newest = std::move(report);
    }
    return newest ? std::optional(newest->path) : std::nullopt;
}

// Writes `content` as a new file, never replacing one: EEXIST when taken.
Result<void> write_new_file(const std::filesystem::path& path, std::string_view content)
{
    // O_CREAT with O_EXCL tests for the name and creates the file in one step, so nothing can take
    // the name in between.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid())
        return Error(os_error_text(errno), errno);
    auto written = write_all(fd.get(), content);
    if (written.ok())
        written = fsync_file(fd.get());
    // A partly written file is removed, so no truncated copy stays behind and the name is free
    // again.
    if (!written.ok()) {
        ::unlink(path.c_str());
        return written;
    }
    return {};
}

} // namespace

Result<std::filesystem::path> write_verification_report(
    jobs::VerificationSummary& summary, const std::filesystem::path& folder, const ReportContext& context)
{
    std::string text = build_verification_report(summary, context);

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return Error("Could not create report folder: " + os_error_text(error.value()), error.value());

    auto prefix = report_texts(context.language)[ReportText::file_prefix];
    // Local time down to the minute; the result has to be exactly timestamp_length characters
    // long, since report_file_entry cuts that many off the end of the name.
    auto stamp = time::format_local(context.created, "%Y-%m-%d-%H%M");
    auto path = folder / fmt::format("{}-{}{}", prefix, stamp, report_extension);

    // The mark goes into the file only; the text kept in the summary has none.
    auto written = write_file_all(path, std::string(byte_order_mark) + text);
    if (!written.ok())
        return Error(
            "Could not write verification report: " + os_error_text(written.error()), written.error().sys_errno);

    // Set only once the file is written, so after a failure the summary does not point to a report
    // that is not there.
    summary.report_path = lossy_text(path);
    summary.report_text = std::move(text);
    return path;
}

// Tries the prefix of each report language, so reports written under another language setting are
// found too. What stands between the dash and the extension is not looked at.
bool is_verification_report_name(std::string_view name)
{
    if (!name.ends_with(report_extension))
        return false;
    return std::any_of(report_languages.begin(), report_languages.end(), [&](std::string_view language) {
        auto prefix = report_texts(language)[ReportText::file_prefix];
        return name.starts_with(prefix) && name.substr(prefix.size()).starts_with('-');
    });
}

// The stamp is taken from the end of the name because the prefixes differ in length. A stem
// shorter than a stamp is kept whole and sorts as it is.
std::optional<ReportFileEntry> report_file_entry(const std::filesystem::directory_entry& entry)
{
    std::string name = lossy_text(entry.path().filename());
    if (!is_verification_report_name(name))
        return std::nullopt;
    std::string_view stem = std::string_view(name).substr(0, name.size() - report_extension.size());
    if (stem.size() > timestamp_length) {
        stem.remove_prefix(stem.size() - timestamp_length);
        // The cut counts bytes and may land inside a multi-byte character; such a name does not
        // end in a stamp and is passed over.
        if (utf8::is_continuation_byte(stem.front()))
            return std::nullopt;
    }
    return ReportFileEntry { std::string(stem), entry.path() };
}

// "/data/logs" gives "/data/reports"; a bare "logs" has no parent and gives the relative
// "reports".
std::filesystem::path migration_reports_dir(const std::filesystem::path& logs_dir)
{
    auto parent = logs_dir.parent_path();
    return parent.empty() ? std::filesystem::path("reports") : parent / "reports";
}

void prune_verification_reports(const std::filesystem::path& folder)
{
    std::vector<ReportFileEntry> reports;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return;
    for (const auto& entry : entries) {
        if (auto report = report_file_entry(entry))
            reports.push_back(std::move(*report));
    }
    // This also keeps the unsigned subtraction in the loop below from wrapping around.
    if (reports.size() <= kept_migration_reports)
        return;

    // Oldest first, so the surplus stands at the front: with three reports too many, indexes 0 to
    // 2 are deleted.
    std::sort(reports.begin(), reports.end(), [](const ReportFileEntry& left, const ReportFileEntry& right) {
        return std::tie(left.timestamp, left.path) < std::tie(right.timestamp, right.path);
    });
    // unlink, not remove: an entry with a report's name that is a folder stays.
    for (std::size_t i = 0; i < reports.size() - kept_migration_reports; ++i)
        ::unlink(reports[i].path.c_str());
}

Result<std::optional<std::filesystem::path>> keep_report_beside_archive(
    const std::filesystem::path& folder, const std::filesystem::path& archive)
{
    auto report = newest_report_in(folder);
    // Having no report is not an error; the caller gets an empty optional.
    if (!report)
        return std::optional<std::filesystem::path>();
    auto content = read_file(*report, max_report_bytes);
    if (!content.ok())
        return Error("Could not read the verification report: " + content.error().message, content.error().sys_errno);
    auto name = report->stem().native() + "-" + archive.stem().native();
    auto beside = archive.parent_path();
    // The first attempt uses the plain name, later ones append "-2" up to "-100".
    for (int attempt = 1; attempt <= kept_report_attempts; ++attempt) {
        auto target
            = beside / (name + (attempt > 1 ? fmt::format("-{}", attempt) : "") + std::string(report_extension));
        auto written = write_new_file(target, *content);
        if (written.ok()) {
            // Syncing the file does not cover its directory entry, so the folder is synced as well
            // to make the new name last through a crash.
            QB_TRY(fsync_directory(beside));
            return std::optional(target);
        }
        // Only a taken name is worth another attempt; other failures are reported at once.
        if (written.error().sys_errno != EEXIST)
            return Error("Could not keep the verification report beside the archive: " + written.error().message,
                written.error().sys_errno);
    }
    return Error("Could not keep the verification report beside the archive: every name is taken", EEXIST);
}

Result<Json> open_verification_report(const std::string& path)
{
    std::filesystem::path report(path);
    std::error_code error;
    // The path must be an existing regular file with a report's name, so other files and folders
    // are not handed to the launcher.
    if (!std::filesystem::is_regular_file(report, error) || !is_verification_report_name(lossy_text(report.filename())))
        return Error("Report not found: " + path);

    // An absolute path never starts with "-", so the launcher cannot take it
    // for an option.
    auto absolute = std::filesystem::absolute(report, error);
    if (error)
        return Error("Could not open report: " + error.message());
    auto status = framework::open_with_default(absolute.string());
    if (!status.ok())
        return Error("Could not open report: " + status.error().message);
    // The launcher can start and still fail, so its exit is checked too: a non-zero signal is
    // reported as such, otherwise the exit code.
    if (!status.value().success())
        return Error(fmt::format("Could not open report: xdg-open ended with status {}",
            status.value().signal ? fmt::format("signal {}", status.value().signal)
                                  : std::to_string(status.value().code)));
    return Json(nullptr);
}

} // namespace qb::verification
