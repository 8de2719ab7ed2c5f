// A selection's activity and its window: a temporary selection in a palette activates its
// target, the scroll targets follow the selection's view, the drag-source interface, change
// reports and the stored fields.
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "core/kernel/token.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/tests/change_watcher.h"

#include <utility>
#include <vector>

namespace {

// A stand-in for a view (an actor of the view class): only its class matters to a selection;
// the views themselves are not linked here.
class CActivityView : public CActor {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
};
// The class is entered under the view tag with the actor class as its base, so a class check on an
// instance answers as it would for a view.
TClass CActivityView::sClass(kSelOwnerViewClassTag, kCActorClassTag, 0, nullptr);

// Keeps the code and flags of every notice before passing it on, so a test can look at what the
// selection was told while the base still does its work.
class CActivitySelection : public CSelection {
public:
    explicit CActivitySelection(CObject* ownerObject) : CSelection(nullptr, nullptr, ownerObject) {}
    void Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) override {
        notices.emplace_back(code, flags);
        CSelection::Notify(code, flags, kind, other);
    }
    std::vector<std::pair<int32_t, uint16_t>> notices;
};

// The desktop: views lie in `palette` unless told otherwise; the target serves `window`.
class TActivityDesktop final : public IDesktopTargets {
public:
    CObject* FrontWindow() override { return nullptr; }
    CObject* ModelessFrontWindow() override { return nullptr; }
    CObject* ModelessTargetWindow() override { return modelessTarget; }
    CObject* ModalWindow() override { return nullptr; }
    CObject* FrontDocumentWindow() override { return nullptr; }
    // Whatever is not the window itself lies in the palette, including the plain object and a null
    // actor.
    CObject* WindowOf(CObject* actor) override { return actor == window ? window : palette; }
    bool IsDocumentWindow(CObject* w) override { return w == window && documentWindow; }
    bool WindowMilieu(CObject*, uint32_t*) override { return false; }
    int32_t WindowKind(CObject* w) override { return w == window ? windowKind : 0; }
    CObject* WindowContextTarget(CObject* w) override {
        return w == palette ? paletteTarget : nullptr;
    }
    void WindowTargetChange(CObject* w, bool becomes) override {
        targetChanges.emplace_back(w, becomes);
    }
    void SetHighlightState(CObject* w, uint32_t state) override {
        highlights.emplace_back(w, state);
    }

    CObject* window = nullptr;
    CObject* palette = nullptr;
    CObject* paletteTarget = nullptr;
    bool documentWindow = true;
    CObject* modelessTarget = nullptr;
    int32_t windowKind = 0;
    std::vector<std::pair<CObject*, bool>> targetChanges;
    std::vector<std::pair<CObject*, uint32_t>> highlights;
};

// Global because the hook is a plain function pointer: the lambda put there can capture nothing,
// so it cannot reach the fixture.
std::vector<CObject*> gScrollConnected;

class SelectionActivityTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        window = new CActor;
        palette = new CObject;
        view = new CActivityView;
        plain = new CObject;
        desktop.window = window;
        desktop.palette = palette;
        // The hooks are process-wide, so their earlier values are kept and put back in TearDown;
        // otherwise the desktop pointer would outlive the fixture that holds the desktop.
        savedDesktop = std::exchange(gDesktopTargets, &desktop);
        savedScroll =
            std::exchange(gSetScrollTargeteers, [](CObject* v) { gScrollConnected.push_back(v); });
        gScrollConnected.clear();
        target = new CContextTarget(nullptr, window);
    }
    void TearDown() override {
        target->RemoveTargeteer(&gDocuSelTargeteer);
        target->Release();
        for (CSelection* s : made)
            s->Release();
        // Global state too: a target piece or context target left here would refer to objects
        // released below and show up in the next test.
        for (CTargeteer* t :
             {&gTempSelTargeteer, &gMainTargetTargeteer, &gDocuWndTargeteer, &gDocuSelTargeteer}) {
            t->ClearTargetPiece(true);
            t->SetContextTarget(nullptr);
        }
        gMainTargetTargeteer.SetObserving(false);
        gScrollConnected.clear();
        gSetScrollTargeteers = savedScroll;
        gDesktopTargets = savedDesktop;
        for (CObject* o : {static_cast<CObject*>(window), palette, view, plain})
            o->Release();
        KernelTest::TearDown();
    }
    // The fixture owns the selection and releases it in TearDown, so a test must not release it.
    // Several may be made in one test.
    CActivitySelection* Make(CObject* owner) {
        made.push_back(new CActivitySelection(owner));
        return made.back();
    }

    TActivityDesktop desktop;
    IDesktopTargets* savedDesktop = nullptr;
    void (*savedScroll)(CObject*) = nullptr;
    CActor* window = nullptr;
    CObject* palette = nullptr;
    CObject* view = nullptr;
    CObject* plain = nullptr;
    CContextTarget* target = nullptr;
    std::vector<CActivitySelection*> made;
};

