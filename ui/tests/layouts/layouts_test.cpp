// Custom layouts solved from their constraint resources, the table layouter's arithmetic and
// tile layouts.
#include "ui/layouts/custom_layout.h"
#include "ui/layouts/table_layouter.h"
#include "ui/layouts/tile_layout.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/resource_spec.h"
#include "ui/tests/layouts/memory_item.h"
#include "ui/scrolling/scrollbar.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_wrapper.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"
#include "ui/views/layout/layouter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr Fixed U(int32_t units) {
    return units * 0x10000;
}

using CustomLayoutTest = KernelTest;

// A 'cLa2' resource written constraint by constraint.
class TConstraints {
public:
    // This is the first byte of the resource. Tests whose constraints name an id without an
    // element pass 1; the others leave it 0.
    explicit TConstraints(uint8_t anchors = 0) : anchors(anchors) {}
    // Ties the second element's edge to the first one's: second = first + d, where id 0 is the
    // container. Relation(0, kL, kA, kL, U(10)) puts A's left edge at 10. The arguments pair an id
    // with its edge, but the record holds both edges before both ids, so they are reordered here.
    TConstraints& Relation(uint32_t first, uint8_t firstEdge, uint32_t second, uint8_t secondEdge,
                           Fixed d, uint16_t flags = 0) {
        return Add(flags, firstEdge, secondEdge, first, second, d);
    }
    // A size constraint is the same record with flag 0x8000: the edge bytes carry a mode for each
    // axis, and the second id and the distance stay 0. With 0x80 across, the right edge follows
    // the left one at the view's own width.
    TConstraints& Size(uint32_t element, uint8_t horizontal, uint8_t vertical) {
        return Add(0x8000, horizontal, vertical, element, 0, 0);
    }
    // The count field says `count` constraints (kAsWritten: as many as were written).
    static constexpr int32_t kAsWritten = INT32_MIN;
    // Writes the anchors byte, a zero byte, a little-endian 16-bit count and then the records. A
    // record takes 2 + 1 + 1 + 4 + 4 + 4 = 16 bytes, hence the division by 16. A count given by
    // the caller is stored unchecked, so -1 becomes FF FF and can disagree with the records that
    // follow.
    std::vector<uint8_t> Bytes(int32_t count = kAsWritten) const {
        std::vector<uint8_t> b{anchors, 0};
        const auto n = static_cast<int16_t>(
            count != kAsWritten ? count : static_cast<int32_t>(body.size() / 16));
        b.push_back(static_cast<uint8_t>(n & 0xFF));
        b.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
        b.insert(b.end(), body.begin(), body.end());
        return b;
    }
    // The bytes are in a local vector; MemoryItemOf copies them into the item before the vector
    // goes.
    RItem Item(int32_t count = kAsWritten) const {
        const std::vector<uint8_t> b = Bytes(count);
        return MemoryItemOf(b.data(), b.size());
    }

private:
    TConstraints& Add(uint16_t flags, uint8_t e1, uint8_t e2, uint32_t id1, uint32_t id2, Fixed d) {
        Put16(flags);
        body.push_back(e1);
        body.push_back(e2);
        Put32(id1);
        Put32(id2);
        // A negative distance is written as its two's complement: U(-50) is 0xFFCE0000, stored as
        // 00 00 CE FF.
        Put32(static_cast<uint32_t>(d));
        return *this;
    }
    void Put16(uint16_t v) {
        body.push_back(static_cast<uint8_t>(v & 0xFF));
        body.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Put32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            body.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
    }
    uint8_t anchors;
    std::vector<uint8_t> body;
};

enum : uint8_t { kL = 0, kT = 1, kR = 2, kB = 3 };
constexpr uint32_t kA = 'A', kBView = 'B';

