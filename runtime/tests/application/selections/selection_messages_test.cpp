// A selection's messages handed to what it selects: distribution and answer merging, copy, cut,
// delete, paste, set and change data, property reads, writes and their undo, transfer
// requests, drops and the contextual menu.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/transfer.h"
#include "core/numeric/fixed_geometry.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/tests/exception_expect.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "runtime/tests/scrap_stand_in.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"
#include "runtime/hooks/selection_export.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The value type of a transfer request record.
constexpr uint32_t kTypeSelXferRequest = 0xAB850;

// What a piece heard: the message, whether the direct object named the piece, the clipboard
// mode (0: none) and whether a value came along.
struct TPieceHeard {
    uint32_t tag;
    bool named;
    int16_t mode;
    bool value;
};

// A selected piece: hears every message, keeps properties, serves transfer requests.
class CSelPiece : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgSelAnyMessage, &Heard); }
    TClass* Class() const override { return &sClass; }

    static uintptr_t Heard(CObject* self, TMessage* m) {
        auto* piece = static_cast<CSelPiece*>(self);
        TPieceHeard h{m->MessageTag(), false, 0, false};
        if (TValue* d = m->LookupParameter(kElemDirectObject)) {
            h.named = TToken::IsToken(d) && static_cast<TToken*>(d)->Object() == piece;
            d->Release();
        }
        if (TValue* mode = m->LookupParameter(kElemSelClipboardMode)) {
            h.mode = mode->GetInt16();
            mode->Release();
        }
        if (TValue* v = m->LookupParameter(kElemSelValue)) {
            h.value = true;
            v->Release();
        }
        if (TValue* r = m->LookupParameter(kElemSelXferRequest)) {
            auto* request = reinterpret_cast<TXferRequest*>(r->payload);
            r->Release();
            request->size = static_cast<int32_t>(piece->bytes.size());
            if (request->kind == kXferCopy)
                std::memcpy(request->destination.Lock(), piece->bytes.data(), piece->bytes.size());
        }
        piece->heard.push_back(h);
        return static_cast<uint32_t>(piece->answer);
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* p, bool flag) override {
        if (answers.count(tag)) return answers[tag];
        if (auto t = tagValues.find(tag); t != tagValues.end()) {
            out->Set(kTypeTag, t->second);
            return 0;
        }
        auto it = values.find(tag);
        if (it == values.end()) return CObject::GetProperty(tag, out, p, flag);
        out->Set(kTypeInt32, static_cast<uintptr_t>(it->second));
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* p) override {
        if (setAnswers.count(tag)) return setAnswers[tag];
        if (!values.count(tag)) return CObject::SetProperty(tag, value, p);
        const int32_t v = value->GetInt32();
        if (values[tag] == v) return 0;
        values[tag] = v;
        return kStatusChanged;
    }
    std::vector<TPieceHeard> heard;
    int32_t answer = 0;
    std::map<uint32_t, int32_t> values, answers, setAnswers;
    std::map<uint32_t, uint32_t> tagValues; // answered as tags
    std::string bytes;
};
TClass CSelPiece::sClass(ClassId(0xF6400), kCObjectClassTag, 0, &CSelPiece::RegisterClass);

// A selection of the pieces given.
class CPieceSelection : public CSelection {
public:
    explicit CPieceSelection(std::vector<CSelPiece*> p, CObject* ownerObject = nullptr)
        : CSelection(nullptr, nullptr, ownerObject), pieces(std::move(p)) {}
    void GetSelectionToken(TValue* out) override {
        for (CSelPiece* piece : pieces) {
            TToken t(piece, nullptr);
            out->AddToList(&t, true, true);
        }
    }
    TPolygon* CalcRevealShape(uint16_t) override {
        if (!reveal) return nullptr;
        auto* p = static_cast<TPolygon*>(std::malloc(TPolygon::ByteSizeOf(1)));
        p->count = 1;
        p->points[0] = TPoint(3 << 16, 4 << 16);
        return p;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* p) override {
        if (duringSet) duringSet();
        return CSelection::SetProperty(tag, value, p);
    }
    bool CanTellPropertySetChangedNothing(uint32_t, const TValue*) const override { return tells; }
    bool PropertySetChangedNothing(uint32_t, int32_t answer) override { return answer == 0; }
    std::vector<CSelPiece*> pieces;
    bool reveal = false;
    bool tells = false;              // whether it can tell that a set changed nothing
    std::function<void()> duringSet; // runs inside each property set
};

class TFakeScrap : public TScrapServiceStandIn {
public:
    bool HasData() override { return full; }
    int32_t GetData(TValue* out) override {
        out->Set(kTypeInt32, 77);
        return 0;
    }
    bool full = true;
};

class SelectionMessagesTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        for (auto*& p : pieces)
            p = new CSelPiece;
        sel = new CPieceSelection({pieces[0], pieces[1], pieces[2]});
    }
    void TearDown() override {
        sel->Release();
        for (auto* p : pieces)
            p->Release();
        DispatchTest::TearDown();
    }
    int32_t Send(uint32_t tag, std::vector<std::pair<uint32_t, TValue*>> elements = {}) {
        TMessage m(tag, nullptr);
        for (auto& [key, value] : elements)
            m.SetElement(key, value, true);
        return sel->Message(&m);
    }
    CSelPiece* pieces[3] = {};
    CPieceSelection* sel = nullptr;
};

