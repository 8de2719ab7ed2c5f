// The formatting palette's pieces: the grid sources read from their resources' bytes, the grid
// view's matrix, hit test, marks and clicks, and the controller that closes sections when the
// palette is too short.
#include "ui/palettes/formatting/formatting_palette_controller.h"
#include "ui/palettes/formatting/grid_sources.h"
#include "ui/palettes/formatting/grid_view.h"
#include "ui/palettes/formatting/palette_choice_command.h"

#include "components/commands/enum_prop_command.h"
#include "components/commands/prop_command.h"
#include "core/collections/property_dict.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/actors/actor.h"
#include "runtime/tests/dispatch_fixture.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/std_style_commands.h"
#include "ui/menus/grid_view_mgr.h"
#include "ui/menus/menu_item.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

using FormattingPaletteTest = KernelTest;

// Little-endian bytes of a list resource.
struct TBytes {
    std::vector<uint8_t> bytes;
    TBytes& I16(int16_t v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        return *this;
    }
    TBytes& I32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    TBytes& Color(uint16_t r, uint16_t g, uint16_t b) {
        return I16(1)
            .I16(static_cast<int16_t>(r))
            .I16(static_cast<int16_t>(g))
            .I16(static_cast<int16_t>(b))
            .I16(0);
    }
};

std::vector<uint8_t> ThreeColors() {
    return TBytes().I16(3).Color(0, 0, 0).Color(0xFFFF, 0, 0).Color(0, 0, 0xFFFF).bytes;
}

TValue ColorValue(uint16_t r, uint16_t g, uint16_t b) {
    const TDirectColor c(kColorRGB, r, g, b, 0);
    return TValue(kTypeGridColor, &c, kColorRecordBytes, false);
}

TValue DashValue(std::vector<int32_t> lengths) {
    TBytes b;
    b.I16(static_cast<int16_t>(lengths.size()));
    for (int32_t l : lengths)
        b.I32(l);
    return TValue(kTypeGridDash, b.bytes.data(), static_cast<int16_t>(b.bytes.size()), false);
}

// ---- the style-bit buttons ----

