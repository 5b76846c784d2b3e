/*
 * Builds the HTML page for one finished job as a list of lines that are joined at the end. The
 * renderer picks a label table by locale, derives the overall status from the report's errors and
 * warnings, and lets small helpers produce the grid cells and the list sections. Labels and markup
 * go in as they are, while free text from the report has to pass through html_escape on its way
 * into the page. List items are escaped inside their helper, cell values by the caller. The label
 * tables are constants and nothing is kept between calls.
 */
#include "verification/job_report_html.h"

#include "verification/report_dates.h"

#include <fmt/format.h>

#include <array>
#include <vector>

namespace qb::verification {

namespace {

// The tables below fill this struct by position, and nearly every member has the same type, so the
// compiler does not notice two swapped texts. A new member needs its text at the same place in
// each table; one added at the end and forgotten in a table would silently be an empty view. The
// texts enter the page unescaped, so they must be valid HTML text themselves.
struct PageLabels {
    std::string_view title_word;
    // Indexed with the numeric value of the report's job type, so the order has to follow that
    // enum, and a value above 2 would read past the array.
    std::array<std::string_view, 3> job_types; // migration, backup, archive
    std::string_view status_ok;
    std::string_view status_warnings;
    std::string_view status_errors;
    std::string_view source;
    std::string_view server;
    std::string_view destination;
    std::string_view saved_to;
    std::string_view duration;
    std::string_view messages;
    std::string_view transferred;
    std::string_view folders;
    std::string_view start;
    std::string_view end;
    std::string_view warnings;
    std::string_view errors;
    std::string_view read_only_note;
    std::string_view generated_with;
    std::string_view credentials_note;
    std::string_view incremental;
    std::string_view site_path; // appended to the product site's address
};

constexpr PageLabels english_labels { "Report", { "Migration", "Backup", "Archive" }, "Completed successfully",
    "Completed with warnings", "Errors occurred", "Source", "Server", "Destination", "Saved to", "Duration", "Messages",
    "Transferred", "Folders", "Start", "End", "Warnings", "Errors", "Source mailbox not modified — read-only access",
    "Generated with", "Credentials were not shared with third parties.", "Incremental", "/en" };

constexpr PageLabels german_labels { "Bericht", { "Migration", "Backup", "Archiv" }, "Erfolgreich abgeschlossen",
    "Abgeschlossen mit Hinweisen", "Fehler aufgetreten", "Quelle", "Server", "Ziel", "Gespeichert in", "Dauer",
    "Nachrichten", "Übertragen", "Ordner", "Beginn", "Ende", "Warnungen", "Fehler",
    "Quellpostfach nicht verändert — nur Lesezugriff", "Erstellt mit",
    "Zugangsdaten wurden nicht an Dritte übermittelt.", "Inkrementell", "" };

constexpr PageLabels french_labels { "Rapport", { "Migration", "Sauvegarde", "Archive" }, "Terminé avec succès",
    "Terminé avec avertissements", "Des erreurs se sont produites", "Source", "Serveur", "Destination",
    "Enregistré dans", "Durée", "Messages", "Transféré", "Dossiers", "Début", "Fin", "Avertissements", "Erreurs",
    "Boîte source non modifiée — accès en lecture seule", "Généré avec",
    "Les identifiants n’ont pas été partagés avec des tiers.", "Incrémentiel", "/fr" };

constexpr PageLabels spanish_labels { "Informe", { "Migración", "Respaldo", "Archivo" }, "Completado con éxito",
    "Completado con advertencias", "Se produjeron errores", "Origen", "Servidor", "Destino", "Guardado en", "Duración",
    "Mensajes", "Transferido", "Carpetas", "Inicio", "Fin", "Advertencias", "Errores",
    "Buzón de origen no modificado — acceso de solo lectura", "Generado con",
    "Las credenciales no se compartieron con terceros.", "Incremental", "/es" };

constexpr PageLabels turkish_labels { "Rapor", { "Taşıma", "Yedekleme", "Arşiv" }, "Başarıyla tamamlandı",
    "Uyarılarla tamamlandı", "Hatalar oluştu", "Kaynak", "Sunucu", "Hedef", "Kaydedildi", "Süre", "Mesajlar",
    "Aktarılan", "Klasörler", "Başlangıç", "Bitiş", "Uyarılar", "Hatalar",
    "Kaynak posta kutusu değiştirilmedi — salt okunur erişim", "Oluşturan",
    "Kimlik bilgileri üçüncü taraflarla paylaşılmadı.", "Artımlı", "/tr" };

constexpr PageLabels chinese_labels { "报告", { "邮箱搬家", "邮件备份", "归档" }, "成功完成", "完成（有警告）",
    "出现错误", "来源", "服务器", "目标", "保存至", "耗时", "邮件", "已传输", "文件夹", "开始", "结束", "警告", "错误",
    "源邮箱未被修改 ── 仅读取访问", "由此生成", "凭据未与第三方共享。", "增量", "/zh" };

// The whole text is compared, so "de-AT" or "DE" gets the English labels, while the page's lang
// attribute still carries the locale as it was passed. The reference points to a constant and
// stays valid for the program's life.
const PageLabels& page_labels(std::string_view locale)
{
    if (locale == "de")
        return german_labels;
    if (locale == "fr")
        return french_labels;
    if (locale == "es")
        return spanish_labels;
    if (locale == "tr")
        return turkish_labels;
    if (locale == "zh")
        return chinese_labels;
    return english_labels;
}

// The style sheet, lines 3 to 22 of the page; it holds braces, so it never
// passes through a format string.
constexpr std::string_view style_lines = R"(<style>
*{margin:0;padding:0;box-sizing:border-box}
body{font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,sans-serif;max-width:720px;margin:0 auto;padding:48px 24px;color:#1f2937;background:#fafafa}
.header{text-align:center;margin-bottom:40px}
.header h1{font-size:14px;letter-spacing:.15em;text-transform:uppercase;color:#6366f1;font-weight:500;margin-bottom:8px}
.header h2{font-size:22px;font-weight:600;margin-bottom:4px}
.header .status{font-size:14px;margin-top:8px}
.ok{color:#059669}.warn{color:#d97706}.err{color:#dc2626}
.badge{display:inline-block;padding:2px 8px;border-radius:99px;font-size:11px;font-weight:500;background:#eff6ff;color:#3b82f6;margin-left:8px}
.grid{display:grid;grid-template-columns:1fr 1fr;gap:1px;background:#e5e7eb;border-radius:12px;overflow:hidden;margin-bottom:24px}
.grid .cell{background:#fff;padding:16px 20px}
.grid .cell .label{font-size:12px;color:#6b7280;margin-bottom:4px}
.grid .cell .value{font-size:15px;font-weight:500}
.section{background:#fff;border-radius:12px;padding:20px;margin-bottom:16px}
.section h3{font-size:14px;font-weight:600;margin-bottom:10px}
.section ul{font-size:13px;padding-left:18px;color:#4b5563}
.section li{margin-bottom:4px}
.footer{text-align:center;margin-top:40px;padding-top:20px;border-top:1px solid #e5e7eb;font-size:12px;color:#9ca3af}
.footer a{color:#6366f1;text-decoration:none}
</style></head><body>)";

// The page is opened from disk or shown in a web view; it needs styles only,
// so nothing else may load or run.
constexpr std::string_view security_policy
    = R"(<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">)";

// The server named in an address: what follows its first "@" up to a second
// one, or the whole text when it has none.
std::string_view address_domain(std::string_view address)
{
    // The result is a view into `address`, so it must not outlive that text; source_server and
    // destination_server copy it into a string at once.
    auto at = address.find('@');
    if (at == std::string_view::npos)
        return address;
    auto domain = address.substr(at + 1);
    // Without a second "@" the search returns npos, and substr then takes the whole rest: "a@b"
    // and "a@b@c" both give "b". An address that ends in its only "@" gives an empty text.
    return domain.substr(0, domain.find('@'));
}

// Both an empty provider and "generic" make the callers look for the server elsewhere. The
// comparison is exact, so "Generic" would count as a known name.
bool is_known_provider(std::string_view provider)
{
    return !provider.empty() && provider != "generic";
}

// The provider wins over the address: with provider "generic" and address "a@b" the result is "b".
// The text is returned unescaped; the renderer escapes it.
std::string source_server(const JobReport& report)
{
    if (is_known_provider(report.source_provider))
        return report.source_provider;
    return std::string(address_domain(report.source_email));
}

// Only a migration has a destination mailbox whose address can stand in for an unknown provider.
// For a backup or an archive an unknown provider leaves the cell empty instead of showing a part
// of an unrelated address.
std::string destination_server(const JobReport& report)
{
    if (is_known_provider(report.destination_provider))
        return report.destination_provider;
    if (report.job_type == jobs::JobType::migration)
        return std::string(address_domain(report.destination_email));
    return "";
}

// Units are binary, 1048576 bytes to the MB and 1024 MB to the GB: 1572864 bytes give "1.5 MB",
// and 1610612736 bytes, which are 1536 MB, give "1.50 GB". The limit is tested before rounding, so
// a size just under 1 GB can read "1024.0 MB".
std::string size_text(std::uint64_t bytes)
{
    double megabytes = static_cast<double>(bytes) / 1048576.0;
    if (megabytes < 1024.0)
        return fmt::format("{:.1f} MB", megabytes);
    return fmt::format("{:.2f} GB", megabytes / 1024.0);
}

// An empty list gives an empty text, so no heading with a zero count appears. The items are
// escaped here and must arrive raw, or they would be escaped twice; the heading and the attribute
// are inserted as they are.
std::string list_section(
    std::string_view heading, const std::vector<std::string>& items, std::string_view class_attribute)
{
    if (items.empty())
        return "";
    std::string list_items;
    for (const auto& item : items)
        list_items += "<li>" + html_escape(item) + "</li>";
    // The attribute follows the tag name directly, so a non-empty one must begin with a space: `
    // class="warn"` turns into `<h3 class="warn">`. Index 0 is used twice to give the heading and
    // the list the same colour.
    return fmt::format(R"(<div class="section"><h3{0}>{1} ({2})</h3><ul{0}>{3}</ul></div>)", class_attribute, heading,
        items.size(), list_items);
}

// Neither argument is escaped here, so a value that comes from the report has to be escaped before
// the call.
std::string cell(std::string_view label, std::string_view value)
{
    return fmt::format(
        R"(<div class="cell"><div class="label">{}</div><div class="value">{}</div></div>)", label, value);
}

} // namespace

// One pass reads the input and writes to a separate string, so the "&" of a reference just written
// is never looked at again. Input that already holds "&lt;" becomes "&amp;lt;" and shows as typed.
// Working byte by byte is fine for UTF-8, because the bytes of a multi-byte character are all 0x80
// or above and match none of the cases.
std::string html_escape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped.push_back(c);
        }
    }
    return escaped;
}

std::string render_job_report_html(const JobReport& report, std::string_view locale)
{
    const PageLabels& labels = page_labels(locale);
    bool migration = report.job_type == jobs::JobType::migration;

    // Errors outrank warnings: a job with two warnings and one error is shown as "err". The class
    // names must match the .ok, .warn and .err rules in the style sheet.
    std::string_view status_class = "ok";
    std::string_view status_text = labels.status_ok;
    if (!report.errors.empty()) {
        status_class = "err";
        status_text = labels.status_errors;
    } else if (!report.warnings.empty()) {
        status_class = "warn";
        status_text = labels.status_warnings;
    }
    // The leading space separates the badge from the address, since the heading puts the two side
    // by side with nothing between them.
    std::string badge
        = report.is_incremental ? fmt::format(R"( <span class="badge">{}</span>)", labels.incremental) : "";

    std::vector<std::string> lines;
    lines.push_back("<!DOCTYPE html>");
    // The locale is the caller's own text, not one of the matched codes, so it is escaped for the
    // attribute. A policy given in a meta element governs only what comes after it, which is why
    // it stands ahead of the style sheet.
    lines.push_back(fmt::format(R"(<html lang="{}"><head><meta charset="utf-8">{}<title>Quillbox — {}</title>)",
        html_escape(locale), security_policy, labels.title_word));
    // This block closes the head and opens the body, so whatever belongs in the head must be
    // pushed before it and visible content after it.
    lines.push_back(std::string(style_lines));
    lines.push_back(R"(<div class="header">)");
    lines.push_back("<h1>QUILLBOX</h1>");
    lines.push_back(fmt::format("<h2>{} — {}{}</h2>", labels.job_types[static_cast<std::size_t>(report.job_type)],
        html_escape(report.source_email), badge));
    lines.push_back(fmt::format(R"(<p class="status {}">{}</p>)", status_class, status_text));
    // The grid has two columns, so the ten cells read as pairs: source and server, destination and
    // server, messages and size, folders and duration, start and end. Adding or dropping a single
    // cell would shift every pair after it.
    lines.push_back(R"(<div class="grid">)");
    lines.push_back(cell(labels.source, html_escape(report.source_email)));
    lines.push_back(cell(labels.server, html_escape(source_server(report))));
    // The label and the value hang on the same flag, so a migration shows the destination address
    // and the other job types show where the export was saved.
    lines.push_back(cell(migration ? labels.destination : labels.saved_to,
        html_escape(migration ? report.destination_email : report.destination_provider)));
    lines.push_back(cell(labels.server, html_escape(destination_server(report))));
    lines.push_back(cell(labels.messages, std::to_string(report.messages_copied)));
    lines.push_back(cell(labels.transferred, size_text(report.estimated_size_bytes)));
    lines.push_back(cell(labels.folders, std::to_string(report.folders_processed)));
    lines.push_back(cell(labels.duration, format_report_duration(report.start_time, report.end_time)));
    // A date that does not parse comes back unchanged, so it can hold arbitrary text and needs
    // escaping. The duration above needs none, being made of digits, unit letters, a minus sign or
    // a dash.
    lines.push_back(cell(labels.start, html_escape(format_report_date(report.start_time))));
    lines.push_back(cell(labels.end, html_escape(format_report_date(report.end_time))));
    lines.push_back("</div>");
    lines.push_back(list_section(labels.folders, report.folders_selected, ""));
    lines.push_back(list_section(labels.warnings, report.warnings, R"( class="warn")"));
    lines.push_back(list_section(labels.errors, report.errors, R"( class="err")"));
    lines.push_back(R"(<div class="section" style="background:#f0fdf4">)");
    lines.push_back(fmt::format(R"(<p style="font-size:14px;color:#166534">&#x2714; {}</p>)", labels.read_only_note));
    lines.push_back("</div>");
    lines.push_back(R"(<div class="footer">)");
    // The path follows the site's address with no separator, so a non-empty one has to bring its
    // own slash.
    lines.push_back(fmt::format(R"(<p>{} <a href="{}{}">Quillbox</a> v{}</p>)", labels.generated_with,
        QB_PRODUCT_SITE_URL, labels.site_path, html_escape(report.app_version)));
    lines.push_back(fmt::format(R"(<p style="margin-top:4px">{}</p>)", labels.credentials_note));
    lines.push_back("</div>");
    lines.push_back("</body></html>");
    // The newline goes between the lines and not after the last, so the page ends right at its
    // closing tag. A section left out above remains as a blank line.
    return fmt::format("{}", fmt::join(lines, "\n"));
}

} // namespace qb::verification
