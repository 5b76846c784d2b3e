/*
 * Takes what a page wants saved and puts it on disk at the path the user picked. read_save_request
 * turns the command body into shared bytes and a cleaned name, save_dialog proposes that name, and
 * write_chosen_file checks the answer and writes. The cleaned name is only a proposal, so the
 * checks on the target start afresh from the chosen path. Saves share one piece of state, the
 * counter behind their temporary names.
 */
#include "explorer/save_file.h"

#include "explorer/sandbox.h"
#include "util/file_io.h"
#include "util/percent.h"
#include "util/utf8.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fmt/format.h>
#include <system_error>

namespace qb::explorer {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t max_name_bytes = 200;
constexpr std::size_t max_extension_bytes = 16;
constexpr const char* write_failed = "WRITE_FAILED";

// Each save's temporary name takes the next number, so saves running at once
// never share one.
std::atomic<std::uint64_t> next_temporary_number = 0;

// Tab and printable ASCII only; a single byte outside this range makes clean_file_name ignore the
// whole header and use the fallback.
bool is_header_byte(unsigned char byte)
{
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
}

bool ends_word(char32_t scalar)
{
    return scalar == '/' || scalar == ':' || scalar == '\\' || scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)
        || utf8::is_white_space(scalar);
}

// The decoded name's words, with the characters that may not stand in a file
// name read as spaces and words made only of dots dropped, joined by spaces.
std::string joined_words(std::string_view decoded)
{
    std::string joined;
    std::string word;
    // Runs at each separator and once at the end: "../a:b.txt" gives the words "..", "a" and
    // "b.txt", the first is dropped, and the result is "a b.txt".
    auto flush = [&] {
        if (!word.empty() && word.find_first_not_of('.') != std::string::npos) {
            if (!joined.empty())
                joined += ' ';
            joined += word;
        }
        word.clear();
    };
    std::size_t position = 0;
    while (position < decoded.size()) {
        char32_t scalar = utf8::decode_next(decoded, position).value_or(U'\uFFFD');
        if (ends_word(scalar))
            flush();
        else
            utf8::append(word, scalar);
    }
    flush();
    return joined;
}

Result<framework::Bytes> json_content(const Json& body)
{
    if (body.is_string()) {
        const auto& text = body.get_ref<const std::string&>();
        return framework::Bytes(text.begin(), text.end());
    }
    if (!body.is_array())
        return Error(write_failed);
    framework::Bytes bytes;
    bytes.reserve(body.size());
    for (const auto& element : body) {
        // The type is tested first, because get throws on a value that is no number. An unsigned
        // value above the int64 range turns negative in the cast and is refused too.
        if (!element.is_number_integer() || element.get<std::int64_t>() < 0 || element.get<std::int64_t>() > 255)
            return Error(write_failed);
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
    }
    return bytes;
}

} // namespace

Result<SaveRequest> read_save_request(framework::CommandBody& body, std::uint64_t limit)
{
    framework::Bytes content;
    std::optional<std::string_view> header;
    if (auto* raw = std::get_if<framework::RawBody>(&body)) {
        content = std::move(raw->bytes);
        // The view points into the headers that body still holds; only the bytes were moved out,
        // so it stays valid until the name is cleaned below.
        if (auto name = raw->headers.find("name"); name != raw->headers.end())
            header = name->second;
    } else {
        content = QB_TRY(json_content(std::get<Json>(body)));
    }
    if (content.size() > limit)
        return Error("TOO_LARGE");
    return SaveRequest { std::make_shared<const framework::Bytes>(std::move(content)), clean_file_name(header) };
}

std::string clean_file_name(std::optional<std::string_view> header)
{
    std::string decoded;
    if (header && std::ranges::all_of(*header, [](char byte) { return is_header_byte(byte); }))
        decoded = percent_decode_utf8(*header).value_or("");
    std::string name = joined_words(decoded);
    auto first = name.find_first_not_of('.');
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of('.') - first + 1);
    if (name.empty())
        return std::string(fallback_save_name);
    std::string_view extension;
    // The extension counts its dot, so ".pdf" takes 4 bytes and leaves 196 for the rest of the
    // name.
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0 && name.size() - dot <= max_extension_bytes)
        extension = std::string_view(name).substr(dot);
    auto rest = std::string_view(name).substr(0, name.size() - extension.size());
    return std::string(utf8::prefix_within(rest, max_name_bytes - extension.size())) + std::string(extension);
}

framework::SaveDialog save_dialog(std::string name)
{
    framework::SaveDialog dialog;
    dialog.proposed_name = std::move(name);
    dialog.in_downloads = true;
    return dialog;
}

Result<Json> write_chosen_file(
    const std::string& target, std::span<const std::uint8_t> content, const std::vector<std::string>& produced)
{
    fs::path path(target);
    if (!path.is_absolute() || !path.has_filename())
        return Error(not_allowed);
    struct stat existing { };
    // lstat looks at a link itself, so a link is refused even when it leads to a regular file.
    // When it fails because nothing is there yet, the target is a new file and goes on.
    if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return Error(not_allowed);
    std::error_code error;
    // lies_in_produced_folder needs a canonical path, and the parent is resolved because the
    // target itself may not exist yet.
    auto folder = fs::canonical(path.parent_path(), error);
    if (error)
        return Error(write_failed);
    if (lies_in_produced_folder(folder, produced))
        return Error(not_allowed);
    // Kept in the target's own folder because a rename cannot cross file systems. For report.pdf,
    // process 812 and number 0 the name is ".report.pdf.812-0.part"; the process id keeps several
    // running instances apart.
    auto temporary = path.parent_path()
        / fmt::format(".{}.{}-{}.part", path.filename().native(), ::getpid(), next_temporary_number.fetch_add(1));
    std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
    if (!write_file_atomic(path, temporary, bytes, 0666).ok())
        return Error(write_failed);
    return Json(utf8::to_valid_lossy(target));
}

} // namespace qb::explorer
