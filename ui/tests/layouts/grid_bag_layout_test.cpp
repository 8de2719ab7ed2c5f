// Grid-bag and growable palette layouts: placement, weights, insets, fill and anchor, the
// re-measuring of views whose height hangs on their width, and layouts made by templates.
#include "ui/layouts/grid_bag_layout.h"
#include "ui/layouts/growable_palette_layout.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/item_stream.h"
#include "core/templates/ui_point_scale.h"
#include "core/tests/kernel_fixture.h"
#include "ui/tests/layouts/memory_item.h"
#include "ui/tests/views/windows/program_templates.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One unit is 0x10000, so U(10) is 655360. The product is taken in 32-bit int, so the argument has
// to stay within -32768 to 32767.
constexpr Fixed U(int32_t units) {
    return units * 0x10000;
}

TRect FrameOf(CView* v) {
    return {v->Location().x, v->Location().y, v->Location().x + v->Size().x,
            v->Location().y + v->Size().y};
}

std::string Show(const TRect& r) {
    return "(" + std::to_string(r.left / 65536.0) + ", " + std::to_string(r.top / 65536.0) + ", " +
           std::to_string(r.right / 65536.0) + ", " + std::to_string(r.bottom / 65536.0) + ")";
}

// Sets the two kinds and the wanted size and leaves the other fields as TLayoutPB initializes
// them. A test that needs a maximum, a query or a layouter sets that field on the returned copy.
TLayoutPB Request(uint8_t kindX, Fixed w, uint8_t kindY, Fixed h) {
    TLayoutPB pb;
    pb.kindX = kindX;
    pb.kindY = kindY;
    pb.desired = {w, h};
    return pb;
}

// A view whose height hangs on its width: it covers `area` square units, and says so with the
// result flag 0x10.
class CAreaView : public CContainer {
public:
    explicit CAreaView(int32_t area) : area(area) {
        SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true);
        SetSizeDirect({U(10), U(10)});
    }
    // A fixed width is taken as given. For any other kind the view answers 10 units, or the
    // maximum width where that lies between 0 and 10. The height then follows from the area: 1000
    // square units at a width of 50 give 20.
    void DesiredSizeSelf(TLayoutPB* pb) override {
        Fixed width = pb->desired.x;
        if (pb->kindX != kLayoutPBFixed)
            width = pb->max.x > 0 && pb->max.x < U(10) ? pb->max.x : U(10);
        // A fixed request may carry a width of zero, and the next statement divides by it.
        if (width <= 0) width = U(10);
        // The shift by 32 holds two factors of 65536: one turns the area into a Fixed, the other
        // makes up for dividing by a width that is itself Fixed. With area 1000 and width U(50)
        // this is 1000 * 2^32 / 3276800 = 1310720, which is U(20). The 64-bit type is needed
        // because the shifted area does not fit in 32 bits.
        pb->desired = {width, static_cast<Fixed>((int64_t{area} << 32) / width)};
        pb->flags |= 0x10;
    }

private:
    int32_t area;
};

// A container whose sub-views answer their own sizes.
struct TGrid {
    // Holds one reference to the container for the life of the grid. The tests declare their
    // layout after the grid, so the layout, whose entries point at these views, is destroyed
    // first.
    TGrid() {
        container = new CContainer;
        container->SetSizeDirect({U(200), U(200)});
    }
    ~TGrid() {
        container->RemoveAllSubViews(true);
        container->Release();
    }
    CView* Add(int32_t w, int32_t h) {
        auto* v = new CContainer;
        v->SetSizeDirect({U(w), U(h)});
        return Enter(v);
    }
    // Gives up the creating reference once the container has the view, so the container keeps it
    // alive. The returned pointer is borrowed and must not be used after the grid is gone.
    CView* Enter(CView* v) {
        container->AddSubView(v, nullptr, 0);
        v->Release();
        return v;
    }
    // Runs one complete pass: start the layouter, let the layout work on the container, finish.
    // The request is taken by value, so the constant requests of the case table stay as they are,
    // and the changed copy is returned as the answer. Frames are to be compared after this
    // returns, not in between.
    TLayoutPB Pass(CLayout* layout, TLayoutPB pb) {
        TLayouter layouter;
        layouter.StartLayout(container);
        pb.layouter = &layouter;
        layout->LayoutSelf(container, &pb);
        layouter.FinishLayout(true, 0);
        // The layouter lives on this function's stack, so the returned copy must not keep a
        // pointer to it.
        pb.layouter = nullptr;
        return pb;
    }
    CContainer* container;
};

