// Table and grid layouts: counts fixed, fitted and derived, spare room, cell alignment and the
// layout joined to its container's aggregate and run by the layout service; grid tracks solved from
// their cells, weights and the container's size; both made by templates.
#include "ui/layouts/grid_layout.h"
#include "ui/layouts/table_layout.h"

#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/layout/layout_service.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/streams/item_stream.h"
#include "core/templates/ui_point_scale.h"
#include "core/tests/kernel_fixture.h"
#include "ui/tests/layouts/memory_item.h"
#include "ui/tests/views/windows/program_templates.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"
#include "ui/views/layout/layouter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr Fixed TU(int32_t units) {
    return units * 0x10000;
}

TRect TableFrameOf(CView* v) {
    return {v->Location().x, v->Location().y, v->Location().x + v->Size().x,
            v->Location().y + v->Size().y};
}

std::string TableShow(const TRect& r) {
    return "(" + std::to_string(r.left / 65536.0) + ", " + std::to_string(r.top / 65536.0) + ", " +
           std::to_string(r.right / 65536.0) + ", " + std::to_string(r.bottom / 65536.0) + ")";
}

TRect TR(int32_t l, int32_t t, int32_t r, int32_t b) {
    return {TU(l), TU(t), TU(r), TU(b)};
}

// A container laid out by a table, with sub-views that answer their own sizes.
struct TTable {
    explicit TTable(const TTableLayoutSpec& spec) {
        container = new CContainer;
        container->SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true);
        container->SetSizeDirect({TU(10), TU(10)});
        auto* layout = new CTableLayout(nullptr, &spec);
        container->SetLayout(layout);
        layout->Release();
    }
    // The layout is detached and the sub-views are removed while the container is still alive; the
    // holder's own reference goes last.
    ~TTable() {
        container->SetLayout(nullptr);
        container->RemoveAllSubViews(true);
        container->Release();
    }
    // Views are kept in the order they were added, which is the order of the expected frames. The
    // pointers are borrowed: after Release the container keeps the views alive.
    CView* Add(int32_t w, int32_t h) {
        auto* v = new CContainer;
        v->SetSizeDirect({TU(w), TU(h)});
        container->AddSubView(v, nullptr, 0);
        v->Release();
        views.push_back(v);
        return v;
    }
    void Exactly(int32_t w, int32_t h) {
        TLayouter layouter;
        TLayoutPB pb;
        pb.kindX = pb.kindY = kLayoutPBFixed;
        pb.desired = {TU(w), TU(h)};
        layouter.Layout(container, &pb, kLayoutNoInvalidate);
    }
    CContainer* container;
    std::vector<CView*> views;
};

// fixedSize is given in whole units and scaled here, while gaps and margins keep their defaults
// and are set by the test, already scaled with TU. modes joins the distribution with the alignment
// bits, so kTableGrowLast | 0x40 sets both.
TTableDimension Dimension(uint8_t countMode, int16_t count, uint8_t sizeKind, uint8_t modes = 0,
                          uint8_t options = 0, int32_t fixedSize = 0) {
    TTableDimension d;
    d.countMode = countMode;
    d.fixedCount = count;
    d.sizeKind = sizeKind;
    d.modes = modes;
    d.options = options;
    d.fixedSize = TU(fixedSize);
    return d;
}

using TableLayoutTest = KernelTest;

