/*
 * Converts mailbox descriptions to the JSON the Python helper reads, and its answer back to a
 * Manifest that tests can query. Both directions share the table kind_names, so a kind is spelled
 * the same in the spec and in the manifest. Optional fields left empty are omitted from the JSON.
 */
#include "support/mail/mailbox.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

namespace qb::test {

namespace {

// The array's size is fixed at 5: a new MessageKind needs a larger size and a row here. Without a
// row, kind_name() would send it as "plain" and read_manifest() would refuse its name.
constexpr std::array<std::pair<MessageKind, const char*>, 5> kind_names { {
    { MessageKind::plain, "plain" },
    { MessageKind::alternative, "alternative" },
    { MessageKind::attachment, "attachment" },
    { MessageKind::signed_, "signed" },
    { MessageKind::mixed_text, "mixed-text" },
} };

const char* kind_name(MessageKind kind)
{
    for (const auto& [value, name] : kind_names) {
        if (value == kind)
            return name;
    }
    return "plain";
}

std::optional<MessageKind> kind_from_name(const std::string& name)
{
    for (const auto& [value, text] : kind_names) {
        if (name == text)
            return value;
    }
    return std::nullopt;
}

Json generated_to_json(const GeneratedMessages& generated)
{
    Json json = { { "seed", generated.seed }, { "count", generated.count }, { "min_size", generated.min_size },
        { "max_size", generated.max_size }, { "first_day", generated.first_day }, { "days", generated.days } };
    // Without the key the helper uses its default folders; an empty array would be a different
    // request.
    if (!generated.folders.empty())
        json["folders"] = generated.folders;
    return json;
}

} // namespace

bool SeededMessage::has_flag(const std::string& flag) const
{
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// The pointers lead into `messages`, so they hold only while this manifest lives and its list is
// not changed. Do not call it on a temporary.
std::vector<const SeededMessage*> Manifest::in_folder(const std::string& folder) const
{
    std::vector<const SeededMessage*> found;
    for (const auto& message : messages) {
        if (message.folder == folder)
            found.push_back(&message);
    }
    return found;
}

// An empty `keep` counts the whole folder; otherwise it is asked only about messages whose folder
// matches exactly. "Archive" does not count those in "Archive/2023".
std::size_t Manifest::count_in(const std::string& folder, const std::function<bool(const SeededMessage&)>& keep) const
{
    return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(),
        [&](const SeededMessage& message) { return message.folder == folder && (!keep || keep(message)); }));
}

Json mailbox_spec_to_json(const MailboxSpec& spec)
{
    Json messages = Json::array();
    for (const auto& message : spec.messages) {
        Json entry = { { "folder", message.folder }, { "date", message.date }, { "size", message.size },
            { "kind", kind_name(message.kind) }, { "flags", message.flags } };
        // Leaving out the key lets the helper make up its numbered subject.
        if (!message.subject.empty())
            entry["subject"] = message.subject;
        messages.push_back(std::move(entry));
    }
    Json json = { { "folders", spec.folders }, { "messages", std::move(messages) } };
    if (spec.generated)
        json["generate"] = generated_to_json(*spec.generated);
    return json;
}

// Every field is required: at() throws for a missing key and get() for a wrong type, and both end
// as an Error. One bad entry or unknown kind rejects the whole manifest, so callers do not see a
// partial list.
Result<Manifest> read_manifest(const Json& json)
{
    try {
        Manifest manifest;
        manifest.folders = json.at("folders").get<std::vector<std::string>>();
        for (const auto& entry : json.at("messages")) {
            SeededMessage message;
            message.folder = entry.at("folder").get<std::string>();
            message.uid = entry.at("uid").get<std::uint32_t>();
            message.date = entry.at("date").get<std::int64_t>();
            message.size = entry.at("size").get<std::size_t>();
            auto kind = kind_from_name(entry.at("kind").get<std::string>());
            if (!kind)
                return Error("unknown message kind in manifest");
            message.kind = *kind;
            message.attachment = entry.at("attachment").get<bool>();
            message.flags = entry.at("flags").get<std::vector<std::string>>();
            message.subject = entry.at("subject").get<std::string>();
            message.message_id = entry.at("message_id").get<std::string>();
            message.file = entry.at("file").get<std::string>();
            manifest.messages.push_back(std::move(message));
        }
        return manifest;
    } catch (const Json::exception& error) {
        return Error(std::string("unreadable manifest: ") + error.what());
    }
}

// Counts whole days since 1970 and turns them into seconds: 2019-01-01 is day 17,897, which gives
// 1,546,300,800. The month must be 1 to 12. A day past the month's end runs on into the next, so
// 30 February 2023 gives 2 March.
std::int64_t utc_day_start(int year, int month, int day)
{
    using namespace std::chrono;
    const sys_days start = year_month_day { std::chrono::year { year },
        std::chrono::month { static_cast<unsigned>(month) }, std::chrono::day { static_cast<unsigned>(day) } };
    return duration_cast<seconds>(start.time_since_epoch()).count();
}

} // namespace qb::test
