#pragma once

#include "framework/backend.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qb::framework::gtk {

struct GtkBackendOptions {
    // The GApplication id: one running instance per user session.
    std::string application_id = "com.quillbox.app";
    // Persistent website data (localStorage) shared by every window.
    std::filesystem::path website_data_dir;
    // Where the window-state files go; empty: window state is not kept.
    std::filesystem::path window_state_dir;
    // Where the lock file that keeps one instance lives when there is no
    // session bus (the private runtime folder); empty: no lock.
    std::filesystem::path instance_lock_dir;
    // Lets WebKitWebDriver drive the windows; honoured only in test builds.
    bool automation = false;
    // Test builds: the print operation writes a PDF here instead of showing
    // the print dialog; empty: the dialog.
    std::filesystem::path print_to_pdf;
    // Test builds: native dialogs are answered from this file (see
    // ScriptedDialogs) instead of being shown; empty: real dialogs.
    std::filesystem::path dialog_answers;
    // The process arguments. A second launch hands its files to the running
    // instance (which reports them as opened) and ends with 0 from run_loop()
    // without calling `ready`; the first instance's own arguments are never
    // reported as opened.
    std::vector<std::string> argv;
};

// The GTK 3 + WebKitGTK backend. Create it on the main thread; GTK is
// initialised when run_loop() starts.
std::unique_ptr<Backend> make_gtk_backend(GtkBackendOptions options);

} // namespace qb::framework::gtk
