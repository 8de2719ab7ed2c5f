// Parts of a small text drawn, measured and hit-tested through temporary small reflows: the
// measures and their caches, the reflows made and freed for each call, the hyperlinks a click
// finds, and a part drawn as the same text in a word view is drawn.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/values/matrix.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/char_style.h"
#include "text/styles/style_codes.h"
#include "text/styles/text_styles.h"
#include "text/tests/reflow/recording_focus.h"
#include "word/small_reflow.h"
#include "word/small_text.h"
#include "word/testing/styled_text_place.h"
#include "word/views/word_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Whole points go into the upper 16 bits, so Pt(6) is 0x60000. The shift is done in 32 bits, which
// leaves room for point counts up to 32767.
constexpr Fixed Pt(int32_t points) {
    return points << 16;
}
// The same form as Pt: this is 4096 points, the extent that a part made without an area is
// expected to answer in both directions.
constexpr Fixed kUnbounded = 0x10000000;

// Every character `advance` wide; installed for the length of a scope.
template <int32_t kAdvance>
Fixed EvenAdvance(const CTextReflow*, int32_t, const char16_t*, int32_t count, Fixed* boundaries) {
    // Only entries 1 to count are written, so the caller's array needs count + 1 entries and entry
    // 0 stays as the caller set it. For three characters of 6 points the boundaries are 6, 12 and
    // 18, and 18 is the answer. The text itself is not looked at, so spaces and separators are as
    // wide as letters.
    for (int32_t i = 0; i < count; ++i)
        boundaries[i + 1] = Pt(kAdvance) * (i + 1);
    return Pt(kAdvance) * count;
}
// Puts a measuring function in place and brings back the one that was there when the scope ends.
// Guards may nest, as when a test goes from 6 to 10 points: they end in reverse order, so each one
// restores what it found.
class TMeasure {
public:
    explicit TMeasure(TCharMeasureFn fn) : was(SetCharMeasure(fn)) {}
    ~TMeasure() { SetCharMeasure(was); }
    // Copying is ruled out because a copy would restore the old function a second time, possibly
    // while a later guard is still in force.
    TMeasure(const TMeasure&) = delete;
    TMeasure& operator=(const TMeasure&) = delete;

private:
    TCharMeasureFn was;
};

// A recording focus that keeps its mapping: the text shapes are kept with their anchors on
// the device.
class TMappedFocus final : public reflow_test::TRecordingFocus {
public:
    // The mapping is accumulated here alone and is not passed on to the recording focus. DrawShape
    // applies it to the anchors.
    void ConcatMatrix(const TSMatrix& m) override { ctm *= m; }
    void SaveState() override { saved.push_back(ctm); }
    void RestoreState() override {
        // A restore with nothing saved leaves the mapping alone. A test that finds `saved` empty
        // at the end knows that no saved state was left open.
        if (saved.empty()) return;
        ctm = saved.back();
        saved.pop_back();
    }
    int32_t DrawShape(RShape shape) override {
        // The base must run first: it records the shape, and shapes.back() below is taken to be
        // that very record. Its anchor is then mapped in place, so the recorded anchors are device
        // positions from here on.
        const int32_t answer = reflow_test::TRecordingFocus::DrawShape(shape);
        TShape& s = shapes.back();
        ctm.TransformPoints(1, &s.anchor);
        // One entry for each text shape and none for other shapes, so the entries follow the order
        // in which the texts were drawn.
        if (s.kind == kShapeText) matrices.push_back(ctm);
        return answer;
    }
    // The characters drawn and where, on the device.
    std::vector<std::pair<std::u16string, TPoint>> Texts() const {
        std::vector<std::pair<std::u16string, TPoint>> out;
        for (const TShape& s : Of(kShapeText))
            out.emplace_back(s.text, s.anchor);
        return out;
    }
    TSMatrix ctm;
    std::vector<TSMatrix> saved;
    std::vector<TSMatrix> matrices; // of each text shape
};

// Gives each test a small text of its own, built on the word text of a fresh place. The helpers
// make parts, measure them and count live text pointers, so a test can state expected positions as
// plain sums of text lengths.
class SmallReflowTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new word_testing::TStyledTextPlace;
        text = CSmallText::NewInCluster(place->Text(), &textItem);
        // A fatal failure here keeps the test body from running, so the tests use `text` without
        // checking it. TearDown still runs.
        ASSERT_NE(text, nullptr);
    }
    void TearDown() override {
        // The order matters: the borrowed pointer is cleared, the emptied cluster item lets go of
        // the small text, and only then is the place with the word text beneath it deleted.
        text = nullptr;
        textItem = RClusterItem();
        delete place;
        // A test may end with no reflow thread at all, so the answer is checked before it is
        // released.
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    uint32_t Part(const std::u16string& chars, Fixed width, Fixed height, uint16_t flags = 0) {
        // With width and height both 0 no area is passed and the part is unbounded. One nonzero
        // extent is enough to pass the area, the other then being 0.
        const TRect area(0, 0, width, height);
        const uint32_t part =
            text->NewPart(0x1234, flags, width || height ? &area : nullptr, false);
        // Empty text is never appended, so Part(u"", ...) tests a part as NewPart leaves it. The
        // last argument is the character style, here 0; the word view test passes an underlined
        // one.
        if (!chars.empty()) text->Concat(part, chars.data(), static_cast<int32_t>(chars.size()), 0);
        return part;
    }
    TSmallTextMetrics Measure(uint32_t part, Fixed width = 0, Fixed height = 0,
                              bool viewForm = false) {
        // Width and height of 0 ask for the part's own area, not for an area of no size.
        TSmallTextMetrics m;
        text->SmallTextMetrics(part, &m, width, height, viewForm);
        return m;
    }
    int32_t LivePointers() {
        CTPList* list = text->TextBlocks()->TPList();
        // The list counts from 1, so the last index is Count() itself. Entries that are not live
        // are passed over, which makes the number comparable before and after a call even if the
        // list has grown.
        int32_t n = 0;
        for (int32_t i = 1; i <= list->Count(); ++i)
            n += list->GetTP(i).IsLive();
        return n;
    }

    word_testing::TStyledTextPlace* place = nullptr;
    RClusterItem textItem;
    CSmallText* text = nullptr; // its cluster holds it
};

