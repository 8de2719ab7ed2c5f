// A range that no word view shows but a container of the text does: the host's view in its
// window comes to the front, scrolls to the range and takes the selection; a range beyond the
// container's share is not revealed there.
#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/tests/host_messages.h"
#include "core/kernel/object_snapshot_iterator.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/application_hooks.h"
#include "core/persistence/cluster_item.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/shapes/shape.h"
#include "runtime/application/actors/context_target.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "ui/desktop/desktop.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"
#include "word/testing/styled_text_place.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace word_container_reveal_test {

using word_testing::TStyledTextPlace;

// Builds a text whose first lines are laid out in a one-line container of a host component, then
// sends the text a reveal-and-select message and looks at what happens in the host's window. The
// text finds the host's view through the host's view iterator, and a behavior attached to that
// view keeps the polygon of each scroll request. A second document window starts in front, so a
// successful reveal shows as a change of front window, one recorded polygon and a selection in the
// window's context target. The fixture sets up text, host, layout and windows in that order, and
// the tests read their expected positions from the same reflow.
constexpr uint32_t kMsgRevealAndSelect = 0x7D134;
constexpr uint32_t kHostClusterType = 0x68737476;
constexpr uint32_t kHostTenantPart = 0x10000000;

// A component holding the text in containers one line high, shown by its views.
class CRevealHost : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        host_messages::EnterHandler(&sClass, kMsgInstallTenant, &InstallTenant);
        // InstallInContainer needs both handlers: one hands out the tenant address, the other
        // gives the size the lines are laid out in.
        host_messages::EnterHandler(&sClass, kMsgGetExtend, &GetExtend);
    }
    TClass* Class() const override { return &sClass; }
    explicit CRevealHost(const CObject* owner) : CMivoComponent(owner, nullptr, 0, 0) {}
    CStr* CreateDefaultName() override { return nullptr; }
    // The reveal can reach the view only through this iterator; a request for another kind of
    // iterator gets null.
    TIterator* GetViewsIterator(const TValue*, uint32_t kind) override {
        return kind == kViewsIteratorTag ? new TObjectSnapshotIterator(views) : nullptr;
    }
    static uintptr_t InstallTenant(CObject* self, TMessage* message) {
        auto* host = static_cast<CRevealHost*>(self);
        TAddress* out = host_messages::AddressIn(message, kElemContTenantAddress);
        // Without an address to fill in, the request fails before the tenant count moves.
        if (!out) return StatusAnswer(kStatusBadParameter);
        // The address is the host plus a part number. The count goes up before it is used, so the
        // first tenant gets part 0x10000001 and the second 0x10000002.
        out->Set(TAddress(static_cast<const CObject*>(host), 0).Item(),
                 kHostTenantPart | ++host->tenants);
        return 0;
    }
    static uintptr_t GetExtend(CObject* self, TMessage* message) {
        TempRef<TValue> extent(message->LookupElement(kElemContExtent));
        // The message carries a pointer to the caller's point, which is written in place. A
        // message without that element still answers 0.
        if (extent)
            *reinterpret_cast<TPoint*>(extent->payload) = static_cast<CRevealHost*>(self)->extent;
        return 0;
    }
    // Plain pointers without a reference: the fixture must empty this list before it releases the
    // view.
    std::vector<CObject*> views;
    uint32_t tenants = 0;
    // Coordinates are 16.16 fixed point, so this is 400 points wide and 14 high. The small height
    // is what leaves the later text outside the container's share; a taller extent would break the
    // tests' bounds on the share.
    TPoint extent{400 << 16, 14 << 16};
};
TClass CRevealHost::sClass(ClassId(0xF3761), kCMivoComponentClassTag, 0,
                           &CRevealHost::RegisterClass);

// The host's view scrolls its containers itself.
class THostView final : public CView {
public:
    THostView(CView* window, const TRect* frame) : CView(nullptr, window, frame, 0) {}
    bool HasFeature(uint32_t feature) override {
        return feature == kFeatureScroller || CView::HasFeature(feature);
    }
};

