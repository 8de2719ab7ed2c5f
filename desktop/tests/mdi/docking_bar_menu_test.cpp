// The docking bars' context menu: the palettes listed, the open ones checked, and a choice that
// opens or closes the palette chosen.

#include "desktop/mdi/docking_view_implementation.h"

#include "core/tests/kernel_fixture.h"
#include "host/window/menus/menus.h"
#include "ui/palettes/palette_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kOpenPalette = 0x7E571001;
constexpr uint32_t kClosedPalette = 0x7E571002;

std::vector<TPaletteListEntry> sListed;
std::vector<uint32_t> sSwitched;

std::vector<TPaletteListEntry> ListForTest() {
    return sListed;
}
bool SwitchForTest(uint32_t tag) {
    sSwitched.push_back(tag);
    return true;
}

class DockingBarMenuTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        listerBefore = SetPaletteLister(&ListForTest);
        switchBefore = SetPaletteSwitch(&SwitchForTest);
        sListed = {{kOpenPalette, u"Formatting", true}, {kClosedPalette, u"Symbols", false}};
        sSwitched.clear();
    }
    void TearDown() override {
        SetPaletteLister(listerBefore);
        SetPaletteSwitch(switchBefore);
        sListed.clear();
        sSwitched.clear();
        KernelTest::TearDown();
    }
    static std::u16string TextOf(HMENU menu, int32_t position) {
        char16_t text[64] = {};
        GetMenuStringW(menu, static_cast<uint32_t>(position), text, 64, kMFByPosition);
        return text;
    }

    TPaletteLister listerBefore = nullptr;
    TPaletteSwitch switchBefore = nullptr;
};

TEST_F(DockingBarMenuTest, TheMenuListsThePalettesCheckedWhileOpenAndAChoiceSwitchesOne) {
    std::vector<uint32_t> tags;
    HMENU menu = MakeBarMenu(&tags);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_EQ(tags, (std::vector<uint32_t>{kOpenPalette, kClosedPalette}));
    EXPECT_EQ(TextOf(menu, 0), u"Formatting");
    EXPECT_EQ(TextOf(menu, 1), u"Symbols");
    EXPECT_EQ(GetMenuItemID(menu, 0), 1u);
    EXPECT_EQ(GetMenuItemID(menu, 1), 2u);
    EXPECT_TRUE(GetMenuState(menu, 0, kMFByPosition) & kMFChecked);
    EXPECT_FALSE(GetMenuState(menu, 1, kMFByPosition) & kMFChecked);
    DestroyMenu(menu);
    // The second entry switches the closed palette; a dismissed menu (0) and an id beyond the
    // list switch nothing.
    const struct {
        uint32_t id;
        std::vector<uint32_t> switched;
    } cases[] = {{2, {kClosedPalette}}, {1, {kOpenPalette}}, {0, {}}, {3, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        sSwitched.clear();
        ChooseBarMenuItem(tags, c.id);
        EXPECT_EQ(sSwitched, c.switched);
    }
}

TEST_F(DockingBarMenuTest, WithoutAListedPaletteNoMenuOpens) {
    sListed.clear();
    std::vector<uint32_t> tags{kOpenPalette};
    EXPECT_EQ(MakeBarMenu(&tags), nullptr);
    EXPECT_EQ(tags, std::vector<uint32_t>{kOpenPalette});
}

} // namespace
