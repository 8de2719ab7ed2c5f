// Editing the edit cell's text: a typed value is stored with one undo step when the session
// ends, an unchanged session stores nothing, keypad Enter opens and commits, Escape restores
// the cell, "=" goes to the formula command (or, without one, starts a formula in the cell),
// refusals leave no session open, and the entry line's text view is given the edit text (none in
// formula mode).
#include "calc/editing/formula_command.h"
#include "calc/editing/formula_edit.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "word/small_text.h"
#include "word/views/small_text_view.h"
#include "text/editing/typing_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The entry line's text view: notes what it is told.
class TNotingTextView : public CObject, public MivoWord::ISmallTextView {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return CObject::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    void ShowPart(CSmallText* server, uint32_t part) override {
        shown.push_back(part);
        lastServer = server;
    }
    void Detach() override { ++detached; }
    std::vector<uint32_t> shown;
    CSmallText* lastServer = nullptr;
    int detached = 0;
};

// A formula command: keeps the texts it is handed.
class TFormulaCommand : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    static int32_t Enter(TFormulaCommand* self, TMessage* message) {
        TempRef<TValue> text;
        text.Attach(message->LookupParameter(kElemSelValue));
        if (text.Get()) {
            TempRef<CStr> s(text.Get()->AcquireStr());
            if (s) self->texts.push_back(s->ToUTF16());
        }
        return 0;
    }
    std::vector<std::u16string> texts;
};
TClass TFormulaCommand::sClass(0x7F01042, kCObjectClassTag, 0, &TFormulaCommand::RegisterClass);

class SpSelectionEditTest : public SheetDispatchTest {
public:
    void Type(const std::u16string& text) {
        for (char16_t ch : text)
            selection->TypeCharacter(ch);
    }

protected:
    SpSelectionEditTest() : SheetDispatchTest(true, kSpCurrentRecordFormat) {}
    // What a fixture gives the sheet's document before the selection makes its texts.
    virtual void PrepareDocument() {}
    void SetUp() override {
        SheetDispatchTest::SetUp();
        PrepareDocument();
        selection = new CSpSelection(sheet, 0, nullptr, 0);
        At(2, 2);
    }
    void TearDown() override {
        if (selection) selection->Release();
        SheetDispatchTest::TearDown();
    }
    void At(int16_t col, int16_t row) {
        selection->ClearRanges(1);
        selection->SetEditCellCoords(T3DCoords(col, row, 1));
        selection->AddRange(T3DRange::Of(col, row, 1, col + 1, row + 1, 2));
        selection->PrepareEditCellText();
    }
    int32_t Key(uint16_t key) { return selection->HandleKeyEvent(false, key, 0, nullptr, nullptr); }
    // The cell's value as text ("" for none).
    std::u16string Shown(int16_t col, int16_t row) {
        TExtendedDataParams record;
        const int32_t index = sheet->GetValueIndex(T3DCoords(col, row, 1));
        if (index <= 0) return u"";
        sheet->GetCellViaIndex(index, &record);
        TempRef<CStr> text(sheet->Data2CStr(&record, nullptr, nullptr));
        FreeExtendedData(&record);
        return text ? text->ToUTF16() : u"";
    }
    uint16_t Kind(int16_t col, int16_t row) {
        TExtendedDataParams record;
        const int32_t index = sheet->GetValueIndex(T3DCoords(col, row, 1));
        if (index <= 0) return kCellKindNone;
        sheet->GetCellViaIndex(index, &record);
        FreeExtendedData(&record);
        return record.Kind();
    }
    size_t Records() { return undo->Undoers().size(); }
    // The edit cell as the sheet window's formula line shows it.
    std::u16string LineText() {
        TValue out;
        EXPECT_EQ(selection->GetProperty(kPropSpEntryLineText, &out, nullptr, false), 0);
        TempRef<CStr> text(out.IsEmpty() ? nullptr : out.AcquireStr());
        return text ? text->ToUTF16() : u"";
    }
    int32_t Status(void (*action)(SpSelectionEditTest*)) {
        try {
            action(this);
        } catch (CException* e) {
            const auto* error = dynamic_cast<CErrorException*>(e);
            const int32_t code = error ? error->ErrorCode() : -1;
            e->Release();
            return code;
        }
        return 0;
    }

public:
    CSpSelection* selection = nullptr;
};

TEST_F(SpSelectionEditTest, ATypedValueIsStoredOnReturnAndUndoneInOneStep) {
    Type(u"42");
    EXPECT_TRUE(selection->EditSessionRuns());
    EXPECT_TRUE(selection->EditSessionDirty());
    EXPECT_EQ(selection->EditText(), u"42");
    EXPECT_EQ(Shown(2, 2), u"") << "nothing reaches the cell before the session ends";
    Key(kSpKeyReturn);
    EXPECT_FALSE(selection->EditSessionRuns());
    EXPECT_EQ(selection->EditCell(), T3DCoords(2, 3, 1));
    EXPECT_EQ(Kind(2, 2), kCellKindDouble) << "typed into an Auto cell: a number";
    EXPECT_EQ(Shown(2, 2), u"42");
    ASSERT_EQ(Records(), 1u);
    undo->Undo();
    EXPECT_EQ(Kind(2, 2), kCellKindNone);
    undo->Redo();
    EXPECT_EQ(Shown(2, 2), u"42");
}

// A selection that goes gives its entry line's part of the sheet's rich texts back.
TEST_F(SpSelectionEditTest, AGoingSelectionGivesItsEntryPartBack) {
    auto* going = new CSpSelection(sheet, 0, nullptr, 0);
    going->SetEditCellCoords(T3DCoords(3, 3, 1));
    going->AddRange(T3DRange::Of(3, 3, 1, 4, 4, 2));
    going->PrepareEditCellText();
    CSmallText* server = sheet->RichTextServer();
    ASSERT_NE(server, nullptr);
    const uint32_t part = going->EntryTextPart();
    ASSERT_NE(part, 0u);
    ASSERT_TRUE(server->PartExists(part));
    going->Release();
    EXPECT_FALSE(server->PartExists(part));
}

TEST_F(SpSelectionEditTest, TheEntryTextShowsTheCellAndATextStaysText) {
    Type(u"abc");
    Key(kSpKeyTab);
    EXPECT_EQ(Kind(2, 2), kCellKindText);
    At(2, 2);
    EXPECT_EQ(selection->EditText(), u"abc")
        << "the edit cell's text is prepared for the entry line";
    EXPECT_EQ(selection->EditMode(), kCellKindText);
}