TEST_F(SelectionActivityTest, ATemporarySelectionInAPaletteActivatesItsTarget) {
    struct TCase {
        bool temporary;
        bool ownerIsView;
        bool paletteHasTarget;
        bool activates;
    };
    // The first row meets all three conditions, and each later row breaks exactly one, so a
    // failure points at the condition that was ignored.
    const TCase cases[] = {
        {true, true, false, true},   // a palette's field: where the user works now
        {false, true, false, false}, // not temporary
        {true, false, false, false}, // the owner is no view
        {true, true, true, false},   // the palette's window has a context target of its own
    };
    auto* paletteTarget = new CObject;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.temporary << c.ownerIsView << c.paletteHasTarget);
        // Each row must start inactive with nothing targeted, or the activation made by the first
        // row would satisfy or spoil the checks of the others.
        target->Activate(false);
        target->RemoveTargeteer(&gDocuSelTargeteer);
        gDocuWndTargeteer.ClearTargetPiece(true);
        desktop.targetChanges.clear();
        desktop.highlights.clear();
        desktop.paletteTarget = c.paletteHasTarget ? paletteTarget : nullptr;
        CActivitySelection* sel = Make(c.ownerIsView ? view : plain);
        target->SetSelection(sel, c.temporary ? kSetSelTemporary : 0);
        ASSERT_FALSE(sel->notices.empty());
        const uint16_t flags = sel->notices.back().second;
        EXPECT_EQ(sel->notices.back().first, kSelBecameCurrent);
        EXPECT_EQ(target->Active(), c.activates);
        // The flag in the notice has to agree with the state of the target, so the selection
        // learns of the activation together with becoming current.
        EXPECT_EQ((flags & kSelNoticeActive) != 0, c.activates);
        if (c.activates) {
            EXPECT_EQ(gDocuWndTargeteer.TargetObject(), window);
            EXPECT_TRUE(target->HasTargeteer(&gDocuSelTargeteer));
            EXPECT_EQ(desktop.targetChanges,
                      (std::vector<std::pair<CObject*, bool>>{{window, true}}));
            EXPECT_EQ(desktop.highlights,
                      (std::vector<std::pair<CObject*, uint32_t>>{{window, 8u}}));
            // The view of the active selection gets the scroll targets.
            EXPECT_EQ(gScrollConnected.back(), view);
        } else {
            // A selection that does not activate its target still becomes current, but it must
            // leave the window target and the desktop untouched.
            EXPECT_EQ(gDocuWndTargeteer.TargetObject(), nullptr);
            EXPECT_TRUE(desktop.targetChanges.empty());
            EXPECT_TRUE(desktop.highlights.empty());
        }
        target->MakeEmpty();
    }
    paletteTarget->Release();
}

TEST_F(SelectionActivityTest, AnActivatedNonDocumentWindowIsToldButNotTargeted) {
    // The conditions for activation are met as in the first row above. The window not being a
    // document window changes what follows: the highlight call still comes, while the document
    // targeteers stay clear.
    desktop.documentWindow = false;
    target->SetSelection(Make(view), kSetSelTemporary);
    EXPECT_TRUE(target->Active());
    EXPECT_EQ(gDocuWndTargeteer.TargetObject(), nullptr);
    EXPECT_FALSE(target->HasTargeteer(&gDocuSelTargeteer));
    EXPECT_EQ(desktop.highlights.size(), 1u);
}

