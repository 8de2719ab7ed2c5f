// Grid view managers and grid list providers: the cells' properties with their limits, the
// cells drawn for the area and where drawing stops, the quick outline test, the providers'
// joined list of text entries and cells, and a colour grid drawn into a bitmap and through a PNG
// compared with the image its geometry gives.
#include "ui/menus/grid_view_mgr.h"

#include "components/commands/command.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/list.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/gdiplus/display_focus.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "host/graphics/image_codec.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using GridViewMgrTest = KernelTest;
using HostGraphics::TGraphicsStatus;

constexpr Fixed Px(int32_t n) {
    return static_cast<Fixed>(n * 65536);
}

// The colour of cell n of the test grid, as 0xAARRGGBB.
uint32_t CellArgb(int32_t n) {
    const uint32_t r = (n * 53) & 0xFF, g = (n * 97 + 40) & 0xFF, b = (255 - n * 31) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// A grid whose cells are worth 100 + n; it records the cells drawn and, with `paint`, fills
// each cell with its colour.
class CTestGrid : public CGridViewMgr {
public:
    CTestGrid(int16_t cells, int32_t size, int32_t gap, bool paint_ = false)
        : CGridViewMgr(nullptr), paint(paint_) {
        InitGridViewMgr(Px(size), Px(size), Px(gap), 0, 0, nullptr);
        SetCellCount(cells);
    }
    void GridOperation1() override {}
    void GridOperation2() override {}
    void DrawCell(IFocus* focus, int16_t index, const TValue*, const TRect& rect,
                  bool) override {
        drawn.push_back(index);
        rects.push_back(rect);
        if (!paint || !focus) return;
        TRect cell = rect;
        RShape shape(kShapeRect, &cell, kShapeCopy);
        shape.SetFill(kFillPaint);
        const uint32_t argb = CellArgb(index);
        const TDirectColor colour(kColorRGB, static_cast<uint16_t>(((argb >> 16) & 0xFF) * 257),
                                  static_cast<uint16_t>(((argb >> 8) & 0xFF) * 257),
                                  static_cast<uint16_t>((argb & 0xFF) * 257));
        shape.SetInk(RInk(colour).Record());
        focus->DrawShape(shape);
    }
    int32_t FindCell(const TValue* value) override {
        const int32_t n = value ? value->GetInt32() - 100 : 0;
        return n >= 1 && n <= CellCount() ? n : 0;
    }
    void CellValue(int16_t index, TValue* out) override {
        out->Set(kTypeInt32, static_cast<uintptr_t>(100 + index));
    }
    bool paint;
    std::vector<int16_t> drawn;
    std::vector<TRect> rects;
};

// A display focus over a white ARGB bitmap of its own.
struct TBitmapFocus {
    std::shared_ptr<HostGraphics::TBitmap> bitmap;
    Sorvex::Win::XGDIPlusDisplayFocus* focus = nullptr;
    TBitmapFocus(uint32_t width, uint32_t height) {
        TGraphicsStatus status{};
        bitmap = HostGraphics::TBitmap::Create(width, height, HostGraphics::kPixelFormat32bppARGB,
                                               &status);
        auto graphics = HostGraphics::TGraphics::FromImage(bitmap, &status);
        graphics->Clear(0xFFFFFFFF);
        focus = new Sorvex::Win::XGDIPlusDisplayFocus(std::move(graphics), nullptr);
    }
    ~TBitmapFocus() { focus->Release(); }
    TBitmapFocus(const TBitmapFocus&) = delete;
    TBitmapFocus& operator=(const TBitmapFocus&) = delete;
};

// A list object of three names.
class CThreeNames : public CObject {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropListCount && !parameter) {
            out->AddToList(kTypeIndex, 3, true);
            return 0;
        }
        if (tag == kPropEntryName && parameter) {
            TempRef<CStr> name(new CStr(parameter->GetIndex()));
            TValue named(name.Get(), kTypeCStr);
            out->AddToList(&named, true, true);
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
};

TEST_F(GridViewMgrTest, CellPropertiesAnswerOnlyInsideTheCells) {
    TempRef<CTestGrid> grid(new CTestGrid(5, 10, 2));
    const struct {
        int32_t cell;
        int32_t status;
    } cases[] = {{0, kStatusNoSuchCell}, {-1, kStatusNoSuchCell}, {1, 0}, {5, 0},
                 {6, kStatusNoSuchCell}};
    for (const auto& c : cases) {
        const TValue number(kTypeIndex, static_cast<uintptr_t>(static_cast<uint32_t>(c.cell)));
        TValue out;
        EXPECT_EQ(grid->GetProperty(kPropGridCellValue, &out, &number, false), c.status)
            << "cell " << c.cell;
        if (c.status == 0) {
            EXPECT_EQ(out.GetInt32(), 100 + c.cell);
        }
    }
    // Without a parameter: the count, the list kind and the grid itself.
    TValue count, kind, self;
    EXPECT_EQ(grid->GetProperty(kPropGridCellCount, &count, nullptr, false), 0);
    EXPECT_EQ(count.GetIndex(), 5);
    EXPECT_EQ(grid->GetProperty(kPropGridListKind, &kind, nullptr, false), 0);
    EXPECT_EQ(kind.GetInt32(), kGridListKind);
    EXPECT_EQ(grid->GetProperty(kCGridViewMgrClassTag, &self, nullptr, false), 0);
    EXPECT_EQ(self.ObjectPayload(), static_cast<CObject*>(grid.Get()));
    // A null output is answered without a value.
    const TValue one(kTypeIndex, 1);
    EXPECT_EQ(grid->GetProperty(kPropGridCellValue, nullptr, &one, false), 0);
}

TEST_F(GridViewMgrTest, DrawingStopsAtTheLastCell) {
    // 3 columns × 3 rows, 7 cells of 10 with a gap of 2: the third row holds one cell.
    TempRef<CTestGrid> grid(new CTestGrid(7, 10, 2));
    const int32_t bottom = grid->Draw(nullptr, 0, 0, 3, 3, 0, 0, false, false);
    EXPECT_EQ(grid->drawn, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(grid->rects.size(), 7u);
    EXPECT_EQ(grid->rects[0].left, Px(2));
    EXPECT_EQ(grid->rects[0].top, Px(2));
    EXPECT_EQ(grid->rects[0].right, Px(12));
    EXPECT_EQ(grid->rects[4].left, Px(14)); // cell 5: second row, second column
    EXPECT_EQ(grid->rects[4].top, Px(14));
    EXPECT_EQ(grid->rects[6].left, Px(2)); // cell 7 opens the third row
    EXPECT_EQ(grid->rects[6].top, Px(26));
    // The top of the row after the last one drawn.
    EXPECT_EQ(bottom, Px(36));
}

TEST_F(GridViewMgrTest, AnOutlineOutsideTheAreaDrawsNothing) {
    TBitmapFocus target(60, 60);
    TempRef<CTestGrid> grid(new CTestGrid(6, 10, 2));
    grid->Draw(target.focus, 0, 0, 3, 2, 0, 0, true, false);
    EXPECT_EQ(grid->drawn.size(), 6u);
    EXPECT_NE(grid->Outline().Type(), kShapeEmpty);
    grid->drawn.clear();
    // Far below the bitmap, with the same column count: the outline shows it is not seen.
    const int32_t y = Px(1000);
    EXPECT_EQ(grid->Draw(target.focus, 0, y, 3, 2, 0, 0, true, false), y + Px(2 * 12 + 2));
    EXPECT_TRUE(grid->drawn.empty());
    // Another column count makes no use of the outline.
    grid->Draw(target.focus, 0, 0, 2, 3, 0, 0, true, false);
    EXPECT_EQ(grid->drawn.size(), 6u);
    // Without a focus the outline cannot be made.
    grid->drawn.clear();
    EXPECT_ERROR_STATUS(grid->Draw(nullptr, 0, 0, 3, 2, 0, 0, true, false), kStatusMissing);
}

TEST_F(GridViewMgrTest, ProvidersJoinTextEntriesAndCells) {
    TempRef<CTestGrid> grid(new CTestGrid(5, 10, 2));
    TempRef<CThreeNames> names(new CThreeNames);
    TempRef<CCommand> command(new CCommand);
    auto* provider = new TGridCListProvider(grid.Get(), names.Get());
    command->SetListProvider(provider);
    provider->SetOwner(command.Get());
    // 3 text entries and 5 cells: 8 entries; entry 4 is cell 1.
    TValue count;
    EXPECT_EQ(provider->GetProperty(kPropGridCellCount, &count, nullptr, 0), 0);
    EXPECT_EQ(count.GetIndex(), 8);
    TValue fourth;
    ASSERT_TRUE(provider->GetValue(4, &fourth));
    EXPECT_EQ(fourth.GetInt32(), 101);
    const TValue cellThree(kTypeInt32, 103);
    EXPECT_EQ(provider->GetIndex(&cellThree), 6);
    // The command itself: the count and, in the long form, the grid and its start.
    CCommand::TCommandInfo info;
    info.requestKind = kInfoListForm;
    command->GetInfo(nullptr, &info);
    EXPECT_EQ(info.itemBase, 8);
    EXPECT_EQ(info.gridPart, static_cast<Sorvex::ISorvexGridUI*>(grid.Get()));
    EXPECT_EQ(info.gridStart, 3);
    EXPECT_TRUE(info.kind & kCommandHasVariants);
    // The short form gets no grid; texts only leave the cells out.
    CCommand::TCommandInfo shortForm;
    command->GetInfo(nullptr, &shortForm);
    EXPECT_EQ(shortForm.gridPart, nullptr);
    CCommand::TCommandInfo texts;
    texts.contextFlags = 0x0030;
    command->GetInfo(nullptr, &texts);
    EXPECT_EQ(texts.itemBase, 3);
    // Entry 5 is a cell: its value comes from the grid.
    TValue value;
    CCommand::TCommandInfo entry;
    entry.item = 5;
    entry.value = &value;
    command->GetInfo(nullptr, &entry);
    EXPECT_EQ(value.GetInt32(), 102);
    // A parameter is refused; the string-list kind answers the same way.
    const TValue one(kTypeIndex, 1);
    TValue refused;
    EXPECT_EQ(provider->GetProperty(kPropGridCellValue, &refused, &one, 0), kStatusRefused);
    TGridListProvider strings(grid.Get(), nullptr, 0, nullptr, 0);
    TValue cells;
    EXPECT_EQ(strings.GetProperty(kPropGridCellCount, &cells, nullptr, 0), 0);
    EXPECT_EQ(cells.GetIndex(), 5);
    TValue first;
    ASSERT_TRUE(strings.GetValue(1, &first));
    EXPECT_EQ(first.GetInt32(), 101);
    EXPECT_FALSE(strings.SetList(&one));
}

TEST_F(GridViewMgrTest, AColourGridDrawnToAPngMatchesItsReference) {
    // 4 columns × 2 rows of 10-pixel cells with a gap of 2: 50 × 26 pixels; 7 cells.
    constexpr int32_t kColumns = 4, kRows = 2, kCell = 10, kGap = 2, kCells = 7;
    constexpr int32_t kWidth = kColumns * (kCell + kGap) + kGap;
    constexpr int32_t kHeight = kRows * (kCell + kGap) + kGap;
    TBitmapFocus target(kWidth, kHeight);
    TempRef<CTestGrid> grid(new CTestGrid(kCells, kCell, kGap, true));
    grid->Draw(target.focus, 0, 0, kColumns, kRows, 0, 0, false, false);
    target.focus->Graphics().native->Flush();
    std::vector<uint8_t> png;
    ASSERT_EQ(HostGraphics::EncodePng(*target.bitmap, &png), TGraphicsStatus::kOk);
    std::unique_ptr<HostGraphics::TBitmap> back;
    ASSERT_EQ(HostGraphics::DecodePng(png.data(), png.size(), &back), TGraphicsStatus::kOk);
    ASSERT_EQ(back->Width(), static_cast<uint32_t>(kWidth));
    ASSERT_EQ(back->Height(), static_cast<uint32_t>(kHeight));
    // The reference: white, and each cell's square in its colour.
    int32_t differing = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t expected = 0xFFFFFFFF;
            const int32_t column = (x - kGap) / (kCell + kGap), row = (y - kGap) / (kCell + kGap);
            const bool inside = x >= kGap && y >= kGap && (x - kGap) % (kCell + kGap) < kCell &&
                                (y - kGap) % (kCell + kGap) < kCell;
            const int32_t index = row * kColumns + column + 1;
            if (inside && index <= kCells) expected = CellArgb(index);
            uint32_t actual = 0;
            ASSERT_EQ(back->GetPixel(x, y, &actual), TGraphicsStatus::kOk);
            if (actual != expected) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

} // namespace
