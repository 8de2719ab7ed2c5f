// The geometry of a sheet view: its visible range, the caches of column and row edges, the
// conversions between cells and view positions, and how changes reach it.
#include "core/kernel/identifier.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "components/tests/host_messages.h"
#include "components/tests/tenant_host.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/model/plane_list.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "storage/item_addresses/address.h"

#include "extensions/Spreadsheet/views/sp_hit_hiliter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Notes the change notices that reach it.
class CSpViewWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t p = RegisterMethod(&sClass, kMsgChanged, &OnChanged);
        AddParameter(&sClass, p, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t OnChanged(CObject* self, uintptr_t change) {
        static_cast<CSpViewWatcher*>(self)->changes.push_back(static_cast<uint32_t>(change));
        return 0;
    }
    std::vector<uint32_t> changes;
};
TClass CSpViewWatcher::sClass(ClassId(0xF5122), kCObjectClassTag, 0,
                              &CSpViewWatcher::RegisterClass);

// A host whose containers are 150 by 40 points.
class CExtentHost : public tenant_host::CTestHost {
public:
    static TClass sClass;
    static void RegisterClass() { host_messages::EnterHandler(&sClass, kMsgGetExtend, &GetExtend); }
    TClass* Class() const override { return &sClass; }
    CExtentHost(const CObject* owner, std::string name) : CTestHost(owner, std::move(name)) {}
    static uintptr_t GetExtend(CObject*, TMessage* message) {
        TempRef<TValue> extent(message->LookupElement(kElemContExtent));
        if (extent) *reinterpret_cast<TPoint*>(extent->payload) = TPoint(Pt(150), Pt(40));
        return 0;
    }
};
TClass CExtentHost::sClass(ClassId(0xF5124), CTestHost::sClass.tag, 0, &CExtentHost::RegisterClass);

TEST_F(SpViewTest, ANewViewShowsA1OfPlaneOneAndLearnsItsEndsOnFirstUse) {
    TNotingSpView* view = View();
    EXPECT_EQ(view->Plane(), 1);
    EXPECT_EQ(view->EndState(false), 0);
    EXPECT_EQ(view->EndState(true), 0);
    EXPECT_FALSE(view->GeometryReady());
    // Edges 0, 50, 80, 120, 184, 248: column 6 is the first to start past 200 points.
    const T2DRange shown = view->VisibleRange();
    EXPECT_EQ(shown, Range(1, 1, 6, 8));
    EXPECT_EQ(view->EndState(false), 1);
    EXPECT_EQ(view->FirstCellRange(), Range(1, 1, 2, 2));
    // The caches hold exactly the visible range after layout.
    EXPECT_EQ(view->CacheRange(), Range(1, 1, 6, 8));
    EXPECT_EQ(view->CachedOffset(4, false), Pt(120));
    EXPECT_EQ(view->CachedOffset(8, true), Pt(112));
    EXPECT_EQ(view->DistanceTo(4, false), Pt(120));
    // A first column wider than the view still shows a column.
    Width(1, 500);
    TNotingSpView* narrow = View();
    EXPECT_EQ(narrow->VisibleRange().colEnd, 2);
}

TEST_F(SpViewTest, AFixedEndStaysUntilAnEndPastTheSheetLetsTheWidthDecide) {
    TNotingSpView* view = View();
    view->SetViewRange(0, 0, 10, 0, nullptr, 0);
    EXPECT_EQ(view->EndState(false), -1);
    EXPECT_EQ(view->VisibleRange().colEnd, 10);
    view->EnsureGeometry();
    EXPECT_EQ(view->CacheRange().colEnd, 10);
    view->SetViewRange(0, 0, 16001, 0, nullptr, 0);
    EXPECT_EQ(view->EndState(false), 0);
    EXPECT_EQ(view->VisibleRange().colEnd, 6);
    // A first index outside the sheet is not taken.
    view->SetViewRange(16001, 20000, 0, 0, nullptr, 0);
    EXPECT_EQ(view->VisibleRange().colStart, 1);
    EXPECT_EQ(view->VisibleRange().rowStart, 1);
}