TEST_F(SelectionActivityTest, ScrollTargetsFollowTheViewOnlyWhenActive) {
    struct TCase {
        int32_t code;
        uint16_t flags;
        bool viewOwner;
        bool connects;
    };
    // The first row is the one that connects; the others in turn lack the active flag, carry the
    // code for leaving, or have an owner that is no view.
    const TCase cases[] = {
        {kSelBecameCurrent, kSelNoticeActive, true, true},
        {kSelBecameCurrent, kSelNoticeFromStack, true, false},
        {kSelLeft, kSelNoticeActive, true, false},
        {kSelBecameCurrent, kSelNoticeActive, false, false},
    };
    for (const TCase& c : cases) {
        gScrollConnected.clear();
        CSelection* sel = Make(c.viewOwner ? view : plain);
        // The qualified name calls the base directly, past the recording override, so no target is
        // needed and the arguments are exactly the row's.
        sel->CSelection::Notify(c.code, c.flags, 0, nullptr);
        EXPECT_EQ(gScrollConnected.size(), c.connects ? 1u : 0u) << c.code << ' ' << c.flags;
    }
}

TEST_F(SelectionActivityTest, TheDragSourceIsAnInterfaceOfTheSelection) {
    CSelection* sel = Make(view);
    // The count is compared with its own starting value, so the test does not depend on how many
    // references a new selection holds.
    const int32_t before = sel->RefCount();
    IVLUnknown* source = sel->AcquireInterface(Sorvex::IID_IDragSource);
    ASSERT_NE(source, nullptr);
    // The cast matters: with several bases the interface may sit at another address than the
    // selection itself, and that is the pointer expected.
    EXPECT_EQ(source, static_cast<Sorvex::IDragSource*>(sel));
    EXPECT_EQ(sel->RefCount(), before + 1);
    source->Release();
    EXPECT_EQ(sel->RefCount(), before);
    // Nothing selected, no document: no document to offer.
    EXPECT_EQ(static_cast<Sorvex::IDragSource*>(sel)->AcquireDocument(Sorvex::IID_IDragSource),
              nullptr);
    // Other interfaces are the object's.
    const TGUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(sel->AcquireInterface(other), nullptr);
}

TEST_F(SelectionActivityTest, ChangesReachTheSelectionsObserversAndItsTarget) {
    CSelection* sel = Make(view);
    target->SetSelection(sel, 0);
    auto* own = new CChangeWatcher;
    auto* targeteer = new CTargeteer;
    auto* follower = new CChangeWatcher;
    // Two routes are watched: one observer sits on the selection, the other on a targeteer of the
    // target that holds the selection, so a change has to pass from selection to target to
    // targeteer to reach it.
    sel->AddObserver(own);
    target->AddTargeteer(targeteer);
    targeteer->AddObserver(follower);
    follower->changes.clear();
    constexpr uint32_t kSomeChange = 0x12349;
    sel->SelectedChanged(kSomeChange, false);
    EXPECT_EQ(own->changes, std::vector<uint32_t>{kSomeChange});
    EXPECT_EQ(follower->changes, std::vector<uint32_t>{kSomeChange});
    // A notice goes the same two ways.
    TMessage notice(kMsgChanged, nullptr, 0, 1, kElemDirectObject, kEncode32, kTypeTag,
                    kSomeChange);
    sel->NotifySelObservers(&notice, false);
    // Two now: the change from SelectedChanged and the notice, whose direct object carries the
    // same tag.
    EXPECT_EQ(own->changes.size(), 2u);
    EXPECT_EQ(follower->changes.size(), 2u);
    // The links are undone before the objects are released, since target and selection live on
    // until TearDown.
    targeteer->RemoveObserver(follower);
    target->RemoveTargeteer(targeteer);
    sel->RemoveObserver(own);
    for (CObject* o : {static_cast<CObject*>(own), static_cast<CObject*>(follower),
                       static_cast<CObject*>(targeteer)})
        o->Release();
}

