/*
 * Runs the libsecret key store, and the vault commands on top of it, against a real gnome-keyring
 * on a session bus of its own. The suite setup starts the daemon once in a scratch home, reads the
 * bus address and the pid from its output, and points this process at that bus once the secret
 * service has a name there. The guard object for that environment variable doubles as the sign of
 * success: while it is null, the tests skip. All tests share the one keyring, so a secret that a
 * test leaves behind stays visible to the next. Lookups through secret-tool show what a separate
 * process sees, free of anything cached in this one.
 */
#include "keychain/credential_commands.h"
#include "keychain/libsecret_key_store.h"
#include "runtime/process.h"
#include "support/environment.h"
#include "support/scratch_dir.h"
#include "support/wait.h"
#include "unit/keychain/key_store_contract.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>

namespace qb::keychain {
namespace {

// A private session bus with an unlocked gnome-keyring, started through
// dbus-run-session. The script only prints the bus address and its own pid
// before becoming the keyring daemon, so the daemon can be stopped by pid
// and dbus-run-session then takes its bus down.
constexpr const char* session_script = "printf '%s\\n%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\" \"$$\"; "
                                       "exec gnome-keyring-daemon --foreground --unlock --components=secrets";

// Reads byte by byte so that nothing after the newline is taken from the pipe; the next call then
// finds the next line complete. End of file, a read error and the deadline all give nullopt, and a
// line begun but not ended is dropped.
std::optional<std::string> read_line(int fd)
{
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + qb::test::wait_limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready { fd, POLLIN, 0 };
        // A quiet 100 ms and a failed poll are treated alike: try again until the deadline.
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            return std::nullopt;
        if (c == '\n')
            return line;
        line.push_back(c);
    }
    return std::nullopt;
}

// The state is static because GoogleTest builds a new fixture object for each test, while the
// daemon has to outlive them all.
class SecretService : public ::testing::Test {
protected:
    // Each early return leaves s_bus null, which turns the tests into skips instead of failures on
    // machines without the keyring tools.
    static void SetUpTestSuite()
    {
        // The folder also serves as XDG_RUNTIME_DIR, which must be accessible to its owner alone,
        // hence mode 0700.
        s_scratch = new qb::test::ScratchDir;
        ::chmod(s_scratch->path().c_str(), 0700);
        runtime::ProcessOptions options;
        options.argv = { "dbus-run-session", "--", "sh", "-c", session_script };
        // The keyring files and sockets stay in the scratch folder; no display
        // means no unlock prompt.
        options.set_env
            = { { "HOME", s_scratch->path().string() }, { "XDG_DATA_HOME", (s_scratch->path() / "data").string() },
                  { "XDG_CONFIG_HOME", (s_scratch->path() / "config").string() },
                  { "XDG_RUNTIME_DIR", s_scratch->path().string() } };
        options.unset_env = { "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS" };
        // With --unlock the daemon reads the keyring password from its standard input.
        options.stdin_mode = runtime::Stdio::pipe;
        options.stderr_mode = runtime::Stdio::null;
        auto child = runtime::Child::spawn(options);
        if (!child.ok())
            return;
        s_session = new runtime::Child(std::move(*child));
        {
            // The keyring's password: empty, one line.
            auto input = s_session->take_stdin();
            (void)::write(input.get(), "\n", 1);
        }
        auto output = s_session->take_stdout();
        // The order of these two reads is the order in which the script prints: the address first,
        // then the pid.
        auto address = read_line(output.get());
        auto pid = read_line(output.get());
        if (!address || !pid || address->empty())
            return;
        // Kept before the wait below, so that the teardown can stop the daemon even when the
        // service never appears on the bus.
        s_keyring_pid = std::stoi(*pid);
        if (wait_for_secret_service(*address))
            s_bus = new qb::test::ScopedEnv("DBUS_SESSION_BUS_ADDRESS", *address);
    }