// What a Bold, Italic or Underline button shows checked, from each form the selection answers
// in: a plain word, an on/off pair (a range over runs that differ has a bit in both words) and,
// at a caret, the typing style's form relative to the style it is based on.
TEST_F(FormattingPaletteTest, TheStyleButtonsShowTheBitsOnInEveryCharacterInEachForm) {
    const auto pair = [](uint32_t on, uint32_t off) {
        const TOnOffStyleBits bits{on, off};
        return TValue(kTypeOnOffStyleBits, &bits, int16_t{sizeof bits}, false);
    };
    const auto relative = [](uint32_t on, uint32_t off, uint32_t inherited, uint32_t inverted,
                             uint32_t base) {
        TExtStyleBits ext;
        ext.on = on;
        ext.off = off;
        ext.inherited = inherited;
        ext.inverted = inverted;
        ext.baseBits = base;
        return TValue(kTypeExtStyleBits, &ext, int16_t{sizeof ext}, false);
    };
    const uint32_t shown = kStyleBold | kStyleItalic | kStyleUnderline;
    const struct {
        const char* what;
        TValue read;
        uint32_t checked;
    } cases[] = {
        {"a plain word", TValue(kTypeStyleWord, uintptr_t{kStyleBold | kStyleItalic}),
         kStyleBold | kStyleItalic},
        {"one run's pair", pair(kStyleUnderline, ~kStyleUnderline), kStyleUnderline},
        {"runs that differ in bold", pair(kStyleBold | kStyleItalic, shown & ~kStyleItalic),
         kStyleItalic},
        {"a caret: bold of its own over a plain base",
         relative(kStyleBold, 0, shown & ~kStyleBold, 0, 0), kStyleBold},
        {"a caret: italic from the base, bold of its own",
         relative(kStyleBold, 0, shown & ~kStyleBold, 0, kStyleItalic), kStyleBold | kStyleItalic},
        {"a caret: the base's underline switched off",
         relative(0, kStyleUnderline, 0, 0, kStyleUnderline), 0},
        {"a caret: the base's italic inverted", relative(0, 0, 0, kStyleItalic, kStyleItalic), 0},
        {"a caret: italic inverted over a roman base", relative(0, 0, 0, kStyleItalic, 0),
         kStyleItalic},
        {"no style bits", TValue(kTypePoints, uintptr_t{12 << 16}), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StyleBitsOnThroughout(c.read) & shown, c.checked) << c.what;
}

// ---- the grid sources ----

TEST_F(FormattingPaletteTest, TheColourGridFindsItsColoursAndACountBeyondTheBytesIsCut) {
    TempRef<TColorGrid> grid(new TColorGrid(ThreeColors()));
    EXPECT_EQ(grid->Count(), 3);
    const TValue red = ColorValue(0xFFFF, 0, 0);
    EXPECT_EQ(grid->GetIndex(&red), 2);
    // A colour the palette lacks marks nothing.
    const TValue green = ColorValue(0, 0xFFFF, 0);
    EXPECT_EQ(grid->GetIndex(&green), 0);
    EXPECT_EQ(grid->GetIndex(nullptr), 0);
    TValue third;
    grid->GetValue(3, &third);
    EXPECT_EQ(grid->GetIndex(&third), 3);
    // A damaged count: only the whole entries the bytes hold.
    std::vector<uint8_t> damaged = ThreeColors();
    damaged[0] = 50;
    damaged.resize(damaged.size() - 4);
    TempRef<TColorGrid> cut(new TColorGrid(damaged));
    EXPECT_EQ(cut->Count(), 2);
    TempRef<TColorGrid> none(new TColorGrid(std::vector<uint8_t>{1}));
    EXPECT_EQ(none->Count(), 0);
    EXPECT_EQ(grid->ColumnCount(true), 18);
}

TEST_F(FormattingPaletteTest, DashEntriesAreEqualOnlyByteForByteAndTheEmptyDashIsTheSolidLine) {
    const std::vector<uint8_t> bytes = TBytes()
                                           .I16(3)
                                           .I16(2)
                                           .I32(0x40000)
                                           .I32(0x20000)
                                           .I16(2)
                                           .I32(0x40000)
                                           .I32(0x10000)
                                           .I16(1)
                                           .I32(0x30000)
                                           .bytes;
    TempRef<TDashGrid> grid(new TDashGrid(bytes));
    EXPECT_EQ(grid->Count(), 4);
    const struct {
        std::vector<int32_t> lengths;
        int32_t entry;
    } cases[] = {{{}, 1},
                 {{0x40000, 0x20000}, 2},
                 {{0x40000, 0x10000}, 3}, // same count, other lengths: another entry
                 {{0x30000}, 4},
                 {{0x30000, 0x30000}, 0}};
    for (const auto& c : cases) {
        const TValue dash = DashValue(c.lengths);
        EXPECT_EQ(grid->GetIndex(&dash), c.entry) << c.lengths.size();
    }
    TValue solid;
    grid->GetValue(1, &solid);
    EXPECT_EQ(solid.size, 2);
    EXPECT_EQ(grid->GetIndex(&solid), 1);
    // A record that runs past the bytes ends the list.
    std::vector<uint8_t> cut = bytes;
    cut.resize(cut.size() - 2);
    TempRef<TDashGrid> shorter(new TDashGrid(cut));
    EXPECT_EQ(shorter->Count(), 3);
    // The line stops 2 pixels short of both edges of the cell.
    TLine line{};
    TDashGrid::CellLine(TRect(IntToFixed(10), IntToFixed(0), IntToFixed(154), IntToFixed(5)),
                        &line);
    EXPECT_EQ(line.x0, IntToFixed(12));
    EXPECT_EQ(line.x1, IntToFixed(152));
    EXPECT_EQ(line.y0, line.y1);
}

TEST_F(FormattingPaletteTest, ThePatternGridIgnoresTheArgumentOfItsColumnCount) {
    TBytes b;
    b.I16(2);
    for (int i = 0; i < 16; ++i)
        b.bytes.push_back(static_cast<uint8_t>(i < 8 ? 0xFF : 0xAA));
    TempRef<TPatternGrid> grid(new TPatternGrid(b.bytes));
    EXPECT_EQ(grid->Count(), 2);
    EXPECT_EQ(grid->ColumnCount(true), 8);
    EXPECT_EQ(grid->ColumnCount(false), 8);
    TValue second;
    grid->GetValue(2, &second);
    EXPECT_EQ(grid->GetIndex(&second), 2);
}

// ---- the grid view's matrix ----

TEST_F(FormattingPaletteTest, TheMatrixFlowsWithTheWidthAndAPointFindsItsEntry) {
    EXPECT_EQ(TGridGeometry::SpacingFor(10, 10), 4.0f);
    EXPECT_EQ(TGridGeometry::SpacingFor(10, 10.01f), 5.0f);
    TGridGeometry g;
    g.cellWidth = 10;
    g.cellHeight = 10;
    g.spacing = 4;
    // Too narrow for one cell: still one column.
    g.Flow(5, 7);
    EXPECT_EQ(g.columns, 1);
    EXPECT_EQ(g.rows, 7);
    g.Flow(60, 7); // (60 - 4) / 14 = 4 columns
    EXPECT_EQ(g.columns, 4);
    EXPECT_EQ(g.rows, 2);
    const TRect sixth = g.CellOf(6);
    EXPECT_EQ(sixth.left, IntToFixed(4 + 14));
    EXPECT_EQ(sixth.top, IntToFixed(4 + 14));
    const struct {
        float x, y;
        int32_t entry;
    } points[] = {{5, 5, 1},
                  {20, 5, 2},
                  {20, 20, 6},
                  {2, 2, 1},
                  // The spacing right of a row's last cell gives the next column's number,
                  // which is no entry of the row.
                  {60, 5, 0},
                  // Beyond the last entry: a number above the count.
                  {50, 20, 8}};
    for (const auto& p : points)
        EXPECT_EQ(g.EntryAt(p.x, p.y), p.entry) << p.x << "," << p.y;
}

TEST_F(FormattingPaletteTest, TheDesiredSizeOfEqualModesAndOfAnEmptyGrid) {
    TGridGeometry g;
    g.cellWidth = 10;
    g.cellHeight = 10;
    g.spacing = 4;
    // Equal modes 0 or 4: one row of every entry.
    for (int8_t mode : {int8_t{0}, int8_t{4}}) {
        const Sorvex::TLayoutPoint size = g.Desired(9, mode, 100, mode, 100);
        EXPECT_EQ(size.x, 9 * 14 + 4) << int(mode);
        EXPECT_EQ(size.y, 14 + 4) << int(mode);
    }
    // Flowing in a width of 60: four columns, three rows.
    // Flowing in a width of 60: four columns fit, three rows hold the entries, and three columns
    // fill the three rows.
    const Sorvex::TLayoutPoint flowed = g.Desired(9, 2, 60, 1, 0);
    EXPECT_EQ(flowed.x, 3 * 14 + 4);
    EXPECT_EQ(flowed.y, 3 * 14 + 4);
    const Sorvex::TLayoutPoint empty = g.Desired(0, 1, 0, 1, 0);
    EXPECT_EQ(empty.x, 18);
    EXPECT_EQ(empty.y, 18);
}

// ---- the grid view over a command ----

// An object with one colour property, set directly.
class CColorTarget final : public CActor {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropSetDirectly) return 0;
        if (tag != kPropGridColorChoice) return CActor::GetProperty(tag, out, parameter, flag);
        if (values.empty()) return kStatusRefused;
        if (!out) return 0;
        for (const TValue& v : values)
            out->AddToList(const_cast<TValue*>(&v), true, true);
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropGridColorChoice) return CActor::SetProperty(tag, value, parameter);
        ++sets;
        values.assign(1, *value);
        Changed(tag, true);
        return 0x3C028;
    }
    std::vector<TValue> values;
    int sets = 0;
};

class GridViewTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        target = new CColorTarget;
        grid = new TColorGrid(ThreeColors());
        command = MakeGridPropCommand(kPropGridColorChoice, grid, target);
        const TRect frame(0, 0, IntToFixed(60), IntToFixed(40));
        view = new CGridView(nullptr, nullptr, &frame, 0, command, 0, 0);
    }
    void TearDown() override {
        view->Release();
        command->Release();
        grid->Release();
        target->Release();
        DispatchTest::TearDown();
    }
    void Refresh() {
        command->MarkStateDirty(false);
        command->DoSetup(view, 0);
        view->Setup(0);
    }
    // The centre of entry n's cell.
    TPoint CentreOf(int32_t n) {
        const TRect cell = view->Geometry().CellOf(n);
        return TPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    }

    CColorTarget* target = nullptr;
    TColorGrid* grid = nullptr;
    CPropCommand* command = nullptr;
    CGridView* view = nullptr;
};

TEST_F(GridViewTest, TheViewTakesTheCommandsGridAndMarksTheSelectionsEntries) {
    Refresh();
    ASSERT_EQ(view->GridSource(), static_cast<Sorvex::ISorvexGridUI*>(grid));
    EXPECT_EQ(view->Geometry().spacing, 4.0f);
    EXPECT_TRUE(view->Marks().empty());
    target->values.assign(1, ColorValue(0xFFFF, 0, 0));
    Refresh();
    EXPECT_EQ(view->Marks(), std::vector<int16_t>{2});
    EXPECT_FALSE(view->MarksGrey());
    // Two values: both marked, in grey.
    target->values.push_back(ColorValue(0, 0, 0));
    Refresh();
    EXPECT_EQ(view->Marks().size(), 2u);
    EXPECT_TRUE(view->MarksGrey());
    // A colour the grid lacks marks nothing.
    target->values.assign(1, ColorValue(1, 2, 3));
    Refresh();
    EXPECT_TRUE(view->Marks().empty());
}