TEST_F(SmallReflowTest, APartsShareIsItsOwnTextBehindItsSeparator) {
    // The positions below follow from the lengths: "first part" takes 0 to 10 and its separator 10
    // to 11, so "second" runs from 11 to 17 and its separator ends at 18.
    const uint32_t a = Part(u"first part", Pt(200), Pt(100));
    const uint32_t b = Part(u"second", Pt(200), Pt(100));
    TempRef<CSmallReflow> reflow(text->AcquireReflow(b, TPoint(0, 0), nullptr, nullptr));
    ASSERT_TRUE(reflow);
    CTextBlockList* blocks = text->TextBlocks();
    EXPECT_EQ(blocks->PosOfTP(reflow->FirstTP()), 11) << "behind part a and its separator";
    EXPECT_EQ(blocks->PosOfTP(reflow->LastTP()), 17);
    // The pointer answered by EndTP is disposed of by the caller, through its address. Those of
    // FirstTP and LastTP are only read.
    int32_t end = reflow->EndTP();
    EXPECT_EQ(blocks->PosOfTP(end), 18) << "behind b's separator";
    blocks->DisposeTP(&end);
    EXPECT_EQ(reflow->LineCount(), 1) << "part a is not laid out with it";
    EXPECT_EQ(reflow->Part(), b);
    // A reflow of another text takes no part of this one.
    EXPECT_FALSE(reflow->SetPart(a, kSmallStylePartsView, TRect(0, 0, Pt(10), Pt(10)), nullptr));
    // A refused SetPart leaves the reflow on the part it had.
    EXPECT_EQ(reflow->Part(), b);
    EXPECT_EQ(text->AcquireReflow(0, TPoint(0, 0), nullptr, nullptr), nullptr) << "part 0";
}

TEST_F(SmallReflowTest, ALastingReflowTellsWhetherItsPartOrAreaChanged) {
    const TMeasure six(&EvenAdvance<6>);
    // At 6 points a character these nine characters take 54 points: one line in a width of 100,
    // two in a width of 40.
    const uint32_t a = Part(u"aaaa bbbb", Pt(100), Pt(50));
    const uint32_t b = Part(u"b", Pt(100), Pt(50));
    TempRef<CSmallReflow> reflow(new CSmallReflow(text, 0, kSmallReflowPipe));
    const TRect wide(0, 0, Pt(100), Pt(50));
    // SetPart answers true when the part or the area differs from what the reflow has. A fresh
    // reflow has neither, so the first call is a change.
    EXPECT_TRUE(reflow->SetPart(a, kSmallStylePartsPrivateWhite, wide, text)) << "a new area";
    EXPECT_EQ(reflow->PartFlags(), kSmallStylePartsPrivateWhite);
    reflow->ReflowNow(false);
    EXPECT_EQ(reflow->LineCount(), 1);
    // False means that nothing changed, not that the call failed. The line count is checked next
    // without another ReflowNow, because this path has to leave the lines laid out.
    EXPECT_FALSE(reflow->SetPart(a, kSmallStylePartsPrivateWhite, wide, text))
        << "the same part in the same area";
    EXPECT_EQ(reflow->LineCount(), 1) << "laid out again at once";
    EXPECT_TRUE(reflow->SetPart(b, kSmallStylePartsPrivateWhite, wide, text)) << "another part";
    // Part a has nine characters and a separator, so part b begins at 10.
    EXPECT_EQ(text->TextBlocks()->PosOfTP(reflow->FirstTP()), 10);
    ASSERT_TRUE(reflow->SetPart(a, kSmallStylePartsPrivateWhite, wide, text));
    // A narrower area breaks the line; the same area again changes nothing.
    const TRect narrow(0, 0, Pt(40), Pt(50));
    EXPECT_TRUE(reflow->SetArea(narrow));
    EXPECT_FALSE(reflow->SetArea(narrow));
    reflow->ReflowNow(false);
    EXPECT_EQ(reflow->LineCount(), 2);
    // Only the bottom edge moves. The area starts at 0, so its bottom equals the new height, both
    // in the area set and in the current one.
    EXPECT_TRUE(reflow->SetHeight(Pt(80)));
    EXPECT_EQ(reflow->Area().bottom, Pt(80));
    EXPECT_EQ(reflow->CurrentArea().bottom, Pt(80));
    EXPECT_FALSE(reflow->SetHeight(Pt(80)));
    // A vertical reflow takes its area turned.
    TempRef<CSmallReflow> turned(new CSmallReflow(text, 0, kSmallReflowPipe));
    // The flag has to be set before the area, since SetArea is what swaps the axes: left 1, top 2,
    // right 3, bottom 4 becomes left 2, top 1, right 4, bottom 3.
    turned->SetFlags(kReflowVertical, kReflowVertical);
    turned->SetArea(TRect(Pt(1), Pt(2), Pt(3), Pt(4)));
    EXPECT_EQ(turned->Area(), TRect(Pt(2), Pt(1), Pt(4), Pt(3)));
    // Drawn parts take the style parts of their white space.
    EXPECT_EQ(DrawnStyleParts(kPartRealWhiteSpace), kSmallStylePartsRealWhite);
    EXPECT_EQ(DrawnStyleParts(0), kSmallStylePartsPrivateWhite);
}

