/*
 * These tests call result_page with an outcome and a locale and search the returned HTML for fixed
 * fragments. The first test walks a table of locales and looks for the translated heading and
 * message; the second keeps the locale at English and compares what the two outcomes put on the
 * page. The page is a plain string and nothing is shared between calls, so the tests need no
 * server or browser.
 */
#include "oauth/result_page.h"

#include <gtest/gtest.h>

namespace qb::oauth {
namespace {

TEST(ResultPage, ChoosesTheLanguageByTheExactTwoLetterCode)
{
    struct Case {
        const char* locale;
        SignInOutcome outcome;
        const char* title;
        const char* message;
    };
    // Matching is exact: "de" gives German, but "de-DE" is not cut down to "de" and gets the
    // English text, as does an empty locale.
    const Case cases[] = {
        { "en", SignInOutcome::success, "Sign-in successful", "You can close this window and return to the app." },
        { "de", SignInOutcome::success, "Anmeldung erfolgreich",
            "Du kannst dieses Fenster schließen und zur App zurückkehren." },
        { "de-DE", SignInOutcome::success, "Sign-in successful", "You can close this window and return to the app." },
        { "fr", SignInOutcome::failure, "Échec de la connexion",
            "La connexion a été annulée ou refusée. Veuillez réessayer dans l\u2019application." },
        { "tr", SignInOutcome::failure, "Giriş başarısız",
            "Bağlantı iptal edildi veya reddedildi. Lütfen uygulamada tekrar deneyin." },
        { "zh", SignInOutcome::success, "登录成功", "您可以关闭此窗口并返回应用程序。" },
        { "", SignInOutcome::failure, "Sign-in failed",
            "The sign-in was cancelled or denied. Please try again in the app." },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.locale);
        std::string page = result_page(row.outcome, row.locale);
        // The tags are part of the search, so the element must hold exactly this text and nothing
        // more.
        EXPECT_NE(page.find(std::string("<h2>") + row.title + "</h2>"), std::string::npos);
        EXPECT_NE(page.find(std::string("<p>") + row.message + "</p>"), std::string::npos);
    }
}

TEST(ResultPage, ShowsTheOutcomeAndClosesItself)
{
    std::string success = result_page(SignInOutcome::success, "en");
    std::string failure = result_page(SignInOutcome::failure, "en");
    EXPECT_TRUE(success.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(success.find("<title>Quillbox</title>"), std::string::npos);
    EXPECT_NE(success.find("<h1>QUILLBOX</h1>"), std::string::npos);
    // Colour and symbol both depend on the outcome, so each page is searched for its own pair.
    EXPECT_NE(success.find("background:#2563eb"), std::string::npos);
    EXPECT_NE(success.find(">&#10003;<"), std::string::npos);
    EXPECT_NE(failure.find("background:#dc2626"), std::string::npos);
    EXPECT_NE(failure.find(">&#10007;<"), std::string::npos);
    EXPECT_NE(success.find("window.close()},4000)"), std::string::npos);
}

} // namespace
} // namespace qb::oauth
