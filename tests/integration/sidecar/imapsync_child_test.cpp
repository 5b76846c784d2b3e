// The imapsync child started from a bundle whose script is a small stand-in:
// it records its arguments and environment, or prints what a test asks for.
#include "sidecar/imapsync_args.h"
#include "sidecar/imapsync_child.h"
#include "sidecar/token_files.h"

#include "support/environment.h"
#include "support/scratch_dir.h"
#include "support/stand_in_bundle.h"
#include "support/wait.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace qb::sidecar {
namespace {

namespace fs = std::filesystem;

// Runs spawn_imapsync against a bundled Perl script that picks its behaviour from
// QB_STAND_IN_MODE. The fixture sets up the bundle and the surrounding environment, start()
// selects a mode and spawns the script, and the tests read its output through OutputLines. Tests
// that wait for a normal end drain the lines first, because a child with enough unread output
// blocks in its write and never exits. The stop tests hand the child to a job state and measure
// how soon its output ends.
constexpr std::string_view stand_in = R"(use strict;
my $mode = $ENV{QB_STAND_IN_MODE} // '';
if ($mode eq 'record') {
    open(my $out, '>', "$ENV{QB_STAND_IN_RECORD}/argv") or die;
    print $out join("\0", @ARGV);
    close($out);
    open($out, '>', "$ENV{QB_STAND_IN_RECORD}/env") or die;
    print $out join("\n", map { "$_=$ENV{$_}" } sort grep { /^(IMAPSYNC|PERL)/ } keys %ENV);
    close($out);
} elsif ($mode eq 'lines') {
    $| = 1;
    binmode(STDOUT); binmode(STDERR);
    print "abc\r\n";
    print "\n";
    print STDERR "\n";
    print "in\rner\r\r\n";
    print "bad \xff byte\n";
    print STDERR "warn line\n";
    print "last word";
} elsif ($mode eq 'flood') {
    print "line $_ " . ("x" x 100) . "\n" for 1 .. 5000;
} elsif ($mode eq 'sleep') {
    $| = 1;
    print "started\n";
    sleep 60;
}
)";

// How long the stand-in's "sleep" mode sleeps.
constexpr std::chrono::seconds child_sleep { 60 };

// The process's state letter in /proc: R running, S sleeping, Z ended but not
// yet reaped.
char process_state(pid_t pid)
{
    // A process that is gone has no stat file: the read then leaves the string empty and the
    // function returns 0, which matches no state letter.
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    // "pid (command) state ...": the command may hold anything but a last ')'.
    auto end = stat.rfind(')');
    // In "42 (perl) S 1" the last ')' is at index 8, so the state is at index 10. The npos test
    // comes first because npos + 2 would wrap round to a small index.
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : 0;
}

class ImapsyncChildTest : public ::testing::Test {
protected:
    // Declared first because the references and QB_STAND_IN_RECORD below are initialised from it,
    // and members are initialised in declaration order.
    test::StandInBundle files { stand_in };
    const test::ScratchDir& runtime = files.runtime;
    // Both Perl variables are planted in the test's own environment to show that they don't reach
    // the child: record mode writes out every PERL variable it sees, and the first test expects
    // none.
    test::ScopedEnv perl5lib { "PERL5LIB", "/planted/lib" };
    test::ScopedEnv perl5opt { "PERL5OPT", "-Mplanted" };
    test::ScopedEnv record { "QB_STAND_IN_RECORD", runtime.path().string() };
    const fs::path& bundle = files.bundle;

    // Uses EXPECT because gtest's ASSERT macros work only in functions that return void.
    static SpawnedImapsync start(
        std::string_view mode, const std::vector<std::string>& args = {}, const EnvironmentPairs& environment = {})
    {
        // The mode is needed in this process only until the spawn, since the child receives its
        // environment when it starts.
        test::ScopedEnv selected("QB_STAND_IN_MODE", std::string(mode));
        auto spawned = spawn_imapsync(resolve_imapsync(), args, environment);
        EXPECT_TRUE(spawned.ok()) << spawned.error().message;
        return std::move(spawned.value());
    }

    static std::vector<std::string> all_lines(OutputLines& lines)
    {
        std::vector<std::string> taken;
        while (auto line = lines.next())
            taken.push_back(std::move(*line));
        return taken;
    }
};

imap_client::AccountConfig account(std::string user, std::string password)
{
    imap_client::AccountConfig config;
    config.imap_host = "127.0.0.1";
    config.imap_port = 143;
    config.username = std::move(user);
    config.password = std::move(password);
    return config;
}

TEST_F(ImapsyncChildTest, ArgumentsAsBuiltSecretsOnlyInEnvironmentAndFiles)
{
    auto source = account("alice", "source pass");
    auto destination = account("bob", "");
    destination.auth_method = "oauth2";
    destination.oauth_access_token = "access-token-value";
    jobs::JobOptions options;
    options.full_mailbox_copy = true;

    // Declared outside the block so that the path can still be checked after the owner of the file
    // has gone.
    fs::path token_file;
    {
        auto tokenized = write_access_token_file(source, destination);
        ASSERT_TRUE(tokenized.ok());
        // Only the destination has a token, so the first path is its file.
        token_file = tokenized->files.paths().at(0);
        auto args = build_imapsync_args(tokenized->source, tokenized->destination, options);
        auto spawned = start("record", args, sidecar_env(tokenized->source, tokenized->destination));
        // Record mode prints nothing, so this just blocks until the output ends; together with the
        // wait below it ensures that both record files are complete before they are read.
        EXPECT_TRUE(all_lines(spawned.lines).empty());
        ASSERT_TRUE(spawned.child.wait().ok());

        std::string argv = test::read_text(runtime / "argv");
        // Rebuilds the script's join: "a" and "b" become a, NUL, b. The separator is built with a
        // length because the literal "\0" would convert to an empty string.
        std::string expected;
        for (const auto& arg : args)
            expected += (expected.empty() ? "" : std::string(1, '\0')) + arg;
        EXPECT_EQ(argv, expected);
        EXPECT_NE(argv.find(token_file.string()), std::string::npos);
        EXPECT_EQ(argv.find("access-token-value"), std::string::npos);
        EXPECT_EQ(argv.find("source pass"), std::string::npos);
        // Side 2 signs in with its token file, so it gets no password variable.
        EXPECT_EQ(test::read_text(runtime / "env"), "IMAPSYNC_PASSWORD1=source pass");
        // The token file must outlast the child; it goes only when tokenized leaves this block.
        EXPECT_EQ(test::read_text(token_file), "access-token-value\n");
    }
    EXPECT_FALSE(fs::exists(token_file));
}

