// A text selection as its text changes and as it stops being current: the refresh that runs
// once after the last change (time from the pinned test clock), the queued hilite request,
// the element at the caret, the recorded typing handed to the recording hook; and the index
// and name markers of a text with their entries.
#include "calc/calculator/calc_interface.h"
#include "components/kernel/container_views.h"
#include "core/dictionaries/dictionary.h"
#include "components/styles/style.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "core/services/service_registry.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/strings/str.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/selections/selection.h"
#include "runtime/generic_threads/generic_thread.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/index_list.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_recording_hook.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/text_view_kinds.h"
#include "graphics/focus/focus_views.h"
#include "core/numeric/fixed_geometry.h"
#include "text/editing/word_im_client.h"
#include "text/engine/tp_list.h"
#include "text/reflow/text_reflow.h"
#include "word/testing/styled_text_place.h"
#include "ui/rulers/ruler.h"
#include "ui/views/container.h"
#include "word/rulers/word_ruler.h"
#include "word/text_selection_value.h"
#include "word/word_ref_admin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace {

// The keys whose dependants the calculation service is asked to recalculate, while registered.
class TKeyRecordingCalculator final : public CCalculator {
public:
    using CCalculator::RecalcDependees;
    void RecalcDependees(CObject*, int32_t key, bool) override { keys.push_back(key); }
    std::vector<int32_t> keys;
};
struct TRecordingService {
    TKeyRecordingCalculator* calculator = new TKeyRecordingCalculator;
    TRecordingService() { CMivoService::RegisterService(calculator, kServiceCalculator); }
    ~TRecordingService() {
        CMivoService::RegisterService(nullptr, kServiceCalculator);
        calculator->Release();
    }
    TRecordingService(const TRecordingService&) = delete;
    TRecordingService& operator=(const TRecordingService&) = delete;
    const std::vector<int32_t>& Keys() const { return calculator->keys; }
};

using word_testing::TStyledTextPlace;

struct TRecorded {
    uint32_t tag;
    std::u16string text;
    bool hasText;
    // The character-position range a select message names: start, end, flag word.
    int32_t from = -1, to = -1;
    uint16_t rangeFlags = 0;
};

class TTestRecordingHook final : public ITextRecordingHook {
public:
    void Record(TMessage* message) override {
        TRecorded r{message->MessageTag(), u"", false};
        TempRef<TValue> text(message->LookupElement(kElemRecordText));
        if (text && !text->IsEmpty()) {
            if (CStr* s = text->AcquireStr()) {
                r.text = s->ToUTF16();
                s->Release();
            }
            r.hasText = true;
        }
        TempRef<TValue> target(message->LookupElement(kElemRecordTarget));
        if (target && TToken::IsToken(target.Get()))
            if (TValue* part = TToken::Verify(target.Get())->PartCode();
                part && part->Type() == kTypeCharPosRange && part->size == kCharPosRangeSize) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(part->payload);
                std::memcpy(&r.from, bytes, 4);
                std::memcpy(&r.to, bytes + 4, 4);
                std::memcpy(&r.rangeFlags, bytes + 8, 2);
            }
        recorded.push_back(r);
    }
    std::vector<TRecorded> recorded;
};

// Notes the change notices that reach it.
class CSelWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t p = RegisterMethod(&sClass, kMsgChanged, &OnChanged);
        AddParameter(&sClass, p, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t OnChanged(CObject* self, uintptr_t change) {
        static_cast<CSelWatcher*>(self)->changes.push_back(static_cast<uint32_t>(change));
        return 0;
    }
    std::vector<uint32_t> changes;
};
TClass CSelWatcher::sClass(ClassId(0xF37E1), kCObjectClassTag, 0, &CSelWatcher::RegisterClass);

class TextSelRefreshTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        PinHostTickCount(true, 10000);
        dispatcher->Start();
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = text->TextBlocks();
        place->Insert(0, u"one two three");
        selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, nullptr);
    }
    void TearDown() override {
        SetTextRecordingHook(nullptr);
        if (selection) selection->Release();
        if (reflow) CObject::ZombieFree(reflow);
        Settle();
        loom->KillThreads();
        CTimedAction::FlushCache();
        delete place;
        PinHostTickCount(false);
        DispatchTest::TearDown();
    }
    void ShowInReflow() {
        auto* r = new CTextReflow(text, 1, 1);
        text->AddReflow(r);
        reflow = r;
        reflow->ZombieHold();
        selection->SetReflow(reflow, nullptr);
    }
    void Select(int32_t from, int32_t to) {
        selection->RemoveAllSelections();
        TTextSelection r;
        r.range.start = blocks->NewTPAt(from, 0);
        r.range.end = blocks->NewTPAt(to, 0);
        selection->AddSelection(r, true);
    }
    void TypeAtCaret(const std::u16string& chars) {
        const TTextSelection caret = selection->RecordAt(1);
        const TTextRange r{caret.range.start, caret.range.end, 0};
        selection->ArmRecording();
        text->ReplaceText(&r, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
    }
    // Moves the test clock on and lets the woken threads run.
    void Advance(uint32_t ms) {
        ASSERT_TRUE(YieldUntil([] { return HostTickWatchCount() > 0; }));
        AdvanceHostTickCount(ms);
        for (int i = 0; i < 20; ++i)
            loom->YieldThread();
    }
    bool YieldUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            loom->YieldThread();
        }
        return true;
    }

    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    CTextSelList* selection = nullptr;
    CObject* reflow = nullptr;
};