TEST_F(SelectionMessagesTest, AnUnhandledMessageReachesEachPiece) {
    constexpr uint32_t kSomeMessage = 0x71124;
    EXPECT_EQ(Send(kSomeMessage), 0);
    for (auto* p : pieces) {
        ASSERT_EQ(p->heard.size(), 1u);
        EXPECT_EQ(p->heard[0].tag, kSomeMessage);
        EXPECT_TRUE(p->heard[0].named);
    }
    // Nothing selected: not handled.
    auto* empty = new CPieceSelection({});
    TMessage m(kSomeMessage, nullptr);
    EXPECT_EQ(empty->Message(&m), kStatusNotHandled);
    empty->Release();
    // A positive answer of one piece wins over 0.
    pieces[1]->answer = 5;
    EXPECT_EQ(Send(kSomeMessage), 5);
}

TEST(SelectionMerging, AnswersAndWritesMergeByTheRules) {
    struct TCase {
        int32_t merged, answer, start, result;
    };
    const TCase messages[] = {
        {kStatusNotHandled, 0, kStatusNotHandled, 0},
        {kStatusNotHandled, kStatusNotHandled, kStatusNotHandled, kStatusNotHandled},
        {kStatusNotHandled, -5, kStatusNotHandled, -5},
        {-5, 0, kStatusNotHandled, 0},
        {0, 3, kStatusNotHandled, 3},
        {0, -5, kStatusNotHandled, 0},
        {3, 4, kStatusNotHandled, 3},
        {kStatusRefused, 0, kStatusRefused, 0},
    };
    for (const TCase& c : messages)
        EXPECT_EQ(CSelection::MergeAnswer(c.merged, c.answer, c.start), c.result)
            << c.merged << " " << c.answer;
    EXPECT_EQ(CSelection::MergeWrite(kStatusRefused, kStatusChanged), kStatusChanged);
    EXPECT_EQ(CSelection::MergeWrite(kStatusChanged, 0), kStatusChanged);
    EXPECT_EQ(CSelection::MergeWrite(kStatusRefused, 0), 0);
    EXPECT_EQ(CSelection::MergeWrite(0, kStatusRefused), 0);
}

TEST_F(SelectionMessagesTest, CopyCutAndDelete) {
    EXPECT_EQ(Send(kMsgSelCopy), 0);
    for (auto* p : pieces) {
        ASSERT_EQ(p->heard.size(), 1u);
        EXPECT_EQ(p->heard[0].tag, kMsgSelClipboard);
        EXPECT_EQ(p->heard[0].mode, kClipboardCopy);
        p->heard.clear();
    }
    EXPECT_EQ(Send(kMsgSelCut), 0);
    for (auto* p : pieces) {
        ASSERT_EQ(p->heard.size(), 2u);
        EXPECT_EQ(p->heard[0].tag, kMsgSelClipboard);
        EXPECT_EQ(p->heard[0].mode, kClipboardCut);
        EXPECT_EQ(p->heard[1].tag, kMsgSelDeleteData);
        EXPECT_TRUE(p->heard[1].named);
        p->heard.clear();
    }
    // Delete of a part of the selection is not the base's.
    TValue part(kTypeIndex, 1);
    TToken piece(sel, &part);
    EXPECT_EQ(Send(kMsgSelDelete, {{kElemDirectObject, &piece}}), kStatusNotHandled);
    EXPECT_TRUE(pieces[0]->heard.empty());
    // The query forms answer the availability properties.
    for (auto* p : pieces)
        p->answers[kPropSelCanCopy] = 0;
    pieces[0]->answers[kPropSelCanDelete] = kStatusRefused;
    pieces[1]->answers[kPropSelCanDelete] = kStatusRefused;
    pieces[2]->answers[kPropSelCanDelete] = kStatusRefused;
    EXPECT_EQ(Send(kMsgSelCopy | kMsgQueryBit), 0);
    EXPECT_EQ(Send(kMsgSelCut | kMsgQueryBit), kStatusRefused);
    EXPECT_TRUE(pieces[0]->heard.empty());
}

TEST_F(SelectionMessagesTest, PasteNeedsTheClipboardAndSetsTheDataOfEachPiece) {
    EXPECT_ERROR_STATUS(Send(kMsgSelPaste), kStatusMissing);
    TFakeScrap scrap;
    scrap.full = false;
    uint32_t flags = 0;
    TValue flagsPointer(0x35010, reinterpret_cast<uintptr_t>(&flags));
    EXPECT_EQ(Send(kMsgSelPaste, {{kElemSelPasteFlags, &flagsPointer}}), kStatusSelScrapEmpty);
    EXPECT_EQ(flags, kPasteFlagBySelection);
    scrap.full = true;
    for (auto* p : pieces)
        p->answers[kPropSelCanPaste] = 0;
    EXPECT_EQ(Send(kMsgSelPaste), 0);
    for (auto* p : pieces) {
        ASSERT_EQ(p->heard.size(), 1u);
        EXPECT_EQ(p->heard[0].tag, kMsgSelSetData);
        EXPECT_EQ(p->heard[0].mode, kClipboardPaste);
        EXPECT_TRUE(p->heard[0].value);
        EXPECT_TRUE(p->heard[0].named);
    }
}