TEST_F(ImapsyncChildTest, PasswordVariablesForEverySidePasswordOrTokenless)
{
    auto tokenless = account("bob", "");
    // OAuth without a token differs from the test above: this side still gets its variable, with
    // an empty value.
    tokenless.auth_method = "oauth2";
    EXPECT_EQ(sidecar_env(account("alice", "pw"), tokenless),
        (EnvironmentPairs { { "IMAPSYNC_PASSWORD1", "pw" }, { "IMAPSYNC_PASSWORD2", "" } }));
}

TEST_F(ImapsyncChildTest, OutputLinesFromBothStreams)
{
    auto spawned = start("lines");
    auto lines = all_lines(spawned.lines);
    // The order between the two streams isn't fixed, only the order within each, so they are
    // compared separately.
    std::vector<std::string> out, err;
    for (const auto& line : lines)
        (line.starts_with("[stderr] ") ? err : out).push_back(line);
    // All carriage returns before the newline are dropped but an inner one stays, the invalid byte
    // 0xFF becomes U+FFFD in UTF-8, and a last line without a newline is still delivered.
    EXPECT_EQ(out, (std::vector<std::string> { "abc", "", "in\rner", "bad \xEF\xBF\xBD byte", "last word" }));
    EXPECT_EQ(err, (std::vector<std::string> { "[stderr] ", "[stderr] warn line" }));
}

TEST_F(ImapsyncChildTest, FloodIsHeldBackAndLosesNoLine)
{
    auto spawned = start("flood");
    // 500 KB cannot fit into the channel and the pipe: unread, the child must
    // wait in its write, the only place where it sleeps.
    pid_t pid = spawned.child.pid();
    ASSERT_TRUE(test::eventually([pid] {
        char state = process_state(pid);
        return state == 'S' || state == 'Z';
    }));
    // The wait above also accepts Z so that it ends early if the child has exited; that fails
    // here, as it would mean all of the roughly 554,000 bytes were taken without a reader.
    EXPECT_EQ(process_state(pid), 'S');
    EXPECT_FALSE(spawned.child.try_wait().has_value());
    auto lines = all_lines(spawned.lines);
    ASSERT_EQ(lines.size(), 5000u);
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], "line " + std::to_string(i + 1) + " " + std::string(100, 'x'));
}

TEST_F(ImapsyncChildTest, StopEndsTheChildAtOnce)
{
    auto job = jobs::new_job_state(true);
    auto spawned = start("sleep");
    pid_t pid = spawned.child.pid();
    // Waiting for this line ensures that the script is running before it is killed.
    EXPECT_EQ(spawned.lines.next(), "started");
    store_sidecar_child(*job, std::move(spawned.child));

    auto begin = std::chrono::steady_clock::now();
    {
        // The lock guards job->child, which store_sidecar_child has filled.
        std::scoped_lock lock(job->child_mutex);
        ASSERT_TRUE(job->child->kill().ok());
        ASSERT_TRUE(job->child->wait().ok());
    }
    EXPECT_EQ(spawned.lines.next(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, child_sleep / 3) << "the child's sleep was awaited";
    // Signal 0 only probes whether the pid exists. An ended child that was not reaped would still
    // answer, so this also proves the reaping.
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(ImapsyncChildTest, StopBeforeStoringKillsAtOnce)
{
    auto job = jobs::new_job_state(true);
    // Set before the child is stored, so store_sidecar_child has to notice the stop by itself;
    // nothing in this test calls kill.
    job->stop_flag->store(true);
    auto spawned = start("sleep");
    EXPECT_EQ(spawned.lines.next(), "started");
    store_sidecar_child(*job, std::move(spawned.child));
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(spawned.lines.next(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, child_sleep / 3) << "the child's sleep was awaited";
}

TEST_F(ImapsyncChildTest, SourceChangingArgumentsStartNothing)
{
    // Set by hand because start() expects the spawn to succeed. In record mode a script that did
    // run would leave an argv file, whose absence is checked below.
    test::ScopedEnv selected("QB_STAND_IN_MODE", "record");
    auto spawned = spawn_imapsync(resolve_imapsync(), { "--folder", "INBOX", "--delete1" }, {});
    ASSERT_FALSE(spawned.ok());
    EXPECT_TRUE(spawned.error().message.starts_with("Source-safe violation: forbidden flag '--delete1'"));
    EXPECT_FALSE(fs::exists(runtime / "argv"));
}

TEST_F(ImapsyncChildTest, MissingProgramFailsToStart)
{
    auto spawned = spawn_imapsync({ (files.data / "no-such-program").string(), {} }, {}, {});
    ASSERT_FALSE(spawned.ok());
    EXPECT_EQ(spawned.error().message, "Failed to start imapsync: No such file or directory");
}

} // namespace
} // namespace qb::sidecar
