// The desktop's windows as targets: the modal, modeless and document windows that message
// delivery and the default target ask for, a window's milieu, and the pending commands of
// targeteers.
#include "components/commands/command.h"
#include "components/kernel/container_views.h"
#include "core/kernel/application_hooks.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/application.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/actors/targeteer.h"
#include "ui/desktop/desktop.h"
#include "ui/scrolling/scroll_targeteer.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <vector>

namespace {

// Gives each test a fresh application and desktop. Windows are stacked in the order they are
// added, the latest in front, and the tests lean on that order for their expected answers.
class WindowTargetsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        previous = gDesktop;
        // No desktop is current while the new one is built; the former one is kept for TearDown.
        gDesktop = nullptr;
        app = new CApplication;
        desktop = new CDesktop;
    }
    void TearDown() override {
        // This targeteer is global and would otherwise carry a window of this test into the next,
        // so it is emptied before the windows go.
        gTargetWndTargeteer.ClearTargetPiece(true);
        desktop->RemoveAllSubViews(true);
        desktop->Release();
        app->Release();
        gDesktop = previous;
        KernelTest::TearDown();
    }
    // A new window at the front of the desktop.
    CWindow* Add(bool modal = false, bool document = false) {
        auto* w = new CWindow;
        w->SetModal(modal);
        w->SetDocumentWindow(document);
        desktop->AddSubView(w, nullptr, 0);
        // The desktop's reference keeps the window alive, so the pointer returned is borrowed and
        // holds until the window is taken off the desktop.
        w->Release();
        return w;
    }
    // A context target for the window whose stack holds one selection with the milieu.
    static CContextTarget* GiveTarget(CWindow* window, uint32_t milieu) {
        auto* target = new CContextTarget(nullptr, window);
        window->SetContextTarget(target);
        // From here the window keeps the target; the returned pointer must not be used once the
        // window gets another context target.
        target->Release();
        // A milieu of 0 leaves the selection stack empty, which gives a test a target that has
        // nothing selected.
        if (milieu) {
            auto* selection = new CSelection;
            selection->SetMilieu(milieu);
            target->SetSelection(selection, 0);
            selection->Release();
        }
        return target;
    }

    CObject* previous = nullptr;
    CDesktop* desktop = nullptr;
    CApplication* app = nullptr;
};

TEST_F(WindowTargetsTest, TheDesktopAnswersItsModalModelessAndDocumentWindows) {
    CWindow* document = Add(false, true);
    // Added last, so it lies in front of the document. The front modeless window and the front
    // document window therefore differ.
    CWindow* palette = Add();
    EXPECT_EQ(desktop->ModalWindow(), nullptr);
    EXPECT_EQ(desktop->ModelessFrontWindow(), palette);
    EXPECT_EQ(desktop->FrontDocumentWindow(), document);
    // Being in front does not make a window the target. With no target piece set there is no
    // target window, and the default target falls back to the desktop.
    EXPECT_EQ(desktop->ModelessTargetWindow(), nullptr);
    EXPECT_EQ(DefaultTarget(), desktop);
    EXPECT_EQ(desktop->NextActor(), app); // what the desktop leaves goes on to the application
    // The document becomes the target while the palette stays in front of it.
    gTargetWndTargeteer.SetTargetPiece(document, nullptr);
    EXPECT_EQ(desktop->ModelessTargetWindow(), document);
    EXPECT_EQ(DefaultTarget(), document);
    // A shown modal window takes the default target away from the document, but the modeless
    // queries look past it and still answer the palette.
    CWindow* dialog = Add(true);
    EXPECT_EQ(desktop->ModalWindow(), dialog);
    EXPECT_EQ(desktop->ModelessFrontWindow(), palette);
    EXPECT_EQ(DefaultTarget(), dialog);
    const std::pair<uint32_t, CObject*> kinds[] = {
        {kTargetModalWindow, dialog},          {kTargetFrontWindow, dialog},
        {kTargetModelessFrontWindow, palette}, {kTargetModelessTargetWindow, document},
        {kTargetPrintHandler, nullptr},        {kTargetDefault, dialog},
    };
    // The application must give the same answers by target kind as the desktop does by method. The
    // kind is printed in hex to tell which row failed.
    for (const auto& [kind, object] : kinds)
        EXPECT_EQ(app->LookupTargeteer(kind), object) << std::hex << kind;
    // Hiding is enough to end the modal state; the dialog need not leave the desktop.
    dialog->SetHidden(true);
    EXPECT_EQ(desktop->ModalWindow(), nullptr);
}

