// The least framework window's platform side: the implementation a window gets through the
// constructor registry by its kind, and the window-level requests (show, hide, select, title,
// front state, placement, closing) that the window hands on to it.
#include "core/collections/collection_dictionary.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/application.h"
#include "ui/views/controls/controls.h"
#include "ui/desktop/desktop.h"
#include "ui/tests/views/windows/window_impl_constructors.h"
#include "graphics/values/ink.h"
#include "runtime/application/undo/undo_behavior.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An implementation that notes what its window asks of it.
class XWiNotingImpl final : public Sorvex::XBase<Sorvex::TInterfaceList<IWindowImpl>> {
public:
    // Logs the flags in decimal and the title, or "-" for none. Init(0x48) with the title Tools
    // reads "init 72 Tools".
    void InitWindow(CView* window, uint16_t flags, const CStr* title) override {
        Note("init " + std::to_string(flags) + " " + (title ? title->ToUTF8() : "-"));
        initView = window;
    }
    // Answers no parent, so a window that asks stays without a superview.
    CView* EnsureParent() override {
        Note("parent");
        return nullptr;
    }
    void WillClose(CWindow*) override { Note("will close"); }
    void DisposeWindow(CWindow*) override { Note("dispose"); }
    IVLUnknown* AcquireOwnerInterface() override { return nullptr; }
    void InitialLayout() override {}
    bool HasWinWindow() override { return false; }
    void SetInitialLayoutDone() override {}
    void InvalidateZoomState() override {}
    // The flag means the opposite of the one on the window's Hide: window->Hide(true) arrives here
    // as false and is logged as "hide".
    void Hide(bool show) override { Note(show ? "show" : "hide"); }
    void Select() override { Note("select"); }
    // With no string given it makes one, and the caller owns that reference; otherwise it fills
    // the caller's string.
    CStr* GetTitle(CStr* into) override {
        Note("get title");
        if (!into) return CStr::Create(title.c_str());
        *into = title.c_str();
        return into;
    }
    void SetTitle(const CStr& text) override {
        Note("set title " + text.ToUTF8());
        title = text.ToUTF8();
    }
    void Update() override {}
    bool AcceptsPersistentSize() override { return false; }
    // Not logged, like IsAppTarget, so that asking for a state leaves the expected call lists
    // alone.
    bool InFront() override { return front; }
    bool IsAppTarget() override { return appTarget; }
    void SetMainDocumentWindow(IVLUnknown*) override {}
    void PersistentInfo(TIntPoint*, bool*, TWindowPos*, bool*) override {}
    void FlattenGeometry(bool restore, TWindowFlattenPB* pb) override {
        Note(restore ? "restore" : "flatten");
        // Keeps the dictionary's address so a test can see that the window passed on the very one
        // it was given.
        flattenedInto = pb ? pb->info : nullptr;
    }
    void InvalidateMousePos(bool) override {}

    void Note(const std::string& what) { calls.push_back(what); }
    std::vector<std::string> calls;
    std::string title;
    bool front = false;
    bool appTarget = false;
    CView* initView = nullptr;
    Sorvex::IMutableDictionary* flattenedInto = nullptr;
};

// The object the constructor makes: it answers the noting implementation.
class CWiImplObject final : public CObject {
public:
    // The implementation is a member, so it lives exactly as long as this object.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IWindowImpl) return impl.AcquireInterface(iid);
        return CObject::AcquireInterface(iid);
    }
    XWiNotingImpl impl;
};

// What the constructors made, by constructor id; each object with the test's reference.
struct TWiMade {
    uint32_t id;
    CWiImplObject* object;
};
// Global because the constructors are plain functions with no state of their own. The newest is
// last, and the tests take back() as the one just made.
std::vector<TWiMade> sWiMade;
// Constructor ids whose constructor fails (makes nothing).
std::vector<uint32_t> sWiFailing;

// The common part of the three constructors. A failing id returns before anything is recorded, so
// sWiMade then keeps its size.
CObject* WiMake(uint32_t id) {
    for (uint32_t failing : sWiFailing)
        if (failing == id) return nullptr;
    auto* made = new CWiImplObject;
    // With this reference the object outlives its window, and its calls can be read after the
    // window has gone.
    made->AddRef(); // the test's, released at the end
    sWiMade.push_back({id, made});
    return made;
}
// One function for each id, because a constructor is given the window and the outer unknown but
// not the id it was called for.
CObject* WiMakePopup(uintptr_t, uintptr_t) {
    return WiMake(kWindowImplPopup);
}
CObject* WiMakeDocument(uintptr_t, uintptr_t) {
    return WiMake(kWindowImplDocument);
}
CObject* WiMakeFloating(uintptr_t, uintptr_t) {
    return WiMake(kWindowImplFloating);
}

class WindowImplTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // Each test starts without a desktop, whatever was there before; TearDown puts the former
        // one back.
        previousDesktop = gDesktop;
        gDesktop = nullptr;
        app = new CApplication;
        Enter(kWindowImplPopup, &WiMakePopup);
        Enter(kWindowImplDocument, &WiMakeDocument);
        Enter(kWindowImplFloating, &WiMakeFloating);
    }
    void TearDown() override {
        // The order matters: the windows go while their implementations are still held, then the
        // program's constructors come back, and then the test gives up its own references. The
        // kernel fixture goes last because the steps before it still use the kernel.
        for (CWindow* w : windows)
            w->Release();
        windows.clear();
        constructors.reset();
        for (const TWiMade& m : sWiMade)
            m.object->Release();
        sWiMade.clear();
        // The list is global, so a failing id left in it would spoil the next test.
        sWiFailing.clear();
        app->Release();
        gDesktop = previousDesktop;
        KernelTest::TearDown();
    }
    // Enters a constructor in place of the program's, which TearDown puts back.
    void Enter(uint32_t id, CObject* (*make)(uintptr_t, uintptr_t)) {
        constructors->Enter(id, make);
    }
    // A window of the kind (released at the end) and the implementation it was given.
    XWiNotingImpl* Make(int8_t kind, CWindow** out) {
        // The size before and after tells whether a constructor made anything; without this check
        // back() could be the implementation of an earlier window. The pointer returned is
        // borrowed from sWiMade.
        const size_t before = sWiMade.size();
        auto* window = new CWindow(nullptr, kind);
        windows.push_back(window);
        *out = window;
        if (sWiMade.size() == before) return nullptr;
        return &sWiMade.back().object->impl;
    }

    // Held by pointer so that TearDown can destroy it, and so put the constructors back, while the
    // constructor list still exists.
    std::unique_ptr<TWindowImplConstructors> constructors =
        std::make_unique<TWindowImplConstructors>();
    std::vector<CWindow*> windows;
    CObject* previousDesktop = nullptr;
    CApplication* app = nullptr;
};

TEST_F(WindowImplTest, TheKindNamesTheConstructorAndAFailingOneFallsBack) {
    const struct {
        int8_t kind;
        uint32_t id;
    } cases[] = {{10, kWindowImplPopup},  {21, kWindowImplPopup},     {75, kWindowImplPopup},
                 {79, kWindowImplPopup},  {80, kWindowImplDocument},  {90, kWindowImplDocument},
                 {91, kWindowImplPopup},  {101, kWindowImplFloating}, {120, kWindowImplFloating},
                 {121, kWindowImplPopup}, {0, kWindowImplPopup},      {-3, kWindowImplPopup}};
    // The kinds sit at the edges of the ranges: 79 and 91 give the pop-up but 80 and 90 the
    // document one, and 101 and 120 the floating one but 121 the pop-up again. Zero and negative
    // kinds get the pop-up too.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        CWindow* window = nullptr;
        XWiNotingImpl* impl = Make(c.kind, &window);
        ASSERT_NE(impl, nullptr);
        EXPECT_EQ(sWiMade.back().id, c.id);
        EXPECT_EQ(window->Implementation(), static_cast<IWindowImpl*>(impl));
    }
    // The palette's constructor makes nothing: the pop-up one serves instead.
    sWiFailing = {kWindowImplFloating};
    CWindow* palette = nullptr;
    // Kind 110 asks for the floating constructor first; the id recorded last shows which one
    // served.
    ASSERT_NE(Make(110, &palette), nullptr);
    EXPECT_EQ(sWiMade.back().id, kWindowImplPopup);
    // Neither: the window cannot be made.
    sWiFailing = {kWindowImplFloating, kWindowImplPopup};
    // The error leaves the window's constructor, so the delete isn't reached. It would free a
    // window that was made after all.
    EXPECT_ERROR_STATUS(delete new CWindow(nullptr, 110), static_cast<int32_t>(0x80041018));
    // Kind 10 asks for the pop-up constructor at once, so it has nothing else to fall back on.
    EXPECT_ERROR_STATUS(delete new CWindow(nullptr, 10), static_cast<int32_t>(0x80041018));
}

