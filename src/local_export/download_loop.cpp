#include "local_export/download_loop.h"

#include "export_files/eml_files.h"
#include "export_files/export_paths.h"
#include "export_files/file_ops.h"
#include "export_files/saved_messages.h"
#include "imap_client/imap_session.h"
#include "local_export/progress_texts.h"
#include "runtime/join_handle.h"
#include "util/disk.h"
#include "util/file_io.h"
#include "util/imap_utf7.h"
#include "util/os_error.h"
#include "util/sha256.h"

#include <ctime>
#include <deque>
#include <future>
#include <memory>

namespace qb::local_export {

namespace {

constexpr std::uint32_t fetch_failures_warned_again = 10;
constexpr std::uint32_t fetch_failures_skipping_folder = 50;
constexpr std::uint32_t empty_messages_warned_again = 10;
constexpr std::uint32_t save_errors_per_streak = 10;
// EML files written at the same time. Each is still flushed on its own
// before it counts as saved, but the file system commits concurrent
// flushes together, which is where an export spends most of its time.
constexpr std::size_t eml_writes_in_flight = 8;
// MBOX records made durable by one commit: three flushes for them all
// instead of three for each.
constexpr std::size_t mbox_records_per_commit = 64;

// What the manifest needs of a message's bytes.
struct HashedBytes {
    std::uint64_t size = 0;
    std::string sha256;
};

using HashJob = runtime::JoinHandle<Result<HashedBytes>>;

HashJob finished(Result<HashedBytes> outcome)
{
    std::promise<Result<Result<HashedBytes>>> known;
    known.set_value(std::move(outcome));
    return HashJob(known.get_future());
}

// A message on its way into the export, committed (manifest, summary,
// progress) in UID order, as the serial order would have, and only once its
// bytes are durable: an EML file being written on the blocking pool, a saved
// one found (its hash read back on the blocking pool or known from the last
// manifest), or an MBOX record appended and waiting for the commit of the
// folder's files.
struct PendingMessage {
    enum class Kind { written, found_saved, appended };
    Kind kind = Kind::written;
    Uid uid = 0;
    std::size_t position = 0;
    std::uint64_t size = 0; // of a message fetched now
    HashJob done;
    std::optional<export_files::MboxAppendRecord> record; // appended
    bool committed = false; // appended: made durable by a commit
    std::optional<Error> commit_failure;
};

// add_manifest_entry for bytes hashed elsewhere.
void add_hashed_entry(export_files::ExportManifest& manifest, std::string_view folder_name, Uid uid, HashedBytes hashed)
{
    auto folder = std::find_if(manifest.folders.begin(), manifest.folders.end(),
        [&](const export_files::FolderManifest& candidate) { return candidate.name == folder_name; });
    if (folder == manifest.folders.end()) {
        manifest.folders.push_back({ std::string(folder_name), 0, {} });
        folder = std::prev(manifest.folders.end());
    }
    folder->entries.push_back({ uid, hashed.size, std::move(hashed.sha256) });
    ++folder->message_count;
    ++manifest.total_messages;
    manifest.total_bytes += hashed.size;
}

// fsync and rename of an EML file written on the blocking pool.
Result<HashedBytes> commit_eml(Result<export_files::EmlFileWriter> writer)
{
    if (!writer.ok())
        return writer.error();
    auto size = writer->size();
    auto sha256 = QB_TRY(writer->commit());
    return HashedBytes { size, std::move(sha256) };
}

// A message fetched alone goes straight into its ".part" file.
class EmlFileReceiver : public BodyReceiver {
public:
    EmlFileReceiver(const std::filesystem::path& export_folder, const export_files::FolderDirAssignment& assignment,
        std::string_view folder_name, Uid uid)
        : m_export_folder(export_folder)
        , m_assignment(assignment)
        , m_folder_name(folder_name)
        , m_uid(uid)
    {
    }

