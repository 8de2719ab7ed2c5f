// The views' cursors chosen from the cursor tables of the loaded modules, and the desktop
// showing cursors from the modules' cursor resources.
#include "core/kernel/class_descriptor.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "host/window/window_calls.h"
#include "host/window/window_cursors.h"
#include "tests/resources/resource_fixture.h"
#include "ui/views/container.h"
#include "ui/cursors/cursor_table.h"
#include "ui/desktop/desktop.h"

#include <sstream>

namespace {

// Compiles small cursor tables and cursor resources, then asks views and the desktop which cursor
// they show. A view looks up its own tag and its classes in the tables of the loaded modules and
// sets the result on the desktop, where the tests read back the number and the module it came
// from. The tables are shared by the views through CView, so the fixture releases them before and
// after a test. The last test reads the program's own table instead.
constexpr uint32_t kTestViewClassTag = 0x7FF042;

// A view class of its own below CContainer, whose cursor entries the tables may name.
class CCursorTestView : public CContainer {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
};
// The second tag names the parent class. It is what lets a lookup go on from this view to the
// entries of CContainer and CView.
TClass CCursorTestView::sClass(kTestViewClassTag, kCContainerClassTag, 0, nullptr);

constexpr uint32_t kOwnTag = 0x1234;
constexpr uint32_t kCode = 0xC0DE;

// A 'Crsr' resource source: entries of {key, pairs {code, cursor}, default cursor}.
struct TEntry {
    uint32_t key;
    std::vector<std::pair<uint32_t, uint16_t>> pairs;
    uint16_t fallback;
};
std::string CursorTable(int16_t id, const std::vector<TEntry>& entries) {
    std::ostringstream s;
    s << "resource 'Crsr' " << id << "\n i16 " << entries.size() << "\n";
    for (const TEntry& e : entries) {
        // The size is 2 plus 8 for a pair, since a pair is a four-byte code, two zero bytes and a
        // two-byte cursor. No pairs give 2, one gives 10 and two give 18.
        s << " u32 " << e.key << " i16 " << 2 + 8 * e.pairs.size() << "\n";
        for (auto [code, cursor] : e.pairs)
            s << " u32 " << code << " u16 0 u16 " << cursor << "\n";
        s << " u16 0 u16 " << e.fallback << "\n";
    }
    s << "end\n";
    return s.str();
}

class CursorLookupTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        // Null releases the tables of all modules, so a table read in an earlier test cannot
        // answer here.
        CView::ReleaseCursorLookupTables(nullptr);
        desktop = TempRef<CDesktop>(new CDesktop);
    }
    void TearDown() override {
        CView::ReleaseCursorLookupTables(nullptr);
        desktop.Clear();
        ResourceTest::TearDown();
    }
    // The cursor number the view shows for the code.
    int16_t Lookup(CView* view, uint32_t code = 0) {
        // EXPECT, because ASSERT can only be used in a function that returns void. The result is
        // read from the desktop, since LookupCursor itself only tells whether it found a cursor.
        EXPECT_TRUE(view->LookupCursor(code));
        return desktop->CursorNumber();
    }

    TempRef<CDesktop> desktop;
};

TEST_F(CursorLookupTest, TheMostSpecificKeyWinsAndACodePairAtOnce) {
    Compile("Vorlano.rrc", {{kMainModuleName, CursorTable(128, {{kCViewClassTag, {{kCode, 40}}, 10},
                                                                {kTestViewClassTag, {}, 20},
                                                                {kOwnTag, {}, 30}})}});
    TempRef<CCursorTestView> view(new CCursorTestView);
    TempRef<CContainer> plain(new CContainer);
    EXPECT_EQ(Lookup(plain.Get()), 10) << "a plain container falls back to CView's entry";
    EXPECT_EQ(Lookup(view.Get()), 20) << "a subclass beats CView";
    view->SetTag(kOwnTag);
    EXPECT_EQ(Lookup(view.Get()), 30) << "the view's own tag beats its classes";
    // The view's own tag has an entry, but without pairs. Its default 30 is only held in reserve
    // while the search goes on up the classes, and the pair for kCode in CView's entry then gives
    // 40.
    EXPECT_EQ(Lookup(view.Get(), kCode), 40) << "a matching code pair wins at once";
    EXPECT_EQ(Lookup(view.Get(), kCode + 1), 30) << "an unknown code takes the default";
    EXPECT_EQ(desktop->CursorDomain(), BaseDomain());
}