TEST_F(TextSelRefreshTest, TenChangesWithinTheDelayRefreshOnceAfterTheLast) {
    const int32_t before = selection->ChangesTold();
    EXPECT_TRUE(selection->ArmRefreshTimer(false));
    for (int i = 1; i < 10; ++i) {
        Advance(30);
        EXPECT_FALSE(selection->ArmRefreshTimer(false)) << "the timer moves, no second one";
    }
    Advance(kRefreshDelayTicks - 1);
    EXPECT_EQ(selection->ChangesTold(), before) << "not yet: 333 ms after the last change";
    Advance(1);
    ASSERT_TRUE(YieldUntil([&] { return selection->ChangesTold() == before + 1; }));
    EXPECT_FALSE(selection->RefreshArmed());
    AdvanceHostTickCount(1000);
    for (int i = 0; i < 20; ++i)
        loom->YieldThread();
    EXPECT_EQ(selection->ChangesTold(), before + 1) << "once only";
}

TEST_F(TextSelRefreshTest, ATimerWhoseSelectionDiedDoesNothing) {
    selection->ArmRefreshTimer(false);
    selection->Release();
    selection = nullptr;
    AdvanceHostTickCount(kRefreshDelayTicks + 1);
    // The killed timer never calls back into the freed selection (the sanitizers watch).
    for (int i = 0; i < 20; ++i)
        loom->YieldThread();
}

TEST_F(TextSelRefreshTest, ASecondHiliteRequestReArmsForACaretAndIsDroppedForARange) {
    selection->ScheduleHilite(0);
    ASSERT_TRUE(selection->HilitePending());
    EXPECT_FALSE(selection->RefreshArmed());
    selection->ScheduleHilite(0); // a caret: the refresh timer moves instead of a second post
    EXPECT_TRUE(selection->RefreshArmed());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(selection->HilitesShown(), 1) << "one request was queued";
    EXPECT_FALSE(selection->HilitePending());
    selection->ArmRefreshTimer(true);

    Select(4, 7);
    selection->ScheduleHilite(0);
    selection->ScheduleHilite(0); // a range: dropped
    EXPECT_FALSE(selection->RefreshArmed());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(selection->HilitesShown(), 2);
}

