/*
 * Each command here opens a native dialog on the calling window and leaves the rest of its work to
 * the dialog's callback. Arguments, where a command takes them, are read first, so a bad call is
 * rejected before a dialog appears. The callbacks hold `root` by reference and their own copy of
 * `reply`, so the root must outlive them.
 */
#include "app/dialog_commands.h"

#include "explorer/pickers.h"
#include "explorer/save_file.h"
#include "framework/command_args.h"
#include "framework/show_dialog.h"
#include "runtime/join_handle.h"

namespace qb::app {

void save_file(AppRoot& root, framework::CommandCall& call, LaterReply reply)
{
    auto request = explorer::read_save_request(call.body);
    if (!request.ok()) {
        reply(std::move(request).error());
        return;
    }
    // Taken out of `request`, a local that does not last until a later answer.
    auto content = std::move(request->content);
    framework::show_save_dialog(root.app.backend(), call.caller.label(),
        explorer::save_dialog(std::move(request->name)), [&root, content, reply](std::optional<std::string> target) {
            // A cancelled dialog is a success with null, not an error.
            if (!target) {
                reply(CommandReply(Json(nullptr)));
                return;
            }
            root.tasks.spawn([&root, content, reply, target = std::move(*target)] {
                // Listed when the task runs, so folders produced while the dialog was open count
                // too.
                auto produced = root.output_folders.list();
                auto saved
                    = runtime::run_blocking([&] { return explorer::write_chosen_file(target, *content, produced); });
                // The cause of a failed write is dropped; the page gets only this fixed text.
                reply(saved.ok() ? std::move(*saved) : Result<Json>(Error("WRITE_FAILED")));
            });
        });
}

void pick_files(AppRoot& root, framework::CommandCall& call, LaterReply reply)
{
    auto label = framework::optional_argument<std::string>(call, "label", record::read_string);
    if (!label.ok()) {
        reply(std::move(label).error());
        return;
    }
    framework::show_open_dialog(root.app.backend(), call.caller.label(), explorer::pick_files_dialog(*label),
        [&root, reply](std::optional<std::vector<std::string>> chosen) {
            reply(CommandReply(explorer::take_picked_files(chosen, root.explorer)));
        });
}

void pick_folder(AppRoot& root, framework::CommandCall& call, LaterReply reply)
{
    framework::show_open_dialog(root.app.backend(), call.caller.label(), explorer::pick_folder_dialog(),
        [&root, reply](std::optional<std::vector<std::string>> chosen) {
            reply(explorer::take_picked_folder(chosen, root.explorer));
        });
}

} // namespace qb::app
