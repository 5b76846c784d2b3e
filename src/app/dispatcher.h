#pragma once

#include "app/app_root.h"
#include "explorer/sandbox.h"
#include "framework/application.h"

#include <memory>
#include <span>
#include <string_view>
#include <variant>

namespace qb::app {

// Where a command body runs: a task on the runtime; at once on the main
// thread inside the dispatcher (the three hand-over commands); or on the main
// thread where it shows a native dialog and answers once the user did and any
// work after that is done (no thread waits while the dialog is open).
enum class CommandKind { task, hand_over, dialog };

// What a command resolves with: a JSON value, or bytes (in memory, or in a
// sealed memory file the command filled). A failure's text is what the
// page's promise rejects with.
using CommandReply = std::variant<Json, framework::Bytes, framework::SealedBytes>;

// The answer of a dialog command, given once from any thread. Copyable, so a
// dialog's callback and the work after it can carry it.
class LaterReply {
public:
    explicit LaterReply(framework::Responder responder);
    void operator()(Result<CommandReply> reply) const;

private:
    std::shared_ptr<framework::Responder> m_responder;
};

using CommandHandler = Result<CommandReply> (*)(AppRoot& root, const framework::CommandCall& call);
using DialogHandler = void (*)(AppRoot& root, framework::CommandCall& call, LaterReply reply);

struct CommandEntry {
    std::string_view name;
    CommandKind kind;
    CommandHandler handler = nullptr; // task and hand_over
    DialogHandler dialog = nullptr; // dialog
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