TEST_F(GridViewTest, AClickSendsTheEntrysValueUnlessTheEntryIsMarkedAlready) {
    // A target without the property: the command is not available and nothing is sent.
    Refresh();
    EXPECT_EQ(view->Click(CentreOf(3)), 1);
    EXPECT_EQ(target->sets, 0);
    target->values.assign(1, ColorValue(0, 0, 0));
    Refresh();
    EXPECT_EQ(view->Click(CentreOf(3)), 1);
    ASSERT_EQ(target->sets, 1);
    EXPECT_EQ(grid->GetIndex(&target->values.front()), 3);
    Refresh();
    EXPECT_EQ(view->Marks(), std::vector<int16_t>{3});
    // The single black mark's entry again: nothing is sent.
    view->Click(CentreOf(3));
    EXPECT_EQ(target->sets, 1);
    // Beyond the entries: handled, nothing sent.
    EXPECT_EQ(view->Click(TPoint(IntToFixed(50), IntToFixed(30))), 1);
    EXPECT_EQ(target->sets, 1);
    view->Click(CentreOf(1));
    EXPECT_EQ(target->sets, 2);
    EXPECT_EQ(grid->GetIndex(&target->values.front()), 1);
}

// The choices of a palette pop-up: the one the selection uses shows a check mark in the menu,
// the others none; picking one sends its value.
TEST_F(GridViewTest, APopUpChoiceTheSelectionUsesShowsACheckMark) {
    const struct {
        bool marked;
        int16_t check;
    } cases[] = {{true, kCheckMark}, {false, kCheckNone}};
    for (const auto& c : cases) {
        TempRef<CPaletteChoiceCommand> choice(
            new CPaletteChoiceCommand(command, ColorValue(0xFFFF, 0, 0), c.marked));
        uint16_t state = 0;
        CCommand::TCommandInfo info;
        info.state = &state;
        choice->GetInfo(view, &info);
        EXPECT_EQ(CheckStateOfMark(state), c.check) << c.marked;
    }
    target->values.assign(1, ColorValue(0, 0, 0));
    Refresh();
    TempRef<CPaletteChoiceCommand> red(
        new CPaletteChoiceCommand(command, ColorValue(0xFFFF, 0, 0), false));
    red->Perform(view, nullptr, 0, 0);
    ASSERT_EQ(target->sets, 1);
    EXPECT_EQ(grid->GetIndex(&target->values.front()), 2);
}

