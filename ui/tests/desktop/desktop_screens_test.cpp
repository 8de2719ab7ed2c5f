// The desktop's screens, its Window-menu list and its window collection.
#include "ui/desktop/desktop.h"

#include "core/kernel/exception.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "host/window/screens.h"
#include "runtime/active_collections/active_collections.h"
#include "storage/documents/document.h"
#include "ui/desktop/window_list_collection.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TRect Px(int32_t l, int32_t t, int32_t r, int32_t b) {
    return TRect(IntToFixed(l), IntToFixed(t), IntToFixed(r), IntToFixed(b));
}

// The first rectangle is the whole screen and the second its work area. The left screen loses 30
// rows at the bottom (800 to 770) and the right one 24 at the top, so a mix-up of the two
// rectangles or of the screens shows in the results.
const THostScreen kLeftScreen{RECT{0, 0, 1280, 800}, RECT{0, 0, 1280, 770}, 96};
const THostScreen kRightScreen{RECT{1280, 0, 2304, 768}, RECT{1280, 24, 2304, 768}, 96};

// Gives each test its own desktop, with gDesktop set aside beforehand and put back afterwards.
// Tests install their screens themselves through SetHostScreens, which is state outside the
// desktop and so has to be reset in TearDown.
class DesktopScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = gDesktop;
        gDesktop = nullptr;
        desktop = new CDesktop;
    }
    void TearDown() override {
        SetHostScreens({});
        // Views leave before the desktop's reference is dropped. The windows kept by
        // WindowListTest are still alive here, since gtest destroys the fixture's members only
        // after TearDown.
        desktop->RemoveAllSubViews(true);
        desktop->Release();
        gDesktop = previous;
    }
    CObject* previous = nullptr;
    CDesktop* desktop = nullptr;
};

TEST_F(DesktopScreensTest, WithOneScreenScreenZeroIsScreenOneAndThereIsNoSecond) {
    ASSERT_TRUE(SetHostScreens({kLeftScreen}));
    EXPECT_EQ(desktop->MaxScreenIndex(), 1);
    TRect zero, one, two;
    ASSERT_NE(desktop->GetScreenBounds(&zero, 0, true), nullptr);
    ASSERT_NE(desktop->GetScreenBounds(&one, 1, true), nullptr);
    EXPECT_EQ(zero, one);
    EXPECT_EQ(one, Px(0, 0, 1280, 770));
    EXPECT_EQ(desktop->GetScreenBounds(&two, 2, true), nullptr);
    EXPECT_FALSE(desktop->DoesScreenExist(2));
    EXPECT_EQ(desktop->GetDeviceName(2, nullptr), nullptr);
}

TEST_F(DesktopScreensTest, TwoScreensSideBySideAreNumberedNamedAndFoundByNearness) {
    ASSERT_TRUE(SetHostScreens({kLeftScreen, kRightScreen}));
    EXPECT_EQ(desktop->MaxScreenIndex(), 2);
    TRect r;
    ASSERT_NE(desktop->GetScreenBounds(&r, 2, true), nullptr);
    EXPECT_EQ(r, Px(1280, 24, 2304, 768));
    ASSERT_NE(desktop->GetScreenBounds(&r, 2, false), nullptr);
    EXPECT_EQ(r, Px(1280, 0, 2304, 768));
    TRect work;
    // The rectangle touches no screen: it starts 96 pixels right of the right screen (2400 - 2304)
    // but 1120 right of the left one, so 2 is the answer.
    EXPECT_EQ(desktop->WindowScreen(Px(2400, 100, 2500, 200), &work), 2) << "nearer the right";
    EXPECT_EQ(work, Px(1280, 24, 2304, 768));
    EXPECT_EQ(desktop->WindowScreen(Px(-300, 10, -100, 50), &work), 1);
    // The primary screen's name carries the text of the string list.
    CStr text;
    ResGetString(kTextPrimaryScreen, kDesktopStringList, nullptr, &text);
    CStr expected("1 - ");
    expected.Concat(text);
    // With no string passed in, GetDeviceName returns a new one that the caller must release; with
    // one passed in, it fills that and returns the same pointer.
    TempRef<CStr> first(desktop->GetDeviceName(1, nullptr));
    ASSERT_NE(first.Get(), nullptr);
    // Matching texts compare as 1 here, not as the 0 of strcmp.
    EXPECT_EQ(first->Compare(expected), 1);
    CStr second;
    EXPECT_EQ(desktop->GetDeviceName(2, &second), &second);
    EXPECT_EQ(second.Compare(CStr("2")), 1);
}

