// The picture view drawn through the headless focus: the square around a tiny picture, the
// pixel size of a rotated one, the requests a redraw makes, the cross of a view without picture
// and the placeholder of a failed one; and the picture's views, section addresses and transfer
// sizes.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_rep_requests.h"
#include "extensions/Picture/component/pict_view.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"

#include "ui/views/ants_interfaces.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pict_view_test {

constexpr Fixed kPt = 0x10000;

// A headless focus that answers a bit depth and colour byte of the test's choice.
class TDepthFocus : public Sorvex::Win::XGDIPlusFocus {
public:
    using XGDIPlusFocus::XGDIPlusFocus;
    bool GetColorDepth(uint32_t, uint8_t* out) override {
        out[0] = depth;
        out[1] = colour;
        return true;
    }
    uint8_t depth = 32;
    uint8_t colour = 1;
};

class PictViewTest : public KernelTest {
protected:
    void TearDown() override {
        if (view) view->Release();
        if (picture) picture->Release();
        KernelTest::TearDown();
    }
    // A picture of `w` x `h` points shown by a substitute (no data), and its own-window view.
    void Make(Fixed w, Fixed h, bool present = true) {
        picture = new CPictContents(nullptr, 0);
        picture->PictInfo().size = TPoint(w, h);
        picture->PictInfo().resolution = TPoint(72 * kPt, 72 * kPt);
        if (present) picture->PictInfo().contentFlags |= kPictContentSubstitute;
        const TRect bounds(0, 0, w, h);
        view = new CPictView(nullptr, picture, 0, nullptr, &bounds);
    }
    bool Inked(TOffscreenFocus& f, int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (f.Pixel(x, y) != 0) return true;
        return false;
    }

    CPictContents* picture = nullptr;
    CPictView* view = nullptr;
};

TEST_F(PictViewTest, ATwoPointPictureDrawsAFourPointSquareAroundItsCentre) {
    Make(2 * kPt, 2 * kPt);
    TOffscreenFocus f(100);
    // Four pixels a point, the picture at (40, 40)..(48, 48): its square runs 36..52.
    f.focus->ConcatMatrix(Matrix(4, 0, 0, 4, 40, 40));
    view->Draw(f.focus, kDrawPassContent);
    EXPECT_TRUE(Inked(f, 35, 43, 37, 45));
    EXPECT_TRUE(Inked(f, 43, 35, 45, 37));
    EXPECT_TRUE(Inked(f, 51, 43, 53, 45));
    EXPECT_TRUE(Inked(f, 43, 51, 45, 53));
    EXPECT_FALSE(Inked(f, 26, 26, 30, 66));
    EXPECT_FALSE(Inked(f, 58, 26, 62, 66));
}

TEST_F(PictViewTest, ARotatedPictureAsksForTheDrawnLengthsOfItsEdges) {
    Make(30 * kPt, 10 * kPt);
    struct Case {
        TSMatrix m;
        int16_t w, h;
    } cases[] = {
        {Matrix(1, 0, 0, 1, 0, 0), 30, 10},
        {Matrix(0, 1, -1, 0, 50, 0), 30, 10},
        {Matrix(0, 2, -2, 0, 50, 0), 60, 20},
        {Matrix(2, 0, 0, 0.5, 0, 0), 60, 5},
    };
    for (const Case& c : cases) {
        TOffscreenFocus f(80);
        f.focus->ConcatMatrix(c.m);
        TScreenRepInfo info;
        ASSERT_TRUE(view->CalcScreenRepInfo(f.focus, &info));
        EXPECT_EQ(info.width, c.w);
        EXPECT_EQ(info.height, c.h);
        EXPECT_EQ(info.depth, 32);
        EXPECT_EQ(info.color, 1);
    }
}

