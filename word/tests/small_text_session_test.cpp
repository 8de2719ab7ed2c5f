// Edit sessions of small-text parts, through a stand-in for the reflow of one part: an
// auto-sizing session's frame starts at the origin as wide as the text and grows as its
// alignment says while the user types, and a session's end stores typed paragraph ends in
// their private form unless the part keeps real white space.
#include "components/kernel/containers.h"
#include "components/styles/style.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/undo_word.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/char_style.h"
#include "ui/mouse/mouse_hook_interfaces.h"
#include "ui/views/container.h"
#include "word/small_reflow.h"
#include "ui/views/view_behavior.h"
#include "word/small_text.h"
#include "word/small_text_session.h"
#include "word/testing/styled_text_place.h"
#include "word/testing/window_target.h"
#include "word/views/small_text_view.h"

#include "graphics/values/matrix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

constexpr Fixed kUnit = 0x10000;

// The stand-in reflow of one part: a plain reflow of the text (which holds the one part) that
// does what a part's reflow does after each reflow.
class TPartReflow final : public CTextReflow {
public:
    TPartReflow(CSmallText* text, int32_t slot, uint16_t pipe)
        : CTextReflow(text, slot, pipe), small(text) {}
    void LinesChanged() override { small->PartReflowed(this, false); }
    static inline std::map<const CTextReflow*, uint32_t> parts;

private:
    CSmallText* small;
};

CTextReflow* MakePartReflow(CSmallText* text, int32_t slot, uint16_t pipe) {
    return new TPartReflow(text, slot, pipe);
}
bool SetPart(CTextReflow* reflow, uint32_t part, uint16_t, const TRect& area) {
    TPartReflow::parts[reflow] = part;
    reflow->SetArea(&area);
    return true;
}
uint32_t PartOf(const CTextReflow* reflow) {
    const auto it = TPartReflow::parts.find(reflow);
    return it == TPartReflow::parts.end() ? 0 : it->second;
}

// An owner that notes the frames its parts move to.
class TFrameOwner final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        CObject::RegisterMessageMethod(&sClass, kMsgGetExtend, &GetExtend);
    }
    TClass* Class() const override { return &sClass; }
    // Answers a part's extent when given one; refuses otherwise.
    static uintptr_t GetExtend(CObject* self, TMessage* message) {
        auto* owner = static_cast<TFrameOwner*>(self);
        TempRef<TValue> out(message->LookupElement(kElemContExtent));
        if (owner->partExtent.y <= 0 || !out) return StatusAnswer(kStatusRefused);
        *reinterpret_cast<TPoint*>(out->payload) = owner->partExtent;
        return 0;
    }
    TPoint partExtent;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        told.push_back(tag);
        if (tag == kSmallTextPartMoved && value && value->size >= 17) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(value->payload);
            TRect frame;
            std::memcpy(&frame, bytes, 16);
            frames.push_back(frame);
            alignments.push_back(bytes[16]);
        }
        if (tag == kSmallTextPartStyleChanged && parameter)
            styled.push_back(static_cast<uint32_t>(parameter->payload));
        return tag == kSmallTextPartStyleChanged ? styleAnswer : 0;
    }
    std::vector<uint32_t> told;   // every tag the owner was sent
    std::vector<uint32_t> styled; // address data of the parts told of a style change
    int32_t styleAnswer = 0;
    std::vector<TRect> frames;
    std::vector<uint8_t> alignments;
};

TClass TFrameOwner::sClass(ClassId(0xF37C1), kCObjectClassTag, 0, &TFrameOwner::RegisterClass);

class SmallTextSessionTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        before = SetPartReflowCalls({&MakePartReflow, &SetPart, &PartOf});
        place = new TStyledTextPlace;
        ASSERT_NE(CSmallText::NewInCluster(place->Text(), &item), nullptr);
        owner = new TFrameOwner;
        Text()->SetOwner(owner, nullptr, 0, nullptr);
        host = new CContainer(nullptr);
    }
    void TearDown() override {
        item = RClusterItem();
        host->Release();
        delete place;
        owner->Release();
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        SetPartReflowCalls(before);
        TPartReflow::parts.clear();
        KernelTest::TearDown();
    }
    CSmallText* Text() { return CSmallText::OfCluster(item); }
    void FreshText() {
        item = RClusterItem();
        ASSERT_NE(CSmallText::NewInCluster(place->Text(), &item), nullptr);
        Text()->SetOwner(owner, nullptr, 0, nullptr);
    }
    // Types the characters at the part's end, as a key at a caret there does.
    void TypeAtEnd(uint32_t part, const std::u16string& chars) {
        CTextBlockList* blocks = Text()->TextBlocks();
        TTextElemRecord record;
        ASSERT_TRUE(Text()->Partitions()->GetTextElem(part, &record));
        const int32_t at = blocks->TPList()->CloneTP(record.head.range.end, 0, 0);
        const TTextRange caret{at, at, 0};
        Text()->ReplaceText(&caret, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        blocks->FreeTP(at);
    }
    int32_t LiveReflows() {
        int32_t n = 0;
        for (int32_t i = 1; i <= Text()->ReflowCount(); ++i)
            if (Text()->ReflowAt(i)) ++n;
        return n;
    }

    TPartReflowCalls before;
    TStyledTextPlace* place = nullptr;
    RClusterItem item;
    TFrameOwner* owner = nullptr;
    CContainer* host = nullptr;
};