// The single cell of the current value: it takes the command's grid source, stands 4 pixels
// from the left centred in whole pixels, shows the value the command last read, and a click
// while the command is not available sends nothing.
TEST_F(GridViewTest, TheCurrentValueCellShowsTheCommandsValueInAWholePixelCell) {
    for (const int32_t height : {40, 41, 15}) {
        SCOPED_TRACE(height);
        const TRect frame(0, 0, IntToFixed(40), IntToFixed(height));
        TempRef<CGridAnyValue> cell(new CGridAnyValue(nullptr, nullptr, &frame, 0, command, 0, 0));
        EXPECT_EQ(cell->Click(), 0); // without a grid source
        target->values.clear();
        Refresh();
        cell->Setup(0);
        ASSERT_EQ(cell->GridSource(), static_cast<Sorvex::ISorvexGridUI*>(grid));
        ::TPoint size;
        grid->GetCellSize(1, &size);
        const TRect r = cell->Cell();
        EXPECT_EQ(r.left, IntToFixed(4));
        EXPECT_EQ(r.right - r.left, size.x);
        EXPECT_EQ(r.bottom - r.top, size.y);
        EXPECT_EQ(r.top & 0xFFFF, 0);
        EXPECT_LE(std::abs((r.top + r.bottom) - IntToFixed(height)), IntToFixed(1));
        // Not available: a beep, nothing sent.
        EXPECT_EQ(cell->Click(), 1);
        EXPECT_EQ(target->sets, 0);
        // The cell follows the value the command reads.
        target->values.assign(1, ColorValue(0xFFFF, 0, 0));
        Refresh();
        cell->Setup(0);
        const TValue* shown = cell->ShownValue();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(grid->GetIndex(shown), 2);
        EXPECT_EQ(cell->Click(), 1);
        EXPECT_EQ(target->sets, 0); // a click only asks the command to perform
    }
}

// ---- the controller ----

// A palette of sections whose views have the given heights; every view 100 wide.
class ControllerTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        prefs = new CPropertyDict(nullptr, true);
        const TRect frame(0, 0, IntToFixed(106), IntToFixed(400));
        palette = new CContainer(nullptr, nullptr, &frame, 0);
        controller = new CFormattingPaletteController(palette, prefs);
        controller->SetMeasure([this](CView* v, float, bool) {
            return Sorvex::TLayoutPoint{100, heights[v]};
        });
    }
    void TearDown() override {
        controller->Release();
        palette->Release();
        prefs->Release();
        KernelTest::TearDown();
    }
    CView* Add(uint32_t tag, float height) {
        auto* v = new CContainer(nullptr, palette, nullptr, 0);
        v->SetTag(tag);
        v->Release();
        heights[v] = height;
        views.push_back(v);
        return v;
    }
    // Sections of a 10-high header and a content, tags 1, 2, ...
    void Sections(std::vector<float> contents) {
        uint32_t tag = 1;
        for (float h : contents) {
            Add(tag++, 10);
            Add(0, h);
        }
    }
    void Show() { controller->VisibilityWillChange(true); }
    float Preferred(float height) { return controller->Desires(100, height, false).y; }
    bool Open(uint32_t tag) { return controller->IsOpen(tag); }

    CPropertyDict* prefs = nullptr;
    CContainer* palette = nullptr;
    CFormattingPaletteController* controller = nullptr;
    std::map<CView*, float> heights;
    std::vector<CView*> views;
};