TEST_F(CursorLookupTest, ReleasingADomainDropsItsTablesAndADamagedTableIsLeftOut) {
    Compile("Vorlano.rrc", {{kMainModuleName, CursorTable(128, {{kCViewClassTag, {}, 10}})}});
    // The module's second table says it has two pairs but holds one.
    Compile("Ext.rrc",
            {{"Ext", CursorTable(128, {{kOwnTag, {}, 50}}) + "resource 'Crsr' 129\n i16 1\n u32 " +
                         std::to_string(kCViewClassTag) +
                         "\n i16 18 u32 1 u16 0 u16 60 u16 0 u16 61\nend\n"}});
    CDomain* ext = domains->Add("Ext");
    TempRef<CContainer> view(new CContainer);
    view->SetTag(kOwnTag);
    EXPECT_EQ(Lookup(view.Get()), 50);
    EXPECT_EQ(desktop->CursorDomain(), ext);
    TempRef<CContainer> other(new CContainer);
    EXPECT_EQ(Lookup(other.Get()), 10) << "the damaged table named CView but was left out";

    // Only this module's tables go. The view keeps its tag, but no table names that tag any more,
    // so the lookup ends at CView's entry in the base module.
    CView::ReleaseCursorLookupTables(ext);
    EXPECT_EQ(Lookup(view.Get()), 10) << "the module's table went with its domain";
    EXPECT_EQ(desktop->CursorDomain(), BaseDomain());
}

// A 'CURS' resource: XOR plane, AND plane, hot spot row and column.
std::string CursorResource(int16_t id, int16_t row, int16_t column) {
    std::ostringstream s;
    s << "resource 'CURS' " << id << "\n";
    // A plane of 32 by 32 pixels at one bit each takes 128 bytes, four to a row. Setting the first
    // of every four bytes draws a bar eight pixels wide down the left side.
    for (int i = 0; i < 128; ++i)
        s << " u8 " << (i % 4 == 0 ? 0xFF : 0);
    s << "\n";
    for (int i = 0; i < 128; ++i)
        s << " u8 0";
    s << "\n i16 " << row << " i16 " << column << "\nend\n";
    return s.str();
}

TEST_F(CursorLookupTest, TheDesktopShowsResourceCursorsAndKeepsTheLastOne) {
    Compile("Vorlano.rrc", {{kMainModuleName, CursorResource(300, 3, 5)}});
    THostCursorShape shape;
    desktop->SetCursor(1, nullptr, 0);
    ASSERT_TRUE(HostCursorShape(GetCursor(), &shape));
    EXPECT_EQ(shape.standard, kIDCIBeam);

    desktop->SetCursor(300, nullptr, 0);
    const HCURSOR made = GetCursor();
    ASSERT_TRUE(HostCursorShape(made, &shape));
    EXPECT_EQ(shape.standard, 0);
    EXPECT_EQ(shape.width, 32);
    // The resource stores the row first: 3 is the vertical place of the hot spot and 5 the
    // horizontal one.
    EXPECT_EQ(shape.xHotSpot, 5);
    EXPECT_EQ(shape.yHotSpot, 3);
    // Another cursor is shown in between, so that the same handle afterwards proves the made
    // cursor was kept and not merely left in place.
    desktop->SetCursor(0, nullptr, 0);
    desktop->SetCursor(300, nullptr, 0);
    EXPECT_EQ(GetCursor(), made) << "the last made cursor is kept";

    // A missing resource shows the arrow, yet the desktop still reports the number it was asked
    // for.
    desktop->SetCursor(301, nullptr, 0); // no such resource
    ASSERT_TRUE(HostCursorShape(GetCursor(), &shape));
    EXPECT_EQ(shape.standard, kIDCArrow);
    EXPECT_EQ(desktop->CursorNumber(), 301);
    // With kCursorStandard the number is taken as one of the host's standard cursors and not as
    // the id of a resource.
    desktop->SetCursor(static_cast<int16_t>(kIDCHand), nullptr, kCursorStandard);
    ASSERT_TRUE(HostCursorShape(GetCursor(), &shape));
    EXPECT_EQ(shape.standard, kIDCHand);
    desktop->SetStdCursor();
    EXPECT_EQ(desktop->CursorNumber(), 0);
}

// The program's own table names CView, so every view has a cursor.
TEST_F(ProgramResourcesTest, TheProgramsCursorTableHasAnEntryForCView) {
    RItem table(kResTypeCursorTable, 700, static_cast<CDomain*>(nullptr));
    ASSERT_FALSE(table.IsEmpty());
    THandle h;
    table.Lock(&h, false);
    TCursorTable read;
    // The entries are walked after the table is unlocked, so read has to hold its own copy of them
    // and not point into the locked bytes.
    ReadCursorTable(h.Lock(), table.Size(), &read);
    table.Unlock(&h, false);
    bool hasView = false;
    for (const TCursorEntry& e : read.entries)
        hasView = hasView || e.key == kCViewClassTag;
    EXPECT_TRUE(hasView);
}

} // namespace
