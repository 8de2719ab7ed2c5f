// Rectangles and ovals dragged out with the mouse: the gesture is fed as mouse messages to a
// headless window with a drawing view, the feedback goes to a stand-in overlay service, and the
// messages the tools post are read from the application's queue and then run by the drawing.
#include "draw/tests/tools/mouse_create_fixture.h"
#include "draw/tests/tools/rect_fixture.h"
#include "draw/tests/plain_focus_views.h"
#include "runtime/application/actors/context_target.h"
#include "draw/tests/document_units.h"
#include "draw/tests/tools/overlay_stand_in.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/numeric/fixed_point.h"
#include "core/strings/str.h"
#include "core/services/service_registry.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/coord_command.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/tool_command.h"
#include "components/commands/command_list.h"
#include "components/commands/command_wrapper.h"
#include "core/tests/test_domain_list.h"
#include "ui/desktop/desktop.h"
#include "host/alerts/beep.h"
#include "ui/mouse/mouse_hook_interfaces.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/mouse_create.h"
#include "draw/tools/text_tool.h"
#include "draw/tools/bezier_tool.h"
#include "draw/tools/curve_drag.h"
#include "draw/tools/poly_tool.h"
#include "core/kernel/value_list.h"
#include "draw/tools/rrect_tool.h"
#include "draw/tools/wedge_tool.h"
#include "draw/drawings/draw_selection.h"
#include "graphics/focus/focus_views.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/gdiplus/interactive_focus.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/modification_tables/modification_table.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/thread.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/tests/mouse/resource_menu_fake.h"
#include "ui/tests/mouse/tracking_window.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <string>
#include <vector>

namespace {

using Sorvex::IViewOverlay;
using Sorvex::IViewOverlayService;

// A modification table of one record: the key means `value` with the `required` modifiers.
std::vector<uint8_t> OneMeaning(uint32_t key, uint16_t required, uint32_t value) {
    // Builds the bytes by hand in the layout AddResource takes: the 4-byte key at offset 0, a
    // 2-byte record count at offset 4, then the record after the header, with the required
    // modifiers in its first two bytes and the 4-byte meaning six bytes in. The vector starts out
    // zeroed, so every byte not written below, such as bytes 2 to 5 of the record, stays 0.
    // Numbers are stored in the machine's own byte order.
    std::vector<uint8_t> bytes(kModificationHeaderSize + kModificationRecordSize, 0);
    const uint16_t count = 1;
    std::memcpy(bytes.data(), &key, 4);
    std::memcpy(bytes.data() + 4, &count, 2);
    // Copied with memcpy instead of through a cast pointer, since the fields need not lie at
    // addresses aligned for their type; the meaning, for one, sits 6 bytes into its record.
    std::memcpy(bytes.data() + kModificationHeaderSize, &required, 2);
    std::memcpy(bytes.data() + kModificationHeaderSize + 6, &value, 4);
    return bytes;
}

// A modification table in which the creation key always means "constrain".
std::vector<uint8_t> ConstrainAlways() {
    // A required-modifier value of 0 asks for no key to be held, so the tests can switch the
    // constraint on by loading this table and need not simulate a pressed Shift or Ctrl.
    return OneMeaning(kModKeyCreate, 0, kModMeaningConstrain);
}

// The whole gesture is queued before Drag is called, because the call tracks the mouse itself and
// returns when the gesture has ended. The test then looks at three things in turn: what the
// overlay was told, how the messages are grouped in the queue, and what each of the two messages
// carries.
TEST_F(MouseCreate, ADragPostsTheCreationWithItsFourParametersThenTheSelection) {
    UseOverlayService();
    // Taken before the drag and compared after it, so that a reference to the focus which the
    // feedback forgot to give back shows up as a higher count.
    const int32_t uses = FocusUses();
    TRecord parameters;
    TValue marker(kTypeInt32, 7);
    // One extra element in the caller's record. It has to turn up again in the properties of the
    // posted creation, while the caller's own record must still hold this one element and nothing
    // more.
    parameters.AddElement(0x7E57000A, &marker, true);
    Post(kWMMouseMove, 25, 20);
    Post(kWMMouseMove, 40, 30);
    Post(kWMLButtonUp, 40, 30);
    EXPECT_EQ(Drag(rectTool, TPoint(F(10), F(10)), false, &parameters), kMouseCreatePosted);
    EXPECT_EQ(log.made, 1);
    // Only a lower bound: the test does not fix how many refreshes the two moves lead to. The
    // overlay itself must be made once and removed once.
    EXPECT_GE(log.refreshes, 1);
    EXPECT_EQ(log.removed, 1);
    EXPECT_EQ(log.alive, 0);
    EXPECT_EQ(FocusUses(), uses) << "the feedback let the focus go";
    // The log keeps the shape last shown: the press at (10, 10) gives the left-top corner and the
    // release at (40, 30) the right-bottom one. The label tells the size, 40 - 10 = 30 by 30 - 10
    // = 20, not the position.
    EXPECT_EQ(log.shape, TRect(F(10), F(10), F(40), F(30)));
    EXPECT_FALSE(log.hiddenLabel);
    EXPECT_EQ(log.label, u"30 pt ; 20 pt");

    // Queued lists every element, also those that open and close the undo group; Posted leaves the
    // group marks out. Hence four here and two below, and the order open, creation, selection,
    // close is what makes one undo undo both.
    const std::vector<TMsgQueueElement*> queued = Queued();
    ASSERT_EQ(queued.size(), 4u) << "the creation and its selection form one undo step";
    EXPECT_EQ(queued.front()->kind, kElementOpenUndoGroup);
    EXPECT_EQ(queued.back()->kind, kElementCloseUndoGroup);
    const std::vector<TMsgQueueElement*> posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    TMessage* create = posted[0]->message;
    EXPECT_EQ(create->MessageTag(), kMsgCreateElement);
    EXPECT_EQ(posted[0]->receiver, contents);
    // The creation is recorded and asked to return a result. The selection after it carries no
    // parameters and is flagged to take the last result as its target, so the two belong together
    // in this order: without the result the second message would have nothing to select.
    EXPECT_EQ(posted[0]->flags, kPostRecord | kPostReturnsResult);
    // LookupParameter hands out a reference of its own, which the test has to release once it has
    // read the value. The same holds for LookupElement on the record further down.
    TValue* cls = create->LookupParameter(kParamCreateClass);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->Type(), kTypeTag);
    EXPECT_EQ(cls->GetTag(), kCRectDToolClassTag);
    cls->Release();
    TValue* data = create->LookupParameter(kParamCreateData);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->Type(), kTypeRect);
    TRect rect;
    // For a rectangle the payload is the address of the data, so the bytes are copied out before
    // the value is released. Small values such as the 7 checked below sit in the payload itself.
    std::memcpy(&rect, reinterpret_cast<const void*>(data->payload), sizeof rect);
    EXPECT_EQ(rect, TRect(F(10), F(10), F(40), F(30)));
    data->Release();
    TValue* place = create->LookupParameter(kParamCreatePlace);
    ASSERT_NE(place, nullptr);
    ASSERT_EQ(place->Type(), kTypeToken);
    // The three outputs start with values that differ from the expected ones, so the checks on
    // index and sub pass only if ResolvePartCode has really written them.
    int32_t index = -1;
    int16_t part = -1;
    uint16_t sub = 0;
    EXPECT_TRUE(
        contents->ResolvePartCode(static_cast<TToken*>(place)->PartCode(), &index, &part, &sub));
    EXPECT_EQ(index, 0) << "the whole drawing";
    EXPECT_EQ(sub, 1);
    place->Release();
    TValue* props = create->LookupParameter(kParamCreateProperties);
    ASSERT_NE(props, nullptr);
    TValue* got = static_cast<TRecord*>(props)->LookupElement(0x7E57000A);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->payload, 7u);
    got->Release();
    props->Release();
    // The record that travels with the message is a different one from the caller's: whatever the
    // tool adds for the creation must not appear here, or a caller that reuses its record for a
    // second drag would pass on leftovers.
    EXPECT_EQ(parameters.ElementCount(), 1) << "the caller's record is left as it was";

    EXPECT_EQ(posted[1]->message->MessageTag(), kMsgSelectCreated);
    EXPECT_EQ(posted[1]->receiver, contents);
    EXPECT_EQ(posted[1]->flags, kPostTargetIsLastResult);
    EXPECT_EQ(posted[1]->message->ElementCount(), 0);
}

// Each case runs one complete drag with the oval tool and compares the last outline and label. The
// cases share one fixture, so each pass has to clean up the tables, the queue and the window's
// messages for the next.
TEST_F(MouseCreate, TheConstraintAndTheCentreShapeTheDraggedRectangle) {
    UseOverlayService();
    // In the first case 30 across and 10 down become a 30 by 30 square, as the longer side counts,
    // and the label shows a single number. In the second the drag has no height at all and stays
    // flat instead of becoming a square. In the third the press is the centre: the pointer is 10
    // right and 20 below (50, 50), so the box reaches as far to the other side and measures 20 by
    // 40.
    struct TCase {
        bool constrain;
        bool centred;
        TPoint from, to;
        TRect want;
        std::u16string label;
    } const cases[] = {
        {true, false, {F(10), F(10)}, {F(40), F(20)}, {F(10), F(10), F(40), F(40)}, u"30 pt"},
        {true, false, {F(10), F(10)}, {F(40), F(10)}, {F(10), F(10), F(40), F(10)}, u"30 pt"},
        {false,
         true,
         {F(50), F(50)},
         {F(60), F(70)},
         {F(40), F(30), F(60), F(70)},
         u"20 pt ; 40 pt"},
    };
    const std::vector<uint8_t> table = ConstrainAlways();
    for (const TCase& c : cases) {
        // Cleared in each pass, since a table added earlier stays loaded: without this the third
        // case, which wants no constraint, would still be constrained by the table of the second.
        app->Modifications()->Clear();
        if (c.constrain) {
            ASSERT_TRUE(app->Modifications()->AddResource(table.data(), table.size()));
        }
        // Coordinates in the cases are 16.16 fixed-point numbers while Post takes whole pixels, so
        // the fraction is shifted away: F(40) >> 16 is 40.
        Post(kWMMouseMove, c.to.x >> 16, c.to.y >> 16);
        Post(kWMLButtonUp, c.to.x >> 16, c.to.y >> 16);
        EXPECT_EQ(Drag(ovalTool, c.from, c.centred), kMouseCreatePosted);
        EXPECT_EQ(log.shape, c.want) << c.want.right;
        EXPECT_EQ(log.label, c.label);
        const std::vector<TMsgQueueElement*> posted = Posted();
        ASSERT_EQ(posted.size(), 2u);
        TValue* cls = posted[0]->message->LookupParameter(kParamCreateClass);
        EXPECT_EQ(cls->GetTag(), kCOvalDToolClassTag);
        cls->Release();
        // The creations of this test are looked at but not run. Flushing them keeps the count of
        // two posted messages true for the next pass, and draining takes any message still waiting
        // for the window.
        app->MsgDispatcher()->FlushQueue();
        host->Drain();
    }
}

// Two gestures that end without an object, checked together at the end: both must leave the queue,
// the drawing and the focus as they were before the first one.
TEST_F(MouseCreate, AClickWithoutADragAndEscapeCreateNothing) {
    UseOverlayService();
    const int32_t uses = FocusUses();
    // A click: the button goes up where it went down.
    Post(kWMLButtonUp, 10, 10);
    EXPECT_EQ(Drag(rectTool, TPoint(F(10), F(10)), false), 0);
    // Escape in the middle of a drag.
    Post(kWMMouseMove, 40, 30);
    // Posted behind the move, so the drag is already under way when the key arrives and there is
    // an outline to take away, in contrast to the click above.
    PostMessageW(host->hwnd, kWMKeyDown, kVKEscape, At(40, 30));
    EXPECT_EQ(Drag(rectTool, TPoint(F(10), F(10)), false), 0);
    // Queued is asked rather than Posted, so an undo group that was opened and left without
    // content would fail the test too.
    EXPECT_TRUE(Queued().empty());
    // One overlay for each gesture: the click that never moves has made one as well, and both were
    // removed again. A box selection behaves differently and makes its overlay with a move.
    EXPECT_EQ(log.made, 2);
    EXPECT_EQ(log.removed, 2);
    EXPECT_EQ(log.alive, 0);
    EXPECT_EQ(FocusUses(), uses);
    EXPECT_EQ(contents->Count(), 0);
}

// UseOverlayService is left out on purpose, so the service is missing when the tool asks for it.
// The error has to leave through a path that gives back the focus and has not opened an undo
// group.
TEST_F(MouseCreate, WithoutTheOverlayServiceTheDragFailsAndLetsGoOfWhatItTook) {
    const int32_t uses = FocusUses();
    Post(kWMMouseMove, 40, 30);
    Post(kWMLButtonUp, 40, 30);
    EXPECT_ERROR_STATUS(Drag(rectTool, TPoint(F(10), F(10)), false), kStatusMissing);
    EXPECT_EQ(FocusUses(), uses);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(log.made, 0);
}

// The overlay service is there, so the drag gets as far as its feedback and fails at the tracking,
// which needs a window. That makes it a test of the clean-up between those two steps.
TEST_F(MouseCreate, AViewInNoWindowCannotTrackAndTheOverlayIsTakenAway) {
    UseOverlayService();
    auto* loose = new CDrawView(contents); // in no window
    // Built over the loose view but with the host's window handle: the focus itself is usable, and
    // what is missing is a window that holds the view.
    auto* looseFocus =
        new Sorvex::Win::XGDIPlusInteractiveFocus(loose, host->hwnd, nullptr, nullptr);
    ExpectMissingAndReleased(contents, looseFocus);
    // The focus was built on the view, so it goes first and the view after it.
    looseFocus->Release();
    loose->Release();
}

// The press at (12, 13) snaps to (10, 10) and the release at (38, 27) to (40, 30) with a step of
// 10. Outline, label and posted rectangle must all be made from the snapped points, or the object
// would come out different from what was shown.
TEST_F(MouseCreate, TheStartAndTheCurrentPointSnapToTheViewsGrid) {
    UseOverlayService();
    view->step = F(10);
    Post(kWMMouseMove, 24, 22);
    Post(kWMMouseMove, 38, 27);
    Post(kWMLButtonUp, 38, 27);
    EXPECT_EQ(Drag(rectTool, TPoint(F(12), F(13)), false), kMouseCreatePosted);
    EXPECT_EQ(log.shape, TRect(F(10), F(10), F(40), F(30)));
    EXPECT_EQ(log.label, u"30 pt ; 20 pt") << "the label tells the snapped size";
    const std::vector<TMsgQueueElement*> posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    TValue* data = posted[0]->message->LookupParameter(kParamCreateData);
    ASSERT_NE(data, nullptr);
    TRect rect;
    // The payload is the address of the rectangle, so its bytes are copied while the reference
    // from LookupParameter is still held.
    std::memcpy(&rect, reinterpret_cast<const void*>(data->payload), sizeof rect);
    EXPECT_EQ(rect, TRect(F(10), F(10), F(40), F(30)));
    data->Release();
    // Three is the press and the two moves posted above. More are allowed, since the release may
    // be snapped as well.
    EXPECT_GE(view->snaps, 3) << "the start and every move";
}

// An inch is 72 points. The drag is 46 - 10 = 36 points wide and 28 - 10 = 18 high, so the label
// must read 0.5 and 0.25. Distances that divide evenly keep rounding out of the comparison.
TEST_F(MouseCreate, TheLabelShowsTheSizeInTheDocumentsUnits) {
    UseOverlayService();
    units->ShowLengthsIn(units->inch);
    Post(kWMMouseMove, 46, 28);
    Post(kWMLButtonUp, 46, 28);
    EXPECT_EQ(Drag(rectTool, TPoint(F(10), F(10)), false), kMouseCreatePosted);
    EXPECT_FALSE(log.hiddenLabel);
    EXPECT_EQ(log.label, u"0.5 in ; 0.25 in");
}

TEST_F(MouseCreate, WithoutAUnitListTheDragShowsNoLabel) {
    UseOverlayService();
    // Takes the unit list away and leaves the rest of the document alone. A missing list costs the
    // label only: the outline is still shown and the creation with its selection still posted.
    // Compare the next test, where the units cannot be asked for at all and the drag fails.
    units.reset();
    Post(kWMMouseMove, 40, 30);
    Post(kWMLButtonUp, 40, 30);
    EXPECT_EQ(Drag(rectTool, TPoint(F(10), F(10)), false), kMouseCreatePosted);
    EXPECT_EQ(log.shape, TRect(F(10), F(10), F(40), F(30)));
    EXPECT_TRUE(log.hiddenLabel);
    EXPECT_EQ(Posted().size(), 2u);
}

TEST_F(MouseCreate, WithoutTheViewsUnitInterfaceTheDragFailsAndLetsGoOfWhatItTook) {
    UseOverlayService();
    // A drawing in no document: nothing tells its units.
    auto* loose = new CDrawContents(nullptr);
    auto* looseView = new CDrawView(loose);
    looseView->SetSizeDirect({F(300), F(200)});
    // The view gets a size and a place in the host's window, so tracking would be possible; this
    // way the failure can be put down to the units and not to a missing window as in the earlier
    // test.
    host->window->AddSubView(looseView, nullptr, 0);
    auto* looseFocus =
        new Sorvex::Win::XGDIPlusInteractiveFocus(looseView, host->hwnd, nullptr, nullptr);
    Post(kWMMouseMove, 40, 30);
    Post(kWMLButtonUp, 40, 30);
    ExpectMissingAndReleased(loose, looseFocus);
    // Undone from the inside out: first the focus that was built on the view, then the view's
    // place in the window, then the references to the view and to the drawing it shows.
    looseFocus->Release();
    host->window->RemoveSubView(looseView, 0);
    looseView->Release();
    loose->Release();
    // The drag failed, so the move and the release posted above may still be waiting for the
    // window.
    host->Drain();
}

// Runs the posted message by hand instead of through a thread, to see what the drawing makes of it
// and what it writes back into the message.
TEST_F(MouseCreate, ThePostedCreationMakesTheObjectOnTopAndNamesItInTheResult) {
    UseOverlayService();
    // An object that is there first. Without one the new object would get index 1 in any case, and
    // the test could not tell that it was put on top.
    const int32_t below = Make(rectTool);
    Post(kWMMouseMove, 60, 45);
    Post(kWMLButtonUp, 60, 45);
    ASSERT_EQ(Drag(ovalTool, TPoint(F(20), F(15)), false), kMouseCreatePosted);
    std::vector<TMsgQueueElement*> posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    TMessage* create = posted[0]->message;
    // The user thread gives a message that keeps its answer an empty result first.
    TValue empty;
    // The element must be in the message before it is run: the drawing puts the token of the new
    // object into it, which is read back below.
    create->AddElement(kElemResult, &empty, true);
    EXPECT_EQ(contents->Message(create), 0);
    ASSERT_EQ(contents->Count(), 2);
    // Objects are numbered from 1 at the bottom, so with two objects the topmost one has index 2.
    const int32_t made = 2;
    EXPECT_EQ(contents->GetPrimitiveToolClass(made), ovalTool);
    EXPECT_EQ(DefRect(made), TRect(F(20), F(15), F(60), F(45)));
    EXPECT_EQ(Header(made).flags, kNewOvalFlags | kDrawObjPrints) << "prints, no longer hidden";
    EXPECT_EQ(Header(made).bounds, TRect(F(20), F(15), F(60), F(45)));
    // The object below must come through untouched; (10, 10, 110, 110) is the rectangle Make gives
    // an object when it is told no other.
    EXPECT_EQ(DefRect(below), TRect(F(10), F(10), F(110), F(110)));
    TValue* result = create->LookupParameter(kElemResult);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->Type(), kTypeToken);
    int32_t index = 0;
    int16_t part = 0;
    uint16_t sub = 0;
    // The result is a token, not a plain number. Its part code has to resolve to the index of the
    // object just made, since the selection message that follows works on this result.
    EXPECT_TRUE(
        contents->ResolvePartCode(static_cast<TToken*>(result)->PartCode(), &index, &part, &sub));
    EXPECT_EQ(index, made);
    result->Release();
}