// A container with sub-views of fixed size (each answers its own size).
struct TScene {
    TScene() {
        container = new CContainer;
        container->SetSizeDirect({U(120), U(80)});
    }
    ~TScene() {
        container->RemoveAllSubViews(true);
        container->Release();
    }
    // Takes the four edges and stores them as location and size. After AddSubView the scene gives
    // up its own reference, so the returned pointer is borrowed and valid while the view stays in
    // the container.
    CContainer* Add(uint32_t tag, Fixed l, Fixed t, Fixed r, Fixed b) {
        auto* v = new CContainer;
        v->SetTag(tag);
        v->SetLocation({l, t});
        v->SetSizeDirect({r - l, b - t});
        container->AddSubView(v, nullptr, 0);
        v->Release();
        return v;
    }
    // One pass of the layout under the block; the block as it was answered.
    TLayoutPB Pass(CLayout* layout, TLayoutPB pb) {
        // The block is passed by value: the layout writes its answer into this copy and the test's
        // own block stays as it was. The layouter reaches the layout through the block, so it is
        // set before LayoutSelf runs.
        TLayouter layouter;
        layouter.StartLayout(container);
        pb.layouter = &layouter;
        layout->LayoutSelf(container, &pb);
        layouter.FinishLayout(true, 0);
        return pb;
    }
    CContainer* container;
};

TRect FrameOf(CView* v) {
    return {v->Location().x, v->Location().y, v->Location().x + v->Size().x,
            v->Location().y + v->Size().y};
}

TLayoutPB Exact(Fixed w, Fixed h) {
    TLayoutPB pb;
    pb.kindX = pb.kindY = kLayoutPBFixed;
    pb.desired = {w, h};
    return pb;
}

// A starts 50 wide. The relation gives left = 0 + 10, the size constraint right = 10 + 50 = 60. No
// constraint names a vertical edge, so 5 and 25 remain.
TEST_F(CustomLayoutTest, AnEdgeRelationAndASizePlaceAViewInAnExactContainer) {
    TScene s;
    CView* a = s.Add(kA, 0, U(5), U(50), U(25));
    TempRef<CCustomLayout> layout(new CCustomLayout(
        nullptr, TConstraints().Relation(0, kL, kA, kL, U(10)).Size(kA, 0x80, 0).Item()));
    TLayoutPB pb;
    pb.kindX = kLayoutPBFixed;
    pb.desired = {U(300), 0};
    const TLayoutPB answer = s.Pass(layout.Get(), pb);
    EXPECT_EQ(FrameOf(a), (TRect{U(10), U(5), U(60), U(25)})); // top and bottom as they were
    EXPECT_EQ(answer.desired.x, U(300));
}

// A tree list whose edges lie on its container's (the inventory window's layout) fills the
// container at every size, and arranges its rows and scroll bar in its new size.
TEST_F(CustomLayoutTest, ATreeListOnItsContainersEdgesFollowsItsSize) {
    TScene scene;
    constexpr uint32_t kList = 'L';
    const TRect start(0, 0, U(120), U(80));
    auto* list = new CActaWrapper(nullptr, nullptr, &start, kList, 0, nullptr, {}, 0, 0, 0);
    scene.container->AddSubView(list, nullptr, 0);
    list->Release();
    TConstraints edges;
    // With both edges of an axis tied at distance 0, no size constraint is needed: the width is
    // the difference of the edges.
    for (uint8_t edge : {kL, kT, kR, kB})
        edges.Relation(0, edge, kList, edge, 0);
    TempRef<CCustomLayout> layout(new CCustomLayout(nullptr, edges.Item()));
    for (const auto& [w, h] : {std::pair{U(300), U(360)}, std::pair{U(500), U(640)}}) {
        scene.Pass(layout.Get(), Exact(w, h));
        EXPECT_EQ(FrameOf(list), TRect(0, 0, w, h));
        ASSERT_NE(list->Acta(), nullptr);
        // The scroll bar may be absent. If it exists, the rows end where it starts: a width of 300
        // gives rows of 300 - kActaScrollbarWidth and a bar from there to 300.
        const Fixed bar = list->Scrollbar() ? kActaScrollbarWidth : 0;
        EXPECT_EQ(list->Acta()->Size(), TPoint(w - bar, h)) << "the rows follow the list";
        if (list->Scrollbar()) {
            EXPECT_EQ(FrameOf(list->Scrollbar()), TRect(w - bar, 0, w, h));
        }
    }
}