TEST_F(SmallTextSessionTest, AnAutoSizingFrameGrowsAsItsAlignmentSays) {
    const TPoint origin(40 * kUnit, 20 * kUnit);
    for (uint8_t alignment : {0, 1, 2}) {
        // A text of its own for each case: the stand-in lays out the whole text.
        FreshText();
        const uint32_t part = Text()->NewPart(0x0A000100u + alignment, 0, nullptr, false);
        Text()->Concat(part, u"ab", 2, 0);
        const int32_t session = Text()->NewEditSession(part, origin, host, 0, nullptr);
        ASSERT_GT(session, 0);
        CView* view = Text()->EditView(session);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->SuperView(), host);
        EXPECT_TRUE(view->IsA(kCSmallTextViewClassTag));
        // The frame starts at the origin, as wide as the text.
        EXPECT_EQ(view->Location(), origin);
        const Fixed before = view->Size().x;
        ASSERT_GT(before, 0);
        EXPECT_EQ(before, Text()->SessionReflow(session)->ContentExtent(false, 0).x);

        Text()->SetEditAlignment(view, alignment);
        TypeAtEnd(part, u"cdefgh");
        Text()->SessionReflow(session)->WaitForReflow();
        const Fixed growth = view->Size().x - before;
        ASSERT_GT(growth, 0) << "typing widened the text";
        const Fixed shift[] = {0, growth / 2, growth};
        EXPECT_EQ(view->Location().x, origin.x - shift[alignment]) << int{alignment};
        EXPECT_EQ(view->Location().y, origin.y);
        ASSERT_FALSE(owner->frames.empty());
        EXPECT_EQ(owner->frames.back().left, origin.x - shift[alignment]);
        EXPECT_EQ(owner->frames.back().right - owner->frames.back().left, view->Size().x);
        EXPECT_EQ(owner->alignments.back(), alignment);
        Text()->TerminateEditSession(session);
        EXPECT_EQ(Text()->Text(part), u"abcdefgh");
    }
}

// A session opened with a transform (a turned frame's mapping in the host's coordinates) shows
// its view mapped by it: the view's own points reach the host where the transform puts the
// host's; without one the view is not mapped.
TEST_F(SmallTextSessionTest, ASessionWithATransformMapsItsViewAsTheOwnerDrawsThePart) {
    const TPoint origin(40 * kUnit, 20 * kUnit);
    const uint32_t part = Text()->NewPart(0x0A000100u, 0, nullptr, false);
    Text()->Concat(part, u"abc", 3, 0);
    TSMatrix turn;
    const TPoint centre(60 * kUnit, 25 * kUnit);
    turn.Rotate(0x4000, &centre); // a quarter turn about a point inside the frame
    const TSMatrix* const transforms[] = {nullptr, &turn};
    for (const TSMatrix* transform : transforms) {
        const int32_t session = Text()->NewEditSession(part, origin, host, 0, nullptr, transform);
        ASSERT_GT(session, 0);
        CView* view = Text()->EditView(session);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->Location(), origin);
        TPoint ends[2] = {TPoint(0, 0), TPoint(view->Size().x, 0)};
        view->LocalToGlobal(ends, host, 2);
        TPoint expected[2] = {origin, TPoint(origin.x + view->Size().x, origin.y)};
        if (transform) transform->TransformPoints(2, expected);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(ends[i].x, expected[i].x, 2) << i << (transform ? " turned" : "");
            EXPECT_NEAR(ends[i].y, expected[i].y, 2) << i << (transform ? " turned" : "");
        }
        Text()->TerminateEditSession(session);
    }
}

