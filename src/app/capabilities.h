#pragma once

#include "framework/capabilities.h"

namespace qb::app {

// The application's three windows and what each may reach: `main` every
// command, `explorer` the eleven of its allow list, `print` only
// print_take_document; their framework operations; the folders they may
// name; the hand-over queues they take from. Any other label reaches nothing.
framework::CapabilityTable window_capabilities();

} // namespace qb::app