TEST_F(TableLayoutTest, CountsDistributionAndAlignmentPlaceTheCells) {
    struct TCase {
        const char* name;
        TTableLayoutSpec spec;
        int32_t views;
        int32_t viewWidth;
        std::pair<int32_t, int32_t> size;
        std::vector<TRect> frames;
    };
    // With option 0x08 on the rows, views run along one row before the next begins; the number of
    // rows follows from the columns.
    const TTableDimension rowsFilledFirst = Dimension(kTableCountDerived, 0, 3, 0, 0x08);
    // Fitted: 40 / 20 gives two columns, so five views need three rows. Centred with 0x10: two
    // tracks of 20 leave 20 of 60, and half of it moves the table to 10. Cells 10 wide start at 0
    // and 10, so views kept at 20 overlap, while option 0x02 cuts them to 10. Last track: it spans
    // 20 to 60, and a view of 20 centred in it starts at 30. Reversed: the first view gets the
    // right-hand track.
    const TCase cases[] = {
        {"seven views in three fixed columns take three rows",
         {Dimension(kTableCountFixed, 3, 3), rowsFilledFirst},
         7,
         20,
         {60, 30},
         {TR(0, 0, 20, 10), TR(20, 0, 40, 10), TR(40, 0, 60, 10), TR(0, 10, 20, 20),
          TR(20, 10, 40, 20), TR(40, 10, 60, 20), TR(0, 20, 20, 30)}},
        {"columns fitted to two cells derive three rows",
         {Dimension(kTableCountFit, 0, 3), rowsFilledFirst},
         5,
         20,
         {40, 30},
         {TR(0, 0, 20, 10), TR(20, 0, 40, 10), TR(0, 10, 20, 20), TR(20, 10, 40, 20),
          TR(0, 20, 20, 30)}},
        {"a single track with spare room in every gap grows to the room",
         {Dimension(kTableCountFixed, 1, 3, kTableGrowGaps, 0x04), rowsFilledFirst},
         1,
         20,
         {50, 10},
         {TR(0, 0, 50, 10)}},
        {"no distribution with centred table moves the table by half",
         {Dimension(kTableCountFixed, 2, 3, 0x10), rowsFilledFirst},
         2,
         20,
         {60, 10},
         {TR(10, 0, 30, 10), TR(30, 0, 50, 10)}},
        {"a view larger than its cell keeps its size",
         {Dimension(kTableCountFixed, 2, kTableSizeFixed, 0, 0, 10), rowsFilledFirst},
         2,
         20,
         {20, 10},
         {TR(0, 0, 20, 10), TR(10, 0, 30, 10)}},
        {"and is shrunk to the cell with the option",
         {Dimension(kTableCountFixed, 2, kTableSizeFixed, 0, 0x02, 10), rowsFilledFirst},
         2,
         20,
         {20, 10},
         {TR(0, 0, 10, 10), TR(10, 0, 20, 10)}},
        {"the last track takes the room, centred views stay in the middle",
         {Dimension(kTableCountFixed, 2, 3, kTableGrowLast | 0x40), rowsFilledFirst},
         2,
         20,
         {60, 10},
         {TR(0, 0, 20, 10), TR(30, 0, 50, 10)}},
        {"reversed columns fill from the right",
         {Dimension(kTableCountFixed, 2, 3, 0, 0x01), rowsFilledFirst},
         2,
         20,
         {40, 10},
         {TR(20, 0, 40, 10), TR(0, 0, 20, 10)}},
    };
    for (const TCase& c : cases) {
        TTable table(c.spec);
        for (int32_t i = 0; i < c.views; ++i)
            table.Add(c.viewWidth, 10);
        table.Exactly(c.size.first, c.size.second);
        // The loop runs over the views, so a case must list one frame for each view it asks for.
        for (size_t i = 0; i < table.views.size(); ++i)
            EXPECT_EQ(TableFrameOf(table.views[i]), c.frames[i])
                << c.name << ": view " << i << " at " << TableShow(TableFrameOf(table.views[i]));
    }
}

TEST_F(TableLayoutTest, GapsAndMarginsSpaceTheTracksAndTheContainerTakesTheTablesSize) {
    TTableLayoutSpec spec{Dimension(kTableCountFixed, 2, 3),
                          Dimension(kTableCountDerived, 0, 3, 0, 0x08)};
    // The gap lies between tracks and the margins outside them: the second column starts at 3 + 20
    // + 4 = 27, the second row at 1 + 10 + 2 = 13.
    spec.columns.gap = TU(4);
    spec.columns.leadingMargin = TU(3);
    spec.columns.trailingMargin = TU(5);
    spec.rows.gap = TU(2);
    spec.rows.leadingMargin = TU(1);
    spec.rows.trailingMargin = TU(1);
    TTable table(spec);
    for (int i = 0; i < 3; ++i)
        table.Add(20, 10);
    TLayouter layouter;
    TLayoutPB pb;
    // Exactly would fix the container's size; the preferred kind lets it come from the table.
    pb.kindX = pb.kindY = kLayoutPBPreferred;
    layouter.Layout(table.container, &pb, kLayoutNoInvalidate);
    EXPECT_EQ(TableFrameOf(table.views[0]), TR(3, 1, 23, 11));
    EXPECT_EQ(TableFrameOf(table.views[1]), TR(27, 1, 47, 11));
    EXPECT_EQ(TableFrameOf(table.views[2]), TR(3, 13, 23, 23));
    // 3 + 20 + 4 + 20 + 5 across, 1 + 10 + 2 + 10 + 1 down.
    EXPECT_EQ(table.container->Size(), TPoint(TU(52), TU(24)));
}