TEST_F(SmallReflowTest, MeasuringTakesThePartsAreaAndAnswersFromItsCacheUntilThePartChanges) {
    const TMeasure six(&EvenAdvance<6>);
    const uint32_t part = Part(u"abc", Pt(100), Pt(50));
    const TSmallTextMetrics first = Measure(part);
    // Three characters of 6 points.
    EXPECT_EQ(first.width, Pt(18));
    EXPECT_EQ(first.lineCount, 1);
    EXPECT_GT(first.height, 0);
    EXPECT_GT(first.firstBaseline, 0);
    EXPECT_LT(first.firstBaseline, first.height);
    EXPECT_EQ(first.alignment, 0);
    EXPECT_EQ(CSmallReflow::LiveCount(), 0) << "the measuring reflow is freed";
    {
        // Other measures of the characters: the part's cache still answers for 0 by 0 and for
        // the part's own area, which is what 0 by 0 means.
        const TMeasure ten(&EvenAdvance<10>);
        // Read before the cached calls so that the difference shows whether a reflow was made. The
        // width tells the same: measured afresh with 10 points a character, "abc" would be 30 and
        // not 18.
        const int32_t made = CSmallReflow::MadeCount();
        EXPECT_EQ(Measure(part).width, Pt(18));
        EXPECT_EQ(Measure(part, Pt(100), Pt(50)).width, Pt(18));
        EXPECT_EQ(CSmallReflow::MadeCount(), made) << "no reflow for a cached answer";
        // Another size, or the view form, is measured.
        EXPECT_EQ(Measure(part, Pt(100), Pt(60)).width, Pt(30));
        // The view form is kept apart from the plain measure: the size is the part's own, as in
        // the cached calls, yet the answer is the new 30.
        EXPECT_EQ(Measure(part, 0, 0, true).width, Pt(30));
        // Text appended to the part: it is measured again.
        text->Concat(part, u"d", 1, 0);
        // Four characters of 10 points. Both the plain measure and the view form must have been
        // dropped by the change, since each had an older answer of 18 or 30.
        EXPECT_EQ(Measure(part).width, Pt(40));
        EXPECT_EQ(Measure(part, 0, 0, true).width, Pt(40));
    }
}

TEST_F(SmallReflowTest, AChangeToOnePartClearsOnlyThatPartsMeasures) {
    const TMeasure six(&EvenAdvance<6>);
    const uint32_t a = Part(u"aa", Pt(100), Pt(50));
    const uint32_t b = Part(u"bb", Pt(100), Pt(50));
    ASSERT_EQ(Measure(a).width, Pt(12));
    ASSERT_EQ(Measure(b).width, Pt(12));
    // From here on a fresh measure of "aa" would be 20, so an answer of 12 can only come from the
    // cache filled above.
    const TMeasure ten(&EvenAdvance<10>);
    struct TCase {
        const char* what;
        void (*change)(CSmallText*, uint32_t);
    };
    const TCase cases[] = {
        {"appended", [](CSmallText* t, uint32_t p) { t->Concat(p, u"x", 1, 0); }},
        {"replaced",
         [](CSmallText* t, uint32_t p) {
             // The reference is held in `s` until the lambda ends, so the string outlives the call
             // that reads it through the value.
             TempRef<CStr> s(new CStr(u"xyz"));
             TValue v;
             v.Set(s.Get(), kCStrClassTag);
             t->SetDataForPart(p, &v);
         }},
        {"turned vertical",
         [](CSmallText* t, uint32_t p) {
             TValue on(kTypeBoolean, uintptr_t{1});
             t->SetPropertyForPart(p, kPropPartVertical, &on);
         }},
    };
    for (const TCase& c : cases) {
        const Fixed aBefore = Measure(a).width;
        // The changes build on one another: b keeps its appended or replaced text when the next
        // change comes, while a is never touched.
        c.change(text, b);
        EXPECT_EQ(Measure(a).width, aBefore) << c.what << ": a's cache still answers";
        EXPECT_NE(Measure(b).width, Pt(12)) << c.what << ": b is measured again";
    }
    // A deleted part's slot taken by a new part measures the new part.
    text->DeletePart(b);
    // The new part gets the same code as the deleted one, so a measure kept under that code would
    // answer for the wrong text. One character of 10 points must come back.
    const uint32_t c = Part(u"c", Pt(100), Pt(50));
    ASSERT_EQ(c, b) << "the free slot is reused";
    EXPECT_EQ(Measure(c).width, Pt(10));
}