TEST_F(SelectionMessagesTest, TheApplicationHandsOutTheClipboardServiceOfTheRegistry) {
    EXPECT_ERROR_STATUS(app->AcquireScrapService(IID_IScrapService), kStatusMissing);
    TFakeScrap scrap;
    TempRef<IVLUnknown> service(app->AcquireScrapService(IID_IScrapService));
    EXPECT_EQ(service.Get(), static_cast<IVLUnknown*>(&scrap));
    EXPECT_EQ(FindScrapService(IID_ISorvexServiceRegistry), nullptr);
}

// The window layer as a test sets it while it lives: windows are plain objects; a window
// shown is open (its template is found again), one whose showing fails is closed.
class TTestTemplateWindows final : public ITemplateWindows {
public:
    TTestTemplateWindows() : before(SetTemplateWindows(this)) {}
    ~TTestTemplateWindows() {
        SetTemplateWindows(before);
        for (auto& [id, window] : open)
            window->Release();
    }
    TTestTemplateWindows(const TTestTemplateWindows&) = delete;
    TTestTemplateWindows& operator=(const TTestTemplateWindows&) = delete;
    CObject* FindWindow(uint32_t templateId) override {
        auto it = open.find(templateId);
        return it == open.end() ? nullptr : it->second;
    }
    void SelectWindow(CObject* window) override { selected.push_back(window); }
    CObject* CreateWindow(uint32_t templateId, CObject* owner) override {
        made.emplace_back(templateId, owner);
        making = templateId;
        return new CObject;
    }
    void ShowWindow(CObject* window) override {
        if (showFails) ThrowError(kStatusRefused);
        window->AddRef();
        open[making] = window;
    }
    void CloseWindow(CObject*) override { ++closed; }
    std::map<uint32_t, CObject*> open;
    std::vector<std::pair<uint32_t, CObject*>> made;
    std::vector<CObject*> selected;
    uint32_t making = 0;
    bool showFails = false;
    int closed = 0;

private:
    ITemplateWindows* before;
};

TEST_F(SelectionMessagesTest, TheInfoWindowAndPasteSpecialOpenTheWindowTheirPropertyNames) {
    constexpr uint32_t kInfoWindow = 0x12347;
    constexpr uint32_t kPasteWindow = 0x12357;
    TTestTemplateWindows windows;
    for (auto* p : pieces) {
        p->tagValues[kPropSelInfoWindow] = kInfoWindow;
        p->tagValues[kPropSelPasteSpecial] = kPasteWindow;
    }
    // The query form only answers.
    EXPECT_EQ(Send(kMsgSelOpenGetInfo | kMsgQueryBit), 0);
    EXPECT_TRUE(windows.made.empty());
    // Made and shown once; asked again, the open window comes to the front.
    EXPECT_EQ(Send(kMsgSelOpenGetInfo), 0);
    ASSERT_EQ(windows.made.size(), 1u);
    EXPECT_EQ(windows.made[0].first, kInfoWindow);
    ASSERT_EQ(windows.open.count(kInfoWindow), 1u);
    EXPECT_EQ(Send(kMsgSelOpenGetInfo), 0);
    EXPECT_EQ(windows.made.size(), 1u);
    EXPECT_EQ(windows.selected, std::vector<CObject*>{windows.open[kInfoWindow]});
    // A window that cannot be shown is closed and the failure reaches the sender.
    windows.showFails = true;
    EXPECT_ERROR_STATUS(Send(kMsgSelPasteSpecial), kStatusRefused);
    ASSERT_EQ(windows.made.size(), 2u);
    EXPECT_EQ(windows.made[1].first, kPasteWindow);
    EXPECT_EQ(windows.closed, 1);
    EXPECT_EQ(windows.open.count(kPasteWindow), 0u);
    // A property without a window opens nothing.
    for (auto* p : pieces)
        p->tagValues[kPropSelPasteSpecial] = 0;
    EXPECT_EQ(Send(kMsgSelPasteSpecial), 0);
    EXPECT_EQ(windows.made.size(), 2u);
}

// A double click asks through SendOpenGetInfo: it opens the same window as the info command,
// and a selection without an info window is no failure.
TEST_F(SelectionMessagesTest, SendOpenGetInfoOpensTheInfoWindowItsPropertyNames) {
    constexpr uint32_t kInfoWindow = 0x12367;
    TTestTemplateWindows windows;
    for (auto* p : pieces)
        p->tagValues[kPropSelInfoWindow] = kInfoWindow;
    EXPECT_NO_THROW(sel->SendOpenGetInfo());
    ASSERT_EQ(windows.made.size(), 1u);
    EXPECT_EQ(windows.made[0].first, kInfoWindow);
    EXPECT_EQ(windows.open.count(kInfoWindow), 1u);
    EXPECT_EQ(Send(kMsgSelShowInfo | kMsgQueryBit), 0);
    EXPECT_EQ(windows.made.size(), 1u);
    for (auto* p : pieces)
        p->tagValues[kPropSelInfoWindow] = 0;
    EXPECT_NO_THROW(sel->SendOpenGetInfo());
    EXPECT_EQ(windows.made.size(), 1u);
}

