/*
 * Checks the text tables behind the verification report: a language code selects a table, and a
 * note code selects one sentence from it. Each loop runs its cases under a SCOPED_TRACE, so a
 * failure names the code that caused it.
 */
#include "verification/report_texts.h"

#include <gtest/gtest.h>

namespace qb::verification {
namespace {

TEST(ReportTexts, OnlyAnExactLowerCaseCodeSelectsALanguage)
{
    struct Case {
        const char* code;
        std::string_view title;
    };
    // The code is matched as it stands, with no case folding and no cutting at a dash or
    // underscore, so "DE", "de-DE" and "de_AT" get English just like the empty code.
    for (const auto& test : std::vector<Case> {
             { "de", "Quillbox – Prüfbericht" },
             { "fr", "Quillbox – Rapport de vérification" },
             { "es", "Quillbox – Informe de verificación" },
             { "tr", "Quillbox – Doğrulama raporu" },
             { "zh", "Quillbox – 校验报告" },
             { "en", "Quillbox – Verification report" },
             { "DE", "Quillbox – Verification report" },
             { "de-DE", "Quillbox – Verification report" },
             { "de_AT", "Quillbox – Verification report" },
             { "", "Quillbox – Verification report" },
         }) {
        SCOPED_TRACE(test.code);
        EXPECT_EQ(report_texts(test.code)[ReportText::title], test.title);
    }
}

TEST(ReportTexts, ChineseReportsShareTheEnglishFilePrefix)
{
    EXPECT_EQ(report_texts("zh")[ReportText::file_prefix], "Verification-report");
    EXPECT_EQ(report_texts("en")[ReportText::file_prefix], "Verification-report");
}

TEST(NoteText, MapsKnownCodesAndFallsBackToTheGeneralText)
{
    const auto& texts = report_texts("de");
    struct Case {
        const char* code;
        ReportText text;
    };
    for (const auto& test : std::vector<Case> {
             { "list_failed", ReportText::note_list_failed },
             { "uidvalidity_changed", ReportText::note_uidvalidity_changed },
             { "uidvalidity_changed_earlier", ReportText::note_uidvalidity_changed_earlier },
             { "count_failed", ReportText::note_count_failed },
             { "not_verified", ReportText::note_not_carried_out },
             { "folder_vanished", ReportText::note_not_carried_out },
         }) {
        SCOPED_TRACE(test.code);
        EXPECT_EQ(note_text(texts, test.code), texts[test.text]);
    }
    // The loop compares entries of one table with each other and would also pass if both were
    // blank. This literal pins the wording that an unknown code gets.
    EXPECT_EQ(note_text(texts, "folder_vanished"), "Die Prüfung konnte nicht durchgeführt werden.");
}

} // namespace
} // namespace qb::verification
