// Menus read from compiled resource files whose sub-menu items name their own 'Menu', name one
// another in a ring, or nest deeper than a menu may: each is refused with an error, never an
// endless descent, and the elements read before stay. A control's menu falls back on an
// automatic pull-down of its number.
#include "components/commands/command_list.h"
#include "core/kernel/object.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "tests/resources/resource_fixture.h"
#include "core/strings/str.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_item.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

// A 'Menu' resource whose elements are a separator and then a sub-menu item naming `next`
// (0: none).
std::string MenuSource(int16_t id, int16_t next) {
    std::ostringstream s;
    s << "resource 'Menu' " << id << "\n  u16 0  u32 0  ascii \"{5D0B6C1E-2A3F-4B48-9C5D-"
      << "6E7F8091A2B3}\"\n  i16 " << (next ? 2 : 1) << "\n  u32 0\n";
    if (next) s << "  u32 0x75042  i16 100 " << next << "  akstr \"Sub " << next << "\"\n";
    s << "end\n";
    return s.str();
}

class MenuResourceLoopTest : public ResourceTest {};

TEST_F(MenuResourceLoopTest, SubMenusThatNameThemselvesOrRingOrNestTooDeepAreRefused) {
    struct TCase {
        const char* what;
        std::vector<std::pair<int16_t, int16_t>> menus; // id, the 'Menu' its sub-menu names
        int16_t first;
        bool refused;
    };
    std::vector<std::pair<int16_t, int16_t>> tooDeep, deepEnough;
    for (int16_t k = 0; k < kDeepestMenuResource + 1; ++k)
        tooDeep.push_back({static_cast<int16_t>(30 + k),
                           k < kDeepestMenuResource ? static_cast<int16_t>(31 + k) : int16_t{0}});
    for (int16_t k = 0; k < kDeepestMenuResource; ++k)
        deepEnough.push_back({static_cast<int16_t>(60 + k), k + 1 < kDeepestMenuResource
                                                                ? static_cast<int16_t>(61 + k)
                                                                : int16_t{0}});
    const TCase cases[] = {
        {"a menu naming itself", {{20, 20}}, 20, true},
        {"two menus naming each other", {{10, 11}, {11, 10}}, 10, true},
        {"a ring of three", {{12, 13}, {13, 14}, {14, 12}}, 12, true},
        {"one level deeper than a menu may nest", tooDeep, 30, true},
        {"as deep as a menu may nest", deepEnough, 60, false},
    };
    // One resource file holds the menus of every case (their numbers differ).
    std::string source;
    for (const TCase& c : cases)
        for (auto [id, next] : c.menus)
            source += MenuSource(id, next);
    Compile("Vorlano.rrc", {{kMainModuleName, source}});
    for (const TCase& c : cases) {
        TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
        TResSpec spec;
        spec.id = c.first;
        spec.domain = BaseDomain();
        SCOPED_TRACE(c.what);
        if (c.refused) {
            EXPECT_ERROR_STATUS(menu->Initialize(spec), kStatusBadParameter);
        } else {
            menu->Initialize(spec);
        }
        // The separator read before the sub-menu item stays.
        EXPECT_GE(menu->Count(), 1);
    }
}

// A control's menu reads a 'Menu' of its number, else the elements of the automatic pull-down
// of that number past its head (order key, milieu tags, title), else nothing.
TEST_F(MenuResourceLoopTest, AControlsMenuReadsAMenuOrElseAnAutomaticPullDown) {
    Compile("Vorlano.rrc", {{kMainModuleName, MenuSource(70, 0) + R"(
resource 'AMnu' 71
  u32 0  i16 5  i16 2  u32 0x11 0x12  akstr "&Table"
  i16 3  u32 0  u32 0  u32 0
end
resource 'AMnu' 72
  u32 0  i16 5  i16 900
end
)"}});
    struct TCase {
        int16_t id;
        bool read;
        int32_t elements;
    } cases[] = {{70, true, 1}, {71, true, 3}, {73, false, 0}};
    for (const TCase& c : cases) {
        TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindSubMenu, 0, true));
        TResSpec spec;
        spec.id = c.id;
        spec.domain = BaseDomain();
        EXPECT_EQ(menu->ReadMenuOrAutoMenu(spec), c.read) << c.id;
        EXPECT_EQ(menu->Count(), c.elements) << c.id;
    }
    // A head that names more milieu tags than a pull-down may is refused.
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindSubMenu, 0, true));
    TResSpec spec;
    spec.id = 72;
    spec.domain = BaseDomain();
    EXPECT_ERROR_STATUS(menu->ReadMenuOrAutoMenu(spec), kStatusBadParameter);
}

// A command item whose value is written in a form the value reader refuses is left out (and
// reported), its menu reads the items after it, and a menu bar naming that menu keeps the
// pull-downs after it.
TEST_F(MenuResourceLoopTest, ACommandItemWhoseValueIsRefusedIsLeftOutAndItsMenuReadsOn) {
    struct TCase {
        const char* what;
        const char* value; // the bad item's value: type, length, data
    } cases[] = {
        {"a tag value eight bytes long", "u32 0x3E800  u8 8  u32 7 8"},
        {"a value of a type nothing reads", "u32 0x7A7A7A7A  u8 4  u32 7"},
    };
    std::string source;
    int16_t id = 90;
    for (const TCase& c : cases) {
        std::ostringstream s;
        s << "resource 'Menu' " << id << "\n  u16 0  u32 0  ascii \"{5D0B6C1E-2A3F-4B48-9C5D-"
          << "6E7F8091A2B3}\"\n  i16 3\n"
          << "  u32 0x90842  u16 0x0004  u32 0x7D140  akstr \"Before\"\n"
          << "  u32 0x90842  u16 0x0005  u32 0x7D150  " << c.value << "  akstr \"Bad\"\n"
          << "  u32 0x90842  u16 0x0004  u32 0x7D160  akstr \"After\"\nend\n";
        // A bar of three pull-downs, the bad menu in the middle.
        s << "resource 'Menu' " << id + 1 << "\n  u16 0  u32 0  ascii \"{5D0B6C1E-2A3F-4B48-"
          << "9C5D-6E7F8091A2B4}\"\n  i16 3\n"
          << "  u32 0x75042  i16 100 0  akstr \"&First\"\n"
          << "  u32 0x75042  i16 200 " << id << "  akstr \"&Middle\"\n"
          << "  u32 0x75042  i16 300 0  akstr \"&Last\"\nend\n";
        source += s.str();
        id += 2;
    }
    Compile("Vorlano.rrc", {{kMainModuleName, source}});
    id = 90;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TResSpec spec;
        spec.domain = BaseDomain();
        spec.id = id;
        TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
        ::testing::internal::CaptureStderr();
        menu->Initialize(spec);
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find("item 2 of menu " + std::to_string(id)), std::string::npos)
            << report;
        ASSERT_EQ(menu->Count(), 2);
        std::vector<std::string> titles;
        for (int32_t k = 1; k <= menu->Count(); ++k) {
            auto* item = dynamic_cast<CCommandMenuItem*>(menu->ItemObj(k));
            ASSERT_NE(item, nullptr);
            titles.push_back(item->Title() ? item->Title()->ToUTF8() : "");
        }
        EXPECT_EQ(titles, (std::vector<std::string>{"Before", "After"}));
        spec.id = static_cast<int16_t>(id + 1);
        TempRef<CMenu> bar(new CMenu(nullptr, kMenuKindBar, 0, false));
        ::testing::internal::CaptureStderr();
        bar->Initialize(spec);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(bar->Count(), 3);
        id += 2;
    }
}

} // namespace