    void restart() override
    {
        m_writer.reset();
        m_writer.emplace(export_files::EmlFileWriter::create(m_export_folder, m_assignment, m_folder_name, m_uid));
    }
    void add(std::string_view bytes) override
    {
        if (m_writer->ok())
            (*m_writer)->add(bytes);
    }
    // The file written, or why it could not be.
    Result<export_files::EmlFileWriter> take() { return std::move(*m_writer); }

private:
    const std::filesystem::path& m_export_folder;
    const export_files::FolderDirAssignment& m_assignment;
    std::string_view m_folder_name;
    Uid m_uid;
    std::optional<Result<export_files::EmlFileWriter>> m_writer;
};

// A message fetched alone goes straight into its MBOX record.
class MboxRecordReceiver : public BodyReceiver {
public:
    MboxRecordReceiver(export_files::MboxFolderWriter& writer, std::string from_line)
        : m_writer(writer)
        , m_from_line(std::move(from_line))
    {
    }

    void restart() override { m_begun = m_writer.begin_record(m_from_line); }
    void add(std::string_view bytes) override
    {
        if (m_begun.ok())
            m_writer.add_to_record(bytes);
    }
    Result<export_files::MboxAppendRecord> finish(Uid uid)
    {
        if (!m_begun.ok())
            return m_begun.error();
        return m_writer.finish_record(uid);
    }

private:
    export_files::MboxFolderWriter& m_writer;
    std::string m_from_line;
    Result<void> m_begun = Error("no body");
};

// One folder's walk over its start UIDs. Holds the per-folder counters; the
// run-wide state stays in `ExportRun`.
class FolderWalk {
public:
    FolderWalk(const FolderDownload& folder, ExportRun& run)
        : m_folder(folder)
        , m_run(run)
        , m_saved { run.format, run.export_folder, run.assignment, folder.target_name, folder.mbox_saved_uids }
        , m_shown_name(decode_imap_utf7(folder.target_name))
    {
        if (run.format == export_files::ExportFormat::mbox)
            m_mbox.emplace(run.export_folder, run.assignment, folder.target_name);
    }

    Result<FolderEnd> run();

private:
    // What one message decided: go on with the next, or end the folder here
    // (a threshold skips the rest of it); an error text ends the run. A body
    // that arrived empty is asked for once more.
    enum class Next { go_on, end_folder, empty_body };
    using Step = Result<Next>;
    static bool goes_on(const Step& step) { return step.ok() && *step == Next::go_on; }

    // The oldest pending message once its bytes are durable, or its save
    // failed.
    struct Settled {
        PendingMessage message;
        std::optional<Error> failure;
    };

    Step take_saved(Uid uid, std::size_t position);
    Step handle_message(Uid uid, std::size_t position);
    Step submit_eml(Uid uid, std::size_t position, std::string body);
    Step submit(PendingMessage pending);
    // Commits the MBOX records appended so far and marks them.
    void commit_mbox();
    // Waits for the oldest pending message and counts it when it was saved
    // or found saved: the one place where a message counts.
    Settled settle_oldest();
    // Commits the oldest pending write, as the serial order would have.
    Step commit_oldest();
    Step commit_all();
    // Waits for every pending write and records those that were saved,
    // without further decisions, then shows the count: for a folder or run
    // that is ending.
    void settle();
    // The end of a walk before its last UID, by `outcome` or by a stop: the
    // writes in flight settled, the manifest written (after LOGOUT unless the
    // connection is lost), and a stop ended as a stop.
    Result<FolderEnd> end_early(Step outcome);
    // The saved messages and bytes, as the progress shows them.
    void show_saved();
    Step on_fetch_error(Uid uid, const Error& error);
    Step on_save_error(Uid uid, const Error& error);
    // The save is recorded (record_saved): the streak, the free-space check
    // and the progress. Only a recorded save counts, so the progress never
    // shows a message whose bytes are not durable.
    Step on_written(Uid uid, std::size_t position, std::uint64_t size);
    void found_saved(Uid uid, std::size_t position, std::optional<HashedBytes> hashed);
    Error connection_lost(const std::string& error);

    // The body from the bundle cache, filled by a bundle when one is due;
    // nothing when the message is to be fetched alone.
    Result<std::optional<std::string>> bundled_body(Uid uid, std::size_t position);
    // Fetches the message alone into its file or record.
    Step fetch_alone(Uid uid, std::size_t position);
    void body_arrived(std::uint64_t size);
    Step save_fetched(Uid uid, std::size_t position, std::string body);
    Step submit_appended(
        Uid uid, std::size_t position, std::uint64_t size, Result<export_files::MboxAppendRecord> appended);
    Result<void> fetch_bundle(Uid uid, std::size_t position);
    std::optional<std::string> take_cached(Uid uid);
    // The From_ line from the message's envelope; the error ends the run (a
    // lost connection).
    Result<std::string> mbox_from_line_for(Uid uid);
    void record_saved(const PendingMessage& pending, HashedBytes hashed);

