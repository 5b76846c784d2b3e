/*
 * Drives a mail server through the helper script dovecot.py, run once for each action. start()
 * keeps the ports, passwords and tokens from the JSON the script prints; seed(), set_uidvalidity()
 * and stop() name the server again by its root folder. m_running says whether this object still
 * has a server to stop, and a move hands that duty over.
 */
#include "support/mail/dovecot.h"

#include "runtime/process.h"
#include "support/wait.h"
#include "util/file_io.h"
#include "util/json.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <utility>

namespace qb::test {

namespace {

// A seeded mailbox's manifest takes about 200 bytes a message: 100,000
// messages outgrow the usual 16 MiB cut of captured output.
constexpr std::size_t tool_output_limit = std::size_t { 1 } << 30;

// Needs at least one argument, as the first names the action: a failed stop reads "dovecot.py stop
// failed: " and then the script's error output.
Error tool_error(const std::vector<std::string>& arguments, const runtime::CapturedOutput& output)
{
    std::string text = "dovecot.py " + arguments.front() + " failed";
    if (!output.err.empty())
        text += ": " + output.err;
    return Error(std::move(text));
}

} // namespace

std::filesystem::path mail_python()
{
    // Debian's interpreter: it starts in a tenth of the time of a shim on PATH.
    return "/usr/bin/python3";
}

std::filesystem::path mail_helper(const std::string& script_name)
{
    return std::filesystem::path(QB_MAIL_HELPER_DIR) / script_name;
}

std::vector<MailUser> Dovecot::default_users()
{
    return { { "alice", "alice-secret" }, { "bob", "bob-secret" } };
}

Result<Dovecot> Dovecot::start(const std::vector<MailUser>& users)
{
    Dovecot server;
    server.m_root = std::make_unique<ScratchDir>();
    std::vector<std::string> arguments { "start", "--root", server.m_root->path().string(), "--owner-pid",
        std::to_string(::getpid()) };
    for (const auto& user : users)
        arguments.push_back("--user=" + user.name + ":" + user.password);
    auto output = QB_TRY(server.run_tool(std::move(arguments)));
    // Set before the answer is parsed: if a later step returns an error, the destructor of
    // `server` still stops the process that was started.
    server.m_running = true;
    auto description = QB_TRY(parse_json(output));
    try {
        server.m_host = description.at("host").get<std::string>();
        server.m_port = description.at("imap_port").get<std::uint16_t>();
        server.m_tls_port = description.at("imaps_port").get<std::uint16_t>();
        server.m_wrong_name_port = description.at("starttls_wrong_name_port").get<std::uint16_t>();
        server.m_wrong_name_tls_port = description.at("imaps_wrong_name_port").get<std::uint16_t>();
        server.m_ca_file = description.at("ca_cert").get<std::string>();
        for (const auto& [name, info] : description.at("users").items())
            server.m_passwords[name] = info.at("password").get<std::string>();
        // The script maps token to user; the map is turned round here so that token() can look up
        // by user name.
        for (const auto& [token, name] : description.at("tokens").items())
            server.m_tokens[name.get<std::string>()] = token;
    } catch (const Json::exception& error) {
        return Error(std::string("unreadable description of the test Dovecot: ") + error.what());
    }
    return server;
}

// The members start from their defaults, with m_running false, so the stop() inside the assignment
// has nothing to do here.
Dovecot::Dovecot(Dovecot&& other) noexcept
{
    *this = std::move(other);
}

Dovecot& Dovecot::operator=(Dovecot&& other) noexcept
{
    // The server held so far is stopped first, while m_root still names its folder; replacing
    // m_root deletes that folder. The exchange leaves `other` not running, so its destructor does
    // not stop the server that moved here. A self-move must do nothing, or it would stop its own
    // server.
    if (this != &other) {
        (void)stop();
        m_root = std::move(other.m_root);
        m_running = std::exchange(other.m_running, false);
        m_host = std::move(other.m_host);
        m_port = other.m_port;
        m_tls_port = other.m_tls_port;
        m_wrong_name_port = other.m_wrong_name_port;
        m_wrong_name_tls_port = other.m_wrong_name_tls_port;
        m_ca_file = std::move(other.m_ca_file);
        m_passwords = std::move(other.m_passwords);
        m_tokens = std::move(other.m_tokens);
    }
    return *this;
}

Dovecot::~Dovecot()
{
    (void)stop();
}

// Needs an object that was not moved from, since the move takes m_root away.
std::filesystem::path Dovecot::log_dir() const
{
    return m_root->path() / "log";
}

std::string Dovecot::password(const std::string& user) const
{
    auto found = m_passwords.find(user);
    return found == m_passwords.end() ? std::string() : found->second;
}

std::string Dovecot::token(const std::string& user) const
{
    auto found = m_tokens.find(user);
    return found == m_tokens.end() ? std::string() : found->second;
}

// The spec travels in a file under the root, and each call overwrites the same file, so two calls
// on one server must not overlap.
Result<Manifest> Dovecot::seed(const std::string& user, const MailboxSpec& spec) const
{
    auto spec_file = m_root->path() / "seed-spec.json";
    QB_TRY(write_file_all(spec_file, to_json_text(mailbox_spec_to_json(spec))));
    auto output
        = QB_TRY(run_tool({ "seed", "--root", m_root->path().string(), "--user", user, "--spec", spec_file.string() }));
    return read_manifest(QB_TRY(parse_json(output)));
}

Result<void> Dovecot::set_uidvalidity(const std::string& user, const std::string& folder, std::uint32_t value) const
{
    QB_TRY(run_tool({ "set-uidvalidity", "--root", m_root->path().string(), "--user", user, "--folder", folder,
        "--value", std::to_string(value) }));
    return ok();
}

Result<void> Dovecot::stop()
{
    if (!m_running)
        return ok();
    // Cleared before the script runs, so a failed stop is reported once and not tried again by the
    // destructor; a second call returns ok.
    m_running = false;
    QB_TRY(run_tool({ "stop", "--root", m_root->path().string() }));
    return ok();
}

// Waits at most wait_limit. A non-zero exit becomes an error with the captured error output;
// otherwise the result is the script's standard output.
Result<std::string> Dovecot::run_tool(std::vector<std::string> arguments) const
{
    runtime::ProcessOptions options;
    options.argv = { mail_python().string(), mail_helper("dovecot.py").string() };
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    auto output = QB_TRY(runtime::run_capture(std::move(options), wait_limit, tool_output_limit));
    if (!output.status.success())
        return tool_error(arguments, output);
    return std::move(output.out);
}

Dovecot* shared_dovecot()
{
    // The result is kept even when it is an error, so a failed start is not repeated for every
    // test.
    static Result<Dovecot> server = Dovecot::start();
    if (!server.ok()) {
        ADD_FAILURE() << "the test Dovecot did not start: " << server.error().message;
        return nullptr;
    }
    return &*server;
}

} // namespace qb::test