TEST_F(SpSelectionEditTest, TheEntryTextHoldsEachKindOfCellAsTheCellShowsIt) {
    const struct {
        const char16_t* typed;
        uint16_t kind;
        const char16_t* shown;
    } cases[] = {
        {u"42", kCellKindDouble, u"42"}, {u"2.5", kCellKindDouble, u"2.5"},
        {u"-7", kCellKindDouble, u"-7"}, {u"abc", kCellKindText, u"abc"},
        {u"", kCellKindNone, u""},
    };
    int16_t row = 2;
    for (const auto& c : cases) {
        At(2, row);
        Type(c.typed);
        Key(kSpKeyReturn);
        ASSERT_EQ(Kind(2, row), c.kind) << "typed " << CStr(c.typed).ToUTF8();
        // Coming from a cell of another kind, so that nothing is left over from it.
        At(5, 5);
        At(2, row);
        EXPECT_EQ(selection->EditText(), c.shown) << "typed " << CStr(c.typed).ToUTF8();
        EXPECT_EQ(selection->EditMode(), c.kind);
        EXPECT_EQ(LineText(), c.shown) << "the formula line shows the value as the cell does";
        ++row;
    }
}

TEST_F(SpSelectionEditTest, AValueFromTheFormulaLineIsStoredAsTypedInOneUndoStep) {
    TempRef<CStr> text(new CStr(u"42"));
    TValue value(text.Get(), kCStrClassTag);
    EXPECT_EQ(selection->SetProperty(kPropSpEntryLineText, &value, nullptr), 0);
    EXPECT_FALSE(selection->EditSessionRuns());
    EXPECT_EQ(Kind(2, 2), kCellKindDouble);
    EXPECT_EQ(LineText(), u"42");
    EXPECT_EQ(selection->EditCell(), T3DCoords(2, 2, 1)) << "the edit cell stays";
    ASSERT_EQ(Records(), 1u);
    undo->Undo();
    EXPECT_EQ(Kind(2, 2), kCellKindNone);
    EXPECT_EQ(LineText(), u"");
}

// Counts the notices that a follower of the window's selection (the formula line) gets.
class TCountingTargeteer final : public CTargeteer {
public:
    void TargetChanged() override {
        CTargeteer::TargetChanged();
        ++changes;
    }
    int changes = 0;
};

// A follower of the selection through a context target, for the scope's length.
class TFollowedSelection {
public:
    explicit TFollowedSelection(CSelection* selection)
        : target(new CContextTarget), follower(new TCountingTargeteer) {
        target->SetSelection(selection, 0);
        target->AddTargeteer(follower);
    }
    ~TFollowedSelection() {
        target->RemoveTargeteer(follower);
        follower->ClearTargetPiece(true);
        follower->Release();
        target->Release();
    }
    TFollowedSelection(const TFollowedSelection&) = delete;
    TFollowedSelection& operator=(const TFollowedSelection&) = delete;
    // Every change the follower is told of: of the selection, or of what it shows.
    int Changes() const { return follower->ChangeCount(); }
    // Changes of the whole selection, not of the entry line's text alone.
    int TargetChanges() const { return follower->changes; }

private:
    CContextTarget* target;
    TCountingTargeteer* follower;
};

TEST_F(SpSelectionEditTest, EveryMoveOfTheEditCellGivesTheEntryTextTheNewCell) {
    const struct {
        int16_t col, row;
        const char16_t* typed;
    } cells[] = {{2, 2, u"5"}, {2, 3, u"x"}, {3, 2, u"7"}};
    for (const auto& c : cells) {
        At(c.col, c.row);
        Type(c.typed);
        Key(kSpKeyReturn);
    }
    At(2, 2);
    ASSERT_EQ(selection->EditText(), u"5");
    Key(kSpKeyDown);
    EXPECT_EQ(selection->EditText(), u"x");
    EXPECT_EQ(LineText(), u"x");
    Key(kSpKeyRight);
    EXPECT_EQ(selection->EditText(), u"") << "an empty cell leaves nothing of the one before";
    Key(kSpKeyUp);
    EXPECT_EQ(selection->EditText(), u"7");
    Key(kSpKeyLeft);
    EXPECT_EQ(LineText(), u"5");

    // Inside a selected block Return moves only the edit cell, the ranges stay as they are:
    // the selection's followers hear of it all the same.
    TFollowedSelection followed(selection);
    selection->ClearRanges(1);
    selection->SetEditCellCoords(T3DCoords(2, 2, 1));
    selection->AddRange(T3DRange::Of(2, 2, 1, 4, 4, 2));
    selection->PrepareEditCellText();
    const int before = followed.Changes();
    Key(kSpKeyReturn);
    EXPECT_EQ(selection->EditCell(), T3DCoords(2, 3, 1));
    EXPECT_EQ(selection->RangeCount(), 1);
    EXPECT_EQ(selection->EditText(), u"x");
    EXPECT_EQ(LineText(), u"x");
    EXPECT_GT(followed.Changes(), before) << "the formula line is told to show the new cell";
    Key(kSpKeyReturn);
    EXPECT_EQ(selection->EditCell(), T3DCoords(3, 2, 1)) << "down the block's next column";
    EXPECT_EQ(LineText(), u"7");
}

// The formula line shows each character as it is typed into the cell, and is told of each:
// the first that opens the session, the ones after it and a Backspace. Escape shows the cell's
// value again; Return what was stored.
TEST_F(SpSelectionEditTest, TheFormulaLineShowsWhatIsTypedIntoTheCellAsItIsTyped) {
    Type(u"7");
    Key(kSpKeyReturn);
    At(2, 2);
    TFollowedSelection followed(selection);
    const struct {
        const char16_t* typed; // null: a Backspace
        const char16_t* shown;
    } steps[] = {{u"a", u"a"}, {u"b", u"ab"}, {u"c", u"abc"}, {nullptr, u"ab"}};
    for (const auto& step : steps) {
        const int before = followed.Changes();
        const int targetBefore = followed.TargetChanges();
        const bool opens = !selection->EditSessionRuns();
        if (step.typed)
            Type(step.typed);
        else
            Key(kSpKeyBackspace);
        ASSERT_TRUE(selection->EditSessionRuns());
        EXPECT_EQ(LineText(), step.shown);
        EXPECT_GT(followed.Changes(), before) << "the formula line is told of the change";
        if (!opens) {
            EXPECT_EQ(followed.TargetChanges(), targetBefore)
                << "a key changes the typed text, not the selection";
        }
    }
    EXPECT_EQ(Shown(2, 2), u"7") << "nothing is stored while typing";
    Key(kSpKeyEscape);
    EXPECT_EQ(LineText(), u"7");
    At(3, 3);
    Type(u"xy");
    EXPECT_EQ(LineText(), u"xy");
    Key(kSpKeyReturn);
    At(3, 3);
    EXPECT_EQ(LineText(), u"xy");
}