// The first case names screen 1 yet stays, since its 4 x 4 visible pixels lie on screen 2. The
// third moves by 1780 and 424 (-500 to 1280, -400 to 24), the fourth by -196 and -232 (2500 to
// 2304, 1000 to 768). The last is 2000 wide against 1280, so it sticks out 720 on the right.
TEST_F(DesktopScreensTest, ARectangleOffEveryScreenIsNudgedIntoTheWorkAreaLeftAndTopFirst) {
    ASSERT_TRUE(SetHostScreens({kLeftScreen, kRightScreen}));
    struct Case {
        TRect r;
        int32_t screen;
        bool moved;
        TRect expected;
    } cases[] = {
        // 4 x 4 pixels on the right screen: left alone.
        {Px(2300, 764, 2400, 900), 1, false, Px(2300, 764, 2400, 900)},
        // 3 pixels across only: moved into screen 1.
        {Px(-97, 100, 3, 200), 1, true, Px(0, 100, 100, 200)},
        // Above and left of everything: the left and top edges come in.
        {Px(-500, -400, -300, -300), 2, true, Px(1280, 24, 1480, 124)},
        // Below and right of everything, into screen 2: right and bottom edges.
        {Px(2400, 900, 2500, 1000), 2, true, Px(2204, 668, 2304, 768)},
        // Wider than the work area: the left edge wins.
        {Px(-2000, 0, 0, 50), 1, true, Px(0, 0, 2000, 50)},
    };
    for (const Case& c : cases) {
        TRect r = c.r;
        EXPECT_EQ(desktop->TestDragArea(&r, c.screen), c.moved) << c.r.left;
        EXPECT_EQ(r, c.expected) << c.r.left;
    }
}

// WillChangeBounds stores a screen's bounds and opens a bracket; EndBoundsChange closes one. Until
// the last bracket closes, GetScreenBounds answers from the stored bounds, even for a screen that
// is gone, so the two calls here need two ends before the 800 x 600 screen shows through.
TEST_F(DesktopScreensTest, RememberedBoundsAreAnsweredWhileTheScreensChangeAndFreedAfter) {
    ASSERT_TRUE(SetHostScreens({kLeftScreen, kRightScreen}));
    desktop->WillChangeBounds(2);
    desktop->WillChangeBounds(0); // screen 1
    ASSERT_TRUE(SetHostScreens({THostScreen{RECT{0, 0, 800, 600}, RECT{0, 0, 800, 600}, 96}}));
    TRect r;
    ASSERT_NE(desktop->GetScreenBounds(&r, 2, true), nullptr) << "remembered";
    EXPECT_EQ(r, Px(1280, 24, 2304, 768));
    ASSERT_NE(desktop->GetScreenBounds(&r, 1, true), nullptr);
    EXPECT_EQ(r, Px(0, 0, 1280, 770));
    desktop->EndBoundsChange();
    ASSERT_NE(desktop->GetScreenBounds(&r, 1, true), nullptr) << "one bracket still open";
    EXPECT_EQ(r, Px(0, 0, 1280, 770));
    desktop->EndBoundsChange();
    EXPECT_EQ(desktop->GetScreenBounds(&r, 2, true), nullptr);
    ASSERT_NE(desktop->GetScreenBounds(&r, 1, true), nullptr);
    EXPECT_EQ(r, Px(0, 0, 800, 600));
    desktop->EndBoundsChange(); // one too many changes nothing
    EXPECT_EQ(desktop->GetScreenBounds(&r, 2, true), nullptr);
}

