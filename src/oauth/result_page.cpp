/*
 * Builds the HTML page the browser shows once the redirect has arrived. The locale selects a set
 * of texts, the outcome selects title, message, icon and colour, and fmt puts them into one fixed
 * template. The page loads no other resources, so a single reply is enough, and its script asks
 * the browser to close the window after 4 seconds.
 */
#include "oauth/result_page.h"

#include <array>
#include <fmt/format.h>

namespace qb::oauth {

namespace {

// Holds views only, so the texts must have static storage, as the literals below do.
struct PageTexts {
    std::string_view locale;
    std::string_view success_title;
    std::string_view success_message;
    std::string_view failure_title;
    std::string_view failure_message;
};

// Kept apart from the translations because it is the fallback; its "en" is never compared, since
// that locale simply finds no match.
constexpr PageTexts english { "en", "Sign-in successful", "You can close this window and return to the app.",
    "Sign-in failed", "The sign-in was cancelled or denied. Please try again in the app." };

// The array size is fixed at five, so a further language needs a larger count as well as its row.
constexpr std::array<PageTexts, 5> translations { {
    { "de", "Anmeldung erfolgreich", "Du kannst dieses Fenster schließen und zur App zurückkehren.",
        "Anmeldung fehlgeschlagen",
        "Die Anmeldung wurde abgebrochen oder abgelehnt. Bitte versuche es erneut in der App." },
    { "fr", "Connexion réussie", "Vous pouvez fermer cette fenêtre et revenir à l\u2019application.",
        "Échec de la connexion", "La connexion a été annulée ou refusée. Veuillez réessayer dans l\u2019application." },
    { "es", "Inicio de sesión exitoso", "Puede cerrar esta ventana y volver a la aplicación.",
        "Error de inicio de sesión", "La conexión fue cancelada o rechazada. Inténtelo de nuevo en la aplicación." },
    { "tr", "Giriş başarılı", "Bu pencereyi kapatıp uygulamaya dönebilirsiniz.", "Giriş başarısız",
        "Bağlantı iptal edildi veya reddedildi. Lütfen uygulamada tekrar deneyin." },
    { "zh", "登录成功", "您可以关闭此窗口并返回应用程序。", "登录失败", "登录已取消或被拒绝。请在应用中重试。" },
} };

// Matches the whole locale string, case included: "de" finds German, while "de-DE" falls through
// to English. The returned reference points to a constant of static lifetime, so callers may hold
// it.
const PageTexts& texts_for(std::string_view locale)
{
    for (const auto& texts : translations) {
        if (texts.locale == locale)
            return texts;
    }
    return english;
}

// Fill-ins: icon colour, icon, title, message (all fixed texts of ours).
constexpr std::string_view page_template = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>Quillbox</title>
<style>
*{{margin:0;padding:0;box-sizing:border-box}}
body{{font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,sans-serif;min-height:100vh;display:flex;align-items:center;justify-content:center;background:#fafafa;color:#1f2937}}
.card{{text-align:center;padding:48px 40px;max-width:380px}}
.icon{{width:56px;height:56px;border-radius:50%;background:{};color:#fff;font-size:28px;line-height:56px;margin:0 auto 20px}}
h1{{font-size:14px;letter-spacing:0.12em;text-transform:uppercase;color:#2563eb;font-weight:500;margin-bottom:16px}}
h2{{font-size:20px;font-weight:600;margin-bottom:8px}}
p{{font-size:14px;color:#6b7280;line-height:1.5}}
</style>
</head>
<body>
<div class="card">
<div class="icon">{}</div>
<h1>QUILLBOX</h1>
<h2>{}</h2>
<p>{}</p>
</div>
<script>setTimeout(function(){{window.close()}},4000)</script>
</body>
</html>
)";

} // namespace

std::string result_page(SignInOutcome outcome, std::string_view locale)
{
    const PageTexts& texts = texts_for(locale);
    // The arguments fill the single "{}" places in order of appearance: the colour inside the
    // style block, then the icon, title and message. Literal CSS and script braces are doubled in
    // the template because fmt would take single ones for placeholders. Texts go in without HTML
    // escaping, so a translation containing "<" or "&" has to be written with character
    // references, as the icons are.
    if (outcome == SignInOutcome::success)
        return fmt::format(page_template, "#2563eb", "&#10003;", texts.success_title, texts.success_message);
    return fmt::format(page_template, "#dc2626", "&#10007;", texts.failure_title, texts.failure_message);
}

} // namespace qb::oauth
