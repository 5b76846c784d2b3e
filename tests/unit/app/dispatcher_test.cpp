/*
 * Checks what the page in each window can make the application do, from the permission gate to the
 * effect of a command. The WindowGate tests ask the capability table directly; the others start
 * the application with AppHarness and send commands under a window's label, as its page would. A
 * call meets the gate for its label first, then the lookup of the command, then the reading of its
 * arguments, and last the command's own checks, so the text of a refusal tells how far the call
 * came. Dialogs are answered from a script and opened links or folders are recorded, so a test can
 * also show that nothing happened.
 */
#include "app/capabilities.h"
#include "app/dispatcher.h"

#include "app_harness.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

using namespace qb;
using qb::test::AppHarness;

// Builds the scope from the same capability table the application uses. A label without an entry
// gives nullopt, which keeps "no such window" apart from a window that may do nothing.
std::optional<framework::CallerScope> caller(std::string_view label)
{
    const auto* window = framework::find_window(app::window_capabilities(), label);
    if (!window)
        return std::nullopt;
    return framework::CallerScope(std::string(label), *window);
}

TEST(WindowGate, EachWindowReachesOnlyItsCommands)
{
    const std::set<std::string_view> explorer_names {
        "explorer_list",
        "explorer_read",
        "explorer_pick_folder",
        "explorer_pick_files",
        "explorer_save_file",
        "explorer_unpack_zip",
        "explorer_take_request",
        "print_document",
        "decrypt_encrypted_archive",
        "read_recovery_password",
        "path_exists",
    };
    auto table = app::command_table();
    // A command added to the table fails here first. If the explorer window may call it, it
    // belongs in explorer_names as well.
    EXPECT_EQ(table.size(), 60u);
    auto main = caller("main");
    auto explorer = caller("explorer");
    auto print = caller("print");
    // The scopes are dereferenced below, so a window missing from the table has to end the test
    // here.
    ASSERT_TRUE(main && explorer && print);
    EXPECT_FALSE(caller("other"));
    EXPECT_FALSE(caller("Main"));
    // The comparison works both ways: a command the explorer or print window lacks fails, and so
    // does one it has beyond its list.
    for (const auto& entry : table) {
        EXPECT_TRUE(main->may_call(entry.name)) << entry.name;
        EXPECT_EQ(explorer->may_call(entry.name), explorer_names.contains(entry.name)) << entry.name;
        EXPECT_EQ(print->may_call(entry.name), entry.name == "print_take_document") << entry.name;
    }
    // The loop over the table cannot notice a listed name that no command carries, for instance
    // after a rename; this one does.
    for (auto name : explorer_names)
        EXPECT_NE(app::find_command(name), nullptr) << name;
    EXPECT_EQ(main->folders(), framework::FolderAccess::any);
    EXPECT_EQ(explorer->folders(), framework::FolderAccess::granted);
    EXPECT_EQ(print->folders(), framework::FolderAccess::none);
}

TEST(WindowGate, FrameworkOperationsPerWindow)
{
    struct Case {
        const char* operation;
        bool main;
        bool explorer;
        bool print;
    };
    // Each row gives one operation and the expected right of each window. The main window does not
    // hold them all: it may neither set a title nor close a window this way, and "shell|execute"
    // is granted to none of the three.
    const Case cases[] = {
        { "event|emit", true, true, true },
        { "event|emit_to", true, true, true },
        { "dialog|open", true, false, false },
        { "dialog|save", true, false, false },
        { "dialog|ask", true, false, false },
        { "fs|write_text_file", true, false, false },
        { "fs|mkdir", true, false, false },
        { "opener|open_url", true, false, false },
        { "opener|open_path", true, false, false },
        { "deep_link|get_current", true, false, false },
        { "app|info", true, false, false },
        { "clipboard|write_text", true, true, false },
        { "window|set_focus", true, true, false },
        { "window|toggle_maximize", true, false, false },
        { "window|set_title", false, true, false },
        { "window|close", false, true, true },
        { "webview|print", true, false, true },
        { "shell|execute", false, false, false },
    };
    auto main = caller("main");
    auto explorer = caller("explorer");
    auto print = caller("print");
    for (const auto& c : cases) {
        EXPECT_EQ(main->may_use(c.operation), c.main) << c.operation;
        EXPECT_EQ(explorer->may_use(c.operation), c.explorer) << c.operation;
        EXPECT_EQ(print->may_use(c.operation), c.print) << c.operation;
    }
}

