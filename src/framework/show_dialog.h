#pragma once

#include "framework/backend.h"
#include "framework/dialogs.h"

#include <string_view>

namespace qb::framework {

// Shows a native dialog attached to the window `label` and returns at once;
// `done` gets the answer later on the main thread (nothing: cancelled, or a
// backend without dialogs). Main thread only: a command waits for the user
// without holding a thread.
void show_open_dialog(Backend& backend, std::string_view label, OpenDialog dialog, Dialogs::PathsDone done);
void show_save_dialog(Backend& backend, std::string_view label, SaveDialog dialog, Dialogs::PathDone done);

} // namespace qb::framework