// A focus that records the bounds of what it draws, with a device that has `scale` device
// units to a unit and a visible area of 0..100 on both axes.
class TLabelFocus final : public TDrawRecorder {
public:
    explicit TLabelFocus(Fixed scale) : device(scale) {}
    // Gives out the built-in device when the display interface is asked for and leaves every other
    // request to the recorder. No reference is counted for the device, so the pointer is good for
    // as long as this focus lives.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::kIID_IDisplayFocus) return &device;
        return TDrawRecorder::AcquireInterface(iid);
    }
    // The placement test reads this 100 as device units and divides it by the scale to get the
    // limit in the label's own units.
    void GetClipBounds(TRect* out) override { *out = TRect(0, 0, F(100), F(100)); }
    // Notes kind and place of each shape in drawing order and then lets the base record it as
    // usual. A text is noted by its anchor, which shifts exactly as the label shifts, so the tests
    // need no knowledge of the size of its glyphs.
    int32_t DrawShape(RShape shape) override {
        TRect r;
        if (shape.Type() == kShapeText) {
            r.left = shape.GetText()->anchor.x;
            r.top = shape.GetText()->anchor.y;
        } else {
            shape.LocalBounds(&r);
        }
        shapes.push_back({shape.Type(), r});
        return TDrawRecorder::DrawShape(shape);
    }
    struct TShown {
        int16_t kind;
        TRect rect; // a text: its anchor in left and top
    };
    std::vector<TShown> shapes;

private:
    // Not counted: it lives in the focus.
    class XDevice final : public Sorvex::IDisplayFocus {
    public:
        // Only the scaling is real here. The methods without a use in the label's tests do nothing
        // or answer with null, zero or false.
        explicit XDevice(Fixed scale) : scale(scale) {}
        IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
        // The counts are constants, so a Release by the label cannot delete an object that is a
        // member of the focus.
        int32_t AddRef() override { return 1; }
        int32_t Release() override { return 1; }
        // With a scale of 2 a local distance of 4 is 8 device units, and DeviceToLocal turns 8
        // back into 4. The label needs this to stand at the same distance from the pointer at each
        // scale.
        TPoint LocalToDevice(TPoint p) override {
            return TPoint(FixMul(p.x, scale), FixMul(p.y, scale));
        }
        TPoint DeviceToLocal(TPoint p) override {
            return TPoint(FxDiv(p.x, scale), FxDiv(p.y, scale));
        }
        TPoint ConvertScreenPoint(TPoint p, CView*, bool) override { return p; }
        void OffsetPatternOrigin(int32_t, int32_t) override {}
        void GetPatternOrigin(int32_t*, int32_t*) override {}
        void SetDisplayFactor(int32_t) override {}
        Fixed GetDisplayFactor() override { return scale; }
        void GetMousePosition(TPoint*) override {}
        void InvalidateShape(RShape) override {}
        void InvalidateRect(const TRect&) override {}
        void ScrollRect(const TRect&, int32_t, int32_t) override {}
        int32_t SaveOrRestoreBits(RShape&, RShape*, TIntRect*, uint32_t) override { return 0; }
        void FlushDisplay() override {}
        void Refresh() override {}
        void Lock() override {}
        void Unlock() override {}
        bool IsLocked() override { return false; }
        IFocus* AcquireOffscreenFocus(RShape, bool) override { return nullptr; }
        int32_t DrawOffscreenFocus(IFocus*) override { return 0; }
        bool SetDirectDrawing(bool, TRect*, bool) override { return false; }
        void NotifyClipChanged() override {}

    private:
        Fixed scale;
    };
    XDevice device;
};

// Follows one label through its states. A null text or a null position leaves everything as it is,
// while a text that is present but empty hides the label; the two must not be mixed up when
// calling it.
TEST(TextFeedback, AnEmptyTextHidesTheLabelAndNoTextOrPositionChangesNothing) {
    TTextFeedback label;
    EXPECT_TRUE(label.Hidden());
    const TPoint at(F(20), F(20));
    CStr size(u"12 ; 7");
    // The text alone does not show the label, as there is no place for it yet.
    label.SetTextAndPosition(&size, nullptr);
    EXPECT_TRUE(label.Hidden()) << "no position";
    label.SetTextAndPosition(&size, &at);
    EXPECT_FALSE(label.Hidden());
    // Before drawing, the box is centred on the given point. The shift to the right of and above
    // the pointer is worked out in Draw, where the scale of the focus is known.
    const TRect box = label.BackgroundRect();
    EXPECT_EQ((box.left + box.right) / 2, at.x) << "centred on the position";
    EXPECT_GT(box.right - box.left, F(4));
    // A null text keeps the old one, so the label remains visible.
    label.SetTextAndPosition(nullptr, &at);
    EXPECT_FALSE(label.Hidden()) << "no text";
    CStr empty(u"");
    label.SetTextAndPosition(&empty, &at);
    EXPECT_TRUE(label.Hidden());
    TLabelFocus focus(F(1));
    label.Draw(&focus);
    EXPECT_TRUE(focus.shapes.empty()) << "a hidden label draws nothing";
}

TEST(TextFeedback, TheLabelSitsRightOfAndAboveThePointerInsideTheVisibleArea) {
    // With a distance of 8 device units the first label has its left at 30 + 8 = 38 and its bottom
    // at 50 - 8 = 42. At scale 2 the distance is 4, which gives 24 and 26. At x = 95 the label
    // would start at 103, so it is pushed back until its right side is at 100. At y = 3 its bottom
    // would be at -5, so it is put at the label's height, with the top at 0.
    struct TCase {
        double scale;
        TPoint at;
        const char* what;
    } const cases[] = {
        {1, {F(30), F(50)}, "free"},
        {2, {F(20), F(30)}, "8 device units are 4 units"},
        {1, {F(95), F(50)}, "near the right edge"},
        {1, {F(30), F(3)}, "near the top"},
    };
    for (const TCase& c : cases) {
        TTextFeedback label;
        CStr text(u"48");
        label.SetTextAndPosition(&text, &c.at);
        // Taken before Draw to learn the width and height of the box; these depend on the text, so
        // the test measures them instead of fixing numbers.
        const TRect placed = label.BackgroundRect();
        const Fixed w = placed.right - placed.left, h = placed.bottom - placed.top;
        TLabelFocus focus(F(c.scale));
        label.Draw(&focus);
        ASSERT_EQ(focus.shapes.size(), 2u) << c.what;
        EXPECT_EQ(focus.shapes[0].kind, kShapeRect);
        EXPECT_EQ(focus.shapes[1].kind, kShapeText);
        const TRect box = focus.shapes[0].rect;
        EXPECT_EQ(box.right - box.left, w) << c.what;
        EXPECT_EQ(box.bottom - box.top, h) << c.what;
        // Works out the expected place by itself: start from the distance, then limit the left
        // side so that the box ends inside the area, and the bottom so that the box begins inside
        // it.
        const Fixed distance = FxDiv(F(8), F(c.scale));
        const Fixed left = std::min(c.at.x + distance, F(100 / c.scale) - w);
        const Fixed bottom = std::max(c.at.y - distance, h);
        // The tolerance is 2 of the smallest steps of a 16.16 number, that is 2/65536 of a unit.
        // It covers rounding in the scaling and nothing that could be seen.
        EXPECT_NEAR(box.left, left, 2) << c.what;
        EXPECT_NEAR(box.bottom, bottom, 2) << c.what;
        // The text moved with its box.
        const TPoint textWas = label.TextShape().GetText()->anchor;
        EXPECT_NEAR(focus.shapes[1].rect.left - textWas.x, box.left - placed.left, 2) << c.what;
        EXPECT_NEAR(focus.shapes[1].rect.top - textWas.y, box.top - placed.top, 2) << c.what;
    }
}

// The gesture is a mere click, which creates nothing and answers 0, and yet the old selection is
// gone. So the emptying belongs to the start of the gesture and does not depend on an object being
// made.
TEST_F(MouseCreate, TheSelectionIsEmptiedWhenTheDragStarts) {
    UseOverlayService();
    const int32_t old = Make(rectTool);
    CDrawSelection selection(contents, view);
    selection.AddToSelection(old);
    Post(kWMLButtonUp, 10, 10);
    EXPECT_EQ(rectTool->MouseCreate(contents, focus, &selection, kTrackLeftButton,
                                    TPoint(F(10), F(10)), 0, false, nullptr),
              0);
    EXPECT_TRUE(selection.Selected().empty());
}

// Follows the coordinate command during and after a creation: it has to be marked as creating at
// each refresh of the overlay, and afterwards the mark is gone while the last values stay
// readable.
TEST_F(MouseCreate, TheSelectionsCoordinateCommandShowsTheNewObjectWhileItIsDraggedOut) {
    UseOverlayService();
    units->ShowLengthsIn(units->inch);
    CDrawSelection selection(contents, view);
    // Held by a counted reference of the test's own, and declared after the selection, so at the
    // end of the test the command goes first and can still untie itself from the selection.
    TempRef<CDCoordCommand> command(new CDCoordCommand(&selection, 0));
    selection.RegisterCoordCommand(command.Get(), true);
    ASSERT_EQ(selection.CoordCommand(), command.Get());
    // Every field is shown but one. The hidden field is the counter-check at the end: its value
    // must not be filled in.
    for (int k = 0; k < kCoordFieldCount; ++k)
        command->SetFieldShown(k, k != kCoordRefCentreV);
    std::vector<uint32_t> during;
    // The state during the drag can be seen only from inside it, as MouseCreate does not return
    // before the release. The overlay's refresh is the moment the test can hook into.
    log.onRefresh = [&] { during.push_back(command->CoordState()); };
    Post(kWMMouseMove, 25, 20);
    Post(kWMMouseMove, 40, 30);
    Post(kWMLButtonUp, 40, 30);
    EXPECT_EQ(rectTool->MouseCreate(contents, focus, &selection, kTrackLeftButton,
                                    TPoint(F(10), F(10)), 0, false, nullptr),
              kMouseCreatePosted);
    // Without this check the loop below would pass with nothing to look at if no refresh had come.
    ASSERT_FALSE(during.empty());
    for (const uint32_t state : during)
        EXPECT_TRUE(state & kCoordCreating) << "pushed coordinates are ignored while dragging";
    // The drag bits are cleared at the end, but the quick-change mark stays, which keeps the
    // values below available through QuickValue.
    EXPECT_EQ(command->CoordState() & kCoordDragState, 0u);
    EXPECT_TRUE(command->CoordState() & kCoordQuickChange);
    EXPECT_EQ(command->FieldUnit(kCoordWidth), units->inch) << "the units were read";
    // All of these follow from the rectangle (10, 10, 40, 30): width 40 - 10 = 30, height 30 - 10
    // = 20, horizontal centre (10 + 40) / 2 = 25.
    const struct {
        int field;
        Fixed shows;
    } fields[] = {
        {kCoordLeft, F(10)},     {kCoordTop, F(10)},       {kCoordRight, F(40)},
        {kCoordBottom, F(30)},   {kCoordWidth, F(30)},     {kCoordHeight, F(20)},
        {kCoordRefLeft, F(10)},  {kCoordRefTop, F(10)},    {kCoordRefCentreH, F(25)},
        {kCoordRefRight, F(40)}, {kCoordRefBottom, F(30)},
    };
    for (const auto& f : fields) {
        EXPECT_EQ(command->QuickValue(f.field), f.shows) << "field " << f.field;
        EXPECT_TRUE(command->FieldState(f.field) & kCoordFieldFollowsDrag);
    }
    // The vertical centre would be 20. The 0 shows that a field which is not shown is left out and
    // not merely unmarked.
    EXPECT_EQ(command->QuickValue(kCoordRefCentreV), 0) << "a field the palette hides";
    EXPECT_FALSE(command->FieldState(kCoordRefCentreV) & kCoordFieldFollowsDrag);
    // The function refers to local variables of this test, so it is taken out of the fixture's log
    // before they go.
    log.onRefresh = nullptr;
}

// Covers the two ways out of a drag that leave no object, an error and Escape. In both of them the
// command has to come back to a state in which it shows the selection's own coordinates again.
TEST_F(MouseCreate, ACancelledOrFailedDragClearsTheCoordinateCommandsDragState) {
    CDrawSelection selection(contents, view);
    TempRef<CDCoordCommand> command(new CDCoordCommand(&selection, 0));
    selection.RegisterCoordCommand(command.Get(), true);
    // Passes the selection along, since the tool reaches the coordinate command through it.
    auto drag = [&] {
        return rectTool->MouseCreate(contents, focus, &selection, kTrackLeftButton,
                                     TPoint(F(10), F(10)), 0, false, nullptr);
    };
    // Without the overlay service the drag fails.
    command->SetCoordState(kCoordMousePosition);
    EXPECT_ERROR_STATUS(drag(), kStatusMissing);
    EXPECT_EQ(command->CoordState() & kCoordDragState, 0u);
    // Escape in the middle of a drag.
    UseOverlayService();
    // Set again, because the failed drag has just cleared it.
    command->SetCoordState(kCoordMousePosition);
    Post(kWMMouseMove, 40, 30);
    PostMessageW(host->hwnd, kWMKeyDown, kVKEscape, At(40, 30));
    EXPECT_EQ(drag(), 0);
    EXPECT_EQ(command->CoordState() & kCoordDragState, 0u);
    EXPECT_TRUE(Queued().empty());
}

// The program's views for the tools, with the test's window always in front.
class TFrontViews final : public IMouseCommandViews {
public:
    explicit TFrontViews(IMouseCommandViews* program) : program(program) {}
    CObject* WindowOfView(CView* view) override { return program->WindowOfView(view); }
    // The test's window is headless, so the real answer could be that it is not in front. Claiming
    // that it is lets a press reach the tool at once.
    bool IsFrontWindow(CObject*) override { return true; }
    int32_t WindowKind(CObject* window) override { return program->WindowKind(window); }
    // Selecting a window is left out in both forms, so no test brings its window forward. The
    // calls that find a view, send it a press or set a cursor go on to the program's own object.
    void PostSelect(CObject*) override {}
    void Select(CObject*) override {}
    CView* FindViewAt(CView* view, TMouseHit* hit) override {
        return program->FindViewAt(view, hit);
    }
    int32_t DispatchMouseDown(CView* view, uint8_t buttons, const TPoint& point, uint32_t when,
                              uint8_t modifiers, int32_t clicks, uint32_t commandTag,
                              CCommand* command, TEventData* event) override {
        return program->DispatchMouseDown(view, buttons, point, when, modifiers, clicks, commandTag,
                                          command, event);
    }
    bool LookupCursor(CView* view, uint32_t cursorTag) override {
        return program->LookupCursor(view, cursorTag);
    }
    void SetCursor(int16_t number, CDomain* domain) override { program->SetCursor(number, domain); }
    void SetStdCursor() override { program->SetStdCursor(); }

private:
    // Borrowed: it is the object that was installed before the test and outlives this one.
    IMouseCommandViews* program;
};

// The rectangle's tool command over the drawing view of the creation tests, with the arrow as
// the program's default tool.
// A mouse-hook service that records the registrations it is given.
class XRecordingHooks final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IMouseHookService>> {
public:
    // Answers the fixed id 7, which the tests then expect from HookId and in the list of removed
    // hooks.
    int32_t AddMouseHook(int16_t first, int16_t last, int32_t, IVLUnknown* events) override {
        added.emplace_back(first, last);
        // Kept without counting a reference, so it may be used only while the command that
        // registered itself is alive. The tests ask it for IMouseEvents to play the part of the
        // hook service.
        offered = events;
        return 7;
    }
    void RemoveMouseHook(int32_t id) override { removed.push_back(id); }
    std::vector<std::pair<int16_t, int16_t>> added;
    std::vector<int32_t> removed;
    IVLUnknown* offered = nullptr;
};

class ToolCommandTest : public MouseCreate {
protected:
    // The order matters: the arrow has to be in the application's command list and switched on
    // before the tool command is made, and the two services have to be registered before a test
    // chooses the tool.
    void SetUp() override {
        MouseCreate::SetUp();
        before = gMouseCommand;
        // The current command is a global that outlives a test. It is set aside and cleared, so
        // the arrow starts without a predecessor from another test.
        gMouseCommand = nullptr;
        arrow = new CArrowCommand(0, 0);
        arrow->SetCommandTag(kDefaultToolTag);
        list = new CCommandList;
        list->AddCommand(arrow);
        SetApplicationCommandList(list);
        arrow->SwitchOn(0);
        // The constructor is enough to make this the arrow's last tool; the first test checks that
        // before it calls anything else.
        tool = new CToolCommand(0, nullptr, nullptr, nullptr, kRectToolCommand, 0,
                                kCRectDToolClassTag);
        // HandleMouseDown is given no focus, so the view has to supply one. This makes it hand out
        // the test's focus and not one for the screen.
        view->given = focus;
        UseOverlayService();
        hooks = new XRecordingHooks;
        auto* registry = static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
        // The test keeps its own reference to the hooks besides the registration and gives it back
        // in TearDown.
        registry->RegisterService(Sorvex::kMouseHookServiceId, hooks);
        registry->Release();
        // Points at a member of this fixture, so TearDown has to put the former object back before
        // the fixture is destroyed.
        gMouseCommandViews = &frontViews;
    }
    // Takes things down in an order that leaves no global pointing at a released object: first the
    // views, then the current command, then the application's list, and the base fixture last.
    void TearDown() override {
        gMouseCommandViews = programViews;
        view->given = nullptr;
        // Makes the arrow current before the tool is released, since a test may have ended with
        // the tool still chosen.
        arrow->SwitchOn(0);
        tool->Release();
        // Taken out of the application before the reference is dropped.
        SetApplicationCommandList(nullptr);
        list->Release();
        arrow->Release();
        // Until here the global may still name the arrow, which has just been given up.
        gMouseCommand = before;
        hooks->Release(); // the registry goes with the fixture's
        MouseCreate::TearDown();
    }
    // Starts a gesture at (x, y), given in whole units, as a single click without modifiers. The
    // command runs the gesture to its end inside this call, so moves and release have to be posted
    // first. An answer of 1 means that the press was taken, not that something was created.
    int32_t Down(CToolCommand* command, int32_t x, int32_t y,
                 uint8_t buttons = Sorvex::kMouseButtonLeft) {
        TPoint at(F(x), F(y));
        return command->HandleMouseDown(host->window, buttons, &at, 0, 0, 1, nullptr);
    }
    static constexpr uint32_t kRectToolCommand = 0x7E57A0C7;
    CArrowCommand* arrow = nullptr;
    CCommandList* list = nullptr;
    CCommand* before = nullptr;
    CToolCommand* tool = nullptr;
    XRecordingHooks* hooks = nullptr;
    // Both initialisers run when the fixture is constructed, before SetUp replaces the global, so
    // both get the program's own object: one to restore it, the other to forward to it.
    IMouseCommandViews* programViews = gMouseCommandViews;
    TFrontViews frontViews{gMouseCommandViews};
};