// A sort that brings another value into the edit cell gives the entry text that value and
// tells the window's formula line; so do the sort's undo and redo.
TEST_F(SpSelectionEditTest, ASortGivesTheEntryTextWhatItBroughtIntoTheEditCell) {
    const char16_t* typed[] = {u"3", u"1", u"2"};
    for (int16_t row = 2; row <= 4; ++row) {
        At(2, row);
        Type(typed[row - 2]);
        Key(kSpKeyReturn);
    }
    TFollowedSelection followed(selection);
    selection->ClearRanges(1);
    selection->SetEditCellCoords(T3DCoords(2, 2, 1));
    selection->AddRange(T3DRange::Of(2, 2, 1, 3, 5, 2));
    selection->PrepareEditCellText();
    ASSERT_EQ(selection->EditText(), u"3");
    int before = followed.Changes();
    // The sort is a step of its own, as the program makes it.
    NextStep();
    TMessage sort(kMsgSpSortArea, nullptr);
    ASSERT_EQ(selection->Message(&sort), 0);
    EXPECT_EQ(selection->EditCell(), T3DCoords(2, 2, 1));
    EXPECT_EQ(selection->EditText(), u"1");
    EXPECT_GT(followed.Changes(), before) << "the formula line is told to show the sorted value";
    before = followed.Changes();
    undo->Undo();
    EXPECT_EQ(Shown(2, 2), u"3") << "the sort alone is undone";
    EXPECT_EQ(selection->EditText(), u"3");
    EXPECT_GT(followed.Changes(), before);
    undo->Redo();
    EXPECT_EQ(selection->EditText(), u"1");
}