TEST(Dispatcher, GateComesBeforeLookup)
{
    AppHarness harness;
    using Kind = framework::Answer::Kind;
    struct Case {
        const char* label;
        const char* command;
        Kind kind;
        Json value;
    };
    // The explorer gets the same NOT_ALLOWED for a real command and for an invented one, so its
    // page cannot find out which names exist. The main window passes the gate with an unknown name
    // and learns that it was not found. Names are case-sensitive, as "Path_Exists" shows.
    const Case cases[] = {
        { "explorer", "start_job", Kind::rejected, "NOT_ALLOWED" },
        { "explorer", "no_such_command", Kind::rejected, "NOT_ALLOWED" },
        { "print", "print_document", Kind::rejected, "NOT_ALLOWED" },
        { "main", "no_such_command", Kind::rejected, "Command no_such_command not found" },
        { "main", "Path_Exists", Kind::rejected, "Command Path_Exists not found" },
        { "main", "print_take_document", Kind::rejected, "NOT_ALLOWED" }, // passes the gate, refused by the command
        { "print", "print_take_document", Kind::value, nullptr },
        { "explorer", "path_exists", Kind::value, true },
    };
    for (const auto& c : cases) {
        // Of the commands that get past the gate and the lookup here, path_exists is the one that
        // needs an argument. The root folder exists on any machine, which makes the expected
        // answer true.
        Json args = std::string_view(c.command) == "path_exists" ? Json { { "path", "/" } } : Json::object();
        auto answer = harness.invoke(c.label, c.command, args);
        EXPECT_EQ(answer.kind, c.kind) << c.label << " " << c.command;
        EXPECT_EQ(answer.value, c.value) << c.label << " " << c.command;
    }
}

TEST(Dispatcher, ArgumentErrorsNameTheKey)
{
    AppHarness harness;
    auto missing = harness.invoke("main", "path_exists", Json::object());
    EXPECT_EQ(missing.value, "command path_exists missing required key path");
    // The text "yes" is not converted to a boolean; the answer names the key, the command, the
    // type found and the type expected.
    auto wrong = harness.invoke("main", "set_unsaved_job", { { "unsaved", "yes" } });
    EXPECT_EQ(wrong.value,
        "invalid args `unsaved` for command `set_unsaved_job`: invalid type: string \"yes\", expected a boolean");
}

TEST(Dispatcher, FilteredCountReadsANullAttachmentFilterAsAll)
{
    AppHarness harness;
    // The account is complete, so reading the arguments succeeds and the filter alone decides the
    // answer.
    Json source = { { "email", "a@example.org" }, { "imapHost", "127.0.0.1" }, { "imapPort", 143u },
        { "encryption", "None" }, { "username", "a" }, { "password", "p" } };
    // "all" and no other filter: refused before any connection is tried.
    for (Json filter : { Json(nullptr), Json("all") }) {
        SCOPED_TRACE(filter.dump());
        auto answer = harness.invoke(
            "main", "count_filtered_messages", { { "source", source }, { "attachmentFilter", filter } });
        EXPECT_EQ(answer.value, "No filter specified");
    }
    // A number is neither null nor a text and must not pass for "all". Only the difference from
    // the other answer is checked, not the wording of the error.
    auto wrong = harness.invoke("main", "count_filtered_messages", { { "source", source }, { "attachmentFilter", 3 } });
    EXPECT_NE(wrong.value, "No filter specified");
}

TEST(Dispatcher, DatabaseCommandsReadCamelCaseArguments)
{
    AppHarness harness;
    // The data folder is private to the harness and starts empty, so this profile is the only one
    // that loads below.
    auto saved
        = harness.invoke("main", "db_save_profile", { { "id", "p1" }, { "name", "Work" }, { "dataJson", "{}" } });
    ASSERT_EQ(saved.kind, framework::Answer::Kind::value) << saved.value;
    auto profiles = harness.invoke("main", "db_load_profiles");
    ASSERT_EQ(profiles.value.size(), 1u);
    EXPECT_EQ(profiles.value[0]["name"], "Work");
    EXPECT_EQ(harness.invoke("main", "db_set_setting", { { "key", "k" }, { "value", "v" } }).kind,
        framework::Answer::Kind::value);
    EXPECT_EQ(harness.invoke("main", "db_get_setting", { { "key", "k" } }).value, "v");
}