// The full path from choosing the tool to the queue: the command finds the drawing view under the
// press, runs the tool's creation there, and because this was posted it hands the mouse back to
// the arrow.
TEST_F(ToolCommandTest, ADragWithTheRectangleToolPostsOneCreationAndTheArrowComesBack) {
    EXPECT_EQ(arrow->LastMouseCmd(), tool) << "the rectangle's command is the arrow's last tool";
    // Chosen without an item and without a value, which stands for the plain rectangle. The
    // variant in the posted properties is checked against that below.
    tool->Perform(nullptr, nullptr, 0, 0);
    ASSERT_EQ(CMouseCommand::Current(), tool);
    Post(kWMMouseMove, 60, 40);
    Post(kWMMouseMove, 120, 80);
    Post(kWMLButtonUp, 120, 80);
    EXPECT_EQ(Down(tool, 20, 30), 1);
    const std::vector<TMsgQueueElement*> posted = Posted();
    ASSERT_EQ(posted.size(), 2u) << "the creation and its selection";
    EXPECT_EQ(posted[0]->message->MessageTag(), kMsgCreateElement);
    TValue* data = posted[0]->message->LookupParameter(kParamCreateData);
    ASSERT_NE(data, nullptr);
    TRect rect;
    std::memcpy(&rect, reinterpret_cast<const void*>(data->payload), sizeof rect);
    // From the press at (20, 30) to the release at (120, 80); the move to (60, 40) in between
    // leaves no trace in the result.
    EXPECT_EQ(rect, TRect(F(20), F(30), F(120), F(80)));
    data->Release();
    TValue* parameters = posted[0]->message->LookupParameter(kParamCreateProperties);
    ASSERT_NE(parameters, nullptr);
    TValue* variant = static_cast<TRecord*>(parameters)->LookupElement(kElemCreateVariant);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->GetTag(), kCreateVariantPlain) << "the plain tool";
    variant->Release();
    parameters->Release();
    EXPECT_EQ(CMouseCommand::Current(), arrow) << "a posted creation ends the tool";
    EXPECT_EQ(log.alive, 0);
}

// Over the drawing the chosen tool, which has no cursor of its own, shows the cursor for
// drawing out (not whatever the pointer showed before); the arrow leaves it to the view.
TEST_F(ToolCommandTest, TheChosenToolShowsTheCursorForDrawingOut) {
    TEnglishProgramResources resources;
    // The cursor tables are kept beyond a single desktop, so those left by an earlier test are
    // dropped before this desktop builds its own.
    CView::ReleaseCursorLookupTables(nullptr);
    // The cursor tables built for this desktop go with it, also when an assertion ends the test.
    struct TReleaseCursorTables {
        ~TReleaseCursorTables() { CView::ReleaseCursorLookupTables(nullptr); }
    } releaseTables;
    TempRef<CDesktop> desktop(new CDesktop);
    tool->Perform(nullptr, nullptr, 0, 0);
    ASSERT_EQ(CMouseCommand::Current(), tool);
    // Puts the standard cursor up first, so that the number read afterwards must come from
    // HookCursor.
    desktop->SetStdCursor();
    EXPECT_EQ(tool->HookCursor(host->window, TPoint(F(40), F(40)), 0), kToolCursorShown);
    const int16_t shown = desktop->CursorNumber();
    EXPECT_GT(shown, 1) << "a picture of the program's";
    // Sets the creation cursor directly through the view and compares the numbers. This way the
    // test does not depend on which number the cursor has.
    ASSERT_TRUE(view->LookupCursor(kCursorCreate));
    EXPECT_EQ(desktop->CursorNumber(), shown) << "the cursor for drawing out";
    arrow->SwitchOn(0);
    desktop->SetStdCursor();
    arrow->HandleCursor(host->window, F(40), F(40), 0, nullptr);
    EXPECT_EQ(desktop->CursorNumber(), 0) << "empty space under the arrow";
}

// A line between the drag's ends, kept to the constraint's steps with the constrain key: a
// drag nearly along an axis ends on it.
class LineToolCommand : public ToolCommandTest {
protected:
    // Both points hold whole units here, not fixed-point values: they go to Post as they are and
    // are converted by F only for the comparison at the end. The press is at (20, 30) in each
    // case.
    void DragLine(bool constrain, const TPoint& to, const TPoint& want) {
        // Loads the tool for the class before the command is made; a command whose class has no
        // tool beeps and creates nothing, as another test shows.
        ASSERT_NE(module->LookupTool(kCLineDToolClassTag, true), nullptr);
        TempRef<CToolCommand> line(
            new CToolCommand(0, nullptr, nullptr, nullptr, 0x7E57A0E7, 0, kCLineDToolClassTag));
        const std::vector<uint8_t> table = ConstrainAlways();
        app->Modifications()->Clear();
        if (constrain) {
            ASSERT_TRUE(app->Modifications()->AddResource(table.data(), table.size()));
        }
        line->Perform(nullptr, nullptr, 0, 0);
        Post(kWMMouseMove, to.x, to.y);
        Post(kWMLButtonUp, to.x, to.y);
        EXPECT_EQ(Down(line.Get(), 20, 30), 1);
        // Cleared as soon as the gesture is over, so the constraint has no say in running the
        // creation.
        app->Modifications()->Clear();
        const std::vector<TMsgQueueElement*> posted = Posted();
        ASSERT_EQ(posted.size(), 2u) << "the creation and its selection";
        TMessage* create = posted[0]->message;
        // A rectangle sends its geometry as creation data, a line does not. The ends are therefore
        // checked on the finished object after the message has been run.
        EXPECT_EQ(create->LookupParameter(kParamCreateData), nullptr) << "no initial value";
        TValue empty;
        // The place for the answer has to be in the message before the drawing runs it.
        create->AddElement(kElemResult, &empty, true);
        EXPECT_EQ(contents->Message(create), 0);
        ASSERT_EQ(contents->Count(), 1);
        EXPECT_EQ(contents->GetPrimitiveToolClass(1),
                  module->LookupTool(kCLineDToolClassTag, false));
        const TValue start = Get(1, kPropLineStart);
        const TValue end = Get(1, kPropLineEnd);
        TPoint a, b;
        std::memcpy(&a, reinterpret_cast<const void*>(start.payload), sizeof a);
        std::memcpy(&b, reinterpret_cast<const void*>(end.payload), sizeof b);
        EXPECT_EQ(a, TPoint(F(20), F(30)));
        EXPECT_EQ(b, TPoint(F(want.x), F(want.y)));
        EXPECT_EQ(CMouseCommand::Current(), arrow) << "a posted creation ends the tool";
    }
};

TEST_F(LineToolCommand, ADragMakesALineBetweenItsEnds) {
    DragLine(false, TPoint(120, 70), TPoint(120, 70));
}

TEST_F(LineToolCommand, TheConstrainKeyKeepsANearlyLevelLineLevel) {
    // 100 across and 4 down is a slope of little more than 2 degrees, so the nearest step is the
    // horizontal and the end comes to lie at y = 30, the height of the press.
    DragLine(true, TPoint(120, 34), TPoint(120, 30));
}

// A drag makes a frame of the dragged width, a click one that grows with its text from the
// point, its first baseline there; either is made at once, not posted.
class TextToolCommand : public ToolCommandTest {
protected:
    // One helper for both gestures, as they differ in a few places: whether there is a move, where
    // the button goes up, whether the frame's width is fixed, and which property holds the point
    // that was pressed.
    void MakeFrame(bool dragged) {
        ASSERT_NE(module->LookupTool(kCTextDToolClassTag, true), nullptr);
        TempRef<CToolCommand> text(
            new CToolCommand(0, nullptr, nullptr, nullptr, 0x7E57A0F7, 0, kCTextDToolClassTag));
        text->Perform(nullptr, nullptr, 0, 0);
        if (dragged) Post(kWMMouseMove, 120, 80);
        // For a click the release comes at the press itself, (20, 30), with no move before it.
        Post(kWMLButtonUp, dragged ? 120 : 20, dragged ? 80 : 30);
        EXPECT_EQ(Down(text.Get(), 20, 30), 1);
        // Unlike the shapes, the frame must exist when the call returns, since typing into it
        // starts at once. That is why the object can be counted here without running any message.
        EXPECT_TRUE(Posted().empty()) << "sent to the drawing, not posted";
        ASSERT_EQ(contents->Count(), 1);
        ASSERT_EQ(contents->GetPrimitiveToolClass(1),
                  module->LookupTool(kCTextDToolClassTag, false));
        EXPECT_EQ((Header(1).flags & kTextFrameFixed) != 0, dragged);
        // After a drag the press is the corner of the text, after a click it is the start of the
        // first baseline. Both must come out as (20, 30), but each in its own property.
        const TValue origin = Get(1, dragged ? kPropTextOrigin : kPropBaselineOrigin);
        TPoint p;
        std::memcpy(&p, reinterpret_cast<const void*>(origin.payload), sizeof p);
        EXPECT_EQ(p, TPoint(F(20), F(30)));
        // The text rectangle is read straight from the object's record at its offset.
        std::vector<uint8_t> record(kTextFrameRecordBytes);
        contents->GetObjectData(1, record.data(), kTextFrameRecordBytes, nullptr);
        TRect r;
        std::memcpy(&r, record.data() + kTextFrameTextRectOffset, sizeof r);
        if (dragged) {
            EXPECT_EQ(r.right, F(120)) << "the dragged width";
        }
        // Making the frame has opened an edit session in the view. It is closed here, so that none
        // is left for the fixture's TearDown.
        view->EndTextEdit();
        EXPECT_EQ(contents->TextEditSession(), 0);
    }
};

TEST_F(TextToolCommand, ADragMakesAFrameOfTheDraggedWidth) {
    MakeFrame(true);
}

TEST_F(TextToolCommand, AClickMakesAFrameThatGrowsFromThePoint) {
    MakeFrame(false);
}

// The command answers 1 even though nothing came of the drag: it has taken the press, and passing
// it on would let something else react to it. The tool stays chosen for another try, unlike after
// a posted creation.
TEST_F(ToolCommandTest, EscapeMidDragPostsNothingRemovesTheOverlayAndKeepsTheTool) {
    tool->Perform(nullptr, nullptr, 0, 0);
    Post(kWMMouseMove, 60, 40);
    PostMessageW(host->hwnd, kWMKeyDown, kVKEscape, At(60, 40));
    EXPECT_EQ(Down(tool, 20, 30), 1);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(log.removed, 1);
    EXPECT_EQ(log.alive, 0);
    EXPECT_EQ(CMouseCommand::Current(), tool) << "an answer without bit 0x10 keeps the tool";
    EXPECT_EQ(contents->Count(), 0);
}

// The arrow has no creation of its own. With Ctrl it lends the press to its last mouse command,
// here the rectangle made in SetUp, and stays the current command afterwards.
TEST_F(ToolCommandTest, ACtrlClickWithTheArrowCreatesOneObjectWithTheLastTool) {
    ASSERT_EQ(CMouseCommand::Current(), arrow);
    Post(kWMMouseMove, 60, 40);
    Post(kWMLButtonUp, 60, 40);
    TPoint at(F(20), F(30));
    EXPECT_EQ(arrow->HandleMouseDown(host->window, Sorvex::kMouseButtonLeft, &at, 0, kModifierCtrl,
                                     1, nullptr),
              1);
    EXPECT_EQ(Posted().size(), 2u) << "one creation with its selection";
    EXPECT_EQ(CMouseCommand::Current(), arrow) << "back to the arrow";
    // Without Ctrl the arrow keeps the click: nothing is created.
    Post(kWMLButtonUp, 20, 30);
    // Empties the queue of the first creation before the second press.
    app->MsgDispatcher()->FlushQueue();
    // The log counts on through the test, so the second press is measured against this number and
    // not against zero.
    const int32_t made = log.made;
    arrow->HandleMouseDown(host->window, Sorvex::kMouseButtonLeft, &at, 0, 0, 1, nullptr);
    EXPECT_EQ(log.made, made);
}

TEST_F(ToolCommandTest, AFailedCreationSwitchesBackThenThrowsOn) {
    // Takes out the service that SetUp has registered, so the failure comes in the middle of the
    // creation and not when the tool is chosen.
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    registry->UnregisterService(Sorvex::kViewOverlayServiceId, service);
    registry->Release();
    tool->Perform(nullptr, nullptr, 0, 0);
    Post(kWMMouseMove, 60, 40);
    Post(kWMLButtonUp, 60, 40);
    // The error reaches the caller, but only after the command has made the arrow current again.
    // If it threw first, the user would be left with a tool that fails on each click.
    EXPECT_ERROR_STATUS(Down(tool, 20, 30), kStatusMissing); // no feedback service
    EXPECT_EQ(CMouseCommand::Current(), arrow) << "the tool went back first";
    EXPECT_TRUE(Queued().empty());
}

TEST_F(ToolCommandTest, ACurveEditCommandHandsTheMouseDownToTheDrawingViewWithItsTag) {
    // The tag lies in the range of the curve-edit commands, which the drawing view recognises. The
    // command itself creates nothing and passes the press to the view under it together with this
    // tag.
    TempRef<CCurveEditCommand> curve(
        new CCurveEditCommand(0, nullptr, nullptr, kCurveEditTagFirst + 0x20, 0));
    TPoint at(F(20), F(30));
    EXPECT_EQ(curve->HandleMouseDown(host->window, Sorvex::kMouseButtonLeft, &at, 0, 0, 1, nullptr),
              1)
        << "the drawing view takes the curve-edit tag";
    // Same command class with a tag from outside that range: the view turns the press down, and
    // the 0 tells the caller that it is still free for others.
    TempRef<CCurveEditCommand> other(new CCurveEditCommand(0, nullptr, nullptr, 0x7E57A0E7, 0));
    EXPECT_EQ(other->HandleMouseDown(host->window, Sorvex::kMouseButtonLeft, &at, 0, 0, 1, nullptr),
              0)
        << "no view takes another tag";
    EXPECT_EQ(log.made, 0) << "nothing is created";
}

// With a button other than the left one the press is treated as the arrow's. No overlay is made,
// and the arrow is current afterwards without the tool having drawn anything.
TEST_F(ToolCommandTest, AnotherButtonActsAsTheArrowAndSwitchesBack) {
    tool->Perform(nullptr, nullptr, 0, 0);
    EXPECT_EQ(Down(tool, 20, 30, Sorvex::kMouseButtonRight), 1);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(log.made, 0) << "no creation";
    EXPECT_EQ(CMouseCommand::Current(), arrow);
}

TEST_F(ToolCommandTest, WithoutAToolForItsClassTheCommandBeepsAndDoesNothing) {
    // The last argument is a class for which no tool exists.
    TempRef<CToolCommand> none(
        new CToolCommand(0, nullptr, nullptr, nullptr, 0x7E57A0D7, 0, 0x7E57A042));
    // The count runs on for the whole program, so only the difference is meaningful.
    const uint32_t beeps = HostBeepCount();
    // Answers 1 as if it had worked: the press has been dealt with by the beep and must not go on
    // to the drawing.
    EXPECT_EQ(Down(none.Get(), 20, 30), 1);
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(log.made, 0);
}

// The items of a tool's list are its variants (the rectangle's are its frame kinds, marked by
// the kind it makes: the polygon's command stands for a tool whose items are plain variants).
TEST_F(ToolCommandTest, AChosenItemBecomesCurrentAndMarkedAndTheCommandResetsToTheFirst) {
    TempRef<CToolCommand> held(
        new CToolCommand(0, nullptr, nullptr, nullptr, 0x7E57A0E7, 0, kCPolyDToolClassTag));
    // Hides the fixture's rectangle command of the same name for the rest of this test.
    CToolCommand* tool = held.Get();
    // Asks as a menu does: the item goes in, and GetInfo sets bits in the word that state points
    // at. Bit 0 is the check mark.
    auto marked = [&](int16_t item) {
        uint16_t state = 0;
        CCommand::TCommandInfo info;
        info.item = item;
        info.state = &state;
        tool->GetInfo(nullptr, &info);
        return (state & 1) != 0;
    };
    EXPECT_TRUE(marked(1)) << "not current: the first item";
    tool->Perform(nullptr, nullptr, 3, 0);
    EXPECT_EQ(tool->CurrentItem(), 3);
    EXPECT_EQ(CMouseCommand::Current(), tool);
    EXPECT_TRUE(marked(3));
    EXPECT_FALSE(marked(1));
    tool->Perform(nullptr, nullptr, 2, 0);
    EXPECT_EQ(CMouseCommand::Current(), tool) << "another item keeps the tool";
    EXPECT_EQ(tool->CurrentItem(), 2);
    arrow->SwitchOn(0);
    // Item 0 means that no particular entry was chosen. Since the arrow was switched on just
    // before, the tool is not current, and so it goes back from item 2 to item 1.
    tool->Perform(nullptr, nullptr, 0, 0);
    EXPECT_EQ(tool->CurrentItem(), 1) << "chosen while not current: back to the first item";
    TValue tag;
    EXPECT_EQ(tool->GetProperty(kParamToolClassTag, &tag, nullptr, false), 0);
    EXPECT_EQ(tag.GetTag(), kCPolyDToolClassTag);
}

// Draw > Chart Frame and its neighbours: the rectangle's command with a component class as its
// value drags out rectangles whose creation names that class, so that each shows a new
// component of it; only that entry is marked, choosing another kind keeps the tool, and
// Draw > Rectangle (no value) makes plain rectangles again.
TEST_F(ToolCommandTest, AFrameKindChosenByItsValueGoesIntoEachCreation) {
    constexpr uint32_t kChart = 0x016A8842, kSheet = 0x01645042;
    const TValue chart(kTypeTag, kChart), sheet(kTypeTag, kSheet);
    // Here the entry is known by its value and not by its item number; a null value stands for the
    // plain rectangle.
    auto marked = [&](const TValue* entry) {
        uint16_t state = 0;
        CCommand::TCommandInfo info;
        info.parameter = entry;
        info.state = &state;
        tool->GetInfo(nullptr, &info);
        return (state & 1) != 0;
    };
    // The kind the creation of one drag names.
    auto created = [&]() -> uint32_t {
        Post(kWMMouseMove, 60, 40);
        Post(kWMMouseMove, 120, 80);
        Post(kWMLButtonUp, 120, 80);
        EXPECT_EQ(Down(tool, 20, 30), 1);
        // The latest creation posted: earlier drags' messages stay queued.
        TMessage* last = nullptr;
        for (TMsgQueueElement* e : Posted())
            if (e->message->MessageTag() == kMsgCreateElement) last = e->message;
        if (!last) return 0;
        // Takes over the reference that LookupParameter gives out and releases it on each way out
        // of the function. A missing value makes the answer 0, which equals none of the expected
        // kinds.
        TempRef<TValue> parameters(last->LookupParameter(kParamCreateProperties));
        if (!parameters) return 0;
        TempRef<TValue> variant(
            static_cast<TRecord*>(parameters.Get())->LookupElement(kElemCreateVariant));
        return variant ? variant->GetTag() : 0;
    };
    tool->Perform(nullptr, &chart, 0, 0);
    ASSERT_EQ(CMouseCommand::Current(), tool);
    EXPECT_EQ(tool->FrameKind(), kChart);
    EXPECT_TRUE(marked(&chart));
    EXPECT_FALSE(marked(&sheet));
    EXPECT_FALSE(marked(nullptr)) << "nor the plain rectangle";
    // Chosen while the tool is still current with another kind. The tool must neither be switched
    // off by this nor keep the mark on the chart entry.
    tool->Perform(nullptr, &sheet, 0, 0);
    EXPECT_EQ(CMouseCommand::Current(), tool) << "another kind keeps the tool";
    EXPECT_TRUE(marked(&sheet));
    EXPECT_EQ(created(), kSheet);
    // No value clears the kind: FrameKind answers 0, and the creation goes back to naming the
    // plain variant.
    tool->Perform(nullptr, nullptr, 0, 0);
    EXPECT_EQ(tool->FrameKind(), 0u);
    EXPECT_EQ(created(), kCreateVariantPlain) << "Draw > Rectangle: plain again";
}

