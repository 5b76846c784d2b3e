#include "app/windows.h"
#include "explorer/windows.h"

#include "app_harness.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

using namespace qb;
using qb::test::AppHarness;
using Kind = framework::Answer::Kind;

namespace {

// The events one window received, by name.
std::vector<std::string> names_sent_to(AppHarness& harness, std::string_view label)
{
    std::vector<std::string> names;
    for (const auto& event : harness.events()) {
        if (event.label == label && event.name != "drag-drop")
            names.push_back(event.name);
    }
    return names;
}

bool has_window(AppHarness& harness, const char* label)
{
    return harness.on_loop([&] { return harness.app().has_window(label); });
}

} // namespace

TEST(ExplorerWindows, TitleRule)
{
    struct Case {
        std::optional<std::string> given;
        std::string title;
    };
    const Case cases[] = {
        { std::nullopt, "Quillbox" },
        { "", "Quillbox" },
        { " \t\n", "Quillbox" },
        { "\u3000\u00a0", "Quillbox" }, // ideographic and no-break spaces are white space too
        { "  Archive  ", "  Archive  " },
        { "Posteingang", "Posteingang" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(explorer::window_title(c.given), c.title) << c.given.value_or("(none)");
}

TEST(ExplorerWindows, TheRequestWaitsForTheExplorerPage)
{
    AppHarness harness;
    Json folder { { "kind", "folder" }, { "path", "/home/u/backup" } };
    Json archive { { "kind", "archive" }, { "path", "/home/u/a.qbvault" } };

    // Only the main window opens it.
    EXPECT_EQ(harness.invoke("explorer", "open_explorer_window", { { "request", folder } }).value, "NOT_ALLOWED");
    EXPECT_EQ(harness.invoke("print", "open_explorer_window").value, "NOT_ALLOWED");
    EXPECT_FALSE(has_window(harness, "explorer"));

    // A new window: built with the title rule, shown once more after the build,
    // no event (the page takes the request when it has loaded), taken once.
    auto opened = harness.invoke("main", "open_explorer_window", { { "title", "  " }, { "request", folder } });
    ASSERT_EQ(opened.kind, Kind::value) << opened.value;
    harness.settle();
    EXPECT_TRUE(has_window(harness, "explorer"));
    EXPECT_EQ(harness.on_loop([&] { return harness.backend().window_title("explorer"); }), "Quillbox");
    EXPECT_EQ(harness.on_loop([&] { return harness.backend().times_shown("explorer"); }), 1);
    EXPECT_TRUE(names_sent_to(harness, "explorer").empty());
    EXPECT_EQ(harness.invoke("main", "explorer_take_request").value, "NOT_ALLOWED");
    EXPECT_EQ(harness.invoke("explorer", "explorer_take_request").value, folder);
    EXPECT_EQ(harness.invoke("explorer", "explorer_take_request").value, nullptr);

    // Open window, with a request: brought forward, then told.
    harness.invoke("main", "open_explorer_window", { { "title", " Backup 2024 " }, { "request", archive } });
    harness.settle();
    EXPECT_EQ(harness.on_loop([&] { return harness.backend().window_title("explorer"); }), " Backup 2024 ");
    EXPECT_EQ(harness.on_loop([&] { return harness.backend().times_shown("explorer"); }), 2);
    EXPECT_EQ(names_sent_to(harness, "explorer"), std::vector<std::string> { "explorer-request" });

    // Open window, without a request (null counts as none): brought forward
    // only; the untaken request stays for the page.
    harness.invoke("main", "open_explorer_window", { { "request", nullptr } });
    harness.settle();
    EXPECT_EQ(harness.on_loop([&] { return harness.backend().times_shown("explorer"); }), 3);
    EXPECT_EQ(names_sent_to(harness, "explorer").size(), 1u);
    EXPECT_EQ(harness.invoke("explorer", "explorer_take_request").value, archive);

    // A window built anew without a request starts without one: an untaken
    // request of the closed window is dropped.
    harness.invoke("main", "open_explorer_window", { { "request", folder } });
    harness.backend().request_close("explorer");
    harness.settle();
    EXPECT_FALSE(has_window(harness, "explorer"));
    harness.invoke("main", "open_explorer_window");
    EXPECT_TRUE(has_window(harness, "explorer"));
    EXPECT_EQ(harness.invoke("explorer", "explorer_take_request").value, nullptr);

    // A window that cannot be built leaves no request behind.
    harness.backend().request_close("explorer");
    harness.backend().refuse_new_windows(true);
    EXPECT_EQ(harness.invoke("main", "open_explorer_window", { { "request", folder } }).value, "WINDOW_FAILED");
    EXPECT_EQ(harness.invoke("explorer", "explorer_take_request").value, nullptr);
    EXPECT_FALSE(has_window(harness, "explorer"));

    EXPECT_EQ(harness.invoke("main", "open_explorer_window", { { "title", 7 } }).value,
        "invalid args `title` for command `open_explorer_window`: invalid type: integer `7`, expected a string");
}

// The window opened with a request may read exactly what it names: the
// archive of a deleted export folder lies beside other files that stay closed.
TEST(ExplorerWindows, TheRequestedPathAloneIsGranted)
{
    qb::test::ScratchDir dir;
    qb::test::write_text(dir / "a.eml", "Subject: a\r\n\r\n");
    qb::test::write_text(dir / "b.eml", "Subject: b\r\n\r\n");
    qb::test::write_text(dir / "box" / "c.eml", "Subject: c\r\n\r\n");
    AppHarness harness;
    auto list = [&](const std::filesystem::path& path) {
        return harness.invoke("explorer", "explorer_list", { { "path", path.string() } }).value;
    };
    auto request = [](std::string_view kind, const std::string& path) {
        return Json { { "kind", kind }, { "path", path } };
    };

    // Nothing from the explorer's own window, nor a relative path.
    EXPECT_EQ(
        harness.invoke("explorer", "open_explorer_window", { { "request", request("folder", dir.path()) } }).value,
        "NOT_ALLOWED");
    ASSERT_EQ(
        harness.invoke("main", "open_explorer_window", { { "request", request("folder", "box") } }).kind, Kind::value);
    EXPECT_EQ(list(dir.path()), "NOT_ALLOWED");

    ASSERT_EQ(harness.invoke("main", "open_explorer_window", { { "request", request("archive", dir / "a.eml") } }).kind,
        Kind::value);
    EXPECT_EQ(list(dir / "a.eml").size(), 1u);
    EXPECT_EQ(list(dir / "b.eml"), "NOT_ALLOWED");
    EXPECT_EQ(list(dir.path()), "NOT_ALLOWED");
    // The recovery lookup reaches the granted archive (which has no recovery file).
    EXPECT_EQ(harness
                  .invoke("explorer", "read_recovery_password",
                      { { "vaultPath", (dir / "a.eml").string() }, { "code", std::string(32, 'A') } })
                  .value,
        "RECOVERY_MISSING");
    EXPECT_EQ(harness
                  .invoke("explorer", "read_recovery_password",
                      { { "vaultPath", (dir / "b.eml").string() }, { "code", std::string(32, 'A') } })
                  .value,
        "NOT_ALLOWED");

    // A folder request grants the folder with its content, through the open window too.
    harness.invoke("main", "open_explorer_window", { { "request", request("folder", dir / "box") } });
    EXPECT_EQ(list(dir / "box").size(), 1u);
    EXPECT_EQ(list(dir / "b.eml"), "NOT_ALLOWED");
}

TEST(ExplorerWindows, PrintDocumentsReachThePrintPageAndTheCallerHearsReady)
{
    AppHarness harness;
    harness.on_loop([&] { ASSERT_TRUE(harness.app().create_window(app::explorer_window_config()).ok()); });

    EXPECT_EQ(harness.invoke("print", "print_document", { { "html", "<p>x</p>" } }).value, "NOT_ALLOWED");
    EXPECT_EQ(harness.invoke("main", "print_document").value, "command print_document missing required key html");
    EXPECT_FALSE(has_window(harness, "print"));

    // From the explorer: the print window is built (no event to it), the
    // caller hears "print-ready".
    auto printed = harness.invoke("explorer", "print_document", { { "html", "<p>first</p>" }, { "title", " " } });
    ASSERT_EQ(printed.kind, Kind::value) << printed.value;
    harness.settle();
    EXPECT_TRUE(has_window(harness, "print"));
    EXPECT_EQ(harness.on_loop([&] { return harness.backend().window_title("print"); }), "Quillbox");
    EXPECT_EQ(harness.on_loop([&] { return harness.backend().times_shown("print"); }), 0);
    EXPECT_TRUE(names_sent_to(harness, "print").empty());
    EXPECT_EQ(names_sent_to(harness, "explorer"), std::vector<std::string> { "print-ready" });
    EXPECT_TRUE(names_sent_to(harness, "main").empty());
    EXPECT_EQ(harness.invoke("explorer", "print_take_document").value, "NOT_ALLOWED");
    EXPECT_EQ(
        harness.invoke("print", "print_take_document").value, (Json { { "html", "<p>first</p>" }, { "title", " " } }));
    EXPECT_EQ(harness.invoke("print", "print_take_document").value, nullptr);

    // Two documents while the window is open: each tells the page, the
    // second replaces the first.
    harness.invoke("main", "print_document", { { "html", "<p>second</p>" }, { "title", "Two" } });
    harness.invoke("main", "print_document", { { "html", "<p>third</p>" } });
    harness.settle();
    EXPECT_EQ(names_sent_to(harness, "print"), (std::vector<std::string> { "print-document", "print-document" }));
    EXPECT_EQ(names_sent_to(harness, "main"), (std::vector<std::string> { "print-ready", "print-ready" }));
    EXPECT_EQ(harness.on_loop([&] { return harness.backend().window_title("print"); }), "Quillbox");
    EXPECT_EQ(harness.on_loop([&] { return harness.backend().times_shown("print"); }), 2);
    EXPECT_EQ(
        harness.invoke("print", "print_take_document").value, (Json { { "html", "<p>third</p>" }, { "title", "" } }));

    // A print window that cannot be built: the call's document is dropped and
    // nobody hears "print-ready".
    harness.backend().request_close("print");
    harness.backend().refuse_new_windows(true);
    EXPECT_EQ(harness.invoke("explorer", "print_document", { { "html", "<p>lost</p>" } }).value, "PRINT_FAILED");
    harness.settle();
    EXPECT_EQ(names_sent_to(harness, "explorer").size(), 1u);
    EXPECT_EQ(harness.invoke("print", "print_take_document").value, nullptr);
}

// A failed build removes only its own document: one stored meanwhile by a
// later call stays for the page.
TEST(ExplorerWindows, AFailedPrintKeepsANewerDocument)
{
    AppHarness harness;
    harness.backend().refuse_new_windows(true);
    // The loop holds still until the call and the job below are queued.
    std::promise<void> gate;
    harness.app().post([opened = gate.get_future().share()] { opened.wait(); });
    std::promise<framework::Answer> answer;
    harness.backend().invoke("main", "print_document", Json { { "html", "<p>old</p>" } },
        [&answer](framework::Answer a) { answer.set_value(std::move(a)); });
    // Queued behind the call's dispatch and ahead of its window work: waits
    // for the call to store its document, then stores a newer one.
    harness.app().post([&] {
        auto& pending = harness.root().explorer.pending_print;
        EXPECT_TRUE(test::eventually([&] { return pending.copy().has_value(); }));
        pending.set(explorer::PendingPrintDocument { 99, "<p>newer</p>", "N" });
    });
    gate.set_value();
    EXPECT_EQ(answer.get_future().get().value, "PRINT_FAILED");
    EXPECT_EQ(
        harness.invoke("print", "print_take_document").value, (Json { { "html", "<p>newer</p>" }, { "title", "N" } }));
}
