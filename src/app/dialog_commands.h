#pragma once

#include "app/dispatcher.h"

namespace qb::app {

// The commands that ask the user through a native dialog attached to the
// calling window. Each runs on the main thread, shows its dialog and returns;
// the dialog's answer continues the command (file work on the blocking pool)
// and answers through `reply`.

// explorer_save_file: the page's bytes written where the user chooses.
void save_file(AppRoot& root, framework::CommandCall& call, LaterReply reply);

// explorer_pick_files and explorer_pick_folder: the chosen paths become
// folders the explorer may read.
void pick_files(AppRoot& root, framework::CommandCall& call, LaterReply reply);
void pick_folder(AppRoot& root, framework::CommandCall& call, LaterReply reply);

} // namespace qb::app
