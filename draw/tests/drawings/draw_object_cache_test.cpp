// The selection's property cache as the tools fill it: coordinates, transformation parts,
// classes, distances and styles merged over several objects; and changes that change nothing
// start no reflow of the text below.
#include "draw/tests/tools/rect_fixture.h"

#include "draw/drawings/draw_sel_prop_cache.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/area_tool.h"
#include "core/kernel/value_list.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kCacheOpacity = 0x0007D42A;
constexpr uint32_t kCacheWidth = 0x0146089A;
constexpr uint32_t kCacheLeft = 0x0146094A;

class PropertyCache : public RectTools {
protected:
    // Has the object's own tool add its properties to the cache. The merging happens across calls:
    // the same cache passed for the next object is compared with what it already holds. The handle
    // is valid only between the two data calls, and false in both goes with reading; code that
    // writes a record passes true to both.
    void Merge(int32_t index, TCDSelPropCache* cache) {
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, false);
        contents->GetPrimitiveToolClass(index)->GetAllProperties(contents, index, &handle, cache);
        contents->ReleaseObjectData(index, &handle, false);
    }
    // The distinct values a slot holds, in the order they came.
    static std::vector<uint32_t> SlotValues(TValue& slot) {
        std::vector<uint32_t> out;
        // A slot with one distinct value holds it directly; only differing values turn it into a
        // list.
        if (slot.IsSingleValue()) {
            out.push_back(static_cast<uint32_t>(slot.payload));
            return out;
        }
        // Views the same slot as a list, without a copy.
        const auto& list = static_cast<const TValueList&>(static_cast<const TValue&>(slot));
        for (int32_t n = 1; n <= TValueList::CountOf(&slot); ++n) {
            // Elements count from 1, and the one returned carries a reference to give back. A null
            // element is kept as 0, so that the number of values stays right.
            TValue* item = list.NthElement(n);
            out.push_back(item ? static_cast<uint32_t>(item->payload) : 0);
            if (item) item->Release();
        }
        return out;
    }
};

TEST_F(PropertyCache, ObjectsThatAgreeGiveTheirValueAndOthersMarkTheCellMixed) {
    const int16_t border = LineStyle(F(2), 0);
    // Left 10 and right 110 give width 100 and centre 60; top 20 and bottom 70 give height 50.
    const TRect r(F(10), F(20), F(110), F(70));
    const int32_t a = Make(rectTool, &r);
    const int32_t b = Make(rectTool, &r);
    THandle handle;
    contents->GetObjectData(b, &handle, nullptr, true);
    // Written straight into the record, so b differs from a in its line style without going
    // through a property change.
    drawrec::PutFieldAt<int16_t>(&handle, kAreaBorderStyleOffset, border);
    contents->ReleaseObjectData(b, &handle, true);
    ASSERT_EQ(Set(a, kPropVerticalMargin, FixedValue(3)), kStatusDrawChanged);
    ASSERT_EQ(Set(b, kPropVerticalMargin, FixedValue(3)), kStatusDrawChanged);
    ASSERT_EQ(Set(b, kPropHorizontalStandoff, FixedValue(5)), kStatusDrawChanged);
    ASSERT_EQ(Set(b, kCacheOpacity, TValue(0xB6000, static_cast<uint32_t>(F(0.5)))),
              kStatusDrawChanged);

    TCDSelPropCache cache;
    // The test calls the tools directly, so it marks the cache as in use and filled itself.
    cache.flags |= kCacheInUse | kCacheFilled;
    Merge(a, &cache);
    Merge(b, &cache);
    // The tenant bit is in the mask but not in the expected value: neither object shows a
    // component yet.
    EXPECT_EQ(cache.flags & (kCacheHasArea | kCacheHasContentShape | kCacheHasTenant),
              kCacheHasArea | kCacheHasContentShape);
    EXPECT_EQ(cache.cells[kCellExtentLeft], F(10));
    EXPECT_EQ(cache.cells[kCellExtentWidth], F(100));
    EXPECT_EQ(cache.cells[kCellExtentHeight], F(50));
    EXPECT_EQ(cache.cells[kCellPositionCentreX], F(60));
    EXPECT_EQ(cache.distances[0].value, F(3)) << "both have the same vertical margin";
    // Lacking a distance counts as differing from having one, so b's 5 against a's none is mixed.
    EXPECT_EQ(cache.distances[3].value, kCacheCellMixed) << "5 and none";
    // A distance that no object has reads 0 and not mixed, and still carries its type.
    EXPECT_EQ(cache.distances[1].value, 0) << "neither has it";
    EXPECT_EQ(cache.distances[1].type, kTypeHorizontalLength);
    // The two masks are independent: a bit in both means the objects disagree, a bit only in
    // anySet means they all have the property.
    EXPECT_TRUE(cache.anySet & kDrawObjOpacity);
    EXPECT_TRUE(cache.anyClear & kDrawObjOpacity) << "one object lacks it";
    EXPECT_FALSE(cache.anyClear & kDrawObjVerticalMargin) << "every object has it";
    EXPECT_EQ(SlotValues(cache.slots[kSlotClass]), std::vector<uint32_t>{kCRectDToolClassTag});
    EXPECT_EQ(SlotValues(cache.slots[kSlotScaleX]), std::vector<uint32_t>{kFixedOne});
    EXPECT_EQ(SlotValues(cache.slots[kSlotRotation]), std::vector<uint32_t>{0});
    // Built with the same insertion the list type offers, so the comparison does not depend on the
    // order of the two style numbers.
    TStyleIndexList lines;
    lines.InsertStyleIndex(Border(a));
    lines.InsertStyleIndex(border);
    EXPECT_EQ(cache.styles[kStylesLine].indexes, lines.indexes);
    EXPECT_EQ(cache.styles[kStylesFill].Count(), cache.styles[kStylesFillAndLine].Count());

    // A third object of another class and size, scaled.
    const TRect other(F(5), F(20), F(110), F(70));
    const int32_t c = Make(ovalTool, &other);
    TMatrix m;
    // Only the horizontal scale differs, so ScaleX gains a second value while ScaleY keeps its
    // single one.
    m.Scale(F(2), F(1));
    m.UpdateComplexity();
    Transform(c, m);
    contents->GetObjectData(c, &handle, nullptr, true);
    // No component is installed here; a tenant number other than 0 in the record is enough to set
    // the cache's tenant flag.
    drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, tenant), 3);
    contents->ReleaseObjectData(c, &handle, true);
    Merge(c, &cache);
    EXPECT_EQ(cache.cells[kCellExtentLeft], kCacheCellMixed);
    // The vertical margin was 3 for both rectangles; the oval has none, so the agreement ends.
    EXPECT_EQ(cache.distances[0].value, kCacheCellMixed);
    EXPECT_TRUE(cache.flags & kCacheHasTenant);
    EXPECT_EQ(SlotValues(cache.slots[kSlotClass]),
              (std::vector<uint32_t>{kCRectDToolClassTag, kCOvalDToolClassTag}));
    EXPECT_EQ(SlotValues(cache.slots[kSlotScaleX]),
              (std::vector<uint32_t>{kFixedOne, static_cast<uint32_t>(F(2))}));
    EXPECT_EQ(SlotValues(cache.slots[kSlotScaleY]), std::vector<uint32_t>{kFixedOne});

    // Clearing takes the in-use and filled flags too, and leaves the cells empty, which is a
    // different mark from mixed.
    cache.KillCache();
    EXPECT_EQ(cache.flags, 0u);
    EXPECT_EQ(cache.cells[kCellExtentLeft], kCacheCellEmpty);
    EXPECT_TRUE(cache.slots[kSlotClass].IsEmpty());
    EXPECT_EQ(cache.styles[kStylesLine].Count(), 0);
}

