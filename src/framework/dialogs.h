#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::framework {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions; // without the dot, e.g. "eml"
};

struct OpenDialog {
    std::string title;
    std::vector<FileFilter> filters;
    bool multiple = false;
    bool directory = false;
    std::string start_folder; // empty: the platform's choice
};

struct SaveDialog {
    std::string title;
    std::string proposed_name;
    std::string start_folder; // empty: the platform's choice
    std::vector<FileFilter> filters;
    // Without a start folder: the user's Downloads folder, when the platform knows one.
    bool in_downloads = false;
};

struct MessageDialog {
    enum class Buttons { ok, ok_cancel, yes_no };
    enum class Level { info, warning, error };
    Buttons buttons = Buttons::ok;
    Level level = Level::info;
    std::string title;
    std::string message;
};

// Native dialogs, attached to the window with the given label. Each method
// is called on the main thread, returns at once, and calls `done` exactly once
// on the main thread with the answer (nothing: cancelled). Paths are local file
// names as the platform gives them (not necessarily UTF-8).
class Dialogs {
public:
    using PathsDone = std::function<void(std::optional<std::vector<std::string>>)>;
    using PathDone = std::function<void(std::optional<std::string>)>;
    using MessageDone = std::function<void(bool accepted)>;

    virtual ~Dialogs() = default;
    virtual void open(std::string_view parent_label, OpenDialog dialog, PathsDone done) = 0;
    virtual void save(std::string_view parent_label, SaveDialog dialog, PathDone done) = 0;
    virtual void message(std::string_view parent_label, MessageDialog dialog, MessageDone done) = 0;
};

} // namespace qb::framework