TEST(Dispatcher, JobCommandsReadTheirArgumentsAndReachTheSlot)
{
    AppHarness harness;
    Json source = { { "email", "a@example.org" }, { "imapHost", "127.0.0.1" }, { "imapPort", 993u },
        { "encryption", "SSL/TLS" }, { "username", "a" }, { "password", "p" } };
    // The options are an empty object here, yet the answer names jobType, the key that is absent
    // from the call itself.
    auto no_type = harness.invoke("main", "start_job", { { "source", source }, { "options", Json::object() } });
    EXPECT_EQ(no_type.value, "command start_job missing required key jobType");
    // A full set of options, so that the next call gets past the reading of its arguments and
    // reaches the job's own checks.
    Json options = Json::parse(R"({"fullMailboxCopy":false,"preserveFolderStructure":true,
        "automapCommonFolders":true,"includeFolders":[],"excludeFolders":[],"dryRun":false,
        "justFolderSizes":false,"justCreateFolders":false,"skipSpamJunkTrash":false})");
    // No mailbox check has run in this application, so the job is refused before it starts. That
    // this answer comes at all shows that the arguments, with a null locale among them, were
    // accepted.
    auto unchecked = harness.invoke("main", "start_job",
        { { "source", source }, { "jobType", "backup" }, { "options", options }, { "locale", nullptr } });
    EXPECT_EQ(unchecked.value,
        "The mailbox check is missing or belongs to another account. Please run the check (step 3) again.");
    // Stopping without a running job is no error, and the progress then reads as finished.
    auto stopped = harness.invoke("main", "stop_job");
    ASSERT_EQ(stopped.kind, framework::Answer::Kind::value) << stopped.value;
    EXPECT_EQ(harness.invoke("main", "get_live_progress").value["finished"], true);
}

TEST(Dispatcher, CredentialCommandsReachTheVault)
{
    AppHarness harness;
    // The harness keeps its keys in a file store inside its own folder, so the desktop's keyring
    // is not touched. Loading needs the same pair of profile and key.
    auto stored = harness.invoke(
        "main", "store_credential", { { "profileId", "p1" }, { "key", "source" }, { "password", "hunter2" } });
    ASSERT_EQ(stored.kind, framework::Answer::Kind::value) << stored.value;
    auto loaded = harness.invoke("main", "load_credential", { { "profileId", "p1" }, { "key", "source" } });
    EXPECT_EQ(loaded.value, "hunter2");
}

TEST(Opener, PageLinksPassTheLinkFilter)
{
    // Declared before the harness and so destroyed after it: the recorder is in place for as long
    // as the application runs.
    qb::test::FakeOpener opener;
    AppHarness harness;
    struct Case {
        const char* url;
        const char* opened; // null: refused, nothing opened
    };
    // A web link passes unchanged. A mail link loses its attach field in any letter case, so a
    // page cannot add a local file to a message, and the question mark goes too when no field is
    // left. Other schemes, a web link without a host, and spaces or line breaks are refused.
    const Case cases[] = {
        { "https://example.org/help?q=1", "https://example.org/help?q=1" },
        { "mailto:a@example.org?subject=Hi&attach=/home/u/.ssh/id_rsa&body=x",
            "mailto:a@example.org?subject=Hi&body=x" },
        { "mailto:a@example.org?Attach=%2Fetc%2Fpasswd", "mailto:a@example.org" },
        { "https:///no-host", nullptr },
        { "file:///etc/passwd", nullptr },
        { "javascript:alert(1)", nullptr },
        { "tel:123", nullptr },
        { "https://example.org/a b", nullptr },
        { "https://example.org/\n--help", nullptr },
        { "", nullptr },
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        auto answer = harness.invoke("main", "opener|open_url", { { "url", c.url } });
        EXPECT_EQ(answer.kind == framework::Answer::Kind::rejected, c.opened == nullptr) << c.url;
        if (c.opened)
            expected.push_back(c.opened);
        else
            EXPECT_EQ(answer.value, "Only web and mail links can be opened") << c.url;
    }
    // The whole list is compared in order, so a refused link that was opened all the same would
    // show up here.
    EXPECT_EQ(opener.calls(), expected);
}

