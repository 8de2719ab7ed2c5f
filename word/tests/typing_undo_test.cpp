// Typing undo: records made and continued through the text's begin-typing-undo and its text
// replacement, undone and redone through the document's undo behaviour, on the program's own
// main thread with an undo group per key event.
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/kernel/tenants.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "storage/item_addresses/address.h"
#include "word/word_contents.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/index_list.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/undo_word.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "word/testing/typing_place.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using word_testing::TStyledTextPlace;

class TypingUndoTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        app->SetUndoLevel(1);
        Make();
    }
    void TearDown() override {
        CUndoWord::sBeforeCopyBack = nullptr;
        delete typing;
        DispatchTest::TearDown();
    }
    void Make() {
        typing = new word_testing::TTypingPlace(main);
        place = &typing->place;
        text = typing->Text();
        blocks = typing->Blocks();
        undo = typing->undo;
    }
    std::u16string Chars() { return typing->Chars(); }
    void Key(int32_t from, int32_t to, const std::u16string& chars) { typing->Key(from, to, chars); }
    void Click() { typing->Click(); }
    // Every block's summary of its marks and anchors is its recount.
    bool SummariesHold() {
        for (int32_t i = 1; i <= blocks->BlockCount(); ++i)
            if (!(blocks->Block(i)->Summary() == blocks->Block(i)->CountSummary())) return false;
        return true;
    }

    word_testing::TTypingPlace* typing = nullptr;
    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    CUndoBehavior* undo = nullptr;
};

TEST_F(TypingUndoTest, ThreeKeysAreOneStepAndAClickBetweenThemMakesTwo) {
    place->Insert(0, u"ab");
    Key(1, 1, u"x");
    Key(2, 2, u"y");
    Key(3, 3, u"z");
    EXPECT_EQ(Chars(), u"axyzb");
    EXPECT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_EQ(Chars(), u"ab");
    undo->Redo();
    EXPECT_EQ(Chars(), u"axyzb");

    undo->KillUndo();
    Key(4, 4, u"1");
    Key(5, 5, u"2");
    Click(); // the caret is put back at the same place
    Key(6, 6, u"3");
    undo->Undo();
    EXPECT_EQ(Chars(), u"axyz12b") << "the step after the click alone";
}

TEST_F(TypingUndoTest, TypingOverAWordKeepsTheWordForUndoAndRedoRemovesItAgain) {
    place->Insert(0, u"one word here");
    Key(4, 8, u"X");
    EXPECT_EQ(Chars(), u"one X here");
    Key(5, 5, u"Y");
    undo->Undo();
    EXPECT_EQ(Chars(), u"one word here");
    undo->Redo();
    EXPECT_EQ(Chars(), u"one XY here");
    undo->Undo();
    EXPECT_EQ(Chars(), u"one word here");
}

TEST_F(TypingUndoTest, TypingAwayFromTheTypedTextIsAStepOfItsOwn) {
    // The caret moved by keys (no click) from a replaced word to the end of the text: Undo
    // takes back only what was typed there, never puts the replaced word at the caret.
    place->Insert(0, u"Hello brave world");
    Key(6, 11, u"bold");
    Key(16, 16, u" xy");
    EXPECT_EQ(Chars(), u"Hello bold world xy");
    undo->Undo();
    EXPECT_EQ(Chars(), u"Hello bold world");
    undo->Redo();
    EXPECT_EQ(Chars(), u"Hello bold world xy");
    undo->Undo();
    EXPECT_EQ(Chars(), u"Hello bold world");
}

TEST_F(TypingUndoTest, BackspacingOverTypedTextShrinksWhatUndoRestores) {
    place->Insert(0, u"ab");
    Key(1, 1, u"x");
    Key(2, 2, u"y");
    Key(2, 3, u""); // backspace over the y
    Key(1, 2, u""); // and over the x
    Key(0, 1, u""); // and over the a, which was there before
    EXPECT_EQ(Chars(), u"b");
    undo->Undo();
    EXPECT_EQ(Chars(), u"ab");
    undo->Redo();
    EXPECT_EQ(Chars(), u"b");
}

TEST_F(TypingUndoTest, ADragAndDropIsOneStepUndonePutsTheWordBackAndRedoMovesItAgain) {
    place->Insert(0, u"one two three");
    typing->DragToEnd(4, 4); // "two " behind "three"
    EXPECT_EQ(Chars(), u"one threetwo ");
    ASSERT_EQ(undo->Undoers().size(), 1u);
    EXPECT_EQ(static_cast<CUndoWord*>(undo->Undoers().front())->UndoKind(), kUndoKindDragAndDrop);
    undo->Undo();
    EXPECT_EQ(Chars(), u"one two three");
    undo->Redo();
    EXPECT_EQ(Chars(), u"one threetwo ");
}

