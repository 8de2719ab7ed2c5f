#include "core/kernel/status_results.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t kNone = static_cast<int32_t>(0x8003B018); // nothing answered yet
constexpr int32_t kFail = static_cast<int32_t>(0x80041018);
constexpr int32_t kFail2 = static_cast<int32_t>(0x800CC038);
constexpr int32_t kChanged = 0x3C028;

struct Case {
    int32_t a, b, orAnswer, andAnswer;
};

} // namespace

TEST(StatusResults, PairsCombine) {
    const std::vector<Case> cases = {
        {kNone, kChanged, kChanged, kChanged},
        {kNone, kFail, kFail, kFail},
        {kChanged, 0, kChanged, kChanged},
        {kChanged, kFail, kChanged, kFail},
        {0, kChanged, kChanged, kChanged},
        {0, kFail, 0, kFail},
        {kFail, 0, 0, kFail},
        {kFail, kFail2, kFail, kFail},
        {kFail, kChanged, kChanged, kFail},
        {0, 0, 0, 0},
        {kChanged, 5, kChanged, kChanged},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrResult(c.a, c.b), c.orAnswer) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(AndResult(c.a, c.b), c.andAnswer) << std::hex << c.a << " " << c.b;
    }
}

TEST(StatusResults, RunningFormsTakeTheFirstAnswerThenMerge) {
    // a is the new answer, b the one merged so far.
    const std::vector<Case> cases = {
        {5, kChanged, kChanged, kChanged},
        {0, kChanged, kChanged, kChanged},
        {kChanged, 0, kChanged, kChanged},
        {kFail, 0, 0, kFail},
        {0, kFail, 0, kFail},
        {kFail, kFail2, kFail2, kFail2},
        {kChanged, kFail, kChanged, kFail},
    };
    for (const Case& c : cases) {
        bool started = true;
        EXPECT_EQ(OrResult(c.a, c.b, &started), c.orAnswer) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(AndResult(c.a, c.b, &started), c.andAnswer) << std::hex << c.a << " " << c.b;
    }
    // The first call takes the new answer whatever was merged before, and says it started.
    bool started = false;
    EXPECT_EQ(OrResult(kFail, kChanged, &started), kFail);
    EXPECT_TRUE(started);
    started = false;
    EXPECT_EQ(AndResult(kChanged, kFail, &started), kChanged);
    EXPECT_TRUE(started);
    // A run over several answers: one success makes OrResult succeed, one failure fails AndResult.
    bool orStarted = false, andStarted = false;
    int32_t merged = kNone, all = kNone;
    for (int32_t answer : {kFail, 0, kChanged, kFail2}) {
        merged = OrResult(answer, merged, &orStarted);
        all = AndResult(answer, all, &andStarted);
    }
    EXPECT_EQ(merged, kChanged);
    EXPECT_EQ(all, kFail);
}
