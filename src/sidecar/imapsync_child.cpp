/*
 * Finds an imapsync to run, starts it with the passwords in its environment and merges its two
 * output pipes into one stream of text lines. Two reader jobs on the tasks pool share one
 * OutputSender, and the channel closes when the last of them lets go of it. Dropping OutputLines
 * closes the channel from the receiving side, while the readers go on emptying the pipes. The
 * child comes back beside the lines and belongs in the job state, where a stop can reach it.
 */
#include "sidecar/imapsync_child.h"

#include "runtime/thread_pool.h"
#include "sidecar/imapsync_args.h"
#include "sidecar/tool_bundle.h"
#include "util/os_error.h"
#include "util/utf8.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace qb::sidecar {

namespace fs = std::filesystem;

namespace {

// Variables that would make perl load modules from elsewhere than the bundle.
constexpr std::array<std::string_view, 6> perl_variables { "PERL5LIB", "PERLLIB", "PERL5OPT", "PERL_LOCAL_LIB_ROOT",
    "PERL_MB_OPT", "PERL_MM_OPT" };

std::string path_text(const fs::path& path)
{
    return utf8::to_valid_lossy(path.string());
}

std::optional<fs::path> fallback_program()
{
    std::error_code error;
    auto executable = fs::read_symlink("/proc/self/exe", error);
    if (error || !executable.has_parent_path())
        return std::nullopt;
    auto program = executable.parent_path() / "binaries" / ("imapsync-" QB_TARGET_TRIPLE);
    struct stat info { };
    // Tests only that the path exists; if not, resolve_imapsync moves on to its last choice.
    if (::stat(program.c_str(), &info) != 0)
        return std::nullopt;
    return program;
}

std::string line_text(std::string_view prefix, std::string_view bytes)
{
    // Removes the whole line ending, so "done\r\n" becomes "done", and an empty line leaves just
    // the prefix.
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
        bytes.remove_suffix(1);
    return std::string(prefix) + utf8::to_valid_lossy(bytes);
}

} // namespace

// Tries three choices in order: the bundle, whose script runs through the bundle's own perl and is
// therefore the first base argument; a program in "binaries" beside the running executable; and
// last the bare name.
ImapsyncCommand resolve_imapsync()
{
    auto bundle = ensure_imapsync_bundle();
    if (bundle.ok())
        return { path_text(*bundle / "perl" / "bin" / "perl"), { path_text(*bundle / "imapsync") } };
    if (auto program = fallback_program())
        return { path_text(*program), {} };
    return { "imapsync", {} };
}

std::optional<std::pair<std::string, std::string>> imapsync_password_env(
    const imap_client::AccountConfig& account, std::string_view side)
{
    if (account.auth_method == "oauth2" && account.oauth_access_token)
        return std::nullopt;
    // The environment keeps the password out of the argument list, which other users of the
    // machine can often read.
    return std::pair { "IMAPSYNC_PASSWORD" + std::string(side), account.password };
}

EnvironmentPairs sidecar_env(const imap_client::AccountConfig& source, const imap_client::AccountConfig& destination)
{
    EnvironmentPairs pairs;
    if (auto pair = imapsync_password_env(source, "1"))
        pairs.push_back(std::move(*pair));
    if (auto pair = imapsync_password_env(destination, "2"))
        pairs.push_back(std::move(*pair));
    return pairs;
}

OutputLines::OutputLines(std::shared_ptr<runtime::Channel<std::string>> channel)
    : m_channel(std::move(channel))
{
}

OutputLines::~OutputLines()
{
    // The pointer is empty once the object has been moved from, and there is then nothing to
    // close.
    if (m_channel)
        m_channel->close();
}

std::optional<std::string> OutputLines::next()
{
    return m_channel->receive();
}

OutputSender::OutputSender(std::shared_ptr<runtime::Channel<std::string>> channel)
    : m_channel(std::move(channel))
{
}

