// The palette service and its palettes: the state each palette loads (docked and side from its
// flags, a stray side replaced), the open states restored at start-up (an older "IsOpen" read
// once, a palette whose content cannot be made left closed), the list order; the docked view's
// frame and hit areas; a floating window's kept place read back; and the palette list of a menu.
#include "desktop/mdi/docking_view_implementation.h"
#include "desktop/palettes/docked_view_implementation.h"
#include "desktop/palettes/docked_view_with_target.h"
#include "desktop/palettes/palette_service.h"
#include "desktop/windows/win_sorvex_window.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "host/window/screens.h"
#include "host/window/window_types.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/palettes/palette_content.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace WinPaletteServiceTests {

using namespace Sorvex;

namespace {

constexpr uint32_t kTestPaletteTag = 0x7E570001;
constexpr uint32_t kOtherPaletteTag = 0x7E570002;
constexpr uint32_t kUntitledPaletteTag = 0x7E570003;
// The formula palette's resource tag: no area of the program describes that palette.
constexpr uint32_t kFormulaPaletteTag = 0x145D347;

CStr OtherTitle() {
    return CStr("Other");
}
CStr EmptyTitle() {
    return CStr();
}
CStr GermanFormulaTitle() {
    return CStr("Formel");
}

CView* NoContent(int32_t) {
    return nullptr;
}

// A palette whose window cannot be made once its content is: the content must be let go.
CView* sGoneContent = nullptr;
CStr FailingTitle() {
    ThrowError(kStatusMissing);
}
CView* SomeContent(int32_t) {
    return new CView;
}
void NoteGone(CView* content) {
    sGoneContent = content;
}

class PaletteServiceTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        root = NewDictionary();
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        UnregisterPaletteDescription(kTestPaletteTag);
        UnregisterPaletteDescription(kOtherPaletteTag);
        UnregisterPaletteDescription(kUntitledPaletteTag);
        UnregisterPaletteDescription(kFormulaPaletteTag);
        if (root) root->Release();
        LoomTest::TearDown();
    }
    static IMutableDictionary* NewDictionary() {
        TempRef<ICollectionService> collections(AcquireCollectionService());
        return static_cast<IMutableDictionary*>(
            collections->CreateObject(kCollectionKindDictionary, IID_IMutableDictionary, 0));
    }
    static void Describe(uint32_t tag, uint16_t flags, int16_t order = 0,
                         CStr (*title)() = nullptr) {
        TPaletteDescription description;
        description.title = title;
        description.tag = tag;
        description.flags = flags;
        description.order = order;
        description.makeContent = &NoContent;
        RegisterPaletteDescription(description);
    }
    // The stored state of a palette, made when missing.
    IMutableDictionary* StateOf(uint32_t tag) {
        TempRef<IMutableDictionary> palettes(static_cast<IMutableDictionary*>(
            root->SetNew(root->KeyForName(kPaletteKeyPalettes), kCollectionKindDictionary,
                         IID_IMutableDictionary, false)));
        TempRef<IMutableDictionary> states(static_cast<IMutableDictionary*>(
            palettes->SetNew(palettes->KeyForName(kPaletteKeyStates), kCollectionKindDictionary,
                             IID_IMutableDictionary, false)));
        auto* state = static_cast<IMutableDictionary*>(
            states->SetNew(states->KeyForName(CWinPaletteObject::KeyOf(tag)),
                           kCollectionKindDictionary, IID_IMutableDictionary, false));
        state->Release(); // the states hold it
        return state;
    }
    uint32_t Key(const char* name) { return root->KeyForName(name); }

    IMutableDictionary* root = nullptr;
};

