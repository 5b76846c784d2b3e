#pragma once

#include "app/services.h"
#include "framework/application.h"

#include <span>
#include <string_view>
#include <variant>

namespace qb::app {

// Where a command body runs: a task on the runtime, or at once on the main
// thread inside the dispatcher (the three hand-over commands).
enum class CommandKind { task, hand_over };

// What a command resolves with: a JSON value, or bytes. A failure's text is
// what the page's promise rejects with.
using CommandReply = std::variant<Json, framework::Bytes>;
using CommandHandler = Result<CommandReply> (*)(Services& services, const framework::CommandCall& call);

struct CommandEntry {
    std::string_view name;
    CommandKind kind;
    CommandHandler handler;
};

// The fixed table of the pages' commands.
std::span<const CommandEntry> command_table();
const CommandEntry* find_command(std::string_view name);

// The window gate: `main` may call any name; `explorer` the eleven names of
// its allow list; `print` only print_take_document; any other label nothing.
// Exact, case-sensitive names.
bool window_may_call(std::string_view label, std::string_view command);

// The application's invoke handler: gate, then dispatch. Returns false for a
// name the table does not know (the framework then answers "not found").
bool invoke_handler(Services& services, framework::CommandCall& call);

} // namespace qb::app