TEST_F(WindowImplTest, TheWindowHandsItsRequestsToTheImplementation) {
    CWindow* window = nullptr;
    XWiNotingImpl* impl = Make(75, &window);
    ASSERT_NE(impl, nullptr);
    CStr title("Tools");
    // 0x48 is 72, the number in the expected list below.
    window->Init(0x48, &title);
    EXPECT_EQ(impl->initView, window);
    window->Hide(true);
    window->Hide(false);
    window->Select();
    window->SetTitle(CStr("Colours"));
    // Given no string, GetTitle returns a new one, whose reference the TempRef takes over.
    TempRef<CStr> got(window->GetTitle(nullptr));
    EXPECT_EQ(got->ToUTF8(), "Colours");
    EXPECT_TRUE(window->Title().IsEmpty()); // the template's own title is not touched
    EXPECT_FALSE(window->InFront());
    // The field changes with no call to the window, so the next answer shows that the window asks
    // each time and keeps no copy.
    impl->front = true;
    EXPECT_TRUE(window->InFront());
    EXPECT_FALSE(window->IsAppTarget());
    impl->appTarget = true;
    EXPECT_TRUE(window->IsAppTarget());
    auto* dict = new Sorvex::XSimpleDictionary(nullptr);
    // Takes over the reference from new, so the dictionary isn't released by hand.
    TempRef<Sorvex::IMutableDictionary> info(dict);
    window->FlattenGeometry(false, info.Get());
    EXPECT_EQ(impl->flattenedInto, info.Get());
    window->FlattenGeometry(true, info.Get());
    EXPECT_EQ(impl->calls,
              (std::vector<std::string>{"init 72 Tools", "hide", "show", "select",
                                        "set title Colours", "get title", "flatten", "restore"}));
}

TEST_F(WindowImplTest, ATemplateTitleReachesTheImplementationWhenNoneIsGiven) {
    CWindow* window = nullptr;
    XWiNotingImpl* impl = Make(20, &window);
    ASSERT_NE(impl, nullptr);
    TMessage record(0, nullptr);
    TempRef<CStr> text(CStr::Create("Find"));
    TValue value(text.Get(), kTypeCStr);
    record.SetElement(kElemTemplateTitle, &value, true);
    // Has to come before Init, which takes the title from these values when its own argument is
    // null.
    window->TakeTemplateValues(&record);
    window->Init(0, nullptr);
    CStr given("Replace");
    // A title given to Init wins over the template's, which the window received before.
    window->Init(8, &given);
    EXPECT_EQ(impl->calls, (std::vector<std::string>{"init 0 Find", "init 8 Replace"}));
}

TEST_F(WindowImplTest, ShowingAWindowWithoutSuperviewLetsItEnterTheDesktopFirst) {
    TempRef<CDesktop> desktop(new CDesktop);
    CWindow* loose = nullptr;
    XWiNotingImpl* looseImpl = Make(75, &loose);
    CWindow* placed = nullptr;
    XWiNotingImpl* placedImpl = Make(75, &placed);
    ASSERT_NE(looseImpl, nullptr);
    ASSERT_NE(placedImpl, nullptr);
    // Gives this window a superview, which is the only difference between the two.
    desktop->AddSubView(placed, nullptr, 0);
    loose->SetVisible(true);
    placed->SetVisible(true);
    loose->SetVisible(false);
    // One request for two SetVisible calls: showing asks for a parent and hiding does not. That
    // the answer was null does no harm.
    EXPECT_EQ(looseImpl->calls, (std::vector<std::string>{"parent"}));
    EXPECT_TRUE(placedImpl->calls.empty());
    // Taken out while the desktop still exists: it is released when this test ends, before
    // TearDown releases the windows.
    desktop->RemoveAllSubViews(true);
}

TEST_F(WindowImplTest, ClosingTellsTheImplementationBeforeAndAfterTheWindowLeaves) {
    TempRef<CDesktop> desktop(new CDesktop);
    CWindow* window = nullptr;
    XWiNotingImpl* impl = Make(75, &window);
    ASSERT_NE(impl, nullptr);
    desktop->AddSubView(window, nullptr, 0);
    // The fixture's own reference keeps the window alive through the close, so its superview can
    // be asked for afterwards.
    window->CloseWindow(1);
    EXPECT_EQ(window->SuperView(), nullptr);
    EXPECT_EQ(impl->calls, (std::vector<std::string>{"will close", "dispose"}));
}

// ---- Construction by kind, the background, edit texts, titles that follow their target ----

