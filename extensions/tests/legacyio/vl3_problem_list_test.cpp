// The problems of an import are counted by message and, under each message, by kind of
// contents and page, whatever order they come in.
#include "extensions/legacyio/vl3_problem_list.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(problems.MessageCount(), 1);
}

TEST(VL3ProblemListTest, EachDetailStaysUnderItsOwnMessageInKeyOrder) {
    CErrAccumListVL3 problems;
    problems.AddProblem(kVL3ProblemNotConverted, kVL3ProblemSecondMessage, 3, 1);
    problems.AddProblem(kVL3ProblemNotRead, kVL3ProblemSecondMessage, 2, 5);
    problems.AddProblem(kVL3ProblemNotConverted, kVL3ProblemSecondMessage, 2, 7);
    problems.AddProblem(kVL3ProblemPropertiesRefused, kVL3ProblemWarningCode, 6, 1);
    problems.AddProblem(kVL3ProblemNotConverted, kVL3ProblemSecondMessage, 3, 1);
    const auto messages = problems.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].firstMessage, kVL3ProblemNotRead);
    EXPECT_EQ(messages[0].count, 1);
    ASSERT_EQ(messages[0].details.size(), 1u);
    EXPECT_EQ(messages[0].details[0].page, 5);
    EXPECT_EQ(messages[1].firstMessage, kVL3ProblemNotConverted);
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