// Text set as the data of characters of the cell being typed into goes on with the typing: the
// cell takes it with the rest when the edit ends; characters of more than one cell are refused.
// Text set as the data of a cell, the edited one or another, ends the edit first and the cell
// takes the text.
TEST_F(SpSelectionEditTest, TextSetAsTheEditedCellsCharactersGoesOnWithTheTyping) {
    const auto setData = [&](T3DRange cells, bool characters, const char16_t* text) {
        struct {
            T3DRange cells;
            int16_t start, length;
        } place{cells, 0, 1};
        TValue part(characters ? kTargetTextPart : kTypeT3DRange, &place,
                    characters ? static_cast<int16_t>(sizeof place)
                               : static_cast<int16_t>(sizeof cells),
                    false);
        const TToken target(sheet, &part);
        TempRef<CStr> given(new CStr(text));
        TValue data(given.Get(), kCStrClassTag);
        TMessage message(kMsgSetData, nullptr);
        message.SetElement(kElemData, &data, true);
        return SpThrownStatus(
            [&] { sheet->SetData(&message, &target, static_cast<CObject*>(nullptr)); });
    };
    const auto cell = [](int16_t col, int16_t row) {
        return T3DRange::Of(col, row, 1, col + 1, row + 1, 2);
    };
    // In a context target the selection is one of the sheet's.
    TFollowedSelection followed(selection);
    Type(u"1");
    ASSERT_TRUE(selection->EditSessionRuns());
    EXPECT_EQ(setData(cell(2, 2), true, u"23"), 0);
    EXPECT_TRUE(selection->EditSessionRuns());
    EXPECT_EQ(selection->EditText(), u"123");
    EXPECT_EQ(Kind(2, 2), kCellKindNone) << "stored when the edit ends";
    EXPECT_EQ(setData(T3DRange::Of(2, 2, 1, 4, 3, 2), true, u"x"), kStatusSpBadTarget);
    EXPECT_EQ(selection->EditText(), u"123") << "refused";
    EXPECT_TRUE(selection->EndEditSession());
    EXPECT_EQ(Shown(2, 2), u"123");
    const struct {
        const char* what;
        T3DRange target;
        const char16_t *typed, *text;
        T3DCoords at;
    } cases[] = {
        {"the edited cell", cell(2, 2), u"4", u"5", T3DCoords(2, 2, 1)},
        {"another cell", cell(3, 3), u"6", u"7", T3DCoords(3, 3, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Type(c.typed);
        ASSERT_TRUE(selection->EditSessionRuns());
        EXPECT_EQ(setData(c.target, false, c.text), 0);
        EXPECT_FALSE(selection->EditSessionRuns()) << "the edit ends";
        EXPECT_EQ(Shown(c.at.col, c.at.row), std::u16string(c.text));
    }
    EXPECT_EQ(Shown(2, 2), u"6") << "the edit that ended stored its text";
}

// Undo and Redo of a typed value show in the formula line at once: it shows what the cell holds
// again, not the value taken back.
TEST_F(SpSelectionEditTest, TheFormulaLineShowsTheCellAsUndoAndRedoLeaveIt) {
    TFollowedSelection followed(selection);
    Type(u"7");
    ASSERT_TRUE(selection->EndEditSession());
    ASSERT_EQ(selection->EditText(), u"7");
    undo->Undo();
    EXPECT_EQ(Shown(2, 2), u"");
    EXPECT_EQ(selection->EditText(), u"") << "undone";
    undo->Redo();
    EXPECT_EQ(selection->EditText(), u"7") << "redone";
}

TEST_F(SpSelectionEditTest, AnUnchangedEditStoresNothingAndRecordsNoUndo) {
    selection->HandleKeyInput(nullptr);
    ASSERT_TRUE(selection->EditSessionRuns());
    EXPECT_FALSE(selection->EditSessionDirty());
    EXPECT_TRUE(selection->EndEditSession());
    EXPECT_EQ(Records(), 0u);
    EXPECT_EQ(Kind(2, 2), kCellKindNone);
    EXPECT_FALSE(selection->EndEditSession()) << "no session left";
}

// The sheet's document, unchanged before the selection makes its rich texts.
class SpCursorMovesTest : public SpSelectionEditTest {
protected:
    void PrepareDocument() override { document->DocuResetDirty(); }
};

// Moving the cell cursor makes the sheet's rich-text store and fills the entry text, the
// selection's own working copy of the edit cell: no change of the user's, so closing asks
// nothing. What is typed and stored still counts.
TEST_F(SpCursorMovesTest, MovingTheCellCursorCountsNoChangeOfTheDocument) {
    ASSERT_NE(sheet->RichTextServer(), nullptr) << "the first cursor made the store";
    EXPECT_EQ(document->ChangeCount(), 0);
    Type(u"abc");
    Key(kSpKeyReturn);
    ASSERT_GT(document->ChangeCount(), 0) << "a stored value is a change";
    document->DocuResetDirty();
    const struct { int16_t col, row; } cells[] = {{2, 2}, {5, 7}, {2, 2}, {3, 3}};
    for (const auto& cell : cells) {
        At(cell.col, cell.row);
        EXPECT_EQ(document->ChangeCount(), 0) << "cursor at " << cell.col << "," << cell.row;
    }
    EXPECT_EQ(selection->EditText(), u"") << "C3 is empty";
    At(2, 2);
    EXPECT_EQ(selection->EditText(), u"abc");
    // A second selection on the same sheet makes an entry part of its own.
    auto* other = new CSpSelection(sheet, 0, nullptr, 0);
    other->SetEditCellCoords(T3DCoords(2, 2, 1));
    other->AddRange(T3DRange::Of(2, 2, 1, 3, 3, 2));
    other->PrepareEditCellText();
    EXPECT_EQ(other->EditText(), u"abc");
    other->Release();
    EXPECT_EQ(document->ChangeCount(), 0);
}

// What a cell holds typed into it again changes nothing: no question at a close, no undo
// step. Another value counts once and undoes to clean.
TEST_F(SpCursorMovesTest, TheValueACellHoldsTypedAgainCountsNothing) {
    const struct {
        const char* what;
        std::u16string first, again;
        bool counts;
    } cases[] = {
        {"a number", u"12", u"12", false},
        {"a text", u"abc", u"abc", false},
        {"the number written another way", u"12", u"12.0", false},
        {"another number", u"12", u"13", true},
        {"a number over a text", u"abc", u"12", true},
        {"the same number in a format of its own", u"1200", u"1,200", true},
    };
    int16_t row = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++row; // each case in a cell of its own
        NextStep();
        At(2, row);
        Type(c.first);
        Key(kSpKeyReturn);
        ASSERT_EQ(Shown(2, row), c.first);
        document->DocuResetDirty();
        NextStep();
        const int16_t step = undo->StepGroup(); // until an undo record opens one
        At(2, row);
        Type(c.again);
        Key(kSpKeyReturn);
        if (!c.counts) {
            EXPECT_EQ(document->ChangeCount(), 0) << "no question";
            EXPECT_EQ(undo->StepGroup(), step) << "no undo step";
            continue;
        }
        EXPECT_EQ(document->ChangeCount(), 1) << "counted once";
        ASSERT_NE(undo->StepGroup(), step) << "an undo step";
        undo->Undo();
        EXPECT_EQ(document->ChangeCount(), 0) << "undone: as clean as before";
        EXPECT_EQ(Shown(2, row), c.first);
        undo->Redo();
        EXPECT_EQ(document->ChangeCount(), 1);
    }
    // Typing dropped by Escape changes nothing either.
    NextStep();
    document->DocuResetDirty();
    At(2, 2);
    Type(u"99");
    Key(kSpKeyEscape);
    EXPECT_EQ(Shown(2, 2), u"");
    EXPECT_EQ(document->ChangeCount(), 0) << "Escape: no question";
}

TEST_F(SpSelectionEditTest, KeypadEnterOpensEditingAndAgainCommitsWithTheCursorStaying) {
    Key(kSpKeyEnter);
    EXPECT_TRUE(selection->EditSessionRuns());
    Type(u"7");
    Key(kSpKeyEnter);
    EXPECT_FALSE(selection->EditSessionRuns());
    EXPECT_EQ(selection->EditCell(), T3DCoords(2, 2, 1));
    EXPECT_EQ(Shown(2, 2), u"7");
    EXPECT_EQ(Records(), 1u);
}

TEST_F(SpSelectionEditTest, EscapeAfterTypingRestoresTheCell) {
    Type(u"5");
    Key(kSpKeyReturn);
    At(2, 2);
    Type(u"abc");
    EXPECT_EQ(Key(kSpKeyEscape), kKeyHandled);
    EXPECT_FALSE(selection->EditSessionRuns());
    EXPECT_EQ(Shown(2, 2), u"5");
    EXPECT_EQ(selection->EditText(), u"5") << "the entry line shows the cell again";
    EXPECT_EQ(Records(), 1u) << "only the first edit";
    At(4, 4);
    Type(u"x");
    Key(kSpKeyEscape);
    EXPECT_EQ(Kind(4, 4), kCellKindNone);
    EXPECT_EQ(selection->EditText(), u"") << "an empty cell's entry text is empty again";
}

// Typed characters as the window hands them over, one a call.
class TTyped final : public TCharEvents {
public:
    explicit TTyped(char16_t ch) { SetChar(ch); }
    bool PlusPlus() override { return false; }
    int32_t MoreChars() const override { return 0; }
};

TEST_F(SpSelectionEditTest, ACharacterFromTheWindowOpensEditingAndControlsAreRefused) {
    TTyped tab(u'\t');
    EXPECT_FALSE(selection->HandleChar(&tab));
    EXPECT_FALSE(selection->EditSessionRuns());
    TTyped four(u'4');
    EXPECT_TRUE(selection->HandleChar(&four));
    EXPECT_TRUE(selection->EditSessionRuns());
    EXPECT_EQ(selection->EditText(), u"4");
    selection->SelectTitleLine(2);
    EXPECT_FALSE(selection->HandleChar(&four)) << "a title line takes no characters";
}

// A quotation mark or an apostrophe typed over a cell opens its text with the application's
// opening quote; other characters stay as typed.
TEST_F(SpSelectionEditTest, AQuoteTypedOverACellOpensItsTextWithTheOpeningQuote) {
    TTypingSettings guillemets;
    guillemets.doubleQuotes = [](char16_t out[2]) {
        out[0] = u'\u00AB';
        out[1] = u'\u00BB';
    };
    guillemets.singleQuotes = [](char16_t out[2]) {
        out[0] = u'\u2039';
        out[1] = u'\u203A';
    };
    const TTypingSettings before = SetTypingSettings(guillemets);
    struct Case {
        char16_t typed;
        const char16_t* shown;
    } const cases[] = {{u'"', u"\u00AB"}, {u'\'', u"\u2039"}, {u'x', u"x"}, {u'\u201D', u"\u201D"}};
    for (const Case& c : cases) {
        TTyped typed(c.typed);
        EXPECT_TRUE(selection->HandleChar(&typed));
        EXPECT_EQ(selection->EditText(), c.shown);
        Key(kSpKeyEscape);
    }
    SetTypingSettings(before);
}

TEST_F(SpSelectionEditTest, BackspaceTakesBackTheLastTypedCharacter) {
    Type(u"123");
    Key(kSpKeyBackspace);
    EXPECT_EQ(selection->EditText(), u"12");
    Key(kSpKeyReturn);
    EXPECT_EQ(Shown(2, 2), u"12");
}

TEST_F(SpSelectionEditTest, EqualsGoesToTheFormulaCommandWithoutInCellEditing) {
    const int32_t at = CObject::RegisterMessageMethod(&TFormulaCommand::sClass, kMsgSpEnterFormula,
                                                      &TFormulaCommand::Enter);
    (void)at;
    auto* command = new TFormulaCommand;
    gApplication->RegisterObject(kSpFormulaCommandTag, command);
    EXPECT_TRUE(selection->TypeCharacter(u'='));
    EXPECT_FALSE(selection->EditSessionRuns());
    ASSERT_EQ(command->texts.size(), 1u);
    EXPECT_EQ(command->texts[0], u"=");
    gApplication->UnRegisterObject(kSpFormulaCommandTag);
    command->Release();
    // Without a formula line (a sheet framed on a page) the formula is typed into the cell.
    EXPECT_TRUE(selection->TypeCharacter(u'='));
    EXPECT_TRUE(selection->EditSessionRuns());
    EXPECT_EQ(selection->EditText(), u"=");
    Key(kSpKeyEscape);
    EXPECT_FALSE(selection->EditSessionRuns());
    EXPECT_EQ(Kind(2, 2), kCellKindNone) << "Escape drops the formula begun";
    EXPECT_EQ(Records(), 0u);
}

// The formula line of a sheet's own window stays the application's formula command while a
// sheet framed on a page is typed into: that sheet's "=" starts the formula in its own cell, and
// only the selection the line follows hands it to the line's field.
TEST_F(SpSelectionEditTest, EqualsGoesToTheFormulaLineOnlyOfTheSelectionItFollows) {
    TempRef<CSpSelection> other(new CSpSelection(sheet, 0, nullptr, 0));
    TempRef<CTargeteer> follower(new CTargeteer);
    TempRef<CFormulaCommand> line(new CFormulaCommand(0, follower.Get(), kPropSpEntryLineText, 0));
    TempRef<CObject> field(line->CreateStdUI(nullptr));
    ASSERT_NE(line->Field(), nullptr);
    gApplication->RegisterObject(kSpFormulaCommandTag, line.Get());
    follower->SetTargetPiece(other.Get(), nullptr);
    EXPECT_TRUE(selection->TypeCharacter(u'='));
    EXPECT_TRUE(selection->EditSessionRuns()) << "the line of another window takes no part";
    EXPECT_EQ(selection->EditText(), u"=");
    EXPECT_EQ(line->Field()->Text().ToUTF16(), u"");
    Key(kSpKeyEscape);

    follower->SetTargetPiece(selection, nullptr);
    EXPECT_TRUE(selection->TypeCharacter(u'='));
    EXPECT_FALSE(selection->EditSessionRuns());
    EXPECT_EQ(line->Field()->Text().ToUTF16(), u"=") << "its own window's line takes it";
    gApplication->UnRegisterObject(kSpFormulaCommandTag);
    // The field leaves its command as it does when its window closes.
    line->RegisterUI(1, field.Get(), nullptr, 0);
    follower->ForgetPendingCommand();
    follower->ClearTargetPiece(true);
    EXPECT_EQ(Records(), 0u);
}

// AutoSum on a cell with nothing to sum hands the bare sum to the formula line only when the
// line follows the asking selection; else the sum's start is typed into the cell itself.
TEST_F(SpSelectionEditTest, ASumOfNothingGoesToTheLineOnlyOfTheSelectionItFollows) {
    class CSumNamingGroup final : public CFunctionGroup {
    public:
        CSumNamingGroup() : CFunctionGroup(0x01559842, 1) {}
        CStr* GetFunctionName(uint32_t id, CStr* text, uint16_t) override {
            if (id != 0x01559BC7) return nullptr;
            if (!text) return new CStr(u"SUM");
            *text = u"SUM";
            return text;
        }
    };
    auto* group = new CSumNamingGroup;
    CFunctionGroupList::Complete()->Add(group);
    TempRef<CSpSelection> other(new CSpSelection(sheet, 0, nullptr, 0));
    TempRef<CTargeteer> follower(new CTargeteer);
    TempRef<CFormulaCommand> line(new CFormulaCommand(0, follower.Get(), kPropSpEntryLineText, 0));
    TempRef<CObject> field(line->CreateStdUI(nullptr));
    ASSERT_NE(line->Field(), nullptr);
    gApplication->RegisterObject(kSpFormulaCommandTag, line.Get());
    follower->SetTargetPiece(other.Get(), nullptr);
    EXPECT_FALSE(line->Follows(selection));
    InsertSumFormula(sheet, T3DRange(), T3DCoords(2, 2, 1), true, selection);
    EXPECT_TRUE(selection->EditSessionRuns()) << "the line of another window takes no part";
    EXPECT_EQ(selection->EditText(), u"=SUM(");
    EXPECT_EQ(line->Field()->Text().ToUTF16(), u"");
    Key(kSpKeyEscape);

    follower->SetTargetPiece(selection, nullptr);
    EXPECT_TRUE(line->Follows(selection));
    InsertSumFormula(sheet, T3DRange(), T3DCoords(2, 2, 1), true, selection);
    EXPECT_FALSE(selection->EditSessionRuns());
    EXPECT_EQ(line->Field()->Text().ToUTF16(), u"SUM()") << "its own window's line takes it";
    gApplication->UnRegisterObject(kSpFormulaCommandTag);
    line->RegisterUI(1, field.Get(), nullptr, 0);
    follower->ForgetPendingCommand();
    follower->ClearTargetPiece(true);
    if (CFunctionGroupList* list = CFunctionGroupList::Existing()) list->RemoveGroup(group);
    group->Release();
}

TEST_F(SpSelectionEditTest, RefusedOpeningsLeaveNoSessionAndNoBusyFlag) {
    TCellStyle locked;
    locked.flags = kStyleContentsProtected;
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(2, 2, 1, 3, 3, 2), locked);
    document->SetMasterLock(1);
    EXPECT_EQ(Status([](SpSelectionEditTest* t) { t->Type(u"1"); }), kStatusSpProtectedCell);
    EXPECT_FALSE(selection->EditSessionRuns());
    EXPECT_FALSE(selection->Busy());
    document->SetMasterLock(0);

    TRefRange section;
    section.InitFrom(T3DRange::Of(1, 1, 1, 4, 4, 2));
    section.SetRefKind(kRefKindSection);
    sheet->CreateReferenceList()->AddReference(section);
    EXPECT_EQ(Status([](SpSelectionEditTest* t) { t->Type(u"1"); }), kStatusSpSectionCell);
    EXPECT_FALSE(selection->EditSessionRuns());
    EXPECT_FALSE(selection->Busy());
    EXPECT_EQ(Records(), 0u);
}