// A copy of a part compares revisions to know whether it is current: no two parts, of one text
// or of two, nor one part before and after a change, answer the same revision.
TEST_F(SmallReflowTest, EachPartAndEachChangeOfOneAnswersARevisionOfItsOwn) {
    const uint32_t a = Part(u"aa", Pt(100), Pt(50));
    const uint32_t b = Part(u"bb", Pt(100), Pt(50));
    // Starts with the two revisions of the untouched parts. Each of the three changes below is
    // expected to add exactly one, which makes the five at the end.
    std::vector<int64_t> seen{text->PartRevision(a), text->PartRevision(b)};
    EXPECT_EQ(text->PartRevision(a), seen[0]) << "asking again changes nothing";
    EXPECT_NE(seen[0], seen[1]);
    struct TChange {
        const char* what;
        void (*change)(CSmallText*, uint32_t, uint32_t);
    };
    const TChange changes[] = {
        {"a appended to", [](CSmallText* t, uint32_t p, uint32_t) { t->Concat(p, u"x", 1, 0); }},
        {"b appended to", [](CSmallText* t, uint32_t, uint32_t q) { t->Concat(q, u"y", 1, 0); }},
        {"b deleted and its slot reused",
         [](CSmallText* t, uint32_t, uint32_t q) {
             t->DeletePart(q);
             // ASSERT_EQ returns from the lambda only, not from the test. It works here because
             // the lambda returns nothing.
             ASSERT_EQ(t->NewPart(0, 0, nullptr, false), q);
         }},
    };
    for (const TChange& c : changes) {
        c.change(text, a, b);
        for (const uint32_t part : {a, b}) {
            const int64_t now = text->PartRevision(part);
            // The part that was not changed answers a revision already seen and is skipped. A
            // change that gave an old revision back would be skipped too, and the final count
            // would then fall short of five.
            if (std::find(seen.begin(), seen.end(), now) != seen.end()) continue;
            seen.push_back(now);
        }
        EXPECT_NE(text->PartRevision(a), text->PartRevision(b)) << c.what;
    }
    EXPECT_EQ(seen.size(), 5u) << "each change answered a revision not seen before";
}

TEST_F(SmallReflowTest, LinesBreakInABoundedWidthAndAnUnboundedPartTakesItsWidestLine) {
    const TMeasure six(&EvenAdvance<6>);
    // Each word is 24 points wide, and two with the space between them 54, so in 40 points every
    // word gets a line of its own.
    const uint32_t narrow = Part(u"aaaa bbbb cccc", Pt(40), Pt(200));
    const TSmallTextMetrics n = Measure(narrow);
    EXPECT_EQ(n.lineCount, 3);
    EXPECT_LE(n.width, Pt(40));
    const uint32_t free = Part(u"aaaa bbbb cccc\u2028", 0, 0);
    TPoint size;
    text->CalcAreaSize(free, &size);
    EXPECT_EQ(size.x, kUnbounded);
    EXPECT_EQ(size.y, kUnbounded);
    const TSmallTextMetrics f = Measure(free);
    EXPECT_EQ(f.lineCount, 1);
    // Fourteen characters and the line separator, which has an advance like any other here: 15
    // times 6 is 90. The separator at the end does not add a second line.
    EXPECT_EQ(f.width, Pt(6 * 15));
    // The same part measured at a given width breaks there.
    EXPECT_EQ(Measure(free, Pt(40), kUnbounded).lineCount, 3);
}

TEST_F(SmallReflowTest, AnEmptyPartsFirstBaselineIsTheAscentOfItsOneEmptyLine) {
    const uint32_t empty = Part(u"", Pt(100), Pt(50));
    const TSmallTextMetrics e = Measure(empty);
    ASSERT_EQ(e.lineCount, 1);
    // A second reflow of the same part is made to read the ascent from the line itself, so the
    // baseline is compared with the layout and not with a fixed number.
    TempRef<CSmallReflow> reflow(text->AcquireReflow(empty, TPoint(0, 0), nullptr, nullptr));
    const TComposedLine* line = reflow->LineAt(kBeforeFirstLine);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(e.firstBaseline, line->ascent);
    // Shows that the ascent is used and not the two thirds rule, which is for parts without any
    // line.
    EXPECT_NE(e.firstBaseline, e.height - e.height / 3);
    // An area too low for any line: the baseline lies two thirds down the (empty) extent.
    const TSmallTextMetrics low = Measure(Part(u"abc", Pt(100), 1));
    EXPECT_EQ(low.lineCount, 0);
    // Two thirds is written as the height less a third of it, so that the integer division rounds
    // the same way as in the code under test.
    EXPECT_EQ(low.firstBaseline, low.height - low.height / 3);
    // A part that does not exist measures empty.
    text->DeletePart(empty);
    const TSmallTextMetrics gone = Measure(empty);
    EXPECT_EQ(gone.width, 0);
    EXPECT_EQ(gone.height, 0);
    EXPECT_EQ(gone.lineCount, 0);
}