TEST_F(PaletteServiceTest, TheDockedStateAndSideOfANewPaletteComeFromItsFlags) {
    const struct {
        uint16_t flags;
        const char* side;
        bool docked;
    } cases[] = {{0x0000, "left", false},   {0x0001, "left", false},   {0x0002, "top", false},
                 {0x0003, "right", false},  {0x0004, "bottom", false}, {0x0005, "bottom", false},
                 {0x0007, "bottom", false}, {0x000B, "right", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Describe(kTestPaletteTag, c.flags);
        TempRef<IMutableDictionary> fresh(NewDictionary());
        TempRef<CWinPaletteService> service(new CWinPaletteService(fresh.Get()));
        CWinPaletteObject* palette = service->FindPalette(kTestPaletteTag);
        ASSERT_NE(palette, nullptr);
        EXPECT_TRUE(palette->IsNew());
        IMutableDictionary* state = palette->DockDictionary();
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->GetBoolean(state->KeyForName(kDockKeyDocked), !c.docked), c.docked);
        EXPECT_EQ(state->GetName(state->KeyForName(kDockKeySite), 0), state->KeyForName(c.side));
        EXPECT_STREQ(palette->CurrentState(), kPaletteStateClosed);
        EXPECT_EQ(CWinPaletteService::Instance(), service.Get());
        service->Shutdown();
    }
    EXPECT_EQ(CWinPaletteService::Instance(), nullptr);
}

TEST_F(PaletteServiceTest, AStoredStrayDockSiteIsReplacedAndAKnownOneIsKept) {
    Describe(kTestPaletteTag, 0x0002);
    Describe(kOtherPaletteTag, 0x0002);
    StateOf(kTestPaletteTag)->SetName(Key(kDockKeySite), Key("middle"), false);
    StateOf(kOtherPaletteTag)->SetName(Key(kDockKeySite), Key("bottom"), false);
    StateOf(kOtherPaletteTag)->SetBoolean(Key(kDockKeyDocked), true, false);
    TempRef<CWinPaletteService> service(new CWinPaletteService(root));
    CWinPaletteObject* stray = service->FindPalette(kTestPaletteTag);
    CWinPaletteObject* known = service->FindPalette(kOtherPaletteTag);
    ASSERT_NE(stray, nullptr);
    ASSERT_NE(known, nullptr);
    EXPECT_FALSE(stray->IsNew());
    EXPECT_EQ(stray->StoredSide(), kDockSideTop);
    EXPECT_EQ(StateOf(kTestPaletteTag)->GetName(Key(kDockKeySite), 0), Key("top"));
    EXPECT_EQ(known->StoredSide(), kDockSideBottom);
    EXPECT_TRUE(StateOf(kOtherPaletteTag)->GetBoolean(Key(kDockKeyDocked), false));
    service->Shutdown();
}

TEST_F(PaletteServiceTest, AnOlderIsOpenIsReadOnceAndAPaletteWithoutContentStaysClosed) {
    Describe(kTestPaletteTag, 0);
    StateOf(kTestPaletteTag)->SetBoolean(Key(kPaletteKeyIsOpen), true, false);
    TempRef<CWinPaletteService> service(new CWinPaletteService(root));
    CWinPaletteObject* palette = service->FindPalette(kTestPaletteTag);
    ASSERT_NE(palette, nullptr);
    // Its content cannot be made: the other palettes open, this one stays closed.
    service->RestorePalettes();
    bool transient = false;
    EXPECT_EQ(StateOf(kTestPaletteTag)->KindFor(Key(kPaletteKeyIsOpen), &transient), 0);
    EXPECT_STREQ(palette->CurrentState(), kPaletteStateClosed);
    EXPECT_ERROR_STATUS(palette->SetState(kPaletteStateOpen), 0x8007D048);
    // Closing a closed palette and unknown states change nothing.
    EXPECT_FALSE(palette->SetState(kPaletteStateClosed));
    EXPECT_FALSE(palette->SetState("sideways"));
    EXPECT_EQ(StateOf(kTestPaletteTag)->KindFor(Key(kPaletteKeyState), &transient), 0);
    service->Shutdown();
}

TEST_F(PaletteServiceTest, AContentWhoseWindowFailsIsLetGoBeforeItIsFreed) {
    TPaletteDescription description;
    description.tag = kTestPaletteTag;
    description.title = &FailingTitle;
    description.makeContent = &SomeContent;
    description.gone = &NoteGone;
    RegisterPaletteDescription(description);
    TempRef<CWinPaletteService> service(new CWinPaletteService(root));
    CWinPaletteObject* palette = service->FindPalette(kTestPaletteTag);
    ASSERT_NE(palette, nullptr);
    sGoneContent = nullptr;
    EXPECT_ERROR_STATUS(palette->SetState(kPaletteStateOpen), kStatusMissing);
    EXPECT_NE(sGoneContent, nullptr);
    EXPECT_STREQ(palette->CurrentState(), kPaletteStateClosed);
    EXPECT_EQ(palette->FloatingWindow(), nullptr);
    sGoneContent = nullptr;
    service->Shutdown();
}

