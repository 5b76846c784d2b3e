#pragma once

#include "util/result.h"
#include "util/unique_fd.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qb::runtime {

enum class Stdio { null, pipe, inherit };

// A program started directly (never through a shell), so no argument is ever
// read as shell syntax. argv[0] without a "/" is looked up on PATH.
struct ProcessOptions {
    std::vector<std::string> argv;
    std::vector<std::string> unset_env;
    std::vector<std::pair<std::string, std::string>> set_env;
    Stdio stdin_mode = Stdio::null;
    Stdio stdout_mode = Stdio::pipe;
    Stdio stderr_mode = Stdio::pipe;
    // The child is killed when this process ends, however it ends (kill -9
    // included): for a helper whose work means nothing without us.
    bool end_with_parent = false;
};

struct ExitStatus {
    int code = -1; // exit code, or -1 when a signal ended the process
    int signal = 0; // the signal, or 0
    bool success() const { return code == 0; }
};

// A running child process. Destroying a Child that has not been waited for
// kills it and reaps it, so no process outlives its owner by accident.
class Child {
public:
    static Result<Child> spawn(const ProcessOptions& options);

    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return m_pid; }
    // The read ends of piped output; empty after they were taken.
    UniqueFd take_stdout() { return std::move(m_stdout); }
    UniqueFd take_stderr() { return std::move(m_stderr); }
    UniqueFd take_stdin() { return std::move(m_stdin); }

    // SIGKILL, without waiting. Fails when the process was already reaped.
    Result<void> kill();
    Result<ExitStatus> wait();
    std::optional<ExitStatus> try_wait();

private:
    Child() = default;
    void kill_and_reap();

    pid_t m_pid = -1;
    bool m_reaped = false;
    UniqueFd m_stdin, m_stdout, m_stderr;
};

struct CapturedOutput {
    ExitStatus status;
    std::string out;
    std::string err;
};

// Runs a program to its end and collects its output (each stream cut at
// max_output bytes). A program still running after `timeout` is killed and
// the call fails with ETIMEDOUT.
Result<CapturedOutput> run_capture(
    ProcessOptions options, std::chrono::milliseconds timeout, std::size_t max_output = 16 * 1024 * 1024);

} // namespace qb::runtime