// A is 40 by 20. Top = 0 + 10 and bottom = 10 + 20 = 30, while left and right stay at 3 and 43
// because the horizontal mode is 0.
TEST_F(CustomLayoutTest, TheVerticalVariantFixesTheTopAndMeasuresTheHeight) {
    TScene s;
    CView* a = s.Add(kA, U(3), 0, U(43), U(20));
    TempRef<CCustomLayout> layout(new CCustomLayout(
        nullptr, TConstraints().Relation(0, kT, kA, kT, U(10)).Size(kA, 0, 0x80).Item()));
    s.Pass(layout.Get(), Exact(U(300), U(300)));
    EXPECT_EQ(FrameOf(a), (TRect{U(3), U(10), U(43), U(30)}));
}

TEST_F(CustomLayoutTest, AnAxisByModeTakesNoPartInAnExactPass) {
    struct TCase {
        uint8_t kindX;
        Fixed right;
    };
    // Exact: the size constraint's horizontal axis is left out, the right edge stays at 50;
    // free: it takes part and the right edge follows the left one by the view's width.
    for (const TCase& c : {TCase{kLayoutPBFixed, U(50)}, TCase{kLayoutPBFree, U(50)}}) {
        TScene s;
        CView* a = s.Add(kA, 0, 0, U(40), U(20));
        // The mode 0xC0 depends on the kind of pass. The left relation holds in both passes, so
        // the right edge shows whether the size constraint took part.
        TempRef<CCustomLayout> layout(new CCustomLayout(
            nullptr, TConstraints().Relation(0, kL, kA, kL, U(10)).Size(kA, 0xC0, 0).Item()));
        TLayoutPB pb;
        pb.kindX = c.kindX;
        pb.desired = {U(300), 0};
        s.Pass(layout.Get(), pb);
        EXPECT_EQ(FrameOf(a).left, U(10)) << int(c.kindX);
        // In the fixed pass the right edge keeps its starting 40, leaving the view 30 wide; in the
        // free pass it is 10 + 40 = 50.
        EXPECT_EQ(FrameOf(a).right, c.kindX == kLayoutPBFixed ? U(40) : c.right) << int(c.kindX);
    }
}

TEST_F(CustomLayoutTest, AnUnknownIdIsAnAnchorThatMovesNothing) {
    TScene s;
    CView* a = s.Add(kA, 0, 0, U(30), U(20));
    constexpr uint32_t kAnchor = 'Z';
    // Z has no view but still carries a position from one relation to the next: Z.left = 0 + 20,
    // A.left = 20 + 5 = 25 and A.right = 25 + 30 = 55.
    TempRef<CCustomLayout> layout(
        new CCustomLayout(nullptr, TConstraints(1)
                                       .Relation(0, kL, kAnchor, kL, U(20))
                                       .Relation(kAnchor, kL, kA, kL, U(5))
                                       .Size(kA, 0x80, 0)
                                       .Item()));
    s.Pass(layout.Get(), Exact(U(300), U(100)));
    EXPECT_EQ(FrameOf(a), (TRect{U(25), 0, U(55), U(20)}));
}

TEST_F(CustomLayoutTest, HiddenAndIgnoredViewsGetNoElement) {
    for (int which = 0; which < 2; ++which) {
        TScene s;
        CView* a = s.Add(kA, 0, 0, U(30), U(20));
        if (which == 0)
            a->SetHidden(true);
        else
            a->SetIgnoreForLayout(true);
        CView* b = s.Add(kBView, U(1), U(1), U(11), U(11));
        // The relation would put A at 40 if it had an element, so an unchanged frame shows that
        // its constraints had no effect. B, which no constraint names, must not move either.
        TempRef<CCustomLayout> layout(new CCustomLayout(
            nullptr, TConstraints(1).Relation(0, kL, kA, kL, U(40)).Size(kA, 0x80, 0).Item()));
        s.Pass(layout.Get(), Exact(U(300), U(100)));
        EXPECT_EQ(FrameOf(a), (TRect{0, 0, U(30), U(20)})) << which;
        EXPECT_EQ(FrameOf(b), (TRect{U(1), U(1), U(11), U(11)})) << which;
    }
}

