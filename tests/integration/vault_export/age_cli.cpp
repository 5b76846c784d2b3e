/*
 * Runs `age` on a pseudo-terminal, gathering what it prints and typing the passphrase at each
 * prompt until the child closes its side or the time limit passes. The child is then reaped and
 * its exit code returned with the text. Encrypting and decrypting differ only in the arguments.
 */
#include "age_cli.h"

#include "support/wait.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <vector>

namespace qb::test {

namespace {

// Answers every prompt that ends in ":" (age writes "Enter passphrase…:" and
// "Confirm passphrase:") until the child closes the terminal.
AgeCliRun run_with_terminal(const std::vector<std::string>& arguments, const std::string& passphrase)
{
    // The pointers borrow from `arguments`, which outlives the exec; `execvp` needs the closing
    // null.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int terminal = -1;
    pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return {};
    if (child == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    AgeCliRun run;
    // Text before this offset has been answered. After "Enter passphrase:" it is 17, so the next
    // search can only find a later prompt.
    std::size_t answered_up_to = 0;
    auto deadline = std::chrono::steady_clock::now() + wait_limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd waiting { terminal, POLLIN, 0 };
        // The 200 ms wait lets a silent child still meet the deadline check.
        if (::poll(&waiting, 1, 200) <= 0)
            continue;
        char buffer[512];
        ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break; // EIO once the child has closed its side
        run.terminal.append(buffer, static_cast<std::size_t>(got));
        // A prompt may arrive split over several reads, so the search covers the gathered text and
        // waits for the colon.
        auto prompt_end = run.terminal.find("passphrase", answered_up_to);
        if (prompt_end != std::string::npos && run.terminal.find(':', prompt_end) != std::string::npos) {
            answered_up_to = run.terminal.find(':', prompt_end) + 1;
            std::string line = passphrase + "\r";
            (void)!::write(terminal, line.data(), line.size());
        }
    }
    ::close(terminal);
    int status = 0;
    // Without the kill, `waitpid` would block on a child that never ends; a killed child reports
    // -1.
    if (std::chrono::steady_clock::now() >= deadline)
        ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

AgeCliRun age_decrypt(const std::filesystem::path& in, const std::filesystem::path& out, const std::string& passphrase)
{
    return run_with_terminal({ "age", "-d", "-o", out.string(), in.string() }, passphrase);
}

AgeCliRun age_encrypt(const std::filesystem::path& in, const std::filesystem::path& out, const std::string& passphrase)
{
    return run_with_terminal({ "age", "-p", "-o", out.string(), in.string() }, passphrase);
}

} // namespace qb::test