// The rectangle tool's frame kinds are its list of values: the keyboard shortcuts window gives
// each a row below the tool (named as the Draw menu names it), a shortcut of a row makes that
// kind of frame, and its entry of the tool's list is marked while the tool makes that kind.
TEST_F(ToolCommandTest, TheFrameKindsAreTheRectangleToolsValuesEachWithItsShortcutRow) {
    // The name of a row's variant, as the shortcut editor's list asks it.
    constexpr uint32_t kVariantName = 0x7D01A;
    TEnglishProgramResources english;
    TempRef<CToolCommand> rect(
        new CToolCommand(0, nullptr, nullptr, nullptr, kRectToolCommand, 0, kCRectDToolClassTag));
    const struct {
        const char16_t* name;
        uint32_t kind;
    } kinds[] = {{u"Drawing Frame", 0x014E6842},
                 {u"Spreadsheet Frame", 0x01645042},
                 {u"Chart Frame", 0x016A8842},
                 {u"Button Frame", 0x01D4D042},
                 {u"Sound Frame", 0x01D7F842}};
    // The wrapper shows the command as the shortcut editor sees it: a row with as many variants as
    // the tool has frame kinds.
    TempRef<CCommandWrapper> row(new CCommandWrapper(rect.Get(), nullptr, 0));
    ASSERT_EQ(row->VariantCount(), static_cast<int32_t>(std::size(kinds)));
    for (size_t i = 0; i < std::size(kinds); ++i) {
        // Variants are numbered from 1, the table above from 0.
        const int32_t n = static_cast<int32_t>(i) + 1;
        SCOPED_TRACE(n);
        TValue name;
        const TValue at(kTypeIndex, static_cast<uintptr_t>(n));
        ASSERT_EQ(row->GetProperty(kVariantName, &name, &at, false), 0);
        TempRef<CStr> text(name.AcquireStr());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->ToUTF16(), kinds[i].name);
        TempRef<CCommandWrapper> variant(row->NewVariantRow(n));
        ASSERT_TRUE(variant);
        EXPECT_EQ(variant->VariantParameter().Type(), kTypeTag);
        EXPECT_EQ(variant->VariantParameter().GetTag(), kinds[i].kind);
        // A shortcut of the row performs the tool with the row's value.
        rect->Perform(nullptr, &variant->VariantParameter(), variant->Variant(), 0);
        EXPECT_EQ(rect->FrameKind(), kinds[i].kind);
        uint16_t state = 0;
        CCommand::TCommandInfo info;
        info.item = static_cast<int16_t>(n);
        info.state = &state;
        rect->GetInfo(nullptr, &info);
        EXPECT_TRUE(state & 1) << "its entry of the tool's list is marked";
        // The entry after the current one, with the last wrapping round to the first: n = 2 gives
        // 3, and n = 5 gives 5 % 5 + 1 = 1.
        info.item = static_cast<int16_t>(n % std::size(kinds) + 1);
        // Set back to 0, as the mark from the query before is still in it.
        state = 0;
        rect->GetInfo(nullptr, &info);
        EXPECT_FALSE(state & 1) << "another kind's is not";
    }
    // The tool's pop-up list chooses by item alone.
    rect->Perform(nullptr, nullptr, 3, 0);
    EXPECT_EQ(rect->FrameKind(), kinds[2].kind);
    // The command is still current and is about to be released by its TempRef, so the arrow takes
    // its place first.
    arrow->SwitchOn(0);
}

// The selection keeps its coordinate commands in a list linked through the commands themselves,
// the newest at the head. The test goes through adding, adding twice, removing from the middle,
// and the end of either side while the other still lives.
TEST(DrawSelectionCoordCommands, TheChainIsKeptAsCommandsComeAndGo) {
    // Commands on no target: the chain alone is under test.
    TempRef<CDCoordCommand> a(new CDCoordCommand(nullptr, 0));
    TempRef<CDCoordCommand> b(new CDCoordCommand(nullptr, 0));
    TempRef<CDCoordCommand> c(new CDCoordCommand(nullptr, 0));
    {
        // In a block of its own, so that the selection ends while a is still there.
        CDrawSelection selection(nullptr, nullptr);
        for (CDCoordCommand* each : {a.Get(), b.Get(), c.Get()})
            selection.RegisterCoordCommand(each, true);
        // Registering a command again must change nothing. If a were put at the head a second
        // time, its link would be overwritten and the list would run in a circle.
        selection.RegisterCoordCommand(a.Get(), true); // once only
        EXPECT_EQ(selection.CoordCommand(), c.Get());
        EXPECT_EQ(c->Next(), b.Get());
        EXPECT_EQ(b->Next(), a.Get());
        EXPECT_EQ(a->Next(), nullptr);
        // Takes b out from between c and a, so c must now point to a, and b must forget its
        // selection.
        selection.RegisterCoordCommand(b.Get(), false);
        EXPECT_EQ(c->Next(), a.Get()) << "the middle one unhooked";
        EXPECT_EQ(b->Selection(), nullptr);
        // Drops the last reference to c while it is the head of the list. The command's end has to
        // move the head on to a, or the selection would keep a pointer to a deleted object.
        c.Clear(); // the command unties itself as it goes
        EXPECT_EQ(selection.CoordCommand(), a.Get());
        EXPECT_EQ(a->Selection(), &selection);
    }
    EXPECT_EQ(a->Selection(), nullptr) << "the selection untied what was left as it went";
    EXPECT_EQ(a->Next(), nullptr);
}

// Growing a rectangle by its handles through the tool's own tracking: the outline and label
// follow the handle, and the scale it answers holds the old and the new sizes.
class MouseGrow : public MouseCreate {
protected:
    // Calls the tool's tracking directly, with the object's record on loan. The old and the new
    // size come back in scale; the object itself is not changed, so a test can grow the same
    // object from the same start several times.
    int32_t Grow(int32_t index, int16_t handle, const TPoint& from, TRect* scale) {
        THandle record;
        uint32_t size = 0;
        contents->GetObjectData(index, &record, &size, false);
        int32_t answer = 0;
        TMessage* message = nullptr;
        try {
            answer = rectTool->MouseGrower(contents, index, nullptr, focus, &record, size,
                                           THitData::OfHandle(index, handle), from, 0, 0, scale,
                                           kTrackLeftButton, &message);
        } catch (...) {
            // The tool throws when a service is missing. The record is given back on this path
            // too, before the error goes on, so the drawing is not left with a record that counts
            // as in use.
            contents->ReleaseObjectData(index, &record, false);
            throw;
        }
        contents->ReleaseObjectData(index, &record, false);
        EXPECT_EQ(message, nullptr) << "a rectangle gives no message of its own";
        return answer;
    }
};

// One object serves for all three handles, as no case changes it. Each case checks what was shown
// on the overlay and what was answered to the caller.
TEST_F(MouseGrow, TheOutlineAndLabelFollowTheHandleAndTheScaleIsAnswered) {
    UseOverlayService();
    const int32_t uses = FocusUses();
    const TRect box(F(10), F(10), F(40), F(30));
    const int32_t a = Make(rectTool, &box);
    // In scale the first two numbers are the old width and height and the last two the new ones. A
    // corner handle changes both, a handle in the middle of a side changes one and leaves the
    // other equal.
    struct TCase {
        int16_t handle;
        TPoint from, to;
        TRect outline, scale;
        const char16_t* label;
    };
    // In the second case the left side goes from 10 to 70 and passes the right side at 40: the new
    // width is 40 - 70 = -30, the sign telling that it was turned over. Outline and label show it
    // upright, from 40 to 70 and 30 wide. The pointer's way down from 20 to 45 has no effect.
    const TCase cases[] = {
        // Right-bottom corner out by (20, 20): both sizes in the label.
        {3,
         {F(40), F(30)},
         {F(60), F(50)},
         {F(10), F(10), F(60), F(50)},
         {F(30), F(20), F(50), F(40)},
         u"50 pt ; 40 pt"},
        // Left-middle past the right edge: along x only, the width turned over.
        {4,
         {F(10), F(20)},
         {F(70), F(45)},
         {F(40), F(10), F(70), F(30)},
         {F(30), F(20), F(-30), F(20)},
         u"30 pt"},
        // Bottom-middle: along y only, the height alone in the label.
        {7,
         {F(25), F(30)},
         {F(90), F(35)},
         {F(10), F(10), F(40), F(35)},
         {F(30), F(20), F(30), F(25)},
         u"25 pt"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.handle);
        // A fresh log for each case, so that one overlay made means one for this case and not the
        // sum so far.
        log = TOverlayLog();
        const auto x = static_cast<int32_t>(c.to.x >> 16), y = static_cast<int32_t>(c.to.y >> 16);
        Post(kWMMouseMove, x, y);
        Post(kWMLButtonUp, x, y);
        TRect scale;
        EXPECT_EQ(Grow(a, c.handle, c.from, &scale), 1);
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(log.shape, c.outline);
        EXPECT_EQ(log.label, c.label);
        EXPECT_EQ(log.made, 1);
        EXPECT_EQ(log.alive, 0) << "the overlay went at the release";
        host->Drain();
    }
    EXPECT_EQ(FocusUses(), uses) << "the outline let the focus go";
    // The tracking answers the sizes and leaves it to its caller to change the object. This is
    // also what lets the cases above share the box.
    EXPECT_EQ(DefRect(a), box) << "the caller applies the scale";
    EXPECT_TRUE(Queued().empty());
}

TEST_F(MouseGrow, EscapeAnswersNothingAndWithoutTheServiceTheGrowFails) {
    const TRect box(F(10), F(10), F(40), F(30));
    const int32_t a = Make(rectTool, &box);
    // Four numbers that no growing of this box would give, so an output written in spite of the
    // cancellation would be noticed.
    TRect scale(1, 2, 3, 4);
    // No gesture is queued for this call: it has to fail without waiting for the mouse, and before
    // an overlay is made.
    EXPECT_ERROR_STATUS(Grow(a, 3, TPoint(F(40), F(30)), &scale), kStatusMissing);
    EXPECT_EQ(log.made, 0);
    UseOverlayService();
    Post(kWMMouseMove, 60, 50);
    PostMessageW(host->hwnd, kWMKeyDown, kVKEscape, At(60, 50));
    EXPECT_EQ(Grow(a, 3, TPoint(F(40), F(30)), &scale), 0);
    EXPECT_EQ(scale, TRect(1, 2, 3, 4)) << "no scale after a cancellation";
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(log.alive, 0);
    EXPECT_EQ(DefRect(a), box);
    host->Drain();
}

// Follows the registration of one command through its life. Choosing the tool registers the hook,
// switching to the arrow leaves it registered but passive, and it goes when it is asked for while
// passive.
TEST_F(ToolCommandTest, ChosenItStaysAMouseHookThatCreatesOnceOnACtrlMouseDown) {
    tool->Perform(nullptr, nullptr, 0, 0);
    ASSERT_EQ(hooks->added.size(), 1u);
    EXPECT_EQ(hooks->added[0], std::make_pair(int16_t{80}, int16_t{90})) << "document windows";
    EXPECT_EQ(tool->HookId(), 7);
    EXPECT_FALSE(tool->Passive());
    // Asked for while the tool is current, the hook is refused with 0. The same call answers 1 at
    // the end of the test, when the tool is passive.
    EXPECT_EQ(tool->UnregisterHook(), 0) << "a current tool keeps its hook";
    // The arrow chosen: the hook stays, passive.
    arrow->SwitchOn(0);
    EXPECT_TRUE(tool->Passive());
    EXPECT_EQ(tool->HookId(), 7);
    // The object handed over at the registration is asked for its events, as the hook service
    // would do. This counts a reference, which is released further down.
    auto* events = static_cast<Sorvex::IMouseEvents*>(
        hooks->offered->AcquireInterface(Sorvex::IID_IMouseEvents));
    ASSERT_NE(events, nullptr);
    // While passive the command has no say about the cursor and leaves the choice to the others.
    EXPECT_EQ(events->SetCursor(host->window, TPoint(F(20), F(30)), 0), Sorvex::kCursorUndecided);
    // Without Ctrl the passive hook passes the mouse-down on.
    EXPECT_EQ(events->MouseDown(host->window, Sorvex::kMouseButtonLeft, 1, TPoint(F(20), F(30)), 0,
                                0, nullptr),
              0);
    EXPECT_TRUE(Queued().empty());
    // With Ctrl it creates one object and the arrow comes back.
    Post(kWMMouseMove, 60, 40);
    Post(kWMLButtonUp, 60, 40);
    EXPECT_EQ(events->MouseDown(host->window, Sorvex::kMouseButtonLeft, 1, TPoint(F(20), F(30)), 0,
                                kModifierCtrl, nullptr),
              1);
    EXPECT_EQ(Posted().size(), 2u) << "one creation with its selection";
    EXPECT_EQ(CMouseCommand::Current(), arrow);
    EXPECT_TRUE(tool->Passive());
    // Neither the way back to the arrow nor the single use through the hook has registered it
    // again.
    EXPECT_EQ(hooks->added.size(), 1u) << "registered once for its life";
    events->Release();
    // Passive, it gives its registration up when asked.
    EXPECT_EQ(tool->UnregisterHook(), 1);
    EXPECT_EQ(hooks->removed, std::vector<int32_t>{7});
    EXPECT_EQ(tool->HookId(), 0);
    EXPECT_FALSE(tool->Passive());
}

// A Ctrl click on an object of the drawing, where Ctrl extends a click on an object, is the
// view's: neither the arrow's last tool nor a passive tool's hook takes it, and the object is
// added to the selection (a second one takes it out). On empty space the tool still draws.
TEST_F(ToolCommandTest, ACtrlClickOnAnObjectExtendsTheSelectionInsteadOfDrawing) {
    // With Ctrl a click on an object now means that the selection is extended. This is what makes
    // the press the view's business; without a meaning of this kind Ctrl would go to the tool.
    const std::vector<uint8_t> table =
        OneMeaning(kModKeyObjectClick, kModifierCtrl, kModMeaningExtend);
    ASSERT_TRUE(app->Modifications()->AddResource(table.data(), table.size()));
    // The selection is kept in a context target, which the fixture's view does not have by itself.
    // It is made here and taken apart again at the end of the test.
    auto* target = new CContextTarget;
    view->target = target;
    CDrawSelection* selection = contents->GetOrCreateSelection(view);
    ASSERT_NE(selection, nullptr);
    const int16_t red = FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    // Two filled squares with a gap between them. (30, 40) lies inside the first one, while (80,
    // 150) and (80, 120) lie outside both.
    const TRect aBox(F(20), F(30), F(60), F(70)), bBox(F(100), F(30), F(140), F(70));
    const int32_t a = Make(rectTool, &aBox, red);
    const int32_t b = Make(rectTool, &bBox, red);
    selection->AddToSelection(b);
    // Counts over the whole queue, which this test does not flush. The counts are therefore totals
    // since the start: 0, again 0, then 1.
    auto creations = [this] {
        int32_t n = 0;
        for (TMsgQueueElement* e : Posted())
            if (e->message->MessageTag() == kMsgCreateElement) ++n;
        return n;
    };

    // The view keeps the Ctrl click over an object, not over empty space nor without a meaning.
    EXPECT_TRUE(arrow->ViewClaimsCtrl(host->window, TPoint(F(30), F(40)), kModifierCtrl));
    EXPECT_FALSE(arrow->ViewClaimsCtrl(host->window, TPoint(F(80), F(150)), kModifierCtrl));
    EXPECT_FALSE(arrow->ViewClaimsCtrl(host->window, TPoint(F(30), F(40)), 0x01));

    // The arrow's Ctrl click.
    Post(kWMLButtonUp, 30, 40);
    TPoint at(F(30), F(40));
    EXPECT_EQ(arrow->HandleMouseDown(host->window, Sorvex::kMouseButtonLeft, &at, 0, kModifierCtrl,
                                     1, nullptr),
              1);
    EXPECT_EQ(creations(), 0) << "nothing drawn";
    EXPECT_EQ(CMouseCommand::Current(), arrow);
    // In the order of selecting: b was chosen before the click, and a was added behind it.
    EXPECT_EQ(selection->Selected(), (std::vector<int32_t>{b, a})) << "a added";
    host->Drain();

    // A chosen tool's passive hook passes it on as well; the view takes the object out again.
    tool->Perform(nullptr, nullptr, 0, 0);
    arrow->SwitchOn(0);
    ASSERT_TRUE(tool->Passive());
    // After the tool has been chosen and left again its hook is still registered, and this is how
    // the test reaches it.
    auto* events = static_cast<Sorvex::IMouseEvents*>(
        hooks->offered->AcquireInterface(Sorvex::IID_IMouseEvents));
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->MouseDown(host->window, Sorvex::kMouseButtonLeft, 1, TPoint(F(30), F(40)), 0,
                                kModifierCtrl, nullptr),
              0);
    // Posted after the hook has turned the press down, for the arrow's click that follows. In the
    // program the same press would go from the hook to the arrow; here the test makes both calls.
    Post(kWMLButtonUp, 30, 40);
    at = TPoint(F(30), F(40));
    arrow->HandleMouseDown(host->window, Sorvex::kMouseButtonLeft, &at, 0, kModifierCtrl, 1,
                           nullptr);
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{b}) << "a taken out";
    EXPECT_EQ(creations(), 0);
    host->Drain();

    // On empty space the hook draws once with its tool.
    Post(kWMMouseMove, 120, 150);
    Post(kWMLButtonUp, 120, 150);
    EXPECT_EQ(events->MouseDown(host->window, Sorvex::kMouseButtonLeft, 1, TPoint(F(80), F(120)), 0,
                                kModifierCtrl, nullptr),
              1);
    EXPECT_EQ(creations(), 1) << "one creation";
    events->Release();
    // The selection is emptied and the target cleared while both are intact; then the view forgets
    // the target, and last the test drops its reference.
    selection->DeSelect(0);
    target->MakeEmpty();
    view->target = nullptr;
    target->Release();
}

// A tool used once by a Ctrl mouse-down gives the arrow back even when it draws nothing (the
// drag given up with Escape): a chosen tool's answer would keep it, unseen, for the next click.
TEST_F(ToolCommandTest, ACtrlMouseDownThatDrawsNothingStillGivesTheArrowBack) {
    tool->Perform(nullptr, nullptr, 0, 0);
    arrow->SwitchOn(0);
    auto* events = static_cast<Sorvex::IMouseEvents*>(
        hooks->offered->AcquireInterface(Sorvex::IID_IMouseEvents));
    ASSERT_NE(events, nullptr);
    Post(kWMMouseMove, 60, 40);
    PostMessageW(host->hwnd, kWMKeyDown, kVKEscape, At(60, 40));
    // Answered with 1 although nothing was drawn, since the hook has used up the press with its
    // drag.
    EXPECT_EQ(events->MouseDown(host->window, Sorvex::kMouseButtonLeft, 1, TPoint(F(20), F(30)), 0,
                                kModifierCtrl, nullptr),
              1);
    EXPECT_TRUE(Queued().empty()) << "nothing drawn";
    EXPECT_EQ(CMouseCommand::Current(), arrow);
    // After a single use the tool is passive again. Were it current, the next plain click would
    // start a rectangle.
    EXPECT_TRUE(tool->Passive());
    events->Release();
}