TEST_F(SpSelectionEditTest, TheEntryLineIsGivenTheEditTextAndDetachedInFormulaMode) {
    auto* view = new TNotingTextView;
    selection->SetEntryOverlay(view);
    ASSERT_EQ(view->shown.size(), 1u);
    EXPECT_EQ(view->shown[0], selection->EntryTextPart());
    EXPECT_EQ(view->lastServer, sheet->RichTextServer());
    selection->SetEntryOverlay(view);
    EXPECT_EQ(view->shown.size(), 1u) << "the same view is not given the part again";

    TCellStyle formula;
    formula.flags = kStyleValueTypeWrapped;
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(3, 3, 1, 4, 4, 2), formula);
    At(3, 3);
    EXPECT_EQ(selection->EditMode(), kSpEditModeFormula);
    EXPECT_EQ(view->detached, 1) << "formula text shows no part in the entry line";
    selection->ReleaseEntryOverlay();
    EXPECT_EQ(view->detached, 2);
    EXPECT_EQ(selection->EntryOverlay(), nullptr);
    view->Release();
}

TEST_F(SpSelectionEditTest, AMasterLockedDocumentMovesOnlyOverUnlockedCells) {
    TCellStyle locked;
    locked.flags = kStyleContentsProtected;
    sheet->CellStyleMatrixList()->SetDefault(locked);
    TCellStyle open;
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(5, 2, 1, 6, 3, 2), open); // E2
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(2, 4, 1, 3, 5, 2), open); // B4
    document->SetMasterLock(1);
    At(2, 2);
    Key(kSpKeyRight);
    EXPECT_EQ(selection->EditCell(), T3DCoords(5, 2, 1));
    Key(kSpKeyRight);
    EXPECT_EQ(selection->EditCell(), T3DCoords(2, 4, 1));
    Key(kSpKeyRight);
    EXPECT_EQ(selection->EditCell(), T3DCoords(5, 2, 1)) << "round the sheet to the first one";
    const T3DRange all = T3DRange::Of(1, 1, 1, 16001, 16001, 2);
    T3DCoords found;
    EXPECT_TRUE(selection->FindUnlockedCell(all, false, true, &found));
    EXPECT_EQ(found, T3DCoords(2, 4, 1)) << "narrowed by halving the columns: the left half first";
    EXPECT_TRUE(selection->FindUnlockedCell(all, true, true, &found));
    EXPECT_EQ(found, T3DCoords(5, 2, 1)) << "in reading order";
    EXPECT_TRUE(selection->FindUnlockedCell(all, true, false, &found));
    EXPECT_EQ(found, T3DCoords(2, 4, 1)) << "backwards";
}