    // Undoes the setup from whatever point it reached. The environment is restored first, then the
    // daemon is stopped and its session awaited, and the scratch folder goes last because the
    // keyring's files live in it.
    static void TearDownTestSuite()
    {
        delete s_bus;
        // The check matters: kill() with the initial -1 would signal every process this user may
        // signal.
        if (s_keyring_pid > 0)
            ::kill(s_keyring_pid, SIGTERM);
        if (s_session) {
            (void)qb::test::eventually([] { return s_session->try_wait().has_value(); });
            delete s_session;
        }
        delete s_scratch;
    }

    static bool wait_for_secret_service(const std::string& address)
    {
        // The address is printed before the daemon has started, so the bus is asked repeatedly
        // whether the name has an owner. A failed dbus-send counts as "not yet".
        return qb::test::eventually([&] {
            auto answer
                = runtime::run_capture({ .argv = { "dbus-send", "--bus=" + address, "--print-reply",
                                             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets" } },
                    qb::test::wait_limit);
            return answer.ok() && answer->out.find("boolean true") != std::string::npos;
        });
    }

    void SetUp() override
    {
        if (!s_bus)
            GTEST_SKIP() << "gnome-keyring-daemon could not start unlocked under dbus-run-session";
    }

    // What another process finds under the account, through secret-tool.
    static std::optional<std::string> lookup_elsewhere(const std::string& account)
    {
        // The two attributes have to match those the key store saves, or the lookup finds nothing.
        auto found = runtime::run_capture(
            { .argv = { "secret-tool", "lookup", "service", "com.quillbox.app", "account", account } },
            qb::test::wait_limit);
        // A secret-tool that cannot be run fails the test; otherwise it would pass for a secret
        // that is absent.
        EXPECT_TRUE(found.ok());
        if (!found.ok() || !found->status.success())
            return std::nullopt;
        return found->out;
    }

    static inline qb::test::ScratchDir* s_scratch = nullptr;
    static inline runtime::Child* s_session = nullptr;
    static inline qb::test::ScopedEnv* s_bus = nullptr;
    static inline int s_keyring_pid = -1;
};

TEST_F(SecretService, KeepsTheKeyStoreContract)
{
    auto store = make_libsecret_key_store();
    test::expect_key_store_contract(*store, "contract-test");
}

TEST_F(SecretService, DeviceSecretIsStoredFoundByAnotherProcessAndDeleted)
{
    // The inner block ends the first VaultState, so nothing it holds in memory can help the second
    // one.
    qb::test::ScratchDir home;
    {
        VaultState state(home / "data", make_libsecret_key_store());
        ASSERT_TRUE(store_credential(state, "p1", "password", "hunter2", std::nullopt).ok());
    }
    auto secret = lookup_elsewhere("vault-device-secret");
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->size(), 64u);

    // A new process run reads the secret from the keyring (its cache starts
    // empty) and moves it to the second account.
    VaultState next_run(home / "data", make_libsecret_key_store());
    auto loaded = load_credential(next_run, "p1", "password", std::nullopt);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(*loaded, Json("hunter2"));
    // The same secret is now under the new account and gone from the old one: it was moved, not
    // generated anew, so the vault file still opens.
    EXPECT_EQ(lookup_elsewhere("vault-device-secret-v2"), secret);
    EXPECT_FALSE(lookup_elsewhere("vault-device-secret"));

    // Removing the secret by hand first shows that the reset also succeeds when the keyring no
    // longer has it.
    ASSERT_TRUE(next_run.key_store().delete_secret("vault-device-secret-v2").ok());
    EXPECT_FALSE(lookup_elsewhere("vault-device-secret-v2"));
    ASSERT_TRUE(reset_vault(next_run).ok());
    EXPECT_EQ(load_credential(next_run, "p1", "password", std::nullopt).error().message, "No vault found.");
}

} // namespace
} // namespace qb::keychain
