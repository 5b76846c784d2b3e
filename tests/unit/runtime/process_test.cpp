#include "runtime/process.h"

#include <gtest/gtest.h>

#include <signal.h>

using namespace qb;
using namespace std::chrono_literals;

TEST(Process, ArgumentsAreNeverShellSyntax)
{
    runtime::ProcessOptions options;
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
    EXPECT_FALSE(child->kill().ok());
}
