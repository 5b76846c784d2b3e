/*
 * Looks a command up by name, runs it in the way its kind asks for, and turns its result into the
 * answer that the responder sends. Dialog commands get the responder wrapped in a LaterReply,
 * hand-over commands are answered before invoke_handler returns, and the others run as tasks.
 */
#include "app/dispatcher.h"

#include <algorithm>
#include <memory>

namespace qb::app {

namespace {

framework::Answer to_answer(Result<CommandReply> result)
{
    if (!result.ok())
        return framework::Answer::rejected(std::move(result).error().message);
    if (auto* bytes = std::get_if<framework::Bytes>(&result.value()))
        return framework::Answer::resolved_bytes(std::move(*bytes));
    if (auto* sealed = std::get_if<framework::SealedBytes>(&result.value()))
        return framework::Answer::resolved_sealed(std::move(*sealed));
    // Json is the only alternative left here; a new one in CommandReply needs its own branch
    // above, or std::get throws.
    return framework::Answer::resolved(std::get<Json>(std::move(result).value()));
}

} // namespace

LaterReply::LaterReply(framework::Responder responder)
    : m_responder(std::make_shared<framework::Responder>(std::move(responder)))
{
}

void LaterReply::operator()(Result<CommandReply> reply) const
{
    // Answering consumes the responder that all copies share, so only one copy may be called, and
    // only once.
    std::move(*m_responder).answer(to_answer(std::move(reply)));
}

const CommandEntry* find_command(std::string_view name)
{
    auto table = command_table();
    auto entry = std::ranges::find(table, name, &CommandEntry::name);
    // Points into the table's own storage, not the local span, so a task may keep it.
    return entry == table.end() ? nullptr : &*entry;
}

explorer::PathScope path_scope(AppRoot& root, const framework::CallerScope& caller)
{
    switch (caller.folders()) {
    case framework::FolderAccess::any:
        return explorer::PathScope::anywhere();
    case framework::FolderAccess::granted:
        return explorer::PathScope::within(
            explorer::allowed_roots_canonical(root.output_folders.list(), root.explorer));
    case framework::FolderAccess::none:
        break;
    }
    return explorer::PathScope::within({});
}

bool invoke_handler(AppRoot& root, framework::CommandCall& call)
{
    const CommandEntry* entry = find_command(call.command);
    // The call is still untouched here, so the caller keeps a usable responder.
    if (!entry)
        return false;
    if (entry->kind == CommandKind::dialog) {
        entry->dialog(root, call, LaterReply(std::move(call.responder)));
        return true;
    }
    if (entry->kind == CommandKind::hand_over) {
        // std::move is only a cast, so the handler still sees an intact call; the responder is
        // used up afterwards.
        std::move(call.responder).answer(to_answer(entry->handler(root, call)));
        return true;
    }
    // shared_ptr: the pool takes copyable jobs, the call (its responder) is move-only.
    auto task = std::make_shared<framework::CommandCall>(std::move(call));
    root.tasks.spawn(
        [&root, entry, task] { std::move(task->responder).answer(to_answer(entry->handler(root, *task))); });
    return true;
}

} // namespace qb::app
