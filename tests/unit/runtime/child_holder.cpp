// Holds one child started to end with its parent, for the test that kills
// this process: `child_holder PROGRAM [ARGUMENT...]` starts the program from
// a thread that ends at once, prints the child's pid and waits to be killed.
#include "runtime/process.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <thread>

int main(int argc, char** argv)
{
    qb::runtime::ProcessOptions options;
    options.argv.assign(argv + 1, argv + argc);
    options.stdout_mode = qb::runtime::Stdio::null;
    options.stderr_mode = qb::runtime::Stdio::null;
    options.end_with_parent = true;
    std::optional<qb::runtime::Child> child;
    std::thread([&] {
        auto started = qb::runtime::Child::spawn(options);
        if (started.ok())
            child.emplace(std::move(started).value());
    }).join();
    if (!child)
        return 1;
    std::printf("%d\n", static_cast<int>(child->pid()));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
