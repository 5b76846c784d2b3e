// A child started to end with its parent: it outlives the pool thread that
// started it, and it does not outlive the process, however that ends.
#include "runtime/process.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

using namespace qb;
using namespace std::chrono_literals;

namespace {

// A process's start time (field 22 of /proc/<pid>/stat), so that a reused
// pid is not taken for the same process; none once it is gone or a zombie.
std::optional<std::string> running_since(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return std::nullopt;
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field, state, start;
    fields >> state;
    for (int i = 4; i <= 22 && fields >> field; ++i)
        start = field;
    if (state == "Z" || state == "X")
        return std::nullopt;
    return start;
}

std::string read_to_end(int fd)
{
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    return text;
}

} // namespace

// The parent-death signal follows the thread that forked the child; pool
// threads end when idle, which must not end the child.
TEST(ChildLifetime, OutlivesTheThreadThatStartedIt)
{
    ::signal(SIGPIPE, SIG_IGN); // as the application does
    runtime::ProcessOptions echo;
    echo.argv = { "sh", "-c", "read line; echo \"$line\"" };
    echo.stdin_mode = runtime::Stdio::pipe;
    echo.end_with_parent = true;
    std::optional<runtime::Child> child;
    pid_t starter = 0;
    std::thread([&] {
        starter = static_cast<pid_t>(::syscall(SYS_gettid));
        auto started = runtime::Child::spawn(echo);
        if (started.ok())
            child.emplace(std::move(started).value());
    }).join();
    ASSERT_TRUE(child);
    // Once the thread is gone from /proc, any signal its end sends was sent.
    auto thread_entry = "/proc/self/task/" + std::to_string(starter);
    ASSERT_TRUE(test::eventually([&] { return !std::filesystem::exists(thread_entry); }));

    auto in = child->take_stdin();
    auto out = child->take_stdout();
    ASSERT_EQ(::write(in.get(), "alive\n", 6), 6);
    in.reset();
    EXPECT_EQ(read_to_end(out.get()), "alive\n");
    auto status = child->wait();
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(status->success());
}

TEST(ChildLifetime, EndsWhenItsParentIsKilled)
{
    runtime::ProcessOptions holder;
    holder.argv = { QB_CHILD_HOLDER, "sleep", "600" };
    holder.stderr_mode = runtime::Stdio::inherit;
    auto parent = runtime::Child::spawn(holder);
    ASSERT_TRUE(parent.ok()) << parent.error().message;
    auto out = parent->take_stdout();
    std::string line;
    char letter;
    while (::read(out.get(), &letter, 1) == 1 && letter != '\n')
        line += letter;
    ASSERT_FALSE(line.empty()) << "the holder printed no pid";
    pid_t grandchild = std::stoi(line);
    auto started = running_since(grandchild);
    ASSERT_TRUE(started) << "the child did not outlive the thread that started it";

    ASSERT_TRUE(parent->kill().ok());
    ASSERT_TRUE(parent->wait().ok());
    EXPECT_TRUE(test::eventually([&] { return running_since(grandchild) != started; }))
        << "the child outlived its parent";
}
