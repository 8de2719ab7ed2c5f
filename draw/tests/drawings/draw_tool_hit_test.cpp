// Body hits found by drawing the object into the interactive focus of a window while it runs a
// hit test: a fill's hit code gives the body, a line's the line; the distance comes from the
// focus and the cursor from the tool.
#include "draw/tests/draw_fixture.h"

#include "core/tests/exception_expect.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/tests/gdiplus/interactive_fixture.h"

#include <gtest/gtest.h>

namespace {

// A focus that draws but cannot hit-test.
class TNoHitFocus : public TDrawRecorder {
public:
    // Only the hit-test interface is withheld. Other requests go to the recorder, so a failure can
    // come only from the missing hit test.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::kIID_IFocusHitTest) return nullptr;
        return TDrawRecorder::AcquireInterface(iid);
    }
};

// Keeps one object of 10 to 50 on both axes and holds its data open for the whole test, so that a
// test can change the record before the hit.
class DrawHits : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        tool = static_cast<CTestTool*>(module->LookupTool(kToolA, true));
        moduleDoc->GetDrawToolInfoIndex(kToolA);
        index = Append(Record(1, TRect(F(10), F(10), F(50), F(50))));
        contents->GetObjectData(index, &record, &size, false);
    }
    // The data is given back while the contents still exist, so before the base fixture is taken
    // down.
    void TearDown() override {
        contents->ReleaseObjectData(index, &record, false);
        DrawTest::TearDown();
    }
    // Builds the view's hit test for one point and runs it on the fixture's object. Exceptions
    // pass through, which the refusal test depends on.
    bool HitAt(double x, double y, IFocus* focus, TSingleObjHitData* hit, uint8_t modifiers = 0) {
        TViewHitTest test;
        test.point = TPoint(F(x), F(y));
        test.modifiers = modifiers;
        return tool->HitTestByDrawing(0, &test, contents, index, &record, size, hit, focus);
    }

    CTestTool* tool = nullptr;
    int32_t index = 0;
    THandle record;
    uint32_t size = 0;
};

TEST_F(DrawHits, AFillCodeHitsTheBodyAndALineCodeTheLine) {
    // A hit test by drawing needs a real interactive focus, and that needs a window.
    TTestWindow window(u"VorlanoDrawHitWindow", &DefWindowProcW, 120, 120);
    TInteractive focus(window.hwnd);
    focus->SetPixelAlignment(false);
    // The outline counts as hit from a short distance: x = 52 is 2 beyond the right edge and y = 9
    // is 1 above the top. The middle is 20 away from each edge, so the line code misses where the
    // fill code hits.
    struct TCase {
        int32_t code;
        double x, y;
        bool hits;
        int16_t part;
    } cases[] = {
        {kHitCodeFill, 30, 30, true, kHitPartBody}, // inside the fill
        {kHitCodeFill, 80, 30, false, 0},           // beside it
        {kHitCodeLine, 30, 30, false, 0},           // the middle is far from the outline
        {kHitCodeLine, 52, 30, true, kHitPartLine}, // near the right edge
        {kHitCodeLine, 30, 9, true, kHitPartLine},  // near the top edge
    };
    for (const TCase& c : cases) {
        tool->hitCode = c.code;
        TSingleObjHitData hit;
        // Set beforehand so that the clearing can be seen, for misses as well as hits.
        hit.exactHit = 1;
        EXPECT_EQ(HitAt(c.x, c.y, focus.focus, &hit), c.hits) << std::hex << c.code << " " << c.x;
        EXPECT_EQ(hit.exactHit, 0) << "cleared before the test";
        if (!c.hits) continue;
        EXPECT_EQ(hit.part, c.part);
        EXPECT_EQ(hit.cursorTag, kCursorBody);
        if (c.part == kHitPartLine) {
            EXPECT_GT(hit.distance, 0) << "the focus measured how far the line is";
            EXPECT_LE(hit.distance, F(3));
        }
        // A focus left in its hit test would treat later drawing as part of the test, so it must
        // be ended after each hit.
        EXPECT_FALSE(focus->IsHitTesting()) << "the test ended";
    }
}

TEST_F(DrawHits, MasterObjectsGetTheirOwnCursorTags) {
    TTestWindow window(u"VorlanoDrawHitWindow2", &DefWindowProcW, 120, 120);
    TInteractive focus(window.hwnd);
    focus->SetPixelAlignment(false);
    tool->hitCode = kHitCodeFill;
    // The flag is set in the held record by copying the header out and back. Without it the same
    // fill hit at (30, 30) would give the body cursor.
    TDrawObjHeader h;
    std::memcpy(&h, record.Lock(), sizeof h);
    h.flags |= kDrawObjMasterCopy;
    std::memcpy(record.Lock(), &h, sizeof h);
    TSingleObjHitData hit;
    ASSERT_TRUE(HitAt(30, 30, focus.focus, &hit));
    EXPECT_EQ(hit.cursorTag, kCursorMasterCopy);
}

TEST_F(DrawHits, NoFocusOrAFocusWithoutHitTestingIsRefused) {
    TSingleObjHitData hit;
    EXPECT_ERROR_STATUS(HitAt(30, 30, nullptr, &hit), kStatusMissing);
    auto* blind = new TNoHitFocus;
    // Stays false when no exception comes, so a silent return fails the test as well.
    bool missingInterface = false;
    try {
        HitAt(30, 30, blind, &hit);
    } catch (CException* e) {
        missingInterface = e->IsA(kCMissingInterfaceClassTag);
        // The exception is caught by pointer, and whoever catches it has to release it.
        e->Release();
    }
    EXPECT_TRUE(missingInterface) << "the missing-interface exception";
    // Both refusals happen before the tool draws, so its log must still be empty.
    EXPECT_TRUE(gToolLog.drawn.empty()) << "nothing was drawn";
    blind->Release();
}

} // namespace
