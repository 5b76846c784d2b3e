/*
 * Passes a dialog request on to the backend's dialogs or, where there are none, calls `done` with
 * nothing before returning, so callers must be ready for it to run inside the call.
 */
#include "framework/show_dialog.h"

namespace qb::framework {

void show_open_dialog(Backend& backend, std::string_view label, OpenDialog dialog, Dialogs::PathsDone done)
{
    if (auto* dialogs = backend.dialogs())
        dialogs->open(label, std::move(dialog), std::move(done));
    else
        done(std::nullopt);
}

void show_save_dialog(Backend& backend, std::string_view label, SaveDialog dialog, Dialogs::PathDone done)
{
    if (auto* dialogs = backend.dialogs())
        dialogs->save(label, std::move(dialog), std::move(done));
    else
        done(std::nullopt);
}

} // namespace qb::framework