// A view that counts how often the containers it shows heard of a change below an object.
class CCountingDrawView : public CDrawView {
public:
    explicit CCountingDrawView(CDrawContents* contents) : CDrawView(contents) {}
    // Counts the call and then passes it on, so the view behaves as a plain drawing view.
    void SetContainerOverlap(int16_t container, bool overlapped) override {
        ++reflows;
        CDrawView::SetContainerOverlap(container, overlapped);
    }
    int reflows = 0;
};

// One property set to the value the rectangle already has. Numbers are 16.16; for a boolean, any
// value but 0 means true.
struct TUnchanged {
    const char* what;
    uint32_t tag;
    Fixed value;
    bool boolean = false; // the value is a boolean, not a number
};

class UnchangedRectangle : public PropertyCache, public testing::WithParamInterface<TUnchanged> {};

TEST_P(UnchangedRectangle, AnswersNothingChangedAndStartsNoReflow) {
    // A container below the rectangle, whose text would flow anew around it.
    const TRect page(0, 0, F(300), F(300));
    // Made before the rectangle, so that it lies below it in the drawing.
    const int32_t below = Make(rectTool, &page);
    THandle handle;
    contents->GetObjectData(below, &handle, nullptr, true);
    // The number alone makes the object count as a container; no component is placed in it.
    drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, tenant), 1);
    contents->ReleaseObjectData(below, &handle, true);
    const TRect r(F(10), F(20), F(110), F(70));
    const int32_t index = Make(rectTool, &r);
    CCountingDrawView view(contents);
    // Drops whatever was counted while the view was being made.
    view.reflows = 0;
    // FixedValue takes a plain number, so the 16.16 value is divided first: F(100) is 6553600,
    // which gives 100.0.
    const TValue value = GetParam().boolean
                             ? TValue(kTypeBoolean, static_cast<uintptr_t>(GetParam().value != 0))
                             : FixedValue(GetParam().value / 65536.0);
    EXPECT_EQ(Set(index, GetParam().tag, value), 0) << GetParam().what;
    EXPECT_EQ(view.reflows, 0) << GetParam().what;
    // A real change reflows the text below.
    EXPECT_EQ(Set(index, kCacheWidth, FixedValue(40)), kStatusDrawChanged);
    EXPECT_GT(view.reflows, 0);
}

// The values match the rectangle from 10 to 110: left edge 10, width 100. It was given no margin,
// so setting 0 has nothing to remove.
INSTANTIATE_TEST_SUITE_P(
    Tags, UnchangedRectangle,
    testing::Values(TUnchanged{"the same width", kCacheWidth, F(100)},
                    TUnchanged{"the same left edge", kCacheLeft, F(10)},
                    TUnchanged{"text flow already off", kPropTextFlowsAround, 0, true},
                    TUnchanged{"no distance to remove", kPropVerticalMargin, 0}));

} // namespace
