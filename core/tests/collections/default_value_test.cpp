#include "core/collections/default_value.h"
#include "core/kernel/value.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint32_t kPropA = 0xF4001A;
constexpr uint32_t kPropB = 0xF4002A;
constexpr uint32_t kBlockType = 0xF40040; // held by reference
const uint8_t kBlock[6] = {1, 2, 3, 4, 5, 6};

// Linked before the group's own constructor runs: the keep-links form must keep them.
extern TDefaultGroup gEarlyGroup;
TDefaultValue gEarlyOld(kPropA, kTypeInt32, 1, 0, &gEarlyGroup);
TDefaultValue gEarlyNew(kPropA, kTypeInt32, 2, 0, &gEarlyGroup);
TDefaultValue gEarlyBlock(kPropB, kBlockType, reinterpret_cast<uintptr_t>(kBlock), sizeof kBlock,
                          &gEarlyGroup);
TDefaultGroup gEarlyGroup;

TEST(DefaultValue, DefaultsLinkedBeforeTheGroupStayAndTheNewestWins) {
    TValue v;
    ASSERT_TRUE(gEarlyGroup.GetDefault(kPropA, &v));
    EXPECT_EQ(v.Type(), kTypeInt32);
    EXPECT_EQ(v.payload, 2u);
    EXPECT_EQ(gEarlyGroup.FindDefault(kPropA), &gEarlyNew);
    ASSERT_TRUE(gEarlyGroup.GetDefault(kPropB, &v));
    EXPECT_EQ(v.Type(), kBlockType);
    ASSERT_EQ(v.size, static_cast<int16_t>(sizeof kBlock));
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(v.payload), kBlock, sizeof kBlock), 0);
    EXPECT_NE(reinterpret_cast<const void*>(v.payload), kBlock); // a copy
    EXPECT_FALSE(gEarlyGroup.GetDefault(0xF4003A, &v));
    EXPECT_TRUE(gEarlyGroup.GetDefault(kPropA, nullptr));
}

// Groups are static registrations: zero-filled before their constructor runs.
TDefaultGroup gLaterGroup;

TEST(DefaultValue, EmptyGroupsAndRemovedDefaults) {
    TDefaultGroup& group = gLaterGroup;
    EXPECT_EQ(group.First(), nullptr);
    EXPECT_EQ(group.FindDefault(kPropA), nullptr);
    {
        TDefaultValue a(kPropA, kTypeInt32, 5, 0, &group);
        TDefaultValue none(kPropB, kBlockType, 0, 0, &group);
        TValue v(kTypeInt32, 9);
        ASSERT_TRUE(group.GetDefault(kPropB, &v));
        EXPECT_TRUE(v.IsEmpty()); // a block default without data
        EXPECT_FALSE(none.HasOwnValue());
        EXPECT_TRUE(a.HasOwnValue());
    }
    // Defaults that went away unlinked themselves.
    EXPECT_EQ(group.First(), nullptr);
}

// The defaults that are linked only once everything is loaded: the installer runs once, at the
// first reading of any group (or when asked), and the defaults it links are found.
int gInstallerRuns = 0;
TDefaultGroup gLateInstalledGroup;
TDefaultValue* gLateInstalled = nullptr;

void InstallLate() {
    ++gInstallerRuns;
    // Reading inside the installer does not run it again.
    EXPECT_EQ(gLateInstalledGroup.FindDefault(kPropA), nullptr);
    gLateInstalled = new TDefaultValue(kPropA, kTypeInt32, 7, 0, &gLateInstalledGroup);
}

TEST(DefaultValue, APendingInstallerRunsOnceAtTheFirstReading) {
    // Whatever the program left pending runs first, so that this test does not take its place.
    TDefaultGroup::RunPendingInstaller();
    TDefaultGroup::SetPendingInstaller(&InstallLate);
    EXPECT_EQ(gInstallerRuns, 0);
    TValue v;
    ASSERT_TRUE(gLateInstalledGroup.GetDefault(kPropA, &v));
    EXPECT_EQ(v.payload, 7u);
    EXPECT_EQ(gInstallerRuns, 1);
    TDefaultGroup::RunPendingInstaller();
    EXPECT_EQ(gInstallerRuns, 1);
    delete gLateInstalled;
    gLateInstalled = nullptr;
    EXPECT_EQ(gLateInstalledGroup.First(), nullptr);
}

} // namespace