TEST_F(SelectionActivityTest, TheStoredFieldsAreEnteredWithTheClassList) {
    ASSERT_NE(gClassList, nullptr);
    CSelection::RegisterFields();
    const TClassRecord* record = gClassList->Record(gClassList->IndexOf(kCSelectionClassTag));
    ASSERT_NE(record, nullptr);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {kFieldSelOwner, kTypeObjectPtr},
        {kFieldSelFlags, kTypeUInt16},
        {kFieldSelSecondFlags, kTypeUInt16},
        {kFieldSelMilieu, kTypeTag}};
    // An assertion, not an expectation: the loop below indexes the record by the expected count
    // and would run past a shorter list.
    ASSERT_EQ(record->fields.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(record->fields[i].fieldTag, expected[i].first);
        EXPECT_EQ(record->fields[i].typeId, expected[i].second);
    }
    // The first field is the owner; the flag marks that the selection's pointer to it carries no
    // ownership.
    EXPECT_NE(record->fields[0].kindFlags & kFieldNotOwned, 0);
}

int gSelRecorded = 0;

TEST_F(SelectionActivityTest, TheEnclosingObjectIsTheSelectionTheWindowOrTheApplication) {
    auto* app = new CApplication;
    CSelection* sel = Make(view);
    target->SetSelection(sel, 0);
    TValue part(kTypeTag, 0x1234A);
    struct TCase {
        bool withPart;
        int32_t windowKind;
        bool modelessTarget;
        CObject* expected;
    };
    // A part makes the selection itself the container. Without one the window kind decides: 51 and
    // 100 are accepted and 50 and 101 are not, which pins both ends of the range; what is rejected
    // falls back to the application.
    const TCase cases[] = {
        {true, 60, false, sel},
        {false, 51, false, window},
        {false, 100, false, window},
        {false, 50, false, app},
        {false, 101, false, app},
        {false, 60, true, app}, // the desktop's modeless target window is not named
    };
    for (const TCase& c : cases) {
        desktop.windowKind = c.windowKind;
        desktop.modelessTarget = c.modelessTarget ? window : nullptr;
        TToken result;
        TTokContainerParams params{c.withPart ? &part : nullptr, &result};
        EXPECT_EQ(sel->HandleTokenAccessor(kTokRequestContainer, &params), 0);
        EXPECT_EQ(result.Object(), c.expected) << c.withPart << ' ' << c.windowKind;
    }
    // With the selection out of the target and the application gone, neither fallback is left for
    // the request below.
    target->MakeEmpty();
    app->Release();
    // Without an application and a window there is nothing to name.
    desktop.windowKind = 0;
    TToken result;
    TTokContainerParams params{nullptr, &result};
    EXPECT_EQ(sel->HandleTokenAccessor(kTokRequestContainer, &params),
              kStatusTokenRequestUnsupported);
    EXPECT_EQ(sel->HandleTokenAccessor(kTokRequestRelation, nullptr),
              kStatusTokenRequestUnsupported);
}

TEST_F(SelectionActivityTest, AScriptDescribesTheSelectionAsAPropertyAndRecordsItFirst) {
    auto* app = new CApplication;
    const TMessageRecorder saved =
        app->SetRecorder([](int, TMessage*, CObject*) { ++gSelRecorded; });
    gSelRecorded = 0;
    CSelection* sel = Make(view);
    sel->InvalRecorded();
    ASSERT_TRUE(sel->NeedsRecording());
    TValue key;
    // The second value is the level: 2 is an outer step, where the key falls back to the
    // description property because no part is given.
    TTokDescribeParams deeper{nullptr, 2, 0, 0, &key};
    EXPECT_EQ(sel->HandleTokenAccessor(kTokRequestDescribe, &deeper), 0);
    EXPECT_EQ(gSelRecorded, 0); // only the innermost level records
    EXPECT_EQ(deeper.keyForm, kKeyFormProperty);
    EXPECT_EQ(key.GetTag(), kPropSelDescription);
    TValue part(kTypeTag, 0x1234A);
    // At level 1 the tag held by the part becomes the key, 0x1234A in and out, and the pending
    // recording is made and cleared.
    TTokDescribeParams inner{&part, 1, 0, 0, &key};
    EXPECT_EQ(sel->HandleTokenAccessor(kTokRequestDescribe, &inner), 0);
    EXPECT_EQ(gSelRecorded, 1);
    EXPECT_FALSE(sel->NeedsRecording());
    EXPECT_EQ(inner.keyForm, kKeyFormProperty);
    EXPECT_EQ(key.GetTag(), 0x1234Au);
    app->SetRecorder(saved);
    app->Release();
}

} // namespace