// What the Window menu's list reported.
struct TListWatch : IWindowListObserver {
    void WindowListChanged(int32_t index, uint32_t property) override {
        reports.emplace_back(index, property);
    }
    std::vector<std::pair<int32_t, uint32_t>> reports;
};

class WindowListTest : public DesktopScreensTest {
protected:
    // The reference from new passes to `windows`, so the object outlives CloseWindow and a test
    // can still compare it through the plain pointer returned.
    CWindow* Open(int8_t kind, const char* title) {
        auto* w = new CWindow(nullptr, kind);
        desktop->AddSubView(w, nullptr, 0);
        w->SetTitle(CStr(title));
        w->DispatchSetVisible(true);
        windows.emplace_back(w);
        return w;
    }
    std::vector<uintptr_t> Entries(std::initializer_list<CWindow*> windowsOrMarkers) {
        std::vector<uintptr_t> out;
        for (CWindow* w : windowsOrMarkers)
            out.push_back(reinterpret_cast<uintptr_t>(w));
        return out;
    }
    // Dresses a marker value as a window pointer so that it can stand in the same list as real
    // windows. It must never be dereferenced; Entries only turns it back into its number.
    static CWindow* Marker(uintptr_t m) { return reinterpret_cast<CWindow*>(m); }
    std::vector<TempRef<CWindow>> windows;
};

TEST_F(WindowListTest, TheHeadTheWindowsAndTheSeparatorComeAndGoWithTheWindows) {
    EXPECT_TRUE(desktop->WindowList().empty());
    CWindow* document = Open(80, "Letter");
    EXPECT_EQ(desktop->WindowList(), Entries({Marker(kWindowListHead), document}));
    // Both without a document here: the palette joins the same group, ordered by title.
    CWindow* palette = Open(105, "Colours");
    EXPECT_EQ(desktop->WindowList(), Entries({Marker(kWindowListHead), palette, document}));
    palette->CloseWindow(0);
    EXPECT_EQ(desktop->WindowList(), Entries({Marker(kWindowListHead), document}));
    document->CloseWindow(0);
    EXPECT_TRUE(desktop->WindowList().empty());
}

TEST_F(WindowListTest, DocumentWindowsComeByDocumentNameBeforeTheSeparatorAndTheOthers) {
    TempRef<CDocument> beta(new CDocument);
    beta->ChangeName(u"Beta");
    TempRef<CDocument> alpha(new CDocument);
    alpha->ChangeName(u"Alpha");
    auto openFor = [&](CDocument* document, const char* title) {
        auto* w = new CWindow(nullptr, 80);
        w->SetWindowData(document);
        desktop->AddSubView(w, nullptr, 0);
        w->SetTitle(CStr(title));
        w->DispatchSetVisible(true);
        windows.emplace_back(w);
        return w;
    };
    const CWindow* head = Marker(kWindowListHead);
    const CWindow* separator = Marker(kWindowListSeparator);
    CWindow* betaWindow = openFor(beta.Get(), "A letter");
    EXPECT_EQ(desktop->WindowList(), Entries({Marker(kWindowListHead), betaWindow}));
    // A palette has no document: the separator comes between the two groups.
    CWindow* palette = Open(105, "Colours");
    EXPECT_EQ(desktop->WindowList(),
              Entries({Marker(kWindowListHead), betaWindow, Marker(kWindowListSeparator), palette}));
    // Documents by name, whatever the titles say; within a document by title.
    CWindow* alphaWindow = openFor(alpha.Get(), "Z note");
    CWindow* betaSecond = openFor(beta.Get(), "0 first");
    // Alpha comes before Beta, so "Z note" leads; within Beta, "0 first" sorts before "A letter".
    // The palette has no document and ends the list although it was opened second.
    // WindowMenuWindows leaves out the head and the separator.
    EXPECT_EQ(desktop->WindowMenuWindows(),
              (std::vector<CWindow*>{alphaWindow, betaSecond, betaWindow, palette}));
    EXPECT_EQ(desktop->WindowList().front(), reinterpret_cast<uintptr_t>(head));
    EXPECT_EQ(desktop->WindowList()[4], reinterpret_cast<uintptr_t>(separator));
    // The palette leaving takes the separator with it.
    palette->CloseWindow(0);
    EXPECT_EQ(desktop->WindowList(), Entries({Marker(kWindowListHead), alphaWindow, betaSecond,
                                              betaWindow}));
    // The document references end with the test body, before TearDown, so the windows are closed
    // while their documents are still held.
    for (CWindow* w : {alphaWindow, betaSecond, betaWindow})
        w->CloseWindow(0);
    EXPECT_TRUE(desktop->WindowList().empty());
}

