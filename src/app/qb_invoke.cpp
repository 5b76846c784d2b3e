// qb-invoke: the application's command layer on the headless backend, for
// tests and scripts. Reads one call a line on standard input,
//   {"window": "main", "cmd": "path_exists", "args": {"path": "/"}}
// and answers each with one line, {"ok": value} or {"err": value}, in order.
// Events the application sends to a page are printed as
//   {"event": name, "target": label, "payload": value}.
// {"close": label} asks to close a window as its user would, answered {"ok": null}.
// HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR decide the folders, as for the
// application; credentials are kept in a file instead of the keyring.
// QB_INVOKE_GMAIL_HOST names a local server that is to be taken for Gmail.
#include "app/app_root.h"
#include "framework/headless/headless_backend.h"
#include "imap_client/search_criteria.h"
#include "keychain/file_key_store.h"
#include "util/app_dirs.h"

#include <csignal>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>

using namespace qb;

namespace {

std::mutex output_mutex;

void print_line(const Json& line)
{
    std::scoped_lock lock(output_mutex);
    std::cout << to_json_text(line) << '\n' << std::flush;
}

Json answer_line(const framework::Answer& answer)
{
    using Kind = framework::Answer::Kind;
    switch (answer.kind) {
    case Kind::value:
        return { { "ok", answer.value } };
    case Kind::bytes:
        return { { "ok", Json::binary_t(answer.bytes) } };
    case Kind::rejected:
        return { { "err", answer.value } };
    }
    return nullptr;
}

// Runs every line of standard input as a call, one after the other.
void read_calls(framework::HeadlessBackend& backend, framework::Application& application)
{
    for (std::string line; std::getline(std::cin, line);) {
        if (line.empty())
            continue;
        auto call = parse_json(line);
        if (!call || !call->is_object()) {
            print_line({ { "err", "a line must be a JSON object" } });
            continue;
        }
        // A user closing a window: answered at once; what follows shows as events.
        if (call->contains("close")) {
            backend.request_close(call->value("close", "main"));
            print_line({ { "ok", nullptr } });
            continue;
        }
        std::promise<framework::Answer> answered;
        backend.invoke(call->value("window", "main"), call->value("cmd", ""),
            call->contains("args") ? (*call)["args"] : Json::object(),
            [&answered](framework::Answer answer) { answered.set_value(std::move(answer)); });
        print_line(answer_line(answered.get_future().get()));
    }
    (void)application.exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (const char* gmail_host = std::getenv("QB_INVOKE_GMAIL_HOST"))
        imap_client::test_only_set_gmail_host(gmail_host);
    std::vector<std::string> args(argv, argv + argc);
    auto backend_owner = std::make_unique<framework::HeadlessBackend>(
        [](const std::string& label, const std::string& event, const Json& payload) {
            print_line({ { "event", event }, { "target", label }, { "payload", payload } });
        });
    auto& backend = *backend_owner;
    std::thread reader;

    // Never destroyed, like the program's own root.
    static auto* root = new app::AppRoot(std::move(backend_owner), app_data_dir(),
        std::make_unique<keychain::FileKeyStore>(app_data_dir() / "test-keys"), args);
    root->after_setup = [&](framework::Application& application) -> Result<void> {
        reader = std::thread([&] { read_calls(backend, application); });
        return {};
    };
    int code = root->run();
    if (reader.joinable())
        reader.join();
    return code;
}