TEST(Opener, PagePathsPassTheFolderChecks)
{
    qb::test::ScratchDir dir;
    qb::test::write_text(dir / "Tool.desktop", "[Desktop Entry]");
    qb::test::write_text(dir / "script", "#!/bin/sh");
    // The file has no telling extension, so the execute bit is what marks it as a program. The add
    // option keeps the permissions it already has.
    std::filesystem::permissions(
        dir / "script", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    std::filesystem::create_directory(dir / "Setup.app");
    std::filesystem::create_directory(dir / "export");
    // The link's own name says nothing of a launcher, so the check has to follow it to its target
    // to refuse it.
    std::filesystem::create_symlink(dir / "Tool.desktop", dir / "link-to-launcher");
    qb::test::FakeOpener opener;
    AppHarness harness;
    struct Case {
        std::string path;
        std::string refusal; // empty: opened
    };
    const std::string program = "This folder is a program or an installer and is not opened.";
    // A folder can be refused for its name alone, as Setup.app is. Paths that are not absolute
    // count as not found, which also keeps "-x" from reaching the opener as an option.
    const Case cases[] = {
        { (dir / "export").string(), "" },
        { (dir / "Tool.desktop").string(), program },
        { (dir / "script").string(), program },
        { (dir / "Setup.app").string(), program },
        { (dir / "link-to-launcher").string(), program },
        { "relative/folder", "Folder not found: relative/folder" },
        { "-x", "Folder not found: -x" },
        { (dir / "missing").string(), "Folder not found: " + (dir / "missing").string() },
    };
    for (const auto& c : cases) {
        auto answer = harness.invoke("main", "opener|open_path", { { "path", c.path } });
        if (c.refusal.empty())
            EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << c.path;
        else
            EXPECT_EQ(answer.value, c.refusal) << c.path;
    }
    EXPECT_EQ(opener.calls(), std::vector<std::string> { (dir / "export").string() });
}

TEST(ExplorerCommands, ListAndReadOnlyWhatTheUserHandedOver)
{
    qb::test::ScratchDir dir;
    qb::test::write_text(dir / "m.eml", "hello");
    AppHarness harness;
    using Kind = framework::Answer::Kind;
    Json list_args { { "path", dir.path().string() } };
    // The same answer has two causes: the print window is stopped at the gate, while the explorer
    // and main windows may call the command but nobody has handed this folder over yet.
    EXPECT_EQ(harness.invoke("explorer", "explorer_list", list_args).value, "NOT_ALLOWED");
    EXPECT_EQ(harness.invoke("main", "explorer_list", list_args).value, "NOT_ALLOWED");
    EXPECT_EQ(harness.invoke("print", "explorer_list", list_args).value, "NOT_ALLOWED");

    // The folder is dropped on the main window and then listed from the explorer window, so what
    // the user hands over counts for both.
    harness.backend().drop_paths("main", { dir.path().string() });
    // Lets the loop finish the jobs the drop has queued before the folder is listed.
    harness.settle();
    auto listed = harness.invoke("explorer", "explorer_list", list_args);
    ASSERT_EQ(listed.kind, Kind::value) << listed.value;
    EXPECT_EQ(listed.value.size(), 1u);
    // Offset 1 and length 3 cut "ell" out of "hello". The content comes back as raw bytes, not as
    // a JSON value.
    auto read = harness.invoke(
        "explorer", "explorer_read", { { "path", (dir / "m.eml").string() }, { "offset", 1u }, { "len", 3u } });
    ASSERT_EQ(read.kind, Kind::bytes) << read.value;
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "ell");
    // The length is 16,777,217, one byte over 16 MiB. The path is not allowed either, so TOO_LARGE
    // shows that the length is checked first; with a length of 4 the next call gets NOT_ALLOWED.
    auto too_large = harness.invoke(
        "main", "explorer_read", { { "path", "/etc/passwd" }, { "offset", 0u }, { "len", 16u * 1024 * 1024 + 1 } });
    EXPECT_EQ(too_large.value, "TOO_LARGE");
    EXPECT_EQ(
        harness.invoke("main", "explorer_read", { { "path", "/etc/passwd" }, { "offset", 0u }, { "len", 4u } }).value,
        "NOT_ALLOWED");
}

