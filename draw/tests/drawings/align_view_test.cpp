/*
 * Checks the alignment view from the pure calculations outward: what the sample shapes look like
 * for a flags word, which four-character codes the word stands for, and which word a click gives.
 * The remaining tests drive a real view through properties and read back its flags, values and
 * message. Both halves meet in one 16-bit word of modes and references, which the helpers here
 * build by hand so that expected values do not depend on the view's own packing. Geometry is in
 * fixed-point units of 0x10000.
 */
#include "draw/drawings/align_view.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "draw/tests/draw_fixture.h"

#include <gtest/gtest.h>

namespace {

// Whole units to fixed point, so AF(1) is 0x10000. Raw fractions can be added to the result:
// AF(63) + 0x5555 is about 63.3333.
constexpr Fixed AF(int32_t n) {
    return Fixed(n * 0x10000);
}
// The top bit is set, so the literal does not fit a signed 32-bit value and needs the cast; as an
// int32_t it is negative, while the code for a change is positive.
constexpr int32_t kAlignNotAvailable = static_cast<int32_t>(0x8003B018);
constexpr int32_t kAlignChanged = 0x0003C028;

// Packs the first character into the highest byte: "ArAl" gives 0x4172416C. Each character passes
// through uint8_t so that a negative char cannot spread sign bits over the others, and the array
// of five accepts only literals of four characters and their terminator.
uint32_t AlignCode(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
           (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

// Flags of a horizontal mode and reference, a vertical mode and reference.
uint16_t AlignFlags(int hMode, int hRef, int vMode, int vRef) {
    // Modes are two-bit numbers, the horizontal in bits 0 and 1, the vertical in bits 2 and 3.
    // References are single bits, chosen from bits 4 to 6 and 7 to 9. So (1, 2, 0, 0) gives 1 |
    // 0x40 | 0x80 = 0xC1, and all zeros give 0x90, because reference 0 also has its bit.
    return uint16_t(hMode | (vMode << 2) | (0x10 << hRef) | (0x80 << vRef));
}

class AlignView : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        const TRect frame(0, 0, AF(200), AF(100));
        view = new CAlignView(nullptr, nullptr, &frame, 0);
    }
    void TearDown() override {
        // The view goes before the fixture's own teardown, in the reverse order of SetUp.
        view->Release();
        DrawTest::TearDown();
    }
    // The number passes through uint16_t, so -1 is stored as 0xFFFF without sign bits above the
    // 16-bit value.
    int32_t Set(uint32_t tag, int32_t n) {
        TValue v(kTypeInt16, uintptr_t(uint16_t(n)));
        return view->SetProperty(tag, &v, nullptr);
    }
    CAlignView* view = nullptr;
};

// A view 200 × 100: f = 10, c = 5.
const TPoint kAlignSize(AF(200), AF(100));

TEST(AlignPreview, ShapesAndLinesOfEachArrangement) {
    struct Case {
        const char* name;
        uint16_t flags;
        Fixed hSpacing;
        TRect a, b, c, d;
        size_t lines;
    };
    // Left edges spread from 20 to 150 are 130 / 3 = 43.3333 apart, which puts B at 63.3333 and C
    // at 106.6666; the fractions 0x5555 and 0xAAAA are cut off, not rounded. In the last line-up
    // case the spacing of 37 only switches the gap on: B starts at 50 + 10 = 60, C at 80 + 10 = 90
    // and D at 120 + 10 = 130.
    const Case cases[] = {
        {"nothing arranged", 0x0090, 0, TRect(AF(20), AF(80), AF(50), AF(90)),
         TRect(AF(50), AF(10), AF(70), AF(25)), TRect(AF(100), AF(60), AF(130), AF(75)),
         TRect(AF(150), AF(25), AF(180), AF(40)), 0},
        {"right edges to 18f", AlignFlags(1, 2, 0, 0), 0, TRect(AF(150), AF(80), AF(180), AF(90)),
         TRect(AF(160), AF(10), AF(180), AF(25)), TRect(AF(150), AF(60), AF(180), AF(75)),
         TRect(AF(150), AF(25), AF(180), AF(40)), 1},
        {"centres across to the frame's centre", AlignFlags(1, 1, 0, 0), 0,
         TRect(AF(85), AF(80), AF(115), AF(90)), TRect(AF(90), AF(10), AF(110), AF(25)),
         TRect(AF(85), AF(60), AF(115), AF(75)), TRect(AF(85), AF(25), AF(115), AF(40)), 1},
        {"distribute left edges evenly from A to D", AlignFlags(2, 0, 0, 0), 0,
         TRect(AF(20), AF(80), AF(50), AF(90)),
         TRect(AF(63) + 0x5555, AF(10), AF(83) + 0x5555, AF(25)),
         TRect(AF(106) + 0xAAAA, AF(60), AF(136) + 0xAAAA, AF(75)),
         TRect(AF(150), AF(25), AF(180), AF(40)), 4},
        {"line up edge to edge", AlignFlags(3, 0, 0, 0), 0, TRect(AF(20), AF(80), AF(50), AF(90)),
         TRect(AF(50), AF(10), AF(70), AF(25)), TRect(AF(70), AF(60), AF(100), AF(75)),
         TRect(AF(100), AF(25), AF(130), AF(40)), 3},
        {"line up with a gap of one unit whatever the spacing", AlignFlags(3, 0, 0, 0), AF(37),
         TRect(AF(20), AF(80), AF(50), AF(90)), TRect(AF(60), AF(10), AF(80), AF(25)),
         TRect(AF(90), AF(60), AF(120), AF(75)), TRect(AF(130), AF(25), AF(160), AF(40)), 3},
        {"top edges to 2c", AlignFlags(0, 0, 1, 0), 0, TRect(AF(20), AF(10), AF(50), AF(20)),
         TRect(AF(50), AF(10), AF(70), AF(25)), TRect(AF(100), AF(10), AF(130), AF(25)),
         TRect(AF(150), AF(10), AF(180), AF(25)), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TAlignPreview p = CAlignView::Preview(c.flags, c.hSpacing, 0, kAlignSize);
        EXPECT_EQ(p.shapes[0], c.a);
        EXPECT_EQ(p.shapes[1], c.b);
        EXPECT_EQ(p.shapes[2], c.c);
        EXPECT_EQ(p.shapes[3], c.d);
        EXPECT_EQ(p.lines.size(), c.lines);
    }
}

// The unequal sides show which one sets the length: 199 comes from the width of 200, where the
// height would give 99.
TEST(AlignPreview, VerticalLinesRunToTheWidthLessOne) {
    const TAlignPreview p = CAlignView::Preview(AlignFlags(1, 2, 0, 0), 0, 0, kAlignSize);
    ASSERT_EQ(p.lines.size(), 1u);
    EXPECT_EQ(p.lines[0].first, TPoint(AF(180), 0));
    EXPECT_EQ(p.lines[0].second, TPoint(AF(180), AF(199)));
}

TEST(AlignCodes, ModesAndReferencesGiveTheSelectionsCodes) {
    struct Case {
        uint16_t flags;
        uint32_t across, down;
    };
    // A mode of 0 gives code 0 although a reference bit is set, as 0x0090 shows. Modes 1 and 2
    // take their last letter from the reference, l, c, r across and t, c, b down, while mode 3 has
    // the same code on both axes.
    const Case cases[] = {
        {0x0090, 0, 0},
        {AlignFlags(1, 0, 0, 0), AlignCode("ArAl"), 0},
        {AlignFlags(1, 1, 1, 1), AlignCode("ArAc"), AlignCode("ArAc")},
        {AlignFlags(1, 2, 1, 2), AlignCode("ArAr"), AlignCode("ArAb")},
        {AlignFlags(2, 1, 0, 0), AlignCode("ArDc"), 0},
        {AlignFlags(2, 0, 2, 0), AlignCode("ArDl"), AlignCode("ArDt")},
        {AlignFlags(0, 0, 2, 2), 0, AlignCode("ArDb")},
        {AlignFlags(3, 0, 3, 0), AlignCode("ArLu"), AlignCode("ArLu")},
        {AlignFlags(0, 0, 1, 0), 0, AlignCode("ArAt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(AlignHorizontalCode(c.flags), c.across);
        EXPECT_EQ(AlignVerticalCode(c.flags), c.down);
    }
}

TEST(AlignHitArea, WhereAClickFallsChoosesTheModesAndEdges) {
    // The view is 200 × 100: the sample frame runs from (20, 10) to (180, 90).
    struct Case {
        const char* name;
        TPoint where;
        bool hit;
        uint16_t flags;
    };
    // Across, a third is 160 / 3 = 53.33, so the first ends at 73.33 and 74 is already in the
    // second; down, 80 / 3 = 26.67 ends it at 36.67. In a band only one axis gets a mode, yet the
    // other axis's reference still follows the click: below the frame the vertical mode is 0 with
    // reference 2.
    const Case cases[] = {
        {"frame's top-left third", TPoint(AF(30), AF(20)), true, AlignFlags(1, 0, 1, 0)},
        {"frame's centre", TPoint(AF(100), AF(50)), true, AlignFlags(1, 1, 1, 1)},
        {"frame's bottom-right third", TPoint(AF(170), AF(80)), true, AlignFlags(1, 2, 1, 2)},
        {"last unit of the first third", TPoint(AF(73), AF(36)), true, AlignFlags(1, 0, 1, 0)},
        {"first unit of the second third", TPoint(AF(74), AF(37)), true, AlignFlags(1, 1, 1, 1)},
        {"band above: across only", TPoint(AF(170), AF(5)), true, AlignFlags(1, 2, 0, 0)},
        {"band left: down only", TPoint(AF(5), AF(80)), true, AlignFlags(0, 0, 1, 2)},
        {"band below: distribute across", TPoint(AF(100), AF(95)), true, AlignFlags(2, 1, 0, 2)},
        {"band right: distribute down", TPoint(AF(190), AF(50)), true, AlignFlags(0, 2, 2, 1)},
        {"top-left corner: nothing", TPoint(AF(5), AF(5)), true, AlignFlags(0, 0, 0, 0)},
        {"past the right side", TPoint(AF(200), AF(50)), false, 0},
        {"left of the view", TPoint(-1, AF(50)), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with bits that no case expects, so a hit that leaves the word unwritten fails.
        uint16_t flags = 0xFFFF;
        EXPECT_EQ(CAlignView::AlignHitArea(kAlignSize, c.where, &flags), c.hit);
        if (c.hit) {
            EXPECT_EQ(flags, c.flags);
        }
    }
    uint16_t flags = 0;
    // The far sides are exclusive, so a view of no size is not hit even at its origin.
    EXPECT_FALSE(CAlignView::AlignHitArea(TPoint(), TPoint(), &flags));
}

TEST_F(AlignView, ANewViewShowsNoArrangementAndHidesTheReferences) {
    EXPECT_EQ(view->Flags(), 0x0090);
    TValue out;
    EXPECT_EQ(view->GetProperty(kPropAlignHorizontalMode, &out, nullptr, false), 0);
    EXPECT_EQ(out.GetInt32(), 0);
    for (uint32_t tag : {kPropAlignHorizontalReference, kPropAlignVerticalReference,
                         kPropAlignHorizontalSpacing, kPropAlignVerticalSpacing}) {
        // A new value for each tag: type 0 afterwards shows that the refused property wrote
        // nothing.
        TValue v;
        EXPECT_EQ(view->GetProperty(tag, &v, nullptr, false), kAlignNotAvailable) << tag;
        EXPECT_EQ(v.Type(), 0u);
    }
    TempRef<TMessage> none(view->MakeAlignMessage());
    EXPECT_EQ(none.Get(), nullptr);
}

TEST_F(AlignView, SettingsChangeOnceAndBadReferencesAreIgnored) {
    EXPECT_EQ(Set(kPropAlignHorizontalMode, 1), kAlignChanged);
    EXPECT_EQ(Set(kPropAlignHorizontalReference, 2), kAlignChanged);
    // Setting the present value again answers 0, not the change code. A reference outside 0 to 2
    // gets the same 0, so only the flags word below shows that 3 and -1 were dropped.
    EXPECT_EQ(Set(kPropAlignHorizontalMode, 1), 0);
    EXPECT_EQ(Set(kPropAlignHorizontalReference, 2), 0);
    EXPECT_EQ(Set(kPropAlignHorizontalReference, 3), 0);
    EXPECT_EQ(Set(kPropAlignVerticalReference, -1), 0);
    EXPECT_EQ(view->Flags(), AlignFlags(1, 2, 0, 0));
    TValue ref;
    EXPECT_EQ(view->GetProperty(kPropAlignHorizontalReference, &ref, nullptr, false), 0);
    EXPECT_EQ(ref.GetInt32(), 2);
    EXPECT_EQ(Set(kPropAlignVerticalMode, 3), kAlignChanged);
    EXPECT_EQ(view->Flags() & 0xC, 0xC);
    TValue mode;
    view->GetProperty(kPropAlignVerticalMode, &mode, nullptr, false);
    EXPECT_EQ(mode.GetInt32(), 3);
}

TEST_F(AlignView, TheMessageCarriesTheCodesAndOnlyNonZeroSpacings) {
    Set(kPropAlignHorizontalMode, 2);
    Set(kPropAlignHorizontalReference, 1);
    TempRef<TMessage> m(view->MakeAlignMessage());
    ASSERT_NE(m.Get(), nullptr);
    EXPECT_EQ(m->MessageTag(), kMsgAlignApply);
    TempRef<TValue> across(m->LookupElement(0x014F1827));
    TempRef<TValue> down(m->LookupElement(0x014F1817));
    ASSERT_TRUE(across && down);
    EXPECT_EQ(uint32_t(across->payload), AlignCode("ArDc"));
    // The unused axis is still in the message with code 0; a spacing of zero, in contrast, is left
    // out as an element.
    EXPECT_EQ(uint32_t(down->payload), 0u);
    TempRef<TValue> spacing(m->LookupElement(0x014F1847));
    EXPECT_FALSE(spacing);

    Set(kPropAlignHorizontalMode, 3);
    TValue gap(kTypeFixed, uintptr_t(uint32_t(AF(6))));
    EXPECT_EQ(view->SetProperty(kPropAlignHorizontalSpacing, &gap, nullptr), kAlignChanged);
    TempRef<TMessage> lined(view->MakeAlignMessage());
    TempRef<TValue> h(lined->LookupElement(0x014F1847));
    ASSERT_TRUE(h);
    EXPECT_EQ(Fixed(uint32_t(h->payload)), AF(6));
    TempRef<TValue> v(lined->LookupElement(0x014F1837));
    EXPECT_FALSE(v);
}

TEST_F(AlignView, AQueryOrNoFrontDrawingAppliesNothing) {
    // With a mode set the view has something to apply, so the 0 below comes from the query and the
    // null message.
    Set(kPropAlignHorizontalMode, 1);
    TempRef<TMessage> query(new TMessage(kMsgAlignApply, nullptr));
    query->MakeQuery();
    EXPECT_EQ(view->Apply(query.Get()), 0);
    EXPECT_EQ(view->Apply(nullptr), 0);
}

} // namespace
