// verify_export's check of an EML export against the same hashing done by
// the command-line tools: find … -print0 | xargs -0 -P<cores> sha256sum.
// Both run warm (the files were just written). QB_BENCH_CORPUS_MB sets the
// export's size (default 636, the size of the 10,000-message export).
// Also: the head of a 1,000,000-entry manifest read when an export folder is
// chosen.
#include "export_files/eml_files.h"
#include "export_files/export_folder_choice.h"
#include "export_files/folder_map.h"
#include "export_files/manifest.h"
#include "util/file_io.h"
#include "util/json.h"
#include "verification/export_check.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Measures how fast verify_manifest checks a generated export, next to two find and xargs
// pipelines that hash the same messages, and then how fast read_manifest_head handles a very large
// manifest next to a full parse. main builds each input before timing it and passes the work to
// seconds_of as a lambda, which leaves its results in variables outside. The export and the large
// manifest lie in separate folders under one temporary root, removed at the end.
double seconds_of(const auto& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes messages, folder map and manifest from the same names and assignment, so that the three
// agree. Returns the manifest's message count. The fixed seed repeats the same sizes on each run.
std::uint64_t make_export(const fs::path& folder, std::uint64_t target_bytes)
{
    std::vector<std::string> names { "INBOX", "Sent", "Archive/2023", "Archive/2024" };
    auto assignment = qb::export_files::assign_folder_directories({}, names);
    fs::create_directories(folder);
    std::ignore = qb::export_files::write_folder_map(assignment.folder_directories, folder);
    qb::export_files::ExportManifest manifest;
    manifest.format = "eml";
    std::mt19937_64 random(7);
    std::uint64_t written = 0;
    // One message in ten is large, from 256 KiB to just under 2.25 MiB; the others run from 8 KiB
    // to just under 40 KiB.
    for (std::uint64_t uid = 1; written < target_bytes; ++uid) {
        // Mostly small mail, some with large attachments (8 KiB to 2 MiB).
        std::size_t size = uid % 10 == 0 ? 256 * 1024 + random() % (2 * 1024 * 1024) : 8 * 1024 + random() % 32768;
        std::string message = fmt::format("Subject: message {}\r\n\r\n", uid);
        // size covers the header too. It is at least 8 KiB, far longer than the header, so this
        // only pads and never cuts.
        message.resize(size, static_cast<char>('a' + uid % 26));
        // Folders take turns: uid 10 gives 10 % 4 = 2, "Archive/2023".
        const auto& name = names[uid % names.size()];
        std::ignore = qb::export_files::write_eml_file(folder, assignment, name, uid, message);
        qb::export_files::add_manifest_entry(manifest, name, uid, message);
        written += size;
    }
    // Must follow the last entry and come before the write, so that the manifest on disk is the
    // finished one.
    qb::export_files::compute_manifest_hash(manifest);
    std::ignore = qb::export_files::write_manifest(manifest, folder);
    return manifest.total_messages;
}

// Streams the JSON as text, without building a manifest in memory. An entry takes about 163 bytes,
// so a million make about 155 MiB. The message totals come before the entries and the hash field
// after them.
void write_large_manifest(const fs::path& folder, std::uint64_t entries)
{
    fs::create_directories(folder);
    std::ofstream out(folder / ".manifest.json", std::ios::binary);
    out << "{\n  \"version\": 1,\n  \"app_version\": \"0\",\n  \"created\": \"2024-01-01T00:00:00+00:00\",\n"
           "  \"job_type\": \"backup\",\n  \"source_email\": \"a@b\",\n  \"source_host\": \"h\",\n"
           "  \"format\": \"eml\",\n  \"total_messages\": "
        << entries << ",\n  \"total_bytes\": 0,\n  \"folders\": [\n    {\n      \"name\": \"INBOX\",\n"
        << "      \"message_count\": " << entries << ",\n      \"entries\": [\n";
    // Each entry but the last is followed by a comma, as JSON allows none before the closing
    // bracket.
    for (std::uint64_t uid = 1; uid <= entries; ++uid)
        out << "        {\n          \"uid\": " << uid << ",\n          \"size_bytes\": 1000,\n"
            << "          \"sha256\": \"" << std::string(64, 'a') << "\"\n        }" << (uid < entries ? ",\n" : "\n");
    out << "      ]\n    }\n  ],\n  \"manifest_hash\": \"\"\n}";
}

} // namespace