TEST_F(TypingUndoTest, UndoingAMarkersCreationDeletesIt) {
    place->Insert(0, u"alpha beta");
    main->OpenGroup(true);
    CUndoWord* record = text->BeginTypingUndo(kUndoKindMarkerMade, false, nullptr);
    ASSERT_NE(record, nullptr);
    CTextMarkersList* markers = text->TextMarkers(true);
    TTextElemRecord marker;
    marker.head.range.start = blocks->NewTPAt(0, 0);
    marker.head.range.end = blocks->NewTPAt(5, kTPAfter);
    markers->CreateTextElem(&marker);
    record->SetRange({marker.head.range.start, marker.head.range.end, 0});
    main->CloseGroup(true);
    ASSERT_EQ(markers->ValidCount(), 1);
    undo->Undo();
    EXPECT_EQ(markers->ValidCount(), 0);
}

TEST_F(TypingUndoTest, UndoingIndexEntriesRemovesThemAndRedoMakesThemAtTheSameRanges) {
    place->Insert(0, u"alpha beta gamma");
    main->OpenGroup(true);
    CUndoWord* record = text->BeginTypingUndo(kUndoKindIndexEntries, false, nullptr);
    ASSERT_NE(record, nullptr);
    for (auto [from, to] : {std::pair{0, 5}, std::pair{11, 16}}) {
        int32_t a = blocks->NewTPAt(from, 0), b = blocks->NewTPAt(to, 0);
        record->AddMarkerUndoInfo(text->CreateINDEXEntry({a, b, 0}, 0, 0));
        blocks->FreeTP(a);
        blocks->FreeTP(b);
    }
    main->CloseGroup(true);
    CINDEXList* entries = text->IndexList(false);
    ASSERT_EQ(entries->Count(), 2);
    undo->Undo();
    EXPECT_EQ(entries->Count(), 0);
    EXPECT_EQ(text->TextMarkers(false)->ValidCount(), 0);
    EXPECT_EQ(record->MarkerInfoCount(), 2) << "their ranges are kept";
    undo->Redo();
    ASSERT_EQ(entries->Count(), 2);
    CTextMarkersList* markers = text->TextMarkers(false);
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (int32_t i = 1; i <= entries->Count(); ++i) {
        TTextElemRecord m;
        ASSERT_TRUE(markers->GetTextElem(entries->EntryMarker(i), &m));
        spans.push_back({blocks->PosOfTP(m.head.range.start), blocks->PosOfTP(m.head.range.end)});
    }
    EXPECT_EQ(spans, (std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {11, 16}}));
}