TEST_F(SpViewTest, SettingTheSameRangeTwiceSendsOneNotice) {
    TNotingSpView* view = View();
    auto* watcher = new CSpViewWatcher;
    view->AddObserver(watcher);
    const TPoint scroll(Pt(5), 0);
    view->SetViewRange(2, 3, 0, 0, &scroll, 2);
    view->SetViewRange(2, 3, 0, 0, &scroll, 2);
    EXPECT_EQ(watcher->changes, std::vector<uint32_t>{kSpChangedViewRange});
    EXPECT_EQ(view->wholeRepaints, 1);
    EXPECT_EQ(view->Plane(), 2);
    EXPECT_EQ(view->ScrollOffset(), scroll);
    view->RemoveObserver(watcher);
    watcher->Release();
}

TEST_F(SpViewTest, RangesBeyondTheVisibleAreaReachThirtyPointsOutside) {
    TNotingSpView* view = View();
    TRect r;
    view->RangeToRect(Range(2, 1, 4, 3), &r);
    EXPECT_EQ(r, TRect(Pt(50), 0, Pt(120), Pt(32)));
    view->RangeToRect(Range(3, 2, 40, 40), &r);
    EXPECT_EQ(r, TRect(Pt(80), Pt(16), Pt(248) + kSpOutsideMargin, Pt(112) + kSpOutsideMargin));
    view->SetViewRange(3, 2, 0, 0, nullptr, 0);
    view->RangeToRect(Range(1, 1, 4, 3), &r);
    EXPECT_EQ(r.left, -kSpOutsideMargin);
    EXPECT_EQ(r.top, -kSpOutsideMargin);
    // A whole row spans columns 0..16001.
    view->RangeToRect(Range(kSpWholeLine, 3, kSpWholeLine, 4), &r);
    EXPECT_EQ(r.left, -kSpOutsideMargin);
    EXPECT_EQ(r.right, view->CachedOffset(view->CacheRange().colEnd, false) + kSpOutsideMargin);
    EXPECT_EQ(r.top, Pt(16));
    EXPECT_EQ(r.bottom, Pt(32));
}

// A point on the x axis: the column and rectangle CellAtPoint gives with the near-edge flag, and
// what IndexAtPosition and CachedIndexAt give.
struct TPointCase {
    Fixed x;
    bool inside;
    int16_t cellColumn;
    bool nearEdge;
    Fixed left, right;
    int16_t indexColumn;
    Fixed offset;
};

const TPointCase kPointCases[] = {
    // Exactly on the boundary of A and B: A for CellAtPoint, B for the index conversions; with
    // the near-edge flag CellAtPoint names the column after the boundary.
    {Pt(50), true, 2, true, Pt(48), Pt(50), 2, 0},
    {Pt(51), true, 2, true, Pt(50), Pt(52), 2, Pt(1)},
    {Pt(79), true, 3, true, Pt(78), Pt(80), 2, Pt(29)},
    {Pt(65), true, 2, false, Pt(50) + kSpEdgeBand + 1, Pt(80) - kSpEdgeBand - 1, 2, Pt(15)},
    {Pt(100), true, 3, false, Pt(80) + kSpEdgeBand + 1, Pt(120) - kSpEdgeBand - 1, 3, Pt(20)},
    {0, true, 1, true, 0, Pt(2), 1, 0},
};

