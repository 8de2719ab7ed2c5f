// The frame server: frames made as rectangles of its hidden drawing and found again by their
// objects' references, their sizes and deletion, the interfaces they answer, and a frame view
// drawing its rectangle where the host placed it (and nothing while the object is carried
// elsewhere).
#include "draw/tests/tools/rect_fixture.h"

#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/tools/frame_server.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/values/colour.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;

// Fixture that adds a frame server to the module's document as one more drawing. The tests use it
// from two sides: server shows the hidden drawing, with its objects, indexes and records, and
// frames is the interface a host would call.
class FrameServer : public RectTools {
protected:
    void SetUp() override {
        RectTools::SetUp();
        server = new CDrawFrameServer(document);
        moduleDoc->AddDrawing(server);
        // The acquired interface is a reference of its own, which TearDown() has to give back
        // apart from the one in server.
        frames = static_cast<IFrameServer*>(server->AcquireInterface(IID_IFrameServer));
        ASSERT_NE(frames, nullptr);
    }
    void TearDown() override {
        // The interface goes first, then the server, and only then the base class takes down the
        // document the server was made with.
        frames->Release();
        server->Release();
        RectTools::TearDown();
    }
    // The frame is made without a content, and the caller has to release it.
    IFrameObject* NewFrame() {
        return static_cast<IFrameObject*>(frames->CreateFrame(nullptr, IID_IFrameObject));
    }
    CDrawFrameServer* server = nullptr;
    IFrameServer* frames = nullptr;
};

TEST_F(FrameServer, AFrameIsARectangleOfTheServerFoundAgainByItsReference) {
    IFrameObject* frame = NewFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(server->Count(), 1);
    const int32_t reference = frame->GetObjectRef();
    // The reference names the frame's object lastingly; the index only says where it lies in the
    // drawing now, with 0 for not found.
    const int32_t index = server->GetRefObject(reference);
    ASSERT_GT(index, 0);
    EXPECT_EQ(server->GetPrimitiveToolClass(index), rectTool);
    TPoint size;
    frame->GetSize(&size);
    EXPECT_EQ(size, TPoint(F(100), F(100))) << "a content that does not answer keeps 100 x 100";

    auto* again = static_cast<IFrameObject*>(frames->GetFrame(reference, IID_IFrameObject));
    EXPECT_EQ(again, frame);
    // GetFrame hands out a further reference to the same frame, so each result is released
    // separately while the first pointer stays in use.
    again->Release();
    // A reference without a frame gets one, without a new object.
    auto* other = static_cast<IFrameObject*>(frames->GetFrame(reference + 100, IID_IFrameObject));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, frame);
    // The made-up reference is 100 past the real one and belongs to no object. A frame is created
    // for it all the same, but the drawing still has its one rectangle.
    EXPECT_EQ(server->Count(), 1);
    auto* same = static_cast<IFrameObject*>(frames->GetFrame(reference + 100, IID_IFrameObject));
    EXPECT_EQ(same, other);
    same->Release();
    other->Release();
    // The second frame is still counted after the test has released its pointers, so the count
    // does not depend on the caller's references.
    EXPECT_EQ(server->FrameCount(), 2);

    // This removes the rectangle but not the frame, which can still be called until its release.
    // With no object left, the size comes back as zero in place of 100 x 100.
    frame->DeleteObject();
    EXPECT_EQ(server->Count(), 0);
    frame->GetSize(&size);
    EXPECT_EQ(size, TPoint());
    frame->Release();
}

TEST_F(FrameServer, FramesAndViewsAnswerOnlyTheirOwnAndTheBaseInterface) {
    IFrameObject* frame = NewFrame();
    struct TCase {
        const TGUID* iid;
        bool answers;
    } const cases[] = {{&IID_IFrameObject, true},
                       {&IID_IVLUnknown, true},
                       {&IID_IFrameView, false},
                       {&IID_IFrameServer, false}};
    for (const TCase& c : cases) {
        IVLUnknown* got = frame->AcquireInterface(*c.iid);
        EXPECT_EQ(got != nullptr, c.answers);
        // An interface that is answered comes with a reference, which has to be released; a
        // refused one is null and must not be touched.
        if (got) got->Release();
    }
    auto* view = static_cast<IFrameView*>(frame->CreateView(nullptr, TPoint(), IID_IFrameView));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->AcquireInterface(IID_IFrameObject), nullptr);
    IVLUnknown* base = view->AcquireInterface(IID_IVLUnknown);
    EXPECT_EQ(base, static_cast<IVLUnknown*>(view));
    base->Release();
    // Each view is closed before its last reference is released.
    view->Close();
    view->Release();
    // A view is asked for under an interface that views do not answer, so the result is null and
    // there is nothing to release.
    EXPECT_EQ(frame->CreateView(nullptr, TPoint(), IID_IFrameServer), nullptr);
    frame->Release();
}

// The view draws the frame's rectangle moved by its position; an object being carried into
// another document draws nothing.
TEST_F(FrameServer, AViewDrawsItsFrameAtItsPosition) {
    IFrameObject* frame = NewFrame();
    const int32_t index = server->GetRefObject(frame->GetObjectRef());
    const int16_t red = FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    {
        // The record is held for writing in a block of its own, so it is given back before a view
        // is made and draws from it.
        THeldDrawRecord record(server, index, true);
        drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, drawStyle), red);
    }
    auto* view = static_cast<IFrameView*>(frame->CreateView(nullptr, TPoint(), IID_IFrameView));
    // The frame of 100 x 100 now covers (20, 30) to (120, 130). Pixel (70, 80) is its centre,
    // (125, 135) lies past its corner, and (10, 10) would be red only if the move were ignored.
    view->MoveTo(TPoint(F(20), F(30)));
    {
        TOffscreenFocus canvas(160, kWhite);
        view->Draw(canvas.focus);
        EXPECT_EQ(canvas.Pixel(70, 80), kRed) << "inside the moved frame";
        EXPECT_EQ(canvas.Pixel(10, 10), kWhite) << "where the frame would lie unmoved";
        EXPECT_EQ(canvas.Pixel(125, 135), kWhite) << "past its far corner";
    }
    {
        THeldDrawRecord record(server, index, true);
        // The flag is added to those already set, so the object differs from the one just drawn in
        // this single respect.
        drawrec::PutFlags(&record.handle, drawrec::Flags(&record.handle) | 0x200000);
    }
    TOffscreenFocus canvas(160, kWhite);
    view->Draw(canvas.focus);
    // The same view and fill painted red before, so a fully white canvas shows that the flag alone
    // stops the drawing.
    EXPECT_EQ(canvas.CountOther(kWhite), 0);
    view->Close();
    view->Release();
    frame->Release();
}

} // namespace