TEST_F(TextSelRefreshTest, AHiliteRequestForSeveralRecordsIsDropped) {
    Select(0, 3);
    TTextSelection second;
    second.range.start = blocks->NewTPAt(8, 0);
    second.range.end = blocks->NewTPAt(13, 0);
    selection->AddSelection(second, true);
    selection->ScheduleHilite(0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(selection->HilitesShown(), 0);
    EXPECT_FALSE(selection->HilitePending());
}

TEST_F(TextSelRefreshTest, TheTimersRefreshAsksACaretsHiliteWithTheTimersMode) {
    ShowInReflow();
    selection->ArmRefreshTimer(false);
    Advance(kRefreshDelayTicks);
    // The woken timer thread may post its request only after the dispatcher has settled once
    // (a loaded machine runs it late): wait for the hilite, settling in between.
    ASSERT_TRUE(YieldUntil([this] { return Settle() && selection->HilitesShown() > 0; }));
    EXPECT_EQ(selection->HilitesShown(), 1);
    EXPECT_EQ(selection->MarkerAtCaret(), -1) << "computed lazily";
}

TEST_F(TextSelRefreshTest, TheTextsDeletionLeavesTheSelectionWithoutTextAndOthersPassOn) {
    CObject* other = place->document;
    EXPECT_EQ(selection->ChangeNotice(other, kNoticeDeleted), kStatusPassToBase);
    EXPECT_NE(selection->Text(), nullptr);
    EXPECT_EQ(selection->ChangeNotice(text, kNoticeDeleted), 0);
    EXPECT_EQ(selection->Text(), nullptr);
    EXPECT_EQ(selection->ChangeNotice(other, 0x12349), kStatusPassToBase);
}

TEST_F(TextSelRefreshTest, TypedCharactersAreHandedOnWhenTheSelectionStopsBeingCurrent) {
    TTestRecordingHook hook;
    SetTextRecordingHook(&hook);
    ShowInReflow();
    Select(3, 3);
    selection->SelectionChanged(); // the recorded change: the record range starts here
    ASSERT_NE(selection->RecordRange().start, 0);
    TypeAtCaret(u"X");
    TypeAtCaret(u"Y");
    selection->Notify(2, 0x1, 1, nullptr);
    ASSERT_EQ(hook.recorded.size(), 1u);
    EXPECT_EQ(hook.recorded[0].tag, kMsgRecordTyped);
    EXPECT_EQ(hook.recorded[0].text, u"XY");

    // A deletion hands only its message on.
    selection->SelectionChanged();
    const TTextSelection caret = selection->RecordAt(1);
    int32_t back = blocks->NewTPAt(blocks->PosOfTP(caret.range.start) - 2, 0);
    const TTextRange gone{back, caret.range.start, 0};
    selection->ArmRecording();
    text->ReplaceText(&gone, nullptr, nullptr, 0, 0);
    blocks->FreeTP(back);
    selection->Notify(2, 0x1, 1, nullptr);
    ASSERT_EQ(hook.recorded.size(), 2u);
    EXPECT_EQ(hook.recorded[1].tag, kMsgRecordDeleted);
    EXPECT_FALSE(hook.recorded[1].hasText);
}

// While the selection's own actions are recorded, the range that the typing replaced goes to
// the hook as selected first (by character positions), then the typing; the selection is
// recorded then and the next typing comes without a select message.
TEST_F(TextSelRefreshTest, RecordedSelectionsHandOnTheRangeTheTypingReplacedFirst) {
    TTestRecordingHook hook;
    SetTextRecordingHook(&hook);
    const TMessageRecorder saved = app->SetRecorder([](int, TMessage*, CObject*) {});
    ShowInReflow();
    Select(4, 7); // "two", typed over
    selection->SetSelFlags(kSelNeedsRecording, true);
    selection->SelectionChanged();
    const TTextSelection record = selection->RecordAt(1);
    const TTextRange over{record.range.start, record.range.end, 0};
    selection->ArmRecording();
    text->ReplaceText(&over, nullptr, u"2", 1, 0);
    EXPECT_TRUE(selection->RecordTyping());
    ASSERT_EQ(hook.recorded.size(), 2u);
    EXPECT_EQ(hook.recorded[0].tag, kMsgSelect);
    EXPECT_EQ(hook.recorded[0].from, 4);
    EXPECT_EQ(hook.recorded[0].to, 7);
    EXPECT_EQ(hook.recorded[0].rangeFlags, kCharPosRangeEnd);
    EXPECT_EQ(hook.recorded[1].tag, kMsgRecordTyped);
    EXPECT_EQ(hook.recorded[1].text, u"2");
    EXPECT_FALSE(selection->NeedsRecording()) << "the selection is recorded now";

    // A caret's range is an insertion point.
    hook.recorded.clear();
    Select(0, 0);
    selection->SetSelFlags(kSelNeedsRecording, true);
    selection->SelectionChanged();
    TypeAtCaret(u"A");
    selection->Notify(2, 0x1, 1, nullptr);
    ASSERT_EQ(hook.recorded.size(), 2u);
    EXPECT_EQ(hook.recorded[0].tag, kMsgSelect);
    EXPECT_EQ(hook.recorded[0].from, 0);
    EXPECT_EQ(hook.recorded[0].to, 0);
    EXPECT_EQ(hook.recorded[0].rangeFlags, kCharPosRangeEnd | kCharPosRangeCaret);
    app->SetRecorder(saved);
}

// A selection left for good (no next selection, flag 0x1) hands on its typing and then lets
// go of its records, ranges, refresh timer and flow; one that is only left keeps them.
TEST_F(TextSelRefreshTest, ASelectionLeftForGoodRecordsItsTypingAndLetsGoOfItsText) {
    TTestRecordingHook hook;
    SetTextRecordingHook(&hook);
    ShowInReflow();
    Select(3, 3);
    selection->SelectionChanged();
    TypeAtCaret(u"Q");
    selection->ArmRefreshTimer(false);
    auto live = [this] {
        int32_t n = 0;
        for (int32_t p = 1; p <= blocks->TPList()->Count(); ++p)
            n += blocks->TPList()->IsLiveTP(p) ? 1 : 0;
        return n;
    };
    const int32_t livePointers = live();

    selection->Notify(2, 0x1, 1, nullptr); // left for another of the same context
    EXPECT_EQ(selection->Count(), 1);
    EXPECT_EQ(selection->Reflow(), reflow);
    EXPECT_TRUE(selection->RefreshArmed());
    ASSERT_EQ(hook.recorded.size(), 1u);

    selection->SelectionChanged();
    TypeAtCaret(u"R");
    selection->Notify(2, 0x1, 0, nullptr); // left for good
    ASSERT_EQ(hook.recorded.size(), 2u) << "the typing went on before the range";
    EXPECT_EQ(hook.recorded[1].text, u"R");
    EXPECT_EQ(selection->Count(), 0);
    EXPECT_EQ(selection->Reflow(), nullptr);
    EXPECT_FALSE(selection->RefreshArmed());
    EXPECT_EQ(selection->RecordRange().start, 0);
    EXPECT_EQ(selection->PartRange().start, 0);
    EXPECT_LT(live(), livePointers) << "its pointers were given back";
    selection->Release(); // nothing is let go twice
    selection = nullptr;
}

TEST_F(TextSelRefreshTest, RecordingWithoutHookPendingChangeOrRangeDoesNothing) {
    TTestRecordingHook hook;
    ShowInReflow();
    selection->SelectionChanged();
    selection->ArmRecording();
    EXPECT_FALSE(selection->RecordTyping()) << "no hook";
    SetTextRecordingHook(&hook);
    selection->SelectionChanged();
    EXPECT_FALSE(selection->RecordTyping()) << "no pending change";
    selection->ArmRecording();
    EXPECT_TRUE(selection->RecordTyping());
    selection->ArmRecording();
    EXPECT_FALSE(selection->RecordTyping()) << "the range went with the recording";
    EXPECT_EQ(hook.recorded.size(), 1u);
}

TEST_F(TextSelRefreshTest, ASelectionThatIsNotCurrentMakesNoInputMethodClient) {
    selection->Notify(0, 0x4, 0, nullptr);
    EXPECT_EQ(selection->IMClient(), nullptr) << "not the current selection of a target";
    selection->Notify(2, 0x5, 1, nullptr); // leaving without a client: nothing to close
    EXPECT_EQ(selection->IMClient(), nullptr);
}

TEST_F(TextSelRefreshTest, TheMarkerAtTheCaretIsTheOneWhoseEndItReaches) {
    // A marker over "two" (4 to 7).
    CTextMarkersList* markers = text->TextMarkers(true);
    TTextElemRecord record;
    record.head.range.start = blocks->NewTPAt(4, 0);
    record.head.range.end = blocks->NewTPAt(7, 0);
    const uint32_t code = markers->CreateTextElem(&record);
    ASSERT_EQ(code, ElementCode(kElemKindMarker, 1));
    const struct {
        int32_t from, to;
        int32_t expected;
    } cases[] = {
        {5, 5, 0},                          // inside, not at its end
        {4, 7, static_cast<int32_t>(code)}, // the marker exactly
        {0, 2, 0},                          // elsewhere
    };
    for (const auto& c : cases) {
        Select(c.from, c.to);
        selection->UpdateMarkerAtCaret();
        EXPECT_EQ(selection->MarkerAtCaret(), c.expected) << c.from << "-" << c.to;
    }
    EXPECT_EQ(static_cast<uint32_t>(selection->MarkerAtCaret()) >> 24, 0u);
    Select(4, 7);
    selection->UpdateMarkerAtCaret();
    EXPECT_EQ(static_cast<uint32_t>(selection->MarkerAtCaret()) >> 24, kElemKindMarker);
}

// The reference at the caret: the key of the reference whose marker the caret lies in; leaving
// the marker, or the selection stopping being current, tells its references once.
TEST_F(TextSelRefreshTest, TheReferenceAtTheCaretIsKeptWhileTheCaretStaysInItsMarker) {
    CTextMarkersList* markers = text->TextMarkers(true);
    TTextElemRecord record;
    record.head.range.start = blocks->NewTPAt(4, 0);
    record.head.range.end = blocks->NewTPAt(7, 0);
    const uint32_t code = markers->CreateTextElem(&record);
    CWordRefAdmin* admin = text->RefAdmin(true);
    admin->AddReference(0, code, 77);
    ShowInReflow();
    TRecordingService service;

    Select(5, 5);
    selection->SelectionChanged();
    EXPECT_EQ(selection->RefAtCaret(), 77);
    Select(6, 6);
    selection->SelectionChanged();
    EXPECT_EQ(selection->RefAtCaret(), 77);
    EXPECT_TRUE(service.Keys().empty()) << "still in the marker";
    Select(0, 2);
    selection->SelectionChanged();
    EXPECT_EQ(selection->RefAtCaret(), 0);
    // Only the dependants recorded under the key recalculate.
    EXPECT_EQ(service.Keys(), std::vector<int32_t>{77});

    Select(4, 5);
    selection->SelectionChanged();
    EXPECT_EQ(selection->RefAtCaret(), 77);
    selection->Notify(2, 0x1, 1, nullptr);
    EXPECT_EQ(selection->RefAtCaret(), 0) << "released as the selection is left";
    EXPECT_EQ(service.Keys(), (std::vector<int32_t>{77, 77}));
}

// Views as the objects they are, for the selection's focus view.
class TViewObjects final : public IFocusViews {
public:
    CObject* ViewObject(CView* view) override { return reinterpret_cast<CObject*>(view); }
    int16_t FocusSeed(CView*) override { return 0; }
    IFocus* CalcFocus(CView*, IFocus*, uint16_t) override { return nullptr; }
    IFocus* Focus(CView*, uint16_t) override { return nullptr; }
};

// A view of the open word view's class: it shows character positions.
class COpenWordViewStandIn final : public CObject {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
};
TClass COpenWordViewStandIn::sClass(kCOpenWordViewClassTag, kCObjectClassTag, 0, nullptr);

// The reveal shape of an open word view carries the active end's character position (one less
// when it lies after the other end); without a view, or for a selection of several records,
// there is none.
TEST_F(TextSelRefreshTest, TheRevealShapeOfAnOpenWordViewCarriesCharacterPositions) {
    TViewObjects views;
    IFocusViews* before = std::exchange(gFocusViews, &views);
    ShowInReflow();
    Select(4, 7);
    EXPECT_EQ(selection->CalcRevealShape(0), nullptr) << "no view";
    auto* view = new COpenWordViewStandIn;
    selection->SetFocusView(reinterpret_cast<CView*>(view));
    const struct {
        int32_t from, to;
        bool backwards;
        Fixed p;
    } cases[] = {{4, 7, false, 6}, {4, 7, true, 4}, {9, 9, false, 9}};
    for (const auto& c : cases) {
        Select(c.from, c.to);
        TTextSelection record = selection->RecordAt(1);
        record.backwards = c.backwards;
        selection->WordSelection()->ReplaceSelection(1, record, false);
        std::unique_ptr<TPolygon, void (*)(void*)> shape(selection->CalcRevealShape(0), &std::free);
        ASSERT_NE(shape, nullptr);
        ASSERT_EQ(shape->count, 4);
        TRect bounds;
        shape->Bounds(&bounds);
        EXPECT_EQ(bounds.left, -1);
        EXPECT_EQ(bounds.top, -1);
        EXPECT_EQ(bounds.right, c.p) << c.from << "-" << c.to << " " << c.backwards;
        EXPECT_EQ(bounds.bottom, c.p);
    }
    TTextSelection second;
    second.range.start = blocks->NewTPAt(0, 0);
    second.range.end = blocks->NewTPAt(1, 0);
    selection->AddSelection(second, true);
    EXPECT_EQ(selection->CalcRevealShape(0), nullptr) << "several records";
    selection->SetFocusView(nullptr);
    view->Release();
    gFocusViews = before;
}

// The selection's flow names its container: taking the flow makes its container the
// selection's, and the sync brings a selection shown elsewhere back to it (once) while it holds
// one record; without a flow, or with several records, nothing changes.
TEST_F(TextSelRefreshTest, TheContainerFollowsTheFlowThatShowsTheSingleRecord) {
    Select(2, 2);
    EXPECT_FALSE(selection->SyncContainer(false)) << "no flow, no container";
    ShowInReflow();
    EXPECT_EQ(selection->ContainerNumber(), 1);
    selection->SetContainerNumber(5, 3);
    EXPECT_TRUE(selection->SyncContainer(false));
    EXPECT_EQ(selection->ContainerNumber(), 1);
    EXPECT_EQ(selection->ChainPosition(), 0);
    EXPECT_FALSE(selection->SyncContainer(true)) << "already there";
    selection->SetContainerNumber(5, 0);
    TTextSelection second;
    second.range.start = blocks->NewTPAt(5, 0);
    second.range.end = blocks->NewTPAt(6, 0);
    selection->AddSelection(second, true);
    EXPECT_FALSE(selection->SyncContainer(false)) << "several records";
    EXPECT_EQ(selection->ContainerNumber(), 5);
    // The refresh syncs it too.
    Select(3, 3);
    selection->SelectionChanged();
    EXPECT_EQ(selection->ContainerNumber(), 1);
}

// What a small-text field hears of its selection: the refresh and a property change let its
// flow take the paragraph's placement, leaving it tells its superview before and after; a view
// that is no field hears nothing.
TEST_F(TextSelRefreshTest, ASmallTextFieldTakesItsPlacementAndItsSuperviewHearsTheLeaving) {
    static std::vector<std::string> heard;
    heard.clear();
    static CObject* field = nullptr;
    TSmallTextFieldCalls calls;
    calls.isField = [](CObject* view) { return view == field; };
    calls.takeFieldOption = [](CObject*, CTextSelList* s) {
        heard.push_back("option " + std::to_string(s->Count()));
    };
    calls.tellSuperView = [](CObject*, uint32_t property) {
        heard.push_back(property == kPropFieldLeaving ? "leaving"
                        : property == kPropFieldLeft  ? "left"
                                                      : "other");
    };
    const TSmallTextFieldCalls before = SetSmallTextFieldCalls(calls);
    TViewObjects views;
    IFocusViews* beforeViews = std::exchange(gFocusViews, &views);
    auto* view = new COpenWordViewStandIn;
    field = view;
    ShowInReflow();
    selection->SetFocusView(reinterpret_cast<CView*>(view));
    Select(1, 1);
    selection->SelectionChanged();
    selection->SelectedChanged(0, false);
    selection->Notify(1, 0x1, 0, nullptr);
    selection->Notify(2, 0x1, 0, nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"option 1", "option 1", "leaving", "left"}));
    heard.clear();
    field = nullptr; // the same view, no longer a field
    Select(1, 1);
    selection->SelectionChanged();
    selection->Notify(1, 0x1, 0, nullptr);
    EXPECT_TRUE(heard.empty());
    selection->SetFocusView(nullptr);
    view->Release();
    gFocusViews = beforeViews;
    SetSmallTextFieldCalls(before);
}

