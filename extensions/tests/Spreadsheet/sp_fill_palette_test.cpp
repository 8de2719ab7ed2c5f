// The formatting palette's colour grids over a sheet selection: a colour clicked in the fill grid
// fills the selected cells as one undo step that Edit > Undo takes back, the grid marks the
// colour the cells have, and a colour clicked in the text colour grid colours the cells' text
// (again one undo step) and leaves their fills alone.
#include "components/commands/prop_command.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_geometry.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "graphics/values/colour.h"
#include "runtime/application/actors/targeteer.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "ui/palettes/formatting/formatting_palette.h"
#include "ui/palettes/formatting/grid_sources.h"
#include "ui/palettes/formatting/grid_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Three colours: black, red, blue.
std::vector<uint8_t> PaletteBytes() {
    std::vector<uint8_t> bytes;
    const auto i16 = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint16_t colours[3][3] = {{0, 0, 0}, {0xFFFF, 0, 0}, {0, 0, 0xFFFF}};
    i16(3);
    for (const auto& c : colours) {
        i16(1);
        for (uint16_t component : c)
            i16(component);
        i16(0);
    }
    return bytes;
}

class SpFillPaletteTest : public SheetDispatchTest {
protected:
    void SetUp() override {
        SheetDispatchTest::SetUp();
        dispatcher->Start();
        CDrawStyleList::RegisterClass();
        styles = new CDrawStyleList(nullptr, document);
        document->SetDrawStyleList(styles);
        // The document's white fill; the new sheet's cells have no fill yet.
        const TDirectColor white{kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF};
        TTaggedMallocAccess elements(0);
        elements.SetTypedData(kFillPropColor, kTypeDirectColor, &white, sizeof white);
        styles->AddStyleElement(kCFillStyleClassTag, kFillRootIndex, nullptr, elements.Buffer(),
                                elements.BufferSize());
        EXPECT_EQ(sheet->BackgroundMatrixList(), nullptr);
        // The document's text styles, whose default the cells' text shows.
        CCharStyle::RegisterClass();
        texts = new CTextStyles(nullptr, nullptr, 0, 0);
        texts->SetStyleDocument(document);
        document->SetTextStyles(texts);
        const CStr name(u"Standard");
        texts->SetDefaultCharStyle(
            texts->AddStyleElement(kCCharStyleClassTag, 0, &name, nullptr, 0));
        sheet->CreateCellStyleMatrixList(nullptr);
        selection = new CSpSelection(sheet, 0, nullptr, 0);
        gModelessSelTargeteer.SetTargetPiece(selection, nullptr);
        grid = new TColorGrid(PaletteBytes());
    }
    void TearDown() override {
        gModelessSelTargeteer.ClearTargetPiece(true);
        grid->Release();
        selection->Release();
        document->SetTextStyles(nullptr);
        texts->Release();
        document->SetDrawStyleList(nullptr);
        styles->Release();
        SheetDispatchTest::TearDown();
    }
    // A grid view of the command, set up for the selection as it stands.
    CGridView* View(CCommand* command) {
        const TRect frame(0, 0, IntToFixed(200), IntToFixed(40));
        auto* view = new CGridView(nullptr, nullptr, &frame, 0, command, 0, 0);
        Refresh(view);
        return view;
    }
    void Refresh(CGridView* view) {
        view->Command()->MarkStateDirty(false);
        view->Command()->DoSetup(view, 0);
        view->Setup(0);
    }
    TPoint CentreOf(CGridView* view, int32_t entry) {
        const TRect cell = view->Geometry().CellOf(entry);
        return TPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    }
    // The grid entry of the cells' fill colour: 0 for none or one the grid lacks.
    int32_t FillEntry() { return EntryOf(nullptr, 0); }
    // The grid entry of the colour of the cells' text: 0 for one the grid lacks, -1 for none.
    int32_t TextEntry() {
        const TValue text(kTypeSelProperty, static_cast<uintptr_t>(0x00057840));
        return EntryOf(&text, -1);
    }
    // The grid entry of the colour the selection answers for the part: `none` when it answers
    // none, -1 when the cells differ.
    int32_t EntryOf(const TValue* part, int32_t none) {
        selection->InvalidatePropertyCache();
        TValue colour;
        if (selection->GetProperty(kFillPropColor, &colour, part, false) < 0) return none;
        if (colour.Kind() == kKindList) {
            const auto* list =
                static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&colour));
            if (list->ElementCount() != 1) return -1;
            TempRef<TValue> only(list->NthElement(1));
            return grid->GetIndex(only.Get());
        }
        return grid->GetIndex(&colour);
    }

    CDrawStyleList* styles = nullptr;
    CTextStyles* texts = nullptr;
    CSpSelection* selection = nullptr;
    TColorGrid* grid = nullptr;
};

