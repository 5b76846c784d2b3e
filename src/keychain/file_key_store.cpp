/*
 * Keeps secrets as one JSON object whose keys are the account names. An operation takes the mutex,
 * lets check_call apply a failure set earlier, then loads the object through read_items; the two
 * writers change it in memory and replace the file. Holding the mutex from read to rewrite keeps
 * calls on one object from losing each other's changes.
 */
#include "keychain/file_key_store.h"

#include "util/file_io.h"
#include "util/json.h"

#include <cerrno>

namespace qb::keychain {

namespace {

// A missing file counts as an empty object, so the first set_secret can create it. Other read
// errors and non-object content are returned, which stops the writers before they replace the
// file.
Result<Json> read_items(const std::filesystem::path& file)
{
    auto text = read_file(file);
    if (!text.ok())
        return text.error().sys_errno == ENOENT ? Result<Json>(Json::object()) : Result<Json>(text.error());
    auto items = QB_TRY(parse_json(*text));
    if (!items.is_object())
        return Error("key store file is not an object");
    return items;
}

} // namespace

FileKeyStore::FileKeyStore(std::filesystem::path file)
    : m_file(std::move(file))
{
}

void FileKeyStore::set_failure(FailingCalls calls, std::string message)
{
    std::scoped_lock lock(m_mutex);
    m_failing = calls;
    m_failure = std::move(message);
}

// get_secret passes `all` and fails only under that setting; the writers pass `writes` and fail
// under both. The caller holds m_mutex.
Result<void> FileKeyStore::check_call(FailingCalls kind) const
{
    if (m_failing == FailingCalls::all || m_failing == kind)
        return Error(m_failure);
    return {};
}

Result<std::optional<std::string>> FileKeyStore::get_secret(std::string_view account)
{
    std::scoped_lock lock(m_mutex);
    QB_TRY(check_call(FailingCalls::all));
    auto items = QB_TRY(read_items(m_file));
    auto found = items.find(std::string(account));
    // A value that is not a string is answered like a missing account, not as an error.
    if (found == items.end() || !found->is_string())
        return std::optional<std::string>();
    return std::optional<std::string>(found->get<std::string>());
}

Result<void> FileKeyStore::set_secret(std::string_view account, std::string_view secret)
{
    std::scoped_lock lock(m_mutex);
    QB_TRY(check_call(FailingCalls::writes));
    auto items = QB_TRY(read_items(m_file));
    items[std::string(account)] = std::string(secret);
    return write_file_atomic(m_file, to_json_text(items), 0600);
}

Result<void> FileKeyStore::delete_secret(std::string_view account)
{
    std::scoped_lock lock(m_mutex);
    QB_TRY(check_call(FailingCalls::writes));
    auto items = QB_TRY(read_items(m_file));
    items.erase(std::string(account));
    return write_file_atomic(m_file, to_json_text(items), 0600);
}

} // namespace qb::keychain