// A view that shows text, as the other views of the text are told to draw anew.
class CTextViewLike : public CView {};

// The refresh makes the view find again what lies under the mouse; becoming or ceasing to be
// current makes every other view of a text flagged so draw anew.
TEST_F(TextSelRefreshTest, TheViewFindsTheMouseAgainAndOtherViewsOfAFlaggedTextDrawAnew) {
    static std::vector<CObject*> mouse, updated;
    mouse.clear();
    updated.clear();
    TViewCalls calls = ViewCalls();
    calls.invalidateMousePos = [](CObject* view, bool on) {
        if (on) mouse.push_back(view);
    };
    calls.updateView = [](CObject* view) { updated.push_back(view); };
    const TViewCalls before = SetViewCalls(calls);
    TViewObjects views;
    IFocusViews* beforeViews = std::exchange(gFocusViews, &views);
    ShowInReflow();
    Select(1, 1);
    selection->SelectionChanged();
    EXPECT_TRUE(mouse.empty()) << "no view";
    auto* shown = new COpenWordViewStandIn;
    selection->SetFocusView(reinterpret_cast<CView*>(shown));
    selection->SelectionChanged();
    EXPECT_EQ(mouse, (std::vector<CObject*>{shown}));

    TempRef<CTextViewLike> a(new CTextViewLike), b(new CTextViewLike);
    text->AddView(a.Get());
    text->AddView(b.Get());
    selection->Notify(0, 0x1, 0, nullptr);
    EXPECT_TRUE(updated.empty()) << "the text is not flagged";
    text->SetTextFlags(kTextFlagUpdatesOtherViews, kTextFlagUpdatesOtherViews);
    selection->Notify(0, 0x1, 0, nullptr);
    EXPECT_EQ(updated.size(), 2u);
    updated.clear();
    selection->Notify(2, 0x2, 0, nullptr);
    EXPECT_TRUE(updated.empty()) << "only with flag 0x1";
    text->RemoveView(a.Get());
    text->RemoveView(b.Get());
    selection->SetFocusView(nullptr);
    shown->Release();
    text->SetTextFlags(0, kTextFlagUpdatesOtherViews);
    gFocusViews = beforeViews;
    SetViewCalls(before);
}