TEST_F(WindowTargetsTest, AWindowThatIsNoDocumentWindowTakesTheFrontDocumentsMilieu) {
    CWindow* document = Add(false, true);
    CContextTarget* documentTarget = GiveTarget(document, 0xD);
    CWindow* palette = Add();
    CContextTarget* paletteTarget = GiveTarget(palette, 0xE);
    EXPECT_EQ(paletteTarget->GetWindow(), palette);
    // The palette has a selection with 0xE of its own and lies in front, yet the document's 0xD
    // comes first.
    EXPECT_EQ(paletteTarget->TargetMilieu(), 0xDu);
    EXPECT_EQ(documentTarget->TargetMilieu(), 0xDu);
    // A document window without a context target offers its own milieu alone.
    document->SetContextTarget(nullptr);
    document->SetMilieuProperty(0xF);
    uint32_t milieu[kMilieuEntries] = {};
    // Given a buffer, the call fills it and returns that same buffer; the two entries below show
    // 0xF followed by the terminating 0.
    EXPECT_EQ(paletteTarget->TargetMilieu(milieu), milieu);
    EXPECT_EQ(milieu[0], 0xFu);
    EXPECT_EQ(milieu[1], 0u);
    // Without either, the palette's own selections decide.
    document->SetMilieuProperty(0);
    EXPECT_EQ(paletteTarget->TargetMilieu(), 0xEu);
    // Activating the palette's target makes its milieu the application's.
    paletteTarget->Activate(true);
    EXPECT_EQ(app->CurrentMilieu()[0], 0xEu);
    // Deactivated before the window lets go of it, since that may be the target's last reference.
    paletteTarget->Activate(false);
    palette->SetContextTarget(nullptr);
    // Another global targeteer, cleared here because TearDown empties only the target window's.
    gTempSelTargeteer.ClearTargetPiece(true);
}

// A command with a deferred operation; notes when it is carried out.
class CDeferringCommand : public CCommand {
public:
    // Keeps the argument of each call, so the list shows both how often the command was carried
    // out and in which way.
    void PerformPending(uint16_t how) override { performed.push_back(how); }
    std::vector<uint16_t> performed;
};

TEST_F(WindowTargetsTest, ATargeteerCarriesOutItsPendingCommandBeforeTheNext) {
    auto* targeteer = new CTargeteer;
    auto* first = new CDeferringCommand;
    auto* second = new CDeferringCommand;
    {
        // The values live in an inner block so that references they hold are gone before the
        // counts are checked below.
        const TValue firstValue(first, kCCommandClassTag);
        const TValue secondValue(second, kCCommandClassTag);
        EXPECT_EQ(targeteer->SetProperty(kPropPendingCommand, &firstValue, nullptr),
                  kStatusFlagChanged);
        // Setting the command that is already pending reports no change and does not carry it out.
        EXPECT_EQ(targeteer->SetProperty(kPropPendingCommand, &firstValue, nullptr), 0);
        EXPECT_TRUE(first->performed.empty());
        // A different command pushes the first one out, which is carried out with 0 before the
        // second takes its place.
        EXPECT_EQ(targeteer->SetProperty(kPropPendingCommand, &secondValue, nullptr),
                  kStatusFlagChanged);
    }
    EXPECT_EQ(first->performed, std::vector<uint16_t>{0});
    EXPECT_EQ(first->RefCount(), 1); // forgotten
    // Asked for directly, the targeteer passes its argument on to the command, hence 2 here and 0
    // above.
    targeteer->PerformPending(2);
    EXPECT_EQ(second->performed, std::vector<uint16_t>{2});
    targeteer->Release();
    // The targeteer's hold on the command ends with it, leaving the test's own reference for the
    // release below.
    EXPECT_EQ(second->RefCount(), 1);
    first->Release();
    second->Release();
}

TEST_F(WindowTargetsTest, NextWindowWalksBackFromAWindowPassingHiddenOnes) {
    CWindow* back = Add(false, true);
    CWindow* palette = Add();
    CWindow* hidden = Add(false, true);
    hidden->SetHidden(true);
    CWindow* front = Add(false, true);
    // From front to back the order is front, hidden, palette, back. With 1 just document windows
    // count, so the palette is passed as well as the hidden window; with 0 the palette is the next
    // one.
    EXPECT_EQ(desktop->NextWindow(front, 1), back);
    EXPECT_EQ(desktop->NextWindow(front, 0), palette);
    EXPECT_EQ(desktop->NextWindow(palette, 1), back);
    // The walk ends at the rearmost window and does not wrap round to the front.
    EXPECT_EQ(desktop->NextWindow(back, 0), nullptr);
    auto* stranger = new CWindow;
    EXPECT_EQ(desktop->NextWindow(stranger, 0), nullptr) << "not on the desktop";
    stranger->Release();
    ASSERT_NE(gDesktopTargets, nullptr);
    // The hook table must give the same answer as the desktop's own method.
    EXPECT_EQ(gDesktopTargets->NextWindow(front, 1), back);
}

} // namespace