// A column and row of -1 place the view relative to the ones before it; numbers from 0 name a
// cell. Weights, insets, anchor and flags keep the initial values of the entry, so cases that
// depend on them set them through the helpers below.
TGridBagEntry Cell(int8_t column, int8_t row, int8_t columnSpan = 1, int8_t rowSpan = 1) {
    TGridBagEntry e;
    e.column = column;
    e.row = row;
    e.columnSpan = columnSpan;
    e.rowSpan = rowSpan;
    return e;
}

// One grid of views, entries (view index, -1 for the default entry) and a request, and where
// each view ends up.
struct TGridCase {
    // The views do not exist while the table is built, so an entry refers to its view by an index
    // into the sizes, and the test loop puts in the pointer. Frames must hold one rectangle for
    // each size, because the loop indexes both alike.
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    std::vector<std::pair<int, TGridBagEntry>> entries; // view index; -1: the default entry
    int8_t wrap;
    TLayoutPB request;
    std::vector<TRect> frames;
    TPoint answer;
};

// Works on a copy, so the helpers can be nested. Weights divide the room left over the natural
// sizes: two columns of 10 in a width of 28 leave 8 units, and weights 100 and 300 split them into
// 2 and 6, which makes the columns 12 and 16 wide.
TGridBagEntry Weighted(TGridBagEntry e, int16_t wx, int16_t wy, uint8_t flags = 0) {
    e.weightX = wx;
    e.weightY = wy;
    e.flags = flags;
    return e;
}
// The flags are replaced, not added to, so in a nested call the outermost helper decides them.
// Insets and padding both add to the cell: 2 + 10 + 4 + 6 = 22 wide and 3 + 10 + 5 + 8 = 26 high.
// With horizontal filling in a cell of 40 the view gets 40 - 2 - 4 - 6 = 28, from 2 to 30, so the
// padding is not handed to the view.
TGridBagEntry Inset(TGridBagEntry e, int16_t l, int16_t t, int16_t r, int16_t b, int16_t px,
                    int16_t py, uint8_t flags = 0) {
    e.leftInset = l;
    e.topInset = t;
    e.rightInset = r;
    e.bottomInset = b;
    e.padX = px;
    e.padY = py;
    e.flags = flags;
    return e;
}
// The weights matter here: they let the single cell grow to the whole requested area. Without them
// the cell would stay as small as the view, and no anchor could make a difference.
TGridBagEntry Anchored(uint8_t anchor) {
    TGridBagEntry e = Weighted(Cell(0, 0), 100, 100);
    e.anchor = anchor;
    return e;
}

// Asks for a preferred size of zero. That is below what the views need, and a preferred size
// shrinks no column, so the grid answers with its natural size.
const TLayoutPB kNatural = Request(kLayoutPBPreferred, 0, kLayoutPBPreferred, 0);
TRect R(int32_t l, int32_t t, int32_t r, int32_t b) {
    return {U(l), U(t), U(r), U(b)};
}

using GridBagLayoutTest = KernelTest;

