#include "core/kernel/identifier.h"

#include <gtest/gtest.h>

namespace {

struct IdCase {
    uint32_t family, index;
    TIdKind kind;
    uint32_t expected;
};

TEST(Identifier, ComposesFamilyIndexAndKind) {
    const IdCase cases[] = {
        {0x78, 4, TIdKind::kClass, 0x3C042},       // CObject
        {0x8D, 4, TIdKind::kClass, 0x46842},       // CZombie
        {0x3F0, 4, TIdKind::kValueType, 0x1F8040}, // a structure's own type id
        {0x3F0, 1, TIdKind::kField, 0x1F8015},     // its first field
        {0x3F0, 4, TIdKind::kField, 0x1F8045},     {0x76, 3, TIdKind::kElement, 0x3B037},
        {0x78, 1, TIdKind::kField, 0x3C015},       {0xFA, 8, TIdKind::kProperty, 0x7D08A},
        {0xC8, 3, TIdKind::kProperty, 0x6403A},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeId(c.family, c.index, c.kind), c.expected) << std::hex << c.expected;
        EXPECT_EQ(IdFamily(c.expected), c.family);
        EXPECT_EQ(IdIndex(c.expected), c.index);
        EXPECT_EQ(IdKind(c.expected), c.kind);
    }
}

TEST(Identifier, ClassStructAndStatusForms) {
    EXPECT_EQ(ClassId(120), 0x3C042u);
    EXPECT_EQ(StructId(0x3F0), 0x1F8040u);
    EXPECT_EQ(static_cast<uint32_t>(ErrorStatus(0x76, 2)), 0x8003B028u);  // not handled
    EXPECT_EQ(static_cast<uint32_t>(InfoStatus(0x76, 1)), 0x0003B018u);   // handled, pass to base
    EXPECT_EQ(static_cast<uint32_t>(ErrorStatus(0x19C, 1)), 0x800CE018u); // bad list index
    EXPECT_LT(ErrorStatus(1, 1), 0);
    EXPECT_EQ(IdFamilyKey(0x8003B028u), 0x0003B000u);
    // Every identifier of a family shares the family key, whatever its kind and index.
    EXPECT_EQ(IdFamilyKey(ClassId(0x78)), IdFamilyKey(MakeId(0x78, 0x7F, TIdKind::kProperty)));
}

} // namespace