TEST_F(SelectionMessagesTest, SetAndChangeDataWantOneOfValueAndAmount) {
    TValue value(kTypeInt32, 1);
    TValue amount(kTypeInt32, 2);
    EXPECT_ERROR_STATUS(
        Send(kMsgSelSetData, {{kElemSelValue, &value}, {kElemSelChangeAmount, &amount}}),
        kStatusSelBothValueAndAmount);
    EXPECT_ERROR_STATUS(
        Send(kMsgSelChangeData, {{kElemSelValue, &value}, {kElemSelChangeAmount, &amount}}),
        kStatusSelBothValueAndAmount);
    EXPECT_ERROR_STATUS(Send(kMsgSelChangeData), kStatusSelNoValueNorAmount);
    EXPECT_EQ(Send(kMsgSelSetData, {{kElemSelValue, &value}}), 0);
    for (auto* p : pieces)
        EXPECT_EQ(p->heard.size(), 1u);
    // A property token: the selection's property write, merged.
    constexpr uint32_t kPropWidth = 0x7141A;
    for (auto* p : pieces)
        p->values[kPropWidth] = 1;
    pieces[2]->values[kPropWidth] = 9;
    TToken width(sel, kPropWidth, nullptr);
    TValue nine(kTypeInt32, 9);
    EXPECT_EQ(Send(kMsgSelSetData, {{kElemDirectObject, &width}, {kElemSelValue, &nine}}),
              kStatusChanged);
    for (auto* p : pieces)
        EXPECT_EQ(p->values[kPropWidth], 9);
    // A piece failing on a plain set throws.
    pieces[1]->answer = -7;
    EXPECT_ERROR_STATUS(Send(kMsgSelSetData, {{kElemSelValue, &value}}), -7);
}

// An undo behaviour that keeps what it is given.
class CKeepingUndo : public CUndoBehavior {
public:
    void AddUndo(CUndoer* undoer) override {
        undoer->AddRef();
        undoers.push_back(undoer);
    }
    void KillUndo() override { ++kills; }
    ~CKeepingUndo() override {
        for (CUndoer* u : undoers)
            u->Release();
    }
    std::vector<CUndoer*> undoers;
    int kills = 0;
};

TEST_F(SelectionMessagesTest, PropertyUndoersRestoreTheValuesAndARefusalKillsTheList) {
    constexpr uint32_t kPropWidth = 0x7141A;
    for (int i = 0; i < 3; ++i)
        pieces[i]->values[kPropWidth] = 10 + i;
    auto* undo = new CKeepingUndo;
    sel->MakePropertyUndo(kPropWidth, nullptr, undo, kMsgSelSetData);
    ASSERT_EQ(undo->undoers.size(), 3u);
    TValue seven(kTypeInt32, 7);
    EXPECT_EQ(sel->SetProperty(kPropWidth, &seven, nullptr), kStatusChanged);
    for (CUndoer* u : undo->undoers)
        u->UndoRedo();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pieces[i]->values[kPropWidth], 10 + i);
    EXPECT_EQ(undo->kills, 0);
    // One piece that needs no undo adds nothing; one that refuses kills the list.
    auto* second = new CKeepingUndo;
    pieces[0]->answers[kPropWidth] = kStatusNoUndoNeeded;
    pieces[1]->answers[kPropWidth] = kStatusRefused;
    sel->MakePropertyUndo(kPropWidth, nullptr, second, kMsgSelSetData);
    EXPECT_TRUE(second->undoers.empty());
    EXPECT_EQ(second->kills, 1);
    undo->Release();
    second->Release();
}

