#pragma once

#include "util/result.h"

#include <filesystem>

namespace qb {

class TemporaryNote;

// Temporary files and folders that must sit beside their target, on its
// volume, to be renamed onto it end up all over the user's folders, where no
// sweep of a known folder finds what a killed run left. So each is noted
// first, in a folder of the application's own, under a name that identifies
// the writing process; the note goes once the temporary is renamed into
// place or removed. A note whose writer is gone names a leftover.
//
// A copyable handle on the notes folder; it keeps no other state, so any
// thread may use it.
class TemporaryNotes {
public:
    explicit TemporaryNotes(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }

    // Notes `temporary` (made absolute; its name must end in ".part") and
    // makes the note durable, before the caller creates the temporary.
    // Errors: the notes folder cannot be created or written.
    Result<TemporaryNote> note(const std::filesystem::path& temporary) const;

    // Removes what processes that are gone noted (a folder with everything
    // in it, a link as a link), then their notes. Notes of live processes,
    // this one included, and paths they noted stay. Does nothing when the
    // writer of a note cannot be told (no /proc).
    void remove_orphans() const;

    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
};

// One note; dropping it (destruction) says that its temporary is gone or in
// place. Move-only.
class TemporaryNote {
public:
    TemporaryNote(TemporaryNote&& other) noexcept;
    TemporaryNote& operator=(TemporaryNote&&) = delete;
    TemporaryNote(const TemporaryNote&) = delete;
    TemporaryNote& operator=(const TemporaryNote&) = delete;
    ~TemporaryNote();

private:
    friend class TemporaryNotes;
    explicit TemporaryNote(std::filesystem::path note)
        : m_note(std::move(note))
    {
    }
    std::filesystem::path m_note; // empty once moved from
};

} // namespace qb
