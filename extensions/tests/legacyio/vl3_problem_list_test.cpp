// The problems of an import are counted by message and, under each message, by kind of
// contents and page, whatever order they come in.
#include "extensions/legacyio/vl3_problem_list.h"

#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/tests/test_domain_list.h"
#include "extensions/legacyio/module_entry.h"
#include "runtime/alerts/note_alert.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Arguments three and four of AddProblem come back as a detail's kind and page. Two identical
// calls must merge at both levels: one message with count 2, holding one detail with count 2.
TEST(VL3ProblemListTest, SameMessageOnOnePageCountsOnceWithItsTotal) {
    CErrAccumListVL3 problems;
    problems.AddProblem(kVL3ProblemNotRead, kVL3ProblemSecondMessage, 2, 3);
    problems.AddProblem(kVL3ProblemNotRead, kVL3ProblemSecondMessage, 2, 3);
    const auto messages = problems.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].count, 2);
    ASSERT_EQ(messages[0].details.size(), 1u);
    EXPECT_EQ(messages[0].details[0].kind, 2);
    EXPECT_EQ(messages[0].details[0].page, 3);
    EXPECT_EQ(messages[0].details[0].count, 2);
    // MessageCount gives the number of different messages, not of problems added, so two additions
    // still yield 1.
    EXPECT_EQ(problems.MessageCount(), 1);
}

// The additions are deliberately out of order, and one is repeated, so a list that kept insertion
// order or mixed details between messages would fail.
TEST(VL3ProblemListTest, EachDetailStaysUnderItsOwnMessageInKeyOrder) {
    CErrAccumListVL3 problems;
    problems.AddProblem(kVL3ProblemNotConverted, kVL3ProblemSecondMessage, 3, 1);
    problems.AddProblem(kVL3ProblemNotRead, kVL3ProblemSecondMessage, 2, 5);
    problems.AddProblem(kVL3ProblemNotConverted, kVL3ProblemSecondMessage, 2, 7);
    problems.AddProblem(kVL3ProblemPropertiesRefused, kVL3ProblemWarningCode, 6, 1);
    problems.AddProblem(kVL3ProblemNotConverted, kVL3ProblemSecondMessage, 3, 1);
    const auto messages = problems.Messages();
    ASSERT_EQ(messages.size(), 3u);
    // This message was added second but comes first, because the order follows the message key and
    // not the time of adding.
    EXPECT_EQ(messages[0].firstMessage, kVL3ProblemNotRead);
    EXPECT_EQ(messages[0].count, 1);
    ASSERT_EQ(messages[0].details.size(), 1u);
    EXPECT_EQ(messages[0].details[0].page, 5);
    EXPECT_EQ(messages[1].firstMessage, kVL3ProblemNotConverted);
    // A message's count is the sum over its details: two problems at (3, 1) and one at (2, 7) give
    // 3.
    EXPECT_EQ(messages[1].count, 3);
    ASSERT_EQ(messages[1].details.size(), 2u);
    EXPECT_EQ(messages[1].details[0].kind, 2); // (2, 7) sorts before (3, 1)
    EXPECT_EQ(messages[1].details[1].kind, 3);
    EXPECT_EQ(messages[1].details[1].count, 2);
    EXPECT_EQ(messages[2].secondMessage, kVL3ProblemWarningCode);
    ASSERT_EQ(messages[2].details.size(), 1u);
    EXPECT_EQ(messages[2].details[0].kind, 6);
}

TEST(VL3ProblemListTest, AnImportWithoutProblemsHasNothingToReport) {
    const CErrAccumListVL3 problems;
    EXPECT_TRUE(problems.Empty());
    EXPECT_EQ(problems.MessageCount(), 0);
    EXPECT_TRUE(problems.Messages().empty());
}

} // namespace

