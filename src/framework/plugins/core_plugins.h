#pragma once

#include "framework/backend.h"
#include "framework/menu.h"
#include "framework/responder.h"
#include "util/json.h"
#include "util/result.h"

#include <filesystem>
#include <functional>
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
    // The application's opener rules; an absent one refuses its operation.
    struct Openers {
        std::function<Result<void>(const std::string& url)> url;
        std::function<Result<void>(const std::string& path)> path;
    };

    CorePlugins(Backend& backend, Openers openers)
        : m_backend(backend)
        , m_openers(std::move(openers))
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
    Openers m_openers;
    AboutInfo m_about;
    std::set<std::filesystem::path> m_granted_files;
    std::set<std::filesystem::path> m_granted_folders;
};

} // namespace qb::framework