// The same through the small reflow the program installs: a session's view follows its text
// as the part is laid out again, centred, and the owner hears of each new frame.
TEST_F(SmallTextSessionTest, TheProgramsSmallReflowDrivesAnAutoSizingSession) {
    SetPartReflowCalls(before);
    ASSERT_NE(PartReflowCalls().make, nullptr) << "the small reflow installs its calls";
    const TPoint origin(40 * kUnit, 20 * kUnit);
    const uint32_t part = Text()->NewPart(0x0A000201u, 0, nullptr, false);
    Text()->Concat(part, u"ab", 2, 0);
    const int32_t session = Text()->NewEditSession(part, origin, host, 0, nullptr);
    ASSERT_GT(session, 0);
    CView* view = Text()->EditView(session);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(Text()->SessionReflow(session)->IsA(kCSmallReflowClassTag));
    const Fixed before = view->Size().x;
    ASSERT_GT(before, 0);
    Text()->SetEditAlignment(view, 1);
    const size_t told = owner->frames.size();
    TypeAtEnd(part, u"cdefgh");
    Text()->SessionReflow(session)->WaitForReflow();
    const Fixed growth = view->Size().x - before;
    ASSERT_GT(growth, 0) << "typing widened the text";
    EXPECT_EQ(view->Location().x, origin.x - growth / 2);
    ASSERT_GT(owner->frames.size(), told);
    EXPECT_EQ(owner->frames.back().right - owner->frames.back().left, view->Size().x);
    Text()->TerminateEditSession(session);
    EXPECT_EQ(Text()->Text(part), u"abcdefgh");
    EXPECT_EQ(LiveReflows(), 0);
}

// A turned session's centred frame grows along its own top edge: its left edge moves through
// the view's mapping, so that the middle of the turned top edge stays where it was.
TEST_F(SmallTextSessionTest, ATurnedCentredFrameGrowsAlongItsOwnTopEdge) {
    SetPartReflowCalls(before);
    const TPoint origin(40 * kUnit, 20 * kUnit);
    const uint32_t part = Text()->NewPart(0x0A000201u, 0, nullptr, false);
    Text()->Concat(part, u"ab", 2, 0);
    TSMatrix turn;
    const TPoint centre(45 * kUnit, 25 * kUnit);
    turn.Rotate(0x4000, &centre); // a quarter turn
    const int32_t session = Text()->NewEditSession(part, origin, host, 0, nullptr, &turn);
    ASSERT_GT(session, 0);
    CView* view = Text()->EditView(session);
    ASSERT_NE(view, nullptr);
    Text()->SetEditAlignment(view, 1);
    TPoint middle(view->Size().x / 2, 0);
    view->LocalToGlobal(&middle, host, 1);
    const Fixed before = view->Size().x;
    TypeAtEnd(part, u"cdefgh");
    Text()->SessionReflow(session)->WaitForReflow();
    ASSERT_GT(view->Size().x - before, 0) << "typing widened the text";
    TPoint now(view->Size().x / 2, 0);
    view->LocalToGlobal(&now, host, 1);
    EXPECT_NEAR(now.x, middle.x, 2);
    EXPECT_NEAR(now.y, middle.y, 2);
    Text()->TerminateEditSession(session);
}