namespace {

// The report in the module's own English texts: one line per message with its count, its
// details under it, and nothing at all without a problem.
TEST(VL3ProblemReportTest, LinesCarryTheirCountsKindsAndPages) {
    PinUILanguage("EN");
    {
        TTestDomainList domains(TestBuildPath("program/Resources"));
        // The module's domain is shared state that outlives the test, so the earlier pointer is
        // kept and put back while the test's domain list still exists. The checks in between are
        // EXPECTs, which continue after a failure; a failing ASSERT would return and skip the
        // restoring.
        CDomain* const before = LegacyModuleDomain();
        SetLegacyModuleDomain(domains.Add("legacyio"));
        CErrAccumListVL3 problems;
        TNoteAlert empty;
        // Without problems both calls return 0, and the alert passed in stays without text.
        EXPECT_EQ(problems.PostProblems(&empty), 0);
        EXPECT_EQ(problems.ReportProblems(), 0);
        EXPECT_TRUE(empty.Text().empty());
        problems.AddProblem(kVL3ProblemNotConverted, kVL3ProblemSecondMessage, 3, 1);
        problems.AddProblem(kVL3ProblemNotRead, kVL3ProblemSecondMessage, 2, 3);
        problems.AddProblem(kVL3ProblemNotRead, kVL3ProblemSecondMessage, 2, 3);
        problems.AddProblem(kVL3ProblemNotRead, kVL3ProblemSecondMessage, 6, 2);
        TNoteAlert alert;
        // The result counts messages, not additions or lines: four additions make two messages
        // here.
        EXPECT_EQ(problems.PostProblems(&alert), 2);
        // Level 0 is a message line and level 1 a detail under it: the unread message with (2, 3)
        // and (6, 2), then the unconverted one with (3, 1). The values are listed as numbers
        // because a zero would end a plain string literal.
        EXPECT_EQ(alert.Levels(), std::u16string({0, 1, 1, 0, 1}));
        const std::u16string text = alert.Text();
        // The leading 3 is the sum of 2 for text and 1 for chart.
        const char16_t* const lines[] = {
            u"3 container(s) could not be read and were left out or left incomplete.",
            u"2 of text on page 3", u"1 of chart on page 2",
            u"1 container(s) were read but not converted fully", u"1 of sheet on page 1"};
        size_t from = 0;
        for (const char16_t* line : lines) {
            // Each search starts at the previous hit, so the lines must also appear in this order.
            // A missing line leaves the start where it was, and the later lines are still checked.
            const size_t at = text.find(line, from);
            EXPECT_NE(at, std::u16string::npos) << CStr(line).ToUTF8();
            if (at != std::u16string::npos) from = at;
        }
        SetLegacyModuleDomain(before);
    }
    PinUILanguage("");
}

} // namespace

namespace {

// Each user-interface language has the report's texts, German Swiss through German.
TEST(VL3ProblemReportTest, TheTextsAreThereInEveryLanguage) {
    // The ^0 stands where the count goes; the English report above shows 3 in its place.
    const struct {
        const char* language;
        const char* first;
        const char* picture; // entry 10
    } cases[] = {
        {"EN", "^0 container(s) could not be read", "picture"},
        {"de", "^0 Container konnten nicht gelesen werden", "Bild"},
        {"de_CH", "^0 Container konnten nicht gelesen werden", "Bild"},
        {"fr", "^0 conteneur(s) n'ont pas pu \u00eatre lus", "image"},
        {"nl", "^0 container(s) konden niet worden gelezen", "afbeelding"},
    };
    for (const auto& c : cases) {
        PinUILanguage(c.language);
        {
            // The domain list lives for one round only, so each language is read through a newly
            // added domain after it has been pinned.
            TTestDomainList domains(TestBuildPath("program/Resources"));
            CDomain* const domain = domains.Add("legacyio");
            TStringList list(kVL3ProblemStrings, domain);
            EXPECT_EQ(list.Count(), 10) << c.language;
            CStr s;
            // Entries are numbered from 1, so 1 and 10 are the first and last of the ten.
            list.GetString(1, &s);
            EXPECT_EQ(s.ToUTF8(), c.first) << c.language;
            list.GetString(10, &s);
            EXPECT_EQ(s.ToUTF8(), c.picture) << c.language;
        }
    }
    PinUILanguage("");
}

} // namespace