// The marking bits (mask 0xC) of one character, set by the special-character command or
// cleared by the delete keys: undo puts back the bits the record kept, redo the change's own;
// the character's other bits stay.
TEST_F(TypingUndoTest, UndoAndRedoOfACharactersMarkingBits) {
    place->Insert(0, u"hyphen");
    const struct {
        uint32_t kind;
        uint8_t before, after;
    } cases[] = {{kUndoKindCharBitsSet, 0x8, kCharBitsSetValue},
                 {kUndoKindCharBitsCleared, 0xC, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        undo->KillUndo();
        auto bits = [&] {
            TBlockCursor cursor(blocks, 2);
            return cursor.CharBits(2);
        };
        {
            TBlockCursor cursor(blocks, 2);
            cursor.SetCharBits(2, kMarkWordStart | c.before, kMarkAll);
        }
        main->OpenGroup(true);
        CUndoWord* record = text->BeginTypingUndo(c.kind, false, nullptr);
        ASSERT_NE(record, nullptr);
        int32_t a = blocks->NewTPAt(2, 0), b = blocks->NewTPAt(3, 0);
        record->SetRange({a, b, 0});
        blocks->FreeTP(a);
        blocks->FreeTP(b);
        record->SetElementKey(c.before);
        {
            TBlockCursor cursor(blocks, 2);
            cursor.SetCharBits(2, c.after, kMarkHyphenation);
        }
        main->CloseGroup(true);
        const int32_t told = text->ChangeBroadcasts();
        undo->Undo();
        EXPECT_EQ(bits(), kMarkWordStart | c.before);
        EXPECT_EQ(text->ChangeBroadcasts(), told + 1) << "the change is told";
        EXPECT_EQ(text->LastChangeStart(), 2);
        undo->Redo();
        EXPECT_EQ(bits(), kMarkWordStart | c.after);
        undo->Undo();
        EXPECT_EQ(bits(), kMarkWordStart | c.before);
    }
    EXPECT_EQ(Chars(), u"hyphen");
}

constexpr uint32_t kMsgPlaceComponent = 0x1451814;
constexpr uint32_t kElemPlaceTarget = 0x1451817;
constexpr uint32_t kComponentClusterType = 0x636F6D70;

// A component put into the text that writes down how undo hides and shows it.
class CUndoneComponent final : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        CObject::RegisterMessageMethod(&sClass, kMsgPlaceComponent, &Install);
        CObject::RegisterMessageMethod(&sClass, kMsgHideTenantForUndo, &Hide);
        CObject::RegisterMessageMethod(&sClass, kMsgDeInstallFromContainer, &Leave);
    }
    static uintptr_t Leave(CObject* self, TMessage*) {
        ++static_cast<CUndoneComponent*>(self)->removed;
        return 0;
    }
    static uintptr_t Install(CObject* self, TMessage* message) {
        TempRef<TValue> container(message->LookupElement(kElemPlaceTarget));
        if (!container || !TToken::IsToken(container.Get())) return 0;
        const int32_t slot = static_cast<CUndoneComponent*>(self)->MakeContainers(0)->InstallInContainer(
            static_cast<const TToken*>(container.Get()), 0, nullptr, 0);
        return static_cast<uintptr_t>(static_cast<uint32_t>(slot > 0 ? 0 : slot));
    }
    static uintptr_t Hide(CObject* self, TMessage* message) {
        TempRef<TValue> kind(message->LookupElement(kElemHideKind));
        static_cast<CUndoneComponent*>(self)->hides.push_back(kind ? kind->GetInt32() : -1);
        return 0;
    }
    TClass* Class() const override { return &sClass; }
    explicit CUndoneComponent(const CObject* owner) : CMivoComponent(owner, nullptr, 0, 0) {}
    CStr* CreateDefaultName() override { return nullptr; }
    std::vector<int32_t> hides;
    int32_t removed = 0;
};
TClass CUndoneComponent::sClass(ClassId(0xF3779), kCMivoComponentClassTag, 0,
                                &CUndoneComponent::RegisterClass);

// "ab cd" with a component placed over its "b" (the document's cluster keeps it).
CUndoneComponent* PlaceOverB(TStyledTextPlace* place, CWordContents* text, CTextBlockList* blocks) {
    place->Insert(0, u"ab cd");
    CObject* placeholder = nullptr;
    RClusterItem cluster(place->container, &placeholder, kComponentClusterType, 1);
    auto* component = new CUndoneComponent(placeholder);
    cluster.SetClusterHead(component, &placeholder);
    component->Release();
    const TTextRange range{blocks->NewTPAt(2, 0), blocks->NewTPAt(3, 0), 0};
    TValue where;
    text->NewSelectionValue(&range, nullptr, 0, &where);
    TToken token(component, nullptr);
    EXPECT_GE(text->PlaceComponent(&where, &token, true, true), 0);
    return component;
}

// Typing over a placed component keeps it, hidden, in the undo record; undo brings the anchor
// back with the same component, shown again.
TEST_F(TypingUndoTest, UndoingTheDeletionOfAPlacedComponentBringsItBack) {
    CUndoneComponent* component = nullptr;
    ASSERT_NO_FATAL_FAILURE(component = PlaceOverB(place, text, blocks));
    TToken shown;
    ASSERT_TRUE(text->FloatingComponentAt(2, &shown, nullptr));
    ASSERT_EQ(*shown, component);

    Key(2, 3, u"x");
    EXPECT_EQ(Chars(), u"abxcd");
    EXPECT_FALSE(text->FloatingComponentAt(2, nullptr, nullptr));
    EXPECT_EQ(component->hides, std::vector<int32_t>{kTenantHide}) << "hidden in the record";

    undo->Undo();
    EXPECT_EQ(Chars(), std::u16string(u"ab") + kAnchorChar + u"cd");
    TToken back;
    ASSERT_TRUE(text->FloatingComponentAt(2, &back, nullptr));
    EXPECT_EQ(*back, component);
    EXPECT_EQ(component->hides, (std::vector<int32_t>{kTenantHide, kTenantShow}));
}