// The owner gives a part a new area: the part is measured in it, and its edit session takes it
// and is laid out in it at once, the owner not told meanwhile; the same size changes nothing.
TEST_F(SmallTextSessionTest, ANewAreaReachesThePartsSessionAtOnce) {
    SetPartReflowCalls(before);
    const TRect wide(0, 0, 100 * kUnit, 50 * kUnit);
    const uint32_t part = Text()->NewPart(0x0A000201u, 0, &wide, false);
    const std::u16string chars = u"one two three four five six seven eight";
    Text()->Concat(part, chars.data(), static_cast<int32_t>(chars.size()), 0);
    const int32_t session = Text()->NewEditSession(part, TPoint(0, 0), host, 0, nullptr);
    ASSERT_GT(session, 0);
    CTextReflow* reflow = Text()->SessionReflow(session);
    CView* view = Text()->EditView(session);
    ASSERT_NE(view, nullptr);
    TSmallTextMetrics wideMeasure;
    Text()->SmallTextMetrics(part, &wideMeasure, 0, 0, false);
    const struct {
        const char* what;
        uint32_t part;
        TRect area;
        TPoint size; // the session's area afterwards
    } cases[] = {
        {"narrower", part, TRect(0, 0, 60 * kUnit, 40 * kUnit), TPoint(60 * kUnit, 40 * kUnit)},
        {"the same size elsewhere", part, TRect(5 * kUnit, 5 * kUnit, 65 * kUnit, 45 * kUnit),
         TPoint(60 * kUnit, 40 * kUnit)},
        {"no such part", part + 1, TRect(0, 0, 30 * kUnit, 30 * kUnit),
         TPoint(60 * kUnit, 40 * kUnit)},
    };
    for (const auto& c : cases) {
        owner->told.clear();
        Text()->AreaChange(c.part, c.area);
        EXPECT_TRUE(owner->told.empty()) << c.what;
        const TRect area = reflow->Area();
        EXPECT_EQ(TPoint(area.right - area.left, area.bottom - area.top), c.size) << c.what;
        EXPECT_EQ(view->Size(), c.size) << c.what;
        TPoint measuredIn;
        Text()->CalcAreaSize(part, &measuredIn);
        EXPECT_EQ(measuredIn, c.size) << c.what;
    }
    TSmallTextMetrics narrow;
    Text()->SmallTextMetrics(part, &narrow, 0, 0, false);
    EXPECT_LE(narrow.width, 60 * kUnit);
    EXPECT_LT(narrow.width, wideMeasure.width) << "measured anew in the narrower area";
    EXPECT_LE(reflow->ContentExtent(false, 0).x, 60 * kUnit) << "laid out in the new area";
    Text()->TerminateEditSession(session);
}

// A vertical part's session lays it out turned: its lines stack leftward from the origin and
// run down, and its view is sized to the turned extent at once.
TEST_F(SmallTextSessionTest, AVerticalPartsSessionViewIsItsExtentTurned) {
    SetPartReflowCalls(before);
    const TPoint origin(40 * kUnit, 20 * kUnit);
    const uint32_t part = Text()->NewPart(0x0A000301u, kPartVertical, nullptr, false);
    Text()->Concat(part, u"abc", 3, 0);
    const size_t told = owner->frames.size();
    const int32_t session = Text()->NewEditSession(part, origin, host, 0, nullptr);
    ASSERT_GT(session, 0);
    CView* view = Text()->EditView(session);
    ASSERT_NE(view, nullptr);
    CTextReflow* reflow = Text()->SessionReflow(session);
    EXPECT_TRUE(reflow->Flags() & kReflowVertical);
    const TPoint extent = reflow->ContentExtent(false, 0);
    ASSERT_GT(extent.x, extent.y) << "three characters on one line";
    EXPECT_EQ(view->Size(), TPoint(extent.y, extent.x));
    EXPECT_EQ(view->Location(), TPoint(origin.x - extent.y, origin.y));
    ASSERT_GT(owner->frames.size(), told) << "the owner hears of the turned frame";
    EXPECT_EQ(owner->frames.back(),
              TRect(origin.x - extent.y, origin.y, origin.x, origin.y + extent.x));
    EXPECT_FALSE(TakePartAutoSizeForce()) << "the force is spent on the session's reflow";
    // The view is turned a quarter about the centre of a square as high as the text.
    static_cast<CWordView*>(view)->ResetMapping();
    TSmallTextMetrics measured;
    Text()->SmallTextMetrics(part, &measured, kSmallTextUnbounded, kSmallTextUnbounded, false);
    TSMatrix turn;
    const TPoint about(measured.height / 2, measured.height / 2);
    turn.Rotate(0x4000, &about);
    TSMatrix mapping;
    view->CatenateViewMapping(&mapping);
    EXPECT_EQ(mapping.a, turn.a);
    EXPECT_EQ(mapping.b, turn.b);
    EXPECT_EQ(mapping.tx - view->Location().x, turn.tx);
    EXPECT_EQ(mapping.ty - view->Location().y, turn.ty);
    // An owner that gives the part's height has the view turned about that height instead.
    owner->partExtent = TPoint(10 * kUnit, measured.height + 6 * kUnit);
    static_cast<CWordView*>(view)->ResetMapping();
    TSMatrix given;
    const TPoint aboutGiven(owner->partExtent.y / 2, owner->partExtent.y / 2);
    given.Rotate(0x4000, &aboutGiven);
    TSMatrix asked;
    view->CatenateViewMapping(&asked);
    EXPECT_EQ(asked.tx - view->Location().x, given.tx);
    EXPECT_EQ(asked.ty - view->Location().y, given.ty);
    EXPECT_NE(asked.tx, mapping.tx);
    Text()->TerminateEditSession(session);
    EXPECT_EQ(LiveReflows(), 0);
}

