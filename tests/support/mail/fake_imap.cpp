/*
 * Starts fake_imap.py on a script written to a scratch folder and learns its port, CA file and log
 * path from the first line it prints. start() returns after that line, so a client can connect at
 * once. commands() reads the log file afresh on each call.
 */
#include "support/mail/fake_imap.h"

#include "support/mail/dovecot.h"
#include "support/wait.h"
#include "util/file_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>

namespace qb::test {

namespace {

// The first line the server prints: its port, once it listens.
Result<std::string> read_first_line(int fd)
{
    std::string line;
    char byte = 0;
    while (true) {
        pollfd ready { fd, POLLIN, 0 };
        // The limit holds for each byte, not for the whole line. A result of 0 means that it ran
        // out.
        int polled = ::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(wait_limit).count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return Error("the fake IMAP server did not report its port");
        ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes mean the pipe was closed, so the process ended or gave up its output before
        // the newline.
        if (got <= 0)
            return Error("the fake IMAP server ended before it reported its port");
        if (byte == '\n')
            return line;
        line += byte;
    }
}

} // namespace

Result<FakeImap> FakeImap::start(const Json& script)
{
    FakeImap server;
    server.m_dir = std::make_unique<ScratchDir>();
    auto script_file = server.m_dir->path() / "script.json";
    QB_TRY(write_file_all(script_file, to_json_text(script)));
    runtime::ProcessOptions options;
    options.argv = { mail_python().string(), mail_helper("fake_imap.py").string(), "--script", script_file.string(),
        "--dir", server.m_dir->path().string() };
    // The server's own error messages appear in the test's output.
    options.stderr_mode = runtime::Stdio::inherit;
    // m_process is declared after m_dir, so the process is ended before its folder is removed,
    // also on the error returns below.
    server.m_process = QB_TRY(runtime::Child::spawn(options));
    auto output = server.m_process->take_stdout();
    auto first_line = QB_TRY(read_first_line(output.get()));
    auto description = QB_TRY(parse_json(first_line));
    try {
        server.m_port = description.at("port").get<std::uint16_t>();
        server.m_ca_file = description.at("ca_cert").get<std::string>();
        server.m_log = description.at("log").get<std::string>();
    } catch (const Json::exception& error) {
        return Error(std::string("unreadable answer of the fake IMAP server: ") + error.what());
    }
    return server;
}

// A log that cannot be read gives an empty list. Lines that do not parse as JSON are skipped, such
// as one the server has only half written, so a test waiting for a command can call this
// repeatedly.
std::vector<std::string> FakeImap::commands() const
{
    std::vector<std::string> lines;
    auto text = read_file(m_log);
    if (!text.ok())
        return lines;
    std::istringstream stream(*text);
    for (std::string line; std::getline(stream, line);) {
        auto entry = parse_json(line);
        if (entry.ok())
            lines.push_back(entry->value("line", ""));
    }
    return lines;
}

} // namespace qb::test
