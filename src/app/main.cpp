// The process entry: assembles the application on the GTK backend and runs
// it until it exits.
#include "app/dispatcher.h"
#include "app/run_events.h"
#include "app/services.h"
#include "app/startup.h"
#include "framework/gtk/gtk_backend.h"
#include "keychain/libsecret_key_store.h"
#include "util/app_dirs.h"

#include <csignal>
#include <string_view>

using namespace qb;

namespace {

// Lets WebKitWebDriver drive the windows; builds for testing only.
bool automation_requested(const std::vector<std::string>& argv)
{
#ifdef QB_TEST_BUILD
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] == "--automation")
            return true;
    }
#else
    (void)argv;
#endif
    return false;
}

int run(std::vector<std::string> argv)
{
    framework::gtk::GtkBackendOptions options;
    options.argv = argv;
    options.automation = automation_requested(argv);
    options.website_data_dir = app_data_dir() / "webkit";
    options.window_state_dir = app_data_dir();

    app::AppState state;
    app::OpenedFiles opened;
    explorer::ExplorerState explorer;
    keychain::VaultState vault(app_data_dir(), keychain::make_libsecret_key_store());
    std::unique_ptr<app::Services> services;

    framework::Application::Handlers handlers;
    handlers.window_event
        = [&](framework::Application&, framework::WindowEvent& event) { app::on_window_event(*services, event); };
    handlers.setup = [&](framework::Application&) { return app::setup(*services, argv); };
    handlers.invoke
        = [&](framework::Application&, framework::CommandCall& call) { return app::invoke_handler(*services, call); };
    handlers.run_event
        = [&](framework::Application&, framework::RunEvent event) { app::on_run_event(*services, event); };
    framework::Application application(framework::gtk::make_gtk_backend(std::move(options)), std::move(handlers));
    services = std::make_unique<app::Services>(app::Services { application, state, opened, explorer, vault });
    return application.run();
}

} // namespace

int main(int argc, char** argv)
{
    // A peer that closes its socket must give an error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    return run(std::vector<std::string>(argv, argv + argc));
}