TEST_F(CustomLayoutTest, ContradictingRelationsStopAfterTwentySweeps) {
    TScene s;
    CView* a = s.Add(kA, 0, 0, U(30), U(20));
    // The two relations feed each other: A.right = container right, then container right = A.right
    // + 10. From 100, the first sweep gives 100 for A and 110 for the container, the second 110
    // and 120. After n sweeps the container stands at 100 + 10n and A one step behind, so the
    // sweep limit is what ends the solving.
    TempRef<CCustomLayout> layout(new CCustomLayout(
        nullptr, TConstraints().Relation(0, kR, kA, kR, 0).Relation(kA, kR, 0, kR, U(10)).Item()));
    TLayoutPB pb;
    pb.kindX = kLayoutPBPreferred;
    pb.desired = {U(100), 0};
    const TLayoutPB answer = s.Pass(layout.Get(), pb);
    EXPECT_EQ(answer.desired.x, U(100 + 10 * kCustomLayoutSweeps));
    EXPECT_EQ(FrameOf(a).right, U(100 + 10 * (kCustomLayoutSweeps - 1)));
}

TEST_F(CustomLayoutTest, ARightEdgePastTheMaximumIsFixedThereAndSolvedAgain) {
    TScene s;
    CView* a = s.Add(kA, 0, 0, U(250), U(20));
    CView* b = s.Add(kBView, 0, U(30), U(30), U(40));
    // Without a limit the container's right edge would be 10 + 250 + 10 = 270 and B would start at
    // 270 - 50 = 220. The maximum holds the edge at 200, and solving again gives B 200 - 50 = 150.
    // A keeps its width of 250 and reaches 260, past the container.
    TempRef<CCustomLayout> layout(
        new CCustomLayout(nullptr, TConstraints()
                                       .Relation(0, kL, kA, kL, U(10))
                                       .Size(kA, 0x80, 0)
                                       .Relation(kA, kR, 0, kR, U(10), 1)
                                       .Relation(0, kR, kBView, kL, U(-50))
                                       .Size(kBView, 0x80, 0)
                                       .Item()));
    TLayoutPB pb;
    pb.max = {U(200), U(500)};
    const TLayoutPB answer = s.Pass(layout.Get(), pb);
    EXPECT_EQ(answer.desired.x, U(200));
    EXPECT_EQ(FrameOf(a), (TRect{U(10), 0, U(260), U(20)}));
    EXPECT_EQ(FrameOf(b), (TRect{U(150), U(30), U(180), U(40)}));
}

TEST_F(CustomLayoutTest, AMeasureOnlyPassAnswersAndMovesNothing) {
    TScene s;
    CView* a = s.Add(kA, 0, U(5), U(50), U(25));
    TempRef<CCustomLayout> layout(new CCustomLayout(
        nullptr, TConstraints().Relation(0, kL, kA, kL, U(10)).Size(kA, 0x80, 0).Item()));
    TLayoutPB pb = Exact(U(300), U(90));
    // The query answers the size as usual, but A stays at 0 to 50 instead of moving to 10 to 60.
    pb.query = 1;
    const TLayoutPB answer = s.Pass(layout.Get(), pb);
    EXPECT_EQ(FrameOf(a), (TRect{0, U(5), U(50), U(25)}));
    EXPECT_EQ(answer.desired, (TPoint{U(300), U(90)}));
}

