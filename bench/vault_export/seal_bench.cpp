// Sealing an export folder into a vault against the same work done by the
// command-line tools in a pipe: tar -cf - | gzip -1 | age -r <recipient>.
// The folder is generated: mail-like files, about a third of them carrying
// a Base64 attachment. QB_BENCH_CORPUS_MB sets its size (default 1024).
#include "runtime/process.h"
#include "util/base64.h"
#include "vault_export/vault_writer.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <random>

// Times two ways of turning one generated mail folder into an encrypted file:
// write_encrypted_archive, and tar, gzip and age joined by pipes. Both benchmarks take their input
// from corpus(), which builds the folder on first use, before their timed loops, and both write
// their output beside that folder under one temporary root. RatioReporter keeps each run's real
// time under its benchmark name and prints the ratio at the end. main removes the root once the
// benchmarks have run.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Corpus {
    fs::path root;
    fs::path folder;
    // Sum of the message texts before compression. Both benchmarks report throughput from it, so
    // their rates refer to the same input.
    std::uint64_t bytes = 0;
};

// Draws from the caller's generator, so the text depends on the index and on every draw made
// before it. Messages must be made in the same order to get the same corpus.
std::string message(std::mt19937_64& random, std::size_t index)
{
    static const std::string words[] = { "meeting", "invoice", "tomorrow", "project", "attached", "please", "thanks",
        "report", "schedule", "update", "review", "budget" };
    std::string text = fmt::format("From: sender{}@example.org\r\nTo: team@example.org\r\nSubject: Message {}\r\n"
                                   "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\n",
        index % 97, index);
    std::size_t words_wanted = 2000 + random() % 20000;
    for (std::size_t i = 0; i < words_wanted; ++i)
        text += words[random() % std::size(words)] + (i % 12 == 11 ? "\r\n" : " ");
    if (index % 3 == 0) {
        // From 64 KiB to just under 320 KiB of random bytes. They hold no patterns to compress,
        // unlike the word text above, which repeats twelve words.
        std::vector<std::uint8_t> attachment(64 * 1024 + random() % (256 * 1024));
        for (auto& byte : attachment)
            byte = static_cast<std::uint8_t>(random());
        auto encoded = qb::base64::encode(attachment);
        // Lines of 76 characters, as MIME limits Base64. substr stops at the end, so 200
        // characters give lines of 76, 76 and 48.
        for (std::size_t at = 0; at < encoded.size(); at += 76)
            text += encoded.substr(at, 76) + "\r\n";
    }
    return text;
}