TEST_F(PaletteServiceTest, PalettesAreKeyedByTagAndListedBeforeUnlistedThenByOrder) {
    EXPECT_EQ(CWinPaletteObject::KeyOf(0x17FF077), "tag017FF077");
    EXPECT_EQ(CWinPaletteObject::KeyOf(0xABCDEF12), "tagABCDEF12");
    Describe(kTestPaletteTag, kPaletteFlagUnlisted, -5);
    Describe(kOtherPaletteTag, 0, 30);
    TempRef<CWinPaletteService> service(new CWinPaletteService(root));
    std::vector<CWinPaletteObject*> all = service->Palettes();
    size_t unlisted = all.size();
    size_t other = all.size();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i]->Tag() == kTestPaletteTag) unlisted = i;
        if (all[i]->Tag() == kOtherPaletteTag) other = i;
    }
    ASSERT_LT(other, all.size());
    EXPECT_EQ(unlisted, all.size() - 1); // the unlisted one comes last despite its order
    EXPECT_EQ(service->FindPalette(0x12345678), nullptr);
    EXPECT_EQ(service->PaletteOfWindow(nullptr), nullptr);
    service->Shutdown();
}

// The palette list of a menu: the listed palettes with a title, in list order, none open yet;
// the switch refuses unlisted and unknown palettes, and a palette that cannot be made stays
// closed.
TEST_F(PaletteServiceTest, TheMenusPaletteListHoldsTheListedPalettesWithTheirTitles) {
    Describe(kTestPaletteTag, kPaletteFlagUnlisted, -5, &OtherTitle);
    Describe(kOtherPaletteTag, 0, 1000, &OtherTitle);
    Describe(kUntitledPaletteTag, 0, 1001);
    TempRef<CWinPaletteService> service(new CWinPaletteService(root));
    const std::vector<TPaletteListEntry> entries = service->ListEntries();
    size_t other = entries.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(entries[i].tag, kTestPaletteTag);
        EXPECT_NE(entries[i].tag, kUntitledPaletteTag);
        EXPECT_FALSE(entries[i].title.empty());
        EXPECT_FALSE(entries[i].open);
        if (entries[i].tag == kOtherPaletteTag) other = i;
    }
    ASSERT_LT(other, entries.size());
    EXPECT_EQ(entries[other].title, u"Other");
    // The program's own palettes (of lower orders) come before it.
    EXPECT_EQ(other, entries.size() - 1);
    EXPECT_FALSE(service->Switch(kTestPaletteTag));
    EXPECT_FALSE(service->Switch(0x12345678));
    EXPECT_ERROR_STATUS(service->Switch(kOtherPaletteTag), 0x8007D048);
    EXPECT_STREQ(service->FindPalette(kOtherPaletteTag)->CurrentState(), kPaletteStateClosed);
    service->Shutdown();
}

// The program's palettes are those its palette resources describe: listed in the resources'
// order with the resources' titles, and docked as their flags say; a palette that only an area
// describes joins them, ordered by its own order and then by title.
TEST_F(PaletteServiceTest, TheProgramsPalettesComeFromTheirResourcesInTheirOrder) {
    Describe(kOtherPaletteTag, 0, 30, &OtherTitle); // the formula palette's order, a later title
    TempRef<CWinPaletteService> service(new CWinPaletteService(root));
    std::vector<std::u16string> titles;
    for (const TPaletteListEntry& entry : service->ListEntries())
        titles.push_back(entry.title);
    const std::vector<std::u16string> program{u"Formatting", u"Symbols",         u"Formula",
                                              u"Other",      u"Insert Function", u"AutoText"};
    ASSERT_GE(titles.size(), program.size());
    titles.resize(program.size());
    EXPECT_EQ(titles, program);
    const struct {
        uint32_t tag;
        uint16_t flags;
        const char* side;
    } cases[] = {{0x17FF077, 0x0003, "right"},
                 {0x123877, 0x0004, "bottom"},
                 {0x145D347, 0x0002, "top"},
                 {0x154A027, 0x8003, "right"},
                 {0x11A067, 0x8003, "right"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        CWinPaletteObject* palette = service->FindPalette(c.tag);
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette->Flags(), c.flags);
        IMutableDictionary* state = palette->DockDictionary();
        EXPECT_EQ(state->GetName(state->KeyForName(kDockKeySite), 0), state->KeyForName(c.side));
    }
    service->Shutdown();
}