TEST_F(WindowListTest, ATitleChangeMovesTheWindowAndIsReportedAtItsIndex) {
    TListWatch watch;
    desktop->SetWindowListObserver(&watch);
    CWindow* b = Open(80, "B");
    CWindow* c = Open(80, "C");
    CWindow* a = Open(80, "A");
    EXPECT_EQ(desktop->WindowMenuWindows(), (std::vector<CWindow*>{a, b, c}));
    watch.reports.clear();
    a->SetTitle(CStr("D"));
    EXPECT_EQ(desktop->WindowMenuWindows(), (std::vector<CWindow*>{b, c, a}));
    ASSERT_FALSE(watch.reports.empty());
    // Indices reported to the observer count from 1 and include the head: head 1, b 2, c 3, a 4.
    // The title report is expected last, whatever else the move reports.
    EXPECT_EQ(watch.reports.back(), std::make_pair(4, kPropWindowListTitle));
    EXPECT_EQ(desktop->WindowListIndex(a), 4);
    // The watcher is a local, while TearDown still works on the desktop, so its pointer has to be
    // taken out before the test ends.
    desktop->SetWindowListObserver(nullptr);
    for (CWindow* w : {a, b, c})
        w->CloseWindow(0);
}

TEST_F(WindowListTest, TheCollectionCountsTheOpenWindowsAndRejectsOtherIndices) {
    TempRef<CObject> collection(desktop->AcquireWindowCollection());
    ASSERT_TRUE(collection->IsA(kCWindowListCollectionClassTag));
    auto count = [&] {
        TValue out;
        EXPECT_EQ(collection->GetProperty(kPropCollectionCount, &out, nullptr, false),
                  kStatusPropertyAdded);
        return out.GetIndex();
    };
    EXPECT_EQ(count(), 0);
    CWindow* one = Open(80, "One");
    CWindow* two = Open(90, "Two");
    Open(110, "Palette"); // kinds above 100 are not counted
    EXPECT_EQ(count(), 2);
    // With two windows counted, 1 and 2 are valid. Zero, one past the end and a negative index all
    // throw; here -1 does not count from the end as it does for the desktop's token elements.
    for (int32_t index : {0, 3, -1}) {
        // Going through uint32_t keeps the sign from spreading: in a 64-bit payload -1 is stored
        // as 0xFFFFFFFF, not with all 64 bits set.
        TValue at(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(index)));
        TValue result;
        bool thrown = false;
        try {
            CWindowListCollection::WindowItem(collection.Get(), &at, &result);
        } catch (CException* e) {
            thrown = true;
            ASSERT_TRUE(e->IsA(kCErrorExceptionClassTag));
            EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusWindowIndexOutOfRange)
                << index;
            e->Release();
        }
        EXPECT_TRUE(thrown) << index;
    }
    // Front to back the windows are Palette, Two, One. The palette is skipped, so index 2 gives
    // One; if it counted, index 2 would give Two.
    TValue at(kTypeInt32, uintptr_t{2});
    TValue result;
    CWindowListCollection::WindowItem(collection.Get(), &at, &result);
    EXPECT_EQ(result.payload, reinterpret_cast<uintptr_t>(one)) << "the second from the front";
    EXPECT_NE(two, nullptr);
    for (auto& w : windows)
        w->CloseWindow(0);
}