TEST_F(ControllerTest, APaletteTallEnoughClosesNothingAndSectionsStackInOrder) {
    Sections({50, 60, 70});
    Show();
    // 3 + 3 x (10 + 3) + (50 + 3) + (60 + 3) + (70 + 3) = 231
    EXPECT_EQ(Preferred(231), 231);
    EXPECT_TRUE(controller->CloseList().empty());
    controller->LayoutTo(106, 231);
    EXPECT_EQ(views[0]->Location().y, IntToFixed(3));
    EXPECT_EQ(views[1]->Location().y, IntToFixed(16));
    EXPECT_EQ(views[2]->Location().y, IntToFixed(69));
    EXPECT_EQ(views[5]->Size().y, IntToFixed(70));
    for (uint32_t tag = 1; tag <= 3; ++tag)
        EXPECT_TRUE(Open(tag));
}

// A command that can always be carried out.
class CAvailableCommand final : public CCommand {
public:
    int32_t Available(CObject*) override { return 1; }
};

TEST_F(ControllerTest, SectionsWithoutAvailableCommandsCloseFirstAndTheLastOpenedNever) {
    Sections({50, 60, 70});
    // The first section's content holds a control with an available command.
    TempRef<CAvailableCommand> command(new CAvailableCommand);
    const TRect frame(0, 0, IntToFixed(10), IntToFixed(10));
    auto* control = new CControl(nullptr, nullptr, &frame, 0, 0, nullptr, nullptr, 0, 0, 0);
    views[1]->AddSubView(control, nullptr, 0);
    control->SetCommand(command.Get());
    control->Release();
    EXPECT_TRUE(CFormattingPaletteController::OffersAvailableCommand(views[1]));
    EXPECT_FALSE(CFormattingPaletteController::OffersAvailableCommand(views[3]));
    Show();
    controller->SetOpen(3, true); // opened last
    // 60 short: the first pass closes the second section (no command): 231 - 63.
    EXPECT_EQ(Preferred(171), 168);
    EXPECT_EQ(controller->CloseList(), std::vector<int32_t>{4});
    controller->LayoutTo(106, 171);
    EXPECT_TRUE(views[3]->IsHidden());
    EXPECT_FALSE(Open(2));
    // The section closed by the layout stays closed in the preferences.
    TValue kept;
    ASSERT_GE(prefs->GetDictProperty(2, &kept), 0);
    EXPECT_FALSE(kept.GetBoolean());
    // Far too short: the second pass closes the first; the last opened stays whatever the room.
    EXPECT_EQ(Preferred(20), 3 + 3 * 13 + 73);
    EXPECT_EQ(controller->CloseList(), std::vector<int32_t>{2});
    controller->LayoutTo(106, 20);
    EXPECT_TRUE(views[1]->IsHidden());
    EXPECT_FALSE(views[5]->IsHidden());
    EXPECT_TRUE(Open(3));
}

// A control that counts how often it reads its command's state.
class CCountingControl final : public CControl {
public:
    explicit CCountingControl(const TRect& frame)
        : CControl(nullptr, nullptr, &frame, 0, 0, nullptr, nullptr, 0, 0, 0) {}
    void Setup(uint16_t flags) override {
        ++setups;
        CControl::Setup(flags);
    }
    int32_t setups = 0;
};