// A palette resource's title is the same in every language: the palette's own title, read in
// the user's language, wins over it, and the resource's stands in only where that is empty.
TEST_F(PaletteServiceTest, APalettesOwnTranslatedTitleWinsOverItsResourcesTitle) {
    const struct {
        CStr (*title)();
        const char16_t* listed;
    } cases[] = {
        {nullptr, u"Formula"}, {&EmptyTitle, u"Formula"}, {&GermanFormulaTitle, u"Formel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::u16string(c.listed).size());
        Describe(kFormulaPaletteTag, 0, 0, c.title);
        TempRef<IMutableDictionary> fresh(NewDictionary());
        TempRef<CWinPaletteService> service(new CWinPaletteService(fresh.Get()));
        std::vector<std::u16string> titles;
        for (const TPaletteListEntry& entry : service->ListEntries())
            titles.push_back(entry.title);
        ASSERT_GE(titles.size(), 3u);
        // The resource's order holds: after Formatting and Symbols.
        EXPECT_EQ(titles[2], c.listed);
        CWinPaletteObject* palette = service->FindPalette(kFormulaPaletteTag);
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette->Title().ToUTF16(), c.listed);
        service->Shutdown();
    }
}

TEST_F(PaletteServiceTest, AServiceWithoutPreferencesIsRefused) {
    EXPECT_ERROR_STATUS(new CWinPaletteService(nullptr), 0x80041018);
}

// ---- The docked view's frame ----

TEST_F(PaletteServiceTest, ADockedViewHasNoFrameUntilItHasItsPaletteThenAnEdgeAndAGripper) {
    TempRef<CView> view(new CView);
    TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
    auto* docked = new CDockedViewImplementation(view.Get(), outer.Get());
    docked->Release(); // the aggregate keeps it
    const TRect inner(IntToFixed(20), IntToFixed(30), IntToFixed(120), IntToFixed(80));
    TRect r = inner;
    view->DispatchConvertFrame(&r, true);
    EXPECT_EQ(r.left, inner.left);
    EXPECT_EQ(r.bottom, inner.bottom);
    EXPECT_FALSE(docked->IsFramed());
    const struct {
        bool onLeft;
        int32_t left, top, right, bottom;
    } cases[] = {{true, 20 - 11, 30 - 1, 121, 81}, {false, 20 - 1, 30 - 11, 121, 81}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onLeft);
        docked->SetPalette(nullptr, c.onLeft);
        EXPECT_TRUE(docked->IsFramed());
        TRect grown = inner;
        view->DispatchConvertFrame(&grown, true);
        EXPECT_EQ(grown.left, IntToFixed(c.left));
        EXPECT_EQ(grown.top, IntToFixed(c.top));
        EXPECT_EQ(grown.right, IntToFixed(c.right));
        EXPECT_EQ(grown.bottom, IntToFixed(c.bottom));
        view->DispatchConvertFrame(&grown, false);
        EXPECT_EQ(grown.left, inner.left);
        EXPECT_EQ(grown.top, inner.top);
        EXPECT_EQ(grown.right, inner.right);
        EXPECT_EQ(grown.bottom, inner.bottom);
    }
}