TEST_F(SpSelectionEditTest, WithoutUnlockedCellsEveryMoveFailsAndTheCursorStays) {
    TCellStyle locked;
    locked.flags = kStyleContentsProtected;
    sheet->CellStyleMatrixList()->SetDefault(locked);
    document->SetMasterLock(1);
    At(3, 3);
    static uint16_t key = 0;
    for (uint16_t k : {kSpKeyRight, kSpKeyLeft, kSpKeyUp, kSpKeyDown, kSpKeyTab}) {
        key = k;
        EXPECT_EQ(Status([](SpSelectionEditTest* t) {
                      t->selection->HandleKeyEvent(false, key, 0, nullptr, nullptr);
                  }),
                  kStatusSpNoUnlockedCell);
        EXPECT_EQ(selection->EditCell(), T3DCoords(3, 3, 1));
    }
}

} // namespace

namespace {

// Cells named by address data: an edit session opened on a selection's edit cell or on a cell
// that a selection shows, and the cell sizes of addressed cells recalculated later when asked
// from where they cannot be at once; a running session follows its own cell.
TEST_F(SpSelectionEditTest, AddressedCellsOpenEditingAndHaveTheirSizesRecalculated) {
    constexpr uint32_t kEditCell = 0x015FA07A;
    constexpr uint32_t kCellSizes = 0x015FA04A;
    constexpr uint32_t kAddressData = 0x0147B000;
    // Linked into the sheet's list as a context target links it.
    sheet->SetSelections(selection);
    struct TUnlink {
        CSpSelection* s;
        ~TUnlink() { s->DisconnectFromOwner(); }
    } unlink{selection};
    const uint32_t own = kAddrEditCell | static_cast<uint32_t>(selection->SelectionIdentifier());
    const TValue none(kTypeEmpty, 0u);
    const auto set = [&](uint32_t tag, const TValue& target) {
        return sheet->SetProperty(tag, &none, &target);
    };
    // No such selection, no address: refused at once.
    EXPECT_EQ(set(kEditCell, TValue(kAddressData, kAddrEditCell | 200u)), kStatusSpBadRange);
    EXPECT_EQ(set(kEditCell, TValue(kAddressData, 0u)), kStatusSpBadRange);
    EXPECT_FALSE(selection->EditSessionRuns());
    EXPECT_EQ(set(kEditCell, TValue(kAddressData, own)), 0);
    EXPECT_TRUE(selection->EditSessionRuns());
    selection->EndEditSession();

    // A cell that the selection shows becomes its edit cell.
    selection->ClearRanges(1);
    selection->SetEditCellCoords(T3DCoords(2, 2, 1));
    selection->AddRange(T3DRange::Of(2, 2, 1, 5, 5, 2)); // B2:D4
    Set({3, 3, 1}, 5);
    const int32_t index = sheet->GetValueIndex({3, 3, 1});
    ASSERT_GT(index, 0);
    const uint32_t cell = kAddrCell | static_cast<uint32_t>(index);
    EXPECT_EQ(set(kEditCell, TValue(kAddressData, cell)), 0);
    EXPECT_TRUE(selection->EditSessionRuns());
    EXPECT_EQ(selection->EditCell(), T3DCoords(3, 3, 1));
    // Asked again for the cell it edits, it answers at once.
    EXPECT_EQ(set(kEditCell, TValue(kAddressData, cell)), 0);
    EXPECT_TRUE(selection->EndEditSession());

    // Sizes asked while they cannot be worked out at once are posted, one per address; a null
    // address is skipped.
    sheet->SetDeferCellSizes(true);
    sheet->PostedNotices().clear();
    TValueList list;
    list.SetList(3);
    for (const uint32_t address : {own, 0u, cell}) {
        TValue element(kAddressData, address);
        list.AddElement(&element, true);
    }
    EXPECT_EQ(set(kCellSizes, list), 0);
    ASSERT_EQ(sheet->PostedNotices().size(), 2u);
    EXPECT_EQ(sheet->PostedNotices()[0].second, T3DRange::Of(3, 3, 1, 4, 4, 2));
    EXPECT_EQ(sheet->PostedNotices()[1].second, T3DRange::Of(3, 3, 1, 4, 4, 2));
    sheet->SetDeferCellSizes(false);
    sheet->PostedNotices().clear();
}

} // namespace

