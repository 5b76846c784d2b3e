// A profile bundle (".quillbox") imported into the credential vault. Input:
// a first byte, then either (even) the bundle text as is, or (odd) the
// profile list and the credentials text, separated by a NUL, which this
// target seals into a bundle the way exports do, so that the import reads
// them.
//
// Beyond not crashing: a failed import writes nothing; a successful one
// answers the profile list as sealed and stores only entry names of the form
// "<profile id>_<key>" in a vault that reads back.
#include "keychain/profile_bundle.h"
#include "fuzz_support.h"
#include "keychain/detail/vault_crypto.h"
#include "keychain/detail/vault_file.h"
#include "keychain/key_store.h"
#include "keychain/vault_state.h"
#include "util/json.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

using namespace qb::keychain;
namespace fz = qb::fuzz;

namespace {

constexpr std::string_view password = "correct horse battery";
constexpr std::string_view salt = "00112233445566778899aabbccddeeff";

class MemoryKeyStore final : public KeyStore {
public:
    qb::Result<std::optional<std::string>> get_secret(std::string_view account) override
    {
        std::scoped_lock lock(m_mutex);
        auto found = m_secrets.find(std::string(account));
        return found == m_secrets.end() ? std::optional<std::string>() : std::optional(found->second);
    }
    qb::Result<void> set_secret(std::string_view account, std::string_view secret) override
    {
        std::scoped_lock lock(m_mutex);
        m_secrets[std::string(account)] = secret;
        return {};
    }
    qb::Result<void> delete_secret(std::string_view account) override
    {
        std::scoped_lock lock(m_mutex);
        m_secrets.erase(std::string(account));
        return {};
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_secrets;
};

std::string seal_bundle(std::string_view profiles, std::string_view credentials)
{
    static const auto key = [] {
        auto derived = detail::derive_vault_key(password, salt);
        if (!derived.ok())
            fz::fail("key derivation");
        return *derived;
    }();
    auto sealed_profiles = detail::encrypt_entry(key, profiles);
    auto sealed_credentials = detail::encrypt_entry(key, credentials);
    if (!sealed_profiles.ok() || !sealed_credentials.ok())
        fz::fail("sealing");
    qb::Json bundle = qb::Json::object();
    bundle["version"] = 2;
    bundle["salt"] = salt;
    bundle["profiles"] = detail::encrypted_entry_json(*sealed_profiles);
    bundle["credentials"] = detail::encrypted_entry_json(*sealed_credentials);
    return qb::to_json_text(bundle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    bool sealed_here = (data[0] & 1) != 0;
    auto parts = fz::split_input(data + 1, size - 1, 2);
    std::string profiles(parts[0]);
    auto bundle = sealed_here ? seal_bundle(parts[0], parts[1])
                              : std::string(reinterpret_cast<const char*>(data + 1), size - 1);

    auto data_dir = fz::fresh_scratch() / "data";
    VaultState state(data_dir, std::make_unique<MemoryKeyStore>());
    auto imported = import_profiles(state, bundle, std::string(password));
    auto vault_file = data_dir / detail::vault_file_name;
    if (!imported.ok()) {
        if (std::filesystem::exists(vault_file))
            fz::fail("a failed import wrote the vault");
        return 0;
    }
    if (!imported->is_string())
        fz::fail("the answer is not a text");
    if (sealed_here && imported->get<std::string>() != profiles)
        fz::fail("the profile list changed on the way");
    auto vault = detail::load_vault(data_dir);
    if (!vault.ok())
        fz::fail("the imported vault does not read back: " + vault.error().message);
    for (const auto& [name, entry] : vault->entries) {
        if (name.find('_') == std::string::npos)
            fz::fail("stored an entry without a profile id");
    }
    return 0;
}