TEST_F(SmallReflowTest, DrawingTwiceMakesTwoTemporaryReflowsAndLeavesNone) {
    const uint32_t part = Part(u"Hello there", Pt(200), Pt(40));
    // The three counts are taken after the part is made, so its own text pointers are in them and
    // only what the drawing leaves behind would show.
    const int32_t reflows = text->ReflowCount();
    const int32_t pointers = LivePointers();
    const int32_t made = CSmallReflow::MadeCount();
    TMappedFocus focus;
    text->DrawSmallText(part, TPoint(Pt(10), Pt(20)), nullptr, &focus, nullptr);
    text->DrawSmallText(part, TPoint(Pt(10), Pt(20)), nullptr, &focus, nullptr);
    // MadeCount only runs on, so the difference is compared, while LiveCount falls back to 0 as
    // reflows are freed.
    EXPECT_EQ(CSmallReflow::MadeCount() - made, 2);
    EXPECT_EQ(CSmallReflow::LiveCount(), 0);
    EXPECT_EQ(text->ReflowCount(), reflows) << "temporary reflows enter no list";
    EXPECT_EQ(LivePointers(), pointers) << "their text pointers went with them";
    EXPECT_TRUE(focus.saved.empty()) << "the focus state is restored";
    const auto texts = focus.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(texts[0].first, u"Hello there");
    EXPECT_GE(texts[0].second.x, Pt(10)) << "at the origin";
    EXPECT_GT(texts[0].second.y, Pt(20));
    EXPECT_EQ(text->UpdateSuspension(), 0) << "the hold is released";
    // No focus and no view: nothing is made.
    text->DrawSmallText(part, TPoint(0, 0), nullptr, nullptr, nullptr);
    // Still two: the last call returned before a reflow was made.
    EXPECT_EQ(CSmallReflow::MadeCount() - made, 2);
}

// Whether a part's text fits its area does not depend on where the part is drawn: a text that
// fits is complete (no overflow mark) at any origin, one taller or wider than its area is not.
TEST_F(SmallReflowTest, APartFitsItsAreaWhereverItIsDrawn) {
    // Three characters fit 200 by 40 points. The four paragraphs are too tall for 40, and the
    // unbroken word is too wide for 20.
    const struct {
        const char16_t* chars;
        Fixed width;
        bool fits;
    } cases[] = {{u"abc", Pt(200), true},
                 {u"one\rtwo\rthree\rfour", Pt(200), false},
                 {u"unbreakable", Pt(20), false}};
    for (const auto& c : cases) {
        const uint32_t part = Part(c.chars, c.width, Pt(40));
        // The origin only moves the drawing. Were it added to the text but not to the area, or the
        // other way round, the part at (10, 300) or (400, 0) would change its answer.
        for (const TPoint origin : {TPoint(0, 0), TPoint(Pt(10), Pt(300)), TPoint(Pt(400), 0)}) {
            SCOPED_TRACE(testing::Message() << std::u16string_view(c.chars).size() << " at "
                                            << origin.x << "," << origin.y);
            TempRef<CSmallReflow> reflow(text->AcquireReflow(part, origin, nullptr, nullptr));
            ASSERT_TRUE(reflow);
            EXPECT_EQ((reflow->Flags() & kReflowComplete) != 0, c.fits);
        }
    }
}

TEST_F(SmallReflowTest, AMappingGivenForDrawingMapsTheDrawnText) {
    const uint32_t part = Part(u"abc", Pt(200), Pt(40));
    TMappedFocus plain;
    text->DrawSmallText(part, TPoint(Pt(10), Pt(20)), nullptr, &plain, nullptr);
    TTransformData twice;
    // The mapping is applied outside the origin, so the origin is scaled as well: the text's whole
    // device position doubles, not just its distance from the origin.
    twice.mapping.Scale(2 * kFixedOne, 2 * kFixedOne);
    TMappedFocus scaled;
    text->DrawSmallText(part, TPoint(Pt(10), Pt(20)), nullptr, &scaled, &twice);
    ASSERT_EQ(plain.Texts().size(), 1u);
    ASSERT_EQ(scaled.Texts().size(), 1u);
    const TPoint a = plain.Texts()[0].second;
    const TPoint b = scaled.Texts()[0].second;
    EXPECT_EQ(b.x, 2 * a.x);
    EXPECT_EQ(b.y, 2 * a.y);
}

TEST_F(SmallReflowTest, AVerticalPartIsDrawnTurnedAQuarterAboutHalfItsWidth) {
    const uint32_t part = Part(u"ab", Pt(40), Pt(100), kPartVertical);
    TMappedFocus focus;
    text->DrawSmallText(part, TPoint(Pt(10), Pt(20)), nullptr, &focus, nullptr);
    ASSERT_EQ(focus.Texts().size(), 1u);
    // Drawn through the focus moved to the origin and turned about (20, 20).
    TSMatrix move;
    move.MoveTo(Pt(10), Pt(20));
    TSMatrix quarter;
    // Half the part's width of 40 in both directions; the height of 100 has no say. The centre is
    // in the part's own space, which is why the move to the origin comes first in the expected
    // matrix.
    const TPoint centre(Pt(20), Pt(20));
    quarter.Rotate(0x4000, &centre);
    TSMatrix expected;
    expected *= move;
    expected *= quarter;
    ASSERT_EQ(focus.matrices.size(), 1u);
    EXPECT_EQ(focus.matrices[0], expected);
    EXPECT_TRUE(focus.saved.empty());
    EXPECT_EQ(focus.ctm, TSMatrix()) << "the turn is undone with the focus state";
}

