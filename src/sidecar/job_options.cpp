/*
 * Turns the JSON arguments of a command into typed job options, local destinations, accounts and
 * job types. Each record is described by a constexpr table whose rows pair a key with a reader
 * function, and one generic routine walks the document against that table, so a new field means a
 * struct member plus a row. The command-level readers first refuse a raw byte payload, then let
 * the framework look up the key and run the record reader on its value. Nothing here keeps state,
 * and every failure travels back as an error result.
 */
#include "sidecar/job_options.h"

#include "framework/command_args.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace qb::sidecar {

namespace {

// One row of a record's table. The reader is a plain function pointer taking the whole record,
// which lets members of different types share one array.
template <class Record>
struct Field {
    std::string_view name;
    bool required; // absent is an error; otherwise absent keeps the default
    Result<void> (*read)(Record&, const Json&);
};

// The member and its value reader are template arguments, not captures, so each instantiation
// matches the signature of Field::read and can stand in a constexpr table.
template <class Record, auto Member, auto reader>
Result<void> read_field(Record& record, const Json& value)
{
    record.*Member = QB_TRY(reader(value));
    return {};
}

// Optional fields: null means none, like an absent key.
template <class Record, auto Member, auto reader>
Result<void> read_optional_field(Record& record, const Json& value)
{
    // On null the member is left untouched and the value reader is never called, so a null
    // maxSizeKB stays none.
    if (!value.is_null())
        record.*Member = QB_TRY(reader(value));
    return {};
}

// Values are read in the document's order, so a wrong value is reported
// before a missing field, as a streaming reader would; the missing field
// named is the first in declaration order.
template <class Record, std::size_t N>
Result<Record> read_record(const Json& value, std::string_view record_name, const std::array<Field<Record>, N>& fields)
{
    // The key loop below relies on having an object; other JSON types end here with the record's
    // name in the text.
    if (!value.is_object())
        return Error(fmt::format("invalid type: {}, expected struct {}", value.type_name(), record_name));
    // Members whose key is absent keep the struct's initialisers, so a missing attachmentFilter
    // stays "all".
    Record record;
    // Runs parallel to the table: present[i] belongs to fields[i].
    std::array<bool, N> present {};
    for (const auto& [key, member] : value.items()) {
        for (std::size_t index = 0; index < N; ++index) {
            if (fields[index].name != key)
                continue;
            // The first value that cannot be read ends the whole call, and the partly filled
            // record is dropped.
            QB_TRY(fields[index].read(record, member));
            present[index] = true;
        }
    }
    // Runs only after every value was read. For {"dryRun": true} the error names
    // `fullMailboxCopy`, the first required row without a key.
    for (std::size_t index = 0; index < N; ++index) {
        if (fields[index].required && !present[index])
            return Error(fmt::format("missing field `{}`", fields[index].name));
    }
    return record;
}

using O = JobOptions;
// Row order decides which missing field gets reported. The array size must equal the number of
// rows: too small does not compile, while too large adds rows with an empty name and a null
// reader. Optional rows that use read_field, such as attachmentFilter, may be absent, but a null
// is handed to their value reader like any other value.
constexpr std::array<Field<O>, 19> job_option_fields { {
    { "fullMailboxCopy", true, read_field<O, &O::fullMailboxCopy, framework::read_bool> },
    { "preserveFolderStructure", true, read_field<O, &O::preserveFolderStructure, framework::read_bool> },
    { "avoidDuplicates", false, read_field<O, &O::avoidDuplicates, framework::read_bool> },
    { "checkDestinationDuplicates", false, read_field<O, &O::checkDestinationDuplicates, framework::read_bool> },
    { "automapCommonFolders", true, read_field<O, &O::automapCommonFolders, framework::read_bool> },
    { "includeFolders", true, read_field<O, &O::includeFolders, framework::read_string_list> },
    { "excludeFolders", true, read_field<O, &O::excludeFolders, framework::read_string_list> },
    { "maxTransferRateKBps", false, read_optional_field<O, &O::maxTransferRateKBps, framework::read_u32> },
    { "maxMessagesPerSecond", false, read_optional_field<O, &O::maxMessagesPerSecond, framework::read_u32> },
    { "dryRun", true, read_field<O, &O::dryRun, framework::read_bool> },
    { "justFolderSizes", true, read_field<O, &O::justFolderSizes, framework::read_bool> },
    { "justCreateFolders", true, read_field<O, &O::justCreateFolders, framework::read_bool> },
    { "skipSpamJunkTrash", true, read_field<O, &O::skipSpamJunkTrash, framework::read_bool> },
    { "dateFilterAfter", false, read_optional_field<O, &O::dateFilterAfter, framework::read_string> },
    { "dateFilterBefore", false, read_optional_field<O, &O::dateFilterBefore, framework::read_string> },
    { "destinationFolderPrefix", false, read_optional_field<O, &O::destinationFolderPrefix, framework::read_string> },
    { "attachmentFilter", false, read_field<O, &O::attachmentFilter, framework::read_string> },
    { "minSizeKB", false, read_optional_field<O, &O::minSizeKB, framework::read_u32> },
    { "maxSizeKB", false, read_optional_field<O, &O::maxSizeKB, framework::read_u32> },
} };

using D = LocalDestinationConfig;
// freshFolder keeps three states: none, true and false. The job start treats none as false.
constexpr std::array<Field<D>, 3> local_destination_fields { {
    { "folderPath", true, read_field<D, &D::folderPath, framework::read_string> },
    { "format", true, read_field<D, &D::format, read_local_format> },
    { "freshFolder", false, read_optional_field<D, &D::freshFolder, framework::read_bool> },
} };

// The error text in local_format_named spells out these names again, so both must change together.
constexpr std::array<std::pair<std::string_view, LocalFormat>, 3> local_formats { {
    { "eml", LocalFormat::eml },
    { "mbox", LocalFormat::mbox },
    { "pst", LocalFormat::pst },
} };

// The match is exact and case-sensitive: "mbox" is found, "MBOX" is an unknown variant.
Result<LocalFormat> local_format_named(std::string_view name)
{
    for (const auto& [known, format] : local_formats) {
        if (name == known)
            return format;
    }
    return Error(fmt::format("unknown variant `{}`, expected one of `eml`, `mbox`, `pst`", name));
}

// A call whose payload is raw bytes has no keys to read.
Result<void> require_json_payload(const framework::CommandCall& call, std::string_view key)
{
    if (std::holds_alternative<framework::RawBody>(call.body))
        return Error(fmt::format(
            "command {} expected a value for key {} but the IPC call used a bytes payload", call.command, key));
    return {};
}

// The payload check comes first so that a bytes payload is reported as an error and not mistaken
// for an absent optional argument.
template <class T>
Result<std::optional<T>> optional_record(
    const framework::CommandCall& call, std::string_view key, Result<T> (*reader)(const Json&))
{
    QB_TRY(require_json_payload(call, key));
    return framework::optional_argument<T>(call, key, reader);
}

template <class T>
Result<T> required_record(const framework::CommandCall& call, std::string_view key, Result<T> (*reader)(const Json&))
{
    QB_TRY(require_json_payload(call, key));
    return framework::required_argument<T>(call, key, reader);
}

} // namespace

