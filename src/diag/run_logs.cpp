/*
 * Writes a finished job's output to a masked text file in the logs folder, keeps the number of
 * such files bounded, and reads the newest one back. Saving gathers the job's lines, builds the
 * text, writes it and only then prunes. Pruning and reading back both rely on the sorted order of
 * list_run_logs: the oldest logs are at the front and the newest is at the back.
 */
#include "diag/run_logs.h"

#include "diag/redaction.h"
#include "framework/opener.h"
#include "util/app_dirs.h"
#include "util/file_io.h"
#include "util/time.h"
#include "util/utf8.h"

#include <algorithm>
#include <fmt/format.h>
#include <system_error>

namespace qb::diag {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kept_run_logs = 20;
constexpr std::size_t max_body_lines = 20'000;
// Must stay half of max_body_lines, since the count of left-out lines is worked out from the
// latter.
constexpr std::size_t body_half = 10'000;
constexpr std::size_t job_word_length = 12;

Result<void> create_logs_dir(const fs::path& dir)
{
    std::error_code error;
    fs::create_directories(dir, error);
    if (error)
        return Error(fmt::format("Create log folder: {}", error.message()));
    return {};
}

void delete_oldest_run_logs(const fs::path& dir)
{
    auto logs = list_run_logs(dir);
    if (logs.size() <= kept_run_logs)
        return;
    // With 23 logs this removes indexes 0 to 2, the three oldest. The early return above keeps the
    // unsigned subtraction from wrapping.
    for (std::size_t i = 0; i < logs.size() - kept_run_logs; ++i) {
        std::error_code ignored;
        // A log that cannot be removed is left in place, and the log just saved still counts as a
        // success.
        fs::remove(logs[i], ignored);
    }
}

// The lines a run log keeps of the job: its full output when it has any,
// else the recent lines the page showed.
std::vector<std::string> job_output_lines(jobs::JobSlot& slot)
{
    auto job = jobs::current_job_handle(slot);
    return job->progress.with([](const jobs::JobProgress& progress) {
        return progress.debug_log.empty() ? progress.log_lines : progress.debug_log;
    });
}

} // namespace

fs::path logs_dir()
{
    return app_data_dir() / "logs";
}

bool is_run_log_name(const fs::path& entry)
{
    std::string name = entry.filename().string();
    return utf8::is_valid(name) && name.starts_with("run-") && name.ends_with(".log");
}

std::vector<fs::path> list_run_logs(const fs::path& folder)
{
    std::vector<fs::path> logs;
    std::error_code error;
    // The error code form does not throw: a folder that cannot be opened gives no logs, and an
    // error midway ends the loop with those found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (is_run_log_name(it->path()))
            logs.push_back(it->path());
    }
    std::ranges::sort(
        logs, [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    return logs;
}

std::string run_log_job_word(std::string_view mode)
{
    std::string word;
    for (char c : mode) {
        bool ascii_alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // Other characters are dropped, not replaced: "two-way sync 2024" gives "twowaysync20".
        if (ascii_alnum && word.size() < job_word_length)
            word.push_back(c);
    }
    return word.empty() ? "job" : word;
}

std::string run_log_content(const std::vector<std::string>& header, const std::vector<std::string>& body)
{
    std::string content;
    auto add = [&content](std::string_view line) {
        content += redact_log_line(line);
        content += '\n';
    };
    for (const auto& line : header)
        add(line);
    content += std::string(40, '-') + '\n';
    if (body.size() <= max_body_lines) {
        for (const auto& line : body)
            add(line);
        return content;
    }
    // For 25000 lines this keeps indexes 0 to 9999, reports 5000 left out, and goes on from index
    // 15000.
    for (std::size_t i = 0; i < body_half; ++i)
        add(body[i]);
    content += fmt::format("\u2026 {} lines left out \u2026\n", body.size() - max_body_lines);
    for (std::size_t i = body.size() - body_half; i < body.size(); ++i)
        add(body[i]);
    return content;
}

Result<Json> save_run_log(jobs::JobSlot& slot, const std::vector<std::string>& header, std::string_view mode)
{
    auto body = job_output_lines(slot);
    auto now = static_cast<std::time_t>(time::unix_now_seconds());
    fs::path dir = logs_dir();
    // Comes before the write because creating a file does not create its folder.
    QB_TRY(create_logs_dir(dir));
    fs::path path
        = dir / fmt::format("run-{}-{}.log", time::format_local(now, "%Y%m%d-%H%M%S"), run_log_job_word(mode));
    std::string content = run_log_content(header, body);
    if (auto written = write_file_all(path, content); !written)
        return Error(fmt::format("Write log: {}", written.error().message));
    // Runs after the write, so the new log counts towards the kept ones.
    delete_oldest_run_logs(dir);
    // The path may hold bytes that are not UTF-8, which a JSON string cannot carry.
    return Json(utf8::to_valid_lossy(path.string()));
}

Json newest_run_log()
{
    auto logs = list_run_logs(logs_dir());
    if (logs.empty())
        return nullptr;
    auto text = read_file(logs.back());
    // An unreadable or non-UTF-8 log gives the same null as having no log at all.
    if (!text || !utf8::is_valid(*text))
        return nullptr;
    return Json(std::move(*text));
}

Result<Json> open_logs_folder()
{
    fs::path dir = logs_dir();
    // Created on demand, so the folder can be opened before a first log was saved.
    QB_TRY(create_logs_dir(dir));
    if (auto opened = framework::open_with_default_checked(dir.string()); !opened)
        return Error(fmt::format("Could not open folder: {}", opened.error().message));
    return Json(nullptr);
}

// Answers only debug_log, without the fallback to log_lines that a saved run log has.
Json get_debug_log(jobs::JobSlot& slot)
{
    auto job = jobs::current_job_handle(slot);
    return job->progress.with([](const jobs::JobProgress& progress) { return Json(progress.debug_log); });
}

} // namespace qb::diag
