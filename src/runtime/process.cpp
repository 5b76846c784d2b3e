#include "runtime/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace qb::runtime {

namespace {

std::vector<std::string> child_environment(const ProcessOptions& options)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        auto name = text.substr(0, text.find('='));
        auto named = [&](const std::string& other) { return name == other; };
        if (std::ranges::any_of(options.unset_env, named))
            continue;
        if (std::ranges::any_of(options.set_env, [&](const auto& pair) { return name == pair.first; }))
            continue;
        entries.emplace_back(text);
    }
    for (const auto& [name, value] : options.set_env)
        entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

ExitStatus decode_status(int status)
{
    if (WIFEXITED(status))
        return { WEXITSTATUS(status), 0 };
    return { -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0 };
}

// Sets up one standard stream of the child; `parent_end` receives our side of a pipe.
Result<void> plan_stream(posix_spawn_file_actions_t& actions, int target, Stdio mode, UniqueFd& parent_end,
    std::vector<UniqueFd>& child_ends)
{
    switch (mode) {
    case Stdio::inherit:
        return {};
    case Stdio::null:
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
        return {};
    case Stdio::pipe: {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return errno_error("pipe", errno);
        bool child_reads = target == 0;
        parent_end.reset(child_reads ? ends[1] : ends[0]);
        child_ends.emplace_back(child_reads ? ends[0] : ends[1]);
        posix_spawn_file_actions_adddup2(&actions, child_ends.back().get(), target);
        return {};
    }
    }
    return {};
}

} // namespace

Result<Child> Child::spawn(const ProcessOptions& options)
{
    if (options.argv.empty())
        return Error("spawn: no program given");

    Child child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::vector<UniqueFd> child_ends;
    auto planned = plan_stream(actions, 0, options.stdin_mode, child.m_stdin, child_ends);
    if (planned.ok())
        planned = plan_stream(actions, 1, options.stdout_mode, child.m_stdout, child_ends);
    if (planned.ok())
        planned = plan_stream(actions, 2, options.stderr_mode, child.m_stderr, child_ends);
    if (!planned.ok()) {
        posix_spawn_file_actions_destroy(&actions);
        return planned.error();
    }

    // The child inherits only its three standard streams: descriptors that
    // some library opened without close-on-exec (the database, sockets, the
    // web process's pipes) are closed in it before the program starts.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The child starts with default signal handling even though we ignore SIGPIPE.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    auto arguments = options.argv;
    auto environment = child_environment(options);
    auto argv = pointers_to(arguments);
    auto envp = pointers_to(environment);
    int status = ::posix_spawnp(&child.m_pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) {
        child.m_pid = -1;
        return errno_error("spawn " + options.argv[0], status);
    }
    return child;
}

Child::Child(Child&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_reaped(other.m_reaped)
    , m_stdin(std::move(other.m_stdin))
    , m_stdout(std::move(other.m_stdout))
    , m_stderr(std::move(other.m_stderr))
{
}

Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        kill_and_reap();
        m_pid = std::exchange(other.m_pid, -1);
        m_reaped = other.m_reaped;
        m_stdin = std::move(other.m_stdin);
        m_stdout = std::move(other.m_stdout);
        m_stderr = std::move(other.m_stderr);
    }
    return *this;
}

Child::~Child()
{
    kill_and_reap();
}

void Child::kill_and_reap()
{
    if (m_pid <= 0 || m_reaped)
        return;
    ::kill(m_pid, SIGKILL);
    int status;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    m_reaped = true;
}

Result<void> Child::kill()
{
    if (m_pid <= 0 || m_reaped)
        return Error("kill: process already ended", ESRCH);
    if (::kill(m_pid, SIGKILL) != 0)
        return errno_error("kill", errno);
    return {};
}

Result<ExitStatus> Child::wait()
{
    if (m_pid <= 0 || m_reaped)
        return Error("wait: process already reaped", ECHILD);
    int status;
    pid_t done;
    while ((done = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) { }
    if (done < 0)
        return errno_error("wait", errno);
    m_reaped = true;
    return decode_status(status);
}

std::optional<ExitStatus> Child::try_wait()
{
    if (m_pid <= 0 || m_reaped)
        return std::nullopt;
    int status;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
        return std::nullopt;
    m_reaped = true;
    return decode_status(status);
}

Result<CapturedOutput> run_capture(ProcessOptions options, std::chrono::milliseconds timeout, std::size_t max_output)
{
    options.stdout_mode = Stdio::pipe;
    options.stderr_mode = Stdio::pipe;
    auto child = QB_TRY(Child::spawn(options));
    std::array<UniqueFd, 2> streams { child.take_stdout(), child.take_stderr() };
    CapturedOutput captured;
    std::array<std::string*, 2> sinks { &captured.out, &captured.err };

    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<char, 65536> buffer;
    while (streams[0].valid() || streams[1].valid()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return Error("run " + options.argv[0] + ": timed out", ETIMEDOUT); // ~Child kills it
        std::array<pollfd, 2> waiting {};
        for (std::size_t i = 0; i < 2; ++i)
            waiting[i] = { streams[i].valid() ? streams[i].get() : -1, POLLIN, 0 };
        int ready = ::poll(waiting.data(), waiting.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return errno_error("poll", errno);
        for (std::size_t i = 0; i < 2; ++i) {
            if (waiting[i].fd < 0 || waiting[i].revents == 0)
                continue;
            ssize_t got = ::read(streams[i].get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                streams[i].reset();
                continue;
            }
            auto room = max_output - std::min(max_output, sinks[i]->size());
            sinks[i]->append(buffer.data(), std::min(room, static_cast<std::size_t>(got)));
        }
    }
    captured.status = QB_TRY(child.wait());
    return captured;
}

} // namespace qb::runtime