TEST_F(PaletteServiceTest, TheDockedFrameAnswersClientGripperAndEdge) {
    TempRef<CView> view(new CView);
    TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
    auto* docked = new CDockedViewImplementation(view.Get(), outer.Get());
    docked->Release();
    docked->SetPalette(nullptr, false); // the gripper along the top
    const RECT window{100, 200, 300, 400};
    const struct {
        int32_t x, y, hit;
    } cases[] = {{150, 250, kHTClient},  {150, 205, kHTCaption}, {100, 300, kHTNowhere},
                 {299, 300, kHTNowhere}, {150, 399, kHTNowhere}, {99, 300, kHTNowhere},
                 {150, 200, kHTCaption}, {150, 211, kHTClient},  {300, 300, kHTNowhere}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        EXPECT_EQ(docked->HitTest(window, POINT{c.x, c.y}), c.hit);
    }
    docked->SetPalette(nullptr, true); // down the left side
    EXPECT_EQ(docked->HitTest(window, POINT{105, 300}), kHTCaption);
    EXPECT_EQ(docked->HitTest(window, POINT{111, 300}), kHTClient);
    EXPECT_EQ(docked->HitTest(window, POINT{150, 200}), kHTNowhere);
}

// A palette with a selection of its own gets, docked, the behaviour with a caption; the others
// the plain gripper. The caption's close box answers its own hit code, the rest of the caption
// moves the palette; down the left side there is no close box.
TEST_F(PaletteServiceTest, APaletteWithItsOwnSelectionDocksWithACaptionAndACloseBox) {
    Describe(kTestPaletteTag, kPaletteFlagWithTarget | 0x0003);
    Describe(kOtherPaletteTag, 0x0003);
    TempRef<CWinPaletteService> service(new CWinPaletteService(root));
    for (uint32_t tag : {kTestPaletteTag, kOtherPaletteTag}) {
        TempRef<CView> view(new CView);
        service->FindPalette(tag)->Docked(view.Get(), true);
        CBehavior* made = view->FindBehavior(kCDockedViewImplementationClassTag);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->IsA(kCDockedViewWithTargetImplClassTag), tag == kTestPaletteTag);
        // Docked again, the view keeps the behaviour it has.
        service->FindPalette(tag)->Docked(view.Get(), false);
        EXPECT_EQ(view->FindBehavior(kCDockedViewImplementationClassTag), made);
    }
    TempRef<CView> view(new CView);
    TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
    auto* docked = new CDockedViewWithTargetImpl(view.Get(), outer.Get());
    docked->Release();
    const int32_t g = docked->GripperSize();
    EXPECT_GE(g, 12);
    docked->SetPalette(nullptr, false); // a caption along the top
    const RECT window{100, 200, 300, 400};
    const RECT box = docked->CloseBoxOf(window);
    // A square box inside the caption, at its right end, large enough to hold its cross.
    EXPECT_EQ(box.right, 300 - kDockedCloseRight);
    EXPECT_EQ(box.right - box.left, box.bottom - box.top);
    EXPECT_GE(box.bottom - box.top, 13);
    EXPECT_GE(box.top, 201);
    EXPECT_LE(box.bottom, 201 + g);
    const struct {
        int32_t x, y, hit;
    } cases[] = {{box.left, box.top, kHTClose},       {box.right - 1, box.bottom - 1, kHTClose},
                 {box.left - 1, box.top, kHTCaption}, {box.right, box.top, kHTCaption},
                 {box.left, box.top - 1, kHTCaption}, {150, 205, kHTCaption},
                 {150, 200 + g + 1, kHTClient},       {100, 300, kHTNowhere}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        EXPECT_EQ(docked->HitTestWithClose(window, POINT{c.x, c.y}), c.hit);
    }
    docked->SetPalette(nullptr, true); // in a top or bottom bar: the plain gripper
    EXPECT_EQ(docked->HitTestWithClose(window, POINT{300 - g / 2, 205}), kHTClient);
    EXPECT_EQ(docked->HitTestWithClose(window, POINT{105, 205}), kHTCaption);
    const RECT none = docked->CloseBoxOf(window);
    EXPECT_EQ(none.right - none.left, 0);
}