TEST_F(CustomLayoutTest, WithoutAResourceThereIsNoLayout) {
    TScene s;
    CView* a = s.Add(kA, U(1), U(2), U(3), U(4));
    TempRef<CCustomLayout> byKey(new CCustomLayout(nullptr, 0u));
    TempRef<CCustomLayout> bySpec(
        new CCustomLayout(nullptr, static_cast<const TResSpec*>(nullptr)));
    for (CCustomLayout* layout : {byKey.Get(), bySpec.Get()}) {
        EXPECT_FALSE(layout->HasResource());
        TLayoutPB pb = Exact(U(300), U(90));
        // 7 by 8 replaces the 300 by 90 from Exact, so a size written by the layout would show.
        pb.desired = {U(7), U(8)};
        const TLayoutPB answer = s.Pass(layout, pb);
        EXPECT_EQ(answer.desired, (TPoint{U(7), U(8)})); // not answered
        EXPECT_EQ(FrameOf(a), (TRect{U(1), U(2), U(3), U(4)}));
    }
}

TEST_F(CustomLayoutTest, ATableThatCannotBeMadeEndsThePassBeforeAnyViewMoves) {
    const TConstraints constraints = TConstraints().Relation(0, kL, kA, kL, U(10));
    // One 16-byte record follows the header, while the counts claim two, a negative number and 400
    // (6400 bytes). They fit in 16 bits, so Bytes stores them unchanged.
    for (int16_t count : {int16_t{2}, int16_t{-1}, int16_t{400}}) {
        TScene s;
        CView* a = s.Add(kA, 0, 0, U(50), U(20));
        TempRef<CCustomLayout> layout(new CCustomLayout(nullptr, constraints.Item(count)));
        int32_t status = 0;
        try {
            s.Pass(layout.Get(), Exact(U(300), U(90)));
        } catch (CException* x) {
            // The exception arrives as a counted pointer: the class tag is checked before the
            // cast, the code is read while the object is alive, and the catcher then releases it.
            status = x->IsA(kCErrorExceptionClassTag)
                         ? static_cast<CErrorException*>(x)->ErrorCode()
                         : -1;
            x->Release();
        }
        EXPECT_EQ(status, kStatusMissing) << count;
        EXPECT_EQ(FrameOf(a), (TRect{0, 0, U(50), U(20)})) << count;
    }
}

TEST_F(CustomLayoutTest, ViewsGetTheirLayoutsFromTheConstructorList) {
    struct TCase {
        uint32_t layoutClass;
        uint32_t madeClass;
    };
    for (const TCase& c : {TCase{kCustomLayoutConstructorTag, kCCustomLayoutClassTag},
                           TCase{kTileLayoutConstructorTag, kCTileLayoutClassTag}}) {
        TempRef<CContainer> view(new CContainer);
        MakeLayoutFromClass(view.Get(), c.layoutClass, nullptr);
        ASSERT_NE(view->Layout(), nullptr) << std::hex << c.layoutClass;
        EXPECT_EQ(view->Layout()->ClassTag(), c.madeClass);
        view->SetLayout(nullptr);
    }
    // A specification that names no resource makes a custom layout without one.
    TResSpec none{};
    TempRef<CContainer> view(new CContainer);
    MakeLayoutFromClass(view.Get(), kCustomLayoutConstructorTag, &none);
    ASSERT_NE(view->Layout(), nullptr);
    EXPECT_FALSE(static_cast<CCustomLayout*>(view->Layout())->HasResource());
    view->SetLayout(nullptr);
}

// ---- table layouter ----

// Cells of given sizes, walked in order.
class TCells : public TTableLayouter {
public:
    TCells(const TTableLayoutSpec* spec, std::vector<TPoint> sizes)
        : TTableLayouter(spec), sizes(std::move(sizes)) {}
    // Leaves the walk before the first cell, so PlusPlus has to run once before DesiredSize
    // answers a listed size. With two cells, PlusPlus returns true at 0 and 1 and false at 2.
    void Reset() override { at = -1; }
    bool PlusPlus() override { return ++at < static_cast<int32_t>(sizes.size()); }
    void DesiredSize(TLayoutPB* block) override {
        block->desired = at >= 0 && at < static_cast<int32_t>(sizes.size())
                             ? sizes[static_cast<size_t>(at)]
                             : TPoint{};
    }
    int32_t LayoutObjCount() override { return static_cast<int32_t>(sizes.size()); }
    std::vector<TPoint> sizes;
    int32_t at = -1;
};