TEST_F(SpViewTest, PointsAndCells) {
    TNotingSpView* view = View();
    for (const TPointCase& c : kPointCases) {
        SCOPED_TRACE(c.x);
        int16_t column = -1;
        bool nearEdge = false;
        TRect rect;
        EXPECT_EQ(view->CellAtPoint(c.x, Pt(8), &column, nullptr, &nearEdge, nullptr, &rect),
                  c.inside);
        EXPECT_EQ(column, c.cellColumn);
        EXPECT_EQ(nearEdge, c.nearEdge);
        EXPECT_EQ(rect.left, c.left);
        EXPECT_EQ(rect.right, c.right);
        Fixed offset = -1;
        EXPECT_EQ(view->IndexAtPosition(c.x, false, &offset), c.indexColumn);
        EXPECT_EQ(offset, c.offset);
        Fixed lo = -1, hi = -1;
        EXPECT_EQ(view->CachedIndexAt(c.x, false, &lo, &hi), c.indexColumn);
        EXPECT_EQ(c.x - lo, c.offset);
    }
    // Without the near-edge flag a point on a boundary belongs to the column on its left.
    int16_t column = 0, row = 0;
    TRect rect;
    EXPECT_TRUE(view->CellAtPoint(Pt(50), Pt(16), &column, &row, nullptr, nullptr, &rect));
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(rect, TRect(0, 0, Pt(50), Pt(16)));
    // Before the view and past its last column no cell is found.
    EXPECT_FALSE(view->CellAtPoint(-1, Pt(8), &column, nullptr, nullptr, nullptr, &rect));
    EXPECT_EQ(column, 0);
    EXPECT_FALSE(view->CellAtPoint(Pt(260), Pt(8), &column, nullptr, nullptr, nullptr, &rect));
    // Past the cache the index conversion goes on with the sheet's widths; the cache alone ends.
    Fixed offset = 0;
    EXPECT_EQ(view->IndexAtPosition(Pt(248 + 64 + 10), false, &offset), 7);
    EXPECT_EQ(offset, Pt(10));
    EXPECT_EQ(view->CachedIndexAt(Pt(260), false, nullptr, nullptr), kSpEndIndex);
    EXPECT_EQ(view->CachedIndexAt(-1, false, nullptr, nullptr), 0);
}

TEST_F(SpViewTest, CellsOutsideTheCacheHaveZeroWidthAtItsEdges) {
    TNotingSpView* view = View();
    view->SetViewRange(3, 1, 0, 0, nullptr, 0);
    TRect r;
    view->CellRect(T2DCoords{1, 1}, &r, 0);
    EXPECT_EQ(r, TRect(0, 0, 0, Pt(16)));
    const T2DRange cache = view->CacheRange();
    const Fixed last = view->CachedOffset(cache.colEnd, false);
    view->CellRect(T2DCoords{cache.colEnd, 2}, &r, 0);
    EXPECT_EQ(r, TRect(last, Pt(16), last, Pt(32)));
    view->CellRect(T2DCoords{4, 2}, &r, 0);
    EXPECT_EQ(r, TRect(Pt(40), Pt(16), Pt(104), Pt(32)));
}

TEST_F(SpViewTest, HitsBecomeTokensOfTheSheet) {
    TNotingSpView* view = View();
    struct TCase {
        uint32_t kind;
        int32_t size;
        T2DRange first, second;
        uint32_t part;
        int16_t bytes;
        T2DRange named; // the range in the token's part
    };
    const TCase cases[] = {
        {kSpHitCell, 12, Range(2, 2, 3, 3), {}, kSpHitCell, 12, Range(2, 2, 3, 3)},
        {kSpHitRange, 12, Range(2, 2, 3, 3), {}, kSpHitCell, 12, Range(2, 2, 3, 3)},
        {kSpHitRange, 12, Range(2, 2, 4, 3), {}, kSpHitRange, 12, Range(2, 2, 4, 3)},
        // A descriptor of two ranges (cells of two ranges dragged) names where the second
        // range lands: the cells move by its offset.
        {kSpHitRange, 24, Range(2, 2, 4, 3), Range(5, 5, 6, 6), kSpHitCell, 12, Range(5, 5, 6, 6)},
        {kSpHitRange, 24, Range(2, 2, 4, 3), Range(5, 5, 7, 6), kSpHitRange, 12, Range(5, 5, 7, 6)},
        {0x1654040, 22, Range(2, 2, 3, 3), {}, kSpHitBorder, 22, Range(2, 2, 3, 3)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        TSpHitDescriptor hit;
        hit.kind = c.kind;
        hit.size = c.size;
        hit.first = c.first;
        hit.second = c.second;
        TToken token;
        EXPECT_EQ(view->HitToToken(&hit, &token), 0);
        EXPECT_EQ(*token, sheet);
        const TValue* part = token.PartCode();
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->Type(), c.part);
        EXPECT_EQ(part->size, c.bytes);
        T2DRange got;
        std::memcpy(&got, reinterpret_cast<const void*>(part->payload), sizeof got);
        EXPECT_EQ(got, c.named);
    }
}