// A selection's property set records its undo as it goes, so that what the set calls sees the
// step's undoers (the most recent among them): only a selection that can tell that a set changed
// nothing makes the undo wait for the answer, and then a set that changed nothing leaves the
// undo as it was.
TEST_F(SelectionMessagesTest, APropertySetsUndoWaitsForItsAnswerOnlyWhereTheSelectionCanTell) {
    constexpr uint32_t kPropWidth = 0x7141A;
    for (auto* p : pieces)
        p->values[kPropWidth] = 1;
    auto* undo = new CUndoBehavior;
    sel->AttachBehavior(undo);
    main->SetUndoGroupId(4);
    size_t seen = 0;
    bool mostRecentIsLast = false;
    sel->duringSet = [&] {
        seen = undo->Undoers().size();
        CUndoer* recent = undo->AcquireMostRecentUndoer();
        mostRecentIsLast = recent && !undo->Undoers().empty() && recent == undo->Undoers().back();
        if (recent) recent->Release();
    };
    TToken width(sel, kPropWidth, nullptr);
    TValue two(kTypeInt32, 2);
    EXPECT_EQ(Send(kMsgSelSetData, {{kElemDirectObject, &width}, {kElemSelValue, &two}}),
              kStatusChanged);
    EXPECT_EQ(seen, 3u) << "the set sees the undoers recorded for it";
    EXPECT_TRUE(mostRecentIsLast) << "the most recent undoer is the step's last";
    // The same value again from a selection that cannot tell: a step as before.
    main->SetUndoGroupId(5);
    EXPECT_EQ(Send(kMsgSelSetData, {{kElemDirectObject, &width}, {kElemSelValue, &two}}), 0);
    EXPECT_EQ(undo->StepGroup(), 5);
    // One that can tell: the same value again leaves the step before it.
    sel->tells = true;
    sel->duringSet = nullptr;
    main->SetUndoGroupId(6);
    EXPECT_EQ(Send(kMsgSelSetData, {{kElemDirectObject, &width}, {kElemSelValue, &two}}), 0);
    EXPECT_EQ(undo->StepGroup(), 5) << "no step for a set that changed nothing";
    TValue three(kTypeInt32, 3);
    EXPECT_EQ(Send(kMsgSelSetData, {{kElemDirectObject, &width}, {kElemSelValue, &three}}),
              kStatusChanged);
    EXPECT_EQ(undo->StepGroup(), 6);
    undo->Undo();
    for (auto* p : pieces)
        EXPECT_EQ(p->values[kPropWidth], 2);
    // A set that fails part way keeps what it recorded as its own step, and the hold ends.
    main->SetUndoGroupId(7);
    sel->duringSet = [&] {
        pieces[0]->values[kPropWidth] = 8;
        ThrowError(static_cast<int32_t>(0x80777719));
    };
    TValue four(kTypeInt32, 4);
    EXPECT_ERROR_STATUS(Send(kMsgSelSetData, {{kElemDirectObject, &width}, {kElemSelValue, &four}}),
                        static_cast<int32_t>(0x80777719));
    EXPECT_EQ(undo->StepGroup(), 7);
    EXPECT_EQ(undo->Undoers().size(), 3u);
    undo->Undo();
    EXPECT_EQ(pieces[0]->values[kPropWidth], 2);
    sel->duringSet = nullptr;
    main->SetUndoGroupId(8);
    EXPECT_EQ(Send(kMsgSelSetData, {{kElemDirectObject, &width}, {kElemSelValue, &four}}),
              kStatusChanged);
    EXPECT_EQ(undo->StepGroup(), 8) << "a later set makes its own step";
    undo->Undo();
    for (auto* p : pieces)
        EXPECT_EQ(p->values[kPropWidth], 2);
    undo->KillUndo();
    undo->Remove();
    undo->Release();
    main->SetUndoGroupId(0);
}

// An undo behaviour whose next discard of the history fails (as a memory failure would).
class CKillFailingUndo : public CUndoBehavior {
public:
    void KillUndo() override {
        if (failNext) {
            failNext = false;
            ThrowError(static_cast<int32_t>(0x8077771B));
        }
        CUndoBehavior::KillUndo();
    }
    bool failNext = false;
};

// A set that fails while its held undoers cannot be handed in either: the set's own failure is
// the one passed on, and the handing in's goes.
TEST_F(SelectionMessagesTest, AFailedSetsOwnFailureOutlivesAFailingHandingIn) {
    constexpr uint32_t kPropWidth = 0x7141A;
    for (auto* p : pieces)
        p->values[kPropWidth] = 1;
    auto* undo = new CKillFailingUndo;
    sel->AttachBehavior(undo);
    sel->tells = true;
    main->SetUndoGroupId(4);
    sel->duringSet = [&] {
        undo->failNext = true;
        ThrowError(static_cast<int32_t>(0x8077771A));
    };
    TToken width(sel, kPropWidth, nullptr);
    TValue two(kTypeInt32, 2);
    EXPECT_ERROR_STATUS(Send(kMsgSelSetData, {{kElemDirectObject, &width}, {kElemSelValue, &two}}),
                        static_cast<int32_t>(0x8077771A));
    EXPECT_FALSE(undo->failNext) << "the handing in failed";
    EXPECT_FALSE(undo->CanUndo());
    sel->duringSet = nullptr;
    main->SetUndoGroupId(5);
    EXPECT_EQ(Send(kMsgSelSetData, {{kElemDirectObject, &width}, {kElemSelValue, &two}}),
              kStatusChanged);
    EXPECT_EQ(undo->StepGroup(), 5);
    undo->KillUndo();
    undo->Remove();
    undo->Release();
    main->SetUndoGroupId(0);
}

TEST_F(SelectionMessagesTest, PropertyReadsFallBackToThePushedSelection) {
    constexpr uint32_t kPropColour = 0x7142A;
    auto* below = new CPieceSelection({});
    auto* other = new CSelPiece;
    other->values[kPropColour] = 4;
    below->pieces.push_back(other);
    sel->SetPushed(below);
    TValue out;
    EXPECT_EQ(sel->GetProperty(kPropColour, &out, nullptr, false), 0);
    EXPECT_EQ(out.GetInt32(), 4);
    pieces[1]->values[kPropColour] = 2;
    TValue mine;
    EXPECT_EQ(sel->GetProperty(kPropColour, &mine, nullptr, false), 0);
    EXPECT_EQ(mine.GetInt32(), 2);
    TValue count;
    EXPECT_EQ(sel->GetProperty(kPropSelPieceCount, &count, nullptr, false), 0);
    EXPECT_EQ(count.GetInt16(), 3);
    sel->SetPushed(nullptr);
    below->Release();
    other->Release();
}

