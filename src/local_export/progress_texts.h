#pragma once

#include "local_export/fetch_plan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Every text that a local export run shows in its progress (log lines, debug
// log, warnings, errors, the folder counter) and the texts of the errors that
// end it, in one place. Folder names are passed as they are to be shown.
namespace qb::local_export::progress_texts {

// bytes / 1,048,576, the MB of progress texts.
double megabytes(std::uint64_t bytes);

// The start and the end of a run.
std::string connecting(std::string_view host);
std::string connected(bool dry_run, std::string_view shown_format, std::string_view export_folder);
std::string counting(std::size_t folders);
std::string folder_begun(std::size_t ordinal, std::size_t folders, std::string_view folder);
std::string folder_skipped_by_choice(std::string_view folder);
std::string stopped(std::uint64_t saved, std::uint64_t bytes);
std::string checking_copy();
std::string check_result(std::uint64_t present, std::uint64_t expected, std::uint64_t missing,
    std::uint64_t new_during_run, std::uint64_t hash_verified, std::uint64_t hash_checked, std::string_view status);
std::string completed(std::uint64_t saved, std::string_view export_folder, std::uint64_t bytes);
std::string manifest_written(std::string_view path);
std::string report_written(std::string_view path);

// A dry run.
std::string dry_run_folder(std::size_t index, std::size_t folders, std::string_view folder, std::uint64_t messages,
    bool exact, std::uint64_t bytes);
std::string dry_run_counter(std::size_t index, std::size_t folders);
std::string dry_run_finished(
    std::uint64_t messages, bool exact, std::uint64_t bytes, std::size_t folders, std::string_view destination);

// Preparing a folder.
std::string folder_list_incomplete(std::string_view error);
std::string search_failed_warning(std::string_view local_name, std::string_view error);
std::string search_failed_line(std::string_view local_name, std::string_view error);
std::string attachment_filter_by_type(std::string_view folder);
std::string folder_skipped(std::string_view folder, std::string_view reason);
std::string folder_problem(std::string_view folder, std::string_view error);
std::string renumbered(
    std::string_view folder, std::optional<std::uint32_t> stored, std::uint32_t server_value, std::string_view target);
std::string unfinished_record_cut(std::string_view folder, std::uint64_t bytes);
std::string debug_warning(std::string_view text);

// Downloading a folder's messages.
std::string already_saved(std::string_view folder, std::size_t index, std::size_t count, Uid uid);
std::string saved_debug(std::string_view target, std::size_t index, std::size_t count, Uid uid, std::uint64_t bytes,
    std::string_view shown_format);
std::string folder_counter(std::string_view folder, std::size_t index, std::size_t count);
std::string empty_message_debug(Uid uid, std::string_view folder);
std::string empty_message(std::string_view folder, Uid uid);
std::string empty_messages(std::string_view folder, std::uint32_t count);
std::string fetch_failed_debug(Uid uid, std::string_view folder, std::string_view error);
std::string fetch_failed(std::string_view folder, Uid uid);
std::string fetch_failures(std::string_view folder, std::uint32_t count);
std::string folder_skipped_for_fetch_errors(std::string_view folder, std::uint32_t count);
std::string save_failed_debug(Uid uid, std::string_view folder, std::string_view error);
std::string save_failed(std::string_view folder, std::string_view error);
std::string folder_skipped_for_save_errors(std::string_view folder, std::uint32_t count);
std::string bigger_than_announced(std::string_view folder, std::uint64_t received, std::uint64_t announced);

// Errors that end a run.
std::string connection_lost(std::string_view error);
std::string output_folder_not_created(std::string_view error);
std::string backup_folder_not_writable(std::string_view error);
std::string internal_error();
std::string ended_with_error(std::string_view error);
std::string completed_with_errors();

} // namespace qb::local_export::progress_texts