TEST_F(SmallReflowTest, HitTestingFindsHyperlinksOnlyAndMakesNoReflowWithoutThem) {
    const TMeasure six(&EvenAdvance<6>);
    const uint32_t part = Part(u"see here now", Pt(200), Pt(40));
    const uint32_t other = Part(u"plain", Pt(200), Pt(40));
    const TPoint origin(Pt(10), Pt(20));
    TMappedFocus focus;
    const int32_t made = CSmallReflow::MadeCount();
    // The point lies inside the part, so it is the lack of hyperlinks and not the place that gives
    // the answer.
    EXPECT_FALSE(
        text->HitTestSmallText(TPoint(Pt(40), Pt(25)), part, origin, nullptr, &focus, nullptr));
    EXPECT_EQ(CSmallReflow::MadeCount(), made) << "without hyperlinks no reflow is made";
    EXPECT_FALSE(text->NeedHitTestSmallText(part));
    // A hyperlink over "here" (characters 4 to 8 of the part).
    CTextBlockList* blocks = text->TextBlocks();
    // Part a starts the text, so positions in the text and in the part are the same here: "see "
    // takes 0 to 4 and "here" 4 to 8.
    TTextRange link{blocks->NewTPAt(4, 0), blocks->NewTPAt(8, kTPAfter), 0};
    ASSERT_NE(text->NewHyperlinkElement(link), 0u);
    EXPECT_TRUE(text->NeedHitTestSmallText(part));
    EXPECT_FALSE(text->NeedHitTestSmallText(other));
    const struct {
        const char* what;
        TPoint at;
        bool hit;
    } cases[] = {
        {"on 'here'", TPoint(Pt(10 + 6 * 5 + 3), Pt(25)), true},
        {"on 'see'", TPoint(Pt(10 + 3), Pt(25)), false},
        {"left of the part", TPoint(Pt(5), Pt(25)), false},
        {"below the part", TPoint(Pt(40), Pt(70)), false},
    };
    // "here" covers 24 to 48 points from the part's left edge. The first case clicks at 43, which
    // is 33 within the part after the origin's 10 is taken off. The part ends at 20 + 40 = 60
    // downwards, so 70 is below it.
    for (const auto& c : cases) {
        EXPECT_EQ(text->HitTestSmallText(c.at, part, origin, nullptr, &focus, nullptr), c.hit)
            << c.what;
        EXPECT_EQ(CSmallReflow::LiveCount(), 0) << c.what;
    }
    // The same point over a part without links misses, although the two parts share one text and
    // its hyperlinks.
    EXPECT_FALSE(text->HitTestSmallText(cases[0].at, other, origin, nullptr, &focus, nullptr));
    EXPECT_TRUE(focus.saved.empty());
    EXPECT_EQ(text->UpdateSuspension(), 0);
}

TEST_F(SmallReflowTest, AClickOnAVerticalPartIsTurnedIntoThePartsSpace) {
    const TMeasure six(&EvenAdvance<6>);
    const TPoint origin(Pt(10), Pt(20));
    // Bounded, the part turns about half its width; unbounded, about half its text's height.
    const struct {
        const char* what;
        Fixed width;
    } parts[] = {{"bounded", Pt(40)}, {"unbounded", kSmallTextUnbounded}};
    int32_t start = 0; // of each part: its text and its separator follow one another
    for (const auto& p : parts) {
        const std::u16string chars = u"see here now";
        const uint32_t part = Part(chars, p.width, Pt(200), kPartVertical);
        CTextBlockList* blocks = text->TextBlocks();
        // The second part begins at 13, behind twelve characters and a separator, so its link
        // covers 17 to 21.
        TTextRange link{blocks->NewTPAt(start + 4, 0), blocks->NewTPAt(start + 8, kTPAfter), 0};
        ASSERT_NE(text->NewHyperlinkElement(link), 0u) << p.what;
        TSmallTextMetrics measured;
        // Measured without bounds in both directions, the text stays on one line, and its height
        // is what the unbounded part turns about.
        text->SmallTextMetrics(part, &measured, kSmallTextUnbounded, kSmallTextUnbounded, false);
        const Fixed about = p.width < kSmallTextUnbounded ? p.width : measured.height;
        TSMatrix quarter;
        const TPoint centre(about / 2, about / 2);
        quarter.Rotate(0x4000, &centre);
        // Where a point of the part's own lines is drawn.
        const auto drawn = [&](TPoint inPart) {
            // Turn first, then add the origin, as in drawing. A hit test has to undo these in
            // reverse order to get back to the point within the part.
            const TPoint turned = inPart * quarter;
            return TPoint(turned.x + origin.x, turned.y + origin.y);
        };
        TMappedFocus focus;
        const struct {
            const char* what;
            TPoint at;
            bool hit;
        } cases[] = {
            {"on 'here'", drawn(TPoint(Pt(6 * 5 + 3), Pt(3))), true},
            {"on 'see'", drawn(TPoint(Pt(3), Pt(3))), false},
            {"on 'here' unturned", TPoint(origin.x + Pt(6 * 5 + 3), origin.y + Pt(3)), false},
        };
        // The unturned case is the point where "here" would be if the part were horizontal. It
        // must miss, or the click was not turned at all.
        for (const auto& c : cases)
            EXPECT_EQ(text->HitTestSmallText(c.at, part, origin, nullptr, &focus, nullptr), c.hit)
                << p.what << ", " << c.what;
        EXPECT_EQ(CSmallReflow::LiveCount(), 0) << p.what;
        start += static_cast<int32_t>(chars.size()) + 1;
    }
}

