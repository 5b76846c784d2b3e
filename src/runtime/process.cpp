#include "runtime/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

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

bool is_executable_file(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The file execvp(3) would run: a name holding "/" as it is, else the first
// executable file of that name in the directories of PATH (glibc's default
// list when PATH is not set).
Result<std::string> find_program(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string_view directories = path ? path : "/bin:/usr/bin";
    for (std::size_t start = 0; start <= directories.size();) {
        auto end = std::min(directories.find(':', start), directories.size());
        auto directory = directories.substr(start, end - start);
        auto candidate = std::string(directory.empty() ? "." : directory) + "/" + name;
        if (is_executable_file(candidate))
            return candidate;
        start = end + 1;
    }
    return errno_error("spawn " + name, ENOENT);
}

// What a forked child does before exec, prepared by the parent: after
// fork(2) in a threaded process only async-signal-safe calls may follow, so
// the child allocates nothing and touches no lock.
struct ExecPlan {
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    std::array<int, 3> streams { -1, -1, -1 }; // put on 0, 1, 2; -1 leaves ours
    bool end_with_parent = false;
    pid_t parent = 0;
    int report_fd = -1; // close-on-exec; receives errno when the child cannot start
};

[[noreturn]] void fail_in_child(const ExecPlan& plan, int error)
{
    (void)!::write(plan.report_fd, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void exec_in_child(const ExecPlan& plan)
{
    if (plan.end_with_parent) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            fail_in_child(plan, errno);
        // A parent that died before the call above sends no signal.
        if (::getppid() != plan.parent)
            ::_exit(127);
    }
    for (int target = 0; target < 3; ++target) {
        if (plan.streams[target] >= 0 && ::dup2(plan.streams[target], target) < 0)
            fail_in_child(plan, errno);
    }
    // Only the three standard streams reach the program: descriptors that
    // some library opened without close-on-exec (the database, sockets, the
    // web process's pipes) close at exec, like the report pipe.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        fail_in_child(plan, errno);
    // The program starts with default signal handling even though we ignore SIGPIPE.
    struct sigaction default_action { };
    default_action.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.program, plan.argv, plan.envp);
    fail_in_child(plan, errno);
}

// Every child is forked on this one thread, which lives as long as the
// process: the parent-death signal fires when the thread that forked the
// child ends, not the process (prctl(2), PR_SET_PDEATHSIG), and the pools'
// threads end when idle.
class ForkThread {
public:
    static ForkThread& instance()
    {
        static ForkThread& thread = *new ForkThread; // never destroyed, like the pools
        return thread;
    }

    // The child's pid, or the errno of a failed fork.
    Result<pid_t> fork_exec(const ExecPlan& plan)
    {
        Request request { &plan };
        std::unique_lock lock(m_mutex);
        m_requests.push_back(&request);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return request.done; });
        if (request.pid < 0)
            return errno_error("fork", request.error);
        return request.pid;
    }

private:
    struct Request {
        const ExecPlan* plan;
        pid_t pid = -1;
        int error = 0;
        bool done = false;
    };

    ForkThread()
    {
        std::thread([this] { serve(); }).detach();
    }

    void serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_requests.empty(); });
            Request& request = *m_requests.front();
            m_requests.pop_front();
            request.pid = ::fork();
            if (request.pid == 0)
                exec_in_child(*request.plan);
            request.error = errno;
            request.done = true;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Request*> m_requests;
};

// Opens what one standard stream of the child reads or writes; `parent_end`
// receives our side of a pipe. An invalid result leaves the stream as ours.
Result<UniqueFd> plan_stream(int target, Stdio mode, UniqueFd& parent_end)
{
    switch (mode) {
    case Stdio::inherit:
        return UniqueFd();
    case Stdio::null: {
        UniqueFd null(::open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
        if (!null.valid())
            return errno_error("open /dev/null", errno);
        return null;
    }
    case Stdio::pipe: {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return errno_error("pipe", errno);
        bool child_reads = target == 0;
        parent_end.reset(child_reads ? ends[1] : ends[0]);
        return UniqueFd(child_reads ? ends[0] : ends[1]);
    }
    }
    return UniqueFd();
}

// Waits for the child's exec: the report pipe closes without a word when
// it succeeded, and carries the errno when it failed.
std::optional<int> exec_failure(const UniqueFd& report)
{
    int error = 0;
    ssize_t got;
    while ((got = ::read(report.get(), &error, sizeof error)) < 0 && errno == EINTR) { }
    if (got == static_cast<ssize_t>(sizeof error))
        return error;
    return std::nullopt;
}

} // namespace

Result<Child> Child::spawn(const ProcessOptions& options)
{
    if (options.argv.empty())
        return Error("spawn: no program given");
    auto program = QB_TRY(find_program(options.argv[0]));

    Child child;
    std::array<UniqueFd, 3> child_ends;
    std::array<UniqueFd*, 3> parent_ends { &child.m_stdin, &child.m_stdout, &child.m_stderr };
    std::array<Stdio, 3> modes { options.stdin_mode, options.stdout_mode, options.stderr_mode };
    for (int target = 0; target < 3; ++target)
        child_ends[target] = QB_TRY(plan_stream(target, modes[target], *parent_ends[target]));
    int report_ends[2];
    if (::pipe2(report_ends, O_CLOEXEC) != 0)
        return errno_error("pipe", errno);
    UniqueFd report(report_ends[0]);
    UniqueFd report_write(report_ends[1]);

    auto arguments = options.argv;
    auto environment = child_environment(options);
    auto argv = pointers_to(arguments);
    auto envp = pointers_to(environment);
    ExecPlan plan;
    plan.program = program.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();
    for (int target = 0; target < 3; ++target)
        plan.streams[target] = child_ends[target].get();
    plan.end_with_parent = options.end_with_parent;
    plan.parent = ::getpid();
    plan.report_fd = report_write.get();

    auto pid = ForkThread::instance().fork_exec(plan);
    if (!pid.ok())
        return pid.error();
    child.m_pid = *pid;
    report_write.reset();
    if (auto error = exec_failure(report)) {
        int status;
        while (::waitpid(child.m_pid, &status, 0) < 0 && errno == EINTR) { }
        child.m_reaped = true;
        return errno_error("spawn " + options.argv[0], *error);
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