namespace {

// A sheet whose document has a text style sheet with one character style.
class SpRichEditTest : public SpSelectionEditTest {
protected:
    void PrepareDocument() override {
        document->AddRef(); // outlives the sheet, for its style sheet
        styles = new CTextStyles(nullptr, nullptr, 0, 0);
        styles->SetStyleDocument(document);
        document->SetTextStyles(styles);
        CCharStyle::RegisterClass();
        plainStyle = AddCharStyle(u"Plain");
        emphasis = AddCharStyle(u"Emphasis");
    }
    int16_t AddCharStyle(const char16_t* name) {
        TTaggedMallocAccess access(0);
        CStr n(name);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCCharStyleClassTag, 0, &n, access.Buffer(),
                                    static_cast<uint32_t>(access.BufferSize())));
    }
    void TearDown() override {
        CMivoDocument* kept = document;
        SpSelectionEditTest::TearDown();
        kept->SetTextStyles(nullptr);
        if (styles) styles->Release();
        kept->Release();
    }
    // The runs of the cell's rich text; none for another kind.
    std::vector<CSmallText::TRun> RunsIn(int16_t col, int16_t row) {
        TExtendedDataParams record;
        const int32_t index = sheet->GetValueIndex(T3DCoords(col, row, 1));
        if (index <= 0) return {};
        sheet->GetCellViaIndex(index, &record);
        const uint32_t part = record.value1;
        const uint16_t kind = record.Kind();
        FreeExtendedData(&record);
        if (kind != kCellKindSmallText2 || !sheet->RichTextServer()) return {};
        return sheet->RichTextServer()->Runs(part);
    }

    CTextStyles* styles = nullptr;
    int16_t plainStyle = 0;
    int16_t emphasis = 0;
};

// A cell's rich text edited in place keeps its runs, the typed characters in the style at the
// end, and so it reads back after the sheet and its small text are saved and reopened.
TEST_F(SpRichEditTest, ARichCellEditedInPlaceKeepsItsRunsThroughASave) {
    TValue plain(kTypeUnicodeText, u"two", 6, false);
    ASSERT_GT(sheet->SetCellValue(T3DCoords(2, 2, 1), &plain), 0);
    sheet->MakeMultilineText(sheet->GetValueIndex(T3DCoords(2, 2, 1)), T3DCoords(2, 2, 1));
    ASSERT_EQ(Kind(2, 2), kCellKindSmallText2);
    {
        TExtendedDataParams record;
        sheet->GetCellViaIndex(sheet->GetValueIndex(T3DCoords(2, 2, 1)), &record);
        sheet->RichTextServer()->SetPartStyle(record.value1, plainStyle);
        sheet->RichTextServer()->Concat(record.value1, u" runs", 5, emphasis);
        FreeExtendedData(&record);
    }
    using TRuns = std::vector<CSmallText::TRun>;
    ASSERT_EQ(RunsIn(2, 2), (TRuns{{u"two", plainStyle}, {u" runs", emphasis}}));

    At(2, 2);
    Key(kSpKeyEnter);
    ASSERT_TRUE(selection->EditSessionRuns());
    EXPECT_EQ(selection->EditText(), u"two runs");
    Type(u"!");
    Key(kSpKeyEnter);
    EXPECT_FALSE(selection->EditSessionRuns());
    const TRuns edited{{u"two", plainStyle}, {u" runs!", emphasis}};
    ASSERT_EQ(Kind(2, 2), kCellKindSmallText2);
    EXPECT_EQ(RunsIn(2, 2), edited);

    // Saved and reopened: the sheet and its small text, each its own cluster.
    RClusterItem rich = sheet->RichTextItem();
    ASSERT_FALSE(rich.Item().IsEmpty());
    selection->Release();
    selection = nullptr;
    undo->KillUndo();
    undo->Remove();
    sheet->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    CSmallText::OfCluster(rich)->SetClusterDirty();
    gClassList->FlattenCluster(&rich);
    cluster.DisposeClusterObjects();
    rich.DisposeClusterObjects();
    C3DimTree::InvalidateCache();
    CObject* head = *cluster;
    EXPECT_TRUE(CObject::IsA(head, kCSpContentsClassTag));
    sheet = static_cast<CSpContents*>(head);
    sheet->AttachBehavior(undo);
    selection = new CSpSelection(sheet, 0, nullptr, 0);
    EXPECT_EQ(RunsIn(2, 2), edited);
}

