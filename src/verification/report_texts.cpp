/*
 * Holds the wording of a verification report in six languages as compile-time tables and picks
 * from them. report_texts chooses one table by language code; a caller then reads a text by its
 * ReportText role, or passes the table to note_text, which turns a note code into a sentence of
 * the same language. The tables are constant, so the two functions share no changing state.
 * Position alone ties a text to its role, so the enum, the six tables and report_text_count must
 * change together. Texts with placeholders come back unfilled, for the caller to complete.
 */
#include "verification/report_texts.h"

#include "jobs/verification_summary.h"

namespace qb::verification {

namespace {

// One text per ReportText role, in the order of that enum.
constexpr VerificationTexts english { {
    "Verification-report",
    "Quillbox – Verification report",
    "Created",
    "App version",
    "Job",
    "Backup",
    "Archive",
    "Migration",
    "Source",
    "Destination",
    "Format",
    "Result",
    "Folder",
    "expected",
    "present",
    "missing",
    "new",
    "All {n} emails are in the copy and were checked. Quillbox does not delete anything at your provider. Before you "
    "delete anything there, open a few emails in the copy to check them.",
    "The email is in the copy and was checked. Quillbox does not delete anything at your provider. Before you delete "
    "anything there, open it in the copy to check it.",
    "{n} emails are missing from the copy.",
    "1 email is missing from the copy.",
    "The copy could not be fully checked.",
    "{n} files in the copy do not match their checksum.",
    "{n} new emails arrived during the run. They are not in this copy; another run will pick them up.",
    "1 new email arrived during the run. It is not in this copy; another run will pick it up.",
    "{n} emails may have been deleted or moved at the provider during the run and are therefore not in this copy. "
    "Simply run it again to bring the copy up to date.",
    "{n} emails were already in another folder at the destination and were not filed there again.",
    "The destination holds {n} more emails than the source – possibly duplicates or emails that were there before.",
    "The destination holds 1 more email than the source – possibly a duplicate or an email that was there before.",
    "The provider renumbered the emails of “{folder}”. Quillbox therefore saves the whole folder again in “{target}”; "
    "the earlier backup stays unchanged.",
    "new from {date}",
    "Checksums (SHA-256): {checked} files re-read, {ok} match, {bad} missing or different.",
    "Checksums: not applicable (migration to another mailbox).",
    "{n} emails from earlier runs are listed in the MBOX file but were not checked one by one by checksum.",
    "The number of emails per folder was compared between source and destination.",
    "imapsync reports at the end: {n} emails of the source are not in the destination.",
    "Missing emails (subject – date)",
    "(no subject)",
    "… and {n} more",
    "not checked",
    "The folder could not be read.",
    "The provider renumbered the emails of this folder during the run. The next run saves it completely in a new "
    "folder.",
    "The provider renumbered the emails of this folder since an earlier run, and Quillbox could not create a new "
    "folder for it in the backup. Check that the backup folder is writable and run it again.",
    "The number of emails in the source or destination could not be read.",
    "The check could not be carried out.",
} };

// A table with one text too few still compiles: the array fills its last place with an empty view,
// and the roles from the gap on get their neighbour's text. With the text at index 13 left out,
// heading_expected would read "vorhanden" instead of "erwartet". A missing comma does the same, as
// adjacent literals join into one. One text too many does not compile. The file prefix is spelled
// in plain ASCII, while the title keeps its umlaut. The sentences address the reader as "du"; new
// ones should keep to that form.
constexpr VerificationTexts german { {
    "Pruefbericht",
    "Quillbox – Prüfbericht",
    "Erstellt",
    "App-Version",
    "Auftrag",
    "Sicherung",
    "Archivierung",
    "Umzug",
    "Quelle",
    "Ziel",
    "Format",
    "Ergebnis",
    "Ordner",
    "erwartet",
    "vorhanden",
    "fehlen",
    "neu",
    "Alle {n} E-Mails sind in der Kopie und wurden geprüft. Quillbox löscht nichts beim Anbieter. Bevor du dort "
    "löschst, öffne zur Kontrolle einige E-Mails in der Kopie.",
    "Die E-Mail ist in der Kopie und wurde geprüft. Quillbox löscht nichts beim Anbieter. Bevor du dort löschst, öffne "
    "sie zur Kontrolle in der Kopie.",
    "In der Kopie fehlen {n} E-Mails.",
    "In der Kopie fehlt 1 E-Mail.",
    "Die Kopie konnte nicht vollständig geprüft werden.",
    "{n} Dateien in der Kopie stimmen nicht mit ihrer Prüfsumme überein.",
    "Während des Laufs sind {n} neue E-Mails eingegangen. Sie sind nicht in dieser Kopie; ein weiterer Lauf holt sie "
    "nach.",
    "Während des Laufs ist 1 neue E-Mail eingegangen. Sie ist nicht in dieser Kopie; ein weiterer Lauf holt sie nach.",
    "{n} E-Mails wurden während des Laufs beim Anbieter eventuell gelöscht oder verschoben und sind deshalb nicht in "
    "dieser Kopie. Führe den Lauf einfach noch einmal aus, um die Kopie abzugleichen.",
    "{n} E-Mails lagen im Ziel schon in einem anderen Ordner und wurden dort nicht noch einmal abgelegt.",
    "Im Ziel liegen {n} E-Mails mehr als in der Quelle – möglicherweise Duplikate oder E-Mails, die schon vorher dort "
    "waren.",
    "Im Ziel liegt 1 E-Mail mehr als in der Quelle – möglicherweise ein Duplikat oder eine E-Mail, die schon vorher "
    "dort war.",
    "Der Anbieter hat die E-Mails von „{folder}“ neu nummeriert. Quillbox sichert den Ordner deshalb vollständig in "
    "„{target}“; die bisherige Sicherung bleibt unverändert.",
    "neu ab {date}",
    "Prüfsummen (SHA-256): {checked} Dateien erneut gelesen, {ok} stimmen, {bad} fehlen oder weichen ab.",
    "Prüfsummen: nicht zutreffend (Umzug in ein anderes Postfach).",
    "{n} E-Mails aus früheren Läufen sind in der MBOX-Datei verzeichnet, aber nicht einzeln per Prüfsumme geprüft.",
    "Verglichen wurde die Anzahl der E-Mails je Ordner in Quelle und Ziel.",
    "imapsync meldet am Ende: {n} E-Mails der Quelle nicht im Ziel.",
    "Fehlende E-Mails (Betreff – Datum)",
    "(ohne Betreff)",
    "… und {n} weitere",
    "nicht geprüft",
    "Der Ordner konnte nicht gelesen werden.",
    "Der Anbieter hat die E-Mails dieses Ordners während des Laufs neu nummeriert. Der nächste Lauf sichert ihn "
    "vollständig in einen neuen Ordner.",
    "Der Anbieter hat die E-Mails dieses Ordners seit einem früheren Lauf neu nummeriert, und Quillbox konnte dafür "
    "keinen neuen Ordner in der Sicherung anlegen. Prüfe, ob der Sicherungsordner beschreibbar ist, und starte den "
    "Lauf noch einmal.",
    "Die Anzahl der E-Mails in Quelle oder Ziel konnte nicht gelesen werden.",
    "Die Prüfung konnte nicht durchgeführt werden.",
} };

// Long sentences are split over several literals that join with nothing in between, so each break
// needs its space inside a literal; without the one after "fournisseur." the next sentence would
// start right against it. The file prefix has hyphens of its own, so the time stamp in a report's
// name cannot be found by looking for the first hyphen. Report files are recognised by these
// prefixes: after a change to this one, French reports already on disk would no longer be opened
// or pruned.
constexpr VerificationTexts french { {
    "Rapport-de-verification",
    "Quillbox – Rapport de vérification",
    "Créé le",
    "Version de l’app",
    "Opération",
    "Sauvegarde",
    "Archivage",
    "Migration",
    "Source",
    "Destination",
    "Format",
    "Résultat",
    "Dossier",
    "attendus",
    "présents",
    "manquants",
    "nouveaux",
    "Les {n} e-mails sont tous dans la copie et ont été vérifiés. Quillbox ne supprime rien chez votre fournisseur. "
    "Avant d’y supprimer quoi que ce soit, ouvrez quelques e-mails de la copie pour contrôler.",
    "L’e-mail est dans la copie et a été vérifié. Quillbox ne supprime rien chez votre fournisseur. Avant d’y "
    "supprimer quoi que ce soit, ouvrez-le dans la copie pour contrôler.",
    "{n} e-mails manquent dans la copie.",
    "1 e-mail manque dans la copie.",
    "La copie n’a pas pu être entièrement vérifiée.",
    "{n} fichiers de la copie ne correspondent pas à leur somme de contrôle.",
    "{n} nouveaux e-mails sont arrivés pendant l’opération. Ils ne sont pas dans cette copie ; une nouvelle exécution "
    "les récupérera.",
    "1 nouvel e-mail est arrivé pendant l’opération. Il n’est pas dans cette copie ; une nouvelle exécution le "
    "récupérera.",
    "{n} e-mails ont peut-être été supprimés ou déplacés chez le fournisseur pendant l’opération et ne sont donc pas "
    "dans cette copie. Relancez simplement l’opération pour mettre la copie à jour.",
    "{n} e-mails se trouvaient déjà dans un autre dossier de la destination et n’y ont pas été déposés une seconde "
    "fois.",
    "La destination contient {n} e-mails de plus que la source – peut-être des doublons ou des e-mails qui s’y "
    "trouvaient déjà.",
    "La destination contient 1 e-mail de plus que la source – peut-être un doublon ou un e-mail qui s’y trouvait déjà.",
    "Le fournisseur a renuméroté les e-mails de « {folder} ». Quillbox enregistre donc à nouveau tout le dossier dans "
    "« {target} » ; la sauvegarde précédente reste inchangée.",
    "nouveau depuis le {date}",
    "Sommes de contrôle (SHA-256) : {checked} fichiers relus, {ok} conformes, {bad} manquants ou différents.",
    "Sommes de contrôle : sans objet (migration vers une autre boîte).",
    "{n} e-mails d’exécutions précédentes figurent dans le fichier MBOX, mais n’ont pas été vérifiés un par un par "
    "somme de contrôle.",
    "Le nombre d’e-mails par dossier a été comparé entre la source et la destination.",
    "imapsync indique à la fin : {n} e-mails de la source absents de la destination.",
    "E-mails manquants (objet – date)",
    "(sans objet)",
    "… et {n} autres",
    "non vérifié",
    "Le dossier n’a pas pu être lu.",
    "Le fournisseur a renuméroté les e-mails de ce dossier pendant l’opération. La prochaine exécution l’enregistrera "
    "entièrement dans un nouveau dossier.",
    "Le fournisseur a renuméroté les e-mails de ce dossier depuis une exécution précédente, et Quillbox n’a pas pu "
    "créer de nouveau dossier pour eux dans la sauvegarde. Vérifiez que le dossier de sauvegarde est accessible en "
    "écriture et relancez l’opération.",
    "Le nombre d’e-mails dans la source ou la destination n’a pas pu être lu.",
    "La vérification n’a pas pu être effectuée.",
} };

// Four roles have a second text for a count of one, since noun and verb change with the number:
// "Faltan 3 correos en la copia." against "Falta 1 correo en la copia." The singular texts hold no
// "{n}", so the caller has to choose the role by the count before filling in the number;
// substitute_n would return a singular text unchanged, whatever number it was given.
constexpr VerificationTexts spanish { {
    "Informe-de-verificacion",
    "Quillbox – Informe de verificación",
    "Creado",
    "Versión de la app",
    "Tarea",
    "Copia de seguridad",
    "Archivado",
    "Migración",
    "Origen",
    "Destino",
    "Formato",
    "Resultado",
    "Carpeta",
    "esperados",
    "presentes",
    "faltan",
    "nuevos",
    "Los {n} correos están en la copia y se han comprobado. Quillbox no elimina nada en su proveedor. Antes de "
    "eliminar algo allí, abra algunos correos de la copia para comprobarlo.",
    "El correo está en la copia y se ha comprobado. Quillbox no elimina nada en su proveedor. Antes de eliminar algo "
    "allí, ábralo en la copia para comprobarlo.",
    "Faltan {n} correos en la copia.",
    "Falta 1 correo en la copia.",
    "No se pudo comprobar la copia por completo.",
    "{n} ficheros de la copia no coinciden con su suma de comprobación.",
    "Durante la ejecución llegaron {n} correos nuevos. No están en esta copia; una nueva ejecución los recogerá.",
    "Durante la ejecución llegó 1 correo nuevo. No está en esta copia; una nueva ejecución lo recogerá.",
    "{n} correos posiblemente se eliminaron o movieron en el proveedor durante la ejecución y por eso no están en esta "
    "copia. Vuelva a ejecutarlo para actualizar la copia.",
    "{n} correos ya estaban en otra carpeta del destino y no se volvieron a guardar allí.",
    "El destino contiene {n} correos más que el origen: posiblemente duplicados o correos que ya estaban allí.",
    "El destino contiene 1 correo más que el origen: posiblemente un duplicado o un correo que ya estaba allí.",
    "El proveedor renumeró los correos de «{folder}». Por eso Quillbox guarda de nuevo la carpeta completa en "
    "«{target}»; la copia anterior no se modifica.",
    "nuevo desde {date}",
    "Sumas de comprobación (SHA-256): {checked} ficheros leídos de nuevo, {ok} coinciden, {bad} faltan o difieren.",
    "Sumas de comprobación: no aplicable (migración a otro buzón).",
    "{n} correos de ejecuciones anteriores figuran en el fichero MBOX, pero no se comprobaron uno a uno con suma de "
    "comprobación.",
    "Se comparó el número de correos por carpeta en origen y destino.",
    "imapsync indica al final: {n} correos del origen no están en el destino.",
    "Correos que faltan (asunto – fecha)",
    "(sin asunto)",
    "… y {n} más",
    "no comprobado",
    "No se pudo leer la carpeta.",
    "El proveedor renumeró los correos de esta carpeta durante la ejecución. La próxima ejecución la guardará completa "
    "en una carpeta nueva.",
    "El proveedor renumeró los correos de esta carpeta desde una ejecución anterior y Quillbox no pudo crear una "
    "carpeta nueva para ellos en la copia. Compruebe que se puede escribir en la carpeta de la copia y vuelva a "
    "ejecutarlo.",
    "No se pudo leer el número de correos en origen o destino.",
    "No se pudo realizar la comprobación.",
} };

// Placeholders are matched by name, so a text may put them where its grammar wants them: the date
// opens "{date} itibarıyla yeni" but closes the English "new from {date}". The names must stay
// untranslated, because fill_placeholders copies whatever it does not match and the braces would
// show in the report. With 120 for {checked}, 118 for {ok} and 2 for {bad}, the checksum line
// reads "120 dosya yeniden okundu, 118 eşleşiyor, 2 eksik veya farklı".
constexpr VerificationTexts turkish { {
    "Dogrulama-raporu",
    "Quillbox – Doğrulama raporu",
    "Oluşturulma",
    "Uygulama sürümü",
    "İşlem",
    "Yedekleme",
    "Arşivleme",
    "Taşıma",
    "Kaynak",
    "Hedef",
    "Biçim",
    "Sonuç",
    "Klasör",
    "beklenen",
    "mevcut",
    "eksik",
    "yeni",
    "{n} e-postanın tamamı kopyada ve kontrol edildi. Quillbox sağlayıcınızda hiçbir şey silmez. Orada silmeden önce "
    "kontrol için kopyadaki birkaç e-postayı açın.",
    "E-posta kopyada ve kontrol edildi. Quillbox sağlayıcınızda hiçbir şey silmez. Orada silmeden önce kontrol için "
    "e-postayı kopyada açın.",
    "Kopyada {n} e-posta eksik.",
    "Kopyada 1 e-posta eksik.",
    "Kopya tam olarak kontrol edilemedi.",
    "Kopyadaki {n} dosya sağlama toplamıyla eşleşmiyor.",
    "İşlem sırasında {n} yeni e-posta geldi. Bunlar bu kopyada yok; bir sonraki çalıştırma onları da alır.",
    "İşlem sırasında 1 yeni e-posta geldi. Bu kopyada yok; bir sonraki çalıştırma onu da alır.",
    "{n} e-posta işlem sırasında sağlayıcıda silinmiş veya taşınmış olabilir ve bu nedenle bu kopyada yok. Kopyayı "
    "güncellemek için işlemi yeniden çalıştırmanız yeterlidir.",
    "{n} e-posta hedefte zaten başka bir klasördeydi ve oraya tekrar konmadı.",
    "Hedefte kaynaktakinden {n} e-posta fazla var – muhtemelen kopyalar veya daha önce orada bulunan e-postalar.",
    "Hedefte kaynaktakinden 1 e-posta fazla var – muhtemelen bir kopya veya daha önce orada bulunan bir e-posta.",
    "Sağlayıcı “{folder}” klasöründeki e-postaları yeniden numaralandırdı. Bu nedenle Quillbox klasörün tamamını "
    "“{target}” klasörüne yeniden kaydediyor; önceki yedek değiştirilmez.",
    "{date} itibarıyla yeni",
    "Sağlama toplamları (SHA-256): {checked} dosya yeniden okundu, {ok} eşleşiyor, {bad} eksik veya farklı.",
    "Sağlama toplamları: uygulanmaz (başka bir posta kutusuna taşıma).",
    "Önceki çalıştırmalardan {n} e-posta MBOX dosyasında kayıtlı, ancak tek tek sağlama toplamıyla kontrol edilmedi.",
    "Kaynak ve hedefte klasör başına e-posta sayısı karşılaştırıldı.",
    "imapsync sonunda bildiriyor: kaynaktaki {n} e-posta hedefte yok.",
    "Eksik e-postalar (konu – tarih)",
    "(konu yok)",
    "… ve {n} tane daha",
    "kontrol edilmedi",
    "Klasör okunamadı.",
    "Sağlayıcı bu klasördeki e-postaları işlem sırasında yeniden numaralandırdı. Bir sonraki çalıştırma klasörü "
    "tamamen yeni bir klasöre kaydeder.",
    "Sağlayıcı bu klasördeki e-postaları önceki bir çalıştırmadan bu yana yeniden numaralandırdı ve Quillbox yedekte "
    "bunlar için yeni bir klasör oluşturamadı. Yedek klasörüne yazılabildiğini kontrol edip işlemi yeniden çalıştırın.",
    "Kaynakta veya hedefte e-posta sayısı okunamadı.",
    "Kontrol yapılamadı.",
} };

// The file prefix is the same as the English one, so a report's file name does not tell these two
// languages apart. Labels here take several bytes per character: "文件夹" is 9 bytes but 3
// characters, so pad_right to a width of 10 adds 7 spaces where a byte count would add 1. That
// holds only while the literals are compiled as UTF-8. Where a literal ends in "Quillbox ", the
// space belongs to the sentence and must survive any new line break.
constexpr VerificationTexts chinese { {
    "Verification-report",
    "Quillbox – 校验报告",
    "创建时间",
    "应用版本",
    "任务",
    "备份",
    "归档",
    "迁移",
    "来源",
    "目标",
    "格式",
    "结果",
    "文件夹",
    "应有",
    "已有",
    "缺少",
    "新增",
    "全部 {n} 封邮件都已在副本中并经过检查。Quillbox "
    "不会删除邮箱服务商处的任何内容。在那里删除之前，请先打开副本中的几封邮件进行核对。",
    "这封邮件已在副本中并经过检查。Quillbox "
    "不会删除邮箱服务商处的任何内容。在那里删除之前，请先在副本中打开它进行核对。",
    "副本中缺少 {n} 封邮件。",
    "副本中缺少 1 封邮件。",
    "无法完整检查副本。",
    "副本中有 {n} 个文件与其校验和不一致。",
    "运行期间收到了 {n} 封新邮件。它们不在本副本中；再运行一次即可补上。",
    "运行期间收到了 1 封新邮件。它不在本副本中；再运行一次即可补上。",
    "运行期间可能有 {n} 封邮件在邮箱服务商处被删除或移动，因此不在本副本中。只需再次运行即可更新副本。",
    "{n} 封邮件已在目标的其他文件夹中，未再次存放到此处。",
    "目标中比来源多 {n} 封邮件——可能是重复邮件，或之前就已在目标中的邮件。",
    "目标中比来源多 1 封邮件——可能是重复邮件，或之前就已在目标中的邮件。",
    "邮箱服务商对“{folder}”中的邮件重新编号。因此 Quillbox 会将整个文件夹重新保存到“{target}”；之前的备份保持不变。",
    "{date} 起新编号",
    "校验和（SHA-256）：重新读取 {checked} 个文件，{ok} 个一致，{bad} 个缺失或不一致。",
    "校验和：不适用（迁移到另一个邮箱）。",
    "以前运行保存的 {n} 封邮件已记录在 MBOX 文件中，但未逐封进行校验和检查。",
    "已比较来源和目标中每个文件夹的邮件数量。",
    "imapsync 在结束时报告：来源中有 {n} 封邮件不在目标中。",
    "缺少的邮件（主题 – 日期）",
    "（无主题）",
    "…… 另有 {n} 封",
    "未检查",
    "无法读取该文件夹。",
    "邮箱服务商在运行期间对该文件夹中的邮件重新编号。下次运行会将其完整保存到一个新文件夹中。",
    "自上次运行以来，邮箱服务商对该文件夹中的邮件重新编号，而 Quillbox "
    "无法在备份中为其新建文件夹。请检查备份文件夹是否可写，然后再次运行。",
    "无法读取来源或目标中的邮件数量。",
    "无法进行检查。",
} };

} // namespace

// Tests the code against five literals in turn and returns a reference to one of the constants
// above. Nothing is copied or built, so a caller may keep the reference or views taken from it.
// There is no error result to check. A new language needs a table, a branch here and an entry in
// report_languages; with the entry alone, its code would be listed but its report would come out
// in English.
const VerificationTexts& report_texts(std::string_view language)
{
    // The comparison covers the whole view, length included, so even a trailing space makes a code
    // fail. A caller that holds a locale name has to cut it down to the two lower-case letters
    // first.
    if (language == "de")
        return german;
    if (language == "fr")
        return french;
    if (language == "es")
        return spanish;
    if (language == "tr")
        return turkish;
    // This is the one Chinese code, with no split by region or script; the texts are in simplified
    // characters.
    if (language == "zh")
        return chinese;
    // English has no test of its own and arrives here together with unknown codes, so a mistyped
    // code shows up as an English report, not as a failure.
    return english;
}

// Turns a note code into a sentence for the reader. `texts` should be the table used for the rest
// of the report, or the note appears in another language. Codes are compared as whole strings, so
// one that merely begins like another does not match it. With the tables above, the returned view
// points at a literal and stays valid for the whole run. A new code needs a role, a raised
// report_text_count, a sentence in each table and a branch here; until the branch exists it gets
// the general sentence.
std::string_view note_text(const VerificationTexts& texts, std::string_view code)
{
    // Concerns a folder that could not be read, unlike count_failed below, whose sentence is about
    // the number of emails in source or destination.
    if (code == jobs::note_code::list_failed)
        return texts[ReportText::note_list_failed];
    // In IMAP, a changed UIDVALIDITY means that a folder's earlier message numbers no longer hold.
    // This code stands for a change during the run; its sentence asks nothing of the reader beyond
    // a next run, which saves the folder afresh.
    if (code == jobs::note_code::uidvalidity_changed)
        return texts[ReportText::note_uidvalidity_changed];
    // Here the change came after an earlier run and no new folder could be created. The two
    // sentences must not be swapped: this one tells the user to check that the backup folder is
    // writable before running again.
    if (code == jobs::note_code::uidvalidity_changed_earlier)
        return texts[ReportText::note_uidvalidity_changed_earlier];
    if (code == jobs::note_code::count_failed)
        return texts[ReportText::note_count_failed];
    // An unknown or empty code ends here too, so the report still shows a sentence, one that names
    // no cause.
    return texts[ReportText::note_not_carried_out];
}

} // namespace qb::verification
