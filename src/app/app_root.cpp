/*
 * Ties the application's state to the framework: the constructor hands over callbacks that forward
 * each event to functions working on this object, and run drives the event loop, then winds the
 * background tasks down. The callbacks hold this, so the object must stay in place while the
 * framework can call them.
 */
#include "app/app_root.h"

#include "app/capabilities.h"
#include "app/dispatcher.h"
#include "app/navigation.h"
#include "app/path_commands.h"
#include "app/run_events.h"
#include "app/startup.h"

namespace qb::app {

// Members are initialised in declaration order, so temporary_notes must be declared before vault,
// which moves data_dir away.
AppRoot::AppRoot(std::unique_ptr<framework::Backend> backend, std::filesystem::path data_dir,
    std::unique_ptr<keychain::KeyStore> key_store, std::vector<std::string> arguments)
    : temporary_notes(data_dir / "temporary-notes")
    , vault(std::move(data_dir), std::move(key_store))
    , argv(std::move(arguments))
    , app(std::move(backend), handlers(), window_capabilities())
{
}

framework::Application::Handlers AppRoot::handlers()
{
    // Called while app is still being constructed, so this may only store callbacks, not use app.
    framework::Application::Handlers handlers;
    handlers.setup = [this](framework::Application& application) -> Result<void> {
        QB_TRY(setup(*this, argv));
        // Read when set-up runs, so after_setup can be assigned after construction; it is skipped
        // if setup fails.
        return after_setup ? after_setup(application) : Result<void>();
    };
    handlers.invoke
        = [this](framework::Application&, framework::CommandCall& call) { return invoke_handler(*this, call); };
    handlers.window_event
        = [this](framework::Application&, framework::WindowEvent& event) { on_window_event(*this, event); };
    handlers.run_event = [this](framework::Application&, framework::RunEvent event) { on_run_event(*this, event); };
    handlers.open_url = [](const std::string& url) { return open_link(url); };
    handlers.open_path = [](const std::string& path) -> Result<void> {
        QB_TRY(open_folder(path));
        return {};
    };
    return handlers;
}

int AppRoot::run(std::chrono::milliseconds wind_down)
{
    int code = app.run();
    // The exit event already asked for the stop; tasks that were in a
    // command when the loop ended answer into closed windows.
    tasks.request_stop();
    m_settled = tasks.wait_idle(wind_down);
    return code;
}

} // namespace qb::app