// The drag and drop asks with the hit value the view's drop test made: a cell, a range (of a
// drag of two ranges, the second) or an insertion border become tokens of the sheet; a value
// too short for its kind names nothing.
TEST_F(SpViewTest, TheHitValueOfADropBecomesATokenOfTheSheet) {
    TNotingSpView* view = View();
    const T3DRange one = T3DRange::Of(2, 2, 1, 3, 3, 2);
    const T3DRange two[2] = {T3DRange::Of(4, 4, 1, 6, 5, 2), T3DRange::Of(8, 8, 1, 9, 9, 2)};
    TSpBorderDescriptor border;
    border.kind = kSpHitRange;
    border.side = kSpBorderLeft;
    border.range = Range(5, 2, 6, 4);
    const int32_t start = 1;
    struct TCase {
        const char* what;
        TValue hit;
        uint32_t part;
        T2DRange range;
        uint32_t side;
    } cases[] = {
        {"a cell", TValue(kSpHitCell, &one, sizeof one, false), kSpHitCell, Range(2, 2, 3, 3), 0},
        {"two ranges", TValue(kSpHitRange, two, sizeof two, false), kSpHitCell, Range(8, 8, 9, 9),
         0},
        {"an insertion border", TValue(kSpHitBorder, &border, sizeof border, false), kSpHitBorder,
         Range(5, 2, 6, 4), kSpBorderLeft},
        {"too short", TValue(kSpHitRange, &start, sizeof start, false), 0, {}, 0},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TToken token;
        view->GetHitToken(&token, c.hit);
        const TValue* part = token.PartCode();
        if (c.part == 0) {
            EXPECT_EQ(part, nullptr);
            continue;
        }
        EXPECT_EQ(*token, sheet);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->Type(), c.part);
        T3DRange got;
        std::memcpy(&got, reinterpret_cast<const void*>(part->payload), sizeof got);
        EXPECT_EQ(static_cast<T2DRange>(got), c.range);
        EXPECT_EQ(got.planeStart, 1);
        if (c.side) {
            TSpBorderTokenPart border;
            ASSERT_EQ(part->size, static_cast<int16_t>(sizeof border));
            std::memcpy(&border, reinterpret_cast<const void*>(part->payload), sizeof border);
            EXPECT_EQ(border.side, c.side);
            EXPECT_EQ(border.kind, kSpHitRange);
        }
    }
}

TEST_F(SpViewTest, WideningAColumnBeforeTheFirstRescalesOrDropsTheScrollAndRepaints) {
    TNotingSpView* view = View();
    const TPoint scroll(Pt(10), 0);
    view->SetViewRange(3, 1, 0, 0, &scroll, 0);
    view->EnsureCellCached(1, 1);
    const Fixed beforeChanged = view->CachedOffset(1, false);
    view->repainted.clear();
    Width(2, 35);
    ASSERT_EQ(view->repainted.size(), 1u);
    EXPECT_EQ(view->repainted[0], TRect(beforeChanged, 0, Pt(200), Pt(100)));
    // The first column's edge lay left of the view: the offset is dropped.
    EXPECT_EQ(view->ScrollOffset().x, 0);
    EXPECT_FALSE(view->GeometryReady());
    // With a remainder that puts the first column's edge 10 points into the view, the offset is
    // rescaled by the first column's width against that position: 10 x 40 / 10.
    view->SetSubPixelRemainder(TPoint(Pt(20), 0));
    view->SetViewRange(0, 0, 0, 0, &scroll, 0);
    view->EnsureGeometry();
    Width(1, 55);
    EXPECT_EQ(view->ScrollOffset().x, Pt(40));
    // A column past the cache changes nothing.
    view->EnsureGeometry();
    view->repainted.clear();
    Width(200, 20);
    EXPECT_TRUE(view->repainted.empty());
    EXPECT_TRUE(view->GeometryReady());
}