// A paragraph end typed in a session is kept in its private form when the session ends,
// unless the part holds real white space; the session leaves nothing behind.
TEST_F(SmallTextSessionTest, ATypedParagraphEndIsStoredInItsPrivateForm) {
    const struct {
        uint16_t flags;
        char16_t stored;
    } cases[] = {{0, kPrivateParagraphEnd}, {kPartRealWhiteSpace, u'\r'}};
    for (const auto& c : cases) {
        const TRect area(0, 0, 60 * kUnit, 30 * kUnit);
        const uint32_t part = Text()->NewPart(0x0A000200u + c.flags, c.flags, &area, false);
        Text()->Concat(part, u"one", 3, 0);
        const int32_t session = Text()->NewEditSession(part, TPoint(0, 0), host, 0, nullptr);
        ASSERT_GT(session, 0);
        CView* view = Text()->EditView(session);
        ASSERT_NE(view, nullptr);
        // A bounded part keeps its area as the frame.
        EXPECT_EQ(view->Size(), TPoint(60 * kUnit, 30 * kUnit));
        TypeAtEnd(part, u"\rtwo");
        EXPECT_EQ(Text()->Text(part), std::u16string(u"one\rtwo"));
        Text()->TerminateEditSession(session);
        EXPECT_EQ(Text()->Text(part), std::u16string(u"one") + c.stored + u"two") << c.flags;
        EXPECT_EQ(Text()->EditView(session), nullptr);
        EXPECT_EQ(host->SubViewCount(), 0);
        EXPECT_EQ(LiveReflows(), 0);
        EXPECT_FALSE(Text()->Containers()->ElementValid(session));
    }
}

// A style change is told first for the parts shown in sessions and views, then for the rest in
// order; an owner's refusal ends the walk.
TEST_F(SmallTextSessionTest, StyleChangesAreToldForShownPartsFirst) {
    const auto body = static_cast<int16_t>(place->bodyText);
    const uint32_t first = Text()->NewPart(0x11, 0, nullptr, false);
    const uint32_t shown = Text()->NewPart(0x22, 0, nullptr, false);
    const uint32_t last = Text()->NewPart(0x33, 0, nullptr, false);
    for (const uint32_t part : {first, shown, last}) {
        Text()->Concat(part, u"ab", 2, 0);
        Text()->SetPartStyle(part, body);
    }
    const int32_t session = Text()->NewEditSession(shown, TPoint(0, 0), host, 0, nullptr);
    ASSERT_GT(session, 0);
    Text()->StyleChangeNoti(kCCharStyleClassTag); // takes the document's seed
    owner->styled.clear();
    auto* style = dynamic_cast<CStyle*>(place->sheet->StyleAt(body, kCCharStyleClassTag));
    ASSERT_NE(style, nullptr);
    style->TriggerDocuStyleChanged();
    EXPECT_EQ(Text()->StyleChangeNoti(kCCharStyleClassTag), 0);
    EXPECT_EQ(owner->styled, (std::vector<uint32_t>{0x22, 0x11, 0x33}));
    // The session's reflow was laid out anew.
    EXPECT_TRUE(Text()->SessionReflow(session)->IsActive());
    owner->styled.clear();
    owner->styleAnswer = kStatusRefused;
    style->TriggerDocuStyleChanged();
    EXPECT_EQ(Text()->StyleChangeNoti(kCCharStyleClassTag), 0);
    EXPECT_EQ(owner->styled, (std::vector<uint32_t>{0x22}));
    Text()->TerminateEditSession(session);
}