TEST_F(SmallReflowTest, APartIsDrawnAsTheSameTextIsInAWordView) {
    // The text underlined, so that the cairo focus draws something of it: it draws no glyphs
    // yet, and the runs and where they stand are compared as they reach a focus.
    TTaggedMallocAccess looks(0);
    const uint32_t underline = kCodeUnderline;
    looks.SetTypedData(kCharPropUnderline, kTypeEnumeration, &underline, sizeof underline);
    const CStr name(u"Underlined");
    const auto underlined = static_cast<int16_t>(place->sheet->AddStyleElement(
        kCCharStyleClassTag, 0, &name, looks.Buffer(), looks.BufferSize()));
    const std::u16string chars = u"One two three four five six seven eight";
    const Fixed width = Pt(120);
    const TRect area(0, 0, width, Pt(300));
    // Made without the Part helper, because the text has to be appended in the underlined style.
    const uint32_t part = text->NewPart(1, 0, &area, false);
    text->Concat(part, chars.data(), static_cast<int32_t>(chars.size()), underlined);
    const TPoint origin(Pt(30), Pt(40));
    TMappedFocus drawnPart;
    text->DrawSmallText(part, origin, nullptr, &drawnPart, nullptr);

    CWordContents* word = place->Text();
    place->Insert(0, chars);
    CTextBlockList* blocks = word->TextBlocks();
    int32_t from = blocks->NewTPAt(0, 0), to = blocks->NewTPAt(blocks->TextLength(), kTPAfter);
    word->ChangeCharProperty(from, to, underlined);
    // Both pointers were made for the style change alone and are given back once it is done.
    blocks->DisposeTP(&from);
    blocks->DisposeTP(&to);
    auto* reflow = new CTextReflow(word, 4, 2);
    reflow->SetArea(&area);
    word->AddReflow(reflow);
    CWordView* view = new CWordView(nullptr, nullptr, &area, reflow, 1, 0, 0);
    TMappedFocus drawnView;
    view->SetHiliteState(kWordHiliteInactive);
    view->Draw(&drawnView, kWordViewPhaseContents);
    // The view is finished with here, but its reflow is drawn again below for the picture, so the
    // reflow has to outlive the view.
    view->Release();

    const auto a = drawnPart.Texts();
    const auto b = drawnView.Texts();
    ASSERT_GT(a.size(), 1u) << "the text takes several lines";
    // Fatal on purpose: the loop indexes both lists by the size of the first.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].first, b[i].first) << i;
        // The view draws its area from (0, 0) and the part was drawn at (30, 40), so each run must
        // differ by exactly that much.
        EXPECT_EQ(a[i].second.x, b[i].second.x + origin.x) << i;
        EXPECT_EQ(a[i].second.y, b[i].second.y + origin.y) << i;
    }
    // Through the cairo focus both make the same picture.
    TOffscreenFocus partCanvas(160, 160, 0xFFFFFFFF);
    TOffscreenFocus viewCanvas(160, 160, 0xFFFFFFFF);
    // Drawn at (0, 0) this time, since the pictures are compared byte for byte and the reflow
    // stands there too.
    text->DrawSmallText(part, TPoint(0, 0), nullptr, partCanvas.focus, nullptr);
    reflow->Draw(nullptr, kBeforeFirstLine, viewCanvas.focus, TReflowDrawOptions{});
    // Two blank canvases would also be equal, so the comparison counts only if something was
    // drawn.
    EXPECT_GT(partCanvas.CountOther(0xFFFFFFFF), 0) << "the underlines reached the pixels";
    std::vector<uint8_t> partPng, viewPng;
    ASSERT_EQ(partCanvas.G().SnapshotPng(&partPng), HostGraphics::TGraphicsStatus::kOk);
    ASSERT_EQ(viewCanvas.G().SnapshotPng(&viewPng), HostGraphics::TGraphicsStatus::kOk);
    EXPECT_EQ(partPng, viewPng);
}