// One docked palette at a time is the active one: activating another shows the one before
// inactive, a document window in front leaves none active, and a palette that goes is
// forgotten.
TEST_F(PaletteServiceTest, OneDockedPaletteAtATimeIsActive) {
    TempRef<CView> first(new CView);
    TempRef<CView> second(new CView);
    CDockedViewWithTargetImpl* a = nullptr;
    CDockedViewWithTargetImpl* b = nullptr;
    for (auto [view, made] : {std::pair{first.Get(), &a}, std::pair{second.Get(), &b}}) {
        TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
        *made = new CDockedViewWithTargetImpl(view, outer.Get());
        (*made)->Release();
        (*made)->SetPalette(nullptr, false);
    }
    int32_t limit = 0;
    ASSERT_TRUE(a->HiliteLimit(&limit));
    EXPECT_EQ(limit, kDockedHiliteInactive);
    a->ChildClicked(0x0201);
    EXPECT_EQ(CDockedViewWithTargetImpl::ActivePalette(), a);
    EXPECT_TRUE(a->IsActive());
    a->HiliteLimit(&limit);
    EXPECT_EQ(limit, kDockedHiliteActive);
    b->ChildClicked(0x0201);
    EXPECT_EQ(CDockedViewWithTargetImpl::ActivePalette(), b);
    EXPECT_FALSE(a->IsActive());
    a->HiliteLimit(&limit);
    EXPECT_EQ(limit, kDockedHiliteInactive);
    EXPECT_TRUE(b->IsActive());
    // A document window that comes to the front takes the activation.
    DeactivateDockedPalette();
    EXPECT_EQ(CDockedViewWithTargetImpl::ActivePalette(), nullptr);
    EXPECT_FALSE(b->IsActive());
    b->ChildClicked(0x0201);
    ASSERT_EQ(CDockedViewWithTargetImpl::ActivePalette(), b);
    second = TempRef<CView>();
    EXPECT_EQ(CDockedViewWithTargetImpl::ActivePalette(), nullptr);
}

// ---- A floating window's kept place ----

TEST_F(PaletteServiceTest, AKeptPlaceIsReadBackOnItsScreenAndBroughtOntoIt) {
    // The screens before the test come back however it ends.
    struct TScreensKept {
        std::vector<THostScreen> before = HostScreens();
        ~TScreensKept() { SetHostScreens(before); }
    } kept;
    SetHostScreens({THostScreen{RECT{0, 0, 1280, 1024}, RECT{0, 0, 1280, 1024}, 96},
                    THostScreen{RECT{1280, 0, 2560, 1024}, RECT{1280, 0, 2560, 1024}, 96}});
    const struct {
        const char* horizontal;
        float hDist;
        const char* vertical;
        float vDist;
        int32_t screen;
        int32_t left, top; // expected
    } cases[] = {
        {kPlacementLeftDist, 496, kPlacementBottomDist, 111, 0, 496, 1024 - 111 - 525},
        {kPlacementRightDist, 10, kPlacementTopDist, 40, 1, 2560 - 10 - 272, 40},
        {kPlacementLeftDist, 2000, kPlacementTopDist, -50, 0, 1280 - 272, 0}, // off the screen
        {kPlacementLeftDist, 5, kPlacementTopDist, 5, 7, 5, 5}, // a screen that is gone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hDist);
        TempRef<IMutableDictionary> info(NewDictionary());
        info->SetNumber(info->KeyForName(kPlacementWidth), 272, false);
        info->SetNumber(info->KeyForName(kPlacementHeight), 525, false);
        info->SetInteger(info->KeyForName(kPlacementScreenIndex), c.screen, false);
        info->SetNumber(info->KeyForName(c.horizontal), c.hDist, false);
        info->SetNumber(info->KeyForName(c.vertical), c.vDist, false);
        TRect frame(0, 0, IntToFixed(100), IntToFixed(100));
        ASSERT_TRUE(ReadWindowPlacement(info.Get(), &frame));
        EXPECT_EQ(frame.left, IntToFixed(c.left));
        EXPECT_EQ(frame.top, IntToFixed(c.top));
        EXPECT_EQ(frame.right - frame.left, IntToFixed(272));
        EXPECT_EQ(frame.bottom - frame.top, IntToFixed(525));
    }
    // Nothing kept, a place without its other axis, or a value that is no number: no place.
    TempRef<IMutableDictionary> info(NewDictionary());
    TRect frame(0, 0, IntToFixed(100), IntToFixed(100));
    EXPECT_FALSE(ReadWindowPlacement(info.Get(), &frame));
    info->SetNumber(info->KeyForName(kPlacementLeftDist), 10, false);
    EXPECT_FALSE(ReadWindowPlacement(info.Get(), &frame));
    info->SetNumber(info->KeyForName(kPlacementTopDist), std::numeric_limits<float>::quiet_NaN(),
                    false);
    EXPECT_FALSE(ReadWindowPlacement(info.Get(), &frame));
    EXPECT_EQ(frame.right, IntToFixed(100));
    EXPECT_FALSE(ReadWindowPlacement(nullptr, &frame));
}

} // namespace