TTableDimension FixedColumns(Fixed size, uint8_t mode, Fixed gap = 0) {
    TTableDimension d;
    d.modes = mode;
    d.sizeKind = kTableSizeFixed;
    d.fixedSize = size;
    d.gap = gap;
    return d;
}

TEST(TableLayouter, ExtraSpaceIsSpreadAsTheModeSays) {
    struct TCase {
        const char* name;
        TTableDimension dim;
        int32_t n;
        Fixed available;
        int mode;
        std::vector<Fixed> starts;
        Fixed answer;
    };
    // 6553600 / 3 is 2184533, and three times that is 6553599, so the last column ends just before
    // 130.
    constexpr Fixed d5 = 6553600 / 3; // 100 units over 3 columns, truncated
    // Adds the centring bit 0x10. Three columns of 10 in a room of 23 lack 7; half of that, -3.5,
    // is -229376 in fixed point, so the first column starts left of 0.
    const TTableDimension centred = [] {
        TTableDimension d = FixedColumns(U(10), kTableMoveWhole);
        d.modes |= 0x10;
        return d;
    }();
    // Three columns of 10 with gaps of 2 take 34 of 44; the 10 left go half to each gap, so the
    // starts are 0, 17 and 34. A single column has no gap to widen and stays at 0. Growing the
    // first of two columns by 5 moves the second to 15, and moving the last of three by 5 puts it
    // at 25. In the at-most and free cases the tracks stay and the answer is their own 30.
    const TCase cases[] = {
        {"mode 5",
         FixedColumns(U(10), kTableGrowEach),
         3,
         U(130),
         kLayoutPBFixed,
         {0, U(10) + d5, U(20) + 2 * d5},
         U(130)},
        {"mode 6, one column",
         FixedColumns(U(10), kTableGrowGaps),
         1,
         U(30),
         kLayoutPBFixed,
         {0},
         U(30)},
        {"mode 6, three columns",
         FixedColumns(U(10), kTableGrowGaps, U(2)),
         3,
         U(44),
         kLayoutPBFixed,
         {0, U(17), U(34)},
         U(44)},
        {"mode 0 centred, 7 short",
         centred,
         3,
         U(23),
         kLayoutPBFixed,
         {-229376, U(10) - 229376, U(20) - 229376},
         U(23)},
        {"too small, at most",
         FixedColumns(U(10), kTableGrowEach),
         3,
         U(20),
         kLayoutPBPreferred,
         {0, U(10), U(20)},
         U(30)},
        {"no mode",
         FixedColumns(U(10), kTableGrowEach),
         3,
         U(99),
         kLayoutPBFree,
         {0, U(10), U(20)},
         U(30)},
        {"mode 1",
         FixedColumns(U(10), kTableGrowFirst),
         2,
         U(25),
         kLayoutPBFixed,
         {0, U(15)},
         U(25)},
        {"mode 4",
         FixedColumns(U(10), kTableMoveLast),
         3,
         U(35),
         kLayoutPBFixed,
         {0, U(10), U(25)},
         U(35)},
    };
    const TTableLayoutSpec spec;
    for (const TCase& c : cases) {
        TCells cells(&spec, {});
        TCoordPair* pairs = cells.CalcCoords(false, c.dim, c.n, 1, true);
        // Holds the room on the way in and the size answered for the tracks on the way out, so the
        // case's value is copied first.
        Fixed available = c.available;
        cells.AddGapAndExtra(pairs, c.n, c.dim, &available, c.mode);
        for (int32_t i = 0; i < c.n; ++i)
            EXPECT_EQ(pairs[i].start, c.starts[static_cast<size_t>(i)]) << c.name << " " << i;
        EXPECT_EQ(available, c.answer) << c.name;
        if (std::string(c.name) == "mode 5") {
            EXPECT_EQ(pairs[2].end, U(130) - 1); // one 1/65536 unit short
            EXPECT_EQ(pairs[0].end - pairs[0].start, U(10) + d5);
        }
        // CalcCoords hands its array over to the caller, unlike RowCoords in the next test, whose
        // array is not deleted there.
        delete[] pairs;
    }
}