// Records the polygon each scroll-into-view message carries.
class CPolygonRecorder : public CBehavior {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    static uintptr_t Scroll(CObject* self, TMessage* message) {
        // The points are copied into a vector of their own because the polygon value is held only
        // until this handler returns. A message with no polygon records nothing, so the length of
        // asked counts only requests that had one.
        TempRef<TValue> polygon(message->LookupElement(kElemScrollPolygon));
        if (polygon && polygon->payload) {
            const auto* shape = reinterpret_cast<const TPolygon*>(polygon->payload);
            static_cast<CPolygonRecorder*>(self)->asked.emplace_back(shape->points,
                                                                     shape->points + shape->count);
        }
        return 0;
    }
    std::vector<std::vector<TPoint>> asked;
};
// The class has no register function, so its scroll handler is entered by the fixture's SetUp
// instead.
TClass CPolygonRecorder::sClass(ClassId(0xF3762), kCBehaviorClassTag, 0, nullptr);

class WordContainerRevealTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        ASSERT_GT(CObject::RegisterMessageMethod(&CPolygonRecorder::sClass, kMsgScrollIntoView,
                                                 &CPolygonRecorder::Scroll),
                  0);
        place = new TStyledTextPlace;
        // Positions the tests use: "two" is 4 to 7, the first return is at 13, the second at 33,
        // and "nine" starts at 40.
        place->Insert(0, u"one two three\rfour five six seven\reight nine");
        CObject* placeholder = nullptr;
        // The cluster first supplies a placeholder, which owns the new component until the
        // component takes its place as cluster head.
        hostCluster = RClusterItem(place->container, &placeholder, kHostClusterType, 1);
        host = new CRevealHost(placeholder);
        hostCluster.SetClusterHead(host, &placeholder);
        // The fixture drops its own reference here and goes on using the pointer, which relies on
        // the cluster holding its head.
        host->Release();
        TToken container(host, nullptr);
        ASSERT_EQ(Text()->InstallInContainer(&container), 0);
        // Slot 1 is the container just installed; the filter test asks for the same slot number.
        reflow = Text()->SlotReflow(1);
        ASSERT_NE(reflow, nullptr);
        // The layout must be finished here, since the tests read the last position and the
        // highlight shape straight from this reflow.
        reflow->ReflowAll();
        reflow->ReflowNow(false);

        // The global desktop is saved and cleared while the test has its own; TearDown puts it
        // back after that desktop is released.
        previousDesktop = gDesktop;
        gDesktop = nullptr;
        desktop = new CDesktop;
        window = new CWindow;
        target = new CContextTarget;
        window->SetContextTarget(target);
        window->SetDocumentWindow(true);
        desktop->AddSubView(window, nullptr, 0);
        // Added after the other window, so this one is the front document window when a test
        // begins.
        front = new CWindow(nullptr, 0);
        front->SetDocumentWindow(true);
        desktop->AddSubView(front, nullptr, 0);
        front->Release();
        const TRect frame{0, 0, 400 << 16, 100 << 16};
        view = new THostView(window, &frame);
        recorder = new CPolygonRecorder;
        view->AttachBehavior(recorder);
        // The host learns of its view last, when the view already sits in the window and has its
        // recorder.
        host->views = {view};
    }
    void TearDown() override {
        // Undone from the inside out: the host forgets the view before it is released, the
        // recorder is detached before its release, and the window lets go of the target before
        // that goes.
        host->views.clear();
        view->DetachBehavior(recorder);
        recorder->Release();
        view->Release();
        window->SetContextTarget(nullptr);
        target->Release();
        desktop->RemoveAllSubViews(true);
        desktop->Release();
        window->Release();
        gDesktop = previousDesktop;
        delete place; // before the host's cluster goes
        hostCluster = RClusterItem();
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    CWordContents* Text() { return place->Text(); }
    int32_t Pos(int32_t tp) { return place->Blocks()->PosOfTP(tp); }
    // Sends the message with a token for the range from..to of the text as its direct object and
    // returns the status. Range value, token and message are locals that outlive the call.
    int32_t Reveal(int32_t from, int32_t to) {
        TTextRange r{place->Blocks()->NewTPAt(from, 0), place->Blocks()->NewTPAt(to, 0), 0};
        TempRef<TValue> part(Text()->SelectionValue(&r, nullptr, 0));
        TToken token(Text(), part.Get());
        TMessage reveal(kMsgRevealAndSelect, nullptr);
        reveal.SetElement(kElemDirectObject, &token, true);
        return Text()->Message(&reveal);
    }
    // Gives null when the target has no selection for the text, or one that is not a text
    // selection list.
    CTextSelList* SelectionOfTarget() {
        CSelection* s = target->GetSelection(Text());
        return CObject::IsA(s, kCTextSelListClassTag) ? static_cast<CTextSelList*>(s) : nullptr;
    }

    TStyledTextPlace* place = nullptr;
    RClusterItem hostCluster;
    CRevealHost* host = nullptr;
    CTextReflow* reflow = nullptr;
    CObject* previousDesktop = nullptr;
    CDesktop* desktop = nullptr;
    CWindow* window = nullptr;
    CWindow* front = nullptr;
    CContextTarget* target = nullptr;
    THostView* view = nullptr;
    CPolygonRecorder* recorder = nullptr;
};