// A drag of the selection carries, besides the outline, a token of the text for each record
// whose range value names that record's text (over pointers of its own).
TEST_F(TextSelRefreshTest, ADragCarriesATokenOfTheTextForEachRecord) {
    class TDragger final : public ISelectionDragger {
    public:
        bool DoTargetDrop(uint32_t) override { return false; }
        CObject* DropView() override { return nullptr; }
        void AddDragToken(const TToken& token) override { tokens.push_back(token); }
        void AddOutlineSquare(int32_t, int32_t, int32_t, int32_t) override { ++outlines; }
        std::vector<TToken> tokens;
        int32_t outlines = 0;
    };
    Select(0, 3);
    TTextSelection second;
    second.range.start = blocks->NewTPAt(8, 0);
    second.range.end = blocks->NewTPAt(13, 0);
    selection->AddSelection(second, true);
    ASSERT_EQ(selection->Count(), 2);
    {
        TDragger dragger;
        selection->PrepareDrag(&dragger, false);
        EXPECT_EQ(dragger.outlines, 1);
        EXPECT_TRUE(dragger.tokens.empty()) << "no data asked for";
        selection->PrepareDrag(&dragger, true);
        ASSERT_EQ(dragger.tokens.size(), 2u);
        const std::pair<int32_t, int32_t> expected[] = {{0, 3}, {8, 13}};
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(*dragger.tokens[i], text);
            TValue* part = dragger.tokens[i].PartCode();
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->Type(), kTypeTextSelection);
            TTextRangeInfo range;
            ASSERT_TRUE(text->ValueToTextRange(part, &range, false, false));
            EXPECT_EQ(blocks->PosOfTP(range.start), expected[i].first);
            EXPECT_EQ(blocks->PosOfTP(range.end), expected[i].second);
            blocks->FreeTP(range.start);
            blocks->FreeTP(range.end);
        }
    }
    EXPECT_EQ(selection->Count(), 2) << "the records stay the selection's";
}