int main()
{
    std::uint64_t megabytes = 636;
    if (const char* text = std::getenv("QB_BENCH_CORPUS_MB"))
        megabytes = std::strtoull(text, nullptr, 10);
    std::string pattern = (fs::temp_directory_path() / "qb-verify-bench-XXXXXX").string();
    fs::path root = ::mkdtemp(pattern.data());
    auto folder = root / "export";
    // Shifting by 20 turns MiB into bytes: 636 becomes 666,894,336.
    auto messages = make_export(folder, megabytes << 20);

    qb::verification::VerifyExportResult result;
    // value() is called inside the timed work, while the status is printed later, outside it.
    auto ours
        = seconds_of([&] { result = qb::verification::verify_manifest(folder / ".manifest.json", folder).value(); });
    // Only the .eml files are hashed, not the manifest or the folder map. hardware_concurrency may
    // return 0 when the count is unknown, and -P0 would let xargs start as many processes as it
    // can, hence the minimum of 1.
    auto command = fmt::format("find '{}' -name '*.eml' -print0 | xargs -0 -P{} sha256sum > /dev/null", folder.string(),
        std::max(1u, std::thread::hardware_concurrency()));
    auto tools = seconds_of([&] { std::ignore = std::system(command.c_str()); });
    // The same with 64 files a process, so that xargs really starts one per core.
    auto batched_command = fmt::format("find '{}' -name '*.eml' -print0 | xargs -0 -n64 -P{} sha256sum > /dev/null",
        folder.string(), std::max(1u, std::thread::hardware_concurrency()));
    auto batched = seconds_of([&] { std::ignore = std::system(batched_command.c_str()); });
    fmt::print("verify_export: {} messages, {} MiB, status {}\n", messages, megabytes, result.status);
    // Rates use the requested size; the export itself is larger by less than one message.
    fmt::print("  verify_export            {:.3f} s  ({:.0f} MiB/s)\n", ours, megabytes / ours);
    fmt::print("  find | xargs sha256sum   {:.3f} s  ({:.0f} MiB/s)\n", tools, megabytes / tools);
    // Above 1 means verify_export was quicker: 3 s against 1.5 s gives 2.00.
    fmt::print("  ratio (tools / ours)     {:.2f}\n", tools / ours);
    fmt::print("  … xargs -n64             {:.3f} s  ({:.0f} MiB/s), ratio {:.2f}\n", batched, megabytes / batched,
        batched / ours);

    auto large = root / "large";
    write_large_manifest(large, 1'000'000);
    // Stays empty if no head is read, which the output reports as missing, so a short time without
    // a result can be noticed.
    std::optional<qb::export_files::ManifestHead> head;
    auto head_seconds = seconds_of([&] { head = qb::export_files::read_manifest_head(large); });
    fmt::print("read_manifest_head, 1,000,000 entries ({} MiB): {:.3f} s, head {}\n",
        fs::file_size(large / ".manifest.json") >> 20, head_seconds, head ? "found" : "missing");
    // The whole document read and built into a tree, as before.
    auto tree_seconds = seconds_of([&] {
        // Reading the file is part of the measured time, since read_manifest_head is also given
        // just the folder.
        auto text = qb::read_file(large / ".manifest.json");
        std::ignore = qb::parse_json(*text);
    });
    fmt::print("  whole-tree parse of the same file: {:.3f} s\n", tree_seconds);
    fs::remove_all(root);
}