// Adds messages until their total reaches target_bytes, so the corpus exceeds the target by less
// than one message. The last message is never cut.
Corpus make_corpus(std::uint64_t target_bytes)
{
    Corpus corpus;
    std::string pattern = (fs::temp_directory_path() / "qb-seal-bench-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, which is why pattern is not const.
    corpus.root = ::mkdtemp(pattern.data());
    // One level below root, so that the vault, the key and the tools' output, all written to root,
    // never become part of the folder being archived.
    corpus.folder = corpus.root / "export";
    // A fixed seed gives the same draws on each run, which keeps results comparable between runs.
    std::mt19937_64 random(42);
    for (std::size_t index = 0; corpus.bytes < target_bytes; ++index) {
        auto folder = corpus.folder / fmt::format("Folder{}", index % 20);
        fs::create_directories(folder);
        auto text = message(random, index);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the next one starts. Binary mode keeps the CRLF line ends as generated.
        std::ofstream(folder / fmt::format("{}.eml", index), std::ios::binary) << text;
        corpus.bytes += text.size();
    }
    return corpus;
}

// Creates a key pair in key_file and returns its public half, or an empty string if the tool
// failed or printed no recipient. With -o the tool reports the public key on stderr: from "Public
// key: age1xyz" and a line break, the result is "age1xyz".
std::string recipient_for(const fs::path& key_file)
{
    qb::runtime::ProcessOptions keygen;
    keygen.argv = { "age-keygen", "-o", key_file.string() };
    auto made = qb::runtime::run_capture(keygen, std::chrono::seconds(30));
    auto line = made.ok() ? made->err.find("age1") : std::string::npos;
    if (line == std::string::npos)
        return {};
    return made->err.substr(line, made->err.find('\n', line) - line);
}

// The three tools joined by pipes, started without a shell.
bool run_tool_pipe(const fs::path& folder, const std::string& recipient, const fs::path& output)
{
    // tar changes into the folder and packs ".", so entry names are relative. age writes its file
    // itself, so the last command's stdout needs no redirection.
    std::vector<std::vector<std::string>> commands { { "tar", "-C", folder.string(), "-cf", "-", "." },
        { "gzip", "-1" }, { "age", "-r", recipient, "-o", output.string() } };
    std::vector<pid_t> children;
    // Read end of the pipe from the previous command; -1 for the first one, which then keeps this
    // process's stdin.
    int input = -1;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        int link[2] = { -1, -1 };
        bool last = i + 1 == commands.size();
        // Close-on-exec keeps the children from inheriting stray pipe ends. The copies that dup2
        // puts on stdin and stdout do not carry the flag and stay open.
        if (!last && ::pipe2(link, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input >= 0)
            posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        if (!last)
            posix_spawn_file_actions_adddup2(&actions, link[1], STDOUT_FILENO);
        // The pointers refer to the strings in commands, which outlive the spawn call. The list
        // must end with a null pointer.
        std::vector<char*> argv;
        for (auto& argument : commands[i])
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
            children.push_back(pid);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its own copies of the pipe ends: while a write end is open
        // anywhere, the reader never sees end of input, and the waits below would not finish.
        if (input >= 0)
            ::close(input);
        if (!last)
            ::close(link[1]);
        input = link[0];
    }
    // A command that could not be started is missing from children, so the count alone marks the
    // run as failed.
    bool all_succeeded = children.size() == commands.size();
    // Waits for each started child even after one has failed, and counts every exit status, not
    // just the last command's.
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        all_succeeded = all_succeeded && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return all_succeeded;
}

Corpus& corpus()
{
    // Built once, on the first call, and shared by both benchmarks. The variable is read as a
    // number of MiB.
    static Corpus generated = [] {
        const char* size = std::getenv("QB_BENCH_CORPUS_MB");
        return make_corpus(std::uint64_t { size ? std::strtoull(size, nullptr, 10) : 1024 } * 1024 * 1024);
    }();
    return generated;
}

void BM_SealWithQuillbox(benchmark::State& state)
{
    auto& data = corpus();
    auto vault = data.root / "quillbox.qbvault";
    for (auto _ : state) {
        auto written = qb::vault_export::write_encrypted_archive(
            data.folder, vault, "benchmark password", qb::vault_export::ArchiveStrength::standard);
        if (!written.ok())
            state.SkipWithError(written.error().message.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.bytes));
}

void BM_SealWithTarGzipAge(benchmark::State& state)
{
    auto& data = corpus();
    auto recipient = recipient_for(data.root / "key.txt");
    // Leaves before the timed loop, so the tools are never started without a recipient.
    if (recipient.empty()) {
        state.SkipWithError("age-keygen did not give a recipient");
        return;
    }
    for (auto _ : state) {
        if (!run_tool_pipe(data.folder, recipient, data.root / "tools.age"))
            state.SkipWithError("tar | gzip -1 | age failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.bytes));
}

// Real time is what counts here, since the tools' work happens in other processes and would not
// show in this one's CPU time. Iterations and UseRealTime also become part of the reported name
// that Finalize looks up.
BENCHMARK(BM_SealWithQuillbox)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SealWithTarGzipAge)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Prints both times and their ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Adjusted time is in the benchmark's own unit, which is seconds for both registrations
        // above.
        for (const auto& run : runs)
            m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // The keys must match the registered names with their suffixes. A benchmark left out by a
        // filter gives 0 here, and then no ratio is printed.
        double ours = m_seconds["BM_SealWithQuillbox/iterations:1/real_time"];
        double tools = m_seconds["BM_SealWithTarGzipAge/iterations:1/real_time"];
        if (ours > 0 && tools > 0) {
            // Tools' time over ours: 12 s against 8 s prints 1.50, so values above 1 mean the
            // vault writer was quicker.
            std::printf("Quillbox %.2f s, tar | gzip -1 | age %.2f s: %.2f times as fast\n", ours, tools, tools / ours);
            std::printf(
                "bench-row: sealing an export into an encrypted archive|%.2f|tar, gzip -1 and age|%.2f|s|ratio<=1\n",
                ours, tools);
        }
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::error_code ignored;
    fs::remove_all(corpus().root, ignored);
    benchmark::Shutdown();
}
