#pragma once

#include "app/app_root.h"
#include "explorer/sandbox.h"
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
using CommandHandler = Result<CommandReply> (*)(AppRoot& root, const framework::CommandCall& call);

struct CommandEntry {
    std::string_view name;
    CommandKind kind;
    CommandHandler handler;
};

// The fixed table of the pages' commands.
std::span<const CommandEntry> command_table();
const CommandEntry* find_command(std::string_view name);

// The paths the caller may name, from its window's folder access: anywhere,
// the folders this run produced and the user handed over (canonicalised now:
// call it off the main thread), or nowhere.
explorer::PathScope path_scope(AppRoot& root, const framework::CallerScope& caller);

// The application's invoke handler, called once the framework let the call
// through its window's capabilities: dispatch by name. Returns false for a
// name the table does not know (the framework then answers "not found").
bool invoke_handler(AppRoot& root, framework::CommandCall& call);

} // namespace qb::app