// The document closes while a selection of its sheet holds an entry line's part of a styled
// cell (as a window's selection does until the window goes), and its style sheet goes with its
// container: the selection going afterwards leaves the part's text and its styles alone.
TEST_F(SpRichEditTest, ASelectionGoingAfterItsDocumentClosedLeavesTheStylesAlone) {
    TValue plain(kTypeUnicodeText, u"two", 6, false);
    ASSERT_GT(sheet->SetCellValue(T3DCoords(2, 2, 1), &plain), 0);
    sheet->MakeMultilineText(sheet->GetValueIndex(T3DCoords(2, 2, 1)), T3DCoords(2, 2, 1));
    {
        TExtendedDataParams record;
        sheet->GetCellViaIndex(sheet->GetValueIndex(T3DCoords(2, 2, 1)), &record);
        sheet->RichTextServer()->SetPartStyle(record.value1, emphasis);
        FreeExtendedData(&record);
    }
    At(2, 2);
    Key(kSpKeyEnter);
    Type(u"!");
    ASSERT_TRUE(selection->EditSessionRuns());
    ASSERT_NE(selection->EntryTextPart(), 0u);
    undo->KillUndo();
    document->CloseDocument();
    document->SetTextStyles(nullptr);
    styles->Release();
    styles = nullptr;
    selection->Release();
    selection = nullptr;
}

// A text typed into a wrapped cell gets a styled text of its own. What only undo keeps of it,
// or of the text it replaced, is hidden, comes back with undo or redo, and is not in the sheet
// that is saved and read again.
TEST_F(SpRichEditTest, StyledTextsThatOnlyUndoKeepsAreNotInTheSheetReadAgain) {
    const T3DCoords cell(2, 2, 1);
    const auto partOf = [&]() -> uint32_t {
        const int32_t index = sheet->GetValueIndex(cell);
        if (index <= 0) return 0;
        TCellDataSp r;
        sheet->Tree()->CellData()->GetCellData(index, &r);
        return (r.flags & kCellKindMask) == kCellKindSmallText2 ? r.value1 : 0;
    };
    const auto wrapCell = [&] {
        if (!sheet->CellStyleMatrixList()) sheet->CreateCellStyleMatrixList(nullptr);
        // A row of its own height: the test measures no lines.
        TColRowForm row;
        sheet->GetColRowForm(2, true, &row, false);
        row.flags = static_cast<uint16_t>(row.flags & ~kColRowAutomatic);
        sheet->SetColRowForm(2, 3, true, row);
        const TValue wrapped(kTypeEnumeration, static_cast<uintptr_t>(0x57547874)); // 'WTxt'
        ASSERT_GE(sheet->SetRangesProperty(TRangeList(T3DRange::Of(2, 2, 1, 3, 3, 2)), 0x016451CA,
                                           &wrapped, 0),
                  0);
    };
    const auto typeIn = [&](const std::u16string& text) {
        At(2, 2);
        Type(text);
        Key(kSpKeyReturn);
    };
    // Saved and read again, the selection (and its entry text) gone first.
    int32_t partsRead = -1;
    const auto reopen = [&] {
        RClusterItem rich = sheet->RichTextItem();
        selection->Release();
        selection = nullptr;
        sheet->SetClusterDirty();
        gClassList->FlattenCluster(&cluster);
        CSmallText::OfCluster(rich)->SetClusterDirty();
        gClassList->FlattenCluster(&rich);
        // The session ends: its undo goes with the objects it held, nothing written again.
        undo->Remove();
        cluster.DisposeClusterObjects();
        rich.DisposeClusterObjects();
        C3DimTree::InvalidateCache();
        CObject* head = *cluster;
        ASSERT_TRUE(CObject::IsA(head, kCSpContentsClassTag));
        sheet = static_cast<CSpContents*>(head);
        // Read before the old session's undo goes.
        partsRead = sheet->RichTextServer() ? sheet->RichTextServer()->PartCount() : -1;
        undo->KillUndo();
        sheet->AttachBehavior(undo);
        selection = new CSpSelection(sheet, 0, nullptr, 0);
    };
    struct TCase {
        const char* what;
        const char16_t* before; // the cell's text before typing, none for an empty cell
        bool undone;
        const char16_t* after; // the cell's text read again
    } const cases[] = {
        {"typed into an empty cell, undone", nullptr, true, nullptr},
        {"typed over a text, undone", u"the text before", true, u"the text before"},
        {"typed over a text, kept", u"the text before", false, u"the typed text of words"},
    };
    for (const TCase& c : cases) {
        wrapCell();
        if (c.before) typeIn(c.before);
        undo->KillUndo();
        typeIn(u"the typed text of words");
        ASSERT_NE(partOf(), 0u) << c.what;
        CSmallText* server = sheet->RichTextServer();
        if (c.undone) {
            undo->Undo();
            undo->Redo();
            ASSERT_NE(partOf(), 0u) << c.what;
            EXPECT_EQ(server->PartFlags(partOf()) & kPartHidden, 0) << c.what << ": redone";
            EXPECT_EQ(server->Text(partOf()), u"the typed text of words") << c.what;
            undo->Undo();
        }
        if (c.before) {
            ASSERT_NE(partOf(), 0u) << c.what;
            EXPECT_EQ(server->PartFlags(partOf()) & kPartHidden, 0) << c.what << ": shown";
        }
        reopen();
        server = sheet->RichTextServer();
        ASSERT_NE(server, nullptr) << c.what;
        EXPECT_EQ(partsRead, c.after ? 1 : 0) << c.what;
        if (c.after) {
            ASSERT_NE(partOf(), 0u) << c.what;
            EXPECT_EQ(server->Text(partOf()), c.after) << c.what;
        } else {
            EXPECT_EQ(sheet->GetValueIndex(cell), 0) << c.what;
        }
        // The next case starts from an empty cell.
        const TValue nothing;
        sheet->SetCellValue(cell, &nothing);
        undo->KillUndo();
    }
}

} // namespace