// A view that counts as an edit text, for the window's question whether it can edit.
TClass sWiEditTextClass(kCEditTextClassTag, kCViewClassTag, 0, nullptr);
// Only the class matters here: it carries the edit text's tag with the view's as its base, so the
// window's search finds it without a real control.
class CWiEditText final : public CView {
public:
    TClass* Class() const override { return &sWiEditTextClass; }
};

// A target object whose name (property 0x1234500A) the window's title shows.
constexpr uint32_t kWiNameProperty = 0x1234500A;
class CWiNamed final : public CObject {
public:
    // Answers the one property from name as it is now, so a new name shows up at the next request;
    // other tags go to the base class.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kWiNameProperty) return CObject::GetProperty(tag, out, parameter, flag);
        TempRef<CStr> text(CStr::Create(name.c_str()));
        out->Set(text.Get(), kTypeCStr);
        return 0;
    }
    std::string name = "Report";
};

TEST_F(WindowImplTest, InitSetsUpOnlyPositiveKindsAndMakesWhatItsFlagsAsk) {
    const struct {
        int8_t kind;
        uint16_t flags;
        bool setUp, context, undo;
    } cases[] = {{0, 0, false, false, false},  {-3, 0, false, false, false},
                 {10, 0, true, false, false},  {110, 0x0001, true, true, false},
                 {85, 0x0002, true, false, true}, {0, 0x0003, false, true, true}};
    for (const auto& c : cases) {
        // One number for both values: kind 110 with flags 1 shows as 11001.
        SCOPED_TRACE(static_cast<int>(c.kind) * 100 + c.flags);
        CWindow* window = nullptr;
        XWiNotingImpl* impl = Make(c.kind, &window);
        ASSERT_NE(impl, nullptr);
        CStr title("Styles");
        window->Init(c.flags, &title);
        // Kinds 0 and -3 never reach the implementation. The last case shows that the flags still
        // count then: kind 0 with flags 3 gets both a context target and an undo behavior.
        EXPECT_EQ(impl->calls.size(), c.setUp ? 1u : 0u);
        EXPECT_EQ(window->ContextTarget() != nullptr, c.context);
        EXPECT_EQ(window->WindowFlags(), c.flags);
        bool undo = false;
        // The undo behavior is looked for by class in the window's whole chain, so its place there
        // doesn't matter.
        for (CBehavior* b = window->FirstBehavior(); b; b = b->NextBehavior())
            undo = undo || b->IsA(kCUndoBehaviorClassTag);
        EXPECT_EQ(undo, c.undo);
        if (c.context) {
            EXPECT_EQ(window->WantToBeTarget(), 1);
        }
    }
}

TEST_F(WindowImplTest, TheRegisteredConstructorChoosesByKindAndMarksTheViewFlags) {
    const struct {
        int16_t kind;
        uint32_t implClass, made;
        uint16_t viewFlags;
    } cases[] = {{85, 0, kWindowImplDocument, 0x0802},
                 {111, kWindowImplPopup, kWindowImplFloating, 0x0803},
                 {20, kWindowImplFloating, kWindowImplFloating, 0x0802}};
    // With no class given, 85 gets its implementation by kind. For 20 the class asked for is used,
    // though the kind alone would give the pop-up; for 111 the kind wins and the pop-up asked for
    // is passed over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const TRect frame(0, 0, IntToFixed(200), IntToFixed(100));
        CStr title("Colours");
        // This window isn't in the fixture's list, so the TempRef releases it at the end of each
        // round.
        TempRef<CWindow> window(new CWindow(nullptr, c.kind, &frame, 0x1A, 0, nullptr, nullptr,
                                            nullptr, 0, 0, 0, &title, nullptr, 0, 0,
                                            c.implClass));
        EXPECT_EQ(sWiMade.back().id, c.made);
        // The mask leaves out view flags that aren't under test. 0x0802 is set for all three
        // kinds, and the floating kind 111 has 0x0001 as well, giving 0x0803.
        EXPECT_EQ(window->ViewFlags() & 0x0803, c.viewFlags);
        EXPECT_EQ(window->Tag(), 0x1Au);
        // The constructor has called Init itself, once and with flags 0.
        EXPECT_EQ(sWiMade.back().object->impl.calls,
                  (std::vector<std::string>{"init 0 Colours"}));
    }
    // Over a host window made elsewhere: always the pop-up implementation, no title.
    TempRef<CWindow> wrapped(
        new CWindow(nullptr, nullptr, 110, 0, nullptr, nullptr, 0, 0, 0, 0, 0));
    // Kind 110 would give the floating implementation in a window made the usual way.
    EXPECT_EQ(sWiMade.back().id, kWindowImplPopup);
    EXPECT_EQ(sWiMade.back().object->impl.calls, (std::vector<std::string>{"init 0 -"}));
}