// Both calls return the same object with a reference each, so each needs its own Release. The
// registry's entry does not keep the collection alive: once the last reference goes, the lookup
// finds nothing, and the next AcquireWindowCollection makes a new one.
TEST_F(WindowListTest, TheLivingWindowCollectionIsSharedAndANewOneFollowsItsEnd) {
    CObject* first = desktop->AcquireWindowCollection();
    CObject* again = desktop->AcquireWindowCollection();
    EXPECT_EQ(again, first);
    again->Release();
    {
        // Registered for the desktop and the window class, as script lookups find it.
        TempRef<CActiveCollections> registry(CActiveCollections::AcquireInstance());
        TempRef<CObject> found(registry->AcquireCollection(desktop, kCWindowClassTag));
        EXPECT_EQ(found.Get(), first);
    }
    first->Release(); // the last reference: the collection leaves the registry
    TempRef<CActiveCollections> registry(CActiveCollections::AcquireInstance());
    EXPECT_EQ(registry->AcquireCollection(desktop, kCWindowClassTag), nullptr);
    TempRef<CObject> fresh(desktop->AcquireWindowCollection());
    ASSERT_NE(fresh.Get(), nullptr);
    EXPECT_TRUE(fresh->IsA(kCWindowListCollectionClassTag));
}

// Index requests count from the front starting at 1, and negative ones from the back: Front was
// opened last, so 1 gives Front, while 2 and -1 both give Back. With two windows, 3 is out of
// range.
TEST_F(WindowListTest, TheDesktopsTokenElementsAreItsWindowsByIndex) {
    CWindow* back = Open(80, "Back");
    CWindow* front = Open(80, "Front");
    struct Case {
        uint32_t elementClass;
        uint32_t keyForm;
        int32_t index;
        int32_t status; // 0: answered
        CWindow* window;
    };
    const Case cases[] = {
        {0x65042, kKeyFormIndex, 1, kStatusNotAWindowElement, nullptr}, // views are no elements
        {kCWindowClassTag, 0x6E616D65, 1, kStatusUnknownPositionKeyword, nullptr}, // by 'name'
        {kCWindowClassTag, kKeyFormIndex, 1, 0, front},
        {kCWindowClassTag, kKeyFormIndex, 2, 0, back},
        {kCWindowClassTag, kKeyFormIndex, -1, 0, back}, // from the end
        {kCWindowClassTag, kKeyFormIndex, 3, kStatusBadTokenPosition, nullptr},
    };
    for (const Case& c : cases) {
        TValue index(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(c.index)));
        // A fresh token each round: when a request is refused, it must still hold no object.
        TToken result;
        TTokGetElementParams params{};
        params.elementClass = c.elementClass;
        params.keyForm = c.keyForm;
        params.keyData = &index;
        params.result = &result;
        int32_t status = 0;
        try {
            status = desktop->TokenAccessor(kTokRequestGetElement, &params);
        } catch (CException* e) {
            // A refusal arrives as an exception, so its code goes into the same variable as a
            // returned status; -1 marks an exception of another class, which no case expects.
            status = e->IsA(kCErrorExceptionClassTag)
                         ? static_cast<CErrorException*>(e)->ErrorCode()
                         : -1;
            e->Release();
        }
        EXPECT_EQ(status, c.status) << c.index;
        EXPECT_EQ(result.Object(), c.window) << c.index;
    }
    // A window is described by its title.
    TValue part(front, kCWindowClassTag);
    TValue key;
    TTokDescribeParams describe{};
    describe.partCode = &part;
    describe.keyData = &key;
    // The accessor fills in the class, key form and key data: the form 0x6E616D65 spells 'name',
    // and the key holds the title as a string, which AcquireStr hands out as a reference to
    // release.
    EXPECT_EQ(desktop->TokenAccessor(kTokRequestDescribe, &describe), 0);
    EXPECT_EQ(describe.elementClass, kCWindowClassTag);
    EXPECT_EQ(describe.keyForm, 0x6E616D65u);
    TempRef<CStr> title(key.AcquireStr());
    ASSERT_NE(title.Get(), nullptr);
    EXPECT_EQ(title->ToUTF8(), "Front");
}

TEST_F(WindowListTest, TheDesktopDeclinesTheCloseQuestion) {
    EXPECT_EQ(desktop->CloseQuery(nullptr), kStatusNotAvailable);
}

} // namespace
