/*
 * Answers open, save and message dialogs without showing anything, from an in-memory queue or from
 * the first line of a file. The entry points pass through note(), which keeps the dialog and, with
 * an answer file, logs it and takes the answer; record() adds the fallback to the queue for open
 * and save. One mutex guards this shared state, and the `done` callbacks run on the calling
 * thread.
 */
#include "framework/headless/scripted_dialogs.h"

#include "util/file_io.h"

#include <fcntl.h>

#include <algorithm>

namespace qb::framework {

namespace {

Json shown_record(const ScriptedDialogs::Shown& shown)
{
    Json filters = Json::array();
    for (const auto& filter : shown.filters)
        filters.push_back({ { "name", filter.name }, { "extensions", filter.extensions } });
    return { { "label", shown.label }, { "kind", shown.kind }, { "title", shown.title }, { "filters", filters },
        { "proposedName", shown.proposed_name }, { "inDownloads", shown.in_downloads } };
}

// One element that is not text turns the whole list into a cancel, while an empty array passes the
// test and yields an empty list.
std::optional<std::vector<std::string>> chosen_paths(const Json& answer)
{
    if (answer.is_string())
        return std::vector<std::string> { answer.get<std::string>() };
    if (!answer.is_array() || !std::ranges::all_of(answer, [](const Json& path) { return path.is_string(); }))
        return std::nullopt;
    return answer.get<std::vector<std::string>>();
}

void append_line(const std::filesystem::path& file, const std::string& line)
{
    // A failed open only loses the log line; the dialog still gets its answer.
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd.valid())
        (void)write_all(fd.get(), line + "\n");
}

} // namespace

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

Json ScriptedDialogs::take_file_answer()
{
    auto text = read_file(*m_answer_file);
    if (!text.ok())
        return nullptr;
    // With "true\nnull\n" the line is "true" and the file becomes "null\n"; without a newline, the
    // whole text is the line and the file becomes empty.
    auto end = text->find('\n');
    std::string line = text->substr(0, end);
    (void)write_file_all(*m_answer_file, end == std::string::npos ? std::string() : text->substr(end + 1));
    return parse_json(line).value_or(nullptr);
}

// Empty only without an answer file. A JSON null from the file is still a value, so record()
// treats it as a cancel and does not turn to the queue.
std::optional<Json> ScriptedDialogs::note(Shown shown)
{
    std::optional<Json> answer;
    if (m_answer_file) {
        // Must come before `shown` is moved into the list below.
        append_line(m_answer_file->string() + ".shown", to_json_text(shown_record(shown)));
        answer = take_file_answer();
    }
    m_shown.push_back(std::move(shown));
    return answer;
}

std::optional<std::vector<std::string>> ScriptedDialogs::record(Shown shown)
{
    std::scoped_lock lock(m_mutex);
    if (auto answer = note(std::move(shown)))
        return chosen_paths(*answer);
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
    done(record({ std::string(parent_label), "open", dialog.title, dialog.filters }));
}

void ScriptedDialogs::save(std::string_view parent_label, SaveDialog dialog, PathDone done)
{
    const auto answer = record(
        { std::string(parent_label), "save", dialog.title, dialog.filters, dialog.proposed_name, dialog.in_downloads });
    // An empty list counts as a cancel here, whereas open() passes it on as it is.
    done(answer && !answer->empty() ? std::optional(answer->front()) : std::nullopt);
}

void ScriptedDialogs::message(std::string_view parent_label, MessageDialog dialog, MessageDone done)
{
    bool accept = false;
    {
        std::scoped_lock lock(m_mutex);
        auto answer = note({ std::string(parent_label), "message", dialog.title, {} });
        // From the file only the JSON value `true` accepts; null or the text "true" declines.
        accept = answer ? *answer == Json(true) : m_accept_messages;
    }
    // Called with the lock released, so that a callback may show another dialog without locking
    // the same mutex twice.
    done(accept);
}

} // namespace qb::framework