TEST_F(TableLayoutTest, ALayoutWithoutViewsOrWithAFixedCountBelowOneMeasuresNothing) {
    TTable empty(CTableLayout::DefaultSpec());
    empty.Exactly(30, 30);
    // A fixed count of 0 leaves no column to place the view in, so it must stay at (5, 6). That
    // start is away from the origin, so a view placed in a first cell would show.
    TTable none({Dimension(kTableCountFixed, 0, 3), Dimension(kTableCountDerived, 0, 3, 0, 0x08)});
    CView* v = none.Add(20, 10);
    v->SetLocation({TU(5), TU(6)});
    none.Exactly(30, 30);
    EXPECT_EQ(TableFrameOf(v), TR(5, 6, 25, 16));
}

TEST_F(TableLayoutTest, TheFullConstructorTakesCountsAndMaskedValuesScaled) {
    TRecord record;
    const auto put = [&](uint32_t tag, uint32_t type, int32_t v) {
        // The cast through uint32_t stores -1 as 0xFFFFFFFF instead of extending its sign to the
        // width of a pointer.
        TValue value(type, static_cast<uintptr_t>(static_cast<uint32_t>(v)));
        record.AddElement(tag, &value, true);
    };
    put(0x7F027, kTypeUInt16, 0x06); // columns: shrink and grow
    put(0x7F07A, kTypeInt8, 5);      // columns: every track grows
    // The sign chooses the size kind: 12 fixes the columns at 12, while the rows' -1 sizes them by
    // the largest cell.
    put(0x7F09A, kTypeInt16, 12);    // columns: fixed at 12 points
    put(0x7F0BA, kTypeInt16, 3);     // column gap
    put(0x7F13A, kTypeInt8, 2);      // rows: cells at the end
    put(0x7F19A, kTypeInt16, -1);    // rows: all as the largest
    // 4 and -1 are the column and row counts: 4 is taken as fixed, -1 as fitted to the room. The
    // six mask bits go with the six values put above; a field the mask does not name keeps its
    // default, as the rows' options do.
    TempRef<CTableLayout> layout(
        new CTableLayout(nullptr, nullptr, 4, -1,
                         0x0001 | 0x0008 | 0x0010 | 0x0020 | 0x0200 | 0x1000, &record, nullptr));
    const TTableLayoutSpec& s = layout->Spec();
    EXPECT_EQ(s.columns.CountMode(), kTableCountFixed);
    EXPECT_EQ(s.columns.fixedCount, 4);
    EXPECT_EQ(s.columns.options, 0x06);
    EXPECT_EQ(s.columns.ExtraMode(), kTableGrowEach);
    EXPECT_EQ(s.columns.SizeKind(), kTableSizeFixed);
    EXPECT_EQ(s.columns.fixedSize, TU(12));
    EXPECT_EQ(s.columns.gap, TU(3));
    EXPECT_EQ(s.rows.CountMode(), kTableCountFit);
    EXPECT_EQ(s.rows.CellAlignment(), 2);
    EXPECT_EQ(s.rows.SizeKind(), kTableSizeLargestCell);
    // Rows keep the default's fill order that the mask did not touch.
    EXPECT_EQ(s.rows.options, 0x08);
    // Without counts in the template the defaults: columns fitted, rows derived.
    const TTableLayoutSpec d = CTableLayout::DefaultSpec();
    EXPECT_EQ(d.columns.CountMode(), kTableCountFit);
    EXPECT_EQ(d.rows.CountMode(), kTableCountDerived);
    EXPECT_EQ(d.rows.modes, 0x40);
}