// A part's reflow is complete when its text fits the part's area; text taller or wider than
// the area runs past it, and the overflow mark shows on the screen.
TEST_F(SmallReflowTest, APartsReflowIsCompleteOnlyWhenItsTextFitsTheArea) {
    const struct {
        const char* what;
        std::u16string chars;
        Fixed width, height;
        bool fits;
    } cases[] = {
        {"roomy", u"Hello", Pt(200), Pt(40), true},
        {"empty", u"", Pt(50), Pt(30), true},
        {"taller than its area", u"one two three four five six seven eight", Pt(40), Pt(12), false},
    };
    for (const auto& c : cases) {
        const uint32_t part = Part(c.chars, c.width, c.height);
        TempRef<CSmallReflow> reflow(text->AcquireReflow(part, TPoint(0, 0), nullptr, nullptr));
        ASSERT_TRUE(reflow) << c.what;
        EXPECT_EQ((reflow->Flags() & kReflowComplete) != 0, c.fits) << c.what;
        // The overflow mark is the exact opposite of completeness: each case must give one or the
        // other.
        EXPECT_EQ(reflow->OverflowMarkApplies(nullptr), !c.fits) << c.what;
    }
}

// An owner that notes what the small text tells it.
class CNotedOwner final : public CObject {
public:
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        // A missing value is noted as type 0 and a missing parameter as address 0, so a call
        // without a value can be compared like any other. The parameter's payload is the address
        // set by ChangeAddrDataPart.
        calls.push_back({tag, value ? value->Type() : 0, parameter ? parameter->payload : 0});
        return 0;
    }
    struct TCall {
        uint32_t tag;
        uint32_t valueType;
        uintptr_t address;
        bool operator==(const TCall&) const = default;
    };
    std::vector<TCall> calls;
};

TEST_F(SmallReflowTest, TheOwnerHearsOfChangedPartsAndMovedFramesButNotOfDrawingOrMeasuring) {
    TempRef<CNotedOwner> owner(new CNotedOwner);
    const uint32_t a = Part(u"aa", 0, 0);
    const uint32_t b = Part(u"bb", Pt(100), Pt(50));
    // The addresses tell the parts apart in the owner's notes. They are set before the owner is,
    // so this setup is not among the calls noted.
    text->ChangeAddrDataPart(a, 0xA);
    text->ChangeAddrDataPart(b, 0xB);
    text->SetOwner(owner.Get(), nullptr, 0, nullptr);
    text->Concat(b, u"x", 1, 0);
    EXPECT_EQ(owner->calls, (std::vector<CNotedOwner::TCall>{{kSmallTextPartChanged, 0, 0xB}}))
        << "only the part that changed";
    owner->calls.clear();
    TMappedFocus focus;
    text->DrawSmallText(a, TPoint(Pt(5), Pt(5)), nullptr, &focus, nullptr);
    text->DrawSmallText(b, TPoint(Pt(5), Pt(5)), nullptr, &focus, nullptr);
    TSmallTextMetrics m;
    // This size and form have not been asked for before, so no cache can answer and the part is
    // really laid out while the owner must hear nothing.
    text->SmallTextMetrics(a, &m, Pt(7), Pt(7), true);
    EXPECT_TRUE(owner->calls.empty()) << "drawing and measuring hold the notifications";
    // An auto-sizing reflow of the unbounded part tells its new frame.
    TempRef<CSmallReflow> reflow(text->AcquireReflow(a, TPoint(0, 0), nullptr, nullptr));
    reflow->SetAutoSizing(true);
    reflow->SetAlignment(kSmallAlignCentre);
    reflow->AutoSize(true);
    // Checked fatally before calls[0] is read. The alignment and the sizing flag set above send no
    // notification themselves.
    ASSERT_EQ(owner->calls.size(), 1u);
    EXPECT_EQ(owner->calls[0], (CNotedOwner::TCall{kSmallTextPartMoved, kTypeSmallTextFrame, 0xA}));
    // SmallTextMetrics answers a pointer to the metrics it filled, here `m`, so the result is
    // copied out.
    const TSmallTextMetrics measured = *text->SmallTextMetrics(a, &m, 0, 0, false);
    EXPECT_EQ(reflow->LastFrame().x, measured.width);
    EXPECT_EQ(reflow->CommonLineWidth(), measured.width) << "the line width follows the text";
    // The small text lives until TearDown, while the owner is released when this test ends, so the
    // owner is taken off first.
    text->SetOwner(nullptr, nullptr, 0, nullptr);
}

TEST(SmallReflowFrames, AnAutoSizedFrameGrowsFromItsAlignedEdge) {
    const TRect frame(Pt(100), Pt(10), Pt(140), Pt(30));
    const TPoint extent(Pt(60), Pt(25));
    const struct {
        uint8_t alignment;
        Fixed left;
    } cases[] = {
        {kSmallAlignLeft, Pt(100)}, {kSmallAlignCentre, Pt(90)}, {kSmallAlignRight, Pt(80)}};
    for (const auto& c : cases) {
        // The frame is 40 wide and the text 60. Aligned left, the left edge stays at 100; centred,
        // half of the extra 20 goes to each side, giving 90; aligned right, the right edge stays
        // at 140, giving 80.
        const TRect r = AutoSizedFrame(frame, extent, c.alignment);
        // The alignment is a uint8_t, which a stream would print as a character, hence the cast to
        // int.
        EXPECT_EQ(r.left, c.left) << int(c.alignment);
        EXPECT_EQ(r.right - r.left, Pt(60)) << int(c.alignment);
        EXPECT_EQ(r.top, Pt(10)) << "the top stays";
        EXPECT_EQ(r.bottom, Pt(35)) << "the height grows downward";
    }
}

} // namespace