TEST_F(SelectionMessagesTest, TransferRequestsSumSizesAndReadEveryPiece) {
    pieces[0]->bytes = "ab";
    pieces[1]->bytes = "cde";
    pieces[2]->bytes = "f";
    TXferRequest size;
    size.kind = kXferSize;
    size.type = kXferKindData;
    TValue sizeValue(kTypeSelXferRequest, reinterpret_cast<uintptr_t>(&size));
    EXPECT_EQ(Send(kMsgSelXferRequest, {{kElemSelXferRequest, &sizeValue}}), 0);
    EXPECT_EQ(size.size, 6);
    // A read with room for all: every piece's bytes, the last piece counted too.
    char buffer[16] = {};
    TXferRequest read;
    read.kind = kXferCopy;
    read.type = kXferKindData;
    read.destination = THandle(static_cast<void*>(buffer));
    read.room = 6;
    TValue readValue(kTypeSelXferRequest, reinterpret_cast<uintptr_t>(&read));
    EXPECT_EQ(Send(kMsgSelXferRequest, {{kElemSelXferRequest, &readValue}}), 0);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
    EXPECT_EQ(read.size, 6);
    EXPECT_EQ(read.destination.Lock(), reinterpret_cast<uint8_t*>(buffer));
    // Other modes, and the size of a token.
    TXferRequest stream;
    stream.kind = kXferStream;
    stream.type = kXferKindData;
    TValue streamValue(kTypeSelXferRequest, reinterpret_cast<uintptr_t>(&stream));
    EXPECT_ERROR_STATUS(Send(kMsgSelXferRequest, {{kElemSelXferRequest, &streamValue}}),
                        kStatusSelXferMode);
    TXferRequest token;
    token.kind = kXferSize;
    token.type = kXferKindToken;
    TValue tokenValue(kTypeSelXferRequest, reinterpret_cast<uintptr_t>(&token));
    EXPECT_EQ(Send(kMsgSelXferRequest, {{kElemSelXferRequest, &tokenValue}}),
              kStatusSelXferTokenSize);
    token.kind = kXferCopy;
    EXPECT_ERROR_STATUS(Send(kMsgSelXferRequest, {{kElemSelXferRequest, &tokenValue}}),
                        kStatusSelXferMode);
}

// A dragger whose drop target takes nothing.
class TSelDragger : public ISelectionDragger {
public:
    bool DoTargetDrop(uint32_t) override { return takes; }
    CObject* DropView() override { return nullptr; }
    void AddDragToken(const TToken&) override { ++tokens; }
    void AddOutlineSquare(int32_t l, int32_t t, int32_t r, int32_t b) override {
        square = {l, t, r, b};
    }
    bool takes = false;
    int tokens = 0;
    std::vector<int32_t> square;
};

TEST_F(SelectionMessagesTest, DropsArePostedAsMoveCopyOrDelete) {
    auto* owner = new CSelPiece;
    auto* dropped = new CPieceSelection({pieces[0]}, owner);
    TToken ontoOwner(owner, nullptr);
    TToken elsewhere(pieces[1], nullptr);
    TSelDragger dragger;
    struct TCase {
        const TToken* position;
        uint32_t effect;
        uint32_t tag;
    };
    const TCase cases[] = {{&ontoOwner, 0, kMsgSelMoveData},
                           {&elsewhere, 0, kMsgSelCopyData},
                           {&elsewhere, kSelDropEffectMove, kMsgSelMoveData},
                           {&ontoOwner, kSelDropEffectCopy, kMsgSelCopyData},
                           {&ontoOwner, kSelDropEffectDelete, kMsgSelDeleteData}};
    for (const TCase& c : cases)
        dropped->DropAt(c.position, c.effect, &dragger);
    // Posted in order; the queue keeps them until the application goes.
    auto* posted = dispatcher->MainQueue()->First();
    for (const TCase& c : cases) {
        ASSERT_NE(posted, nullptr);
        EXPECT_EQ(posted->message->MessageTag(), c.tag);
        EXPECT_EQ(posted->flags & kDropPostFlags, kDropPostFlags);
        TValue* position = posted->message->LookupParameter(kElemSelPosition);
        ASSERT_NE(position, nullptr);
        position->Release();
        TValue* direct = posted->message->LookupParameter(kElemDirectObject);
        ASSERT_NE(direct, nullptr);
        EXPECT_EQ(static_cast<TToken*>(direct)->Object(), dropped);
        direct->Release();
        posted = reinterpret_cast<TMsgQueueElement*>(posted->link.next);
    }
    EXPECT_EQ(posted, nullptr);
    // A target that takes the drop itself: nothing posted.
    dragger.takes = true;
    dropped->DropAt(&elsewhere, 0, &dragger);
    int count = 0;
    for (auto* e = dispatcher->MainQueue()->First(); e;
         e = reinterpret_cast<TMsgQueueElement*>(e->link.next))
        ++count;
    EXPECT_EQ(count, 5);
    TValue carried;
    ASSERT_TRUE(dropped->GetPropertyValue(&carried));
    EXPECT_EQ(static_cast<TToken&>(carried).Object(), pieces[0]);
    auto* none = new CPieceSelection({});
    EXPECT_FALSE(none->GetPropertyValue(&carried));
    none->Release();
    dropped->PrepareDrag(&dragger, true);
    EXPECT_EQ(dragger.tokens, 1);
    EXPECT_EQ(dragger.square, (std::vector<int32_t>{-10 << 16, -10 << 16, 10 << 16, 10 << 16}));
    dropped->Release();
    owner->Release();
}