TEST_F(TableLayoutTest, TheSpecificationConstructorMakesALayoutThatJoinsTheViewsAggregate) {
    TempRef<CContainer> view(new CContainer);
    MakeLayoutFromClass(view.Get(), kTableLayoutSpecConstructorTag, nullptr);
    // Custom and tile layouts are returned by Layout() after the same call; a table is not, so
    // DoesLayout() is what tells that it is there. SetLayout(nullptr) removes it all the same.
    EXPECT_EQ(view->Layout(), nullptr); // a part of the view's aggregate, not held
    EXPECT_TRUE(view->DoesLayout());
    view->SetLayout(nullptr);
    EXPECT_FALSE(view->DoesLayout());
}

// ---- grid layout ----

// A container laid out by a grid, with sub-views that answer their own sizes.
struct TGrid2 {
    // Takes over the caller's reference and releases it once SetLayout has run. The layout member
    // is then borrowed, for tests that set cells and descriptors while the container still has the
    // grid.
    explicit TGrid2(CGridLayout* layout) : layout(layout) {
        container = new CContainer;
        container->SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true);
        container->SetSizeDirect({TU(10), TU(10)});
        container->SetLayout(layout);
        layout->Release();
    }
    ~TGrid2() {
        container->SetLayout(nullptr);
        container->RemoveAllSubViews(true);
        container->Release();
    }
    CView* Add(int32_t w, int32_t h) {
        auto* v = new CContainer;
        v->SetSizeDirect({TU(w), TU(h)});
        container->AddSubView(v, nullptr, 0);
        v->Release();
        views.push_back(v);
        return v;
    }
    void Exactly(int32_t w, int32_t h) {
        TLayouter layouter;
        TLayoutPB pb;
        pb.kindX = pb.kindY = kLayoutPBFixed;
        pb.desired = {TU(w), TU(h)};
        layouter.Layout(container, &pb, kLayoutNoInvalidate);
    }
    CGridLayout* layout;
    CContainer* container;
    std::vector<CView*> views;
};