TEST_F(ToolCommandTest, WithoutTheMouseHookServiceChoosingTheToolFails) {
    // Takes the service out again after SetUp has put it in, so that the first choice of the tool
    // finds nothing to register with.
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    registry->UnregisterService(Sorvex::kMouseHookServiceId, hooks);
    registry->Release();
    EXPECT_ERROR_STATUS(tool->Perform(nullptr, nullptr, 0, 0), kStatusMissing);
    // A failed registration must not leave an id behind, which would later be handed to
    // RemoveMouseHook.
    EXPECT_EQ(tool->HookId(), 0);
}

TEST_F(ToolCommandTest, ItsPopUpMenuIsAMenuOfKindFiveAndChoosingFromItKeepsTheTool) {
    TValue out;
    // No menu service: no menu.
    EXPECT_ERROR_STATUS(tool->GetProperty(kPropCommandMenu, &out, nullptr, false), kStatusMissing);
    // Lives on the stack, so it has to be unregistered before the test ends.
    TMenuService menus;
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    registry->RegisterService(kMenuServiceId, &menus);
    tool->Perform(nullptr, nullptr, 0, 0);
    ASSERT_EQ(CMouseCommand::Current(), tool);
    EXPECT_EQ(tool->GetProperty(kPropCommandMenu, &out, nullptr, false), 0);
    EXPECT_EQ(menus.kinds, std::vector<int32_t>{kMenuKindToolPopUp});
    // Compared as interface pointers: the value has to give out the very menu the service made.
    // The request counts a reference, which is released two lines below.
    IVLUnknown* shown = out.AcquireInterface(Sorvex::IID_ISorvexMenu);
    EXPECT_EQ(shown, static_cast<Sorvex::ISorvexMenu*>(&menus.menu)) << "the menu is answered";
    if (shown) shown->Release();
    // The value was declared before the menu service and would be destroyed after it. Emptying it
    // here makes it let go of the menu while the service is still alive.
    out = TValue();
    // The command performed from its menu while current stays the tool.
    tool->Perform(nullptr, nullptr, 0, 0);
    EXPECT_EQ(CMouseCommand::Current(), tool);
    registry->UnregisterService(kMenuServiceId, &menus);
    registry->Release();
}

// The same kind of hook as the drawing tools use, for the same window range, but with another end:
// when the arrow is chosen it is removed and does not stay on as a passive hook.
TEST_F(ToolCommandTest, ACurveEditCommandIsAMouseHookWhileChosen) {
    TempRef<CCurveEditCommand> curve(
        new CCurveEditCommand(0, nullptr, nullptr, kCurveEditTagFirst + 0x20, 0));
    curve->Perform(nullptr, nullptr, 0, 0);
    ASSERT_EQ(CMouseCommand::Current(), curve.Get());
    ASSERT_EQ(hooks->added.size(), 1u);
    EXPECT_EQ(hooks->added[0], std::make_pair(int16_t{80}, int16_t{90}));
    EXPECT_EQ(curve->HookId(), 7);
    auto* events = static_cast<Sorvex::IMouseEvents*>(
        hooks->offered->AcquireInterface(Sorvex::IID_IMouseEvents));
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->MouseDown(host->window, Sorvex::kMouseButtonLeft, 1, TPoint(F(20), F(30)), 0,
                                0, nullptr),
              1)
        << "the drawing view takes the curve-edit tag";
    events->Release();
    arrow->SwitchOn(0);
    EXPECT_EQ(hooks->removed, std::vector<int32_t>{7}) << "left, it gives the hook up";
    EXPECT_EQ(curve->HookId(), 0);
}

// A desktop whose front window is the test's drawing view.
class TFrontDesktop final : public IDesktopTargets {
public:
    // Names one object for each question about a window in front and none for a modal window. The
    // pointer is borrowed.
    explicit TFrontDesktop(CObject* front) : front(front) {}
    CObject* FrontWindow() override { return front; }
    CObject* ModelessFrontWindow() override { return front; }
    CObject* ModelessTargetWindow() override { return front; }
    CObject* ModalWindow() override { return nullptr; }
    CObject* FrontDocumentWindow() override { return front; }
    CObject* WindowOf(CObject*) override { return front; }
    bool IsDocumentWindow(CObject*) override { return true; }
    bool WindowMilieu(CObject*, uint32_t*) override { return false; }

private:
    CObject* front;
};

// Choosing a tool takes the coordinate palette out of a drag's display and shows the front
// window's selection in it again.
TEST_F(ToolCommandTest, ChoosingTheToolShowsTheSelectionsCoordinatesAgain) {
    // Needed so that the view's selection can be found from the front window, as it is when a
    // document is really open.
    auto* target = new CContextTarget;
    view->target = target;
    CDrawSelection* selection = contents->GetOrCreateSelection(view);
    TempRef<CDCoordCommand> command(new CDCoordCommand(selection, 0));
    selection->RegisterCoordCommand(command.Get(), true);
    // While a drag shows, the selection's own coordinates are not pushed.
    command->SetCoordState(kCoordDragState);
    const TRect box(F(10), F(20), F(40), F(60));
    selection->AddToSelection(Make(rectTool, &box));
    EXPECT_NE(command->FieldValue(kCoordLeft), F(10));
    TFrontDesktop desktop(view);
    IDesktopTargets* former = gDesktopTargets;
    // The desktop is a local object, so the global is changed for this one call and put back at
    // once.
    gDesktopTargets = &desktop;
    // Choosing the tool clears the drag bits and then has the front window's selection show its
    // coordinates: the rectangle's left side at 10 and its bottom at 60.
    tool->Perform(nullptr, nullptr, 0, 0);
    gDesktopTargets = former;
    EXPECT_EQ(CMouseCommand::Current(), tool);
    EXPECT_EQ(command->CoordState() & kCoordDragState, 0u);
    EXPECT_EQ(command->FieldValue(kCoordLeft), F(10));
    EXPECT_EQ(command->FieldValue(kCoordBottom), F(60));
    // Untied first, since the command and the selection do not end at the same time.
    selection->RegisterCoordCommand(command.Get(), false);
    target->MakeEmpty();
    view->target = nullptr;
    target->Release();
}

// A subscriber's grow outline is drawn 3 points wide; other outlines keep the thin line.
TEST(GrowFeedback, TheOutlineTakesTheLineWidthItIsGiven) {
    auto* feedback = new XGrowFeedback(nullptr, TRect(F(10), F(10), F(40), F(30)));
    EXPECT_EQ(feedback->Shape().GetStyle().LineWidth(), kFixedOne);
    feedback->SetLineWidth(F(3));
    EXPECT_EQ(feedback->Shape().GetStyle().LineWidth(), F(3));
    // Moving the outline replaces its rectangle and must not bring back the default style, or the
    // wide line would be lost at the first move of the mouse.
    feedback->SetRect(TRect(F(0), F(0), F(5), F(5)));
    EXPECT_EQ(feedback->Shape().GetStyle().LineWidth(), F(3)) << "kept as the outline moves";
    feedback->Release();
}

// A quarter arc or wedge dragged out from (100, 100) to (40, 60): from 3 o'clock anticlockwise
// to 12 about the centre (40, 100); the posted creation makes the object with that geometry.
TEST_F(MouseCreate, AnArcOrWedgeDraggedOutIsTheQuarterFromTheStartToThePointer) {
    UseOverlayService();
    // Both tools share the gesture, the outline and the angles. They differ in their tag and in
    // the place where the arc lies in the object's record.
    for (const uint32_t tag : {kCArcDToolClassTag, kCWedgeDToolClassTag}) {
        CDrawTool* tool = module->LookupTool(tag, true);
        ASSERT_NE(tool, nullptr);
        Post(kWMMouseMove, 70, 80);
        Post(kWMMouseMove, 40, 60);
        Post(kWMLButtonUp, 40, 60);
        ASSERT_EQ(tool->MouseCreate(contents, focus, nullptr, kTrackLeftButton,
                                    TPoint(F(100), F(100)), 0, false, nullptr),
                  kMouseCreatePosted);
        // The oval is built around the centre (40, 100) with half-axes of 60 and 40, the width and
        // height of the drag: 40 - 60 = -20 to 40 + 60 = 100 across, and 100 - 40 = 60 to 140
        // down. It reaches beyond the drag, which covers one quarter of it.
        EXPECT_EQ(log.shape, TRect(F(-20), F(60), F(100), F(140))) << "the oval being dragged";
        EXPECT_EQ(log.label, u"60 pt ; 40 pt");
        std::vector<TMsgQueueElement*> posted = Posted();
        ASSERT_EQ(posted.size(), 2u);
        TMessage* create = posted[0]->message;
        TValue* cls = create->LookupParameter(kParamCreateClass);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->GetTag(), tag);
        cls->Release();
        TValue empty;
        create->AddElement(kElemResult, &empty, true);
        ASSERT_EQ(contents->Message(create), 0);
        const int32_t made = contents->Count();
        EXPECT_EQ(contents->GetPrimitiveToolClass(made), tool);
        // The arc is read from the record itself while it is on loan, at the offset that belongs
        // to the tool, and copied before the record goes back.
        THandle handle;
        contents->GetObjectData(made, &handle, nullptr, false);
        const TArc arc = ArcAt(&handle, tag == kCArcDToolClassTag ? kArcOffset : kWedgeArcOffset);
        contents->ReleaseObjectData(made, &handle, false);
        EXPECT_EQ(arc.rect, TRect(F(-20), F(60), F(100), F(140)));
        // 0x4000 is a quarter turn, counted clockwise from 12 o'clock, so the arc starts at 3
        // o'clock. The minus sign in the next line turns it anticlockwise, back up to 12.
        EXPECT_EQ(arc.startAngle, 0x4000);
        EXPECT_EQ(arc.arcAngle, -0x4000);
        // Without line ends outside it the object covers just the quarter that was dragged, from
        // (40, 60) to (100, 100), and not the whole oval in its record.
        EXPECT_EQ(tool->Extend(contents, made), TRect(F(40), F(60), F(100), F(100)))
            << "the dragged rectangle";
        // The second tool starts with an empty queue, or it would find four posted messages.
        app->MsgDispatcher()->FlushQueue();
        host->Drain();
    }
}

TEST_F(MouseCreate, ARoundedRectangleDraggedOutKeepsTheRectangleAndTheDefaultCorners) {
    UseOverlayService();
    CDrawTool* tool = module->LookupTool(kCRRectDToolClassTag, true);
    Post(kWMMouseMove, 25, 20);
    Post(kWMMouseMove, 70, 50);
    Post(kWMLButtonUp, 70, 50);
    ASSERT_EQ(tool->MouseCreate(contents, focus, nullptr, kTrackLeftButton, TPoint(F(10), F(10)), 0,
                                false, nullptr),
              kMouseCreatePosted);
    EXPECT_EQ(log.shape, TRect(F(10), F(10), F(70), F(50)));
    std::vector<TMsgQueueElement*> posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    TMessage* create = posted[0]->message;
    TValue empty;
    create->AddElement(kElemResult, &empty, true);
    ASSERT_EQ(contents->Message(create), 0);
    const int32_t made = contents->Count();
    EXPECT_EQ(contents->GetPrimitiveToolClass(made), tool);
    TValue whole = Get(made, kPropObjectRect);
    TRect rect;
    std::memcpy(&rect, reinterpret_cast<const void*>(whole.payload), sizeof rect);
    EXPECT_EQ(rect, TRect(F(10), F(10), F(70), F(50)));
    // The drag tells nothing about the corners, so they come from the tool's default of 20 in both
    // directions.
    EXPECT_EQ(FixedProp(made, kPropCornerWidth), F(20));
    EXPECT_EQ(FixedProp(made, kPropCornerHeight), F(20));
}

// The end handle of a wedge dragged with the mouse: the new arc angle goes to the drawing as one
// undo step and, run there, changes the wedge; a click that does not move changes nothing.
TEST_F(MouseCreate, DraggingAnAngleHandlePostsTheNewAngleToTheDrawing) {
    UseOverlayService();
    auto* tool = static_cast<CWedgeDTool*>(module->LookupTool(kCWedgeDToolClassTag, true));
    TDrawObjHeader h{};
    h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCWedgeDToolClassTag);
    // The new object starts as a bare header that names its tool. Create then fills in the rest;
    // as it gets no initial value, the wedge has the tool's default geometry.
    std::vector<uint8_t> r(sizeof h);
    std::memcpy(r.data(), &h, sizeof h);
    const int32_t index = Append(r);
    ASSERT_EQ(tool->Create(contents, index, nullptr, nullptr), 0);
    CDrawSelection selection(contents, view);
    selection.AddToSelection(index);
    TSingleObjHitData hit;
    // The hit is put together by hand as the hit test would report it: an angle handle, and of the
    // two the one with number 1, the end of the arc.
    hit.part = kHitPartAngle;
    hit.number = 1;
    TViewHitTest test;
    // The end handle of the quarter from 12 to 3 o'clock lies right of the oval at 3 o'clock.
    test.point = TPoint(F(120), F(60));
    // Borrows the record anew for each edit, since a change that has been run may have replaced
    // it, and gives it back before any message is run.
    auto edit = [&] {
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, false);
        const int32_t answer = tool->MouseEditor(contents, &selection, index, focus, &handle, size,
                                                 hit, &test, kTrackLeftButton, 0);
        contents->ReleaseObjectData(index, &handle, false);
        return answer;
    };
    Post(kWMLButtonUp, 120, 60);
    EXPECT_EQ(edit(), 0);
    EXPECT_TRUE(Queued().empty());
    host->Drain();
    // To 6 o'clock: a half turn.
    Post(kWMMouseMove, 80, 100);
    Post(kWMMouseMove, 60, 120);
    Post(kWMLButtonUp, 60, 120);
    EXPECT_EQ(edit(), 1);
    EXPECT_EQ(log.shape, TRect(F(10), F(10), F(110), F(110)));
    const std::vector<TMsgQueueElement*> posted = Posted();
    ASSERT_EQ(posted.size(), 1u) << "the end handle changes the arc angle only";
    TMessage* change = posted[0]->message;
    EXPECT_EQ(change->MessageTag(), kMsgSetData);
    EXPECT_EQ(posted[0]->receiver, contents);
    TValue* target = change->LookupParameter(kElemTarget);
    ASSERT_NE(target, nullptr);
    // The message aims at one property of the object and not at the object as a whole, so the
    // start angle stays out of it.
    EXPECT_EQ(static_cast<TToken*>(target)->Property(), kPropArcAngle);
    target->Release();
    TValue* data = change->LookupParameter(kElemData);
    ASSERT_NE(data, nullptr);
    // The arc begins at 12 o'clock and now ends at 6: half of a full turn of 0x10000.
    EXPECT_EQ(static_cast<int32_t>(data->payload), 0x8000) << "from 12 to 6 o'clock";
    data->Release();
    // Up to here the wedge has its old angle; the new one is there after the drawing has run the
    // message.
    ASSERT_GE(contents->Message(change), 0);
    EXPECT_EQ(FixedProp(index, kPropArcAngle), 0x8000);
    app->MsgDispatcher()->FlushQueue();
    host->Drain();
}

// A box selection shows its box, half a unit in from the press and the pointer, while the mouse
// moves, and takes it away at the release.
TEST_F(MouseCreate, ABoxSelectionShowsItsBoxWhileTheMouseMoves) {
    UseOverlayService();
    // DoSelectorRectangle is not given a focus, so the view has to hand out the test's own. It is
    // taken back at the end, before the fixture removes the focus.
    view->given = focus;
    Post(kWMMouseMove, 60, 50);
    Post(kWMMouseMove, 10, 80);
    Post(kWMLButtonUp, 10, 80);
    TRect box;
    EXPECT_EQ(
        view->DoSelectorRectangle(TPoint(F(40), F(30)), 0, kMouseButtonPrimary, nullptr, &box), 1);
    host->Drain();
    // Press at (40, 30), release at (10, 80): left and right are exchanged to give 10 to 40, and
    // 30 to 80 stays. Each side is then moved by 0x8000, which is half a unit.
    const TRect expected(F(10) + 0x8000, F(30) + 0x8000, F(40) + 0x8000, F(80) + 0x8000);
    EXPECT_EQ(box, expected) << "normalised";
    EXPECT_EQ(log.made, 1);
    EXPECT_GE(log.refreshes, 1);
    EXPECT_EQ(log.shape, expected);
    EXPECT_EQ(log.removed, 1);
    EXPECT_EQ(log.alive, 0);
    view->given = nullptr;
}

// A release where the press was shows no box and selects nothing.
TEST_F(MouseCreate, ABoxSelectionWithoutAMoveShowsNothing) {
    UseOverlayService();
    view->given = focus;
    Post(kWMLButtonUp, 40, 30);
    TRect box;
    EXPECT_EQ(
        view->DoSelectorRectangle(TPoint(F(40), F(30)), 0, kMouseButtonPrimary, nullptr, &box), 0);
    host->Drain();
    // No overlay was made at all: the box gets its overlay with a move, whereas a click with a
    // drawing tool makes one and removes it again.
    EXPECT_EQ(log.made, 0);
    view->given = nullptr;
}

// Turning an object by its centre handle shows the turning outline with the angle, and takes the
// overlay away at the release.
TEST_F(MouseCreate, TurningByTheCentreHandleShowsTheAngle) {
    UseOverlayService();
    view->given = focus;
    // A square with its centre at (120, 80), which makes the moves below easy to follow.
    const TRect r(F(100), F(60), F(140), F(100));
    const int32_t index = Make(rectTool, &r);
    THitData hit;
    hit.index = index;
    hit.objectHit.part = kHitPartCentre;
    // From above the centre (120, 80) round to its right.
    Post(kWMMouseMove, 120, 40);
    Post(kWMMouseMove, 160, 80);
    Post(kWMLButtonUp, 160, 80);
    EXPECT_EQ(view->RotateObjects(hit, TPoint(F(120), F(80)), 0, kMouseButtonPrimary, nullptr), 1);
    host->Drain();
    EXPECT_EQ(log.made, 1);
    EXPECT_FALSE(log.hiddenLabel);
    EXPECT_FALSE(log.label.empty());
    EXPECT_EQ(log.alive, 0);
    view->given = nullptr;
}