OutputSender::~OutputSender()
{
    // Runs when the last reader drops the shared sender, so one stream ending early does not cut
    // off the other.
    m_channel->close();
}

bool OutputSender::send(std::string line)
{
    return m_channel->send(std::move(line));
}

void read_output_lines(UniqueFd stream, std::string prefix, std::shared_ptr<OutputSender> sender)
{
    std::array<char, 8192> buffer {};
    std::string pending;
    // Once the receiver is gone lines are dropped, but the pipe is still
    // drained so that the child never blocks writing to it.
    auto deliver = [&](std::string_view bytes) { sender->send(line_text(prefix, bytes)); };
    for (;;) {
        ssize_t got = ::read(stream.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the stream; a read error other than EINTR ends the loop in the same
        // way.
        if (got <= 0)
            break;
        pending.append(buffer.data(), static_cast<std::size_t>(got));
        std::size_t start = 0;
        // Hands on the complete lines and keeps the rest: "ab\ncd\nef" delivers "ab" and "cd", and
        // "ef" waits for the next read.
        for (auto end = pending.find('\n', start); end != std::string::npos; end = pending.find('\n', start)) {
            deliver(std::string_view(pending).substr(start, end + 1 - start));
            start = end + 1;
        }
        pending.erase(0, start);
    }
    // A last line without a newline is still delivered.
    if (!pending.empty())
        deliver(pending);
}

Result<SpawnedImapsync> spawn_imapsync(
    const ImapsyncCommand& command, const std::vector<std::string>& args, const EnvironmentPairs& environment)
{
    runtime::ProcessOptions options;
    options.argv.push_back(command.program);
    options.argv.insert(options.argv.end(), command.base_args.begin(), command.base_args.end());
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    // Covers the base arguments as well but not the program itself, and comes before the spawn, so
    // a refused list starts no process.
    QB_TRY(check_source_safe(std::vector<std::string>(options.argv.begin() + 1, options.argv.end())));
    options.unset_env.assign(perl_variables.begin(), perl_variables.end());
    options.set_env = environment;
    options.stdin_mode = runtime::Stdio::null;
    options.stdout_mode = runtime::Stdio::pipe;
    options.stderr_mode = runtime::Stdio::pipe;
    // A synchroniser left behind by a killed program would go on copying
    // where no one can see or stop it.
    options.end_with_parent = true;
    auto child = runtime::Child::spawn(options);
    if (!child.ok())
        return Error(fmt::format("Failed to start imapsync: {}", os_error_text(child.error())));

    auto channel = std::make_shared<runtime::Channel<std::string>>(output_channel_capacity);
    // This function's own reference goes on return; from then on the two readers alone keep the
    // channel open.
    auto sender = std::make_shared<OutputSender>(channel);
    auto out = child->take_stdout();
    auto err = child->take_stderr();
    // Each pipe has its own job, because reading one to its end first could leave the child
    // blocked on the other. The descriptor sits in a shared pointer as a pool job must be
    // copyable.
    runtime::tasks().spawn([stream = std::make_shared<UniqueFd>(std::move(out)), sender]() mutable {
        read_output_lines(std::move(*stream), "", std::move(sender));
    });
    runtime::tasks().spawn([stream = std::make_shared<UniqueFd>(std::move(err)), sender]() mutable {
        read_output_lines(std::move(*stream), "[stderr] ", std::move(sender));
    });
    return SpawnedImapsync { std::move(child.value()), OutputLines(std::move(channel)) };
}

void store_sidecar_child(jobs::JobState& job, runtime::Child child)
{
    // The mutex is the one stop_job takes after setting the flag: either the stop finds this
    // child, or the flag is seen below.
    std::scoped_lock lock(job.child_mutex);
    job.child.reset();
    job.child.emplace(std::move(child));
    // A stop that came between the start and this call still ends the child.
    if (job.stop_flag->load())
        (void)job.child->kill();
}

} // namespace qb::sidecar