TEST_F(SelectionMessagesTest, AContextMenuWithoutAPointOpensBesideTheRevealPoint) {
    static TPoint shownAt;
    static int shown = 0;
    shown = 0;
    struct TMenuScope {
        decltype(gShowContextMenu) saved = gShowContextMenu;
        ~TMenuScope() { gShowContextMenu = saved; }
    } scope;
    gShowContextMenu = [](CObject*, const TValue& menu, uint16_t, const TPoint& at, CSelection*) {
        shownAt = at;
        ++shown;
        return !menu.IsEmpty();
    };
    auto* view = new CSelPiece;
    sel->reveal = true;
    EXPECT_TRUE(sel->DoContextMenu(view, nullptr, 0));
    EXPECT_EQ(shownAt.x, (3 << 16) + 0x50000);
    EXPECT_EQ(shownAt.y, (4 << 16) + 0x50000);
    sel->reveal = false;
    EXPECT_TRUE(sel->DoContextMenu(view, nullptr, 0));
    EXPECT_EQ(shownAt.x, 0x50000);
    const TPoint given(1 << 16, 2 << 16);
    EXPECT_TRUE(sel->DoContextMenu(view, &given, 0));
    EXPECT_EQ(shownAt.x, 1 << 16);
    // Without a view the owner must be one.
    EXPECT_FALSE(sel->DoContextMenu(nullptr, nullptr, 0));
    EXPECT_EQ(shown, 3);
    view->Release();
}

// A selection that notes its moves and focus.
class CKeySelection : public CPieceSelection {
public:
    CKeySelection() : CPieceSelection({}) {}
    bool SelectNext(bool backwards) override {
        moves.push_back(backwards);
        return takes;
    }
    void SetPlfmFocus(bool on) override { focus.push_back(on); }
    std::vector<bool> moves, focus;
    bool takes = true;
};

TEST_F(SelectionMessagesTest, TabMovesOnShiftTabBackwardsOtherKeysGoToThePushedOne) {
    auto* keys = new CKeySelection;
    EXPECT_EQ(keys->HandleKeyEvent(false, 9, 0, nullptr, nullptr), kKeyHandled);
    EXPECT_EQ(keys->HandleKeyEvent(false, 9, 0x02, nullptr, nullptr), kKeyHandled);
    EXPECT_EQ(keys->HandleKeyEvent(false, 9, 0x10, nullptr, nullptr), kKeyNotHandled);
    EXPECT_EQ(keys->moves, (std::vector<bool>{false, true}));
    keys->takes = false;
    EXPECT_EQ(keys->HandleKeyEvent(false, 9, 0, nullptr, nullptr), kKeyNotHandled);
    // Other keys: the pushed selection's answer.
    auto* below = new CKeySelection;
    keys->SetPushed(below);
    EXPECT_EQ(keys->HandleKeyEvent(false, 'A', 0, nullptr, nullptr), kKeyNotHandled);
    EXPECT_EQ(keys->NeededEvents(), kSelNeedsKeys);
    // The focus follows the notices only with the application in front, not on request.
    keys->Notify(0, 0x07, 0, nullptr);
    keys->Notify(2, 0x07, 0, nullptr);
    keys->Notify(0, 0x03, 0, nullptr);
    keys->Notify(0, 0x8007, 0, nullptr);
    EXPECT_EQ(keys->focus, (std::vector<bool>{true, false}));
    keys->SetPushed(nullptr);
    below->Release();
    keys->Release();
}

TEST_F(SelectionMessagesTest, RecordingHandsOverASelectMessageOfTheToken) {
    static int recorded = 0;
    static bool named = false;
    recorded = 0;
    sel->RecordSelection([](int phase, TMessage* m, CObject* receiver) {
        ++recorded;
        EXPECT_EQ(phase, 0);
        EXPECT_EQ(receiver, nullptr);
        EXPECT_EQ(m->MessageTag(), kMsgSelect);
        TValue* d = m->LookupParameter(kElemDirectObject);
        named = d && !d->IsEmpty();
        if (d) d->Release();
    });
    EXPECT_EQ(recorded, 1);
    EXPECT_TRUE(named);
    EXPECT_FALSE(sel->SelFlags() & kSelNeedsRecording);
}

TEST_F(SelectionMessagesTest, ARecordedScriptGetsTheSelectionBeforeTheCopy) {
    static std::vector<uint32_t> script;
    script.clear();
    const TMessageRecorder saved =
        app->SetRecorder([](int, TMessage* m, CObject*) { script.push_back(m->MessageTag()); });
    sel->InvalRecorded();
    EXPECT_EQ(Send(kMsgSelCopy), 0);
    EXPECT_EQ(Send(kMsgSelCopy), 0); // recorded once: nothing changed since
    app->SetRecorder(saved);
    EXPECT_EQ(script, std::vector<uint32_t>{kMsgSelect});
    EXPECT_EQ(pieces[0]->heard.size(), 2u);
}

