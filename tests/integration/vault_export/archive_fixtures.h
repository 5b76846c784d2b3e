#pragma once

#include "framework/event_emitter.h"
#include "util/json.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qb::test {

struct ToolRun {
    int exit_code = -1;
    std::string out;
};

// Runs a program without a shell and collects its standard output.
ToolRun run_tool(const std::vector<std::string>& argv);

// Typeflag 'x' entries (pax extended headers) carry their content as data.
struct TarFixtureEntry {
    std::string name;
    std::string content;
    char typeflag = '0';
    std::uint64_t mtime = 0;
};

// An age vault (scrypt work factor 10, fast for tests) holding a gzip tar
// stream with exactly these entries, written with the archive module's own
// age, gzip and tar writers.
void write_test_vault(
    const std::filesystem::path& vault, const std::string& password, const std::vector<TarFixtureEntry>& entries);

// A header of the older layout with these costs (JSON text).
std::string legacy_header(std::uint32_t m_cost, std::uint32_t t_cost, std::uint32_t p_cost);

// A vault of the older layout made by Python's argon2 and cryptography
// modules from the stored header text.
void write_legacy_vault(const std::filesystem::path& vault, const std::string& password, const std::string& header,
    const std::vector<std::pair<std::string, std::string>>& entries, int format_version = 1);

// Records every event it is asked to send.
class RecordingEvents final : public framework::EventEmitter {
public:
    Result<void> emit(std::string_view event, const Json& payload) override;
    Result<void> emit_to(std::string_view label, std::string_view event, const Json& payload) override;
    std::vector<Json> payloads(std::string_view event) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Json>> m_events;
};

} // namespace qb::test