TEST_F(SpViewTest, ACloneForAnotherWindowKeepsRangeAndPlaneAndAFixedEnd) {
    TNotingSpView* view = View();
    const TPoint scroll(Pt(3), Pt(4));
    view->SetViewRange(3, 2, 10, 0, &scroll, 2);
    view->SetStateBits(kSpViewNoBorders, true);
    TClonePB pb;
    EXPECT_EQ(view->Clone(&pb), nullptr) << "no target";
    pb.destination = document;
    CObject* made = view->Clone(&pb);
    ASSERT_TRUE(CObject::IsA(made, kCSpViewClassTag));
    auto* clone = static_cast<CSpView*>(made);
    views.push_back(clone);
    EXPECT_EQ(clone->Plane(), 2);
    EXPECT_EQ(clone->ScrollOffset(), scroll);
    EXPECT_EQ(clone->EndState(false), -1);
    EXPECT_EQ(clone->EndState(true), 0);
    EXPECT_EQ(clone->StateWord() & kSpViewNoBorders, kSpViewNoBorders);
    const T2DRange shown = clone->VisibleRange();
    EXPECT_EQ(shown.colStart, 3);
    EXPECT_EQ(shown.rowStart, 2);
    EXPECT_EQ(shown.colEnd, 10);
}

TEST_F(SpViewTest, APrintViewShowsNoPartOfACellItsStyleHides) {
    TNotingSpView* view = View();
    auto* editor = new CMivoView(document);
    const T2DCoords b2{2, 2};
    view->SetCursorCell(&b2);
    TValue editorValue(editor, kCMivoViewClassTag);
    EXPECT_EQ(view->SetProperty(kPropSpEditorView, &editorValue, nullptr), 0);
    EXPECT_EQ(view->InPlaceEditor(), editor);
    const T3DRange cell = T3DRange::Of(2, 2, 1, 3, 3, 2);
    TValue part(kTypeT3DRange, &cell, sizeof cell, false);
    TValue found;
    EXPECT_EQ(view->GetProperty(kPropSpPartView, &found, &part, false), 0);
    EXPECT_EQ(TValueList::CountOf(&found), 1);
    TCellStyle hidden;
    hidden.flags = 3u << 10;
    sheet->CellStyleMatrixList()->SetDefault(hidden);
    TValue none;
    EXPECT_EQ(view->GetProperty(kPropSpPartView, &none, &part, false), 0) << "not a print view";
    view->SetStateBits(kSpViewPrint, true);
    TValue printed;
    EXPECT_EQ(view->GetProperty(kPropSpPartView, &printed, &part, false), kStatusPropertyRefused);
    // A cell that is neither the cursor cell nor holds a component shows no part.
    view->SetStateBits(kSpViewPrint, false);
    const T3DRange other = T3DRange::Of(4, 4, 1, 5, 5, 2);
    TValue otherPart(kTypeT3DRange, &other, sizeof other, false);
    TValue nothing;
    EXPECT_EQ(view->GetProperty(kPropSpPartView, &nothing, &otherPart, false),
              kStatusPropertyRefused);
    view->SetInPlaceEditor(nullptr);
    editor->Release();
}

TEST_F(SpViewTest, TheGridStylesAndTheGreyInkAreMadeOnce) {
    View();
    const int32_t made = CSpView::SharedDrawingMade();
    View();
    EXPECT_EQ(CSpView::SharedDrawingMade(), made);
    EXPECT_EQ(made, 1);
    const uint8_t expected[4][8] = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
                                    {},
                                    {0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11, 0x88},
                                    {0x44, 0x44, 0xFF, 0x44, 0x44, 0x44, 0xFF, 0x44}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const T8Pattern* p = CSpView::GridStyle(i).Pattern();
        if (i == 1) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::memcmp(p->rows, expected[i], 8), 0);
    }
    TDirectColor grey;
    CSpView::GridInk(1).GetColor(&grey);
    EXPECT_EQ(grey.kind, kColorRGB);
    EXPECT_EQ(grey.components[0], 0xBFFF);
    EXPECT_EQ(grey.components[1], 0xBFFF);
    EXPECT_EQ(grey.components[2], 0xBFFF);
    EXPECT_EQ(CSpView::GridInk(0).UseCount(), 0) << "never given a colour";
}