TEST_F(PictViewTest, ARedrawAsksAgainOnlyWhenTheSizeDepthOrColourChanged) {
    // Without a loom the module keeps the requests pending, where the test sees them.
    CPictModule module;
    Make(30 * kPt, 20 * kPt);
    picture->SetRepLimit(0, 0, true);
    HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
    std::shared_ptr<HostGraphics::TBitmap> bitmap =
        HostGraphics::TBitmap::Create(100, 100, HostGraphics::kPixelFormat32bppARGB, &status);
    auto* focus = new TDepthFocus(HostGraphics::TGraphics::FromImage(bitmap, &status), nullptr);
    const auto pending = [&]() -> const TRepRequest* { return module.PendingRequests(); };
    view->Draw(focus, kDrawPassContent);
    ASSERT_NE(pending(), nullptr);
    const TRepRequest* first = pending();
    EXPECT_EQ(first->description.width, 50); // raised to the lower limit
    view->Draw(focus, kDrawPassContent);
    EXPECT_EQ(pending(), first);
    EXPECT_EQ(first->next, nullptr);
    const TScreenRepInfo before = view->LastRep();
    // The colour byte, then the depth: each asks anew.
    focus->colour = 0;
    view->Draw(focus, kDrawPassContent);
    EXPECT_FALSE(view->LastRep() == before);
    EXPECT_EQ(view->LastRep().color, 0);
    focus->depth = 8;
    view->Draw(focus, kDrawPassContent);
    EXPECT_EQ(view->LastRep().depth, 8);
    // Width and height.
    focus->ConcatMatrix(Matrix(3, 0, 0, 1, 0, 0));
    view->Draw(focus, kDrawPassContent);
    EXPECT_EQ(view->LastRep().width, 90);
    ASSERT_NE(pending(), nullptr);
    EXPECT_EQ(pending()->description.width, 90);
    // The view waits for one request only.
    int waiting = 0;
    for (const TRepRequest* r = pending(); r; r = r->next)
        for (const TRepWaitingView* v = r->views; v; v = v->next)
            waiting += v->view == view;
    EXPECT_EQ(waiting, 1);
    view->VisibilityChanges(false, view);
    EXPECT_EQ(pending(), nullptr);
    focus->Release();
}

TEST_F(PictViewTest, AViewWithoutPictureShowsACross) {
    Make(20 * kPt, 20 * kPt, false);
    // Without picture the own window's rectangle is empty: nothing but what the view holds.
    TRect rect;
    picture->GetPictDefRect(0, &rect);
    EXPECT_EQ(rect, TRect(0, 0, 0, 0));
    // In a container the cross spans the view; the container's own rectangle is given here as
    // the one a drag shows, there being no container host.
    view->Release();
    const TRect bounds(0, 0, 20 * kPt, 20 * kPt);
    view = new CPictView(nullptr, picture, 1, nullptr, &bounds);
    view->SetDragRect(&bounds);
    TOffscreenFocus f(40);
    view->Draw(f.focus, kDrawPassContent);
    EXPECT_TRUE(Inked(f, 9, 9, 11, 11));
    EXPECT_TRUE(Inked(f, 4, 4, 6, 6));
    EXPECT_TRUE(Inked(f, 14, 4, 16, 6));
    EXPECT_FALSE(Inked(f, 9, 2, 11, 4));
    view->SetDragRect(nullptr);
}

TEST_F(PictViewTest, AFailedRequestShowsThePlaceholderWithTheFailureText) {
    Make(20 * kPt, 10 * kPt);
    picture->SetRepFailure(false, new CStr("the picture is broken"));
    TOffscreenFocus f(60);
    f.focus->ConcatMatrix(Matrix(1, 0, 0, 1, 10, 10));
    EXPECT_NO_THROW(view->Draw(f.focus, kDrawPassContent));
    EXPECT_EQ(view->State() & kPictViewHasFailure, kPictViewHasFailure);
    ASSERT_NE(view->FailureText(), nullptr);
    EXPECT_EQ(view->FailureText()->ToUTF8(), "the picture is broken");
    // The placeholder frame around the picture's rectangle (10..30, 10..20).
    EXPECT_TRUE(Inked(f, 9, 14, 10, 16));
    EXPECT_TRUE(Inked(f, 29, 14, 30, 16));
    EXPECT_EQ(view->CachedReader(), nullptr);
}

// A container's picture rectangle that cannot be had (the container list holds no entry for
// the view's index) ends neither the draw nor the window's pass: the view's frame shows the
// placeholder and what failed.
TEST_F(PictViewTest, ARectangleThatCannotBeHadShowsThePlaceholderInTheViewsFrame) {
    Make(20 * kPt, 10 * kPt);
    picture->MakeContainers(0);
    view->Release();
    const TRect bounds(0, 0, 30 * kPt, 20 * kPt);
    view = new CPictView(nullptr, picture, 1, nullptr, &bounds);
    TRect rect;
    ASSERT_NE(ErrorStatusOf([&] { picture->GetPictDefRect(1, &rect); }), 0);
    TOffscreenFocus f(60);
    f.focus->ConcatMatrix(Matrix(1, 0, 0, 1, 10, 10));
    EXPECT_NO_THROW(view->Draw(f.focus, kDrawPassContent));
    EXPECT_EQ(view->State() & kPictViewHasFailure, kPictViewHasFailure);
    ASSERT_NE(view->FailureText(), nullptr);
    EXPECT_FALSE(view->FailureText()->ToUTF8().empty());
    // The frame of the view (10..40, 10..30), not of the picture.
    EXPECT_TRUE(Inked(f, 9, 19, 10, 21));
    EXPECT_TRUE(Inked(f, 39, 19, 40, 21));
    EXPECT_TRUE(Inked(f, 24, 29, 26, 30));
    EXPECT_EQ(view->CachedReader(), nullptr);
}

