// The pages' commands: name, where the body runs, and how its arguments are
// read before the owning module's function is called. Bodies live in their
// modules; nothing but argument plumbing belongs here.
#include "app/app_menu.h"
#include "app/dialog_commands.h"
#include "app/dispatcher.h"
#include "app/path_commands.h"
#include "app/run_events.h"
#include "app/windows.h"
#include "database/commands.h"
#include "diag/run_logs.h"
#include "explorer/listing.h"
#include "explorer/sandbox.h"
#include "explorer/windows.h"
#include "framework/command_args.h"
#include "imap_client/connection_test.h"
#include "imap_client/filtered_count.h"
#include "keychain/credential_commands.h"
#include "keychain/profile_bundle.h"
#include "oauth/oauth_flow.h"
#include "oauth/provider_discovery.h"
#include "oauth/token_refresh.h"
#include "preflight/preflight.h"
#include "runtime/join_handle.h"
#include "sidecar/copy_job.h"
#include "sidecar/job_start.h"
#include "sidecar/live_progress.h"
#include "vault_export/archive_check.h"
#include "vault_export/create_encrypted_archive.h"
#include "vault_export/create_zip_archive.h"
#include "vault_export/delete_plain_export.h"
#include "vault_export/legacy_vault.h"
#include "vault_export/read_recovery_password.h"
#include "vault_export/restore_archive.h"
#include "vault_export/unpack_zip.h"
#include "verification/count_check.h"
#include "verification/export_check.h"
#include "verification/export_report.h"
#include "verification/job_report.h"
#include "verification/report_files.h"

#include <array>