// A section closed while the selection changed missed its commands' changes: opened again, its
// controls follow their commands and read the state anew.
TEST_F(ControllerTest, ASectionOpenedAgainSetsUpItsControls) {
    Sections({50, 60});
    TempRef<CAvailableCommand> command(new CAvailableCommand);
    const TRect frame(0, 0, IntToFixed(10), IntToFixed(10));
    auto* control = new CCountingControl(frame);
    views[1]->AddSubView(control, nullptr, 0);
    control->SetCommand(command.Get());
    control->Release();
    // The palette stands on screen, as its window does.
    TempRef<CContainer> screen(new CContainer);
    screen->SetVisibleOnScreen(true);
    screen->AddSubView(palette, nullptr, 0);
    Show();
    const TValue closed(kTypeBoolean, 0);
    const TValue open(kTypeBoolean, 1);
    ASSERT_EQ(controller->SetProperty(1, &closed, nullptr), 0x3C028);
    const int32_t before = control->setups;
    ASSERT_EQ(controller->SetProperty(1, &open, nullptr), 0x3C028);
    EXPECT_GT(control->setups, before);
    EXPECT_TRUE(command->HasObservers());
    // Closing reads nothing.
    const int32_t opened = control->setups;
    ASSERT_EQ(controller->SetProperty(1, &closed, nullptr), 0x3C028);
    EXPECT_EQ(control->setups, opened);
    screen->RemoveSubView(palette, 0);
}

TEST_F(ControllerTest, AtMostTwoPassesRunAndWhatStillDoesNotFitStaysOpen) {
    Sections({50, 60});
    Show();
    // Nothing opened last: both passes may close everything; with one section protected the
    // rest stays.
    controller->SetOpen(2, true);
    EXPECT_GT(Preferred(10), 10);
    EXPECT_EQ(controller->CloseList(), std::vector<int32_t>{2});
    controller->LayoutTo(106, 10);
    EXPECT_FALSE(views[3]->IsHidden());
}

TEST_F(ControllerTest, AnOddSubViewCountMakesTheLastHeaderItsOwnContent) {
    Sections({50});
    CView* lone = Add(7, 10);
    const TValue closed(kTypeBoolean, 0);
    prefs->SetDictProperty(7, &closed);
    Show();
    // The lone header stands for its own content: a false preference hides it.
    EXPECT_TRUE(lone->IsHidden());
    const TValue open(kTypeBoolean, 1);
    ASSERT_EQ(controller->SetProperty(7, &open, nullptr), 0x3C028);
    EXPECT_FALSE(lone->IsHidden());
    // Automatic closing never picks it: it stands at an odd position.
    controller->SetOpen(1, true);
    Preferred(5);
    EXPECT_TRUE(std::find(controller->CloseList().begin(), controller->CloseList().end(), 3) ==
                controller->CloseList().end());
}

TEST_F(ControllerTest, TheOpenStateIsAPropertyKeptInThePreferences) {
    Sections({50, 60});
    Show();
    TValue state;
    ASSERT_EQ(controller->GetProperty(2, &state, nullptr, false), 0);
    EXPECT_TRUE(state.GetBoolean()); // never stored: open
    const TValue closed(kTypeBoolean, 0);
    EXPECT_EQ(controller->SetProperty(2, &closed, nullptr), 0x3C028);
    EXPECT_TRUE(views[3]->IsHidden());
    EXPECT_EQ(controller->LastOpened(), 0);
    TValue kept;
    ASSERT_GE(prefs->GetDictProperty(2, &kept), 0);
    EXPECT_FALSE(kept.GetBoolean());
    // A new showing reads the preference again and hides the closed content.
    views[3]->DispatchSetVisible(true);
    Show();
    EXPECT_TRUE(views[3]->IsHidden());
    // Header commands set the states directly.
    EXPECT_EQ(controller->GetProperty(kPropSetDirectly, nullptr, nullptr, false), 0);
}

} // namespace
