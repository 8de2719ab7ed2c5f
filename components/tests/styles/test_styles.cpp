/*
 * Holds the tables and class records of the test style kind: both style classes share one property
 * table, and the pattern class alone has a trigger table.
 */
#include "components/tests/styles/test_styles.h"

const uint32_t kTestProperties[] = {kPropWidth, kPropWidthInherited, 0, 0};
const uint32_t kPatternTriggers[] = {kPropFillKind, kNoPatternFill, 0, 0};
namespace {
TStyleClass sTestClass(kTestKind, kTestKind, kTestProperties, nullptr);
TStyleClass sPatternClass(kTestKind, kTestPatternClass, kTestProperties, kPatternTriggers);
} // namespace

int CTestStyle::deletions = 0;
TClass CTestStyle::sClass(kTestKind, kCStyleClassTag, 0, &CTestStyle::RegisterClass);
TClass CTestPattern::sClass(kTestPatternClass, kTestKind, 0, &CTestPattern::RegisterClass);
