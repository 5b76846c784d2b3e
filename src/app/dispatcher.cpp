#include "app/dispatcher.h"

#include "runtime/thread_pool.h"

#include <algorithm>
#include <array>
#include <memory>

namespace qb::app {

namespace {

constexpr std::array<std::string_view, 11> explorer_allow_list {
    "explorer_list",
    "explorer_read",
    "explorer_pick_folder",
    "explorer_pick_files",
    "explorer_save_file",
    "explorer_unpack_zip",
    "explorer_take_request",
    "print_document",
    "decrypt_encrypted_archive",
    "read_recovery_password",
    "path_exists",
};

constexpr std::array<std::string_view, 1> print_allow_list { "print_take_document" };

constexpr const char* not_allowed = "NOT_ALLOWED";

framework::Answer to_answer(Result<CommandReply> result)
{
    if (!result.ok())
        return framework::Answer::rejected(std::move(result).error().message);
    if (auto* bytes = std::get_if<framework::Bytes>(&result.value()))
        return framework::Answer::resolved_bytes(std::move(*bytes));
    return framework::Answer::resolved(std::get<Json>(std::move(result).value()));
}

} // namespace

bool window_may_call(std::string_view label, std::string_view command)
{
    if (label == "main")
        return true;
    if (label == "explorer")
        return std::ranges::find(explorer_allow_list, command) != explorer_allow_list.end();
    if (label == "print")
        return std::ranges::find(print_allow_list, command) != print_allow_list.end();
    return false;
}

const CommandEntry* find_command(std::string_view name)
{
    auto table = command_table();
    auto entry = std::ranges::find(table, name, &CommandEntry::name);
    return entry == table.end() ? nullptr : &*entry;
}

bool invoke_handler(Services& services, framework::CommandCall& call)
{
    if (!window_may_call(call.label, call.command)) {
        std::move(call.responder).reject(not_allowed);
        return true;
    }
    const CommandEntry* entry = find_command(call.command);
    if (!entry)
        return false;
    if (entry->kind == CommandKind::hand_over) {
        std::move(call.responder).answer(to_answer(entry->handler(services, call)));
        return true;
    }
    // shared_ptr: the pool takes copyable jobs, the call (its responder) is move-only.
    auto task = std::make_shared<framework::CommandCall>(std::move(call));
    runtime::tasks().spawn(
        [&services, entry, task] { std::move(task->responder).answer(to_answer(entry->handler(services, *task))); });
    return true;
}

} // namespace qb::app