// Returns a new reference, which TGrid2 releases. The settings are read, changed and written back
// whole, so the wrap count and the other values from the constructor survive.
CGridLayout* NewGrid(int8_t wrap, uint8_t columnDistribution = 1, uint8_t rowDistribution = 1) {
    auto* g =
        new CGridLayout(nullptr, 0, wrap, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    TGridSettings s = g->Settings();
    s.columnDistribution = columnDistribution;
    s.rowDistribution = rowDistribution;
    s.rowAlignment = 0x11; // keep the size, at the start
    g->SetSettings(s);
    return g;
}

using GridLayoutTest = KernelTest;

TEST_F(GridLayoutTest, AutomaticCellsWrapAndSpareRoomGoesWhereTheDistributionSays) {
    struct TCase {
        const char* name;
        int8_t wrap;
        uint8_t distribution;
        std::pair<int32_t, int32_t> size;
        std::vector<TRect> frames;
    };
    // Two columns of 20 in 100 leave 60. With 2 the room goes before them, so they start at 60 and
    // 80; with 8 each column gets 30, so the second starts at 50. With 7 and 6 the frames are the
    // same, because a view keeps its size at the start of a widened last column. The third view
    // wraps to y = 10.
    const TCase cases[] = {
        {"three automatic cells wrap after two columns",
         2,
         1,
         {40, 20},
         {TR(0, 0, 20, 10), TR(20, 0, 40, 10), TR(0, 10, 20, 20)}},
        {"the trailing margin takes the room: the content stays at the start",
         2,
         7,
         {100, 20},
         {TR(0, 0, 20, 10), TR(20, 0, 40, 10), TR(0, 10, 20, 20)}},
        {"the leading margin takes it: the content goes to the end",
         2,
         2,
         {100, 20},
         {TR(60, 0, 80, 10), TR(80, 0, 100, 10), TR(60, 10, 80, 20)}},
        {"the last column takes it",
         2,
         6,
         {100, 20},
         {TR(0, 0, 20, 10), TR(20, 0, 40, 10), TR(0, 10, 20, 20)}},
        {"every column takes its part",
         2,
         8,
         {100, 20},
         {TR(0, 0, 20, 10), TR(50, 0, 70, 10), TR(0, 10, 20, 20)}},
    };
    for (const TCase& c : cases) {
        TGrid2 grid(NewGrid(c.wrap, c.distribution));
        for (int i = 0; i < 3; ++i)
            grid.Add(20, 10);
        grid.Exactly(c.size.first, c.size.second);
        for (size_t i = 0; i < grid.views.size(); ++i)
            EXPECT_EQ(TableFrameOf(grid.views[i]), c.frames[i])
                << c.name << ": view " << i << " at " << TableShow(TableFrameOf(grid.views[i]));
    }
}

TEST_F(GridLayoutTest, AColumnSpanOfZeroEndsTheRowAndAHiddenTrackTakesNoRoom) {
    TGrid2 grid(NewGrid(0, 8));
    for (int i = 0; i < 3; ++i)
        grid.Add(20, 10);
    TGridCellEntry first;
    first.view = grid.views[0];
    // Span 0 takes the rest of the row, so the second view, which has no entry and is placed
    // automatically, starts the next row.
    first.columnSpan = 0;
    TGridCellEntry last;
    last.view = grid.views[2];
    // Cells count columns and rows from 0, so this is the third column of the second row.
    last.column = 2;
    last.row = 1;
    grid.layout->SetCells({first, last});
    // Column 2 (track entry 3) is hidden: it gets none of the room.
    TGridTrackDescriptor hidden;
    // The hidden track lies between the two used columns. Those take 2 x 20 = 40 of 100 and get 30
    // more each: the first ends at 50, the hidden one adds nothing, and the third also starts at
    // 50.
    hidden.track = 3;
    hidden.flags = kGridTrackHidden;
    grid.layout->SetDescriptors({}, {hidden});
    grid.Exactly(100, 20);
    EXPECT_EQ(TableFrameOf(grid.views[0]), TR(0, 0, 20, 10));
    EXPECT_EQ(TableFrameOf(grid.views[1]), TR(0, 10, 20, 20))
        << TableShow(TableFrameOf(grid.views[1]));
    // Columns 1 and 3 share the 60 units of room; column 2 stays empty and narrow.
    EXPECT_EQ(TableFrameOf(grid.views[2]), TR(50, 10, 70, 20))
        << TableShow(TableFrameOf(grid.views[2]));
}

// Keeps the sizes a measuring interface reports.
class TKeptResults final : public Sorvex::ILayoutResults {
public:
    // The object lives on the test's stack and is not counted: AddRef and Release answer a
    // constant and delete nothing.
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    // The minimal size lands in desired and the maximal size in preferred, so read those two
    // members by their setters.
    void SetMinimalSize(const Sorvex::TLayoutPoint& size) override { desired = size; }
    void SetMaximalSize(const Sorvex::TLayoutPoint& size) override { preferred = size; }
    void SetBaseline(float) override {}
    void SetRectA(const Sorvex::TLayoutFrame&) override {}
    void SetRectB(const Sorvex::TLayoutFrame&) override {}
    void SetUserValue(uint32_t) override {}
    void SetExtraA(float, float, float, float) override {}
    void SetExtraB(float, float, float, float) override {}
    void MarkComputed(int32_t) override {}
    void SetExtraC(int32_t, int32_t, int32_t) override {}
    int8_t GetAxisValue(int32_t) override { return 0; }
    void SetLayoutData(IVLUnknown*) override {}
    IVLUnknown* AcquireLayoutData(const TGUID&) override { return nullptr; }
    // The start value -1 matches none of the expected sizes, so a setter that was not called shows
    // in the comparison.
    Sorvex::TLayoutPoint desired{-1, -1}, preferred{-1, -1};
};

TEST_F(GridLayoutTest, AnAtMostContainerSmallerThanTheCellsKeepsTheCellsSizes) {
    TGrid2 grid(NewGrid(2));
    for (int i = 0; i < 2; ++i)
        grid.Add(20, 10);
    TempRef<Sorvex::IComplexLayoutable> measuring(static_cast<Sorvex::IComplexLayoutable*>(
        grid.container->AcquireInterface(Sorvex::IID_IComplexLayoutable)));
    ASSERT_TRUE(measuring);
    TLayouter layouter;
    TempRef<Sorvex::XLayoutSession> session(new Sorvex::XLayoutSession(&layouter));
    // The session ties the layouter to the root view, and CalcDesires depends on it, as the last
    // check shows.
    session->SetRoot(grid.container->UnknownInterface());
    TKeptResults results;
    // At most 25 is offered, but two columns of 20 need 40: the limit does not shrink the cells,
    // and 40 by 10 is reported.
    measuring->CalcDesires(Sorvex::kLayoutAtMost, 25, Sorvex::kLayoutFree, 0, 0, nullptr, false,
                           session.Get(), &results);
    EXPECT_FLOAT_EQ(results.desired.x, 40);
    EXPECT_FLOAT_EQ(results.desired.y, 10);
    // An exact width is reported as given, 70 where the cells need 40, and is read from the
    // maximal size.
    measuring->CalcDesires(Sorvex::kLayoutExactly, 70, Sorvex::kLayoutFree, 0, 0, nullptr, true,
                           session.Get(), &results);
    EXPECT_FLOAT_EQ(results.preferred.x, 70);
    // Without a session nothing can be measured.
    EXPECT_THROW(
        {
            try {
                // A null session must raise a CException. The macro checks the thrown type and
                // would leave a thrown pointer's object unreleased, so the handler releases it and
                // throws an int instead. If nothing is thrown, the check fails.
                measuring->CalcDesires(Sorvex::kLayoutFree, 0, Sorvex::kLayoutFree, 0, 0, nullptr,
                                       false, nullptr, &results);
            } catch (CException* x) {
                x->Release();
                throw 1;
            }
        },
        int);
}

TEST_F(GridLayoutTest, TheConstructorReadsItsRecordsAndMaskedMeasures) {
    // This is one cell entry: 28 fixed bytes, then a 2 and two more bytes, 31 in all. The test
    // expects exactly one cell from them.
    std::vector<uint8_t> cellBytes(28, 0);
    cellBytes[4] = 1;    // column 1
    cellBytes[5] = 0xFF; // automatic row
    cellBytes[6] = 2;    // two columns wide
    cellBytes[7] = 1;
    cellBytes[8] = 0x21;
    // Two signed four-bit values share this byte: 0x1 is +1 and 0xF is -1.
    cellBytes[11] = 0x1F;  // priorities +1 across, -1 down
    // The inset is a little-endian 16.16 number in bytes 12 to 15; a 3 in its third byte makes
    // 0x00030000, which is 3.0.
    cellBytes[12 + 2] = 3; // left inset 3.0
    cellBytes.push_back(2);
    cellBytes.push_back(0xAA);
    cellBytes.push_back(0xBB);
    TValue cellValue(0x1C3941, cellBytes.data(), static_cast<int16_t>(cellBytes.size()), false);
    std::vector<uint8_t> trackBytes{3, 0x09, 0, 0, 0, 0, 0, 0, 0};
    TValue trackValue(0x1C3940, trackBytes.data(), static_cast<int16_t>(trackBytes.size()), false);
    TRecord record;
    const auto put = [&](uint32_t tag, uint32_t type, int32_t v) {
        TValue value(type, static_cast<uintptr_t>(static_cast<uint32_t>(v)));
        record.AddElement(tag, &value, true);
    };
    put(0x1C38AA, kTypeInt8, 7);
    put(0x1C3847, kTypeUInt8, 0x02);
    put(0x1C3A3A, kTypeFixed, TU(5));
    put(0x1C399A, kTypeFixed, TU(9)); // not in the mask
    // The wrap count 3 is an argument, while the distribution comes from the record. The mask
    // 0x2000 admits the column gap but not the margin, so leftMargin stays 0.
    TempRef<CGridLayout> layout(new CGridLayout(nullptr, 0, 3, nullptr, 0x2000, nullptr,
                                                &trackValue, &cellValue, &record, nullptr));
    const TGridSettings& s = layout->Settings();
    EXPECT_EQ(s.wrapCount, 3);
    EXPECT_EQ(s.columnDistribution, 7);
    EXPECT_EQ(s.rowDistribution, 1);
    EXPECT_EQ(s.columnAlignment, 0x12);
    EXPECT_FLOAT_EQ(s.columnGap, 5);
    EXPECT_FLOAT_EQ(s.leftMargin, 0);
    ASSERT_EQ(layout->Cells().size(), 1u);
    const TGridCellEntry& c = layout->Cells()[0];
    EXPECT_EQ(c.column, 1);
    EXPECT_EQ(c.row, -1);
    EXPECT_EQ(c.columnSpan, 2);
    EXPECT_EQ(c.alignX, 0x21);
    EXPECT_EQ(c.priorityX, 1);
    EXPECT_EQ(c.priorityY, -1);
    EXPECT_FLOAT_EQ(c.insets[0], 3);
}

// ---- made by a template ----

void TableOneToOne(Sorvex::TPoint<int32_t>* factors) {
    *factors = {0x10000, 0x10000};
}

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, which keeps all 32 bits little-endian: 0x66040 becomes 40 60 06 00.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}
// A record is its format, a 16-bit length and that many bytes. The length field limits the body to
// 65535 bytes.
void PutRecord(std::vector<uint8_t>& t, uint32_t format, const std::vector<uint8_t>& rest) {
    Put32(t, format);
    Put16(t, static_cast<uint16_t>(rest.size()));
    t.insert(t.end(), rest.begin(), rest.end());
}