    std::span<const Uid> rest_after(std::size_t position) const
    {
        return std::span<const Uid>(m_folder.start_uids).subspan(position + 1);
    }

    const FolderDownload& m_folder;
    ExportRun& m_run;
    export_files::SavedMessageTest m_saved;
    std::string m_shown_name;
    std::uint32_t m_fetch_failures = 0;
    std::uint32_t m_empty_messages = 0;
    std::uint32_t m_save_errors = 0;
    std::deque<PendingMessage> m_pending;
    std::optional<export_files::MboxFolderWriter> m_mbox;
};

Result<FolderEnd> FolderWalk::run()
{
    for (std::size_t position = 0; position < m_folder.start_uids.size() && !m_run.stop.load(); ++position) {
        auto uid = m_folder.start_uids[position];
        if (auto step = m_saved.is_saved(uid) ? take_saved(uid, position) : handle_message(uid, position);
            !goes_on(step))
            return end_early(std::move(step));
    }
    if (auto step = commit_all(); !goes_on(step))
        return end_early(std::move(step));
    if (end_if_stopped(m_run))
        return FolderEnd::stopped;
    return FolderEnd::done;
}

Result<FolderEnd> FolderWalk::end_early(Step outcome)
{
    settle();
    if (end_if_stopped(m_run))
        return FolderEnd::stopped;
    if (outcome.ok())
        return FolderEnd::done;
    if (is_connection_broken(outcome.error())) {
        write_manifest_ignoring_result(m_run.manifest, m_run.export_folder);
        return outcome.error();
    }
    return abort_with_manifest(m_run.connection, m_run.manifest, m_run.export_folder, outcome.error());
}

FolderWalk::Step FolderWalk::take_saved(Uid uid, std::size_t position)
{
    if (m_run.format == export_files::ExportFormat::mbox) {
        // Listed with what the run that saved it recorded; a message no
        // intact manifest knows is listed as present only (size 0, the hash
        // of empty input), which the checks read that way.
        auto recorded = m_run.earlier_manifest.mbox_entry(m_folder.target_name, uid);
        auto hashed = recorded ? HashedBytes { recorded->size, std::move(recorded->sha256) }
                               : HashedBytes { 0, sha256_hex("") };
        return submit({ PendingMessage::Kind::found_saved, uid, position, 0, finished(std::move(hashed)) });
    }
    auto file = export_files::saved_eml_file(m_run.export_folder, m_run.assignment, m_folder.target_name, uid);
    if (!file) // gone since the saved test: not listed, as a file that cannot be read
        return submit({ PendingMessage::Kind::found_saved, uid, position, 0, finished(os_error(ENOENT)) });
    if (auto known = m_run.earlier_manifest.unchanged_hash(m_folder.target_name, uid, *file))
        return submit({ PendingMessage::Kind::found_saved, uid, position, 0,
            finished(HashedBytes { file->size, std::move(*known) }) });
    // Read back and hashed on the blocking pool, beside the others.
    return submit({ PendingMessage::Kind::found_saved, uid, position, 0,
        runtime::spawn_on(runtime::blocking(), [path = std::move(file->path)]() -> Result<HashedBytes> {
            auto bytes = QB_TRY(read_file(path));
            return HashedBytes { bytes.size(), sha256_hex(bytes) };
        }) });
}

// The saved counter and progress of a message found saved; an EML file that
// was read back joins the manifest and the summary.
void FolderWalk::found_saved(Uid uid, std::size_t position, std::optional<HashedBytes> hashed)
{
    if (m_run.format == export_files::ExportFormat::mbox)
        ++m_run.saved.mbox_found_saved;
    if (hashed) {
        add_hashed_entry(m_run.manifest, m_folder.target_name, uid, std::move(*hashed));
        m_folder.summary.saved_uids.insert(uid);
    }
    ++m_run.saved.messages;
    auto line = progress_texts::already_saved(m_shown_name, position + 1, m_folder.start_uids.size(), uid);
    auto saved = m_run.saved.messages;
    auto elapsed = m_run.elapsed_seconds();
    m_run.progress.update([&](jobs::JobProgress& progress) {
        jobs::push_debug_log_line(progress, std::move(line));
        progress.processed_messages = saved;
        progress.elapsed_seconds = elapsed;
    });
}

FolderWalk::Step FolderWalk::handle_message(Uid uid, std::size_t position)
{
    auto bundled = bundled_body(uid, position);
    if (!bundled.ok())
        return on_fetch_error(uid, bundled.error());
    if (*bundled && !(*bundled)->empty())
        return save_fetched(uid, position, std::move(**bundled));
    // Fetched alone and written while it arrives; an empty body is asked for
    // once more by itself.
    for (int attempt = *bundled ? 1 : 0; attempt < 2; ++attempt) {
        if (auto step = fetch_alone(uid, position); !step.ok() || *step != Next::empty_body)
            return step;
    }
    ++m_empty_messages;
    m_run.progress.debug(progress_texts::empty_message_debug(uid, m_shown_name));
    if (m_empty_messages == 1)
        m_run.progress.warn_capped(progress_texts::empty_message(m_shown_name, uid));
    else if (m_empty_messages == empty_messages_warned_again)
        m_run.progress.warn_capped(progress_texts::empty_messages(m_shown_name, empty_messages_warned_again));
    return Next::go_on;
}

// A body arrived: the reconnects start counting again, and the run keeps to
// the job's download limits.
void FolderWalk::body_arrived(std::uint64_t size)
{
    m_run.connection.reconnects = 0;
    m_run.pace.fetched(size);
    m_run.pace.wait(m_run.stop);
}

FolderWalk::Step FolderWalk::save_fetched(Uid uid, std::size_t position, std::string body)
{
    body_arrived(body.size());
    if (m_run.format != export_files::ExportFormat::mbox)
        return submit_eml(uid, position, std::move(body));
    auto from_line = mbox_from_line_for(uid);
    if (!from_line.ok())
        return from_line.error();
    return submit_appended(uid, position, body.size(), m_mbox->append(*from_line, body, uid));
}

FolderWalk::Step FolderWalk::submit_appended(
    Uid uid, std::size_t position, std::uint64_t size, Result<export_files::MboxAppendRecord> appended)
{
    if (!appended.ok()) {
        // What came before is decided first, as in the serial order.
        if (auto step = commit_all(); !goes_on(step))
            return step;
        return on_save_error(uid, appended.error());
    }
    HashedBytes hashed { size, appended->message_sha256 };
    return submit(
        { PendingMessage::Kind::appended, uid, position, size, finished(std::move(hashed)), std::move(*appended) });
}

FolderWalk::Step FolderWalk::fetch_alone(Uid uid, std::size_t position)
{
    ++m_run.fetch.single_fetches;
    if (m_run.format == export_files::ExportFormat::mbox) {
        auto from_line = mbox_from_line_for(uid);
        if (!from_line.ok())
            return from_line.error();
        MboxRecordReceiver receiver(*m_mbox, std::move(*from_line));
        auto fetched = fetch_message_with_reconnect(m_run.connection, m_folder.server_name, uid, receiver);
        if (!fetched.ok() || *fetched == 0) {
            m_mbox->drop_record();
            return fetched.ok() ? Step(Next::empty_body) : on_fetch_error(uid, fetched.error());
        }
        body_arrived(*fetched);
        return submit_appended(uid, position, *fetched, receiver.finish(uid));
    }
    EmlFileReceiver receiver(m_run.export_folder, m_run.assignment, m_folder.target_name, uid);
    auto fetched = fetch_message_with_reconnect(m_run.connection, m_folder.server_name, uid, receiver);
    if (!fetched.ok())
        return on_fetch_error(uid, fetched.error());
    if (*fetched == 0)
        return Next::empty_body;
    body_arrived(*fetched);
    return submit({ PendingMessage::Kind::written, uid, position, *fetched,
        runtime::spawn_on(runtime::blocking(),
            [writer = receiver.take()]() mutable -> Result<HashedBytes> { return commit_eml(std::move(writer)); }) });
}

FolderWalk::Step FolderWalk::submit_eml(Uid uid, std::size_t position, std::string body)
{
    auto size = body.size();
    return submit({ PendingMessage::Kind::written, uid, position, size,
        runtime::spawn_on(runtime::blocking(),
            [export_folder = m_run.export_folder, &assignment = m_run.assignment, target = m_folder.target_name, uid,
                body = std::move(body)]() -> Result<HashedBytes> {
                auto writer = export_files::EmlFileWriter::create(export_folder, assignment, target, uid);
                if (writer.ok())
                    writer->add(body);
                return commit_eml(std::move(writer));
            }) });
}

FolderWalk::Step FolderWalk::submit(PendingMessage pending)
{
    m_pending.push_back(std::move(pending));
    auto most = m_run.format == export_files::ExportFormat::mbox ? mbox_records_per_commit : eml_writes_in_flight;
    if (m_pending.size() >= most)
        return commit_oldest();
    return Next::go_on;
}

void FolderWalk::commit_mbox()
{
    auto committed = m_mbox->commit();
    for (auto& pending : m_pending) {
        if (pending.kind != PendingMessage::Kind::appended || pending.committed)
            continue;
        pending.committed = true;
        if (!committed.ok())
            pending.commit_failure = committed.error();
    }
}

FolderWalk::Settled FolderWalk::settle_oldest()
{
    if (m_pending.front().kind == PendingMessage::Kind::appended && !m_pending.front().committed)
        commit_mbox();
    Settled settled { std::move(m_pending.front()), std::nullopt };
    m_pending.pop_front();
    const auto& pending = settled.message;
    auto done = settled.message.done.join();
    auto outcome = done.ok() ? std::move(done).value() : Result<HashedBytes>(done.error());
    if (pending.kind == PendingMessage::Kind::found_saved) {
        // A saved file that cannot be read is not listed; it still counts.
        found_saved(pending.uid, pending.position,
            outcome.ok() ? std::optional<HashedBytes>(std::move(outcome).value()) : std::nullopt);
    } else if (pending.commit_failure) {
        settled.failure = pending.commit_failure;
    } else if (!outcome.ok()) {
        settled.failure = outcome.error();
    } else {
        record_saved(pending, std::move(outcome).value());
    }
    return settled;
}

FolderWalk::Step FolderWalk::commit_oldest()
{
    auto settled = settle_oldest();
    const auto& pending = settled.message;
    if (settled.failure)
        return on_save_error(pending.uid, *settled.failure);
    if (pending.kind == PendingMessage::Kind::found_saved)
        return Next::go_on;
    return on_written(pending.uid, pending.position, pending.size);
}

FolderWalk::Step FolderWalk::commit_all()
{
    while (!m_pending.empty()) {
        if (auto step = commit_oldest(); !goes_on(step))
            return step;
    }
    return Next::go_on;
}

void FolderWalk::record_saved(const PendingMessage& pending, HashedBytes hashed)
{
    ++m_run.saved.messages;
    m_run.saved.bytes += pending.size;
    if (pending.record)
        m_run.mbox_writes.push_back({ m_folder.target_name, *pending.record });
    add_hashed_entry(m_run.manifest, m_folder.target_name, pending.uid, std::move(hashed));
    m_folder.summary.saved_uids.insert(pending.uid);
}

void FolderWalk::settle()
{
    if (m_mbox && m_mbox->has_uncommitted())
        commit_mbox();
    while (!m_pending.empty())
        settle_oldest();
    show_saved();
}

void FolderWalk::show_saved()
{
    auto saved = m_run.saved.messages;
    auto bytes = m_run.saved.bytes;
    m_run.progress.update([&](jobs::JobProgress& progress) {
        progress.processed_messages = saved;
        progress.transferred_bytes = bytes;
    });
}

Result<std::string> FolderWalk::mbox_from_line_for(Uid uid)
{
    EnvelopeParts envelope;
    if (auto cached = m_run.fetch.envelope_map.find(uid); cached != m_run.fetch.envelope_map.end()) {
        envelope = std::move(cached->second);
        m_run.fetch.envelope_map.erase(cached);
    } else if (auto fetched = fetch_envelope_with_reconnect(m_run.connection, m_folder.server_name, uid);
               fetched.ok()) {
        envelope = std::move(*fetched);
    } else if (is_connection_broken(fetched.error())) {
        return connection_lost(fetched.error().message);
    }
    return export_files::mbox_from_line(envelope.sender, envelope.date, std::time(nullptr));
}

FolderWalk::Step FolderWalk::on_fetch_error(Uid uid, const Error& error)
{
    if (is_connection_broken(error))
        return connection_lost(error.message);
    ++m_fetch_failures;
    m_run.progress.debug(progress_texts::fetch_failed_debug(uid, m_shown_name, error.message));
    if (m_fetch_failures == 1)
        m_run.progress.warn(progress_texts::fetch_failed(m_shown_name, uid));
    else if (m_fetch_failures == fetch_failures_warned_again)
        m_run.progress.warn(progress_texts::fetch_failures(m_shown_name, fetch_failures_warned_again));
    else if (m_fetch_failures == fetch_failures_skipping_folder) {
        m_run.progress.warn(
            progress_texts::folder_skipped_for_fetch_errors(m_shown_name, fetch_failures_skipping_folder));
        return Next::end_folder;
    }
    return Next::go_on;
}

FolderWalk::Step FolderWalk::on_save_error(Uid uid, const Error& error)
{
    if (error.cause == ErrorCause::storage_full)
        return error;
    m_run.progress.debug(progress_texts::save_failed_debug(uid, m_shown_name, error.message));
    if (m_save_errors == 0)
        m_run.progress.error(progress_texts::save_failed(m_shown_name, error.message));

    auto& streak = m_run.save_errors;
    if (streak.count == 0) {
        streak.folder = m_folder.target_name;
        streak.count = 1;
        ++m_save_errors;
        return Next::go_on;
    }
    ++streak.count;
    if (streak.folder != m_folder.target_name)
        streak.mixed = true;
    if (streak.count < save_errors_per_streak) {
        ++m_save_errors;
        return Next::go_on;
    }
    if (streak.mixed || streak.skipped_before)
        return Error(export_files::write_failed_code(m_run.export_folder, error.message));
    streak = SaveErrorStreak { .skipped_before = true };
    m_run.progress.warn(progress_texts::folder_skipped_for_save_errors(m_shown_name, save_errors_per_streak));
    return Next::end_folder;
}

FolderWalk::Step FolderWalk::on_written(Uid uid, std::size_t position, std::uint64_t size)
{
    m_run.save_errors = SaveErrorStreak {};
    if (++m_run.writes_since_space_check >= writes_per_space_check) {
        m_run.writes_since_space_check = 0;
        if (auto space = check_backup_free_space(m_run.export_folder); !space.ok())
            return space.error();
    }
    auto count = m_folder.start_uids.size();
    auto debug_line
        = progress_texts::saved_debug(m_folder.target_name, position + 1, count, uid, size, m_run.shown_format);
    auto counter = progress_texts::folder_counter(m_shown_name, position + 1, count);
    auto saved = m_run.saved.messages;
    auto bytes = m_run.saved.bytes;
    auto elapsed = m_run.elapsed_seconds();
    m_run.progress.update([&](jobs::JobProgress& progress) {
        progress.processed_messages = saved;
        progress.transferred_bytes = bytes;
        progress.elapsed_seconds = elapsed;
        jobs::push_debug_log_line(progress, std::move(debug_line));
        progress.folder_counter = std::move(counter);
    });
    return Next::go_on;
}

Error FolderWalk::connection_lost(const std::string& error)
{
    return Error(progress_texts::connection_lost(error), ErrorScope::connection);
}

std::optional<std::string> FolderWalk::take_cached(Uid uid)
{
    auto cached = m_run.fetch.body_cache.find(uid);
    if (cached == m_run.fetch.body_cache.end())
        return std::nullopt;
    auto body = std::move(cached->second);
    m_run.fetch.body_cache.erase(cached);
    return body;
}

Result<std::optional<std::string>> FolderWalk::bundled_body(Uid uid, std::size_t position)
{
    if (auto cached = take_cached(uid))
        return cached;
    auto& state = m_run.fetch;
    if (state.bundles_off_for_run || state.bundles_off_for_folder || (state.bundle_end && *state.bundle_end >= uid))
        return std::optional<std::string>();
    QB_TRY(fetch_bundle(uid, position));
    return take_cached(uid);
}

// The bundle path: sizes looked up ahead of need, a bundle planned from them
// and fetched into the body cache (with the envelopes for MBOX). A failed
// request only costs speed: the messages are then fetched one at a time. The
// error is that of a reconnect that failed.
Result<void> FolderWalk::fetch_bundle(Uid uid, std::size_t position)
{
    auto& state = m_run.fetch;
    auto& connection = m_run.connection;
    auto is_saved = [this](Uid candidate) { return m_saved.is_saved(candidate); };
    auto window = next_uid_window(uid, rest_after(position), is_saved, bundle_window);
    if (window.empty())
        return {};
    if (!state.sizes_known_up_to || *state.sizes_known_up_to < window.back()) {
        auto lookahead = filter_uids_above(
            next_uid_window(uid, rest_after(position), is_saved, size_lookahead_window), state.sizes_known_up_to);
        state.sizes_known_up_to = lookahead.empty() ? std::nullopt : std::optional<Uid>(lookahead.back());
        auto sizes = fetch_sizes(connection.session, lookahead);
        if (sizes.ok()) {
            state.size_map.merge(*sizes);
        } else {
            note_bundle_failure(state, m_run.progress);
            QB_TRY(handle_fetch_error(
                connection, m_folder.server_name, "the sizes of messages", sizes.error(), m_run.progress));
        }
    }
    auto count = plan_bundle(window, state.size_map);
    if (count < 2 || state.bundles_off_for_run || state.bundles_off_for_folder)
        return {};
    std::vector<Uid> planned(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(count));
    state.bundle_end = planned.back();
    auto bodies = fetch_bodies(connection.session, planned);
    if (!bodies.ok()) {
        note_bundle_failure(state, m_run.progress);
        return handle_fetch_error(connection, m_folder.server_name, "several messages", bodies.error(), m_run.progress);
    }
    if (bodies->empty()) {
        note_bundle_failure(state, m_run.progress);
        warn_bundle_fallback(m_run.progress, m_folder.server_name, "returned no messages for a request of several");
        return {};
    }
    state.bundle_failures = 0;
    ++state.bundles;
    state.bundle_messages += bodies->size();
    std::uint64_t received = 0;
    for (const auto& [fetched_uid, body] : *bodies)
        received += body.size();
    auto announced = announced_bundle_bytes(planned, state.size_map);
    if (2 * announced < received) {
        state.bundles_off_for_folder = true;
        m_run.progress.debug(
            progress_texts::bigger_than_announced(decode_imap_utf7(m_folder.server_name), received, announced));
    }
    state.body_cache.merge(*bodies);
    if (m_run.format == export_files::ExportFormat::mbox && state.envelopes_in_bundles) {
        auto envelopes = fetch_envelopes_bundle(connection.session, bundle_uids_fetched(planned, state.body_cache));
        if (envelopes.ok()) {
            state.envelope_map.merge(*envelopes);
        } else {
            state.envelopes_in_bundles = false;
            return handle_fetch_error(
                connection, m_folder.server_name, "the envelopes of messages", envelopes.error(), m_run.progress);
        }
    }
    return {};
}

} // namespace

std::uint64_t ExportRun::elapsed_seconds() const
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - clock_start).count());
}