TEST(ExplorerCommands, SaveFileAsksForTheCallersWindowAndWritesTheChoice)
{
    qb::test::ScratchDir dir;
    AppHarness harness;
    using Kind = framework::Answer::Kind;
    // Each pushed answer serves one dialog, in order. A dialog that finds no answer left counts as
    // cancelled.
    auto& dialogs = harness.backend().scripted_dialogs();
    // The file's content is the body itself; its name travels beside it in a header,
    // percent-encoded.
    auto body = [](std::string text, std::string name) {
        return framework::RawBody { framework::Bytes(text.begin(), text.end()), { { "name", std::move(name) } } };
    };

    dialogs.push_answer(std::vector<std::string> { (dir / "saved.eml").string() });
    auto saved = harness.invoke_raw("explorer", "explorer_save_file", body("hello", "Re%3A%20Hi.eml"));
    ASSERT_EQ(saved.kind, Kind::value) << saved.value;
    EXPECT_EQ(saved.value, (dir / "saved.eml").string());
    EXPECT_EQ(qb::test::read_text(dir / "saved.eml"), "hello");
    // Cancelled: null, nothing written.
    EXPECT_EQ(harness.invoke_raw("main", "explorer_save_file", body("x", "other.eml")).value, nullptr);
    // Into a folder this run produced: refused after the dialog.
    harness.root().output_folders.add(dir.path().string());
    // The dialog gets a valid choice, so the refusal below can only come from the check of the
    // chosen folder.
    dialogs.push_answer(std::vector<std::string> { (dir / "again.eml").string() });
    EXPECT_EQ(harness.invoke_raw("main", "explorer_save_file", body("x", "")).value, "NOT_ALLOWED");
    EXPECT_FALSE(std::filesystem::exists(dir / "again.eml"));
    // The print window may not save; its call shows no dialog.
    EXPECT_EQ(harness.invoke_raw("print", "explorer_save_file", body("x", "")).value, "NOT_ALLOWED");

    auto shown = dialogs.shown();
    // Four calls but three dialogs: the one from the print window was refused before a dialog
    // opened.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].label, "explorer");
    EXPECT_EQ(shown[0].kind, "save");
    // The header "Re%3A%20Hi.eml" decodes to "Re: Hi.eml", and the colon is dropped for the
    // proposed file name. An empty name falls back to "Quillbox", as the third dialog shows.
    EXPECT_EQ(shown[0].proposed_name, "Re Hi.eml");
    EXPECT_TRUE(shown[0].in_downloads);
    EXPECT_EQ(shown[1].label, "main");
    EXPECT_EQ(shown[1].proposed_name, "other.eml");
    EXPECT_EQ(shown[2].proposed_name, "Quillbox");
}

TEST(ExplorerCommands, PickedFilesAndFoldersBecomeReadable)
{
    qb::test::ScratchDir dir;
    qb::test::write_text(dir / "a.eml", "a");
    qb::test::write_text(dir / "box" / "b.mbox", "b");
    AppHarness harness;
    auto& dialogs = harness.backend().scripted_dialogs();
    // The relative path in this answer is left out of the result; only the absolute one is
    // returned.
    dialogs.push_answer(std::vector<std::string> { (dir / "a.eml").string(), "relative.eml" });
    // A label of blanks counts as none, so the filter below carries the default name "E-Mail".
    auto files = harness.invoke("main", "explorer_pick_files", { { "label", "   " } });
    EXPECT_EQ(files.value, Json::array({ (dir / "a.eml").string() }));
    dialogs.push_answer(std::vector<std::string> { (dir / "box").string() });
    EXPECT_EQ(harness.invoke("main", "explorer_pick_folder").value, (dir / "box").string());
    EXPECT_EQ(harness.invoke("main", "explorer_pick_folder").value, nullptr); // cancelled
    // Cancelling gives an empty list here, where the folder dialog above gives null.
    EXPECT_EQ(harness.invoke("main", "explorer_pick_files", { { "label", "Mail files" } }).value, Json::array());

    auto shown = dialogs.shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].label, "main");
    EXPECT_EQ(shown[0].kind, "open");
    ASSERT_EQ(shown[0].filters.size(), 1u);
    EXPECT_EQ(shown[0].filters[0].name, "E-Mail");
    EXPECT_EQ(shown[0].filters[0].extensions,
        (std::vector<std::string> { "eml", "mbox", "msg", "pst", "ost", "olm", "zip", "qbvault" }));
    EXPECT_TRUE(shown[1].filters.empty()); // the folder dialog
    ASSERT_EQ(shown[3].filters.size(), 1u);
    EXPECT_EQ(shown[3].filters[0].name, "Mail files");

    // The picked file alone, not its siblings; the picked folder's content.
    EXPECT_EQ(harness.invoke("main", "explorer_list", { { "path", (dir / "a.eml").string() } }).value.size(), 1u);
    // The parent of both picks stays closed: a pick opens the path itself and what lies below it,
    // not the folder above.
    EXPECT_EQ(harness.invoke("main", "explorer_list", { { "path", dir.path().string() } }).value, "NOT_ALLOWED");
    EXPECT_EQ(harness.invoke("main", "explorer_list", { { "path", (dir / "box").string() } }).value.size(), 1u);
}
