#pragma once

#include "framework/dialogs.h"
#include "util/json.h"

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qb::framework {

// Dialogs for tests: each dialog takes the next scripted answer (an empty
// queue answers "cancelled") and is recorded with its window label.
//
// Built with an answer file (test builds of the real application, whose
// end-to-end tests script its dialogs from outside), each dialog takes the
// file's first line instead and writes the file back without it: JSON null
// cancels, a text is one path, a list of texts several; a message dialog is
// accepted by `true`. A missing or empty file cancels. Each shown dialog is
// appended as one JSON line to "<answer file>.shown".
class ScriptedDialogs final : public Dialogs {
public:
    ScriptedDialogs() = default;
    explicit ScriptedDialogs(std::filesystem::path answer_file)
        : m_answer_file(std::move(answer_file))
    {
    }

    struct Shown {
        std::string label;
        std::string kind; // "open", "save", "message"
        std::string title;
        std::vector<FileFilter> filters;
        std::string proposed_name; // save dialogs
        bool in_downloads = false; // save dialogs
    };

    // Answers for open and save dialogs (a save takes the first path);
    // nothing is a cancel. Message dialogs take `accept_messages`.
    void push_answer(std::optional<std::vector<std::string>> paths);
    void set_accept_messages(bool accept);
    std::vector<Shown> shown() const;

    void open(std::string_view parent_label, OpenDialog dialog, PathsDone done) override;
    void save(std::string_view parent_label, SaveDialog dialog, PathDone done) override;
    void message(std::string_view parent_label, MessageDialog dialog, MessageDone done) override;

private:
    // Records the dialog and takes its scripted answer.
    std::optional<std::vector<std::string>> record(Shown shown);
    // Keeps the shown dialog (the lock held); with an answer file, also logs
    // it and returns the file's answer.
    std::optional<Json> note(Shown shown);
    // The answer file's first line, taken out of it (null when there is none).
    Json take_file_answer();

    mutable std::mutex m_mutex;
    std::deque<std::optional<std::vector<std::string>>> m_answers;
    std::vector<Shown> m_shown;
    bool m_accept_messages = true;
    std::optional<std::filesystem::path> m_answer_file;
};

} // namespace qb::framework
