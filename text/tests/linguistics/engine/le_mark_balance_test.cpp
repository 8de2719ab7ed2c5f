// The balance of a word's quotation marks, apostrophes and brackets, with the text before and
// after the word standing in for partners, and the bare word and settled marks it gives.
#include "text/linguistics/engine/le_mark_balance.h"
#include "text/linguistics/engine/le_request.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct TMarksCase {
    uint8_t language;
    const char* word;
    const char* before;
    const char* after;
    bool balanced;
    const char* bare;  // null: not checked
    const char* marks; // null: not checked
};

TEST(LeCheckMarks, BalanceOfWordsAndTheirNeighbours) {
    const TMarksCase cases[] = {
        {16, "\"word\"", "", "", true, "word", "\"word\""},
        {16, "\"word", "", "\"", true, "word", nullptr},
        {16, "\"word", "", "", false, nullptr, nullptr},
        {16, "word\"", "\"", "", true, "word", nullptr},
        // Two apostrophes act as one, and the bare word keeps one for them.
        {16, "don''t", "", "", true, "don't", "don't"},
        // One apostrophe is a mark of its own: unbalanced unless a partner stands beside.
        {16, "don't", "", "", false, nullptr, nullptr},
        {16, "don't", "'", "", true, "dont", "don't"},
        // Three in a row are not counted at all.
        {16, "a'''b", "", "", true, "ab", "a'''b"},
        {16, "(word]", "", "", false, nullptr, nullptr},
        {16, "(word", "", ")", true, "word", "(word"},
        {16, "(word", "", "]", false, nullptr, nullptr},
        {16, "word)", "(", "", true, "word", "word)"},
        {16, "(s)he", "", "", true, "she", "(s)he"},
        // Nothing between an opening and a closing parenthesis.
        {16, "ab()cd", "", "", false, nullptr, nullptr},
        // Two full stops between letters leave one; three stay.
        {16, "a..b", "", "", true, "a.b", "a.b"},
        {16, "a...b", "", "", true, "a...b", "a...b"},
        // A closing brace and a closing parenthesis are two runs of one mark each.
        {16, "(a{b})", "", "", true, "ab", "(a{b})"},
        {16, "x})", "", "", false, nullptr, nullptr},
        // The last run of a word is not settled: both parentheses stay on the stack.
        {16, "(word))", "", "", false, nullptr, nullptr},
        {16, "((word))", "", "", false, nullptr, "(word))"},
        {16, "((word)", "", "", true, "word", "(word)"},
        // Closing marks close the opening marks inside out, and the text before the word opens
        // them nearest first.
        {16, "word)]", "[(", "", true, "word", nullptr},
        {16, "word)]", "([", "", false, nullptr, nullptr},
        {16, "(a[b)c]", "", "", false, nullptr, nullptr},
        // Language 7 counts 0xBB as a symmetric mark: alone it needs another next to the word.
        {7,
         "a\xBB"
         "b",
         "", "", false, nullptr, nullptr},
        {7,
         "a\xBB"
         "b",
         "", "\xBB", true, "ab", nullptr},
        // Doubled, it counts once, and still needs its partner.
        {7,
         "a\xBB\xBB"
         "b",
         "", "", false, nullptr,
         "a\xBB"
         "b"},
        // Typographic quotes: language 11 lets a closing quote after the word close 0x84.
        {11, "\x84word", "", "\x94", true, "word", nullptr},
        {16, "\x84word", "", "\x94", false, nullptr, nullptr},
    };
    for (const TMarksCase& c : cases) {
        LeRequest request{};
        request.language = c.language;
        std::snprintf(request.word, sizeof request.word, "%s", c.word);
        std::snprintf(request.analysis_text_a, sizeof request.analysis_text_a, "%s", c.before);
        std::snprintf(request.analysis_text_b, sizeof request.analysis_text_b, "%s", c.after);
        char bare[LE_WORD_BUFFER + 1];
        char marks[LE_WORD_BUFFER + 1];
        std::memset(bare, 'x', sizeof bare);
        std::memset(marks, 'x', sizeof marks);
        const int32_t answer = le_check_marks(bare, marks, &request);
        EXPECT_EQ(answer, c.balanced ? 0 : LE_MARKS_UNBALANCED) << c.word << " " << int(c.language);
        // Both outputs end in every case.
        EXPECT_LE(strnlen(bare, sizeof bare), size_t(LE_MAX_WORD)) << c.word;
        EXPECT_LE(strnlen(marks, sizeof marks), size_t(LE_MAX_WORD)) << c.word;
        if (c.bare) {
            EXPECT_STREQ(bare, c.bare) << c.word;
        }
        if (c.marks) {
            EXPECT_STREQ(marks, c.marks) << c.word;
        }
    }
}

TEST(LeCheckMarks, AWordOfMarksOnlyStaysWithinItsBuffers) {
    LeRequest request{};
    request.language = 16;
    std::memset(request.word, '(', LE_MAX_WORD);
    request.word[LE_MAX_WORD] = '\0';
    char bare[LE_WORD_BUFFER + 1];
    char marks[LE_WORD_BUFFER + 1];
    // The run is still open at the end of the word: its marks stay unmatched.
    EXPECT_EQ(le_check_marks(bare, marks, &request), LE_MARKS_UNBALANCED);
    EXPECT_STREQ(bare, "");
    EXPECT_EQ(std::strlen(marks), size_t(LE_MAX_WORD));
}

} // namespace
