/*
 * These tests run real programs through `run_capture` and `Child::spawn` and check what reaches
 * them (arguments, environment, descriptors) and how they end. `run_capture` covers a whole run
 * under a time limit and hands back status and output together. A spawned `Child` leaves killing
 * and waiting to the caller, so the tests that start a sleeper do both, in that order. The
 * descriptor test reads `/proc` and therefore needs Linux.
 */
#include "runtime/process.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

using namespace qb;
using namespace std::chrono_literals;

TEST(Process, ArgumentsAreNeverShellSyntax)
{
    runtime::ProcessOptions options;
    // `printf` repeats its format until the arguments run out, so each one comes back followed by
    // a bar. The output thus shows both the argument boundaries and that no text was expanded.
    options.argv = { "printf", "%s|", "$(echo no)", "a b", "; rm -rf x" };
    auto run = runtime::run_capture(options, 10s);
    ASSERT_TRUE(run.ok()) << run.error().message;
    EXPECT_TRUE(run->status.success());
    EXPECT_EQ(run->out, "$(echo no)|a b|; rm -rf x|");
}

TEST(Process, EnvironmentIsAdjustedOnlyAsAsked)
{
    ::setenv("QB_TEST_REMOVED", "gone", 1);
    ::setenv("QB_TEST_KEPT", "kept", 1);
    runtime::ProcessOptions options;
    // `${NAME-unset}` prints "unset" only if the variable does not exist; one that was merely
    // blanked would print nothing.
    options.argv = { "sh", "-c", "echo \"${QB_TEST_REMOVED-unset} $QB_TEST_KEPT $QB_TEST_ADDED\"" };
    options.unset_env = { "QB_TEST_REMOVED" };
    options.set_env = { { "QB_TEST_ADDED", "new" } };
    auto run = runtime::run_capture(options, 10s);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->out, "unset kept new\n");
}

TEST(Process, TimeoutKillsTheProgramAndMissingProgramFails)
{
    runtime::ProcessOptions sleeper;
    sleeper.argv = { "sleep", "30" };
    auto slow = runtime::run_capture(sleeper, 100ms);
    ASSERT_FALSE(slow.ok());
    EXPECT_EQ(slow.error().sys_errno, ETIMEDOUT);

    runtime::ProcessOptions missing;
    missing.argv = { "/nonexistent/program" };
    EXPECT_FALSE(runtime::Child::spawn(missing).ok());
}

TEST(Process, KillEndsTheChildWithSigkill)
{
    runtime::ProcessOptions sleeper;
    sleeper.argv = { "sleep", "30" };
    auto child = runtime::Child::spawn(sleeper);
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(child->kill().ok());
    auto status = child->wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->signal, SIGKILL);
    // Once `wait` has collected the child, its pid may belong to another process, so a second kill
    // must fail rather than send a signal.
    EXPECT_FALSE(child->kill().ok());
}

// Descriptors opened without close-on-exec (as some libraries open them)
// must not reach a child, whatever its stream modes.
TEST(Process, ChildrenInheritOnlyTheirStandardStreams)
{
    int file = ::open("/dev/null", O_RDONLY);
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    int pipe_ends[2] = { -1, -1 };
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(socket, 0);
    for (auto mode : { runtime::Stdio::null, runtime::Stdio::pipe, runtime::Stdio::inherit }) {
        runtime::ProcessOptions sleeper;
        sleeper.argv = { "sleep", "30" };
        sleeper.stdin_mode = mode;
        sleeper.stdout_mode = mode;
        sleeper.stderr_mode = mode;
        auto child = runtime::Child::spawn(sleeper);
        ASSERT_TRUE(child.ok());
        // The program's loader opens its libraries for a moment while it
        // starts; an inherited descriptor stays for good.
        const std::set<std::string> standard { "0", "1", "2" };
        std::set<std::string> open;
        (void)test::eventually([&] {
            // Each look starts from an empty set; otherwise descriptors the loader has since
            // closed would stay in it.
            open.clear();
            for (const auto& entry :
                std::filesystem::directory_iterator("/proc/" + std::to_string(child->pid()) + "/fd"))
                open.insert(entry.path().filename().string());
            return open == standard;
        });
        // The result of `eventually` is dropped because this comparison also prints the last set
        // seen.
        EXPECT_EQ(open, standard);
        ASSERT_TRUE(child->kill().ok());
        (void)child->wait();
    }
    for (int fd : { file, socket, pipe_ends[0], pipe_ends[1] })
        ::close(fd);
}
