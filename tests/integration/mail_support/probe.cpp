/*
 * Runs the Python probe as a new process for each request and turns every outcome into JSON. A
 * probe that does not start, exits with a failure or prints something unreadable gives an `error`
 * object, so callers look at the answer alone.
 */
#include "probe.h"

#include "runtime/process.h"
#include "support/wait.h"
#include "util/imap_utf7.h"

#include <regex>

namespace qb::test {

Json run_probe(std::vector<std::string> arguments)
{
    runtime::ProcessOptions options;
    options.argv = { mail_python().string(), QB_SOURCE_DIR "/tests/integration/mail_support/imap_probe.py" };
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    auto run = runtime::run_capture(std::move(options), wait_limit);
    // A probe that ran and failed is described by its stderr, one that could not be run by the
    // runner's own error.
    if (!run.ok() || !run->status.success())
        return { { "error", run.ok() ? run->err : run.error().message } };
    auto json = parse_json(run->out);
    return json.ok() ? *json : Json { { "error", run->out } };
}

Json probe_as(const Dovecot& server, const std::string& user, std::vector<std::string> arguments)
{
    // The connection options go last, because the probe expects its command first.
    arguments.insert(arguments.end(),
        { "--port", std::to_string(server.port()), "--user", user, "--password", server.password(user) });
    return run_probe(std::move(arguments));
}

std::map<std::string, std::string> wire_names(const Dovecot& server, const std::string& user)
{
    // `(\HasNoChildren) "/" "Entw&APw-rfe"` yields Entw&APw-rfe, stored under Entwürfe; the quotes
    // are optional. Lines of another shape are skipped.
    static const std::regex line(R"re(^\([^)]*\) "/" "?([^"]*)"?$)re");
    std::map<std::string, std::string> names;
    for (const auto& entry : probe_as(server, user, { "list" }).value("folders", Json::array())) {
        std::smatch match;
        std::string text = entry.get<std::string>();
        if (std::regex_match(text, match, line))
            names[decode_imap_utf7(match[1].str())] = match[1].str();
    }
    return names;
}

} // namespace qb::test