namespace qb::app {

namespace {

using framework::CommandCall;
using framework::optional_argument;
using framework::optional_record;
using framework::required_argument;
using framework::required_record;
using record::read_bool;
using record::read_string;
using record::read_string_list;
using Reply = Result<CommandReply>;

// Reads a text argument that must be present. With QB_TRY around it, a missing or unreadable
// argument ends the command body with that error, so the owning module's function is not called
// with half its input.
Result<std::string> string_argument(const CommandCall& call, std::string_view key)
{
    return required_argument<std::string>(call, key, read_string);
}

// A path argument the caller's window may name: as given for a window that
// may name any path, else checked against its folders (the sandbox's words:
// "NOT_ALLOWED", "NOT_FOUND", "READ_FAILED"). The text as the page sent it
// goes on to the command, so its messages name what the page named.
Result<std::string> scoped_path_argument(AppRoot& root, const CommandCall& call, std::string_view key)
{
    auto path = QB_TRY(string_argument(call, key));
    // The scope depends on the calling window, so the same path can pass for `main` and fail for
    // `explorer`, whose access is limited to granted folders.
    QB_TRY(path_scope(root, call.caller).check(path));
    return path;
}

// What the explorer commands may read below, from any window that may call
// them: the folders this run produced and the roots the user handed over.
std::vector<std::string> explorer_roots(AppRoot& root)
{
    // Put together anew on each call, so a folder added to output_folders by a job or a restore
    // counts from the next explorer command on, without any refresh step.
    return explorer::allowed_roots_canonical(root.output_folders.list(), root.explorer);
}

// Shared by the two connection tests, which send one account under the key "account". The count,
// preflight and job commands call theirs "source" and read it directly.
Result<imap_client::AccountConfig> account_argument(const CommandCall& call)
{
    return required_argument<imap_client::AccountConfig>(call, "account", imap_client::read_account_config);
}

// Hands the waiting archive paths to the page that asks. They leave the shared list in the same
// step, so a second call gets just what has been opened since the first.
Reply take_opened_files(AppRoot& root, const CommandCall&)
{
    // Starts as an array on purpose: a default Json is null, and with no waiting paths the page
    // would get null instead of an empty list.
    Json paths = Json::array();
    // The taken vector is a temporary that the loop keeps alive to its end. Nobody else can see
    // it, so its strings may be moved out.
    for (auto& path : root.opened.paths.take())
        paths.push_back(std::move(path));
    return CommandReply(std::move(paths));
}

constexpr auto task = CommandKind::task;
// Rows of this kind pass waiting data to a page, apart from set_menu_language, which works on the
// application object.
constexpr auto hand_over = CommandKind::hand_over;
// A dialog row leaves the usual body null and names its function in the fourth field, as the three
// explorer_pick and explorer_save_file rows do. Code that runs a command must look at the kind
// before it calls the body.
constexpr auto dialog = CommandKind::dialog;

// One row per command. The table is constexpr and its bodies capture nothing, so whatever a
// command needs comes from the root or the call. The array's size follows from its rows. The
// explorer and print lists in capabilities.cpp repeat some of these names as text: a command
// renamed here but not there is lost to that window, and the compiler does not notice.
constexpr std::array commands {
    // Application shell
    CommandEntry { "confirm_quit", task, [](AppRoot& s, const CommandCall&) -> Reply { return confirm_quit(s); } },
    CommandEntry { "set_unsaved_job", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            // Required rather than optional: a page that forgets the value gets an error, and the
            // flag is not silently set to false.
            return set_unsaved_job(s, QB_TRY(required_argument<bool>(c, "unsaved", read_bool)));
        } },
    CommandEntry { "take_opened_files", hand_over, take_opened_files },
    CommandEntry { "set_menu_language", hand_over,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            return set_menu_language(s.app, QB_TRY(string_argument(c, "language")));
        } },
    CommandEntry { "get_debug_log", task,
        [](AppRoot& s, const CommandCall&) -> Reply { return CommandReply(diag::get_debug_log(s.job)); } },
    CommandEntry { "newest_run_log", task,
        [](AppRoot&, const CommandCall&) -> Reply { return CommandReply(diag::newest_run_log()); } },
    CommandEntry {
        "open_logs_folder", task, [](AppRoot&, const CommandCall&) -> Reply { return diag::open_logs_folder(); } },
    CommandEntry { "save_run_log", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            // Arguments are read one per statement, which fixes the order: with both header and
            // mode bad, the page hears about header. Inside one call's argument list C++ would
            // leave that order open.
            auto header = QB_TRY(required_argument<std::vector<std::string>>(c, "header", read_string_list));
            auto mode = QB_TRY(string_argument(c, "mode"));
            return diag::save_run_log(s.job, header, mode);
        } },
    CommandEntry { "open_folder", task,
        [](AppRoot&, const CommandCall& c) -> Reply { return open_folder(QB_TRY(string_argument(c, "path"))); } },
    CommandEntry { "path_exists", task,
        [](AppRoot&, const CommandCall& c) -> Reply {
            return CommandReply(path_exists(QB_TRY(string_argument(c, "path"))));
        } },
    // Profiles and credentials
    CommandEntry { "db_load_profiles", task,
        [](AppRoot& s, const CommandCall&) -> Reply { return database::db_load_profiles(*s.db); } },
    CommandEntry { "db_save_profile", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            // The database rows dereference s.db without a test. That rests on set-up having
            // opened it before a command can run, so a command must not become callable earlier.
            auto id = QB_TRY(string_argument(c, "id"));
            auto name = QB_TRY(string_argument(c, "name"));
            // Passed on as the text the page sent. Nothing here parses it, so malformed JSON gets
            // past this row and is left to the database function.
            auto data = QB_TRY(string_argument(c, "dataJson"));
            return database::db_save_profile(*s.db, id, name, data);
        } },
    CommandEntry { "db_delete_profile", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            return database::db_delete_profile(*s.db, QB_TRY(string_argument(c, "id")));
        } },
    CommandEntry { "db_migrate_profiles", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            // The whole set of profiles arrives as one JSON text in a single argument, not as a
            // list argument; db_migrate_history takes its entries the same way.
            return database::db_migrate_profiles(*s.db, QB_TRY(string_argument(c, "profilesJson")));
        } },
    CommandEntry { "db_load_history", task,
        [](AppRoot& s, const CommandCall&) -> Reply { return database::db_load_history(*s.db); } },
    CommandEntry { "db_save_history", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            return database::db_save_history(*s.db, QB_TRY(string_argument(c, "entryJson")));
        } },
    CommandEntry { "db_delete_history", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            return database::db_delete_history(*s.db, QB_TRY(string_argument(c, "id")));
        } },
    CommandEntry { "db_clear_history", task,
        [](AppRoot& s, const CommandCall&) -> Reply { return database::db_clear_history(*s.db); } },
    CommandEntry { "db_migrate_history", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            return database::db_migrate_history(*s.db, QB_TRY(string_argument(c, "historyJson")));
        } },
    CommandEntry { "db_get_setting", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            return database::db_get_setting(*s.db, QB_TRY(string_argument(c, "key")));
        } },
    CommandEntry { "db_set_setting", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            auto key = QB_TRY(string_argument(c, "key"));
            auto value = QB_TRY(string_argument(c, "value"));
            // Key and value are both text, so a page has to turn a number or a flag into a string
            // before saving it and back again after db_get_setting.
            return database::db_set_setting(*s.db, key, value);
        } },
    CommandEntry { "store_credential", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            auto profile_id = QB_TRY(string_argument(c, "profileId"));
            auto key = QB_TRY(string_argument(c, "key"));
            auto password = QB_TRY(string_argument(c, "password"));
            // Stays an optional all the way into the vault: a page that sends no master password
            // is passed on as having none, which differs from sending an empty one.
            auto master = QB_TRY(optional_argument<std::string>(c, "masterPassword", read_string));
            return keychain::store_credential(s.vault, profile_id, key, password, master);
        } },
    CommandEntry { "load_credential", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            auto profile_id = QB_TRY(string_argument(c, "profileId"));
            auto key = QB_TRY(string_argument(c, "key"));
            // Read under the same key and with the same optional meaning as in store_credential,
            // so that a page can use one set of arguments for both.
            auto master = QB_TRY(optional_argument<std::string>(c, "masterPassword", read_string));
            return keychain::load_credential(s.vault, profile_id, key, master);
        } },
    CommandEntry { "delete_profile_credentials", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            // Takes no "key", unlike storing and loading: the profile id alone names what is
            // removed.
            return keychain::delete_profile_credentials(s.vault, QB_TRY(string_argument(c, "profileId")));
        } },
    CommandEntry { "get_vault_mode", task,
        [](AppRoot& s, const CommandCall&) -> Reply { return keychain::get_vault_mode(s.vault); } },
    CommandEntry {
        "reset_vault", task, [](AppRoot& s, const CommandCall&) -> Reply { return keychain::reset_vault(s.vault); } },
    CommandEntry { "check_master_password", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            // The argument is called "master" here but "masterPassword" in the store and load
            // rows. The pages send these exact names, so making them alike means changing both
            // sides together.
            return keychain::check_master_password(s.vault, QB_TRY(string_argument(c, "master")));
        } },
    CommandEntry { "export_profiles", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            auto profiles = QB_TRY(string_argument(c, "profilesJson"));
            auto password = QB_TRY(string_argument(c, "password"));
            // Profiles and password are both strings, so the compiler would accept them swapped.
            // The order has to be compared with the callee by eye, here and in import_profiles.
            return keychain::export_profiles(s.vault, profiles, password);
        } },
    CommandEntry { "import_profiles", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            auto bundle = QB_TRY(string_argument(c, "bundleJson"));
            auto password = QB_TRY(string_argument(c, "password"));
            return keychain::import_profiles(s.vault, bundle, password);
        } },
    CommandEntry { "read_profile_bundle", task,
        [](AppRoot&, const CommandCall& c) -> Reply {
            // The path goes on without scoped_path_argument. The command is on neither the
            // explorer nor the print list, so `main`, which may name any folder, is the one window
            // that reaches it.
            return keychain::read_profile_bundle(QB_TRY(string_argument(c, "path")));
        } },
    // Mail server access
    CommandEntry { "start_oauth", task,
        [](AppRoot&, const CommandCall& c) -> Reply {
            auto provider = QB_TRY(string_argument(c, "provider"));
            // Passed on still optional, so the choice of a fallback language lies with
            // start_oauth; start_job, by contrast, settles on "en" in its own row.
            auto locale = QB_TRY(optional_argument<std::string>(c, "locale", read_string));
            return oauth::start_oauth(provider, locale);
        } },
    CommandEntry { "refresh_oauth_token", task,
        [](AppRoot&, const CommandCall& c) -> Reply {
            auto provider = QB_TRY(string_argument(c, "provider"));
            auto refresh_token = QB_TRY(string_argument(c, "refreshToken"));
            // The root is unnamed in this row: the function gets the provider and the refresh
            // token but neither the vault nor the database.
            return oauth::refresh_oauth_token(provider, refresh_token);
        } },
    CommandEntry { "discover_provider", task,
        [](AppRoot&, const CommandCall& c) -> Reply {
            auto email = QB_TRY(string_argument(c, "email"));
            // Kept optional so that discover_provider can tell a page that left it out from one
            // that sent false. Compare exactAttachments below, where both end up as false.
            auto guess = QB_TRY(optional_argument<bool>(c, "guess", read_bool));
            return oauth::discover_provider(email, guess);
        } },
    CommandEntry { "count_filtered_messages", task,
        [](AppRoot&, const CommandCall& c) -> Reply {
            auto source
                = QB_TRY(required_argument<imap_client::AccountConfig>(c, "source", imap_client::read_account_config));
            imap_client::MessageFilter filter;
            // Each bound of the filter is optional by itself: with dateAfter sent and dateBefore
            // absent, the first holds the text and the second stays empty. The dates are not
            // parsed here.
            filter.date_after = QB_TRY(optional_argument<std::string>(c, "dateAfter", read_string));
            filter.date_before = QB_TRY(optional_argument<std::string>(c, "dateBefore", read_string));
            // Absent or null means every message.
            filter.attachment_filter
                = QB_TRY(optional_argument<std::string>(c, "attachmentFilter", read_string)).value_or("all");
            // Sizes are read as unsigned 32-bit numbers, so the type has no room for a negative
            // bound. An absent bound stays empty rather than becoming 0.
            filter.min_size_kb = QB_TRY(optional_argument<std::uint32_t>(c, "minSizeKb", record::read_u32));
            filter.max_size_kb = QB_TRY(optional_argument<std::uint32_t>(c, "maxSizeKb", record::read_u32));
            auto exact = QB_TRY(optional_argument<bool>(c, "exactAttachments", read_bool));
            // An absent exactAttachments turns into false here, so the page has to ask for the
            // exact count.
            return imap_client::count_filtered_messages(source, filter, exact.value_or(false));
        } },
    CommandEntry { "test_source_connection", task,
        [](AppRoot&, const CommandCall& c) -> Reply {
            return imap_client::test_source_connection(QB_TRY(account_argument(c)));
        } },
    CommandEntry { "test_destination_connection", task,
        [](AppRoot&, const CommandCall& c) -> Reply {
            return imap_client::test_destination_connection(QB_TRY(account_argument(c)));
        } },
    CommandEntry { "run_preflight", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            auto source
                = QB_TRY(required_argument<imap_client::AccountConfig>(c, "source", imap_client::read_account_config));
            // Destination and localDestination are both optional at this point. The row accepts
            // neither or both, and judging the combination against jobType is left to the called
            // function.
            auto destination = QB_TRY(
                optional_record<imap_client::AccountConfig>(c, "destination", imap_client::read_account_config));
            auto local_destination = QB_TRY(
                optional_record<jobs::LocalDestinationConfig>(c, "localDestination", jobs::read_local_destination));
            auto job_type = QB_TRY(required_record<jobs::JobType>(c, "jobType", jobs::read_job_type));
            // last_preflight goes along as the place for the outcome. start_job reads it again
            // through checked_mailbox, so the two commands are linked by this record and not by
            // anything the page sends.
            return preflight::run_preflight(source, destination, local_destination, job_type, s.last_preflight);
        } },
    // Copy jobs
    CommandEntry { "start_job", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            // The request is filled field by field, and a bad argument leaves before start_job is
            // reached. Until then no job, temporary file or output folder has been touched.
            sidecar::JobStartRequest request;
            request.source
                = QB_TRY(required_argument<imap_client::AccountConfig>(c, "source", imap_client::read_account_config));
            request.destination = QB_TRY(
                optional_record<imap_client::AccountConfig>(c, "destination", imap_client::read_account_config));
            request.local_destination = QB_TRY(
                optional_record<jobs::LocalDestinationConfig>(c, "localDestination", jobs::read_local_destination));
            request.job_type = QB_TRY(required_record<jobs::JobType>(c, "jobType", jobs::read_job_type));
            // Options must be sent even by a page that wants nothing special; there is no fallback
            // as there is for the locale.
            request.options = QB_TRY(required_record<jobs::JobOptions>(c, "options", jobs::read_job_options));
            request.locale = QB_TRY(optional_argument<std::string>(c, "locale", read_string)).value_or("en");
            // Gives the job just the parts of the root it needs. Folders it reports land in
            // output_folders, where explorer_roots and delete_plain_export find them. The callback
            // keeps a reference to the root and may outlive this body, which holds because the
            // root is not destroyed before the process ends.
            sidecar::JobServices services { s.job, s.temp_files,
                [&s](const std::string& folder) { s.output_folders.add(folder); }, verification::count_check_blocking,
                verification::migration_reports_dir(diag::logs_dir()) };
            // A check whose source was unreachable counts as none.
            auto check = preflight::checked_mailbox(s.last_preflight);
            // The first pointer aims at the local `check`, or is null when there is none, so it is
            // valid only during this call: start_job has to copy what it wants to keep. The key is
            // made from this request's own source, not from the checked one.
            return sidecar::start_job(request, check ? &*check : nullptr,
                preflight::mailbox_identity_key(request.source), std::move(services));
        } },
    CommandEntry { "get_live_progress", task,
        [](AppRoot& s, const CommandCall&) -> Reply { return CommandReply(sidecar::get_live_progress(s.job)); } },
    CommandEntry { "stop_job", task, [](AppRoot& s, const CommandCall&) -> Reply { return sidecar::stop_job(s.job); } },
    // Verification and reports
    CommandEntry { "export_report", task,
        [](AppRoot&, const CommandCall& c) -> Reply {
            // The page sends the complete report back as an argument. This row does not look up
            // the current job, so a report from an earlier run can be exported as well.
            auto report
                = QB_TRY(required_argument<verification::JobReport>(c, "report", verification::read_job_report));
            // Any text passes here; whether the format is a known one is for export_report to
            // decide.
            auto format = QB_TRY(string_argument(c, "format"));
            auto locale = QB_TRY(optional_argument<std::string>(c, "locale", read_string));
            return verification::export_report(report, format, locale);
        } },
    CommandEntry { "open_verification_report", task,
        [](AppRoot&, const CommandCall& c) -> Reply {
            return verification::open_verification_report(QB_TRY(string_argument(c, "path")));
        } },
    CommandEntry { "verify_export", task,
        [](AppRoot&, const CommandCall& c) -> Reply {
            return verification::verify_export(QB_TRY(string_argument(c, "exportDir")));
        } },
    // Archives
    CommandEntry { "create_encrypted_archive", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            vault_export::CreateArchiveArgs args;
            args.source_dir = QB_TRY(string_argument(c, "sourceDir"));
            args.output_path = QB_TRY(string_argument(c, "outputPath"));
            args.password = QB_TRY(string_argument(c, "password"));
            // Read for their argument checks; the archive covers the whole folder.
            QB_TRY(string_argument(c, "sourceEmail"));
            QB_TRY(required_argument<std::vector<std::string>>(c, "folders", read_string_list));
            // Strength, overwrite and recovery stay optional in the arguments, so their defaults
            // live in vault_export alone. Adding a value_or here would create a second place to
            // keep in step.
            args.strength = QB_TRY(optional_argument<std::string>(c, "strength", read_string));
            args.overwrite = QB_TRY(optional_argument<bool>(c, "overwrite", read_bool));
            args.recovery = QB_TRY(optional_argument<bool>(c, "recovery", read_bool));
            return vault_export::create_encrypted_archive(args, s.temporary_notes);
        } },
    CommandEntry { "check_encrypted_archive", task,
        [](AppRoot&, const CommandCall& c) -> Reply {
            auto vault_path = QB_TRY(string_argument(c, "vaultPath"));
            auto source_dir = QB_TRY(string_argument(c, "sourceDir"));
            auto password = QB_TRY(string_argument(c, "password"));
            // Archive first, then folder, while delete_plain_export takes folder first, then
            // archive. Both are strings, so a mix-up would still compile.
            return vault_export::check_encrypted_archive(vault_path, source_dir, password);
        } },
    CommandEntry { "read_vault_info", task,
        [](AppRoot&, const CommandCall& c) -> Reply {
            return vault_export::read_vault_info(QB_TRY(string_argument(c, "vaultPath")));
        } },
    CommandEntry { "decrypt_encrypted_archive", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            auto vault_path = QB_TRY(string_argument(c, "vaultPath"));
            // Neither path is checked in this row, though the explorer window may call the
            // command. The caller's scope travels with them into the function instead, so it must
            // not be dropped from the call.
            auto output_dir = QB_TRY(string_argument(c, "outputDir"));
            auto password = QB_TRY(string_argument(c, "password"));
            // The stop token ties a running restore to the exit: once stop is requested, the
            // restore can end at a stop point within the wind-down time instead of holding up the
            // quit.
            return vault_export::decrypt_encrypted_archive(vault_path, output_dir, password, path_scope(s, c.caller),
                s.output_folders, s.temporary_notes, s.app, s.tasks.stop_token());
        } },
    CommandEntry { "read_recovery_password", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            // The path is checked before the code is even read, so a window naming a file outside
            // its folders gets the scope's error whatever code it sends.
            auto vault_path = QB_TRY(scoped_path_argument(s, c, "vaultPath"));
            auto code = QB_TRY(string_argument(c, "code"));
            return vault_export::read_recovery_password(vault_path, code);
        } },
    CommandEntry { "create_zip_archive", task,
        [](AppRoot&, const CommandCall& c) -> Reply {
            auto source_dir = QB_TRY(string_argument(c, "sourceDir"));
            auto output_path = QB_TRY(string_argument(c, "outputPath"));
            // Passed on as sent: an absent value reaches create_zip_archive as absent, not as
            // false.
            auto overwrite = QB_TRY(optional_argument<bool>(c, "overwrite", read_bool));
            return vault_export::create_zip_archive(source_dir, output_path, overwrite);
        } },
    CommandEntry { "delete_plain_export", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            auto source_dir = QB_TRY(string_argument(c, "sourceDir"));
            auto vault_path = QB_TRY(string_argument(c, "vaultPath"));
            // output_folders is passed by itself, so the function can tell which folders this run
            // produced without seeing the rest of the root.
            return vault_export::delete_plain_export(source_dir, vault_path, s.output_folders);
        } },
    // Explorer and print
    CommandEntry { "open_explorer_window", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            auto title = QB_TRY(optional_argument<std::string>(c, "title", read_string));
            // read_any accepts whatever JSON the page sends, so its shape is not checked here. The
            // request goes into the explorer state, from which the new window fetches it with
            // explorer_take_request.
            auto request = QB_TRY(optional_argument<Json>(c, "request", record::read_any));
            return explorer::open_explorer_window(
                s.app, s.explorer, explorer_window_config(), title, std::move(request));
        } },
    CommandEntry { "explorer_list", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            auto path = QB_TRY(string_argument(c, "path"));
            auto roots = explorer_roots(s);
            // The lambda borrows path and roots from this frame, so its result has to be taken
            // before the body returns. Two layers come back: the outer one says whether the work
            // ran to its end, and if not the page gets READ_FAILED; the inner one carries
            // list_files' own error, which is passed on unchanged.
            auto listed = runtime::run_blocking([&] { return explorer::list_files(path, roots); });
            if (!listed.ok())
                return Error("READ_FAILED");
            return CommandReply(QB_TRY(std::move(*listed)));
        } },
    CommandEntry { "explorer_read", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            auto path = QB_TRY(string_argument(c, "path"));
            // The offset has 64 bits and the length 32, so a large file can be read in pieces:
            // offset 5,000,000,000 would not fit in 32 bits, while a single piece is capped below
            // anyway.
            auto offset = QB_TRY(required_argument<std::uint64_t>(c, "offset", record::read_u64));
            auto len = QB_TRY(required_argument<std::uint32_t>(c, "len", record::read_u32));
            // Refused before the roots are gathered or the file is opened, so an oversized request
            // costs no buffer. A length of exactly max_read_bytes still passes.
            if (len > explorer::max_read_bytes)
                return Error("TOO_LARGE");
            auto roots = explorer_roots(s);
            auto bytes = runtime::run_blocking([&] { return explorer::read_range(path, offset, len, roots); });
            if (!bytes.ok())
                return Error("READ_FAILED");
            return CommandReply(QB_TRY(std::move(*bytes)));
        } },
    CommandEntry { "explorer_pick_folder", dialog, nullptr, pick_folder },
    CommandEntry { "explorer_pick_files", dialog, nullptr, pick_files },
    CommandEntry { "explorer_save_file", dialog, nullptr, save_file },
    CommandEntry { "explorer_unpack_zip", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            auto path = QB_TRY(string_argument(c, "path"));
            // Gets the output folders and the explorer state, the same two sources explorer_roots
            // draws on, but separately, since unpack_zip receives the state itself and not a
            // finished list of roots.
            return vault_export::unpack_zip(path, s.output_folders.list(), s.explorer);
        } },
    CommandEntry { "explorer_take_request", hand_over,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            // The caller goes along so that the answer can depend on which window asks; the page
            // cannot name another window through an argument.
            return explorer::explorer_take_request(s.explorer, c.caller);
        } },
    CommandEntry { "print_document", task,
        [](AppRoot& s, const CommandCall& c) -> Reply {
            auto html = QB_TRY(string_argument(c, "html"));
            auto title = QB_TRY(optional_argument<std::string>(c, "title", read_string));
            // The text is moved, not copied, as a whole document can be long. It passes through
            // the explorer state, and the print window collects it with print_take_document.
            return explorer::print_document(s.app, s.explorer, c.caller, print_window_config(), std::move(html), title);
        } },
    CommandEntry { "print_take_document", hand_over,
        [](AppRoot& s, const CommandCall& c) -> Reply { return explorer::print_take_document(s.explorer, c.caller); } },
};

} // namespace

// A view of the constant array above, valid for the whole run; callers neither own nor free it.
std::span<const CommandEntry> command_table()
{
    return commands;
}

} // namespace qb::app
