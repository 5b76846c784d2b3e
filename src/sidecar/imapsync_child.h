#pragma once

#include "imap_client/account_config.h"
#include "jobs/job_state.h"
#include "runtime/channel.h"
#include "runtime/process.h"
#include "util/result.h"
#include "util/unique_fd.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qb::sidecar {

// The program that runs imapsync: the bundle's perl with the script as its
// first argument, else a program found by name.
struct ImapsyncCommand {
    std::string program;
    std::vector<std::string> base_args;
};

// Never fails: without a usable bundle it falls back to
// "binaries/imapsync-<arch>" beside the executable, then to "imapsync" on PATH.
ImapsyncCommand resolve_imapsync();

using EnvironmentPairs = std::vector<std::pair<std::string, std::string>>;

// ("IMAPSYNC_PASSWORD<side>", password), empty passwords included; none for
// an OAuth account whose token travels in a file.
std::optional<std::pair<std::string, std::string>> imapsync_password_env(
    const imap_client::AccountConfig& account, std::string_view side);
// The pairs of the source (side 1) and the destination (side 2), in that order.
EnvironmentPairs sidecar_env(const imap_client::AccountConfig& source, const imap_client::AccountConfig& destination);

// The receiving side of a child's output: lines of standard output as they
// are, lines of standard error behind "[stderr] ". Holds at most 1024 lines,
// so a child that writes faster than the job reads is held back. Dropping it
// lets the readers discard the rest, so the child never blocks on a pipe.
class OutputLines {
public:
    explicit OutputLines(std::shared_ptr<runtime::Channel<std::string>> channel);
    OutputLines(OutputLines&&) noexcept = default;
    OutputLines& operator=(OutputLines&&) noexcept = default;
    ~OutputLines();

    // The next line; none once both streams have ended and every line was taken.
    std::optional<std::string> next();

private:
    std::shared_ptr<runtime::Channel<std::string>> m_channel;
};

constexpr std::size_t output_channel_capacity = 1024;

// The sending side shared by a child's readers; the channel closes when the
// last reader lets go of it.
class OutputSender {
public:
    explicit OutputSender(std::shared_ptr<runtime::Channel<std::string>> channel);
    OutputSender(const OutputSender&) = delete;
    OutputSender& operator=(const OutputSender&) = delete;
    ~OutputSender();

    // Waits while the channel is full; false once the receiver is gone.
    bool send(std::string line);

private:
    std::shared_ptr<runtime::Channel<std::string>> m_channel;
};

// Reads one output stream to its end, one line per line feed (a last line
// without one too), trailing CR and LF removed, invalid UTF-8 replaced.
void read_output_lines(UniqueFd stream, std::string prefix, std::shared_ptr<OutputSender> sender);

struct SpawnedImapsync {
    runtime::Child child;
    OutputLines lines;
};

// Starts the program after checking the full argument list for anything that
// could change the source; Perl's module-path variables are removed from the
// environment so the bundle's script cannot be redirected to other code.
// Failure: the source-safe text, or "Failed to start imapsync: {}".
Result<SpawnedImapsync> spawn_imapsync(
    const ImapsyncCommand& command, const std::vector<std::string>& args, const EnvironmentPairs& environment);

// Parks the child in the job (killing one parked before); when a stop was
// already requested, kills it at once.
void store_sidecar_child(jobs::JobState& job, runtime::Child child);

} // namespace qb::sidecar