// Sessions are named by their slots: ending one leaves the others as they are.
TEST_F(SmallTextSessionTest, EndingASessionLeavesTheOthers) {
    const uint32_t a = Text()->NewPart(0x41, 0, nullptr, false);
    const uint32_t b = Text()->NewPart(0x42, 0, nullptr, false);
    const int32_t first = Text()->NewEditSession(a, TPoint(0, 0), host, 0, nullptr);
    const int32_t second = Text()->NewEditSession(b, TPoint(0, 0), host, 0, nullptr);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    CView* kept = Text()->EditView(second);
    // Each session keeps its own state.
    Text()->ChangeEditSessionDirty(second, true);
    EXPECT_FALSE(Text()->EditSessionDirty(first));
    EXPECT_TRUE(Text()->EditSessionDirty(second));
    EXPECT_TRUE(Text()->ChangeAnchor(second, TPoint(5 * kUnit, 6 * kUnit)));
    EXPECT_FALSE(Text()->ChangeAnchor(second, TPoint(5 * kUnit, 6 * kUnit))) << "already there";
    EXPECT_EQ(Text()->SessionReflow(second)->Area().left, 5 * kUnit);
    EXPECT_EQ(Text()->SessionReflow(second)->Area().top, 6 * kUnit);
    EXPECT_EQ(Text()->SessionReflow(first)->Area().left, 0);
    Text()->TerminateEditSession(first);
    EXPECT_EQ(Text()->EditView(first), nullptr);
    EXPECT_FALSE(Text()->ChangeAnchor(first, TPoint(0, 0)));
    EXPECT_EQ(Text()->EditView(second), kept);
    ASSERT_NE(Text()->SessionReflow(second), nullptr);
    EXPECT_EQ(PartOf(Text()->SessionReflow(second)), b);
    EXPECT_EQ(Text()->SessionReflow(second)->ContainerSlot(), second);
    EXPECT_EQ(LiveReflows(), 1);
    Text()->TerminateEditSession(second);
    EXPECT_EQ(LiveReflows(), 0);
    EXPECT_EQ(host->SubViewCount(), 0);
}

TEST_F(SmallTextSessionTest, AMissingPartOpensNoSession) {
    EXPECT_EQ(Text()->NewEditSession(0, TPoint(0, 0), host, 0, nullptr), 0);
    const uint32_t part = Text()->NewPart(0x0A000301, 0, nullptr, false);
    Text()->DeletePart(part);
    EXPECT_EQ(Text()->NewEditSession(part, TPoint(0, 0), host, 0, nullptr), 0);
    EXPECT_EQ(LiveReflows(), 0);
}

// Sessions in a window: the session's view selects its part in the window's selection of the
// text, and changes mark only the sessions whose parts they touch.
class SmallTextWindowSessionTest : public SmallTextSessionTest {
protected:
    void SetUp() override {
        SmallTextSessionTest::SetUp();
        shown = new word_testing::TWindowTarget;
        window = shown->window;
        target = shown->target;
    }
    void TearDown() override {
        delete shown;
        SmallTextSessionTest::TearDown();
    }
    CTextSelList* WindowSelection() {
        CSelection* s = target->GetSelection(Text());
        return CObject::IsA(s, kCTextSelListClassTag) ? static_cast<CTextSelList*>(s) : nullptr;
    }
    int32_t Pos(int32_t tp) { return Text()->TextBlocks()->PosOfTP(tp); }
    std::pair<int32_t, int32_t> PartSpan(uint32_t part) {
        TTextElemRecord record;
        EXPECT_TRUE(Text()->Partitions()->GetTextElem(part, &record));
        return {Pos(record.head.range.start), Pos(record.head.range.end)};
    }
    word_testing::TWindowTarget* shown = nullptr;
    CWindow* window = nullptr;
    CContextTarget* target = nullptr;
};

TEST_F(SmallTextWindowSessionTest, ASessionSelectsItsWholePart) {
    const uint32_t before = Text()->NewPart(0x51, 0, nullptr, false);
    Text()->Concat(before, u"first", 5, 0);
    const TRect area(0, 0, 90 * kUnit, 20 * kUnit);
    const uint32_t part = Text()->NewPart(0x52, 0, &area, false);
    Text()->Concat(part, u"second", 6, 0);
    const int32_t session = Text()->NewEditSession(part, TPoint(0, 0), window, 0, nullptr);
    ASSERT_GT(session, 0);
    CView* view = Text()->EditView(session);
    EXPECT_EQ(CSmallText::PartFromView(view), part);
    EXPECT_EQ(CSmallText::PartFromView(window), 0u) << "not a view of a part";
    CTextSelList* selection = WindowSelection();
    ASSERT_NE(selection, nullptr);
    ASSERT_EQ(selection->Count(), 1);
    const TTextSelection record = selection->RecordAt(1);
    EXPECT_EQ(std::make_pair(Pos(record.range.start), Pos(record.range.end)), PartSpan(part));
    Text()->TerminateEditSession(session);
    EXPECT_EQ(CSmallText::PartFromView(nullptr), 0u);
}