TEST(TableLayouter, AFixedGridTooSmallForItsCellsGrows) {
    TTableLayoutSpec spec;
    spec.columns = FixedColumns(U(20), kTableMoveWhole);
    spec.columns.fixedCount = 3;
    spec.rows = FixedColumns(U(10), kTableMoveWhole);
    spec.rows.fixedCount = 2;
    // Seven cells do not fit in 3 x 2 = 6 places. The columns stay at 3 and a third row is added,
    // giving 9.
    TCells cells(&spec, std::vector<TPoint>(7, TPoint{U(20), U(10)}));
    TLayoutPB pb;
    pb.desired = {U(300), U(100)};
    ASSERT_TRUE(cells.CalcSizes(&pb, 7));
    EXPECT_GE(cells.ColumnCount() * cells.RowCount(), 7);
    EXPECT_EQ(cells.ColumnCount(), 3);
    EXPECT_EQ(cells.RowCount(), 3);
    // As many columns as fit, rows derived from them, the largest cell setting the width.
    TTableLayoutSpec fit;
    fit.columns.countMode = kTableCountFit;
    fit.columns.sizeKind = kTableSizeLargestCell;
    fit.rows.countMode = 2;
    fit.rows.sizeKind = kTableSizeLargestCell;
    // Three cells of 30 fit in 100 and a fourth would need 120, so there are 3 columns; ten cells
    // then need 4 rows, which end at 4 x 10 = 40.
    TCells many(&fit, std::vector<TPoint>(10, TPoint{U(30), U(10)}));
    TLayoutPB exact;
    exact.kindX = kLayoutPBFixed;
    exact.desired = {U(100), 0};
    many.DoInternalLayouting(&exact);
    EXPECT_EQ(many.ColumnCount(), 3);
    EXPECT_EQ(many.RowCount(), 4);
    TCoordPair* rows = nullptr;
    ASSERT_EQ(many.RowCoords(&rows), 4);
    EXPECT_EQ(rows[3].end, U(40));
}

// ---- tile layout ----

TEST(TileLayout, TilesFollowTheRoomOrAnExactWidth) {
    struct TCase {
        const char* name;
        TLayoutPB pb;
        int32_t columns, rows;
    };
    TLayoutPB free;
    free.desired = {U(200), U(100)};
    TLayoutPB exactWidth;
    exactWidth.kindX = kLayoutPBFixed;
    exactWidth.desired = {U(50), 0};
    TLayoutPB exactHeight;
    exactHeight.kindY = kLayoutPBFixed;
    exactHeight.desired = {0, U(45)};
    // There are ten tiles of 20 by 20. A width of 50 holds two whole columns, which need 5 rows; a
    // height of 45 holds two whole rows, which need 5 columns. With neither side fixed, a room of
    // 200 by 100 gives 4 by 3, with two tiles in the last row.
    const TCase cases[] = {
        {"twice as wide as high", free, 4, 3},
        {"exactly 2.5 tiles wide", exactWidth, 2, 5},
        {"exactly 2.25 tiles high", exactHeight, 5, 2},
    };
    for (const TCase& c : cases) {
        TScene s;
        std::vector<CView*> tiles;
        for (int i = 0; i < 10; ++i)
            tiles.push_back(s.Add(0, 0, 0, U(20), U(20)));
        TempRef<CTileLayout> layout(new CTileLayout);
        const TLayoutPB answer = s.Pass(layout.Get(), c.pb);
        // The answer is the extent of the tiles and not the room: an exact width of 50 answers 40.
        EXPECT_EQ(answer.desired, (TPoint{U(20 * c.columns), U(20 * c.rows)})) << c.name;
        EXPECT_EQ(answer.flags & 0x70, 0x70) << c.name;
        // Tiles run along a row first: with 5 columns, tile 7 goes to column 2 of row 1, at (40,
        // 20).
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(tiles[static_cast<size_t>(k)]->Location(),
                      (TPoint{U(20 * (k % c.columns)), U(20 * (k / c.columns))}))
                << c.name << " " << k;
    }
}

} // namespace