// A component hidden in an undo record leaves its container with the record: it does not stay
// in the document, hidden, once nothing can bring it back.
TEST_F(TypingUndoTest, DiscardingTheRecordOfADeletedComponentRemovesTheComponent) {
    CUndoneComponent* component = nullptr;
    ASSERT_NO_FATAL_FAILURE(component = PlaceOverB(place, text, blocks));
    Key(2, 3, u"x");
    ASSERT_EQ(component->hides, std::vector<int32_t>{kTenantHide});
    EXPECT_EQ(component->removed, 0) << "kept for undo";
    undo->KillUndo();
    EXPECT_EQ(component->removed, 1);
}

TEST_F(TypingUndoTest, AFailingCopyBackLeavesTheRecordConsistentAndPassesOn) {
    place->Insert(0, u"one word here");
    Key(4, 8, u"X");
    CUndoWord::sBeforeCopyBack = [](CUndoWord*) { ThrowError(kStatusBadParameter); };
    EXPECT_ANY_THROW({
        try {
            undo->Undo();
        } catch (CException* e) {
            e->Release();
            throw 1;
        }
    });
    CUndoWord::sBeforeCopyBack = nullptr;
    EXPECT_EQ(Chars(), u"one X here") << "nothing changed";
}

TEST_F(TypingUndoTest, ARecordWhoseTextDiedDoesNothing) {
    place->Insert(0, u"ab");
    Key(1, 1, u"x");
    CUndoer* last = undo->AcquireMostRecentUndoer();
    ASSERT_NE(last, nullptr);
    auto* record = static_cast<CUndoWord*>(last); // the reference taken stays the test's
    delete typing; // the text goes with its place
    typing = nullptr;
    EXPECT_EQ(record->PipeHead(), nullptr);
    record->UndoRedo();
    EXPECT_FALSE(record->Undone()) << "nothing was done";
    record->Release();
    Make();
}

// Random typing, deletion and drag steps, each undone and redone at once, against a plain
// string: the text equals the model after every step and its redo, and undo brings back the
// text from before the record. Typing and backspacing at the caret go on in the record of the
// typing before them; a change elsewhere comes after a click, which starts a new record.
TEST_F(TypingUndoTest, RandomStepsUndoAndRedoToTheModel) {
    std::mt19937 random(139);
    std::u16string model = u"the quick brown fox";
    place->Insert(0, model);
    std::u16string recordStart = model;
    bool continues = false;
    int32_t caret = 0;
    for (int step = 0; step < 1000; ++step) {
        const std::u16string before = model;
        const auto length = static_cast<int32_t>(model.size());
        // Four in ten steps type, three backspace, three drag.
        const int pick = static_cast<int>(random() % 10);
        int what = pick < 4 ? 0 : pick < 7 ? 1 : 2;
        if (length < 4 && what == 2) what = 0;
        const bool atCaret = continues && what < 2 && caret <= length;
        if (!atCaret) {
            Click();
            recordStart = before;
        }
        continues = what < 2;
        if (what == 0) {
            const int32_t at = atCaret ? caret : static_cast<int32_t>(random() % (length + 1));
            const std::u16string c(1, static_cast<char16_t>(u'a' + random() % 26));
            Key(at, at, c);
            model.insert(static_cast<size_t>(at), c);
            caret = at + 1;
        } else if (what == 1) {
            // A backspace of one to three characters before the caret.
            const int32_t end = atCaret ? caret : 1 + static_cast<int32_t>(random() % length);
            const int32_t n = std::min<int32_t>(1 + static_cast<int32_t>(random() % 3), end);
            if (n == 0) continue;
            Key(end - n, end, u"");
            model.erase(static_cast<size_t>(end - n), static_cast<size_t>(n));
            caret = end - n;
        } else {
            // A drag of one or two characters to the end of the text.
            const int32_t from = static_cast<int32_t>(random() % (length - 2));
            const int32_t n = 1 + static_cast<int32_t>(random() % 2);
            const std::u16string piece =
                model.substr(static_cast<size_t>(from), static_cast<size_t>(n));
            typing->DragToEnd(from, n);
            model.erase(static_cast<size_t>(from), static_cast<size_t>(n));
            model += piece;
            continues = false;
        }
        ASSERT_EQ(Chars(), model) << step;
        ASSERT_TRUE(SummariesHold()) << step;
        undo->Undo();
        ASSERT_EQ(Chars(), recordStart) << "undo of step " << step;
        ASSERT_TRUE(SummariesHold()) << "undo of step " << step;
        undo->Redo();
        ASSERT_EQ(Chars(), model) << "redo of step " << step;
        ASSERT_TRUE(SummariesHold()) << "redo of step " << step;
    }
}

} // namespace