namespace {

// A view that notes the state changes it hears.
class CStateNotingView : public CView {
public:
    bool StateChange(int32_t state) override {
        states.push_back(state);
        return false;
    }
    std::vector<int32_t> states;
};

TEST_F(WindowTargetsTest, ASelectionAsksTheWindowForItsTargetKindAndHighlight) {
    CWindow* palette = Add();
    palette->SetKind(55);
    CWindow* plain = Add();
    CContextTarget* target = GiveTarget(plain, 0);
    // Stands inside the window to show that a state change travels down from the window to its
    // subviews.
    auto* inner = new CStateNotingView;
    plain->AddSubView(inner, nullptr, 0);
    inner->Release();
    struct TCase {
        CObject* window;
        CObject* target;
        int32_t kind;
    } cases[] = {{palette, nullptr, 55}, {plain, target, 0}, {app, nullptr, 0}};
    // The rows cover a window with a kind but no context target, one with a target but no kind,
    // and the application, which is no window and gets the empty answers null and 0.
    for (const TCase& c : cases) {
        EXPECT_EQ(gDesktopTargets->WindowContextTarget(c.window), c.target);
        EXPECT_EQ(gDesktopTargets->WindowKind(c.window), c.kind);
    }
    // The highlight state reaches the window's views; a window without a document is told
    // nothing more.
    gDesktopTargets->SetHighlightState(plain, 8);
    EXPECT_EQ(inner->states, std::vector<int32_t>{8});
    gDesktopTargets->SetHighlightState(app, 8);
    gDesktopTargets->WindowTargetChange(plain, true);
    // Still the single 8 from before: neither the call on the application nor the target change
    // added a state.
    EXPECT_EQ(inner->states.size(), 1u);
}

TEST_F(WindowTargetsTest, MakingADocumentWindowFrontReordersTheDesktopOnly) {
    CWindow* back = Add(false, true);
    CWindow* palette = Add();
    CWindow* front = Add(false, true);
    // The order front, palette, back becomes back, front, palette.
    desktop->MakeFrontDocuWindow(back);
    EXPECT_EQ(desktop->FrontDocumentWindow(), back);
    EXPECT_EQ(desktop->NextWindow(back, 1), front);
    EXPECT_EQ(desktop->NextWindow(back, 0), front);
    EXPECT_EQ(desktop->NextWindow(front, 0), palette) << "the others keep their order";
    // Moving the window leaves it a subview of the same desktop.
    EXPECT_EQ(back->SuperView(), desktop);
    desktop->MakeFrontDocuWindow(palette); // no document window: stays where it is
    EXPECT_EQ(desktop->FrontWindow(), back);
}

TEST_F(WindowTargetsTest, AViewIsRankedByItsWindowAmongTheDocumentWindows) {
    CWindow* back = Add(false, true);
    // A palette between the two documents. If it counted, the view in the back window would rank 2
    // instead of 1.
    Add();
    CWindow* front = Add(false, true);
    auto* view = new CView;
    back->AddSubView(view, nullptr, 0);
    // The rank is the place of the view's window among the shown document windows, counted from 0
    // at the front.
    EXPECT_EQ(WindowRank(view), 1);
    EXPECT_EQ(WindowRank(front), 0) << "a window is its own window";
    // Reached through the view hooks, the reordering moves the back window from rank 1 to 0.
    ViewCalls().makeFrontDocumentWindow(back);
    EXPECT_EQ(WindowRank(view), 0);
    back->SetHidden(true);
    EXPECT_EQ(WindowRank(view), -1) << "a hidden window does not count";
    auto* loose = new CView;
    // A view outside a window has no place to count, so it gets -1 like one in a hidden window.
    EXPECT_EQ(WindowRank(loose), -1);
    loose->Release();
    // The test kept its own reference to this view after adding it, so it gives that up here.
    view->Release();
}

} // namespace

TEST_F(WindowTargetsTest, TheApplicationAnswersTheScrollTargeteersOfBothAxes) {
    // Addresses are compared: the lookup must hand out the shared targeteer of that axis, not
    // another of the same kind.
    EXPECT_EQ(app->LookupTargeteer(kTargetHScrollTargeteer), &HorizontalScrollTargeteer());
    EXPECT_EQ(app->LookupTargeteer(kTargetVScrollTargeteer), &VerticalScrollTargeteer());
    EXPECT_EQ(HorizontalScrollTargeteer().Axis(), 0);
    EXPECT_EQ(VerticalScrollTargeteer().Axis(), 1);
}