// Polygons edited with the mouse: a point inserted, a point deleted and points dragged each go
// to the drawing as a posted change of its points, which the dispatcher runs as a step that
// Edit > Undo takes back; nothing changes before the change runs.
// Curves edited with the mouse: a press on a curve's edge with the split asked for, by the
// split command or by Ctrl+Alt as the program's click table gives them, answers the kinds of
// what it queued, and the queued messages then run as the dispatcher would run them.
class CurveMouse : public MouseCreate {
protected:
    // Presses edge number edge of the object at (x, y), then runs what was queued and answers the
    // kinds of all the queue's elements, the undo marks included. Both ways of asking for the
    // split must lead to the same list.
    std::vector<uint32_t> SplitOnEdge(CDrawTool* tool, CDrawSelection* selection, int32_t index,
                                      int16_t edge, int32_t x, int32_t y, bool byKeys) {
        TSingleObjHitData hit;
        hit.part = kHitPartEdge;
        hit.number = edge;
        TMouseHit asked;
        // The mode a curve-edit command would pass along. It counts only if the hit test below
        // points to it.
        asked.identity = kPointModeSplit;
        TViewHitTest test;
        test.point = TPoint(F(x), F(y));
        if (byKeys) {
            constexpr uint8_t kCtrlAlt = 0x11;
            const std::vector<uint8_t> table =
                OneMeaning(kModKeyPointClick, kCtrlAlt, kActionSplit);
            // The table is added and not removed here, so it stays loaded for whatever the test
            // does next.
            EXPECT_TRUE(app->Modifications()->AddResource(table.data(), table.size()));
            test.modifiers = kCtrlAlt;
        } else {
            test.tool = &asked;
        }
        // A release at the press: the split needs a click and no drag.
        Post(kWMLButtonUp, x, y);
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, false);
        EXPECT_EQ(tool->MouseEditor(contents, selection, index, focus, &handle, size, hit, &test,
                                    kTrackLeftButton, 0),
                  1);
        // Given back before the messages are run, as these change and divide the very object whose
        // record was on loan.
        contents->ReleaseObjectData(index, &handle, false);
        host->Drain();
        std::vector<uint32_t> kinds;
        // Only messages are run; the marks that open and close the undo group are noted and passed
        // over. The elements belong to the queue, so it is flushed after the loop and not before.
        for (TMsgQueueElement* e : Queued()) {
            kinds.push_back(e->kind);
            if (e->kind != kElementMessage) continue;
            EXPECT_EQ(e->receiver, contents);
            EXPECT_GE(contents->Message(e->message), 0);
        }
        app->MsgDispatcher()->FlushQueue();
        return kinds;
    }
    // A new point, then the split, in one undo group.
    const std::vector<uint32_t> kPointThenSplit{kElementOpenUndoGroup, kElementMessage,
                                                kElementMessage, kElementCloseUndoGroup};
};

class PolyMouse : public CurveMouse {
protected:
    void SetUp() override {
        CurveMouse::SetUp();
        tool = static_cast<CPolyDTool*>(module->LookupTool(kCPolyDToolClassTag, true));
        ASSERT_NE(tool, nullptr);
        moduleDoc->GetDrawToolInfoIndex(kCPolyDToolClassTag);
        UseOverlayService();
        selection = std::make_unique<CDrawSelection>(contents, view);
    }
    void TearDown() override {
        // The selection refers to the drawing and the view, so it goes first. Messages that were
        // posted for it are flushed before the base fixture takes the rest down.
        selection.reset();
        app->MsgDispatcher()->FlushQueue();
        host->Drain();
        CurveMouse::TearDown();
    }
    // Reads the points through the object's property, as a script would. An object whose value is
    // no list gives an empty result, and elements are counted from 1.
    std::vector<TPoint> Points(int32_t index) {
        const TValue value = Get(index, kPropPointList);
        std::vector<TPoint> out;
        const auto* list =
            value.Type() == kTypeValueList ? static_cast<const TValueList*>(&value) : nullptr;
        for (int32_t k = 1; list && k <= list->ElementCount(); ++k) {
            TempRef<TValue> point(list->NthElement(k));
            TPoint p;
            if (point && point->payload) {
                std::memcpy(&p, reinterpret_cast<const void*>(point->payload), sizeof p);
                out.push_back(p);
            }
        }
        return out;
    }
    // Makes the polygon without the mouse: a bare header is appended, and Create fills it from the
    // point list. The object is then selected and put into point editing, which the edits by mouse
    // start from.
    int32_t MakePolygon(const std::vector<TPoint>& points) {
        TDrawObjHeader h{};
        h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCPolyDToolClassTag);
        std::vector<uint8_t> r(sizeof h);
        std::memcpy(r.data(), &h, sizeof h);
        const int32_t index = Append(r);
        TValueList list;
        PointListValue(points, &list);
        EXPECT_EQ(tool->Create(contents, index, &list, nullptr), 0);
        selection->AddToSelection(index);
        selection->SetCurveEditMode(true, 0);
        return index;
    }
    // A press on the part at (x, y) released at (tx, ty), under the point mode; the posted
    // changes then run as the dispatcher runs them.
    int32_t Edit(int32_t index, int16_t part, int16_t number, int32_t x, int32_t y, int32_t tx,
                 int32_t ty, uint32_t mode = 0) {
        TSingleObjHitData hit;
        hit.part = part;
        hit.number = number;
        TMouseHit asked;
        asked.identity = mode;
        TViewHitTest test;
        test.point = TPoint(F(x), F(y));
        if (mode) test.tool = &asked;
        if (tx != x || ty != y) {
            Post(kWMMouseMove, (x + tx) / 2, (y + ty) / 2);
            Post(kWMMouseMove, tx, ty);
        }
        Post(kWMLButtonUp, tx, ty);
        // Kept to show that the tracking itself leaves the points alone; the change comes with the
        // posted message, which can be recorded and undone.
        const std::vector<TPoint> before = Points(index);
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, false);
        const int32_t answer = tool->MouseEditor(contents, selection.get(), index, focus, &handle,
                                                 size, hit, &test, kTrackLeftButton, 0);
        // The record goes back before the points are read again and before the messages change
        // them.
        contents->ReleaseObjectData(index, &handle, false);
        host->Drain();
        EXPECT_EQ(Points(index), before) << "nothing changes before the posted change runs";
        changes = 0;
        for (TMsgQueueElement* e : Posted()) {
            // Points moved by the mouse change as the selection's points; the rest as the
            // drawing's.
            if (e->message->MessageTag() == kMsgSelChangeData) {
                EXPECT_EQ(e->receiver, static_cast<CObject*>(selection.get()));
                EXPECT_GE(selection->Message(e->message), 0);
            } else {
                EXPECT_EQ(e->receiver, contents);
                EXPECT_EQ(e->message->MessageTag(), kMsgSetData);
                EXPECT_GE(contents->Message(e->message), 0);
            }
            ++changes;
        }
        // After the loop, as it works on elements of the queue.
        app->MsgDispatcher()->FlushQueue();
        return answer;
    }

    CPolyDTool* tool = nullptr;
    std::unique_ptr<CDrawSelection> selection;
    int changes = 0; // the changes the last edit posted
};

TEST_F(PolyMouse, InsertedDeletedAndDraggedPointsArePostedChanges) {
    const TPoint a(F(20), F(100)), b(F(120), F(100)), c(F(120), F(200));
    const int32_t polygon = MakePolygon({a, b, c});
    // Edge 1 runs from point 1 to point 2, so the new point becomes number 2 and b moves up to 3.
    // The next step deletes that number 2 and must bring back the first polygon.
    EXPECT_EQ(Edit(polygon, kHitPartEdge, 1, 70, 100, 70, 100, kPointModeInsert), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Points(polygon), (std::vector<TPoint>{a, TPoint(F(70), F(100)), b, c}));
    EXPECT_EQ(Edit(polygon, kHitPartPoint, 2, 70, 100, 70, 100, kPointModeDelete), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Points(polygon), (std::vector<TPoint>{a, b, c}));
    // After the deletion c is number 3 again; it is dragged from (120, 200) to (150, 220), and the
    // other two stay.
    EXPECT_EQ(Edit(polygon, kHitPartPoint, 3, 120, 200, 150, 220), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Points(polygon), (std::vector<TPoint>{a, b, TPoint(F(150), F(220))}));
}

// A click on an edge in split mode (or with the split meaning, Ctrl with Alt) puts a point on the
// edge where it was clicked and splits the polygon there: two polygons that share the point.
TEST_F(PolyMouse, ASplitOnAnEdgeMakesTwoPolygonsThatShareTheClickedPoint) {
    const TPoint a(F(20), F(100)), b(F(120), F(100)), c(F(120), F(200));
    // Both ways run in one test, so the drawing still holds the two halves of the first pass when
    // the second begins. This is why the counts are compared with the number before the split.
    for (const bool byKeys : {false, true}) {
        const int32_t polygon = MakePolygon({a, b, c});
        // A reference that follows the object. The split may give it another index, and
        // GetRefObject finds it again afterwards.
        const int32_t first = contents->CreateObjectDataRef(polygon, 0);
        const int32_t before = contents->Count();
        // Beside the edge, within reach of it: the new point lies on the edge.
        EXPECT_EQ(SplitOnEdge(tool, selection.get(), polygon, 1, 70, 101, byKeys), kPointThenSplit);
        // Pressed at (70, 101), but the point has to lie on the edge, at y = 100. If it kept the
        // place of the press, the polygon would get a dent.
        const TPoint on(F(70), F(100));
        ASSERT_EQ(contents->Count(), before + 1) << (byKeys ? "by keys" : "in split mode");
        EXPECT_EQ(Points(contents->GetRefObject(first)), (std::vector<TPoint>{a, on}));
        // The second half is a new object on top, so its index is the new count.
        EXPECT_EQ(Points(contents->Count()), (std::vector<TPoint>{on, b, c}));
        selection->DeSelect(0);
    }
}

// The last point of an open polygon dropped beside another polygon's first point with the join
// meaning lands on it, shown by the join circle, and the drawing is asked to join the two there.
TEST_F(PolyMouse, AnEndDroppedOnAnotherEndWithTheJoinMeaningJoinsThem) {
    const std::vector<uint8_t> table = OneMeaning(kModKeyGrow, 0, 0x014F6927);
    ASSERT_TRUE(app->Modifications()->AddResource(table.data(), table.size()));
    const TPoint a(F(20), F(100)), b(F(120), F(100)), c(F(120), F(200));
    const TPoint other(F(200), F(220));
    // Made first and taken out of the selection, so the polygon made after it is the only one
    // being edited.
    const int32_t target = MakePolygon({other, TPoint(F(260), F(260))});
    selection->DeSelect(0);
    const int32_t polygon = MakePolygon({a, b, c});
    TSingleObjHitData hit;
    hit.part = kHitPartPoint;
    hit.number = 3;
    TViewHitTest test;
    test.point = c;
    Post(kWMMouseMove, 160, 210);
    // One unit off the other polygon's first point at (200, 220) in both directions: near enough
    // to be caught, and far enough to show that the point lands on the end and not under the
    // pointer.
    Post(kWMMouseMove, 201, 221);
    Post(kWMLButtonUp, 201, 221);
    {
        // Held in a block, so the record is back with the drawing before the posted messages are
        // run.
        THeldDrawRecord held(contents, polygon, false);
        EXPECT_EQ(tool->MouseEditor(contents, selection.get(), polygon, focus, &held.handle,
                                    held.size, hit, &test, kTrackLeftButton, 0),
                  1);
    }
    host->Drain();
    const std::vector<TMsgQueueElement*> posted = Posted();
    // The move comes first and the join after it: when the join runs, the two ends must already
    // lie on the same spot.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0]->message->MessageTag(), kMsgSelChangeData);
    EXPECT_EQ(posted[0]->receiver, static_cast<CObject*>(selection.get()));
    EXPECT_GE(selection->Message(posted[0]->message), 0);
    EXPECT_EQ(Points(polygon), (std::vector<TPoint>{a, b, other})) << "onto the other end";
    TMessage* join = posted[1]->message;
    EXPECT_EQ(join->MessageTag(), 0x014E6864u);
    // Answers 0 for a missing parameter instead of following a null pointer, so that a failure
    // shows as a wrong value.
    auto code = [&](uint32_t tag) {
        TempRef<TValue> v(join->LookupParameter(tag));
        return v.Get() ? static_cast<uint32_t>(v->payload) : 0u;
    };
    EXPECT_EQ(code(0x014E68B7), 0x4A6E4564u) << "the dragged polygon's last point: 'JnEd'";
    EXPECT_EQ(code(0x014E68C7), 0x4A6E5374u) << "the other polygon's first point: 'JnSt'";
    app->MsgDispatcher()->FlushQueue();
    (void)target;
}

// Without the join meaning the end only moves.
TEST_F(PolyMouse, AnEndDroppedOnAnotherEndWithoutTheJoinMeaningOnlyMoves) {
    const TPoint a(F(20), F(100)), b(F(120), F(100)), c(F(120), F(200));
    const TPoint other(F(200), F(220));
    MakePolygon({other, TPoint(F(260), F(260))});
    selection->DeSelect(0);
    const int32_t polygon = MakePolygon({a, b, c});
    EXPECT_EQ(Edit(polygon, kHitPartPoint, 3, 120, 200, 201, 221), 1);
    EXPECT_EQ(changes, 1);
    // The release at (201, 221) still ends up on (200, 220). The snap to the other end does not
    // need the join meaning; what is missing here is the second message.
    EXPECT_EQ(Points(polygon), (std::vector<TPoint>{a, b, other}));
}

// The outline of dragged polygon points holds only what moves: each run of selected points with
// the unselected point on either side.
TEST_F(PolyMouse, TheOutlineOfSelectedPointsHoldsOnlyTheirRunsAndNeighbours) {
    std::vector<TPoint> p;
    for (int k = 0; k < 7; ++k)
        p.push_back(TPoint(F(10 * k), F(k % 2 ? 50 : 0)));
    const int32_t polygon = MakePolygon(p);
    // Points are numbered from 1, so these are the entries 0, 1 and 4 of p: one run of two points
    // and one of a single point.
    for (const int16_t h : {1, 2, 5})
        selection->AddHandleToSelection(polygon, h);
    THeldDrawRecord record(contents, polygon, false);
    void* buffer = nullptr;
    TPointRef* refs = nullptr;
    RShape outline;
    // The last argument is the step: 0 builds the outline and its table of references, 1 moves the
    // selected points in it, 2 frees both. Buffer and references are passed from call to call, so
    // the three steps have to come in this order.
    ASSERT_TRUE(tool->HandleCurveEditShape(contents, polygon, &record.handle, nullptr, &refs,
                                           selection.get(), &outline, &buffer, 0));
    auto* polys = static_cast<TPolygons*>(buffer);
    // The first run has no neighbour before it, since point 1 starts the open polygon, and takes
    // point 3 after it. The second is point 5 with 4 and 6. Points 3 and 4 belong to different
    // runs, so the edge between them is left out.
    ASSERT_EQ(polys->contourCount, 2);
    const TPolygon* first = (*polys)[0];
    const TPolygon* second = (*polys)[1];
    ASSERT_EQ(first->count, 3) << "points 1 and 2, and point 3 after them";
    ASSERT_EQ(second->count, 3) << "point 5 between points 4 and 6";
    EXPECT_EQ(first->points[0], p[0]);
    EXPECT_EQ(first->points[2], p[2]);
    EXPECT_EQ(second->points[0], p[3]);
    EXPECT_EQ(second->points[1], p[4]);
    // All three numbers count from 0: the contour in the outline, the point in that contour, and
    // the point in the object. The last entry says that point 4 of the object is point 1 of the
    // second contour.
    struct TRef {
        int16_t contour, point, objectPoint;
    } const want[] = {{0, 0, 0}, {0, 1, 1}, {1, 1, 4}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(refs[k].contour, want[k].contour) << k;
        EXPECT_EQ(refs[k].point, want[k].point) << k;
        EXPECT_EQ(refs[k].objectPoint, want[k].objectPoint) << k;
    }
    // A contour of -1 ends the table, as no length is passed along with it.
    EXPECT_EQ(refs[3].contour, -1);
    TPoint by(F(3), F(-2));
    // Moves the points in place, so the pointers to the contours taken above are still good, and
    // the object's record stays as it is.
    ASSERT_TRUE(tool->HandleCurveEditShape(contents, polygon, &record.handle, &by, &refs,
                                           selection.get(), &outline, &buffer, 1));
    EXPECT_EQ(second->points[1], TPoint(p[4].x + by.x, p[4].y + by.y));
    EXPECT_EQ(second->points[0], p[3]) << "a neighbour stays";
    EXPECT_TRUE(tool->HandleCurveEditShape(contents, polygon, &record.handle, nullptr, &refs,
                                           selection.get(), &outline, &buffer, 2));
    EXPECT_EQ(buffer, nullptr);
}

TEST(PolyFeedback, TheJoinCircleIsAGreyOvalOfRadiusThreeAroundTheEnd) {
    auto* feedback = new XPolyDToolMouseEditorFeedback(nullptr);
    EXPECT_FALSE(feedback->Circle().Shown());
    feedback->Circle().Show(TPoint(F(10), F(20)));
    EXPECT_TRUE(feedback->Circle().Shown());
    EXPECT_EQ(feedback->Circle().Shape().Type(), kShapeOval);
    TRect r;
    feedback->Circle().Shape().GetRectangle(&r);
    // The circle reaches 3 to each side of the given point: 10 - 3 = 7 to 13 across and 20 - 3 =
    // 17 to 23 down.
    EXPECT_EQ(r, TRect(F(7), F(17), F(13), F(23)));
    feedback->Circle().Hide();
    EXPECT_FALSE(feedback->Circle().Shown());
    feedback->Release();
}

// A point inserted on an edge (Alt+click) is the selected point: dragged at once, it moves, the
// other points stay.
TEST_F(PolyMouse, APointDraggedRightAfterItsInsertionMoves) {
    const TPoint a(F(20), F(100)), b(F(120), F(100)), c(F(120), F(200));
    const int32_t polygon = MakePolygon({a, b, c});
    // Edit also runs the posted insertion, so when it returns number 2 is the new point and the
    // second gesture can take hold of it.
    ASSERT_EQ(Edit(polygon, kHitPartEdge, 1, 70, 100, 70, 100, kPointModeInsert), 1);
    ASSERT_EQ(Points(polygon), (std::vector<TPoint>{a, TPoint(F(70), F(100)), b, c}));
    EXPECT_EQ(Edit(polygon, kHitPartPoint, 2, 70, 100, 80, 150), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Points(polygon), (std::vector<TPoint>{a, TPoint(F(80), F(150)), b, c}));
}

// Under the split command a press on a point splits the polygon there; a press on an end of an
// open polygon posts nothing.
TEST_F(PolyMouse, APressOnAPointUnderTheSplitCommandSplitsThePolygonThere) {
    const TPoint a(F(20), F(100)), b(F(120), F(100)), c(F(120), F(200)), d(F(200), F(200));
    const int32_t polygon = MakePolygon({a, b, c, d});
    // The drawing's own selection, as a window's is.
    contents->SetSelections(selection.get());
    // Unhooks the selection on each way out of the test, a failed assertion included. TearDown
    // deletes the selection afterwards, and the drawing would otherwise keep a pointer to it.
    struct TUnhook {
        CDrawContents* contents;
        ~TUnhook() { contents->SetSelections(nullptr); }
    } unhook{contents};
    // No mouse message is posted here: the press alone decides about the split, and there is
    // nothing to track.
    auto press = [&](int16_t point, const TPoint& at) {
        TSingleObjHitData hit;
        hit.part = kHitPartPoint;
        hit.number = point;
        TMouseHit asked;
        asked.identity = kPointModeSplit;
        TViewHitTest test;
        test.point = at;
        test.tool = &asked;
        THeldDrawRecord held(contents, polygon, false);
        return tool->MouseEditor(contents, selection.get(), polygon, focus, &held.handle, held.size,
                                 hit, &test, kTrackLeftButton, 0);
    };
    // The press on the end is answered with 1, so it is used up, but no message comes of it: one
    // of the two parts would be a single point.
    EXPECT_EQ(press(1, a), 1);
    EXPECT_TRUE(Posted().empty()) << "an end is not split";
    EXPECT_EQ(press(2, b), 1);
    const std::vector<TMsgQueueElement*> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->message->MessageTag(), 0x014E6874u);
    // A status of its own tells that the drawing has changed its objects; it is not the 0 of an
    // ordinary success.
    EXPECT_EQ(contents->Message(posted[0]->message), kStatusDrawChanged);
    app->MsgDispatcher()->FlushQueue();
    // The shared point b ends the first polygon and begins the second. The first keeps its index,
    // and the second is added on top.
    EXPECT_EQ(Points(polygon), (std::vector<TPoint>{a, b}));
    EXPECT_EQ(Points(contents->Count()), (std::vector<TPoint>{b, c, d}));
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{polygon});
    EXPECT_TRUE(selection->EditsHandles());
    EXPECT_EQ(selection->CountHandleSelection(), 2) << "every point of the split polygon";
}