// ---- The active docked palette's own target ----

namespace {

// The front window's side of the hand-over: it hears that it lost the target.
class TFrontWindowWatch final : public Sorvex::Win::ISorvexWindowAccess {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    void SetWindowIcon(const TResSpec*) override {}
    void AdoptWinWindow(HWND) override {}
    void Deactivate() override { ++deactivated; }
    int deactivated = 0;
};

} // namespace

// The active docked palette takes the menus' commands (the selection targeteer) and the
// modeless selection from the front window, whose target takes them back when it becomes the
// target again; the palette's views find the palette's own context target.
TEST_F(PaletteServiceTest, TheActiveDockedPaletteTakesTheCommandsAndTheFrontWindowTakesThemBack) {
    TFrontWindowWatch front;
    Sorvex::Win::ISorvexWindowAccess* frontBefore = gFrontWindowAccess;
    auto* document = new CContextTarget;
    document->TakeSelTargeteer(true);
    document->AddTargeteer(&gModelessSelTargeteer);
    gFrontWindowAccess = &front;
    {
        TempRef<CView> view(new CView);
        TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
        auto* docked = new CDockedViewWithTargetImpl(view.Get(), outer.Get());
        docked->Release();
        docked->SetPalette(nullptr, false);
        CContextTarget* own = docked->ContextTarget();
        ASSERT_NE(own, nullptr);
        uint16_t flags = 0xFF;
        EXPECT_EQ(view->DispatchTargetObject(&flags), own);
        EXPECT_EQ(flags, 0);
        // Inactive, the palette leaves the commands with the document.
        EXPECT_EQ(gSelTargeteer.ContextTarget(), document);
        docked->ChildClicked(0x0201);
        EXPECT_EQ(gSelTargeteer.ContextTarget(), own);
        EXPECT_EQ(gModelessSelTargeteer.ContextTarget(), own);
        EXPECT_TRUE(own->Active());
        EXPECT_EQ(front.deactivated, 1);
        // No window is the front target now: the document's next activation takes them back.
        EXPECT_EQ(gFrontWindowAccess, nullptr);
        DeactivateDockedPalette();
        EXPECT_FALSE(own->Active());
        document->TakeSelTargeteer(true);
        document->AddTargeteer(&gModelessSelTargeteer);
        EXPECT_EQ(gSelTargeteer.ContextTarget(), document);
        EXPECT_EQ(gModelessSelTargeteer.ContextTarget(), document);
        // Active again and then gone, the palette leaves no targeteer pointing at it.
        docked->ChildClicked(0x0201);
        ASSERT_EQ(gSelTargeteer.ContextTarget(), own);
    }
    EXPECT_EQ(gSelTargeteer.ContextTarget(), nullptr);
    EXPECT_EQ(gModelessSelTargeteer.ContextTarget(), nullptr);
    gFrontWindowAccess = frontBefore;
    document->Release();
    gSelTargeteer.ClearTargetPiece(true);
    gSelTargeteer.SetContextTarget(nullptr);
    gModelessSelTargeteer.ClearTargetPiece(true);
    gModelessSelTargeteer.SetContextTarget(nullptr);
    gMainTargetTargeteer.ClearTargetPiece(true);
    gMainTargetTargeteer.SetContextTarget(nullptr);
    gMainTargetTargeteer.SetObserving(false);
}

} // namespace WinPaletteServiceTests