class TableTemplateTest : public KernelTest {
protected:
    // The kernel starts first. The global point scale is saved and replaced before the templates
    // are made, so a size converted from then on uses 1.0 on both axes.
    void SetUp() override {
        KernelTest::SetUp();
        previousScale = gUIPointToPixel;
        gUIPointToPixel = &TableOneToOne;
        templates = std::make_unique<TProgramTemplates>();
    }
    // Undoes SetUp in reverse. The scale is global, so without restoring it later tests in the
    // same process would use this one.
    void TearDown() override {
        templates.reset();
        gUIPointToPixel = previousScale;
        KernelTest::TearDown();
    }
    // Held by pointer so that TearDown can destroy it before the scale is restored and the kernel
    // ends; a plain member would live as long as the fixture.
    std::unique_ptr<TProgramTemplates> templates;
    TUIPointToPixelHook previousScale = nullptr;
};

TEST_F(TableTemplateTest, ADialogTemplateArrangesItsControlsInATable) {
    std::vector<uint8_t> t;
    std::vector<uint8_t> window;
    Put16(window, 0);
    Put32(window, 0x1100);
    Put16(window, 1);
    for (int16_t x : {0, 0, 200, 100})
        Put16(window, static_cast<uint16_t>(x));
    PutRecord(t, 0x66040, window);
    for (uint32_t tag : {0x1101u, 0x1102u, 0x1103u}) {
        std::vector<uint8_t> bar;
        Put16(bar, 0);
        Put32(bar, tag);
        // The three controls are written with the same rectangle, so their different positions
        // must come from the layout.
        for (int16_t x : {0, 0, 40, 10})
            Put16(bar, static_cast<uint16_t>(x));
        PutRecord(t, 0xFE040, bar);
    }
    // Three columns, derived rows; a column gap of 6 and a left margin of 4 points.
    std::vector<uint8_t> table;
    Put16(table, 0x0020 | 0x0040);
    table.push_back(3);
    table.push_back(0);
    Put16(table, 0x0020 | 0x0040);
    // Gap and margin are plain 16-bit points here, while the grid template below stores its gap as
    // a 32-bit fixed-point number.
    Put16(table, 6);
    Put16(table, 4);
    PutRecord(t, 0x7F040, table);
    // A 0 where the next record's format would stand closes the template.
    Put32(t, 0);
    // The stream is given the item's address; the item is declared first and so is destroyed after
    // the stream.
    RItem item = MemoryItemOf(t.data(), t.size());
    TempRef<TStream> stream(new TItemStream(&item));
    TempRef<CView> dialog(CView::CreateFromStream(stream.Get(), TResSpec{}, nullptr));
    ASSERT_NE(dialog.Get(), nullptr);
    EXPECT_TRUE(dialog->DoesLayout());
    TLayouter layouter;
    TLayoutPB pb;
    pb.kindX = pb.kindY = kLayoutPBFixed;
    pb.desired = {TU(200), TU(100)};
    layouter.Layout(dialog.Get(), &pb, kLayoutNoInvalidate);
    for (uint32_t k = 0; k < 3; ++k) {
        CView* bar = dialog->FindSubViewWithTag(0x1101 + k, nullptr, 0);
        ASSERT_NE(bar, nullptr);
        // A column is 40 wide and followed by a gap of 6, after the margin of 4, so the controls
        // start at 4, 50 and 96.
        EXPECT_EQ(TableFrameOf(bar).left, TU(4 + 46 * static_cast<int32_t>(k)))
            << k << " at " << TableShow(TableFrameOf(bar));
    }
    dialog->SetLayout(nullptr);
}