TEST_F(GridBagLayoutTest, ConstraintsPlaceAndSizeTheViews) {
    // Weights of zero keep leftover room out of the columns and rows, so the frames show the
    // natural cell sizes.
    const TGridBagEntry relative = Weighted(Cell(-1, -1), 0, 0);
    // Where a spanning view needs more than its cells offer, the last cell takes the difference.
    // The view 30 wide lies over two columns of 10, so the second becomes 20 wide, and the view
    // centred in it starts at 10 + 5 = 15. The view 30 high over two rows does the same downwards.
    // An exact width of 40 around 20 units of unweighted columns leaves 10 on each side.
    const TGridCase cases[] = {
        {"three relative views wrap after two columns",
         {{10, 10}, {10, 10}, {10, 10}},
         {{-1, relative}},
         2,
         kNatural,
         {R(0, 0, 10, 10), R(10, 0, 20, 10), R(0, 10, 10, 20)},
         {U(20), U(20)}},
        {"with wrap count 0 every view starts a row",
         {{10, 10}, {10, 10}, {10, 10}},
         {{-1, relative}},
         0,
         kNatural,
         {R(0, 0, 10, 10), R(0, 10, 10, 20), R(0, 20, 10, 30)},
         {U(10), U(30)}},
        {"a column span of 0 ends the row and reaches its end",
         {{30, 10}, {10, 10}, {10, 10}},
         {{-1, relative}, {0, Weighted(Cell(-1, -1, 0, 1), 0, 0)}},
         10,
         kNatural,
         {R(0, 0, 30, 10), R(0, 10, 10, 20), R(15, 10, 25, 20)},
         {U(30), U(20)}},
        {"explicit cells and a row span",
         {{10, 30}, {10, 10}, {10, 10}},
         {{0, Weighted(Cell(0, 0, 1, 2), 0, 0)},
          {1, Weighted(Cell(1, 0), 0, 0)},
          {2, Weighted(Cell(1, 1), 0, 0)}},
         10,
         kNatural,
         {R(0, 0, 10, 30), R(10, 0, 20, 10), R(10, 15, 20, 25)},
         {U(20), U(30)}},
        {"weights 100 and 300 share 8 units as 2 and 6",
         {{10, 10}, {10, 10}},
         {{0, Weighted(Cell(0, 0), 100, 0, kGridBagFillX)},
          {1, Weighted(Cell(1, 0), 300, 0, kGridBagFillX)}},
         10,
         Request(kLayoutPBFixed, U(28), kLayoutPBFixed, U(10)),
         {R(0, 0, 12, 10), R(12, 0, 28, 10)},
         {U(28), U(10)}},
        {"without weights an exact grid is centred",
         {{10, 10}, {10, 10}},
         {{-1, relative}},
         10,
         Request(kLayoutPBFixed, U(40), kLayoutPBFixed, U(10)),
         {R(10, 0, 20, 10), R(20, 0, 30, 10)},
         {U(40), U(10)}},
        {"without weights a preferred grid keeps its size",
         {{10, 10}, {10, 10}},
         {{-1, relative}},
         10,
         Request(kLayoutPBPreferred, U(40), kLayoutPBPreferred, U(10)),
         {R(0, 0, 10, 10), R(10, 0, 20, 10)},
         {U(20), U(10)}},
        {"a preferred size below the minimum shrinks no column",
         {{10, 10}, {10, 10}},
         {{-1, Weighted(Cell(-1, -1), 100, 100)}},
         10,
         Request(kLayoutPBPreferred, U(12), kLayoutPBPreferred, U(5)),
         {R(0, 0, 10, 10), R(10, 0, 20, 10)},
         {U(20), U(10)}},
        {"insets and padding widen the cell, the view keeps its size",
         {{10, 10}},
         {{0, Inset(Cell(0, 0), 2, 3, 4, 5, 6, 8)}},
         10,
         kNatural,
         {R(2, 3, 12, 13)},
         {U(22), U(26)}},
        {"filling takes the cell within the insets",
         {{10, 10}},
         {{0, Inset(Weighted(Cell(0, 0), 100, 0), 2, 3, 4, 5, 6, 8, kGridBagFillX)}},
         10,
         Request(kLayoutPBFixed, U(40), kLayoutPBPreferred, 0),
         {R(2, 3, 30, 13)},
         {U(40), U(26)}},
    };
    for (const TGridCase& c : cases) {
        TGrid grid;
        std::vector<CView*> views;
        for (const auto& [w, h] : c.sizes)
            views.push_back(grid.Add(w, h));
        TempRef<CGridBagLayout> layout(
            new CGridBagLayout(nullptr, c.wrap, nullptr, 0, nullptr, nullptr, nullptr));
        std::vector<TGridBagEntry> entries;
        for (const auto& [index, entry] : c.entries) {
            // A negative index marks the entry that serves the views without one of their own. It
            // goes to the layout directly and must not reach the indexing below.
            if (index < 0) {
                layout->SetDefaultEntry(entry);
                continue;
            }
            entries.push_back(entry);
            // The pointer is set on the copy in the vector, since the table's entry is constant.
            entries.back().view = views[static_cast<size_t>(index)];
        }
        layout->SetEntries(entries);
        const TLayoutPB answer = grid.Pass(layout.Get(), c.request);
        // Views are compared in the order they were added, which is also the order in which
        // relative entries place them.
        for (size_t i = 0; i < views.size(); ++i)
            EXPECT_EQ(FrameOf(views[i]), c.frames[i])
                << c.name << ": view " << i << " at " << Show(FrameOf(views[i]));
        EXPECT_EQ(answer.desired, c.answer) << c.name;
    }
}