Result<JobOptions> read_job_options(const Json& value)
{
    return read_record(value, "JobOptions", job_option_fields);
}

Result<LocalDestinationConfig> read_local_destination(const Json& value)
{
    return read_record(value, "LocalDestinationConfig", local_destination_fields);
}

// Accepts both spellings of a variant without data: "pst" and {"pst": null} give the same value.
// The name is checked before the member's value, so {"zip": 1} reports an unknown variant, while
// {"pst": 1} reports the wrong type.
Result<LocalFormat> read_local_format(const Json& value)
{
    if (value.is_string())
        return local_format_named(value.get_ref<const std::string&>());
    if (!value.is_object() || value.size() != 1)
        return Error(fmt::format("invalid type: {}, expected enum LocalFormat", value.type_name()));
    // The size test above guarantees exactly one member, so begin() can be dereferenced.
    auto member = value.begin();
    LocalFormat format = QB_TRY(local_format_named(member.key()));
    if (!member.value().is_null())
        return Error(fmt::format("invalid type: {}, expected unit variant", member.value().type_name()));
    return format;
}

Result<std::optional<imap_client::AccountConfig>> ipc_arg_optional_account(
    const framework::CommandCall& call, std::string_view key)
{
    return optional_record(call, key, imap_client::read_account_config);
}

Result<std::optional<LocalDestinationConfig>> ipc_arg_local_destination(
    const framework::CommandCall& call, std::string_view key)
{
    return optional_record(call, key, read_local_destination);
}

Result<verification::JobType> ipc_arg_job_type(const framework::CommandCall& call, std::string_view key)
{
    return required_record(call, key, verification::deserialize_job_type);
}

Result<JobOptions> ipc_arg_job_options(const framework::CommandCall& call, std::string_view key)
{
    return required_record(call, key, read_job_options);
}

} // namespace qb::sidecar