// The text rulers: a text running across gets its ruler beside the horizontal ruler only, one
// running down beside the vertical ruler only; the refresh tells the first of them to show the
// settings again; leaving for a text of the same rulers that runs the other way takes them away.
TEST_F(TextSelRefreshTest, ATextGetsTheRulerOfItsDirectionAndLosesItForATextOfTheOther) {
    TempRef<CContainer> band(new CContainer(nullptr));
    TempRef<CRuler> across(new CRuler(nullptr, nullptr, 0));
    TempRef<CRuler> down(new CRuler(nullptr, nullptr, 1));
    band->AddSubView(across.Get(), nullptr, 0);
    band->AddSubView(down.Get(), nullptr, 0);
    ShowInReflow();
    Select(1, 1);

    selection->InstallSubRulers(down.Get());
    EXPECT_EQ(selection->FirstSubRuler(), nullptr) << "a text running across has no vertical ruler";
    selection->InstallSubRulers(across.Get());
    CSubRuler* sub = selection->FirstSubRuler();
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(CObject::IsA(sub, kCWordRulerClassTag));
    EXPECT_FALSE(CObject::IsA(sub, kCWordVertRulerClassTag));
    EXPECT_EQ(sub->MainRuler(), across.Get());
    const int32_t updates = static_cast<CWordRuler*>(sub)->Updates();
    selection->SelectionChanged();
    EXPECT_EQ(static_cast<CWordRuler*>(sub)->Updates(), updates + 1);

    // A text running down, shown in the same rulers, takes the place of this one.
    TStyledTextPlace other;
    other.Text()->SetTextFlags(kTextFlagVertical, kTextFlagVertical);
    auto* next = new CTextSelList(other.Text(), nullptr, nullptr, 0, nullptr, nullptr);
    next->InstallSubRulers(across.Get());
    EXPECT_EQ(next->FirstSubRuler(), nullptr);
    next->InstallSubRulers(down.Get());
    ASSERT_NE(next->FirstSubRuler(), nullptr);
    EXPECT_TRUE(CObject::IsA(next->FirstSubRuler(), kCWordVertRulerClassTag));
    selection->Notify(2, 0, 1, next);
    EXPECT_EQ(selection->FirstSubRuler(), nullptr) << "its rulers went";
    next->Release();
}

// ---- markers ----

class TextMarkersTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = text->TextBlocks();
        place->Insert(0, u"alpha beta gamma");
        markers = text->TextMarkers(true);
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    uint32_t NameMarker(int32_t from, int32_t to, const char16_t* name, uint16_t flags = 0) {
        TTextElemRecord record;
        record.head.range.start = blocks->NewTPAt(from, 0);
        record.head.range.end = blocks->NewTPAt(to, kTPAfter);
        record.head.flags = static_cast<uint16_t>(kMarkerIsName | flags);
        const uint32_t code = markers->CreateTextElem(&record);
        text->AddElementName(CStr(name), code);
        return code;
    }
    uint32_t IndexMarker(int32_t from, int32_t to) {
        int32_t a = blocks->NewTPAt(from, 0);
        int32_t b = blocks->NewTPAt(to, 0);
        const uint32_t code = text->CreateINDEXEntry({a, b, 0}, 0, 0);
        blocks->FreeTP(a);
        blocks->FreeTP(b);
        return code;
    }

    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    CTextMarkersList* markers = nullptr;
};

