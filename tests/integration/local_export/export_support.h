#pragma once

// Shared pieces of the export tests that run against a mail server: the job
// of a test account, reading back what the server holds, and comparing an
// export folder with it.

#include "imap_client/account_config.h"
#include "imap_client/imap_session.h"
#include "jobs/job_state.h"
#include "local_export/export_driver.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qb::test {

// A plain-text loopback account.
imap_client::AccountConfig loopback_account(
    const std::string& user, const std::string& password, std::uint16_t port, const std::string& host = "127.0.0.1");

local_export::LocalExportJob export_job(
    const imap_client::AccountConfig& account, const std::filesystem::path& parent, const std::string& format);

// The outcome of one run and the progress it left.
struct ExportRunResult {
    Result<void> outcome;
    jobs::JobProgress progress;
};

ExportRunResult run_export(const local_export::LocalExportJob& job);

// UID → the bytes the server returns for BODY.PEEK[], per folder as listed.
using ServerMailbox = std::map<std::string, std::map<std::uint32_t, std::string>>;

Result<ServerMailbox> read_server_mailbox(const imap_client::AccountConfig& account);

// Every folder's "UID n FLAGS (...)" answers, to compare before and after a run.
Result<std::map<std::string, std::string>> read_server_flags(const imap_client::AccountConfig& account);

// Appends one message to a folder (LITERAL+), for content the generator does
// not make.
Result<void> append_message(const imap_client::AccountConfig& account, const std::string& folder, std::string message);

// How many bodies the run fetched, from its fetch summary line in debugLog;
// -1 when the line is missing.
long fetched_bodies(const jobs::JobProgress& progress);

bool contains_line(const std::vector<std::string>& lines, const std::string& text);

// The single export folder inside `parent`.
std::filesystem::path only_export_folder(const std::filesystem::path& parent);

// Relative path → content of every file an export run trusts. Files whose
// content belongs to one run (the manifest among them), or that only a kill
// leaves behind and no run trusts, are listed with an empty content; the
// run's report is left out.
std::map<std::string, std::string> exported_files(const std::filesystem::path& export_folder);

// The folder's manifest text without its creation time, which differs
// between runs; the error text when it cannot be read.
std::string manifest_apart_from_its_date(const std::filesystem::path& export_folder);

} // namespace qb::test