// Where an export keeps the file it asked for.
constexpr uint32_t kElemSelExportTarget = 0x7D137;

// What the export was handed: each call's source object, whether it named a part, and whether
// it was a list of parts.
struct TExported {
    CObject* object;
    bool part;
    bool list;
};
std::vector<TExported> gExported;
// The formats there are: none, one that takes a token, one that takes token lists too.
enum class TFormats { kNone, kTokens, kTokensAndLists };
TFormats gFormats = TFormats::kTokensAndLists;

void RecordExport(const TToken* source, CObject*, TMessage* message) {
    const bool list = TToken::IsTokenList(source);
    gExported.push_back({**source, list || source->PartCode() != nullptr, list});
    // As the real export does: the file asked for stays in the message.
    TValue file(kTypeInt32, 1u);
    message->SetElement(kElemSelExportTarget, &file, true);
}
bool FormatTakes(const TToken* source, TMessage*) {
    if (gFormats == TFormats::kNone) return false;
    return gFormats == TFormats::kTokensAndLists || TToken::IsToken(source);
}

// A selection of the given tokens, as they are.
class CTokenSelection : public CSelection {
public:
    explicit CTokenSelection(std::vector<TToken> t)
        : CSelection(nullptr, nullptr, nullptr), tokens(std::move(t)) {}
    void GetSelectionToken(TValue* out) override {
        for (TToken& t : tokens)
            out->AddToList(&t, true, true);
    }
    std::vector<TToken> tokens;
};

// File > Export… exports a selection once: handing it to each selected token would have each
// write over the one file the first asked for, leaving only the last. One token is exported as
// it is, parts of one object as the list of those parts, where a format takes such a list (never
// the whole object); tokens of several objects, or what no format takes, are not offered, and
// nothing is written. The question and the export agree in every case.
TEST_F(SelectionMessagesTest, ExportWritesTheSelectionOnceOrIsNotOffered) {
    const TExportSelection exportBefore = SelectionExport();
    const TExportAvailable availableBefore = SelectionExportAvailable();
    SetSelectionExport(&RecordExport);
    SetSelectionExportAvailable(&FormatTakes);
    TValue first(kTypeInt32, 1u);
    TValue second(kTypeInt32, 2u);
    const std::vector<TToken> twoParts = {TToken(pieces[0], &first), TToken(pieces[0], &second)};
    struct TCase {
        const char* name;
        std::vector<TToken> tokens;
        TFormats formats;
        bool offered;
        bool part; // the exported source names parts
        bool list; // the exported source is the list of the parts
    };
    const TCase cases[] = {
        {"one piece", {TToken(pieces[0], nullptr)}, TFormats::kTokens, true, false, false},
        {"one part", {TToken(pieces[0], &first)}, TFormats::kTokens, true, true, false},
        {"two parts of one piece", twoParts, TFormats::kTokensAndLists, true, true, true},
        {"two parts, no format takes a list", twoParts, TFormats::kTokens, false, false, false},
        {"two pieces",
         {TToken(pieces[0], nullptr), TToken(pieces[1], nullptr)},
         TFormats::kTokensAndLists,
         false,
         false,
         false},
        {"nothing selected", {}, TFormats::kTokensAndLists, false, false, false},
        {"no format", {TToken(pieces[0], nullptr)}, TFormats::kNone, false, false, false},
    };
    for (const TCase& c : cases) {
        gExported.clear();
        gFormats = c.formats;
        auto* selection = new CTokenSelection(c.tokens);
        TMessage query(kMsgExportSelection | kMsgQueryBit, nullptr);
        const int32_t asked = selection->Message(&query);
        EXPECT_EQ(asked >= 0, c.offered) << c.name << " " << std::hex << asked;
        EXPECT_TRUE(gExported.empty()) << c.name;
        TMessage request(kMsgExportSelection, nullptr);
        const int32_t answer = selection->Message(&request);
        selection->Release();
        if (!c.offered) {
            // What no selection can give one file is refused before any export; what no format
            // takes is the export's own refusal (the registry's tests).
            if (c.formats == TFormats::kTokensAndLists) {
                EXPECT_LT(answer, 0) << c.name;
                EXPECT_TRUE(gExported.empty()) << c.name;
            }
            continue;
        }
        EXPECT_EQ(answer, 0) << c.name;
        ASSERT_EQ(gExported.size(), 1u) << c.name;
        EXPECT_EQ(gExported[0].object, pieces[0]) << c.name;
        EXPECT_EQ(gExported[0].part, c.part) << c.name;
        EXPECT_EQ(gExported[0].list, c.list) << c.name;
    }
    for (auto* p : pieces)
        EXPECT_TRUE(p->heard.empty()) << "no piece exports itself as well";
    gFormats = TFormats::kTokensAndLists;
    SetSelectionExport(exportBefore);
    SetSelectionExportAvailable(availableBefore);
}

} // namespace
