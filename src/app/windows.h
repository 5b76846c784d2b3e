#pragma once

#include "framework/types.h"

namespace qb::app {

// Installs the navigation and new-window policies that every window has.
framework::WindowConfig with_link_policies(framework::WindowConfig config);

// The main window, created at set-up.
framework::WindowConfig main_window_config();
// The archive explorer and the print window, created on demand.
framework::WindowConfig explorer_window_config();
framework::WindowConfig print_window_config();

} // namespace qb::app
