#include "util/temporary_notes.h"

#include "util/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <fmt/format.h>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace qb {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view part_suffix = ".part";
// A note holds one path.
constexpr std::uint64_t max_note_bytes = 64 * 1024;

// "<boot id>.<start time>.<pid>": one process told apart from every other,
// across reboots (the kernel's boot id changes with each boot) and across
// pid reuse (the start time in clock ticks since boot, field 22 of
// /proc/<pid>/stat). Nothing when the process does not exist or /proc
// cannot say.
std::optional<std::string> process_identity(pid_t pid)
{
    auto boot = read_file("/proc/sys/kernel/random/boot_id", 64);
    auto stat = read_file(fmt::format("/proc/{}/stat", pid), 4096);
    if (!boot.ok() || !stat.ok())
        return std::nullopt;
    // Field 2, the command name, is in parentheses and may hold anything.
    auto name_end = stat->rfind(')');
    if (name_end == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat->substr(name_end + 1));
    std::string field;
    for (int number = 3; number <= 22; ++number) {
        if (!(fields >> field))
            return std::nullopt;
    }
    while (!boot->empty() && boot->back() == '\n')
        boot->pop_back();
    return fmt::format("{}.{}.{}", *boot, field, pid);
}

// A note's name is "<writer identity>.<n>", with ".part" while it is being
// written.
struct NoteName {
    std::string writer;
    pid_t pid = 0;
    bool complete = false;
};

std::optional<NoteName> read_note_name(std::string_view name)
{
    NoteName note;
    note.complete = !name.ends_with(part_suffix);
    if (!note.complete)
        name.remove_suffix(part_suffix.size());
    auto counter = name.rfind('.');
    if (counter == std::string_view::npos)
        return std::nullopt;
    note.writer = name.substr(0, counter);
    auto pid_start = note.writer.rfind('.');
    if (pid_start == std::string::npos)
        return std::nullopt;
    const char* first = note.writer.data() + pid_start + 1;
    const char* last = note.writer.data() + note.writer.size();
    auto [end, error] = std::from_chars(first, last, note.pid);
    if (error != std::errc() || end != last || note.pid <= 0)
        return std::nullopt;
    return note;
}

// The temporary a complete note names, when it names one: an absolute path
// whose name ends in ".part" (nothing else is ever removed).
std::optional<fs::path> noted_temporary(const fs::path& note)
{
    auto text = read_file(note, max_note_bytes);
    if (!text.ok())
        return std::nullopt;
    fs::path temporary(*text);
    if (!temporary.is_absolute() || !temporary.filename().native().ends_with(part_suffix))
        return std::nullopt;
    return temporary;
}

bool is_gone(const fs::path& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

} // namespace

Result<TemporaryNote> TemporaryNotes::note(const fs::path& temporary) const
{
    static std::atomic<std::uint64_t> counter = 0;
    std::error_code error;
    auto absolute = fs::absolute(temporary, error);
    if (error)
        return errno_error("note " + temporary.string(), error.value());
    QB_ASSERT(absolute.filename().native().ends_with(part_suffix));
    // Looked up at each note, never cached: a forked child is another writer.
    auto writer = process_identity(::getpid());
    if (!writer)
        return errno_error("note " + temporary.string() + ": no process identity in /proc", ENOENT);
    fs::create_directories(m_folder, error);
    if (error)
        return errno_error("create " + m_folder.string(), error.value());
    auto note = m_folder / fmt::format("{}.{}", *writer, counter.fetch_add(1) + 1);
    auto part = note;
    part += part_suffix;
    QB_TRY(write_file_atomic(note, part, absolute.native(), 0600));
    return TemporaryNote(std::move(note));
}

void TemporaryNotes::remove_orphans() const
{
    if (!process_identity(::getpid()))
        return;
    struct Orphan {
        fs::path note;
        std::optional<fs::path> temporary;
    };
    std::vector<Orphan> orphans;
    // A path a live writer noted is never removed, even when a stale note
    // (a crash between a rename and the note's removal) names it as well.
    std::set<fs::path> live;
    std::error_code error;
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error)) {
        auto name = read_note_name(it->path().filename().native());
        if (!name)
            continue;
        auto temporary = name->complete ? noted_temporary(it->path()) : std::nullopt;
        if (process_identity(name->pid) == name->writer) {
            if (temporary)
                live.insert(*temporary);
        } else {
            orphans.push_back({ it->path(), std::move(temporary) });
        }
    }
    for (const auto& orphan : orphans) {
        if (orphan.temporary && !live.contains(*orphan.temporary)) {
            fs::remove_all(*orphan.temporary, error);
            if (!is_gone(*orphan.temporary))
                continue; // kept, so that a later start tries again
        }
        ::unlink(orphan.note.c_str());
    }
}

TemporaryNote::TemporaryNote(TemporaryNote&& other) noexcept
    : m_note(std::exchange(other.m_note, {}))
{
}

TemporaryNote::~TemporaryNote()
{
    if (!m_note.empty())
        ::unlink(m_note.c_str());
}

} // namespace qb
