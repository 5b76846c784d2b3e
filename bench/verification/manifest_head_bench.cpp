// The head of a 1,000,000-entry manifest, read when an export folder is
// chosen, against the whole document read and built into a tree.
#include "export_files/export_folder_choice.h"
#include "util/file_io.h"
#include "util/json.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Writes one manifest with a million entries into a temporary folder, then times
// read_manifest_head on it and, after that, reading and parsing the whole file. seconds_of runs
// the lambda it is given once and returns the elapsed seconds from a steady clock, which
// adjustments to the system time do not disturb.
double seconds_of(const auto& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Produces the file as plain text, at about 163 bytes an entry. Uids run from 1 to entries, and
// the counts in front of the list are given the same number.
void write_large_manifest(const fs::path& folder, std::uint64_t entries)
{
    fs::create_directories(folder);
    // Closed when the function returns, so the whole file has been handed to the system before
    // main measures its size or reads it.
    std::ofstream out(folder / ".manifest.json", std::ios::binary);
    out << "{\n  \"version\": 1,\n  \"app_version\": \"0\",\n  \"created\": \"2024-01-01T00:00:00+00:00\",\n"
           "  \"job_type\": \"backup\",\n  \"source_email\": \"a@b\",\n  \"source_host\": \"h\",\n"
           "  \"format\": \"eml\",\n  \"total_messages\": "
        << entries << ",\n  \"total_bytes\": 0,\n  \"folders\": [\n    {\n      \"name\": \"INBOX\",\n"
        << "      \"message_count\": " << entries << ",\n      \"entries\": [\n";
    // The comma is left out after the last uid, which keeps the list valid JSON.
    for (std::uint64_t uid = 1; uid <= entries; ++uid)
        out << "        {\n          \"uid\": " << uid << ",\n          \"size_bytes\": 1000,\n"
            << "          \"sha256\": \"" << std::string(64, 'a') << "\"\n        }" << (uid < entries ? ",\n" : "\n");
    out << "      ]\n    }\n  ],\n  \"manifest_hash\": \"\"\n}";
}

} // namespace

int main()
{
    std::string pattern = (fs::temp_directory_path() / "qb-manifest-bench-XXXXXX").string();
    fs::path root = ::mkdtemp(pattern.data());
    auto large = root / "large";
    write_large_manifest(large, 1'000'000);
    std::optional<qb::export_files::ManifestHead> head;
    // The head is kept outside the lambda so that the output can tell a successful read from an
    // empty result.
    auto head_seconds = seconds_of([&] { head = qb::export_files::read_manifest_head(large); });
    fmt::print("read_manifest_head, 1,000,000 entries ({} MiB): {:.3f} s, head {}\n",
        fs::file_size(large / ".manifest.json") >> 20, head_seconds, head ? "found" : "missing");
    // Runs second, when the file may already be in the system's cache.
    auto tree_seconds = seconds_of([&] {
        auto text = qb::read_file(large / ".manifest.json");
        std::ignore = qb::parse_json(*text);
    });
    fmt::print("  whole-tree parse of the same file: {:.3f} s\n", tree_seconds);
    fs::remove_all(root);
}