TEST_F(GridBagLayoutTest, TheAnchorPlacesAViewInTheRoomOfItsCell) {
    // A view of 10 in a cell of 30 leaves 20 units in each direction, so a coordinate is 0, 10 or
    // 20 for the near edge, the middle or the far edge. The last row passes the bare number 9 and
    // expects the top left corner.
    const struct {
        uint8_t anchor;
        int32_t x, y;
    } cases[] = {
        {kGridBagCenter, 10, 10},    {kGridBagTop, 10, 0},          {kGridBagTopRight, 20, 0},
        {kGridBagRight, 20, 10},     {kGridBagBottomRight, 20, 20}, {kGridBagBottom, 10, 20},
        {kGridBagBottomLeft, 0, 20}, {kGridBagLeft, 0, 10},         {9, 0, 0}};
    for (const auto& c : cases) {
        TGrid grid;
        CView* v = grid.Add(10, 10);
        TempRef<CGridBagLayout> layout(
            new CGridBagLayout(nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr));
        TGridBagEntry e = Anchored(c.anchor);
        e.view = v;
        layout->SetEntries({e});
        grid.Pass(layout.Get(), Request(kLayoutPBFixed, U(30), kLayoutPBFixed, U(30)));
        EXPECT_EQ(FrameOf(v), R(c.x, c.y, c.x + 10, c.y + 10)) << "anchor " << int(c.anchor);
    }
}

TEST_F(GridBagLayoutTest, AViewWhoseHeightHangsOnItsWidthIsMeasuredAgainForItsCell) {
    // Both rounds expect the same frames. The second leaves out the entry's flag, so there the
    // view's own result flag has to be enough to have it measured again.
    for (const bool follows : {true, false}) {
        TGrid grid;
        CView* text = grid.Enter(new CAreaView(1000));
        CView* below = grid.Add(10, 10);
        TempRef<CGridBagLayout> layout(
            new CGridBagLayout(nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr));
        // The weight makes the column as wide as the 50 units asked for, and the fill flag passes
        // that width on to the view. Both are needed for the second measurement to differ from the
        // first.
        TGridBagEntry e = Weighted(Cell(0, 0), 100, 0, kGridBagFillX);
        if (follows) e.flags |= kGridBagWidthFollowsCell;
        e.view = text;
        TGridBagEntry f = Weighted(Cell(0, 1), 0, 0);
        f.view = below;
        layout->SetEntries({e, f});
        const TLayoutPB answer =
            grid.Pass(layout.Get(), Request(kLayoutPBFixed, U(50), kLayoutPBPreferred, 0));
        // Measured free it is 10 wide and 100 high; at the cell's 50 it is 20 high, and the
        // grid shrinks to that.
        EXPECT_EQ(FrameOf(text), R(0, 0, 50, 20)) << follows << Show(FrameOf(text));
        // The plain view is centred in the column, (50 - 10) / 2 = 20, and starts where the
        // measured row ends. Had the first height of 100 been kept, it would start at 100 and the
        // grid would answer 110 instead of 30.
        EXPECT_EQ(FrameOf(below), R(20, 20, 30, 30)) << follows << Show(FrameOf(below));
        EXPECT_EQ(answer.desired, TPoint(U(50), U(30))) << follows;
    }
}

TEST_F(GridBagLayoutTest, AMeasuringPassMovesNothing) {
    TGrid grid;
    CView* v = grid.Add(10, 10);
    // A place off the origin, so that a view moved by the pass would show.
    v->SetLocation({U(7), U(7)});
    TempRef<CGridBagLayout> layout(
        new CGridBagLayout(nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr));
    TLayoutPB pb = Request(kLayoutPBFixed, U(40), kLayoutPBFixed, U(40));
    // A query asks for the size alone. The answer still has to be complete, here the exact 40 x 40
    // of the request.
    pb.query = 1;
    const TLayoutPB answer = grid.Pass(layout.Get(), pb);
    EXPECT_EQ(FrameOf(v), R(7, 7, 17, 17));
    EXPECT_EQ(answer.desired, TPoint(U(40), U(40)));
}

