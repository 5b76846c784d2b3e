#include "framework/headless/scripted_dialogs.h"

namespace qb::framework {

void ScriptedDialogs::push_answer(std::optional<std::vector<std::string>> paths)
{
    std::scoped_lock lock(m_mutex);
    m_answers.push_back(std::move(paths));
}

void ScriptedDialogs::set_accept_messages(bool accept)
{
    std::scoped_lock lock(m_mutex);
    m_accept_messages = accept;
}

std::vector<ScriptedDialogs::Shown> ScriptedDialogs::shown() const
{
    std::scoped_lock lock(m_mutex);
    return m_shown;
}

std::optional<std::vector<std::string>> ScriptedDialogs::record(
    std::string_view parent_label, std::string_view kind, const std::string& title)
{
    std::scoped_lock lock(m_mutex);
    m_shown.push_back({ std::string(parent_label), std::string(kind), title });
    if (m_answers.empty())
        return std::nullopt;
    auto answer = std::move(m_answers.front());
    m_answers.pop_front();
    // Unwrapped, not returned whole: GCC 12 at -O2 takes moving the optional for a read of uninitialised memory.
    if (!answer)
        return std::nullopt;
    return std::move(*answer);
}

void ScriptedDialogs::open(std::string_view parent_label, OpenDialog dialog, PathsDone done)
{
    done(record(parent_label, "open", dialog.title));
}

void ScriptedDialogs::save(std::string_view parent_label, SaveDialog dialog, PathDone done)
{
    const auto answer = record(parent_label, "save", dialog.title);
    done(answer && !answer->empty() ? std::optional(answer->front()) : std::nullopt);
}

void ScriptedDialogs::message(std::string_view parent_label, MessageDialog dialog, MessageDone done)
{
    bool accept = false;
    {
        std::scoped_lock lock(m_mutex);
        m_shown.push_back({ std::string(parent_label), "message", dialog.title });
        accept = m_accept_messages;
    }
    done(accept);
}

} // namespace qb::framework
