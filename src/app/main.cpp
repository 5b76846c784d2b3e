// The process entry: assembles the application on the GTK backend and runs
// it until it exits.
#include "app/app_root.h"
#include "framework/gtk/gtk_backend.h"
#include "keychain/libsecret_key_store.h"
#include "net/tls.h"
#include "util/app_dirs.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// "--print-to-pdf=<file>": printing writes that PDF instead of showing the
// print dialog; builds for testing only.
std::filesystem::path print_target(const std::vector<std::string>& argv)
{
#ifdef QB_TEST_BUILD
    constexpr std::string_view option = "--print-to-pdf=";
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i].starts_with(option))
            return argv[i].substr(option.size());
    }
#else
    (void)argv;
#endif
    return {};
}

// QB_TEST_DIALOG_ANSWERS: the file that answers the native dialogs in place
// of the user; builds for testing only.
std::filesystem::path dialog_answers()
{
#ifdef QB_TEST_BUILD
    if (const char* file = std::getenv("QB_TEST_DIALOG_ANSWERS"))
        return file;
#endif
    return {};
}

// The root is never destroyed: tasks may hold references to it until the
// process ends. A global, so leak checkers see it as reachable.
app::AppRoot* root = nullptr;

int run(std::vector<std::string> argv)
{
    framework::gtk::GtkBackendOptions options;
    options.argv = argv;
    options.automation = automation_requested(argv);
    options.print_to_pdf = print_target(argv);
    options.dialog_answers = dialog_answers();
    options.website_data_dir = app_data_dir() / "webkit";
    options.window_state_dir = app_data_dir();
    if (auto runtime_dir = private_temp_dir())
        options.instance_lock_dir = *runtime_dir;

    root = new app::AppRoot(framework::gtk::make_gtk_backend(std::move(options)), app_data_dir(),
        keychain::make_libsecret_key_store(), std::move(argv));
    int code = root->run();
    if (!root->settled()) {
        // A task still runs past the wind-down: end without running static
        // destructors under it.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    net::keep_tls_state_through_exit();
    // A peer that closes its socket must give an error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    return run(std::vector<std::string>(argv, argv + argc));
}