TEST_F(SpFillPaletteTest, AColourChosenInTheFillGridFillsTheCellsAsOneUndoStep) {
    selection->AddRange(T3DRange::Of(2, 2, 1, 4, 4, 2));
    TempRef<CCommand> command(MakeFillColorCommand(grid));
    TempRef<CGridView> view(View(command.Get()));
    ASSERT_TRUE(view->GridSource());
    EXPECT_TRUE(view->Marks().empty());
    EXPECT_EQ(view->Click(CentreOf(view.Get(), 2)), 1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FillEntry(), 2);
    ASSERT_EQ(undo->Undoers().size(), 1u);
    // The grid marks the cells' colour.
    Refresh(view.Get());
    EXPECT_EQ(view->Marks(), std::vector<int16_t>{2});
    undo->Undo();
    EXPECT_EQ(FillEntry(), 0);
}

TEST_F(SpFillPaletteTest, TheTextColourGridColoursTheCellsTextAndLeavesTheirFillsAlone) {
    selection->AddRange(T3DRange::Of(1, 1, 1, 3, 3, 2));
    TempRef<CCommand> command(MakeTextColorCommand(grid));
    TempRef<CGridView> view(View(command.Get()));
    EXPECT_NE(command->Available(view.Get()), 0);
    const int32_t before = TextEntry();
    EXPECT_NE(before, 2);
    EXPECT_EQ(view->Click(CentreOf(view.Get(), 2)), 1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(TextEntry(), 2);
    EXPECT_EQ(FillEntry(), 0);
    ASSERT_EQ(undo->Undoers().size(), 1u);
    // The grid marks the text's colour, not a fill.
    Refresh(view.Get());
    EXPECT_EQ(view->Marks(), std::vector<int16_t>{2});
    // The cells beside the selection keep their text as it was.
    selection->ClearRanges(0);
    selection->AddRange(T3DRange::Of(4, 4, 1, 5, 5, 2));
    EXPECT_EQ(TextEntry(), before);
    selection->ClearRanges(0);
    selection->AddRange(T3DRange::Of(1, 1, 1, 3, 3, 2));
    undo->Undo();
    EXPECT_EQ(TextEntry(), before);
    EXPECT_EQ(FillEntry(), 0);
}

// The line section's dash and width are for drawing objects: cells take no line, so the palette
// offers them nothing there and closes that section first when it is short of room.
TEST_F(SpFillPaletteTest, TheDashGridIsNotOfferedForCells) {
    selection->AddRange(T3DRange::Of(1, 1, 1, 3, 3, 2));
    TempRef<CCommand> dashes(MakeDashCommand());
    TempRef<CGridView> view(View(dashes.Get()));
    EXPECT_EQ(dashes->Available(view.Get()), 0);
    // The fills are offered all the same.
    TempRef<CCommand> fill(MakeFillColorCommand(grid));
    TempRef<CGridView> fillView(View(fill.Get()));
    EXPECT_NE(fill->Available(fillView.Get()), 0);
}

} // namespace