TEST_F(WordContainerRevealTest, TheFiltersKeepTheContainerWhoseShareHoldsThePosition) {
    // The end of the share comes from the layout, not from a fixed number, because it depends on
    // where the lines break. The bounds keep position 4 inside it and position 40 outside.
    const int32_t shareEnd = Pos(reflow->LastTP());
    ASSERT_GT(shareEnd, 4);
    ASSERT_LT(shareEnd, 30) << "the container shows the first lines only";
    const struct {
        int32_t position;
        bool shown;
    } cases[] = {{0, true}, {4, true}, {shareEnd - 1, true}, {shareEnd + 2, false}, {40, false}};
    for (const auto& c : cases)
        EXPECT_EQ(CWordContents::RangeShownFilter(1, 0, nullptr, Text(),
                                                  static_cast<uint32_t>(c.position)),
                  c.shown)
            << c.position;
    EXPECT_FALSE(CWordContents::RangeShownFilter(2, 0, nullptr, Text(), 0)) << "no such slot";
}

TEST_F(WordContainerRevealTest, ARangeOnlyAContainerShowsIsScrolledToAndSelectedInItsHostsView) {
    // Guards the check below: if the window were already in front, its coming forward would prove
    // nothing.
    ASSERT_EQ(desktop->FrontDocumentWindow(), front);
    EXPECT_EQ(Reveal(4, 7), 0);
    EXPECT_EQ(desktop->FrontDocumentWindow(), window);
    CTextSelList* selection = SelectionOfTarget();
    ASSERT_NE(selection, nullptr);
    ASSERT_EQ(selection->Count(), 1);
    // Records are counted from 1, so this is the only one.
    const TTextSelection record = selection->RecordAt(1);
    EXPECT_EQ(std::make_pair(Pos(record.range.start), Pos(record.range.end)), std::make_pair(4, 7));
    // The host's view was asked to show "two", a point wider on either side.
    ASSERT_EQ(recorder->asked.size(), 1u);
    // The corners run top left, top right, bottom right. Only the sides move, by 1 << 16, which is
    // one point; top and bottom stay those of the word.
    const std::vector<TPoint>& quad = recorder->asked[0];
    ASSERT_EQ(quad.size(), 4u);
    RShape shape;
    ASSERT_TRUE(reflow->HiliteRange(nullptr, 4, 7, 1, 0, kModeLineAfter, &shape));
    TRect word;
    shape.LocalBounds(&word);
    EXPECT_EQ(quad[0].x, word.left - (1 << 16));
    EXPECT_EQ(quad[1].x, word.right + (1 << 16));
    EXPECT_EQ(quad[0].y, word.top);
    EXPECT_EQ(quad[2].y, word.bottom);
}

TEST_F(WordContainerRevealTest, ARangeBeyondTheContainersShareIsNotRevealedThere) {
    // Two past the end, as in the filter test. With the end below 30 the range stops at 34 at the
    // latest, still inside the 44 characters, so it fails for not being shown and not for lying
    // outside the text.
    const int32_t beyond = Pos(reflow->LastTP()) + 2;
    Reveal(beyond, beyond + 3);
    EXPECT_TRUE(recorder->asked.empty());
    EXPECT_EQ(desktop->FrontDocumentWindow(), front);
    EXPECT_EQ(SelectionOfTarget(), nullptr);
}

} // namespace word_container_reveal_test
