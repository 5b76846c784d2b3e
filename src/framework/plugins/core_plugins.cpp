/*
 * Runs framework operations by name and answers each one through its Responder. The dispatcher
 * moves the responder into the handler it picks, which answers at once, from a dialog's callback
 * or from a task on the blocking pool. Open and save dialogs record the user's choices in the
 * granted sets, and the file and folder operations check those sets, so a dialog has to come
 * first. Nothing here removes a grant, so it lasts as long as the object.
 */
#include "framework/plugins/core_plugins.h"

#include "runtime/thread_pool.h"
#include "util/file_io.h"

#include <algorithm>
#include <system_error>

namespace qb::framework {

namespace {

// A missing or mistyped argument reads as an empty string, so callers cannot tell it from one that
// was sent empty.
std::string text_of(const Json& arguments, const char* key)
{
    auto found = arguments.find(key);
    return found != arguments.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a JSON true counts; the number 1 or the text "true" reads as false.
bool flag_of(const Json& arguments, const char* key)
{
    auto found = arguments.find(key);
    return found != arguments.end() && found->is_boolean() && found->get<bool>();
}

// Bad input is skipped rather than refused: an entry that is no object is dropped, while one
// without an "extensions" array stays as a filter with an empty list.
std::vector<FileFilter> filters_of(const Json& arguments)
{
    std::vector<FileFilter> filters;
    auto found = arguments.find("filters");
    if (found == arguments.end() || !found->is_array())
        return filters;
    for (const auto& entry : *found) {
        if (!entry.is_object())
            continue;
        FileFilter filter { text_of(entry, "name"), {} };
        if (auto extensions = entry.find("extensions"); extensions != entry.end() && extensions->is_array()) {
            for (const auto& extension : *extensions) {
                if (extension.is_string())
                    filter.extensions.push_back(extension.get<std::string>());
            }
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// "a/b.txt" as default path: the folder to start in and the proposed name.
void split_default_path(const std::string& default_path, std::string& folder, std::string& name)
{
    std::filesystem::path path(default_path);
    // "/home/u/a.txt" gives the folder "/home/u" and the name "a.txt". A relative path goes whole
    // into the name and leaves the folder as the caller set it.
    if (path.is_absolute() && path.has_parent_path()) {
        folder = path.parent_path().string();
        name = path.filename().string();
    } else {
        name = default_path;
    }
}

// Normal form for scope checks: absolute, without "." and "..".
std::filesystem::path normal(const std::filesystem::path& path)
{
    // This works on the text alone and leaves a relative path relative, which is why granted()
    // tests for an absolute path afterwards.
    return path.lexically_normal();
}

bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    // The comparison goes by whole path elements, so "/a/bc" is not inside "/a/b", as a plain text
    // prefix test would have it. The folder counts as holding the path when all its elements were
    // matched, which makes a folder inside itself too.
    auto [folder_end, path_end] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folder_end == folder.end();
}

// Runs the application's opener rule off the main thread and answers with
// its outcome.
void open_in_background(
    const std::function<Result<void>(const std::string&)>& open, std::string target, Responder responder)
{
    // The task gets its own copy of the opener, so it does not refer back to the CorePlugins
    // object. The shared pointer keeps the lambda copyable although a Responder can only be moved.
    runtime::blocking().spawn(
        [open, target = std::move(target), responder = std::make_shared<Responder>(std::move(responder))] {
            auto opened = open(target);
            if (opened.ok())
                std::move(*responder).resolve(nullptr);
            else
                std::move(*responder).reject(opened.error().message);
        });
}

} // namespace

// The responder is moved from only when an operation matches. After false it is still unanswered
// and the caller may offer it elsewhere; after true the caller must not use it.
bool CorePlugins::run(
    const std::string& label, const std::string& operation, const Json& arguments, Responder& responder)
{
    if (operation == "dialog|open")
        open_dialog(label, arguments, std::move(responder));
    else if (operation == "dialog|save")
        save_dialog(label, arguments, std::move(responder));
    else if (operation == "dialog|message" || operation == "dialog|ask" || operation == "dialog|confirm")
        message_dialog(label, operation.substr(operation.find('|') + 1), arguments, std::move(responder));
    else if (operation == "fs|write_text_file")
        write_text_file(arguments, std::move(responder));
    else if (operation == "fs|mkdir")
        make_folder(arguments, std::move(responder));
    else if (operation == "opener|open_url" || operation == "opener|open_path") {
        bool url = operation == "opener|open_url";
        const auto& open = url ? m_openers.url : m_openers.path;
        // Calling an empty std::function throws, so an absent opener is refused here, before a
        // task is started for it.
        if (!open)
            std::move(responder).reject("Command " + operation + " not found");
        else
            open_in_background(open, text_of(arguments, url ? "url" : "path"), std::move(responder));
    } else if (operation == "app|info")
        std::move(responder).resolve(
            Json { { "name", m_about.name }, { "version", m_about.version }, { "platform", "linux" } });
    else if (operation == "deep_link|get_current")
        std::move(responder).resolve(nullptr); // the application is never started by a deep link of its own
    else
        return false;
    // True means the operation was taken on, not that it succeeded: the answer may still be a
    // rejection and may come later.
    return true;
}

void CorePlugins::open_dialog(const std::string& label, const Json& arguments, Responder responder)
{
    auto* dialogs = m_backend.dialogs();
    // Without dialogs the page gets null, the same answer as when the user cancels.
    if (!dialogs) {
        std::move(responder).resolve(nullptr);
        return;
    }
    OpenDialog dialog { text_of(arguments, "title"), filters_of(arguments), flag_of(arguments, "multiple"),
        flag_of(arguments, "directory"), text_of(arguments, "defaultPath") };
    // Both flags are copied out first because the dialog is moved away in the call below, while
    // the callback still needs them.
    bool multiple = dialog.multiple;
    bool directory = dialog.directory;
    // The callback writes to the granted sets through this, so the object must outlive a dialog
    // that is still open.
    dialogs->open(label, std::move(dialog),
        [this, multiple, directory, responder = std::make_shared<Responder>(std::move(responder))](auto paths) {
            if (!paths || paths->empty()) {
                std::move(*responder).resolve(nullptr);
                return;
            }
            // The grants are stored before the answer goes out, so a page can use the path as soon
            // as it has it. A chosen folder covers everything below it, a chosen file just itself.
            for (const auto& path : *paths)
                (directory ? m_granted_folders : m_granted_files).insert(normal(path));
            // With "multiple" the page gets an array even for a single choice, otherwise the first
            // path alone.
            std::move(*responder).resolve(multiple ? Json(*paths) : Json(paths->front()));
        });
}

void CorePlugins::save_dialog(const std::string& label, const Json& arguments, Responder responder)
{
    auto* dialogs = m_backend.dialogs();
    if (!dialogs) {
        std::move(responder).resolve(nullptr);
        return;
    }
    SaveDialog dialog { text_of(arguments, "title"), {}, {}, filters_of(arguments) };
    // The split fills in the folder and the name; with a relative or missing default path the
    // folder keeps its initial value.
    split_default_path(text_of(arguments, "defaultPath"), dialog.start_folder, dialog.proposed_name);
    dialogs->save(
        label, std::move(dialog), [this, responder = std::make_shared<Responder>(std::move(responder))](auto path) {
            if (!path) {
                std::move(*responder).resolve(nullptr);
                return;
            }
            // The grant is kept in normal form because granted() looks up normal forms; the page
            // receives the path as the dialog gave it.
            m_granted_files.insert(normal(*path));
            std::move(*responder).resolve(*path);
        });
}

// The kind is the operation's text after the bar, so "dialog|ask" arrives as "ask". It sets the
// buttons and the type of the answer, while the "kind" argument from the page sets only the level.
void CorePlugins::message_dialog(
    const std::string& label, const std::string& kind, const Json& arguments, Responder responder)
{
    MessageDialog dialog;
    dialog.title = text_of(arguments, "title");
    dialog.message = text_of(arguments, "message");
    auto level = text_of(arguments, "kind");
    // A missing or unknown level falls back to info.
    dialog.level = level == "error" ? MessageDialog::Level::error
        : level == "warning"        ? MessageDialog::Level::warning
                                    : MessageDialog::Level::info;
    dialog.buttons = kind == "ask" ? MessageDialog::Buttons::yes_no
        : kind == "confirm"        ? MessageDialog::Buttons::ok_cancel
                                   : MessageDialog::Buttons::ok;
    auto* dialogs = m_backend.dialogs();
    if (!dialogs) {
        // Without dialogs a question is answered as declined, while a plain message gets the same
        // null as after being shown.
        std::move(responder).resolve(kind == "message" ? Json(nullptr) : Json(false));
        return;
    }
    dialogs->message(
        label, std::move(dialog), [kind, responder = std::make_shared<Responder>(std::move(responder))](bool accepted) {
            std::move(*responder).resolve(kind == "message" ? Json(nullptr) : Json(accepted));
        });
}

// Relative paths fail, and with them the empty path that a missing argument gives. With the folder
// "/home/u/out" granted, "/home/u/out/../x" becomes "/home/u/x" and is refused, while
// "/home/u/out/b/c" passes.
bool CorePlugins::granted(const std::filesystem::path& path) const
{
    auto target = normal(path);
    if (!target.is_absolute())
        return false;
    if (m_granted_files.contains(target))
        return true;
    return std::ranges::any_of(m_granted_folders, [&](const auto& folder) { return is_inside(target, folder); });
}

void CorePlugins::write_text_file(const Json& arguments, Responder responder)
{
    std::filesystem::path path(text_of(arguments, "path"));
    // The check is made before the task starts because the granted sets have no lock and dialog
    // callbacks change them; the task itself touches only its own copies.
    if (!granted(path)) {
        std::move(responder).reject("writing this path was not granted by a dialog");
        return;
    }
    runtime::blocking().spawn([path, contents = text_of(arguments, "contents"),
                                  responder = std::make_shared<Responder>(std::move(responder))] {
        auto written = write_file_atomic(path, contents);
        if (written.ok())
            std::move(*responder).resolve(nullptr);
        else
            std::move(*responder).reject(written.error().message);
    });
}

void CorePlugins::make_folder(const Json& arguments, Responder responder)
{
    std::filesystem::path path(text_of(arguments, "path"));
    if (!granted(path)) {
        std::move(responder).reject("creating this folder was not granted by a dialog");
        return;
    }
    // The error code overloads report failures without throwing, so they can become a rejection. A
    // folder that already exists is no error and resolves as well; without "recursive" a missing
    // parent is one.
    std::error_code error;
    if (flag_of(arguments, "recursive"))
        std::filesystem::create_directories(path, error);
    else
        std::filesystem::create_directory(path, error);
    if (error)
        std::move(responder).reject("cannot create " + path.string() + ": " + error.message());
    else
        std::move(responder).resolve(nullptr);
}

} // namespace qb::framework
