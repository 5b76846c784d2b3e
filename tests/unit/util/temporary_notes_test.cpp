/*
 * Checks the bookkeeping that lets a later start remove the temporaries of a writer that died. A
 * writer notes a path before creating it, and the note is a small file that goes away with its
 * note object. A killed writer leaves both behind; `remove_orphans` then deletes them but spares
 * those of a running process. Child processes that end without running destructors stand in for
 * killed writers.
 */
#include "util/temporary_notes.h"

#include "support/killed_child.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

using namespace qb;
namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

namespace {

// The error_code overloads make a folder that does not exist give an empty list instead of an
// exception.
std::vector<fs::path> notes_in(const fs::path& folder)
{
    std::vector<fs::path> notes;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        notes.push_back(it->path());
    return notes;
}

// Runs `write` in a child process that then ends at once, as a killed writer
// would: no destructor runs, so its notes stay behind.
void in_writer_that_dies(const std::function<void()>& write)
{
    // A failed ASSERT returns from this helper only; the calling test goes on with the failure
    // recorded.
    auto end = test::run_in_child(write);
    ASSERT_EQ(end.exit_status, 0);
}

// A temporary noted and created by a writer that dies before putting it in
// place: a folder with content, and a file.
void leave_orphans(const TemporaryNotes& notes, const fs::path& folder, const fs::path& file)
{
    in_writer_that_dies([&] {
        // Noted before anything is created, so dying in between leaves a note without a temporary,
        // not a temporary without a note.
        auto folder_note = notes.note(folder);
        auto file_note = notes.note(file);
        if (!folder_note.ok() || !file_note.ok())
            ::_exit(1);
        write_text(folder / "INBOX" / "1.eml", "Subject: half\r\n\r\n");
        write_text(file, "sealed");
        ::_exit(0);
    });
}

} // namespace

TEST(TemporaryNotes, ANoteLastsUntilItsTemporaryIsPlacedOrRemoved)
{
    test::ScratchDir scratch;
    TemporaryNotes notes(scratch / "notes");
    {
        // The note holds the path as plain text and can exist before the temporary does. The end
        // of this block destroys the object and with it the note file.
        auto note = notes.note(scratch / "out" / "x.part");
        ASSERT_TRUE(note.ok()) << note.error().message;
        auto written = notes_in(scratch / "notes");
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(read_text(written[0]), (scratch / "out" / "x.part").string());
        EXPECT_EQ(
            fs::status(written[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_TRUE(notes_in(scratch / "notes").empty());
}

TEST(TemporaryNotes, StartUpRemovesWhatAGoneWriterLeftAndKeepsALiveOnes)
{
    test::ScratchDir scratch;
    TemporaryNotes notes(scratch / "notes");
    leave_orphans(notes, scratch / ".restore.1-1.part", scratch / "Mail.qbvault.recovery.1-1.part");
    ASSERT_EQ(notes_in(scratch / "notes").size(), 2u);
    ASSERT_TRUE(fs::exists(scratch / ".restore.1-1.part" / "INBOX" / "1.eml"));

    // This process is alive: its temporary and note stay.
    write_text(scratch / "live.part", "being written");
    // Kept in a variable until the test ends, as its destruction would remove the note.
    auto live = notes.note(scratch / "live.part");
    ASSERT_TRUE(live.ok());

    notes.remove_orphans();
    // symlink_status looks at the entry itself, so a dangling link would also count as still
    // there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / ".restore.1-1.part")));
    EXPECT_FALSE(fs::exists(scratch / "Mail.qbvault.recovery.1-1.part"));
    EXPECT_EQ(read_text(scratch / "live.part"), "being written");
    EXPECT_EQ(notes_in(scratch / "notes").size(), 1u);
}

TEST(TemporaryNotes, OnlyNotedTemporariesAreRemovedAndLinksInsideAreNotFollowed)
{
    test::ScratchDir scratch;
    TemporaryNotes notes(scratch / "notes");
    write_text(scratch / "precious" / "keep.eml", "keep");
    write_text(scratch / "shared.part", "a live writer's");
    auto live = notes.note(scratch / "shared.part");
    ASSERT_TRUE(live.ok());
    in_writer_that_dies([&] {
        // A note whose content was damaged names no temporary; a stale note
        // may name what a live writer noted since.
        auto damaged = notes.note(scratch / "damaged.part");
        // One path can carry two notes, here one from the child and one from the test process,
        // whose live note protects the file.
        auto stale = notes.note(scratch / "shared.part");
        auto linking = notes.note(scratch / "links.part");
        fs::create_directories(scratch / "links.part");
        fs::create_directory_symlink(scratch / "precious", scratch / "links.part" / "inside");
        ::_exit(damaged.ok() && stale.ok() && linking.ok() ? 0 : 1);
    });
    for (const auto& note : notes_in(scratch / "notes")) {
        // The note is found by its content and then pointed at a real folder: a note with altered
        // text must be discarded without removing what it now names.
        if (read_text(note) == (scratch / "damaged.part").string())
            write_text(note, (scratch / "precious").string());
    }

    notes.remove_orphans();
    // `keep.eml` could be lost in two ways, through the altered note or through the link inside
    // `links.part`, which must go as a link.
    EXPECT_EQ(read_text(scratch / "precious" / "keep.eml"), "keep");
    EXPECT_EQ(read_text(scratch / "shared.part"), "a live writer's");
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / "links.part")));
    EXPECT_EQ(notes_in(scratch / "notes").size(), 1u) << "only the live note stays";
}