TEST_F(GridBagLayoutTest, TheDefaultEntryComesFromTheMaskedRecordScaled) {
    // Without specification the built-in defaults; with one a cleared entry.
    TempRef<CGridBagLayout> plain(
        new CGridBagLayout(nullptr, 3, nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(plain->DefaultEntry().column, -1);
    EXPECT_EQ(plain->DefaultEntry().columnSpan, 1);
    EXPECT_EQ(plain->DefaultEntry().weightX, 100);
    EXPECT_EQ(plain->WrapCount(), 3);
    // Its contents are all zero; passing its address instead of a null pointer is what selects the
    // cleared entry.
    const TResSpec spec{};
    TempRef<CGridBagLayout> cleared(
        new CGridBagLayout(nullptr, 0, &spec, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(cleared->DefaultEntry().column, 0);
    EXPECT_EQ(cleared->DefaultEntry().weightX, 0);

    TRecord defaults;
    const auto put = [&](uint32_t tag, uint32_t type, int32_t v) {
        // The cast through uint32_t keeps a negative number from being sign-extended when
        // uintptr_t is 64 bits wide: -1 would be stored as 0xFFFFFFFF.
        TValue value(type, static_cast<uintptr_t>(static_cast<uint32_t>(v)));
        defaults.AddElement(tag, &value, true);
    };
    put(kElemGridBagColumnSpan, kTypeInt8, 2);
    put(kElemGridBagWeightY, kTypeInt16, 7);
    // This test installs no scale of its own and expects the insets back unchanged. The template
    // test further down doubles the horizontal scale and expects 4 to become 8.
    put(kElemGridBagLeftInset, kTypeInt16, 3);
    put(kElemGridBagTopInset, kTypeInt16, 3);
    put(kElemGridBagFlags, kTypeInt8, kGridBagFillX);
    // The mask takes the column span, the vertical weight, both insets and the flags, not the
    // anchor it does not name; no element for the row span gives 0.
    TempRef<CGridBagLayout> masked(
        new CGridBagLayout(nullptr, 0, &spec, 0x0001 | 0x0002 | 0x0008 | 0x0010 | 0x0020 | 0x0800,
                           nullptr, &defaults, nullptr));
    const TGridBagEntry& e = masked->DefaultEntry();
    EXPECT_EQ(e.columnSpan, 2);
    EXPECT_EQ(e.rowSpan, 0);
    EXPECT_EQ(e.weightY, 7);
    EXPECT_EQ(e.leftInset, 3);
    EXPECT_EQ(e.topInset, 3);
    EXPECT_EQ(e.flags, kGridBagFillX);
}

TEST_F(GridBagLayoutTest, ViewsGetTheLayoutsFromTheConstructorList) {
    struct TCase {
        uint32_t constructor;
        uint32_t madeClass;
    };
    // The tag to construct by and the class tag of the result are the same for the grid bag but
    // differ for the palette layout, so the two are listed separately.
    for (const TCase& c :
         {TCase{kCGridBagLayoutClassTag, kCGridBagLayoutClassTag},
          TCase{kGrowablePaletteLayoutConstructorTag, kCGrowablePaletteLayoutClassTag}}) {
        TempRef<CContainer> view(new CContainer);
        MakeLayoutFromClass(view.Get(), c.constructor, nullptr);
        ASSERT_NE(view->Layout(), nullptr) << std::hex << c.constructor;
        EXPECT_EQ(view->Layout()->ClassTag(), c.madeClass);
        view->SetLayout(nullptr);
    }
    // A layout made only with owner and specification, as a panel makes it, starts cleared.
    TResSpec none{};
    TempRef<CContainer> view(new CContainer);
    MakeLayoutFromClass(view.Get(), kCGridBagLayoutClassTag, &none);
    ASSERT_NE(view->Layout(), nullptr);
    // The cast relies on the tag giving a grid bag layout, which the first round of the loop above
    // has checked.
    const auto* layout = static_cast<CGridBagLayout*>(view->Layout());
    EXPECT_EQ(layout->DefaultEntry().weightX, 0);
    EXPECT_TRUE(layout->Entries().empty());
    view->SetLayout(nullptr);
}

// ---- growable palette ----

// Keeps what it was asked and answers a size of its own.
class CContentView : public CContainer {
public:
    CContentView(Fixed w, Fixed h) : w(w), h(h) {
        SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true);
    }
    // The request is copied before the answer overwrites it, so a test can see what the layout
    // passed down. The copy also holds the layouter pointer, which is stale once the pass is over;
    // read the sizes from it, not that pointer.
    void DesiredSizeSelf(TLayoutPB* pb) override {
        asked = *pb;
        pb->desired = {w, h};
        // A result flag of its own, so that a test can see whether the layout hands the content's
        // flags on to its caller.
        pb->flags |= 0x20;
    }
    TLayoutPB asked;
    Fixed w, h;
};

class CGrowBoxWindow final : public CWindow {
public:
    CGrowBoxWindow() : CWindow(nullptr, 80) {}
    // A fixed size keeps the expected numbers independent of the real grow box.
    int32_t GrowIconSize() override { return 15; }
};

using GrowablePaletteLayoutTest = KernelTest;

TEST_F(GrowablePaletteLayoutTest, TheContentFillsThePaletteAboveTheGrowBox) {
    // The plain container has no grow box and reserves nothing. In the window 15 units go: the
    // content is asked for 200 - 15 = 185 with a maximum of 385, answers 80, and the palette
    // reports 80 + 15 = 95. The width is not reduced.
    for (const bool window : {false, true}) {
        TempRef<CView> palette(window ? static_cast<CView*>(new CGrowBoxWindow)
                                      : static_cast<CView*>(new CContainer));
        auto* content = new CContentView(U(120), U(80));
        palette->AddSubView(content, nullptr, 0);
        // From here the palette keeps the content alive, so the pointer is good until the view is
        // removed at the end of the round.
        content->Release();
        TempRef<CGrowablePaletteLayout> layout(new CGrowablePaletteLayout);
        TLayoutPB pb = Request(kLayoutPBPreferred, U(300), kLayoutPBPreferred, U(200));
        pb.max = {U(400), U(400)};
        TLayouter layouter;
        layouter.StartLayout(palette.Get());
        pb.layouter = &layouter;
        layout->LayoutSelf(palette.Get(), &pb);
        layouter.FinishLayout(true, 0);
        const Fixed reserve = window ? U(15) : 0;
        EXPECT_EQ(content->asked.desired.y, U(200) - reserve) << window;
        EXPECT_EQ(content->asked.max.y, U(400) - reserve) << window;
        EXPECT_EQ(pb.desired, TPoint(U(120), U(80) + reserve)) << window;
        // Looks at the high four bits alone, where the content has set 0x20.
        EXPECT_EQ(pb.flags & 0xF0, 0x20);
        EXPECT_EQ(FrameOf(content), R(0, 0, 120, 80)) << window;
        palette->RemoveSubView(content, 0);
    }
}

TEST_F(GrowablePaletteLayoutTest, AContentAskingForNoHeightIsAskedAtLeastOneAndAQueryMovesNothing) {
    TempRef<CContainer> palette(new CContainer);
    auto* content = new CContentView(U(50), U(40));
    palette->AddSubView(content, nullptr, 0);
    content->Release();
    // Location and size both differ from what a real pass would give, the origin and 50 x 40, so
    // either change would be noticed.
    content->SetLocation({U(5), U(5)});
    content->SetSizeDirect({U(10), U(10)});
    TempRef<CGrowablePaletteLayout> layout(new CGrowablePaletteLayout);
    TLayoutPB pb = Request(kLayoutPBPreferred, 0, kLayoutPBPreferred, 0);
    pb.query = 1;
    layout->LayoutSelf(palette.Get(), &pb);
    // The request was 0 high, and the content still sees one whole unit, not zero.
    EXPECT_EQ(content->asked.desired.y, U(1));
    EXPECT_EQ(pb.desired, TPoint(U(50), U(40)));
    EXPECT_EQ(FrameOf(content), R(5, 5, 15, 15));
    // Without content nothing happens.
    TempRef<CContainer> empty(new CContainer);
    TLayoutPB none = Request(kLayoutPBFixed, U(7), kLayoutPBFixed, U(7));
    layout->LayoutSelf(empty.Get(), &none);
    EXPECT_EQ(none.desired, TPoint(U(7), U(7)));
    palette->RemoveAllSubViews(true);
}

// ---- made by templates ----

void OneToOne(Sorvex::TPoint<int32_t>* factors) {
    *factors = {0x10000, 0x10000};
}

// A template written record by record, little-endian as the resource compiler writes it.
class TTemplate {
public:
    // A record is a 32-bit format, a 16-bit byte count and the bytes themselves. The count is cut
    // to 16 bits, so the contents must stay below 65536 bytes. Returning the object lets calls be
    // chained.
    TTemplate& Record(uint32_t format, const std::vector<uint8_t>& rest) {
        Put32(format);
        Put16(static_cast<uint16_t>(rest.size()));
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        return *this;
    }
    // A format of zero closes the template. It is appended to the stored bytes, so a builder is to
    // be ended once.
    std::vector<uint8_t> End() {
        Put32(0);
        return bytes;
    }
    static void Add16(std::vector<uint8_t>& b, uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    // The low half goes first, and each half writes its low byte first: 0x66040 becomes 40 60 06
    // 00.
    static void Add32(std::vector<uint8_t>& b, uint32_t v) {
        Add16(b, static_cast<uint16_t>(v));
        Add16(b, static_cast<uint16_t>(v >> 16));
    }
    // Lays out 14 bytes: the mask in 2, the tag in 4 and four edges of 2 each. The window record
    // of the dialog reuses the first 6 of them.
    static std::vector<uint8_t> Frame(uint16_t mask, uint32_t tag, int16_t l, int16_t t, int16_t r,
                                      int16_t b) {
        std::vector<uint8_t> v;
        Add16(v, mask);
        Add32(v, tag);
        for (int16_t x : {l, t, r, b})
            Add16(v, static_cast<uint16_t>(x));
        return v;
    }

private:
    void Put16(uint16_t v) { Add16(bytes, v); }
    void Put32(uint32_t v) { Add32(bytes, v); }
    std::vector<uint8_t> bytes;
};

// Builds 26 bytes: the view's number, four single-byte cell fields, the horizontal weight, seven
// 16-bit fields left at zero, the anchor and the flags. The order has to match what the layout
// reads, as nothing in the data names the fields.
std::vector<uint8_t> StoredEntry(uint32_t view, int8_t column, int8_t row, int8_t columnSpan,
                                 int8_t rowSpan, int16_t weightX, uint8_t flags) {
    std::vector<uint8_t> e;
    TTemplate::Add32(e, view);
    for (int8_t v : {column, row, columnSpan, rowSpan})
        e.push_back(static_cast<uint8_t>(v));
    TTemplate::Add16(e, static_cast<uint16_t>(weightX));
    for (int i = 0; i < 7; ++i)
        TTemplate::Add16(e, 0);
    e.push_back(kGridBagCenter);
    e.push_back(flags);
    return e;
}

class LayoutTemplateTest : public KernelTest {
protected:
    // The previous hook is saved before it is replaced, and the templates are made with the
    // one-to-one scale already in force. TearDown undoes these steps in reverse order.
    void SetUp() override {
        KernelTest::SetUp();
        previousScale = gUIPointToPixel;
        gUIPointToPixel = &OneToOne;
        templates = std::make_unique<TProgramTemplates>();
    }
    void TearDown() override {
        templates.reset();
        gUIPointToPixel = previousScale;
        KernelTest::TearDown();
    }
    // The item is declared before the stream that is given its address, so it outlives the stream.
    // The caller takes over the reference to the view, which may be null; the tests check that
    // before going on.
    static CView* Make(const std::vector<uint8_t>& bytes) {
        RItem item = MemoryItemOf(bytes.data(), bytes.size());
        TempRef<TStream> stream(new TItemStream(&item));
        return CView::CreateFromStream(stream.Get(), TResSpec{}, nullptr);
    }
    // A window of 200 x 100 with three progress bars of 40 x 10 and the layout record.
    static std::vector<uint8_t> Dialog(uint32_t layoutFormat, const std::vector<uint8_t>& layout) {
        TTemplate t;
        std::vector<uint8_t> window = TTemplate::Frame(0, 0x1100, 0, 0, 0, 0);
        window.erase(window.begin() + 6, window.end()); // mask, tag
        TTemplate::Add16(window, 1);                    // kind
        for (int16_t x : {0, 0, 200, 100})
            TTemplate::Add16(window, static_cast<uint16_t>(x));
        t.Record(0x66040, window);
        for (uint32_t tag : {0x1101u, 0x1102u, 0x1103u})
            t.Record(0xFE040, TTemplate::Frame(0, tag, 0, 0, 40, 10));
        // The layout record follows the bars, since its entries refer to views by their number in
        // the template.
        t.Record(layoutFormat, layout);
        return t.End();
    }
    // Uses the view's own layout, so a test must have checked that there is one. The answered size
    // comes back as a rectangle at the origin.
    static TRect Pass(CView* view) {
        TLayouter layouter;
        layouter.StartLayout(view);
        TLayoutPB pb = Request(kLayoutPBFixed, U(200), kLayoutPBFixed, U(100));
        pb.layouter = &layouter;
        view->Layout()->LayoutSelf(view, &pb);
        layouter.FinishLayout(true, 0);
        return {0, 0, pb.desired.x, pb.desired.y};
    }

    std::unique_ptr<TProgramTemplates> templates;
    TUIPointToPixelHook previousScale = nullptr;
};

TEST_F(LayoutTemplateTest, ADialogTemplateArrangesItsControlsInAGridBag) {
    // Wrap after two columns; the default entry's weights share the window.
    std::vector<uint8_t> plain;
    // An empty first word means that neither entries nor default values follow; the wrap count and
    // the mask are still written.
    TTemplate::Add16(plain, 0); // no entries, no default values
    plain.push_back(2);         // wrap count
    TTemplate::Add16(plain, 0); // mask
    TempRef<CView> window(Make(Dialog(0x1B3840, plain)));
    ASSERT_NE(window.Get(), nullptr);
    ASSERT_NE(window->Layout(), nullptr);
    ASSERT_EQ(window->Layout()->ClassTag(), kCGridBagLayoutClassTag);
    Pass(window.Get());
    CView* a = window->FindSubViewWithTag(0x1101, nullptr, 0);
    CView* b = window->FindSubViewWithTag(0x1102, nullptr, 0);
    CView* c = window->FindSubViewWithTag(0x1103, nullptr, 0);
    ASSERT_TRUE(a && b && c);
    // Two columns and two rows hold 80 x 20 of the 200 x 100, and equal weights make each cell 100
    // x 50. A bar of 40 x 10 centred there starts at 30, 20. The second is 100 further right, the
    // third 50 further down.
    EXPECT_EQ(FrameOf(a), R(30, 20, 70, 30)) << Show(FrameOf(a));
    EXPECT_EQ(FrameOf(b), R(130, 20, 170, 30)) << Show(FrameOf(b));
    EXPECT_EQ(FrameOf(c), R(30, 70, 70, 80)) << Show(FrameOf(c));
    window->SetLayout(nullptr);
}

TEST_F(LayoutTemplateTest, StoredEntriesNameTheirViewsByNumberAndDefaultsAreScaled) {
    // The first bar (object 2) fills the whole first row; the others share the second.
    std::vector<uint8_t> entries = StoredEntry(2, -1, -1, 0, 1, 100, kGridBagFillX);
    std::vector<uint8_t> layout;
    TTemplate::Add16(layout, 0x0001 | 0x0020); // the entries and the left inset are given
    layout.push_back(10);                      // wrap count
    TTemplate::Add16(layout, 0x0010);          // the default entry takes its left inset
    // The length of the entries takes a single byte, so they must stay below 256 bytes together;
    // one entry needs 26.
    layout.push_back(static_cast<uint8_t>(entries.size()));
    layout.insert(layout.end(), entries.begin(), entries.end());
    TTemplate::Add16(layout, 4); // left inset of the default entry, in points
    // Doubles the horizontal scale before the second set of templates and the window are made, so
    // the inset of 4 points is read as 8. TearDown puts the earlier hook back. No layout pass
    // follows; the test checks what was read from the template.
    gUIPointToPixel = [](Sorvex::TPoint<int32_t>* f) { *f = {0x20000, 0x10000}; };
    TProgramTemplates scaled;
    TempRef<CView> window(Make(Dialog(0x1B3840, layout)));
    ASSERT_NE(window.Get(), nullptr);
    auto* grid = static_cast<CGridBagLayout*>(window->Layout());
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->Entries().size(), 1u);
    CView* a = window->FindSubViewWithTag(0x1101, nullptr, 0);
    // The number 2 in the stored entry has become a pointer to the first bar, the window itself
    // counting as object 1.
    EXPECT_EQ(grid->Entries()[0].view, a);
    EXPECT_EQ(grid->DefaultEntry().leftInset, 8);
    window->SetLayout(nullptr);
}

TEST_F(LayoutTemplateTest, APaletteTemplateTakesTheGrowablePaletteLayout) {
    TTemplate t;
    std::vector<uint8_t> window;
    TTemplate::Add16(window, 0);
    TTemplate::Add32(window, 0x1100);
    // This window record is written by hand because its kind differs from the one that the dialog
    // helper writes.
    TTemplate::Add16(window, 80);
    for (int16_t x : {0, 0, 200, 100})
        TTemplate::Add16(window, static_cast<uint16_t>(x));
    t.Record(0x66040, window);
    t.Record(0xFE040, TTemplate::Frame(0, 0x1101, 0, 0, 40, 10));
    std::vector<uint8_t> none;
    TTemplate::Add16(none, 0);
    t.Record(0x74010, none);
    TempRef<CView> palette(Make(t.End()));
    ASSERT_NE(palette.Get(), nullptr);
    ASSERT_NE(palette->Layout(), nullptr);
    EXPECT_EQ(palette->Layout()->ClassTag(), kCGrowablePaletteLayoutClassTag);
    const TRect answer = Pass(palette.Get());
    CView* bar = palette->FindSubViewWithTag(0x1101, nullptr, 0);
    EXPECT_EQ(FrameOf(bar).left, 0);
    EXPECT_EQ(FrameOf(bar).top, 0);
    // The window asked for exactly 200, yet the answer is the width the bar ended up with, as the
    // palette takes its size from its content.
    EXPECT_EQ(answer.right, bar->Size().x);
    palette->SetLayout(nullptr);
}

} // namespace