// The text the placeholder shows: the failure text only where the options ask for it and the
// picture has data, and no marker of the string left behind for a part not given.
TEST_F(PictViewTest, TheInformationTextShowsTheFailureOnlyWhereItsOptionsAskForIt) {
    CStr form;
    ResGetString(kStrListGeneric, kStrPictInfoText, &form, nullptr);
    ASSERT_EQ(form.ToUTF8(), "^0\r^1\r^2^3") << "the program's string: name, type, file, note";
    const CStr failure("it failed");
    struct Case {
        const char* what;
        bool present;
        uint16_t options, parts;
        bool shows;
    } cases[] = {
        {"a failure", true, kPictViewHasFailure, 255, true},
        {"a failure, without the note part", true, kPictViewHasFailure, 0x07, true},
        {"no failure", true, 0, 255, false},
        {"awaiting its representation", true, kPictViewAwaitingRep, 0x07, false},
        {"no picture", false, kPictViewHasFailure, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make(20 * kPt, 10 * kPt, c.present);
        TempRef<CStr> text;
        text.Attach(
            picture->InfoText(kStrListGeneric, kStrPictInfoText, c.options, c.parts, &failure));
        const std::string shown = text->ToUTF8();
        EXPECT_EQ(shown.find('^'), std::string::npos) << shown;
        EXPECT_EQ(shown.find("it failed") != std::string::npos, c.shows) << shown;
        view->Release();
        view = nullptr;
        picture->Release();
        picture = nullptr;
    }
}

// ---- views, section addresses, transfers ----

int Count(TIterator* it) {
    if (!it) return -1;
    int n = 0;
    CObject* element = nullptr;
    while (it->UPlusPlus(&element))
        ++n;
    delete it;
    return n;
}

TEST_F(PictViewTest, ViewsAreIteratedByTheirKind) {
    Make(20 * kPt, 10 * kPt);
    EXPECT_EQ(Count(picture->GetViewsIterator(nullptr, kPictViewsInContainer)), 0);
    EXPECT_EQ(Count(picture->GetViewsIterator(nullptr, kPictViewsOwnWindow)), 1);
    EXPECT_EQ(Count(picture->GetViewsIterator(nullptr, 0)), 1);
    EXPECT_EQ(Count(picture->GetViewsIterator(nullptr, 0x12345)), 0);
    const TRect bounds(0, 0, kPt, kPt);
    auto* inContainer = new CPictView(nullptr, picture, 2, nullptr, &bounds);
    EXPECT_EQ(Count(picture->GetViewsIterator(nullptr, kPictViewsInContainer)), 1);
    TValue two(kTypeInt16, uintptr_t(2));
    EXPECT_EQ(Count(picture->GetViewsIterator(&two, 0)), 1);
    inContainer->Release();
    EXPECT_EQ(Count(picture->GetViewsIterator(nullptr, kPictViewsInContainer)), 0);
}

TEST_F(PictViewTest, FreeingAnAddressThePictureDoesNotHoldChangesNothing) {
    Make(20 * kPt, 10 * kPt);
    picture->SetSectionIndex(3);
    picture->PictInfo().contentFlags |= kPictContentLinked;
    const uint16_t flags = picture->PictInfo().contentFlags;
    EXPECT_EQ(picture->FreeAddress(kPictAddressPublisher), kStatusPictNotLinked);
    EXPECT_EQ(picture->PictInfo().contentFlags, flags);
    EXPECT_EQ(picture->SectionIndex(), 3);
    EXPECT_EQ(picture->FreeAddress(0x1234), kStatusPictBaseGoesOn);
    // Without a document the section cannot leave its list: the link stays.
    EXPECT_ERROR_STATUS(picture->FreeAddress(kPictAddressSubscriber), int32_t(0x80041018));
    EXPECT_EQ(picture->SectionIndex(), 3);
    EXPECT_EQ(picture->PictInfo().contentFlags, flags);
}

TEST_F(PictViewTest, TransferSizesAnswerByType) {
    Make(20 * kPt, 10 * kPt);
    int32_t size = 7;
    EXPECT_EQ(picture->XferSize(kPictXferTypeRefused, &size), kStatusPictXferRefused);
    EXPECT_EQ(picture->XferSize(kPictXferTypeOrgRep, &size), kStatusPictWrongTarget);
    EXPECT_EQ(picture->XferSize(0x1111, &size), kStatusPictWrongTarget);
    picture->PictInfo().contentFlags = 0;
    EXPECT_EQ(picture->XferSize(kPictXferTypeOrgRep, &size), kStatusPictWrongTarget);
}

} // namespace pict_view_test

