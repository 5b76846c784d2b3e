#pragma once

#include "framework/dialogs.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace qb::framework {

// Dialogs for tests: each dialog takes the next scripted answer (an empty
// queue answers "cancelled") and is recorded with its window label.
class ScriptedDialogs final : public Dialogs {
public:
    struct Shown {
        std::string label;
        std::string kind; // "open", "save", "message"
        std::string title;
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
    std::optional<std::vector<std::string>> record(
        std::string_view parent_label, std::string_view kind, const std::string& title);

    mutable std::mutex m_mutex;
    std::deque<std::optional<std::vector<std::string>>> m_answers;
    std::vector<Shown> m_shown;
    bool m_accept_messages = true;
};

} // namespace qb::framework