// A chart keeps its title and category names as parts of one small text: Select All, typing,
// Backspace and Delete in the title's edit change the title only.
TEST_F(SmallTextWindowSessionTest, SelectAllAndTypingInAPartsEditKeepTheOtherParts) {
    const uint32_t north = Text()->NewPart(0x71, 0, nullptr, false);
    Text()->Concat(north, u"North", 5, 0);
    const uint32_t title = Text()->NewPart(0x72, 0, nullptr, false);
    Text()->Concat(title, u"Sales", 5, 0);
    const uint32_t south = Text()->NewPart(0x73, 0, nullptr, false);
    Text()->Concat(south, u"South", 5, 0);
    const int32_t session = Text()->NewEditSession(title, TPoint(0, 0), window, 0, nullptr);
    ASSERT_GT(session, 0);
    CTextSelList* selection = WindowSelection();
    ASSERT_NE(selection, nullptr);
    // A caret first, so that Select All has something to widen.
    TTextSelection caret = selection->RecordAt(1);
    CTPList* tps = Text()->TextBlocks()->TPList();
    caret.range.start = tps->CloneTP(caret.range.end, 0, 0);
    caret.range.end = tps->CloneTP(caret.range.end, 0, 0);
    selection->RemoveAllSelections();
    selection->AddSelection(caret, false);
    selection->SelectAll(nullptr);
    ASSERT_EQ(selection->Count(), 1);
    TTextSelection all = selection->RecordAt(1);
    EXPECT_EQ(std::make_pair(Pos(all.range.start), Pos(all.range.end)), PartSpan(title));
    selection->TypeCharacters(u"Revenue", 7);
    selection->FlushTyping();
    EXPECT_EQ(Text()->Text(title), u"Revenue");
    EXPECT_EQ(Text()->Text(north), u"North");
    EXPECT_EQ(Text()->Text(south), u"South");
    // Delete at the part's end and Backspace past its start stop at its edges.
    for (int i = 0; i < 3; ++i)
        selection->DeleteChar(true);
    for (int i = 0; i < 10; ++i)
        selection->DeleteChar(false);
    EXPECT_EQ(Text()->Text(title), u"");
    EXPECT_EQ(Text()->Text(north), u"North");
    EXPECT_EQ(Text()->Text(south), u"South");
    selection->TypeCharacters(u"Q1", 2);
    selection->FlushTyping();
    selection->SelectAll(nullptr);
    all = selection->RecordAt(1);
    EXPECT_EQ(std::make_pair(Pos(all.range.start), Pos(all.range.end)), PartSpan(title));
    EXPECT_EQ(Text()->Text(title), u"Q1");
    Text()->TerminateEditSession(session);
    EXPECT_EQ(Text()->Text(north), u"North");
    EXPECT_EQ(Text()->Text(south), u"South");
}

TEST_F(SmallTextWindowSessionTest, OnlyChangesToASessionsPartMarkItDirty) {
    const uint32_t edited = Text()->NewPart(0x61, 0, nullptr, false);
    const uint32_t other = Text()->NewPart(0x62, 0, nullptr, false);
    Text()->Concat(edited, u"ab", 2, 0);
    Text()->Concat(other, u"xy", 2, 0);
    const int32_t session = Text()->NewEditSession(edited, TPoint(0, 0), window, 0, nullptr);
    ASSERT_GT(session, 0);
    EXPECT_FALSE(Text()->EditSessionDirty(session));
    Text()->Concat(other, u"z", 1, 0);
    EXPECT_FALSE(Text()->EditSessionDirty(session)) << "another part changed";
    // While held, changes mark nothing.
    Text()->SuspendUpdates();
    TypeAtEnd(edited, u"c");
    Text()->ResumeUpdates();
    EXPECT_FALSE(Text()->EditSessionDirty(session));
    TypeAtEnd(edited, u"d");
    EXPECT_TRUE(Text()->EditSessionDirty(session));
    Text()->ChangeEditSessionDirty(session, false);
    EXPECT_FALSE(Text()->EditSessionDirty(session));
    Text()->Flush(session); // nothing typed waits
    EXPECT_EQ(Text()->Text(edited), u"abcd");
    Text()->TerminateEditSession(session);
}

TEST_F(SmallTextWindowSessionTest, ATransformForEditSetsTheViewsMapping) {
    const uint32_t part = Text()->NewPart(0x71, 0, nullptr, false);
    Text()->Concat(part, u"ab", 2, 0);
    const int32_t session = Text()->NewEditSession(part, TPoint(0, 0), window, 0, nullptr);
    ASSERT_GT(session, 0);
    auto* view = static_cast<CMivoView*>(Text()->EditView(session));
    TTransformData transform;
    transform.mapping.Scale(2 * kUnit, 2 * kUnit);
    Text()->ChangeTransformForEdit(session, &transform);
    EXPECT_EQ(view->Mapping(), transform.mapping);
    EXPECT_TRUE(Text()->SessionReflow(session)->IsActive());
    Text()->ChangeTransformForEdit(session, nullptr);
    EXPECT_FALSE(view->Mapping() != TSMatrix()) << "no transform: the identity";
    Text()->TerminateEditSession(session);
}