// Bezier paths made and edited with the mouse: each gesture is a press, a drag and a release.
class BezierMouse : public CurveMouse {
protected:
    void SetUp() override {
        CurveMouse::SetUp();
        tool = static_cast<CBezierDTool*>(module->LookupTool(kCBezierDToolClassTag, true));
        ASSERT_NE(tool, nullptr);
        moduleDoc->GetDrawToolInfoIndex(kCBezierDToolClassTag);
        UseOverlayService();
        selection = std::make_unique<CDrawSelection>(contents, view);
    }
    void TearDown() override {
        selection.reset();
        app->MsgDispatcher()->FlushQueue();
        host->Drain();
        CurveMouse::TearDown();
    }
    // A gesture from (x, y) to (tx, ty).
    int32_t Gesture(int32_t x, int32_t y, int32_t tx, int32_t ty) {
        if (tx != x || ty != y) {
            Post(kWMMouseMove, (x + tx) / 2, (y + ty) / 2);
            Post(kWMMouseMove, tx, ty);
        }
        Post(kWMLButtonUp, tx, ty);
        const int32_t answer = tool->MouseCreate(contents, focus, selection.get(), kTrackLeftButton,
                                                 TPoint(F(x), F(y)), 0, false, nullptr);
        host->Drain();
        return answer;
    }
    std::vector<TPoint> PathPoints(int32_t index) {
        THeldDrawRecord record(contents, index, false);
        return CBezierDTool::Points(&record.handle);
    }
    std::vector<int16_t> Handles(int32_t index) {
        std::vector<int16_t> out;
        // Null when the object has no selected points, which gives an empty result. A list that is
        // given out has to be released by the caller.
        if (CList32* list = selection->GetSelectedHandles(index)) {
            for (int32_t k = 1; k <= list->Count(); ++k)
                out.push_back(static_cast<int16_t>(list->At(k)));
            list->Release();
        }
        return out;
    }
    // The counterpart of the polygon's Edit: it tracks one gesture, then runs the posted messages
    // and counts them in changes. No move is posted when press and release are the same.
    int32_t Edit(int32_t index, int16_t part, int16_t number, int32_t x, int32_t y, int32_t tx,
                 int32_t ty, uint32_t mode = 0) {
        TSingleObjHitData hit;
        hit.part = part;
        hit.number = number;
        TMouseHit asked;
        asked.identity = mode;
        TViewHitTest test;
        test.point = TPoint(F(x), F(y));
        if (mode) test.tool = &asked;
        if (tx != x || ty != y) {
            Post(kWMMouseMove, (x + tx) / 2, (y + ty) / 2);
            Post(kWMMouseMove, tx, ty);
        }
        Post(kWMLButtonUp, tx, ty);
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, false);
        const int32_t answer = tool->MouseEditor(contents, selection.get(), index, focus, &handle,
                                                 size, hit, &test, kTrackLeftButton, 0);
        contents->ReleaseObjectData(index, &handle, false);
        host->Drain();
        // The changes were posted: they run as the dispatcher would, moved points as the
        // selection's, the rest as the drawing's.
        changes = 0;
        for (TMsgQueueElement* e : Posted()) {
            if (e->message->MessageTag() == kMsgSelChangeData) {
                EXPECT_EQ(e->receiver, static_cast<CObject*>(selection.get()));
                EXPECT_GE(selection->Message(e->message), 0);
            } else {
                EXPECT_EQ(e->receiver, contents);
                EXPECT_EQ(e->message->MessageTag(), kMsgSetData);
                EXPECT_GE(contents->Message(e->message), 0);
            }
            ++changes;
        }
        app->MsgDispatcher()->FlushQueue();
        return answer;
    }
    // The points are in the order anchor, control, control, anchor and so on, so a path has 3n + 1
    // points for n segments and its anchors are the numbers 1, 4, 7 and 10. The path is left
    // selected and in point editing.
    int32_t MakePath(const std::vector<TPoint>& points) {
        TDrawObjHeader h{};
        h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCBezierDToolClassTag);
        std::vector<uint8_t> r(sizeof h);
        std::memcpy(r.data(), &h, sizeof h);
        const int32_t index = Append(r);
        TValueList list;
        PointListValue(points, &list);
        EXPECT_EQ(tool->Create(contents, index, &list, nullptr), 0);
        selection->AddToSelection(index);
        selection->SetCurveEditMode(true, 0);
        return index;
    }

    CBezierDTool* tool = nullptr;
    std::unique_ptr<CDrawSelection> selection;
    int changes = 0; // the changes the last edit posted
};

TEST_F(BezierMouse, GesturesMakeAPathSegmentBySegmentAndAPressOnItsStartClosesIt) {
    // The press at (10, 10) is the anchor, and the release at (20, 10) the control point going out
    // from it. The two points still missing in the segment lie on the anchor until the next
    // gesture puts them in place.
    EXPECT_EQ(Gesture(10, 10, 20, 10), 1);
    ASSERT_EQ(contents->Count(), 1);
    const int32_t path = 1;
    EXPECT_EQ(contents->GetPrimitiveToolClass(path), tool);
    EXPECT_EQ(PathPoints(path), (std::vector<TPoint>{TPoint(F(10), F(10)), TPoint(F(20), F(10)),
                                                     TPoint(F(10), F(10)), TPoint(F(10), F(10))}))
        << "a degenerate first segment whose control point follows the drag";
    EXPECT_EQ(Handles(path), std::vector<int16_t>{1});
    EXPECT_TRUE(selection->ModeFlags() & kDrawSelCurveCreate);
    // The end of the first segment, its control point the mirror of the drag.
    EXPECT_EQ(Gesture(50, 10, 60, 10), 1);
    EXPECT_EQ(PathPoints(path), (std::vector<TPoint>{TPoint(F(10), F(10)), TPoint(F(20), F(10)),
                                                     TPoint(F(40), F(10)), TPoint(F(50), F(10))}));
    EXPECT_EQ(Handles(path), std::vector<int16_t>{4});
    // One more segment: the old end stays smooth, the new anchor's control point mirrors the drag.
    EXPECT_EQ(Gesture(50, 50, 50, 60), 1);
    EXPECT_EQ(PathPoints(path),
              (std::vector<TPoint>{TPoint(F(10), F(10)), TPoint(F(20), F(10)), TPoint(F(40), F(10)),
                                   TPoint(F(50), F(10)), TPoint(F(60), F(10)), TPoint(F(50), F(40)),
                                   TPoint(F(50), F(50))}));
    EXPECT_EQ(Handles(path), std::vector<int16_t>{7});
    // A press next to the first point closes the path there and finishes it.
    const int32_t answer = Gesture(11, 11, 11, 11);
    // The 1 says that the path was changed and the 16 that it is finished, which makes the tool
    // command go back to the arrow.
    EXPECT_EQ(answer, 1 | 16);
    const std::vector<TPoint> closed = PathPoints(path);
    // Three segments make 3 * 3 + 1 = 10 points. The last one is put exactly on the first,
    // although the press was at (11, 11).
    ASSERT_EQ(closed.size(), 10u);
    EXPECT_EQ(closed.back(), TPoint(F(10), F(10)));
    {
        THeldDrawRecord record(contents, path, false);
        EXPECT_TRUE(CBezierDTool::IsClosed(&record.handle));
    }
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{path});
}

TEST_F(BezierMouse, APressOnTheSelectedEndItselfEndsThePath) {
    ASSERT_EQ(Gesture(10, 10, 20, 10), 1);
    ASSERT_EQ(Gesture(50, 10, 60, 10), 1);
    const std::vector<TPoint> before = PathPoints(1);
    // 16 without the 1: the path is finished, but this gesture has changed nothing in it. The
    // press has to hit the end that is selected, here the anchor at (50, 10).
    EXPECT_EQ(Gesture(50, 10, 50, 10), 16);
    EXPECT_EQ(PathPoints(1), before);
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{1});
}

TEST_F(BezierMouse, DraggingAnAnchorMovesItsControlPointsAsOnePostedChange) {
    const std::vector<TPoint> start = {TPoint(F(10), F(100)),  TPoint(F(40), F(100)),
                                       TPoint(F(80), F(100)),  TPoint(F(100), F(100)),
                                       TPoint(F(120), F(100)), TPoint(F(160), F(100)),
                                       TPoint(F(190), F(100))};
    const int32_t path = MakePath(start);
    EXPECT_EQ(Edit(path, kHitPartAnchor, 4, 100, 100, 100, 120), 1);
    EXPECT_EQ(changes, 1) << "one recorded change, one undo step";
    std::vector<TPoint> moved = start;
    // Anchor 4 is entry 3; the entries 2 and 4 are its control points and go down by the same 20.
    // All three moves come in a single message, so one undo takes them back together.
    for (const size_t i : {2u, 3u, 4u})
        moved[i].y = F(120);
    EXPECT_EQ(PathPoints(path), moved);
    EXPECT_EQ(Handles(path), std::vector<int16_t>{4});
    // A release where the press was changes nothing.
    EXPECT_EQ(Edit(path, kHitPartAnchor, 4, 100, 120, 100, 120), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(PathPoints(path), moved);
}

// The last anchor of an open path dropped beside another path's first anchor with the join
// meaning lands on it with its control point, and the drawing is asked to join the two there.
TEST_F(BezierMouse, AnEndAnchorDroppedOnAnotherEndWithTheJoinMeaningJoinsThem) {
    const std::vector<uint8_t> table = OneMeaning(kModKeyGrow, 0, 0x014F6927);
    ASSERT_TRUE(app->Modifications()->AddResource(table.data(), table.size()));
    const TPoint other(F(200), F(220));
    // The path to be joined to. It is taken out of the selection again so that only the second
    // path is edited.
    MakePath({other, TPoint(F(220), F(240)), TPoint(F(240), F(260)), TPoint(F(260), F(260))});
    selection->DeSelect(0);
    const std::vector<TPoint> start = {TPoint(F(10), F(100)), TPoint(F(40), F(100)),
                                       TPoint(F(80), F(100)), TPoint(F(100), F(100))};
    const int32_t path = MakePath(start);
    TSingleObjHitData hit;
    hit.part = kHitPartAnchor;
    hit.number = 4;
    TViewHitTest test;
    test.point = start[3];
    Post(kWMMouseMove, 150, 160);
    Post(kWMMouseMove, 201, 221);
    Post(kWMLButtonUp, 201, 221);
    {
        // The record is given back at the end of this block, before the move is run and changes
        // it.
        THeldDrawRecord held(contents, path, false);
        EXPECT_EQ(tool->MouseEditor(contents, selection.get(), path, focus, &held.handle, held.size,
                                    hit, &test, kTrackLeftButton, 0),
                  1);
    }
    host->Drain();
    const std::vector<TMsgQueueElement*> posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0]->message->MessageTag(), kMsgSelChangeData);
    EXPECT_GE(selection->Message(posted[0]->message), 0);
    // The anchor goes from (100, 100) to (200, 220), that is by (100, 120), and its control point
    // from (80, 100) by the same amount to (180, 220). The release at (201, 221) has been pulled
    // onto the other anchor.
    EXPECT_EQ(PathPoints(path),
              (std::vector<TPoint>{start[0], start[1], TPoint(F(180), F(220)), other}))
        << "the anchor on the other end, its control point moved alike";
    TMessage* join = posted[1]->message;
    EXPECT_EQ(join->MessageTag(), 0x014E6864u);
    auto code = [&](uint32_t tag) {
        TempRef<TValue> v(join->LookupParameter(tag));
        return v.Get() ? static_cast<uint32_t>(v->payload) : 0u;
    };
    EXPECT_EQ(code(0x014E68B7), 0x4A6E4564u) << "the dragged path's last anchor: 'JnEd'";
    EXPECT_EQ(code(0x014E68C7), 0x4A6E5374u) << "the other path's first anchor: 'JnSt'";
    app->MsgDispatcher()->FlushQueue();
}

TEST_F(BezierMouse, DraggingAControlPointOfASmoothAnchorTurnsTheOtherAndKeepsItsLength) {
    const std::vector<TPoint> start = {TPoint(F(10), F(100)),  TPoint(F(40), F(100)),
                                       TPoint(F(70), F(100)),  TPoint(F(100), F(100)),
                                       TPoint(F(120), F(100)), TPoint(F(160), F(100)),
                                       TPoint(F(190), F(100))};
    const int32_t path = MakePath(start);
    // Selects the anchor that the control point belongs to before its control point is dragged.
    selection->AddHandleToSelection(path, 4);
    // The outgoing control point (point number 5) pulled 20 down.
    EXPECT_EQ(Edit(path, kHitPartControl, 5, 120, 100, 120, 120), 1);
    const std::vector<TPoint> now = PathPoints(path);
    EXPECT_EQ(now[4], TPoint(F(120), F(120)));
    EXPECT_EQ(now[3], start[3]) << "the anchor stays";
    // The incoming one (30 long) now points the other way along the same line.
    const double dx = (now[2].x - now[3].x) / 65536.0, dy = (now[2].y - now[3].y) / 65536.0;
    // The pulled point now lies at (20, 20) from the anchor, so the line is at 45 degrees. The
    // other point keeps its length of 30 on the far side: 30 / sqrt(2), about 21.2, to the left
    // and up.
    EXPECT_NEAR(std::hypot(dx, dy), 30, 0.05);
    EXPECT_NEAR(dx, -30 / std::sqrt(2.0), 0.05);
    EXPECT_NEAR(dy, -30 / std::sqrt(2.0), 0.05);
}

TEST_F(BezierMouse, TheEditCommandsInsertDeleteAndRetractPoints) {
    const TPoint a(F(20), F(100)), b(F(120), F(100));
    // Both control points lie on their anchors, so the segment is a straight line.
    const int32_t path = MakePath({a, a, b, b});
    // Inserting in the middle of a straight segment keeps its shape.
    EXPECT_EQ(Edit(path, kHitPartEdge, 1, 70, 100, 70, 100, kPointModeInsert), 1);
    std::vector<TPoint> now = PathPoints(path);
    ASSERT_EQ(now.size(), 7u);
    // One more segment adds three points, 4 + 3 = 7, with the new anchor as number 4. Its x is
    // found by searching along the curve and may be off by up to one unit, whereas y has to be
    // exact.
    EXPECT_NEAR(now[3].x, F(70), F(1));
    EXPECT_EQ(now[3].y, F(100));
    for (const TPoint& p : now)
        EXPECT_EQ(p.y, F(100)) << "still a straight line";
    EXPECT_EQ(Handles(path), std::vector<int16_t>{4});
    // Deleting that anchor again.
    EXPECT_EQ(Edit(path, kHitPartAnchor, 4, 70, 100, 70, 100, kPointModeDelete), 1);
    EXPECT_EQ(PathPoints(path).size(), 4u);
    // A control point pressed under the delete command is retracted onto its anchor.
    const int32_t curve = MakePath({a, TPoint(F(40), F(60)), TPoint(F(100), F(60)), b});
    // The control point is not removed, as a segment needs its four points. It is laid on the
    // anchor it belongs to, point 1, and so loses its effect.
    EXPECT_EQ(Edit(curve, kHitPartControl, 2, 40, 60, 40, 60, kPointModeDelete), 1);
    EXPECT_EQ(PathPoints(curve)[1], a);
}

// Split on a segment, by the split command or by Ctrl+Alt and a click: a new anchor where the
// segment was pressed, and the path split there into two that share it, as one undo step; the
// two halves together keep the curve's shape.
TEST_F(BezierMouse, ASplitOnASegmentMakesTwoPathsThatShareTheNewAnchor) {
    const TPoint a(F(20), F(100)), b(F(120), F(100));
    for (const bool byKeys : {false, true}) {
        const int32_t path = MakePath({a, a, b, b});
        // Follows the first half through the split, as its index may change; the second half is
        // found as the topmost object.
        const int32_t first = contents->CreateObjectDataRef(path, 0);
        const int32_t before = contents->Count();
        EXPECT_EQ(SplitOnEdge(tool, selection.get(), path, 1, 70, 101, byKeys), kPointThenSplit);
        ASSERT_EQ(contents->Count(), before + 1) << (byKeys ? "by keys" : "in split mode");
        const std::vector<TPoint> left = PathPoints(contents->GetRefObject(first));
        const std::vector<TPoint> right = PathPoints(contents->Count());
        ASSERT_EQ(left.size(), 4u);
        // The path with the new anchor had seven points. The two halves have four each, since the
        // anchor is in both.
        ASSERT_EQ(right.size(), 4u);
        EXPECT_EQ(left.front(), a);
        EXPECT_EQ(right.back(), b);
        EXPECT_EQ(left.back(), right.front()) << "the halves share the new anchor";
        EXPECT_NEAR(left.back().x, F(70), F(1));
        for (const std::vector<TPoint>* half : {&left, &right})
            for (const TPoint& p : *half)
                EXPECT_EQ(p.y, F(100)) << "still a straight line";
        selection->DeSelect(0);
    }
}

// The outline a drag of Bezier points shows: for each run of selected anchors the segments they
// end and their control points; a move shifts each anchor with its control points.
TEST_F(BezierMouse, TheOutlineOfSelectedAnchorsHoldsTheirSegmentsAndMovesWithThem) {
    std::vector<TPoint> p;
    for (int k = 0; k < 10; ++k)
        p.push_back(TPoint(F(10 * k), F(k % 2 ? 20 : 0)));
    // Selecting number 4 takes entry 3 of p, between its control points, the entries 2 and 4.
    const int32_t path = MakePath(p); // anchors 1, 4, 7, 10
    selection->AddHandleToSelection(path, 4);
    THeldDrawRecord record(contents, path, false);
    void* buffer = nullptr;
    TPointRef* refs = nullptr;
    RShape outline;
    // Same three steps as for polygons: 0 builds, 1 moves, 2 frees. Here a neighbour is a whole
    // segment, so a single anchor brings seven points with it.
    ASSERT_TRUE(tool->HandleCurveEditShape(contents, path, &record.handle, nullptr, &refs,
                                           selection.get(), &outline, &buffer, 0));
    auto* cubics = static_cast<TCubics*>(buffer);
    ASSERT_EQ(cubics->contourCount, 1);
    const TPolygon* c = (*cubics)[0];
    ASSERT_EQ(c->count, 7) << "the segment ending at the anchor, it, and the next segment";
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(c->points[i], p[static_cast<size_t>(i)]);
    // The reference names the selected anchor alone, as entry 3 both in the outline and in the
    // path. Its control points need no entries of their own: they move along with it.
    EXPECT_EQ(refs[0].contour, 0);
    EXPECT_EQ(refs[0].point, 3);
    EXPECT_EQ(refs[0].objectPoint, 3);
    EXPECT_EQ(refs[1].contour, -1);
    TPoint by(F(5), F(7));
    ASSERT_TRUE(tool->HandleCurveEditShape(contents, path, &record.handle, &by, &refs,
                                           selection.get(), &outline, &buffer, 1));
    for (int i = 0; i < 7; ++i) {
        // The anchor at 3 and its two control points at 2 and 4 are shifted; the far ends of both
        // segments with their control points stay.
        const bool moves = i >= 2 && i <= 4;
        const TPoint want = moves ? TPoint(p[i].x + by.x, p[i].y + by.y) : p[i];
        EXPECT_EQ(c->points[i], want) << i;
    }
    EXPECT_TRUE(tool->HandleCurveEditShape(contents, path, &record.handle, nullptr, &refs,
                                           selection.get(), &outline, &buffer, 2));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(refs, nullptr);
    selection->DeSelectAllHandles(0);
    // False tells the caller to leave this object out of the outline. Nothing was built, so no
    // step 2 has to follow.
    EXPECT_FALSE(tool->HandleCurveEditShape(contents, path, &record.handle, nullptr, &refs,
                                            selection.get(), &outline, &buffer, 0))
        << "an object without selected points takes no part";
}