TEST_F(WindowImplTest, TheBackgroundIsWhiteOnlyForTheFrameAndTheSizeableDocumentKinds) {
    for (int8_t kind : {10, 50, 69, 70, 71, 79, 80, 81, 82, 83, 110}) {
        SCOPED_TRACE(static_cast<int>(kind));
        CWindow* window = nullptr;
        ASSERT_NE(Make(kind, &window), nullptr);
        // White are 70, 80, 81 and 82. Kind 83 has the document implementation as well but keeps
        // the button face, so the implementation doesn't decide the background.
        const bool white = kind == 70 || (kind >= 80 && kind <= 82);
        EXPECT_EQ(window->BackgroundInk().Record(),
                  (white ? kWhiteInk : kInkBtnFace).Record());
    }
}

TEST_F(WindowImplTest, AModalWindowWithAnEditTextDeepInsideIsModalForEditing) {
    CWindow* dialog = nullptr;
    ASSERT_NE(Make(20, &dialog), nullptr);
    EXPECT_FALSE(dialog->CanEdit());
    EXPECT_EQ(dialog->Modality(), 1);
    // The edit text sits in a group, not in the dialog directly, so the search has to go down
    // through the sub-views.
    TempRef<CContainer> group(new CContainer);
    dialog->AddSubView(group.Get(), nullptr, 0);
    TempRef<CWiEditText> field(new CWiEditText);
    group->AddSubView(field.Get(), nullptr, 0);
    EXPECT_TRUE(dialog->CanEdit());
    // The modality is worked out from what the window holds at the time: it was 1 before the field
    // was added.
    EXPECT_EQ(dialog->Modality(), 3);
    CWindow* palette = nullptr;
    ASSERT_NE(Make(110, &palette), nullptr);
    TempRef<CWiEditText> other(new CWiEditText);
    palette->AddSubView(other.Get(), nullptr, 0);
    // The palette holds an edit text too, but it isn't modal, so this doesn't change its modality.
    EXPECT_EQ(palette->Modality(), 0);
    dialog->RemoveAllSubViews(true);
    palette->RemoveAllSubViews(true);
}

TEST_F(WindowImplTest, ATitleWithParametersFollowsItsTargetUntilAPlainTitleIsSet) {
    TempRef<CWiNamed> named(new CWiNamed);
    // The text holds one backslash followed by the eight hex digits of kWiNameProperty; the title
    // shows that property's value there.
    CStr title("Styles of \\1234500A");
    TempRef<CWindow> window(new CWindow(nullptr, 85, nullptr, 0, 0, nullptr, nullptr,
                                        named.Get(), 0, 0, kWindowFlagTitleFollowsTarget,
                                        &title, nullptr, 0, 0, 0));
    // Refers to the object itself and not to the entry in sWiMade, so it stays valid when the
    // second window below adds another entry.
    XWiNotingImpl& impl = sWiMade.back().object->impl;
    // The name is already filled in at the first Init, and 128 is the flag for following the
    // target.
    EXPECT_EQ(impl.calls, (std::vector<std::string>{"init 128 Styles of Report"}));
    ASSERT_NE(window->TitleTemplate(), nullptr);
    named->name = "Budget";
    // Setting name tells nobody. This call makes the window read the property again and pass the
    // new title on.
    named->Changed(0x1234, false);
    EXPECT_EQ(impl.title, "Styles of Budget");
    // A plain title ends the following.
    window->SetTitle(CStr("Fixed"));
    // The template is dropped, which is why the same kind of change below leaves "Fixed" in place.
    EXPECT_EQ(window->TitleTemplate(), nullptr);
    named->name = "Other";
    named->Changed(0x1234, false);
    EXPECT_EQ(impl.title, "Fixed");
    // A title without parameters never follows.
    CStr plain("Plain");
    // The flag and the target are the same as before, so the missing parameter alone decides that
    // no template is kept.
    TempRef<CWindow> still(new CWindow(nullptr, 85, nullptr, 0, 0, nullptr, nullptr,
                                       named.Get(), 0, 0, kWindowFlagTitleFollowsTarget, &plain,
                                       nullptr, 0, 0, 0));
    EXPECT_EQ(still->TitleTemplate(), nullptr);
}

} // namespace