// Opening and ending a session are no undo steps: the newest record goes when it is a text
// record of the small text, and stays when it belongs to another text.
TEST_F(SmallTextWindowSessionTest, OpeningAndEndingDropTheNewestTextUndoOfTheText) {
    // The program around the text, for this test only: the test's thread is its main thread.
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = MakeDispatchProgram(&main, &loom);
    app->SetUndoLevel(1);
    auto* undo = new CUndoBehavior;
    Text()->AttachBehavior(undo);
    const uint32_t part = Text()->NewPart(0x81, 0, nullptr, false);
    const auto record = [&](CObject* of) {
        main->OpenGroup(true);
        auto* made = new CUndoWord(of, 0, kUndoKindTyping);
        undo->AddUndo(made);
        made->Release();
        main->CloseGroup(true);
    };
    const auto newest = [&]() -> CObject* {
        CUndoer* last = undo->AcquireMostRecentUndoer();
        if (last) last->Release();
        return last;
    };
    // While an import runs, the newest record goes whichever text it belongs to.
    struct Case {
        bool own;
        bool importing;
        bool dropped;
    } cases[] = {{true, false, true}, {false, false, false}, {false, true, true}};
    const bool importBefore = gImportInProg;
    for (const Case& c : cases) {
        int32_t session = 0;
        for (int step = 0; step < 2; ++step) {
            record(c.own ? static_cast<CObject*>(Text()) : place->Text());
            ASSERT_TRUE(CObject::IsA(newest(), kCUndoWordClassTag));
            gImportInProg = c.importing;
            if (step == 0)
                session = Text()->NewEditSession(part, TPoint(0, 0), window, 0, nullptr);
            else
                Text()->TerminateEditSession(session);
            gImportInProg = importBefore;
            EXPECT_EQ(newest() == nullptr, c.dropped) << c.own << c.importing << step;
        }
        undo->KillUndo();
    }
    Text()->DetachBehavior(undo);
    undo->Release();
    loom->KillThreads();
    app->Release();
    loom->Release();
}

// Takes every press and notes where it was, in its view's coordinates.
class CPressNoter final : public CViewBehavior {
public:
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t, uint8_t clicks, int16_t,
                            int32_t, CMouseCommand*, TEventData*) override {
        presses.push_back({button, where, clicks});
        return 1;
    }
    struct TPress {
        int32_t button;
        TPoint where;
        uint8_t clicks;
    };
    std::vector<TPress> presses;
};

// A press handed to a session at a global point reaches its view at that point in the view's
// own coordinates, as a click found by the views' hit search does (the caret goes there).
TEST_F(SmallTextWindowSessionTest, APressAtAGlobalPointReachesTheSessionsView) {
    host->SetLocation(TPoint(100 * kUnit, 200 * kUnit));
    window->AddSubView(host, nullptr, 0);
    const uint32_t part = Text()->NewPart(0x91, 0, nullptr, false);
    Text()->Concat(part, u"ab", 2, 0);
    const int32_t session =
        Text()->NewEditSession(part, TPoint(40 * kUnit, 20 * kUnit), host, 0, nullptr);
    ASSERT_GT(session, 0);
    TempRef<CPressNoter> noter(new CPressNoter);
    noter->AddTo(Text()->EditView(session));
    EXPECT_EQ(Text()->StartMouseTracking(session, Sorvex::kMouseButtonLeft,
                                         TPoint(150 * kUnit, 225 * kUnit), 0, 2, nullptr),
              1);
    ASSERT_EQ(noter->presses.size(), 1u);
    EXPECT_EQ(noter->presses[0].where, TPoint(10 * kUnit, 5 * kUnit));
    EXPECT_EQ(noter->presses[0].button, Sorvex::kMouseButtonLeft);
    EXPECT_EQ(noter->presses[0].clicks, 2);
    EXPECT_EQ(Text()->StartMouseTracking(session + 1, Sorvex::kMouseButtonLeft, TPoint(0, 0), 0, 1,
                                         nullptr),
              0)
        << "no such session";
    noter->Remove();
    Text()->TerminateEditSession(session);
    window->RemoveSubView(host, 0);
}

} // namespace
