#pragma once

#include "export_files/earlier_manifest.h"
#include "export_files/export_format.h"
#include "export_files/folder_map.h"
#include "export_files/manifest.h"
#include "export_files/mbox_files.h"
#include "export_files/run_records.h"
#include "local_export/fetch_plan.h"
#include "local_export/message_fetch.h"
#include "local_export/run_progress.h"
#include "local_export/transfer_pace.h"
#include "util/result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::local_export {

// Free space an export needs to go on: 50 MiB.
inline constexpr std::uint64_t min_free_bytes = 50 * 1024 * 1024;
// Successful writes between two free-space checks.
inline constexpr std::uint32_t writes_per_space_check = 100;

// Consecutive save failures, across folders, since the last successful write.
struct SaveErrorStreak {
    std::optional<std::string> folder; // where the streak began
    std::uint32_t count = 0;
    bool mixed = false; // failures in more than one folder
    bool skipped_before = false; // a folder was already skipped for save errors
};

// What a run has saved, as its progress, history and report give it: a
// message counts only once its bytes are durable.
struct SavedCounts {
    std::uint64_t messages = 0; // saved now or found saved
    std::uint64_t bytes = 0; // fetched and saved now
    std::uint64_t mbox_found_saved = 0; // MBOX messages saved by earlier runs
};

// Everything a run shares across its folders; owned by the driver, used by
// one thread. The references must outlive the object.
struct ExportRun {
    SourceConnection& connection;
    std::filesystem::path export_folder;
    export_files::FolderDirAssignment assignment;
    export_files::ExportFormat format = export_files::ExportFormat::eml;
    std::string shown_format; // "EML", "MBOX" or "PST"
    export_files::ExportManifest manifest;
    export_files::EarlierManifest earlier_manifest; // what the last manifest recorded
    std::vector<export_files::MboxWriteRecord> mbox_writes;
    SavedCounts saved;
    std::chrono::steady_clock::time_point clock_start = std::chrono::steady_clock::now();
    RunProgress progress;
    const std::atomic<bool>& stop;
    FetchState fetch;
    SaveErrorStreak save_errors;
    std::uint32_t writes_since_space_check = 0;
    TransferPace pace { std::nullopt, std::nullopt };

    std::uint64_t elapsed_seconds() const;
};

// One folder's part of the run. The references must outlive the call.
struct FolderDownload {
    std::string server_name;
    std::string target_name; // the local name, or the renumbered target
    const std::vector<Uid>& start_uids; // ascending
    export_files::ExportFolderSummary& summary; // gains the saved UIDs
    const export_files::UidSet& mbox_saved_uids; // loaded at the folder's start (MBOX)
};

enum class FolderEnd {
    done, // also when a threshold skipped the rest of the folder
    stopped, // the stop flag was set; the manifest is written
};

// Downloads the folder's messages that are not saved yet, in bundles planned
// from their announced sizes or one at a time, and writes them as EML files
// or MBOX records. An error text ends the run; the manifest is written before
// it is returned. A stop, seen before each UID or ending a step with the
// error of its cut connection, ends the folder as stopped.
Result<FolderEnd> download_folder_messages(const FolderDownload& folder, ExportRun& run);

// The stop rule, for every stage of a run: once the stop flag is set, the run
// ends as stopped, whatever the stage was doing (a stop cuts the connection,
// so an error that follows it is the stop's): LOGOUT (its result ignored),
// the manifest written with its hash (result ignored) and the stop line.
// True when it ended the run.
bool end_if_stopped(ExportRun& run);

// disk::disk_full_error when the export folder's volume has less than 50 MiB
// free; unknown free space passes.
Result<void> check_backup_free_space(const std::filesystem::path& export_folder);

// LOGOUT (its result ignored), the manifest written with its hash (result
// ignored), and `error` handed back, for a run that ends early.
Error abort_with_manifest(SourceConnection& connection, export_files::ExportManifest& manifest,
    const std::filesystem::path& export_folder, Error error);

// The manifest written with its hash, its result ignored: for a run that ends
// on a lost connection, which allows no LOGOUT.
void write_manifest_ignoring_result(export_files::ExportManifest& manifest, const std::filesystem::path& export_folder);

} // namespace qb::local_export