TEST_F(TextMarkersTest, AMarkerFindsItsEntryAndItsName) {
    const uint32_t name = NameMarker(0, 5, u"first");
    const uint32_t index = IndexMarker(6, 10);
    CStr got;
    EXPECT_EQ(markers->MarkerEntry(name, &got), 1);
    EXPECT_EQ(got.ToUTF16(), u"first");
    EXPECT_EQ(markers->MarkerEntry(index, nullptr), 1);
    EXPECT_EQ(text->IndexList(false)->EntryMarker(1), index);
    EXPECT_EQ(markers->MarkerEntry(ElementCode(kElemKindMarker, 9), nullptr), 0);
    TTextElemRecord record;
    ASSERT_TRUE(markers->GetTextElem(index, &record));
    EXPECT_TRUE(CTextMarkersList::IsIndexMarker(record, markers));
    ASSERT_TRUE(markers->GetTextElem(name, &record));
    EXPECT_FALSE(CTextMarkersList::IsIndexMarker(record, markers));
}

TEST_F(TextMarkersTest, DeletingTheLastNameMarkerDropsTheNameDictionary) {
    const uint32_t a = NameMarker(0, 5, u"a");
    const uint32_t b = NameMarker(6, 10, u"b");
    markers->DeleteTextElem(a, false, false);
    ASSERT_NE(text->CalcPropertyDict(false), nullptr);
    markers->DeleteTextElem(b, false, false);
    EXPECT_EQ(text->CalcPropertyDict(false), nullptr);
    EXPECT_EQ(text->GetPropertyList(kListKeyCalcNames), nullptr);
}

TEST_F(TextMarkersTest, ANameMarkerThatKeepsItsSlotLeavesAnInvalidSlotAndTellsTheReferences) {
    CWordRefAdmin* admin = text->RefAdmin(true);
    const uint32_t other = NameMarker(0, 5, u"keep");
    const uint32_t kept = NameMarker(6, 10, u"slot", kMarkerKeepsSlot);
    admin->AddReference(0, kept, 41);
    admin->AddReference(1, kept, 41);
    admin->AddReference(0, other, 42);
    TRecordingService service;
    const int32_t count = markers->Count();
    markers->DeleteTextElem(kept, false, false);
    EXPECT_EQ(markers->Count(), count);
    TTextElemRecord record;
    ASSERT_TRUE(markers->GetTextElem(kept, &record));
    EXPECT_FALSE(record.head.Valid());
    // The key of the deleted marker's references, each entry under it.
    EXPECT_EQ(service.Keys(), (std::vector<int32_t>{41, 41}));
}

TEST_F(TextMarkersTest, TransferringAnIndexMarkerMakesANewEntryInTheDestination) {
    IndexMarker(6, 10);
    word_testing::TStyledTextCopy copy(place, text, 0);
    CWordContents* into = copy.Text();
    ASSERT_EQ(into->IndexList(false), nullptr);
    int32_t s = blocks->NewTPAt(0, 0);
    int32_t e = blocks->NewTPAt(16, 0);
    CTextBlockList* intoBlocks = into->TextBlocks();
    int32_t d = intoBlocks->NewTPAt(0, 0);
    markers->TransferParts({s, e, 0}, into, {d, d, 0}, 0);
    blocks->FreeTP(s);
    blocks->FreeTP(e);
    intoBlocks->FreeTP(d);
    CINDEXList* entries = into->IndexList(false);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->Count(), 1);
    EXPECT_EQ(text->IndexList(false)->Count(), 1) << "the source keeps its own entry";
    CTextMarkersList* theirs = into->TextMarkers(false);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->MarkerEntry(entries->EntryMarker(1), nullptr), 1);
}

TEST_F(TextMarkersTest, AMarkerWithoutEntryIsDeletedAsAPlainElement) {
    TTextElemRecord record;
    record.head.range.start = blocks->NewTPAt(0, 0);
    record.head.range.end = blocks->NewTPAt(5, 0);
    record.head.flags = kMarkerIsName | kMarkerKeepsSlot;
    const uint32_t code = markers->CreateTextElem(&record);
    const uint32_t index = IndexMarker(6, 10);
    text->IndexList(false)->RemoveEntry(1);
    markers->DeleteTextElem(code, false, false);
    markers->DeleteTextElem(index, false, false);
    EXPECT_EQ(markers->ValidCount(), 0);
    EXPECT_EQ(text->CalcPropertyDict(false), nullptr);
}

} // namespace

namespace {

// An input context that notes what its client asks of it.
class TTestIMContext final : public Sorvex::IIMContext {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; } // lives on the test's stack
    void Activate() override { log += "A"; }
    void CloseCandidateList() override { log += "C"; }
    void EndComposition(bool cancel) override { log += cancel ? "X" : "E"; }
    void Reserved() override {}
    bool ClauseInfo(int32_t, int32_t*, int32_t*, int32_t*) override { return false; }
    int32_t CursorOffset() override { return -1; }
    int32_t refs = 1;
    std::string log;
};