TEST_F(SpViewTest, AnUpdatedCellIsRepaintedInItsPlaneOnly) {
    TNotingSpView* view = View();
    TUpdACellUpdParams update;
    update.coords = T3DCoords(2, 2, 1);
    view->UpdateCell(update);
    update.changed = T3DRange::Of(2, 2, 1, 4, 3, 2);
    view->UpdateCell(update);
    update.coords = T3DCoords(2, 2, 2);
    update.changed = T3DRange();
    view->UpdateCell(update);
    ASSERT_EQ(view->repainted.size(), 2u);
    EXPECT_EQ(view->repainted[0], TRect(Pt(50), Pt(16), Pt(80), Pt(32)));
    EXPECT_EQ(view->repainted[1], TRect(Pt(50), Pt(16), Pt(120), Pt(32)));
}

// A value written into a cell (by a formula, a command or another module, not typed in a view)
// repaints that cell in the views that show it: not in one scrolled past it, nor in one of
// another plane, and not when the writer asks for no drawing; a view that cannot repaint is
// passed over.
TEST_F(SpViewTest, AWrittenCellIsRepaintedInTheViewsThatShowIt) {
    TNotingSpView* shows = View();
    TNotingSpView* scrolled = View();
    scrolled->SetViewRange(10, 10, 0, 0, nullptr, 1);
    TNotingSpView* otherPlane = View();
    otherPlane->SetViewRange(1, 1, 0, 0, nullptr, 2);
    // A view with no focus to repaint on (in no window) does not stop the write.
    TNotingSpView* unshown = View();
    unshown->focus->Release();
    unshown->focus = nullptr;
    for (TNotingSpView* v : {shows, scrolled, otherPlane})
        v->repainted.clear();
    const double number = 42;
    const TValue value(kTypeDouble, &number, 8, false);
    ASSERT_GT(sheet->SetCellValue(T3DCoords(2, 2, 1), &value), 0);
    ASSERT_EQ(shows->repainted.size(), 1u);
    EXPECT_EQ(shows->repainted[0], TRect(Pt(50), Pt(16), Pt(80), Pt(32)));
    EXPECT_TRUE(scrolled->repainted.empty());
    EXPECT_TRUE(otherPlane->repainted.empty());
    shows->repainted.clear();
    const double other = 43;
    const TValue quiet(kTypeDouble, &other, 8, false);
    ASSERT_GT(sheet->SetCellValue(T3DCoords(2, 2, 1), &quiet, kSetCellNoDraw), 0);
    EXPECT_TRUE(shows->repainted.empty());
}

// Connecting a plain container fits its columns and rows to the container's extent: the lines
// it shows, the last one partly, take up the extent exactly (at once here, where no program
// runs to carry out the posted resize).
TEST_F(SpViewTest, AConnectedContainerFitsItsLinesToItsExtent) {
    std::vector<RClusterItem> clusters;
    auto* host = tenant_host::TComponentStore::MakeIn<CExtentHost>(store, &clusters, "host");
    TToken container(host, nullptr);
    TMessage install(kMsgSpInstallInContainer, nullptr);
    install.SetElement(kElemSpInstallContainer, &container, true);
    ASSERT_EQ(sheet->Message(&install), 0);
    ASSERT_EQ(sheet->ConnectToContainer(1, true), kStatusSpRepaired);
    TSpContainerData data;
    ASSERT_TRUE(sheet->ContainerRecord(1, &data));
    ASSERT_GT(data.end.col, data.start.col + 1);
    ASSERT_GT(data.end.row, data.start.row + 1);
    EXPECT_EQ(sheet->CellDistance(data.start.col, data.end.col, false), Pt(150));
    EXPECT_EQ(sheet->CellDistance(data.start.row, data.end.row, true), Pt(40));
}

