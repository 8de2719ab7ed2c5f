/*
 * Compiles a small string-list resource and reads it back by index, pinning down what an index
 * with no entry and a missing list give.
 */
#include "core/access_key_str.h"
#include "core/resource_spec.h"
#include "core/str.h"
#include "core/string_list.h"
#include "core/tests/resource_fixture.h"

namespace {

std::string Text(const CStr* s) {
    return s ? s->ToUTF8() : std::string("<null>");
}

TEST_F(ResourceTest, StringListEntriesAreReadByIndex) {
    Compile("en/Localized.rrc", {{kMainModuleName, R"(
resource 'Str#' 900
  "one"
  ""
  "drei \u00e9"
end
)"}});
    TStringList list(900, nullptr);
    ASSERT_EQ(list.Count(), 3);
    CStr s;
    EXPECT_EQ(Text(list.GetString(1, &s)), "one");
    EXPECT_EQ(Text(list.GetString(3, &s)), "drei \u00e9");
    EXPECT_EQ(Text(list.GetString(2, &s)), "");
    // Entries count from 1, so with three of them 0, 4 and -1 all lie outside. The stale text
    // would show through if a failed read handed the caller's string back untouched.
    for (int32_t outside : {0, 4, -1}) {
        s = "stale";
        EXPECT_EQ(Text(list.GetString(outside, &s)), "") << outside;
        EXPECT_EQ(list.GetNonEmptyString(outside, &s), nullptr) << outside;
        EXPECT_TRUE(list.IsEmptyString(outside));
    }
    EXPECT_EQ(list.GetNonEmptyString(2, &s), nullptr);
    EXPECT_TRUE(list.IsEmptyString(2));
    EXPECT_FALSE(list.IsEmptyString(1));
    // With no string passed in, the caller gets one of its own and must release it.
    CStr* fresh = NewResGetVarString(900, 3, nullptr);
    EXPECT_EQ(Text(fresh), "drei \u00e9");
    fresh->Release();
}

TEST_F(ResourceTest, AMissingListFindsNothing) {
    TStringList list(901, nullptr);
    EXPECT_EQ(list.Count(), 0);
    CStr s("stale");
    EXPECT_EQ(Text(list.GetString(1, &s)), "");
    EXPECT_EQ(Text(ResGetString(1, 901, nullptr, &s)), "");
}

} // namespace