// A service that hands out its one context and notes the client and the context taken over.
class TTestIMService final : public Sorvex::IIMService {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == Sorvex::IID_IIMService) && !(iid == IID_IVLUnknown)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; }
    Sorvex::IIMContext* CreateContext(Sorvex::IIMClient* c, Sorvex::IIMContext* p) override {
        client = c;
        previous = p;
        context.AddRef();
        return &context;
    }
    int32_t refs = 1;
    TTestIMContext context;
    Sorvex::IIMClient* client = nullptr;
    Sorvex::IIMContext* previous = nullptr;
};

// The client takes its context from the input-method service, passes activation and the
// candidate list on, and lets the quick typer take over once; with no composition, an update
// is not applied. Let go by its selection, it answers as a client without owner.
class WordIMClientTest : public KernelTest {};

TEST_F(WordIMClientTest, TheClientDrivesItsServicesContextAndAnswersAsNoneOnceLetGo) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    ASSERT_TRUE(registry);
    TTestIMService methods, typer;
    registry->RegisterService(Sorvex::kInputMethodServiceId, &methods);
    registry->RegisterService(Sorvex::kQuickTyperServiceId, &typer);
    TStyledTextPlace place;
    auto* selection = new CTextSelList(place.Text(), nullptr, nullptr, 0, nullptr, nullptr);
    auto* client = new XWordIMClient(selection, nullptr);
    EXPECT_EQ(methods.client, client);
    EXPECT_EQ(methods.previous, nullptr);
    EXPECT_EQ(client->Context(), &methods.context);
    client->Activate();
    client->CloseCandidateList();
    client->CompleteComposition(); // no composition: nothing to end
    client->CancelComposition();
    EXPECT_EQ(methods.context.log, "AC");
    EXPECT_TRUE(client->UpdateComposition(nullptr, 0, 0));
    EXPECT_FALSE(client->CompositionActive()) << "nothing composed: it ends at once";
    EXPECT_EQ(selection->Count(), 1) << "a caret is left";
    EXPECT_EQ(client->CaretGeometry(0, nullptr, nullptr, nullptr, nullptr, nullptr), -2);

    client->UseQuickTyper();
    EXPECT_TRUE(client->QuickTyping());
    EXPECT_EQ(typer.previous, &methods.context);
    EXPECT_EQ(client->Context(), &typer.context);
    EXPECT_EQ(typer.context.log, "A");
    EXPECT_EQ(methods.context.refs, 1) << "the old context is let go";
    client->UseQuickTyper(); // once only
    EXPECT_EQ(typer.context.log, "A");
    client->SetContext(&methods.context);
    EXPECT_FALSE(client->QuickTyping());
    EXPECT_EQ(typer.context.refs, 1);

    client->Detach();
    EXPECT_EQ(methods.context.refs, 1);
    EXPECT_EQ(client->Selection(), nullptr);
    client->Activate();
    EXPECT_EQ(methods.context.log, "AC");
    EXPECT_EQ(client->CaretGeometry(0, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    int32_t offset = 7, second = 7;
    EXPECT_EQ(client->OffsetFromPoint(0, 0, true, &offset, &second), 2);
    EXPECT_EQ(client->AcquireView(), nullptr);
    client->Release();
    EXPECT_TRUE(registry->UnregisterService(Sorvex::kQuickTyperServiceId, &typer));
    EXPECT_TRUE(registry->UnregisterService(Sorvex::kInputMethodServiceId, &methods));
    EXPECT_EQ(methods.refs, 1);
    EXPECT_EQ(typer.refs, 1);
    selection->Release();
}

// A style change that lays runs of the text out again tells the text's selections, so that
// what shows their styles (the formatting palette) follows at once; a changed paragraph style
// also stops the refresh of a caret that it may have moved.
TEST_F(TextSelRefreshTest, AStyleChangeTellsTheTextsSelections) {
    place->AddRun(4, place->emphasis);
    place->AddRun(7, place->bodyText);
    TempRef<CSelWatcher> watcher(new CSelWatcher);
    selection->AddObserver(watcher.Get());
    selection->SwitchNotifications(true);         // the current selection observes its text
    text->HandleStyleChange(kCCharStyleClassTag); // the text takes the document's seed
    app->SendNotis(watcher.Get());
    watcher->changes.clear();
    struct TCase {
        uint32_t kind;
        int32_t style;
        bool refreshStays;
    };
    for (const TCase& c : {TCase{kCCharStyleClassTag, place->emphasis, true},
                           TCase{kCParaStyleClassTag, place->body, false}}) {
        selection->ArmRefreshTimer(false);
        auto* style = dynamic_cast<CStyle*>(place->sheet->StyleAt(c.style, c.kind));
        ASSERT_NE(style, nullptr);
        style->TriggerDocuStyleChanged();
        ASSERT_GT(text->HandleStyleChange(c.kind), 0) << c.kind;
        EXPECT_EQ(selection->RefreshArmed(), c.refreshStays) << c.kind;
        app->SendNotis(watcher.Get()); // the posted notices
        EXPECT_EQ(std::count(watcher->changes.begin(), watcher->changes.end(), c.kind), 1)
            << c.kind;
        selection->ArmRefreshTimer(true);
        watcher->changes.clear();
    }
    // Nothing laid out again: nothing told.
    EXPECT_EQ(text->HandleStyleChange(kCCharStyleClassTag), 0);
    app->SendNotis(watcher.Get());
    EXPECT_TRUE(watcher->changes.empty());
    selection->SwitchNotifications(false);
    selection->RemoveObserver(watcher.Get());
}

} // namespace