Result<FolderEnd> download_folder_messages(const FolderDownload& folder, ExportRun& run)
{
    return FolderWalk(folder, run).run();
}

Result<void> check_backup_free_space(const std::filesystem::path& export_folder)
{
    auto free = disk::free_space_bytes(export_folder);
    if (free && *free < min_free_bytes)
        return Error(disk::disk_full_error(export_folder));
    return {};
}

bool end_if_stopped(ExportRun& run)
{
    if (!run.stop.load())
        return false;
    std::ignore = imap_client::imap_logout(run.connection.session);
    write_manifest_ignoring_result(run.manifest, run.export_folder);
    run.progress.log(progress_texts::stopped(run.saved.messages, run.saved.bytes));
    return true;
}

Error abort_with_manifest(SourceConnection& connection, export_files::ExportManifest& manifest,
    const std::filesystem::path& export_folder, Error error)
{
    std::ignore = imap_client::imap_logout(connection.session);
    write_manifest_ignoring_result(manifest, export_folder);
    return error;
}

void write_manifest_ignoring_result(export_files::ExportManifest& manifest, const std::filesystem::path& export_folder)
{
    export_files::compute_manifest_hash(manifest);
    std::ignore = export_files::write_manifest(manifest, export_folder);
}

} // namespace qb::local_export