// A sheet installed in a container (a layout container, or a text that holds it as a floating
// object, as an imported table is) keeps a slot showing plane 1 from A1, and the view a host
// asks of that slot shows what the slot's record says; a container view needs a slot.
TEST_F(SpViewTest, AnInstalledSheetMakesTheViewsOfItsContainer) {
    std::vector<RClusterItem> clusters;
    auto* host =
        tenant_host::TComponentStore::MakeIn<tenant_host::CTestHost>(store, &clusters, "host");
    TToken container(host, nullptr);
    TMessage install(kMsgSpInstallInContainer, nullptr);
    install.SetElement(kElemSpInstallContainer, &container, true);
    ASSERT_EQ(sheet->Message(&install), 0);
    TSpContainerData data;
    ASSERT_TRUE(sheet->ContainerRecord(1, &data));
    EXPECT_EQ(data.flags, 0);
    EXPECT_EQ(data.plane, 1);
    EXPECT_EQ(data.start, (T2DCoords{1, 1}));
    ASSERT_EQ(host->Tenants()->Count(), 1);
    const TAddress slot = host->Tenants()->AddressAt(1);
    const TPoint size(Pt(120), Pt(48));
    CObject* made = nullptr;
    ASSERT_EQ(sheet->CreateViewMsg(kViewKindContainer, &slot, &size, &made), 0);
    ASSERT_TRUE(CObject::IsA(made, kCSpViewClassTag));
    views.push_back(made);
    auto* view = static_cast<CSpView*>(made);
    EXPECT_EQ(view->ContainerIndex(), 1);
    EXPECT_EQ(view->Size(), size);
    EXPECT_EQ(view->VisibleRange().colStart, 1);
    EXPECT_EQ(view->Plane(), 1);
    // A slot that shows plane 2 from C4 gives views of that.
    data.plane = 2;
    data.start = T2DCoords{3, 4};
    sheet->Containers()->ReplaceAt(1, nullptr, nullptr, &data, static_cast<int32_t>(sizeof data));
    made = nullptr;
    ASSERT_EQ(sheet->CreateViewMsg(kViewKindContainer, &slot, nullptr, &made), 0);
    views.push_back(made);
    view = static_cast<CSpView*>(made);
    EXPECT_EQ(view->Plane(), 2);
    EXPECT_EQ(view->VisibleRange().colStart, 3);
    EXPECT_EQ(view->VisibleRange().rowStart, 4);
    // No address, no view.
    made = nullptr;
    EXPECT_EQ(sheet->CreateViewMsg(kViewKindContainer, nullptr, &size, &made), kStatusSpNotHandled);
    EXPECT_EQ(made, nullptr);
}

TEST_F(SpViewTest, AViewOutlivingItsSheetShowsNothing) {
    auto* other = new CSpContents(document, 0);
    other->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    auto* view =
        new CSpView(document, other, nullptr, nullptr, TRect(0, 0, Pt(100), Pt(50)), 0, false);
    EXPECT_EQ(view->VisibleRange().colEnd, 3) << "two columns of 64 points";
    other->Release();
    EXPECT_EQ(view->Sheet(), nullptr);
    view->SetViewRange(2, 2, 0, 0, nullptr, 0);
    TRect r;
    view->CellRect(T2DCoords{2, 2}, &r, -1);
    EXPECT_EQ(r.right, r.left);
    view->Release();
}

TEST_F(SpViewTest, HitToAddressNamesTheSheetAndTheViewKey) {
    const int16_t key[2] = {3, 2};
    auto* view = new CSpView(document, sheet, key, nullptr, TRect(0, 0, Pt(10), Pt(10)), 0, true);
    views.push_back(view);
    TAddress address;
    TValue where(0x1452050, reinterpret_cast<uintptr_t>(&address));
    TMessage m(kMsgSpHitToAddress, nullptr, 0, 1, 0x1456027, kEncodeCopy, &where);
    EXPECT_EQ(view->Message(&m), 0);
    EXPECT_EQ(address.Part(), 0x30002u);
    EXPECT_FALSE(view->WantsOverlayPass());
}

} // namespace