TEST_F(TableTemplateTest, ADialogTemplateArrangesItsControlsInAGrid) {
    std::vector<uint8_t> t;
    std::vector<uint8_t> window;
    Put16(window, 0);
    Put32(window, 0x1100);
    Put16(window, 1);
    for (int16_t x : {0, 0, 200, 100})
        Put16(window, static_cast<uint16_t>(x));
    PutRecord(t, 0x66040, window);
    for (uint32_t tag : {0x1101u, 0x1102u, 0x1103u}) {
        std::vector<uint8_t> bar;
        Put16(bar, 0);
        Put32(bar, tag);
        for (int16_t x : {0, 0, 40, 10})
            Put16(bar, static_cast<uint16_t>(x));
        PutRecord(t, 0xFE040, bar);
    }
    // Two columns, the trailing margins take the room; a column gap of 6 points.
    std::vector<uint8_t> grid;
    Put16(grid, 0x0008 | 0x0010 | 0x4000); // distributions and the column gap
    grid.push_back(0);                     // the byte kept
    grid.push_back(2);                     // wrap count
    Put16(grid, 0x2000);
    grid.push_back(7); // rows: the trailing margin
    grid.push_back(7); // columns: the trailing margin
    Put32(grid, static_cast<uint32_t>(TU(6)));
    PutRecord(t, 0x1C3840, grid);
    Put32(t, 0);
    RItem item = MemoryItemOf(t.data(), t.size());
    TempRef<TStream> stream(new TItemStream(&item));
    TempRef<CView> dialog(CView::CreateFromStream(stream.Get(), TResSpec{}, nullptr));
    ASSERT_NE(dialog.Get(), nullptr);
    EXPECT_TRUE(dialog->DoesLayout());
    TLayouter layouter;
    TLayoutPB pb;
    pb.kindX = pb.kindY = kLayoutPBFixed;
    pb.desired = {TU(200), TU(100)};
    layouter.Layout(dialog.Get(), &pb, kLayoutNoInvalidate);
    // The second column starts at 40 + 6 = 46 and ends at 86; the other 114 units of the width go
    // to the trailing margin. The wrap count of 2 sends the third control to the second row, at y
    // = 10.
    const TRect expected[] = {TR(0, 0, 40, 10), TR(46, 0, 86, 10), TR(0, 10, 40, 20)};
    for (uint32_t k = 0; k < 3; ++k) {
        CView* bar = dialog->FindSubViewWithTag(0x1101 + k, nullptr, 0);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(TableFrameOf(bar).left, expected[k].left)
            << k << " at " << TableShow(TableFrameOf(bar));
        EXPECT_EQ(TableFrameOf(bar).top, expected[k].top)
            << k << " at " << TableShow(TableFrameOf(bar));
    }
    dialog->SetLayout(nullptr);
}

} // namespace