// Bezier creation shows the drag line and, once a path is extended, the segment being made.
TEST_F(BezierMouse, CreationShowsTheDragLineAndTheGrowingSegment) {
    int32_t refreshes = 0;
    bool curveShown = false;
    // Replaced before the second gesture, so each function speaks for one gesture. Both refer to
    // local variables and are taken out at the end.
    log.onRefresh = [&] { ++refreshes; };
    ASSERT_EQ(Gesture(10, 10, 20, 10), 1);
    EXPECT_GT(refreshes, 0);
    EXPECT_EQ(log.shape, TRect(F(10), F(10), F(20), F(10))) << "the line along the drag";
    EXPECT_FALSE(log.hiddenLabel) << "the label tells the direction";
    log.onRefresh = [&] { curveShown = true; };
    ASSERT_EQ(Gesture(50, 10, 60, 10), 1);
    EXPECT_TRUE(curveShown);
    // All the points lie at y = 10, so the shape is flat: from the mirrored control point at 40 by
    // way of the anchor at 50 to the pointer at 60.
    EXPECT_EQ(log.shape, TRect(F(40), F(10), F(60), F(10)))
        << "from the mirrored control point through the anchor to the pointer";
    EXPECT_EQ(log.alive, 0) << "each gesture's feedback is let go";
    log.onRefresh = nullptr;
}

// Polygons made with the mouse: one edge per drag, the polygon tool going on from the selected
// end; the first drag makes the polygon in point editing and curve-create mode.
class PolyCreate : public MouseCreate {
protected:
    void SetUp() override {
        MouseCreate::SetUp();
        tool = static_cast<CPolyDTool*>(module->LookupTool(kCPolyDToolClassTag, true));
        ASSERT_NE(tool, nullptr);
        moduleDoc->GetDrawToolInfoIndex(kCPolyDToolClassTag);
        UseOverlayService();
        selection = std::make_unique<CDrawSelection>(contents, view);
    }
    void TearDown() override {
        selection.reset();
        app->MsgDispatcher()->FlushQueue();
        host->Drain();
        MouseCreate::TearDown();
    }
    // A drag from (x, y) to (tx, ty), or a click where they are the same.
    int32_t Drag(int32_t x, int32_t y, int32_t tx, int32_t ty, bool escape = false) {
        if (tx != x || ty != y) {
            Post(kWMMouseMove, (x + tx) / 2, (y + ty) / 2);
            Post(kWMMouseMove, tx, ty);
        }
        if (escape)
            PostMessageW(host->hwnd, kWMKeyDown, kVKEscape, At(tx, ty));
        else
            Post(kWMLButtonUp, tx, ty);
        const int32_t answer = tool->MouseCreate(contents, focus, selection.get(), kTrackLeftButton,
                                                 TPoint(F(x), F(y)), 0, false, nullptr);
        host->Drain();
        return answer;
    }
    // Reads the points from the object's record through the tool's own functions, which count from
    // 1. The record is held until the result is complete.
    std::vector<TPoint> Points(int32_t index) {
        THeldDrawRecord record(contents, index, false);
        std::vector<TPoint> out;
        for (int32_t i = 1; i <= CPolyDTool::PointCount(&record.handle); ++i)
            out.push_back(CPolyDTool::PointAt(&record.handle, i));
        return out;
    }
    std::vector<int16_t> Handles(int32_t index) {
        std::vector<int16_t> out;
        if (CList32* list = selection->GetSelectedHandles(index)) {
            for (int32_t k = 1; k <= list->Count(); ++k)
                out.push_back(static_cast<int16_t>(list->At(k)));
            list->Release();
        }
        return out;
    }
    static TPoint P(int32_t x, int32_t y) { return TPoint(F(x), F(y)); }

    CPolyDTool* tool = nullptr;
    std::unique_ptr<CDrawSelection> selection;
};

TEST_F(PolyCreate, DragsAddAnEdgeEachAndAReleaseOnTheFirstPointClosesThePolygon) {
    // No polygon is there yet, so the first drag makes one with two points. The end is selected
    // afterwards, and that is what the next drag goes on from.
    EXPECT_EQ(Drag(10, 10, 60, 10), 1);
    ASSERT_EQ(contents->Count(), 1);
    const int32_t polygon = 1;
    EXPECT_EQ(contents->GetPrimitiveToolClass(polygon), tool);
    EXPECT_EQ(Points(polygon), (std::vector<TPoint>{P(10, 10), P(60, 10)}));
    EXPECT_EQ(Handles(polygon), std::vector<int16_t>{2});
    EXPECT_TRUE(selection->EditsHandles());
    EXPECT_TRUE(selection->ModeFlags() & kDrawSelCurveCreate);
    EXPECT_EQ(log.shape, TRect(F(10), F(10), F(60), F(10))) << "the rubber band of the edge";
    EXPECT_EQ(log.label, u"60 pt ; 10 pt") << "the point's coordinates";

    // Starts at the selected point 2, and so adds one point and not a new polygon.
    EXPECT_EQ(Drag(60, 10, 60, 50), 1);
    EXPECT_EQ(Points(polygon), (std::vector<TPoint>{P(10, 10), P(60, 10), P(60, 50)}));
    EXPECT_EQ(Handles(polygon), std::vector<int16_t>{3});
    EXPECT_EQ(log.shape, TRect(F(60), F(10), F(60), F(50))) << "from the selected end";

    // Released next to the first point: the polygon closes there and is finished.
    EXPECT_EQ(Drag(60, 50, 11, 11), 1 | 16);
    const std::vector<TPoint> closed = Points(polygon);
    ASSERT_EQ(closed.size(), 4u);
    EXPECT_EQ(closed.back(), closed.front());
    {
        THeldDrawRecord record(contents, polygon, false);
        EXPECT_TRUE(CPolyDTool::IsClosed(&record.handle));
    }
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{polygon});
    EXPECT_TRUE(Handles(polygon).empty()) << "the whole object is selected";
    EXPECT_EQ(log.alive, 0);
}

TEST_F(PolyCreate, AClickMakesOnePointAndAClickOnTheEndFinishes) {
    EXPECT_EQ(Drag(30, 40, 30, 40), 1);
    ASSERT_EQ(contents->Count(), 1);
    EXPECT_EQ(Points(1), std::vector<TPoint>{P(30, 40)});
    EXPECT_EQ(Handles(1), std::vector<int16_t>{1});
    // Goes on from the single point, so the object count stays at one and the polygon gets its
    // first edge.
    EXPECT_EQ(Drag(30, 40, 80, 40), 1);
    // The second click of a double click on the end: the polygon is finished as it is.
    EXPECT_EQ(Drag(80, 40, 80, 40), 16);
    EXPECT_EQ(Points(1), (std::vector<TPoint>{P(30, 40), P(80, 40)}));
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{1});
}

// Clicks place points one by one; the second click of a double click lands on the point the
// first one made, and that ends the polygon open.
TEST_F(PolyCreate, ClicksPlacePointsAndADoubleClickEndsThePolygon) {
    EXPECT_EQ(Drag(20, 20, 20, 20), 1);
    // Here the press is not on the selected end, and yet the polygon is extended: a click places
    // the next point where it was made.
    EXPECT_EQ(Drag(120, 20, 120, 20), 1);
    EXPECT_EQ(Drag(120, 90, 120, 90), 1);
    EXPECT_EQ(Handles(1), std::vector<int16_t>{3});
    EXPECT_EQ(Drag(120, 90, 120, 90), 16) << "the second click of the double click";
    EXPECT_EQ(Points(1), (std::vector<TPoint>{P(20, 20), P(120, 20), P(120, 90)}));
    {
        // Ended by the double click the polygon stays open, unlike one whose last point was
        // dropped on its first.
        THeldDrawRecord record(contents, 1, false);
        EXPECT_FALSE(CPolyDTool::IsClosed(&record.handle));
    }
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{1});
}

// Going on from point 1 puts the new point before it; Escape ends a drag as a release does; the
// constrain meaning keeps the edge horizontal, vertical or diagonal.
TEST_F(PolyCreate, GoingOnFromTheFirstPointEscapeAndConstrain) {
    ASSERT_EQ(Drag(50, 50, 100, 50), 1);
    // After a drag the last point is selected. The selection is moved to point 1, so the next drag
    // goes on from the beginning.
    selection->DeSelectAllHandles(0);
    selection->AddHandleToSelection(1, 1);
    // Ended with Escape and still answered with 1: the edge shown last is kept. Creating a
    // rectangle differs here, where Escape throws the drag away.
    EXPECT_EQ(Drag(50, 50, 50, 90, true), 1);
    // The new point is put in front, so the old points move up by one and the selection stays on
    // number 1, ready to go on from there.
    EXPECT_EQ(Points(1), (std::vector<TPoint>{P(50, 90), P(50, 50), P(100, 50)}));
    EXPECT_EQ(Handles(1), std::vector<int16_t>{1});
    const std::vector<uint8_t> table = ConstrainAlways();
    ASSERT_TRUE(app->Modifications()->AddResource(table.data(), table.size()));
    EXPECT_EQ(Drag(50, 90, 10, 93), 1);
    // From (50, 90) the pointer goes 40 to the left and 3 down. The horizontal is the nearest of
    // the allowed directions, so y is brought back from 93 to 90 and x stays at 10.
    EXPECT_EQ(Points(1).front(), P(10, 90)) << "held on the anchor's horizontal";
    app->Modifications()->Clear();
}

} // namespace

// A line's end points: dragged by their handles through the line's own tracking, which answers
// the old and the new sizes of the two points and, dropped with the join key on another
// curve's end, the join message; the resize then posts the moved end.
class LineEnds : public MouseGrow {
protected:
    void SetUp() override {
        MouseGrow::SetUp();
        lineTool = static_cast<CLineDTool*>(module->LookupTool(kCLineDToolClassTag, true));
        polyTool = module->LookupTool(kCPolyDToolClassTag, true);
        ASSERT_NE(lineTool, nullptr);
        ASSERT_NE(polyTool, nullptr);
        UseOverlayService();
    }
    void TearDown() override {
        // Some of the tests load a join table and do not remove it themselves.
        app->Modifications()->Clear();
        app->MsgDispatcher()->FlushQueue();
        host->Drain();
        MouseGrow::TearDown();
    }
    // The line's ends travel in a rectangle, the start as left and top and the end as right and
    // bottom. It is not put in order, so a line may run from the right-bottom to the left-top, as
    // the test of the handles needs it.
    int32_t MakeLine(const TPoint& a, const TPoint& b) {
        TDrawObjHeader h{};
        h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCLineDToolClassTag);
        std::vector<uint8_t> r(sizeof h);
        std::memcpy(r.data(), &h, sizeof h);
        const int32_t index = Append(r);
        const TRect span(a.x, a.y, b.x, b.y);
        TValue v(kTypeRect, &span, sizeof span, false);
        EXPECT_EQ(lineTool->Create(contents, index, &v, nullptr), 0);
        return index;
    }
    TPoint End(int32_t index, uint32_t tag) {
        const TValue v = Get(index, tag);
        TPoint p;
        std::memcpy(&p, reinterpret_cast<const void*>(v.payload), sizeof p);
        return p;
    }
    // The end dragged from `from` to (x, y): the tracking's answer, its scale and its message.
    int32_t DragEnd(int32_t index, int16_t handle, const TPoint& from, int32_t x, int32_t y,
                    TRect* scale, TMessage** message) {
        Post(kWMMouseMove, x, y);
        Post(kWMLButtonUp, x, y);
        int32_t answer = 0;
        {
            // The block gives the record back before the caller posts and runs a resize of the
            // same line.
            THeldDrawRecord record(contents, index, false);
            answer = lineTool->MouseGrower(contents, index, nullptr, focus, &record.handle,
                                           record.size, THitData::OfHandle(index, handle), from, 0,
                                           0, scale, kTrackLeftButton, message);
        }
        host->Drain();
        return answer;
    }
    // Runs the messages the resize posted.
    void RunPosted() {
        for (TMsgQueueElement* e : Posted())
            EXPECT_GE(contents->Message(e->message), 0);
        app->MsgDispatcher()->FlushQueue();
    }

    CLineDTool* lineTool = nullptr;
    CDrawTool* polyTool = nullptr;
};

TEST_F(LineEnds, DraggingTheEndMovesItAndLeavesTheStart) {
    const int32_t line = MakeLine(TPoint(F(20), F(30)), TPoint(F(60), F(50)));
    TRect scale;
    TMessage* message = nullptr;
    EXPECT_EQ(DragEnd(line, 1, TPoint(F(60), F(50)), 100, 40, &scale, &message), 1);
    EXPECT_EQ(message, nullptr) << "nothing to join";
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(log.alive, 0);
    // Old extent 60 - 20 = 40 by 50 - 30 = 20, new extent 100 - 20 = 80 by 40 - 30 = 10, both
    // measured from the start to the end.
    EXPECT_EQ(scale, TRect(F(40), F(20), F(80), F(10)));
    EXPECT_EQ(End(line, kPropLineEnd), TPoint(F(60), F(50))) << "the caller applies it";
    // The last argument is the handle that was dragged. It is needed because the scale holds sizes
    // only: it tells which of the two ends stays in place.
    lineTool->PostResize(contents, line, scale, 1);
    RunPosted();
    EXPECT_EQ(End(line, kPropLineEnd), TPoint(F(100), F(40)));
    EXPECT_EQ(End(line, kPropLineStart), TPoint(F(20), F(30)));
    // The start dragged past the end turns the line over.
    EXPECT_EQ(DragEnd(line, 0, TPoint(F(20), F(30)), 150, 60, &scale, &message), 1);
    // The line now runs from (20, 30) to (100, 40), so the old sizes are 80 and 10. With the start
    // at (150, 60) they are 100 - 150 = -50 and 40 - 60 = -20, the signs telling that the line was
    // turned over.
    EXPECT_EQ(scale, TRect(F(80), F(10), F(-50), F(-20)));
    lineTool->PostResize(contents, line, scale, 0);
    RunPosted();
    EXPECT_EQ(End(line, kPropLineStart), TPoint(F(150), F(60)));
    EXPECT_EQ(End(line, kPropLineEnd), TPoint(F(100), F(40)));
}

TEST_F(LineEnds, AnEndDroppedOnAPolygonsFirstPointWithTheJoinKeyJoinsThem) {
    const std::vector<uint8_t> table = OneMeaning(kModKeyGrow, 0, 0x014F6927);
    ASSERT_TRUE(app->Modifications()->AddResource(table.data(), table.size()));
    TDrawObjHeader h{};
    h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCPolyDToolClassTag);
    std::vector<uint8_t> r(sizeof h);
    std::memcpy(r.data(), &h, sizeof h);
    // The polygon is made before the line and therefore lies below it. Its first point, (120, 80),
    // is the end to be joined.
    const int32_t polygon = Append(r);
    TValueList points;
    PointListValue({TPoint(F(120), F(80)), TPoint(F(160), F(80)), TPoint(F(160), F(120))}, &points);
    ASSERT_EQ(polyTool->Create(contents, polygon, &points, nullptr), 0);
    const int32_t line = MakeLine(TPoint(F(20), F(30)), TPoint(F(60), F(50)));
    TRect scale;
    TMessage* message = nullptr;
    // Released a pixel beside the polygon's first point: the end snaps onto it.
    EXPECT_EQ(DragEnd(line, 1, TPoint(F(60), F(50)), 121, 81, &scale, &message), 1);
    // The tracking gives the message to its caller, who has to release it. The TempRef does that
    // also when the assertion below ends the test.
    TempRef<TMessage> joined(message);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->MessageTag(), 0x014E6864u);
    auto code = [&](uint32_t tag) {
        TempRef<TValue> v(message->LookupParameter(tag));
        return v.Get() ? static_cast<uint32_t>(v->payload) : 0u;
    };
    EXPECT_EQ(code(0x014E68B7), 0x4A6E4564u) << "the line's end: 'JnEd'";
    EXPECT_EQ(code(0x014E68C7), 0x4A6E5374u) << "the polygon's first point: 'JnSt'";
    // Measured to the polygon's point and not to the pointer: 120 - 20 = 100 and 80 - 30 = 50,
    // where the release at (121, 81) would give 101 and 51.
    EXPECT_EQ(scale, TRect(F(40), F(20), F(100), F(50)));
    // The resize is run before the join, so that the line's end already lies on the polygon's
    // point when the two are made one.
    lineTool->PostResize(contents, line, scale, 1);
    RunPosted();
    EXPECT_EQ(End(line, kPropLineEnd), TPoint(F(120), F(80)));
    EXPECT_EQ(contents->Message(message), kStatusDrawChanged);
    // Asks for the tool anew, as the joined object need not belong to the same one as before.
    CDrawTool* now = contents->GetPrimitiveToolClass(polygon);
    ASSERT_NE(now, nullptr);
    int32_t n = 0;
    // The array is made for the caller, who gives it back with Free after copying the points.
    TPoint* joinedPoints = now->GetPointList(contents, polygon, &n, nullptr, false);
    const std::vector<TPoint> got(joinedPoints, joinedPoints + n);
    Free(joinedPoints);
    // Two points of the line and three of the polygon make four, since the shared one is kept
    // once.
    const std::vector<TPoint> want = {TPoint(F(20), F(30)), TPoint(F(120), F(80)),
                                      TPoint(F(160), F(80)), TPoint(F(160), F(120))};
    EXPECT_EQ(got, want) << "the line's start, then the polygon from the shared point";
}

TEST_F(LineEnds, TheHandlesAreTheEndsAndLieAtTheirCornersOfTheExtent) {
    // The start is at the right-bottom and the end at the left-top, the reverse of the usual
    // drawing direction. With a line drawn the usual way a mix-up of handle and corner could go
    // unnoticed.
    const int32_t line = MakeLine(TPoint(F(60), F(50)), TPoint(F(20), F(30)));
    // Corner 0 of the extent is the left-top and 3 the right-bottom. The handle's number tells
    // which end it is, and the corner follows from where that end lies.
    EXPECT_EQ(lineTool->Handle2BoundsPoint(contents, line, 1), 0) << "the end at the left-top";
    EXPECT_EQ(lineTool->Handle2BoundsPoint(contents, line, 0), 3) << "the start at right-bottom";
    THeldDrawRecord record(contents, line, false);
    for (const auto& [x, y, number] : {std::tuple{60, 50, 0}, std::tuple{20, 30, 1}}) {
        TViewHitTest test;
        test.point = TPoint(F(x), F(y));
        TSingleObjHitData hit;
        // Each end has to be reported as a handle with its own number: 0 at the start, 1 at the
        // end, whatever corner it lies at.
        ASSERT_TRUE(lineTool->HitTest(1, &test, contents, line, &record.handle, record.size, &hit,
                                      focus, false));
        EXPECT_EQ(hit.part, kHitPartHandle);
        EXPECT_EQ(hit.number, number);
    }
    // The counter-check, far from the line, so that a hit test which accepts each point would not
    // pass.
    TViewHitTest away;
    away.point = TPoint(F(200), F(150));
    TSingleObjHitData none;
    EXPECT_FALSE(lineTool->HitTest(1, &away, contents, line, &record.handle, record.size, &none,
                                   focus, false));
}