namespace pict_view_test {

TEST_F(PictViewTest, ANewOwnWindowViewTakesThePicturesRectangleInWholePoints) {
    Make(20 * kPt + 0x6666, 10 * kPt + 0x9999);
    CObject* made = nullptr;
    ASSERT_EQ(picture->CreateViewMsg(nullptr, kPictViewsOwnWindow, nullptr, &made), 0);
    auto* own = dynamic_cast<CPictView*>(made);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->ContainerIndex(), 0);
    EXPECT_EQ(own->Size(), TPoint(20 * kPt, 11 * kPt));
    EXPECT_EQ(Count(picture->GetViewsIterator(nullptr, kPictViewsOwnWindow)), 2);
    // A given size is taken as it is.
    const TPoint size(5 * kPt + 1, 7 * kPt);
    CObject* sized = nullptr;
    ASSERT_EQ(picture->CreateViewMsg(nullptr, kPictViewsOwnWindow, &size, &sized), 0);
    EXPECT_EQ(static_cast<CPictView*>(sized)->Size(), size);
    EXPECT_EQ(picture->CreateViewMsg(nullptr, kPictViewsOwnWindow, nullptr, nullptr),
              kStatusBadParameter);
    sized->Release();
    made->Release();
    EXPECT_EQ(Count(picture->GetViewsIterator(nullptr, kPictViewsOwnWindow)), 1);
}

} // namespace pict_view_test

namespace pict_view_test {

TEST_F(PictViewTest, TheSectionBorderOfALinkedPictureIsSwitchedOnAndOff) {
    Make(20 * kPt, 20 * kPt);
    view->Release();
    const TRect bounds(0, 0, 20 * kPt, 20 * kPt);
    view = new CPictView(nullptr, picture, 1, nullptr, &bounds);
    const TRect empty(5 * kPt, 5 * kPt, 5 * kPt, 5 * kPt); // only the border is drawn
    view->SetDragRect(&empty);
    const auto bordered = [&]() {
        TOffscreenFocus f(100);
        // Four pixels a point from (4, 4): the bounds run 4..84.
        f.focus->ConcatMatrix(Matrix(4, 0, 0, 4, 4, 4));
        view->Draw(f.focus, kDrawPassContent);
        return Inked(f, 3, 40, 5, 44) && Inked(f, 40, 83, 44, 85) && !Inked(f, 30, 30, 50, 50);
    };
    struct Case {
        const char* what;
        bool linked;
        int on;
        bool shown;
    } cases[] = {
        {"not linked", false, 1, false},
        {"linked, on", true, 1, true},
        {"on again", true, 1, true},
        {"off", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.linked)
            picture->PictInfo().contentFlags |= kPictContentLinked;
        else
            picture->PictInfo().contentFlags &= uint16_t(~kPictContentLinked);
        picture->SwitchSectBorders(c.on);
        EXPECT_EQ((view->State() & kPictViewBorderShown) != 0, c.shown);
        EXPECT_EQ(bordered(), c.shown);
    }
    view->SetDragRect(nullptr);
}

} // namespace pict_view_test

namespace pict_view_test {

TEST_F(PictViewTest, AntsAreMadeOnceKeptAcrossLevelsAndReleasedAtLevelTwo) {
    Make(20 * kPt, 10 * kPt);
    TRect box;
    view->SetupAntsBox(&box);
    TPoint device;
    view->GetDevicePointSize(&device);
    EXPECT_EQ(box, TRect(device.x, device.y, 20 * kPt - device.x, 10 * kPt - device.y));
    view->UpdateAnts(kPictAntsOff); // none yet: nothing to do
    EXPECT_EQ(view->Ants(), nullptr);
    view->UpdateAnts(1);
    Sorvex::IAnts* made = view->Ants();
    ASSERT_NE(made, nullptr) << "the program's ants factory makes them";
    view->UpdateAnts(3);
    EXPECT_EQ(view->Ants(), made);
    view->UpdateAnts(kPictAntsOff);
    EXPECT_EQ(view->Ants(), nullptr); // the ants let the view go: the leak check sees it
}

} // namespace pict_view_test
