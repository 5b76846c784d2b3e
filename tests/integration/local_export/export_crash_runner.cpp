// One export run as a process of its own, for the crash test to kill:
//   export_crash_runner <port> <user> <parent folder> <eml|mbox>
// with the password in QB_CRASH_PASSWORD. Exits 0 when the run succeeded.
#include "export_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("usage: export_crash_runner <port> <user> <parent folder> <eml|mbox>\n", stderr);
        return 2;
    }
    const char* password = std::getenv("QB_CRASH_PASSWORD");
    auto account = qb::test::loopback_account(
        argv[2], password ? password : "", static_cast<std::uint16_t>(std::stoul(argv[1])));
    auto run = qb::test::run_export(qb::test::export_job(account, argv[3], argv[4]));
    if (!run.outcome.ok()) {
        std::fprintf(stderr, "%s\n", run.outcome.error().message.c_str());
        return 1;
    }
    return 0;
}
