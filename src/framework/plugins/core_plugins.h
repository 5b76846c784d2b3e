#pragma once

#include "framework/backend.h"
#include "framework/menu.h"
#include "framework/responder.h"
#include "util/json.h"

#include <filesystem>
#include <set>
#include <string>

namespace qb::framework {

// The framework operations that need no platform of their own: dialogs
// (through the backend's dialogs), text files and folders, the opener, the
// application's name and version, the current deep link. Files may only be
// written where the user pointed a dialog in this run: the file chosen in a
// save dialog, or inside a folder chosen in an open dialog. Main thread.
class CorePlugins {
public:
    explicit CorePlugins(Backend& backend)
        : m_backend(backend)
    {
    }

    // Answers and returns true when `operation` is one of these.
    bool run(const std::string& label, const std::string& operation, const Json& arguments, Responder& responder);
    void set_about(AboutInfo about) { m_about = std::move(about); }

private:
    void open_dialog(const std::string& label, const Json& arguments, Responder responder);
    void save_dialog(const std::string& label, const Json& arguments, Responder responder);
    void message_dialog(const std::string& label, const std::string& kind, const Json& arguments, Responder responder);
    void write_text_file(const Json& arguments, Responder responder);
    void make_folder(const Json& arguments, Responder responder);
    bool granted(const std::filesystem::path& path) const;

    Backend& m_backend;
    AboutInfo m_about;
    std::set<std::filesystem::path> m_granted_files;
    std::set<std::filesystem::path> m_granted_folders;
};

} // namespace qb::framework
