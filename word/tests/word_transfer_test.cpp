// Data put into a text: pieces moved within it (one undo step) or refused where they would land
// inside themselves, components that hold the text, text-access sources, page-reference
// formulas of named parts, and clicks in hyperlinks handed to the desktop launcher.
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_service.h"
#include "components/kernel/component_names.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "host/alerts/beep.h"
#include "host/processes/desktop_launch.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/undo_word.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/engine/style_runs_list.h"
#include "text/text_access/plain_text_access.h"
#include "ui/component_views/mivo_view.h"
#include "ui/progress/progress.h"
#include "word/testing/typing_place.h"
#include "word/text_selection_value.h"
#include "word/word_calc_interface.h"
#include "word/word_element_properties.h"
#include "word/word_style_properties.h"
#include "word/word_text_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kRecordingCalculatorClassTag = ClassId(0x7F4E1);

// A formula service that records the source of each formula it is asked to make.
class CSourceRecordingCalculator : public CCalculator {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgCreateFormula, &Create); }
    TClass* Class() const override { return &sClass; }
    CSourceRecordingCalculator() : CCalculator(kServiceCalculator) {}
    std::vector<std::u16string> sources;

private:
    static uintptr_t Create(CSourceRecordingCalculator* self, TMessage* m) {
        TempRef<TValue> source(m->LookupParameter(kElemDirectObject));
        TempRef<CStr> text(source ? source->AcquireStr() : nullptr);
        self->sources.push_back(text ? text->ToUTF16() : u"");
        return 0;
    }
};
TClass CSourceRecordingCalculator::sClass(kRecordingCalculatorClassTag, kCCalculatorClassTag, 0,
                                          &CSourceRecordingCalculator::RegisterClass);

class WordTransferTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        app->SetUndoLevel(1);
        typing = new word_testing::TTypingPlace(main);
        text = typing->Text();
        blocks = typing->Blocks();
        undo = typing->undo;
    }
    void TearDown() override {
        // A paste queues layout work: the reflow thread ends with the loom's threads and the
        // program's reference to it goes, so that no later test finds it.
        loom->KillThreads();
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        delete typing;
        DispatchTest::TearDown();
    }
    std::u16string Chars() { return typing->Chars(); }
    TValue* Range(int32_t from, int32_t to) {
        TTextRange r{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        return text->SelectionValue(&r, nullptr, 0);
    }
    // Puts the data into the range's place in one undo group, as a user's drop does.
    int32_t Put(TValue* where, const TValue* data, uint32_t type, int16_t mode) {
        TToken target(text, where);
        TPutDataOptions options;
        options.mode = mode;
        main->OpenGroup(true);
        int32_t status = 0;
        try {
            status = text->PutData(&target, data, type, options);
        } catch (CException* e) {
            status = e->IsA(kCErrorExceptionClassTag)
                         ? static_cast<CErrorException*>(e)->ErrorCode()
                         : -1;
            e->Release();
        }
        main->CloseGroup(true);
        return status;
    }

    word_testing::TTypingPlace* typing = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    CUndoBehavior* undo = nullptr;
};

TEST_F(WordTransferTest, AMoveWithinTheTextIsOneStepUndoneAndRedone) {
    typing->place.Insert(0, u"one two three");
    TempRef<TValue> two(Range(4, 8)); // "two "
    TToken piece(text, two.Get());
    TempRef<TValue> end(Range(13, 13));
    ASSERT_EQ(Put(end.Get(), &piece, kPutPiece, kTransferModeMove), 0);
    EXPECT_EQ(Chars(), u"one threetwo ");
    ASSERT_EQ(undo->Undoers().size(), 1u);
    EXPECT_EQ(static_cast<CUndoWord*>(undo->Undoers().front())->UndoKind(), kUndoKindDragAndDrop);
    undo->Undo();
    EXPECT_EQ(Chars(), u"one two three");
    undo->Redo();
    EXPECT_EQ(Chars(), u"one threetwo ");
}

// A piece put at the start of a selection list's range: the default mode takes the piece into
// the range, the mode that keeps the selection leaves the range after the piece.
TEST_F(WordTransferTest, TheModeThatKeepsTheSelectionLeavesItsRangesAfterThePiece) {
    struct TCase {
        int16_t mode;
        std::pair<int32_t, int32_t> after;
        std::u16string chars;
    } cases[] = {{kTransferModeDefault, {3, 11}, u"one two two"},
                 {kTransferModeKeepSelection, {7, 11}, u"one two two two"}};
    typing->place.Insert(0, u"one two");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mode);
        TTextSelection selected;
        selected.range.start = blocks->NewTPAt(3, 0);
        selected.range.end = blocks->NewTPAt(7, kTPAfter);
        auto* list = new CTextSelList(text, nullptr, nullptr, 0, nullptr, &selected, 0);
        TempRef<TValue> two(Range(3, 7)); // " two"
        TToken piece(text, two.Get());
        TempRef<TValue> at(Range(3, 3));
        TToken target(text, at.Get());
        TPutDataOptions options;
        options.mode = c.mode;
        options.selection = list;
        main->OpenGroup(true);
        EXPECT_EQ(text->PutData(&target, &piece, kPutPiece, options), 0);
        main->CloseGroup(true);
        EXPECT_EQ(Chars(), c.chars);
        ASSERT_EQ(list->Count(), 1);
        const TTextSelection after = list->RecordAt(1);
        EXPECT_EQ(
            std::make_pair(blocks->PosOfTP(after.range.start), blocks->PosOfTP(after.range.end)),
            c.after);
        list->Release();
    }
}

// A text selection list dropped as a piece goes in as its one range and is selected where it
// went; the list's new range stays usable after the put (its pointers are its own).
TEST_F(WordTransferTest, ADroppedSelectionListGoesInAsItsRangeAndIsSelectedThere) {
    typing->place.Insert(0, u"one two three");
    CTPList* tps = blocks->TPList();
    auto newList = [&](int32_t from, int32_t to) {
        TTextSelection selected;
        selected.range.start = blocks->NewTPAt(from, 0);
        selected.range.end = blocks->NewTPAt(to, kTPAfter);
        return new CTextSelList(text, nullptr, nullptr, 0, nullptr, &selected, 0);
    };
    CTextSelList* list = newList(4, 8); // "two "
    TToken dragged(list, nullptr);
    TToken target(text, nullptr);
    TempRef<TValue> end(Range(13, 13));
    target.SetPartCode(end.Get());
    TPutDataOptions options;
    options.mode = kTransferModeMove;
    options.selection = list;
    main->OpenGroup(true);
    EXPECT_EQ(text->PutData(&target, &dragged, kPutPiece, options), 0);
    main->CloseGroup(true);
    EXPECT_EQ(Chars(), u"one threetwo ");
    ASSERT_EQ(list->Count(), 1);
    const TTextSelection moved = list->RecordAt(1);
    ASSERT_TRUE(tps->IsLiveTP(moved.range.start));
    ASSERT_TRUE(tps->IsLiveTP(moved.range.end));
    EXPECT_EQ(blocks->PosOfTP(moved.range.start), 9);
    EXPECT_EQ(blocks->PosOfTP(moved.range.end), 13);
    ASSERT_EQ(undo->Undoers().size(), 1u);
    EXPECT_EQ(static_cast<CUndoWord*>(undo->Undoers().front())->UndoKind(), kUndoKindDragAndDrop);
    list->Release();

    // A list of two ranges is no one piece: refused, nothing changes.
    CTextSelList* two = newList(0, 3);
    TTextSelection second;
    second.range.start = blocks->NewTPAt(4, 0);
    second.range.end = blocks->NewTPAt(9, kTPAfter);
    two->AddSelection(second, false);
    TToken both(two, nullptr);
    TempRef<TValue> start(Range(0, 0));
    EXPECT_EQ(Put(start.Get(), &both, kPutPiece, kTransferModeDefault), kStatusInsertionRefused);
    EXPECT_EQ(Chars(), u"one threetwo ");
    two->Release();
}

TEST_F(WordTransferTest, RefusedDataChangesNothing) {
    typing->place.Insert(0, u"one two three");
    TempRef<TValue> two(Range(4, 8));
    TToken piece(text, two.Get());
    TToken itself(text, nullptr); // the component that holds the text
    TValue nothing;
    struct TCase {
        int32_t from, to;
        const TValue* data;
        uint32_t type;
        int32_t status;
    } cases[] = {
        {5, 5, &piece, kPutPiece, kStatusInsertionRefused},  // inside the piece
        {6, 10, &piece, kPutPiece, kStatusInsertionRefused}, // partly over it
        {0, 0, &itself, kPutPiece, kStatusContainsItself},
        {0, 0, &nothing, kPutTextAccess, kStatusInsertionRefused}, // no text-access source
    };
    for (const TCase& c : cases) {
        TempRef<TValue> where(Range(c.from, c.to));
        EXPECT_EQ(Put(where.Get(), c.data, c.type, kTransferModeMove), c.status) << c.from;
        EXPECT_EQ(Chars(), u"one two three");
    }
    EXPECT_TRUE(undo->Undoers().empty());
}

TEST_F(WordTransferTest, ATextAccessWithoutARangeGoesToTheEndAndKeepsItsParagraphs) {
    typing->place.Insert(0, u"one");
    std::string bytes = "first\r\nsecond";
    TempRef<TStream> stream(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
    TempRef<CStr> encoding(CStr::Create("UTF-8"));
    auto* access = new XPlainTextAccess(stream.Get(), encoding.Get());
    TValue data(static_cast<IVLUnknown*>(access));
    access->Release(); // the value holds it
    TToken target(text, nullptr);
    TPutDataOptions options;
    main->OpenGroup(true);
    EXPECT_EQ(text->PutData(&target, &data, kPutTextAccess, options), 0);
    main->CloseGroup(true);
    EXPECT_EQ(Chars(), u"onefirst\rsecond");
    // The target names the inserted text.
    const TTextSelectionRecord* put = TextSelectionRecord(target.PartCode());
    ASSERT_NE(put, nullptr);
    EXPECT_EQ(blocks->PosOfTP(put->start), 3);
    EXPECT_EQ(blocks->PosOfTP(put->end), 15);
}

// A text access on the stack, runs of three plain characters without ranges.
class TStackAccess : public ISorvexTextAccess {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_ISorvexTextAccess && iid != IID_IVLUnknown) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; }
    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID&, const TGUID&) override {
        return nullptr;
    }
    void SetSoftHyphens(bool) override {}
    bool RunHasRanges() override { return false; }
    uint16_t SourceEncoding() override { return 0; }
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override { return 3; }
    int32_t count = 1;
};

// A source that fails in the middle of its text.
class TFailingAccess final : public TStackAccess {
public:
    void Reset() override { runs = 0; }
    bool NextRun() override { return runs++ < 2; }
    int32_t GetCharacters(char16_t* buffer, int32_t most) override {
        if (runs > 1) ThrowError(kStatusInsertionRefused);
        if (given || most < 3) return 0;
        given = true;
        buffer[0] = u'a', buffer[1] = u'b', buffer[2] = u'c';
        return 3;
    }
    int32_t ProgressUnitsRemaining() override { return 0; }
    int runs = 0;
    bool given = false;
};

TEST_F(WordTransferTest, AFailingSourceLeavesTheTextNotBusyAndItsPointersFreed) {
    typing->place.Insert(0, u"one two");
    CTPList* tps = blocks->TPList();
    const auto live = [&] {
        int32_t n = 0;
        for (int32_t i = 1; i <= tps->Count(); ++i)
            if (tps->GetTP(i).IsLive()) ++n;
        return n;
    };
    const int32_t before = live();
    TFailingAccess source;
    TValue data(static_cast<IVLUnknown*>(&source));
    TempRef<TValue> two(Range(4, 7));
    EXPECT_EQ(Put(two.Get(), &data, kPutTextAccess, kTransferModeNoUndo), kStatusInsertionRefused);
    EXPECT_FALSE(text->Busy());
    two = TempRef<TValue>();
    EXPECT_EQ(live(), before);
}

TEST_F(WordTransferTest, TheImportMessageTakesATextAccessAndPassesOtherDataOn) {
    typing->place.Insert(0, u"one two");
    std::string bytes = "new\nlines";
    TempRef<TStream> stream(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
    TempRef<CStr> encoding(CStr::Create("UTF-8"));
    auto* access = new XPlainTextAccess(stream.Get(), encoding.Get());
    TValue data(static_cast<IVLUnknown*>(access));
    access->Release();
    TempRef<TValue> two(Range(4, 7));
    TToken target(text, two.Get());
    TMessage import(kMsgImportTextAccess, nullptr);
    import.SetElement(kElemDirectObject, &target, true);
    import.SetElement(kElemImportData, &data, true);
    EXPECT_EQ(text->ImportTextAccess(&import), 0);
    EXPECT_EQ(Chars(), u"one new\rlines");
    TMessage other(kMsgImportTextAccess, nullptr);
    TValue number(kTypeInt32, 5);
    other.SetElement(kElemImportData, &number, true);
    EXPECT_EQ(text->ImportTextAccess(&other), kStatusPassToBase);
    EXPECT_EQ(Chars(), u"one new\rlines");
}

// Text pasted, or a string inserted (the AutoText palette's posted insert), where typing is
// refused, over a range from the body into a note or behind the notes, only beeps: the body's end,
// the note's number and its text stay. Inside the note's own text it goes in, as typing there does.
TEST_F(WordTransferTest, AnImportOverARangeFromTheBodyIntoANoteOnlyBeeps) {
    typing->place.Insert(0, u"one two");
    const TTextRange anchor{blocks->NewTPAt(3, 0), blocks->NewTPAt(3, 0), 0};
    TTextElemRecord element;
    ASSERT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u);
    blocks->FreeTP(anchor.start);
    blocks->FreeTP(anchor.end);
    int32_t noteStart = 0;
    int32_t noteEnd = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &noteStart, &noteEnd));
    const auto import = [&](int32_t from, int32_t to) {
        std::string bytes = "no";
        TempRef<TStream> stream(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
        TempRef<CStr> encoding(CStr::Create("UTF-8"));
        auto* access = new XPlainTextAccess(stream.Get(), encoding.Get());
        TValue data(static_cast<IVLUnknown*>(access));
        access->Release();
        TempRef<TValue> where(Range(from, to));
        TToken target(text, where.Get());
        TMessage message(kMsgImportTextAccess, nullptr);
        message.SetElement(kElemDirectObject, &target, true);
        message.SetElement(kElemImportData, &data, true);
        TValue mode(kTypeInt16, static_cast<uintptr_t>(kClipboardPaste));
        message.SetElement(kElemMode, &mode, true);
        return text->ImportTextAccess(&message);
    };
    // The palette's insert: a string set as the data of the range's token, in the paste mode.
    const auto setString = [&](int32_t from, int32_t to) {
        TempRef<TValue> where(Range(from, to));
        TToken target(text, where.Get());
        TempRef<CStr> string(new CStr(u"no"));
        TValue data(string.Get(), kCStrClassTag);
        TMessage message(kMsgSetData, nullptr);
        TValue mode(kTypeInt16, static_cast<uintptr_t>(kClipboardPaste));
        message.SetElement(kElemMode, &mode, true);
        return text->SetData(&message, &target, &data);
    };
    const std::u16string all = Chars();
    for (const auto& [from, to] : {std::pair{5, noteStart}, std::pair{5, noteEnd},
                                   std::pair{blocks->TextLength(), blocks->TextLength()}}) {
        SCOPED_TRACE(testing::Message() << from << " to " << to);
        for (const bool string : {false, true}) {
            const uint32_t beeps = HostBeepCount();
            int32_t answer = -1;
            EXPECT_NO_THROW(answer = string ? setString(from, to) : import(from, to)) << string;
            // The string's sender (a replace) reads 0 as done.
            EXPECT_EQ(answer, string ? kStatusInsertionRefused : 0) << string;
            EXPECT_EQ(HostBeepCount(), beeps + 1) << string;
            EXPECT_EQ(Chars(), all) << string;
        }
    }
    const uint32_t beeps = HostBeepCount();
    EXPECT_EQ(import(noteEnd, noteEnd), 0);
    ASSERT_TRUE(text->FootnoteTextRange(1, &noteStart, &noteEnd));
    EXPECT_EQ(setString(noteEnd, noteEnd), 0);
    EXPECT_EQ(HostBeepCount(), beeps);
    ASSERT_TRUE(text->FootnoteTextRange(1, &noteStart, &noteEnd));
    EXPECT_EQ(Chars().substr(noteEnd - 4, 4), u"nono") << "put into the note";
}

// A piece of the body dropped or put over a range from the body into a note, or behind the
// notes, is refused with a status (a move from another text deletes its source on a 0) and a
// beep, and the text stays; put at the end of the note's own text it goes in.
TEST_F(WordTransferTest, APiecePutOverARangeFromTheBodyIntoANoteIsRefused) {
    typing->place.Insert(0, u"one two");
    const TTextRange anchor{blocks->NewTPAt(3, 0), blocks->NewTPAt(3, 0), 0};
    TTextElemRecord element;
    ASSERT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u);
    blocks->FreeTP(anchor.start);
    blocks->FreeTP(anchor.end);
    int32_t noteStart = 0;
    int32_t noteEnd = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &noteStart, &noteEnd));
    const auto put = [&](int32_t from, int32_t to, int16_t mode) {
        TempRef<TValue> one(Range(0, 3)); // "one"
        TToken piece(text, one.Get());
        TempRef<TValue> at(Range(from, to));
        TToken target(text, at.Get());
        TPutDataOptions options;
        options.mode = mode;
        return text->PutData(&target, &piece, kPutPiece, options);
    };
    const std::u16string all = Chars();
    struct TCase {
        int32_t from, to;
    };
    for (const TCase& c : {TCase{5, noteStart}, TCase{5, noteEnd},
                           TCase{blocks->TextLength(), blocks->TextLength()}}) {
        for (const int16_t mode : {kTransferModeDefault, kTransferModeMove}) {
            SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " mode " << mode);
            const uint32_t beeps = HostBeepCount();
            EXPECT_EQ(put(c.from, c.to, mode), kStatusInsertionRefused);
            EXPECT_EQ(HostBeepCount(), beeps + 1);
            EXPECT_EQ(Chars(), all);
        }
    }
    const uint32_t beeps = HostBeepCount();
    EXPECT_EQ(put(noteEnd, noteEnd, kTransferModeDefault), 0);
    EXPECT_EQ(HostBeepCount(), beeps);
    ASSERT_TRUE(text->FootnoteTextRange(1, &noteStart, &noteEnd));
    EXPECT_EQ(Chars().substr(noteEnd - 3, 3), u"one") << "put into the note";
}

// Pasted, dropped or inserted, a source keeps every paragraph end it brings, at the text's end
// as anywhere else: pasting "line" and its end after "line" (and again) gives three lines, not
// two run together. The text's own ends stay as they were.
TEST_F(WordTransferTest, AnImportKeepsTheParagraphEndsOfItsSourceAtTheTextsEndToo) {
    const struct {
        const char16_t* before;
        int32_t from, to;
        const char* source;
        const char16_t* after;
    } kCases[] = {{u"line\r", 5, 5, "line\n", u"line\rline\r"},
                  {u"line\rline\r", 10, 10, "line\n", u"line\rline\rline\r"},
                  {u"one", 3, 3, "a\nb\n", u"onea\rb\r"},
                  {u"one two", 4, 7, "new\n", u"one new\r"},
                  {u"", 0, 0, "a\n\n", u"a\r\r"},
                  {u"one\r", 0, 0, "x\n", u"x\rone\r"},
                  {u"one", 3, 3, "no end", u"oneno end"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.source);
        const int32_t length = blocks->TextLength() - 1;
        if (length > 0) {
            const TTextRange all{blocks->NewTPAt(0, 0), blocks->NewTPAt(length, kTPAfter), 0};
            text->ReplaceText(&all, nullptr, nullptr, 0, 0);
            blocks->FreeTP(all.start);
            blocks->FreeTP(all.end);
        }
        if (*c.before) typing->place.Insert(0, c.before);
        std::string bytes = c.source;
        TempRef<TStream> stream(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
        TempRef<CStr> encoding(CStr::Create("UTF-8"));
        auto* access = new XPlainTextAccess(stream.Get(), encoding.Get());
        TValue data(static_cast<IVLUnknown*>(access));
        access->Release();
        TempRef<TValue> where(Range(c.from, c.to));
        TToken target(text, where.Get());
        TMessage import(kMsgImportTextAccess, nullptr);
        import.SetElement(kElemDirectObject, &target, true);
        import.SetElement(kElemImportData, &data, true);
        EXPECT_EQ(text->ImportTextAccess(&import), 0);
        EXPECT_EQ(Chars(), c.after);
    }
}

// Text dropped or pasted after typing (the import names the view it was dropped in, or comes in
// the clipboard's paste mode) is an undo step of its own: undo takes back the drop and leaves what
// was typed, and what is typed after the drop is a step of its own again. In a mode that records
// nothing the drop is no step: undo takes it back with the typing it was dropped into, yet the
// typing after it is a step of its own. An import that is no drop is more of the typing around it.
TEST_F(WordTransferTest, ADroppedTextIsAnUndoStepOfItsOwn) {
    struct TCase {
        const char* what;
        bool dropped;
        int16_t mode; // 0: none given
        bool typedAfter;
        std::u16string afterUndo;
    };
    const TCase cases[] = {
        {"a drop", true, 0, false, u"abc"},
        {"a drop, then typing", true, 0, true, u"abcdropped"},
        {"a drop in the default mode", true, kTransferModeDefault, false, u"abc"},
        {"a drop in the default mode, then typing", true, kTransferModeDefault, true,
         u"abcdropped"},
        {"an unrecorded drop goes with the typing before it", true, kTransferModeNoUndo, false,
         u""},
        {"an unrecorded drop, then typing", true, kTransferModeNoUndo, true, u"abcdropped"},
        {"the other unrecorded mode, then typing", true, kTransferModeNoUndo2, true, u"abcdropped"},
        {"a paste", false, kClipboardPaste, false, u"abc"},
        {"a paste, then typing", false, kClipboardPaste, true, u"abcdropped"},
        {"an import that is no drop", false, 0, false, u""},
        {"an import that is no drop, then typing", false, 0, true, u""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        word_testing::TTypingPlace own(main);
        CWordContents* into = own.Text();
        for (int32_t at = 0; at < 3; ++at)
            own.Key(at, at, std::u16string(1, u"abc"[at]));
        ASSERT_EQ(own.Chars(), u"abc");
        std::string bytes = "dropped";
        TempRef<TStream> stream(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
        TempRef<CStr> encoding(CStr::Create("UTF-8"));
        auto* access = new XPlainTextAccess(stream.Get(), encoding.Get());
        TValue data(static_cast<IVLUnknown*>(access));
        access->Release();
        TTextRange end{own.Blocks()->NewTPAt(3, 0), own.Blocks()->NewTPAt(3, 0), 0};
        TempRef<TValue> place(into->SelectionValue(&end, nullptr, 0));
        TToken target(into, place.Get());
        TMessage import(kMsgImportTextAccess, nullptr);
        import.SetElement(kElemDirectObject, &target, true);
        import.SetElement(kElemImportData, &data, true);
        TValue view(into, kTypeObjectPtr);
        if (c.dropped) import.SetElement(kElemSelDropView, &view, true);
        TValue mode(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(c.mode)));
        if (c.mode) import.SetElement(kElemMode, &mode, true);
        main->OpenGroup(true);
        EXPECT_EQ(into->ImportTextAccess(&import), 0);
        main->CloseGroup(true);
        ASSERT_EQ(own.Chars(), u"abcdropped");
        if (c.typedAfter) {
            own.Key(10, 10, u"x");
            ASSERT_EQ(own.Chars(), u"abcdroppedx");
        }
        own.undo->Undo();
        EXPECT_EQ(own.Chars(), c.afterUndo);
        own.undo->KillUndo();
    }
}

// A paste of styled text (a text's own access, as the clipboard hands it over) goes in with its
// character styles and leaves the styles of the text around it alone; Undo and Redo give back
// each state exactly.
TEST_F(WordTransferTest, APasteOfStyledTextKeepsTheStylesAroundItAndUndoRedoGiveThemBack) {
    word_testing::TStyledTextPlace& place = typing->place;
    place.Insert(0, u"abc def");
    place.AddRun(0, place.emphasis);
    place.AddRun(3, place.bodyText);
    // The character style at each position.
    const auto styles = [&] {
        std::vector<int32_t> shown;
        for (int32_t p = 0; p < static_cast<int32_t>(Chars().size()); ++p) {
            int32_t at = blocks->NewTPAt(p, kTPAfter);
            TFoundRun found;
            text->StyleRuns()->FindRun(at, &found);
            blocks->FreeTP(at);
            CCharStyle* style = found.run ? text->StyleRuns()->RunCharStyle(found.run) : nullptr;
            shown.push_back(style ? style->Index() : 0);
        }
        return shown;
    };
    const std::vector<int32_t> before = styles();
    ASSERT_EQ(before[0], place.emphasis);
    ASSERT_EQ(before[4], place.bodyText);
    TSimpleTextSelection copied;
    copied.start = blocks->NewTPAt(0, 0);
    copied.end = blocks->NewTPAt(3, kTPAfter);
    auto* access = new XMivoWordTextAccessInterface(text, copied);
    TValue data(static_cast<IVLUnknown*>(static_cast<ISorvexTextAccess*>(access)));
    static_cast<ISorvexTextAccess*>(access)->Release();
    TempRef<TValue> end(Range(7, 7));
    TToken target(text, end.Get());
    TMessage import(kMsgImportTextAccess, nullptr);
    import.SetElement(kElemDirectObject, &target, true);
    import.SetElement(kElemImportData, &data, true);
    TValue mode(kTypeInt16, static_cast<uintptr_t>(kClipboardPaste));
    import.SetElement(kElemMode, &mode, true);
    main->OpenGroup(true);
    EXPECT_EQ(text->ImportTextAccess(&import), 0);
    main->CloseGroup(true);
    data.Dispose();
    blocks->FreeTP(copied.start);
    blocks->FreeTP(copied.end);
    ASSERT_EQ(Chars(), u"abc defabc");
    std::vector<int32_t> after = before;
    after.insert(after.end(), 3, place.emphasis);
    EXPECT_EQ(styles(), after);
    undo->Undo();
    EXPECT_EQ(Chars(), u"abc def");
    EXPECT_EQ(styles(), before);
    undo->Redo();
    EXPECT_EQ(Chars(), u"abc defabc");
    EXPECT_EQ(styles(), after);
}

// Text of another paragraph style pasted into the middle of a paragraph is of that paragraph:
// the paragraph keeps its style and the character styles of its text; Undo gives back the same.
TEST_F(WordTransferTest, APasteIntoTheMiddleOfAParagraphLeavesItsStyles) {
    word_testing::TStyledTextPlace& place = typing->place;
    const int32_t quote = place.AddStyle(kCParaStyleClassTag, u"Quote", place.bodyText);
    place.Insert(0, u"abc def\rxy");
    place.AddRun(0, place.emphasis);
    place.AddRun(3, place.bodyText);
    place.AddRun(8, quote);
    const auto charStyleAt = [&](int32_t p) {
        int32_t at = blocks->NewTPAt(p, kTPAfter);
        TFoundRun found;
        text->StyleRuns()->FindRun(at, &found);
        CParaStyle* paraStyle = text->StyleRuns()->ParaStyleAt(at);
        const int32_t para = paraStyle ? paraStyle->Index() : 0;
        blocks->FreeTP(at);
        CCharStyle* style = found.run ? text->StyleRuns()->RunCharStyle(found.run) : nullptr;
        return std::make_pair(para, style ? style->Index() : 0);
    };
    const auto first = charStyleAt(1);
    ASSERT_EQ(first.second, place.emphasis);
    TSimpleTextSelection copied;
    copied.start = blocks->NewTPAt(8, 0);
    copied.end = blocks->NewTPAt(10, kTPAfter);
    auto* access = new XMivoWordTextAccessInterface(text, copied);
    TValue data(static_cast<IVLUnknown*>(static_cast<ISorvexTextAccess*>(access)));
    static_cast<ISorvexTextAccess*>(access)->Release();
    TempRef<TValue> end(Range(7, 7));
    TToken target(text, end.Get());
    TMessage import(kMsgImportTextAccess, nullptr);
    import.SetElement(kElemDirectObject, &target, true);
    import.SetElement(kElemImportData, &data, true);
    TValue mode(kTypeInt16, static_cast<uintptr_t>(kClipboardPaste));
    import.SetElement(kElemMode, &mode, true);
    main->OpenGroup(true);
    EXPECT_EQ(text->ImportTextAccess(&import), 0);
    main->CloseGroup(true);
    data.Dispose();
    blocks->FreeTP(copied.start);
    blocks->FreeTP(copied.end);
    ASSERT_EQ(Chars(), u"abc defxy\rxy");
    EXPECT_EQ(charStyleAt(1), first) << "the paragraph's own text keeps its styles";
    EXPECT_EQ(charStyleAt(8).first, first.first) << "what went in is of the paragraph";
    EXPECT_EQ(charStyleAt(11).first, quote);
    undo->Undo();
    EXPECT_EQ(Chars(), u"abc def\rxy");
    EXPECT_EQ(charStyleAt(1), first);
}

// A piece copied from a text of another document (the clipboard's) brings its character styles
// into this document's sheet; the other document keeps its own.
TEST_F(WordTransferTest, APieceFromAnotherDocumentBringsItsCharacterStyles) {
    typing->place.Insert(0, u"abc");
    word_testing::TStyledTextPlace other;
    other.Insert(0, u"xyz");
    other.AddRun(1, other.emphasis);
    other.AddRun(2, other.bodyText);
    CTextBlockList* theirs = other.Blocks();
    const TTextRange from{theirs->NewTPAt(0, 0), theirs->NewTPAt(3, kTPAfter), 0};
    int32_t at = blocks->NewTPAt(3, 0);
    text->CopyTextFrom({at, at, 0}, other.Text(), from);
    blocks->FreeTP(at);
    theirs->FreeTP(from.start);
    theirs->FreeTP(from.end);
    ASSERT_EQ(Chars(), u"abcxyz");
    const auto nameAt = [&](int32_t p) {
        int32_t tp = blocks->NewTPAt(p, kTPAfter);
        TFoundRun found;
        text->StyleRuns()->FindRun(tp, &found);
        blocks->FreeTP(tp);
        CCharStyle* style = found.run ? text->StyleRuns()->RunCharStyle(found.run) : nullptr;
        CStr name;
        if (style) style->Name(&name);
        return name.ToUTF16();
    };
    EXPECT_EQ(nameAt(3), u"Body Text");
    EXPECT_EQ(nameAt(4), u"Emphasis");
    EXPECT_EQ(nameAt(5), u"Body Text");
}

// A text of many pieces of alternating styles, over several paragraphs, pasted over a text of as
// many such pieces: each character has the style it had in the source, and runs at one place
// are one run.
TEST_F(WordTransferTest, ATextOfManyPiecesPastedOverAnotherKeepsEachPiecesStyle) {
    constexpr int32_t kPieces = 600;
    word_testing::TStyledTextPlace other;
    // Paragraphs of 56 characters: their ends fall inside pieces.
    std::u16string chars;
    while (static_cast<int32_t>(chars.size()) < kPieces * 10)
        chars += u"lorem ipsum dolor sit amet, consectetur adipiscing elit.\r";
    chars.resize(kPieces * 10);
    other.Insert(0, chars);
    for (int32_t r = 1; r < kPieces; r += 2) {
        other.AddRun(r * 10, other.emphasis);
        other.AddRun((r + 1) * 10, other.bodyText);
    }
    CTextBlockList* theirs = other.Blocks();
    const TTextRange from{theirs->NewTPAt(0, 0), theirs->NewTPAt(theirs->TextLength(), kTPAfter),
                          0};
    int32_t at = blocks->NewTPAt(0, 0);
    text->CopyTextFrom({at, at, 0}, other.Text(), from);
    int32_t end = blocks->NewTPAt(static_cast<int32_t>(chars.size()), 0);
    blocks->TPList()->MoveTP(at, -blocks->PosOfTP(at));
    text->CopyTextFrom({at, end, 0}, other.Text(), from);
    blocks->FreeTP(at);
    blocks->FreeTP(end);
    theirs->FreeTP(from.start);
    theirs->FreeTP(from.end);
    ASSERT_EQ(Chars().substr(0, chars.size()), chars);
    const auto styleAt = [](CWordContents* of, int32_t p) {
        CTextBlockList* list = of->TextBlocks();
        int32_t tp = list->NewTPAt(p, kTPAfter);
        TFoundRun found;
        of->StyleRuns()->FindRun(tp, &found);
        list->FreeTP(tp);
        CCharStyle* style = found.run ? of->StyleRuns()->RunCharStyle(found.run) : nullptr;
        CStr name;
        if (style) style->Name(&name);
        return name.ToUTF16();
    };
    for (int32_t p = 0; p < static_cast<int32_t>(chars.size()); ++p)
        ASSERT_EQ(styleAt(text, p), styleAt(other.Text(), p)) << p;
    // In order, one run at a place.
    CStyleRunsList* runs = text->StyleRuns();
    for (int32_t r = 2; r <= runs->Runs(); ++r)
        ASSERT_LT(blocks->PosOfTP(runs->RunAt(r - 1).start), blocks->PosOfTP(runs->RunAt(r).start))
            << r;
}

// A paste of plain text comes through the import message: the text shown in a flow is laid out
// anew over what went in by itself, not only with the next edit.
TEST_F(WordTransferTest, AnImportedPasteIsLaidOutWithoutAFurtherEdit) {
    typing->place.Insert(0, u"one two");
    auto* flow = new CTextReflow(text, 1, 1);
    const TRect area(0, 0, 400 << 16, 20 * kComposedLineHeight);
    flow->SetArea(&area);
    text->AddReflow(flow);
    flow->ReflowAll();
    flow->ZombieHold();
    ASSERT_EQ(flow->LineCount(), 1);
    std::string bytes = "new\nlines\nmore";
    TempRef<TStream> stream(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
    TempRef<CStr> encoding(CStr::Create("UTF-8"));
    auto* access = new XPlainTextAccess(stream.Get(), encoding.Get());
    TValue data(static_cast<IVLUnknown*>(access));
    access->Release();
    TempRef<TValue> two(Range(4, 7));
    TToken target(text, two.Get());
    TMessage import(kMsgImportTextAccess, nullptr);
    import.SetElement(kElemDirectObject, &target, true);
    import.SetElement(kElemImportData, &data, true);
    ASSERT_EQ(text->ImportTextAccess(&import), 0);
    ASSERT_EQ(Chars(), u"one new\rlines\rmore");
    CReflowThread* thread = CReflowThread::Get(false);
    ASSERT_TRUE(thread && thread->HasWorkFor(text)) << "the layout of the pasted text is queued";
    // The queued pass, run here (the fixture's text lies in no document for the thread).
    TPendingLines pending;
    ASSERT_TRUE(flow->TakePending(&pending));
    flow->RunPass(&pending, kPassBackground);
    thread->RemoveEntries(text, nullptr);
    flow->ForgetLineCount();
    EXPECT_EQ(flow->LineCount(), 3) << "each pasted paragraph has its line";
    CObject::ZombieFree(flow);
}

// Records the changes the text announces.
class CChangeRecorder : public CBehavior {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    int32_t WantChangeSelf(uint32_t property, uint32_t change) override {
        announced.emplace_back(property, change);
        return 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> announced;
};
TClass CChangeRecorder::sClass(ClassId(0x7F4E2), kCBehaviorClassTag, 0, nullptr);

// A put announces its change through the view it was dropped into by the container that view
// shows (else by the given selection's container), and an import announces a plain change.
TEST_F(WordTransferTest, APutAnnouncesItsChangeByTheContainerOfItsViewOrSelection) {
    typing->place.Insert(0, u"one two");
    auto* recorder = new CChangeRecorder;
    text->AttachBehavior(recorder);
    TempRef<CMivoView> inThree(new CMivoView(nullptr, 3));
    TempRef<CMivoView> inNone(new CMivoView(nullptr, 0));
    TempRef<CObject> plain(new CObject(nullptr));
    auto* selection = new CTextSelList(text, nullptr, nullptr, 2, nullptr, nullptr);
    struct TCase {
        CObject* view;
        CTextSelList* selection;
        uint32_t part;
    } cases[] = {
        {inThree.Get(), nullptr, 3},  {inThree.Get(), selection, 3}, {nullptr, selection, 2},
        {inNone.Get(), selection, 0}, {plain.Get(), nullptr, 0},     {nullptr, nullptr, 0},
    };
    for (const TCase& c : cases) {
        recorder->announced.clear();
        TempRef<TValue> end(Range(7, 7));
        TToken target(text, end.Get());
        TPutDataOptions options;
        options.dropView = c.view;
        options.selection = c.selection;
        const TValue formula(kTypeInt32, 0);
        text->PutData(&target, &formula, 0x12345, options); // a type that puts nothing
        ASSERT_FALSE(recorder->announced.empty());
        EXPECT_EQ(recorder->announced.front(), std::make_pair(kChangeFromView, c.part)) << c.part;
    }
    // The message carries the view as its drop view.
    recorder->announced.clear();
    TempRef<TValue> end(Range(7, 7));
    TToken target(text, end.Get());
    TValue view(inThree.Get(), kCMivoViewClassTag);
    TMessage put(kMsgPutData, nullptr);
    put.SetElement(kElemDirectObject, &target, true);
    put.SetElement(kElemSelDropView, &view, true);
    text->PutDataMsg(&put);
    ASSERT_FALSE(recorder->announced.empty());
    EXPECT_EQ(recorder->announced.front(), std::make_pair(kChangeFromView, 3u));
    // An import of a text access announces its change too.
    recorder->announced.clear();
    std::string bytes = "x";
    TempRef<TStream> stream(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
    TempRef<CStr> encoding(CStr::Create("UTF-8"));
    auto* access = new XPlainTextAccess(stream.Get(), encoding.Get());
    TValue data(static_cast<IVLUnknown*>(access));
    access->Release();
    TMessage import(kMsgImportTextAccess, nullptr);
    import.SetElement(kElemDirectObject, &target, true);
    import.SetElement(kElemImportData, &data, true);
    EXPECT_EQ(text->ImportTextAccess(&import), 0);
    EXPECT_EQ(recorder->announced, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}));
    EXPECT_EQ(Chars(), u"one twox");
    selection->Release();
    text->DetachBehavior(recorder);
    recorder->Release();
}

// A source of three runs of three characters that notes the progress shown at each read.
class TWatchedAccess final : public TStackAccess {
public:
    explicit TWatchedAccess(CMainThread* main_) : main(main_) {}
    void Reset() override { runs = 0, given = false; }
    bool NextRun() override {
        given = false;
        return runs++ < 3;
    }
    int32_t GetCharacters(char16_t* buffer, int32_t most) override {
        auto* state = static_cast<CProgressState*>(main->Progress());
        fractions.push_back(state ? state->Fraction() : -1);
        if (state && state->Top() && state->Top()->text) task = state->Top()->text->ToUTF16();
        if (given || most < 3) return 0;
        given = true;
        buffer[0] = u'a', buffer[1] = u'b', buffer[2] = u'c';
        return 3;
    }
    int32_t ProgressUnitsRemaining() override {
        return 9 - 3 * std::max(runs - (given ? 0 : 1), 0);
    }
    CMainThread* main;
    std::vector<int32_t> fractions; // 16.16 shares of the bar
    std::u16string task;
    int runs = 0;
    bool given = false;
};

TEST_F(WordTransferTest, PuttingAndImportingATextAccessShowTheirProgress) {
    typing->place.Insert(0, u"one");
    {
        // The put: the source found at a quarter, the insertion up to 99 of 100.
        TWatchedAccess source(main);
        TValue data(static_cast<IVLUnknown*>(&source));
        TToken target(text, nullptr);
        TPutDataOptions options;
        main->OpenGroup(true);
        EXPECT_EQ(text->PutData(&target, &data, kPutTextAccess, options), 0);
        main->CloseGroup(true);
        EXPECT_EQ(Chars(), u"oneabcabcabc");
        ASSERT_FALSE(source.fractions.empty());
        EXPECT_GE(source.fractions.front(), 0x4000);
        EXPECT_LE(source.fractions.back(), 0xFD71);
        EXPECT_TRUE(std::is_sorted(source.fractions.begin(), source.fractions.end()));
        EXPECT_LT(source.fractions.front(), source.fractions.back()) << "it rises while read";
        EXPECT_EQ(source.task, u"Inserting text");
        EXPECT_EQ(main->Progress(), nullptr) << "it ends with the put";
    }
    {
        // The import counts the source's characters.
        TWatchedAccess source(main);
        TValue data(static_cast<IVLUnknown*>(&source));
        TempRef<TValue> end(Range(12, 12));
        TToken target(text, end.Get());
        TMessage import(kMsgImportTextAccess, nullptr);
        import.SetElement(kElemDirectObject, &target, true);
        import.SetElement(kElemImportData, &data, true);
        EXPECT_EQ(text->ImportTextAccess(&import), 0);
        EXPECT_EQ(Chars(), u"oneabcabcabcabcabcabc");
        ASSERT_FALSE(source.fractions.empty());
        EXPECT_TRUE(std::is_sorted(source.fractions.begin(), source.fractions.end()));
        EXPECT_LT(source.fractions.front(), source.fractions.back()) << "it rises while read";
        EXPECT_LT(source.fractions.back(), 0x10000);
        EXPECT_EQ(source.task, u"Inserting text");
        EXPECT_EQ(main->Progress(), nullptr);
    }
}

// A component that names its parts itself: parts 1 and 3.
class TNamingComponent final : public CMivoComponent, public IVLComponentNames {
public:
    TNamingComponent() : CMivoComponent(nullptr, nullptr, 0, 1) {}
    CStr* CreateDefaultName() override { return nullptr; }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_IVLComponentNames) return CMivoComponent::AcquireInterface(iid);
        CMivoComponent::AddRef();
        return static_cast<IVLComponentNames*>(this);
    }
    int32_t AddRef() override { return CMivoComponent::AddRef(); }
    int32_t Release() override { return CMivoComponent::Release(); }
    bool HasNameAt(int32_t number) override { return number == 1 || number == 3; }
    void NameAt(int32_t number, CStr* name) override {
        *name = CStr(number == 1 ? u"Summary" : u"Totals");
    }
};

TEST_F(WordTransferTest, ANamedPartOfAComponentBecomesAPageReferenceFormula) {
    typing->place.Insert(0, u"see page ");
    word_testing::TStyledTextPlace other;
    other.Text()->AddElementName(CStr(u"Intro"), ElementCode(kElemKindMarker, 1));
    auto* service = new CSourceRecordingCalculator;
    CMivoService::RegisterService(service, kServiceCalculator);
    auto* naming = new TNamingComponent;
    // The marker names of a text; the names a component reports of itself, only those.
    const struct {
        CObject* component;
        int32_t number;
    } cases[] = {{other.Text(), 1}, {naming, 3}, {naming, 2}, {other.Text(), 7}};
    for (const auto& c : cases) {
        TValue number(kPutPartName, static_cast<uintptr_t>(c.number));
        TToken part(c.component, &number);
        TempRef<TValue> end(Range(9, 9));
        Put(end.Get(), &part, kPutPartName, kTransferModeDefault);
    }
    EXPECT_EQ(service->sources,
              (std::vector<std::u16string>{u"VLPAGEOF (Intro)", u"VLPAGEOF (Totals)"}));
    naming->Release();
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    service->Release();
}

// A hyperlink's address as the desktop launcher receives it, through a fake xdg-open on PATH.
class HyperlinkClickTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new word_testing::TStyledTextPlace;
        text = place->Text();
        blocks = place->Blocks();
    }
    void TearDown() override {
        for (int i = 0; i < 500 && HostLaunch::PendingLaunches() > 0; ++i)
            usleep(20000);
        delete place;
        KernelTest::TearDown();
    }
    static constexpr const char* kUrl = "https://example.org/a b?q=\"x\";rm -rf ~";
    word_testing::TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
};

TEST_F(HyperlinkClickTest, APlainClickFollowsTheLinkAsOneArgumentAndModifiedClicksDoNot) {
    // The link is made over the address itself, spaces, quotes and ";" included.
    const std::u16string url = CStr(kUrl).ToUTF16();
    place->Insert(0, u"go to " + url + u" now");
    const int32_t urlEnd = 6 + static_cast<int32_t>(url.size());
    const TTextRange over{blocks->NewTPAt(6, 0), blocks->NewTPAt(urlEnd, 0), 0};
    ASSERT_NE(text->NewHyperlinkElement(over), 0u);
    blocks->FreeTP(over.start);
    blocks->FreeTP(over.end);
    const TTextRange caret{blocks->NewTPAt(12, 0), blocks->NewTPAt(12, 0), 0};
    TestChild::TFakeTool browser(HostLaunch::kOpenTool);
    ASSERT_FALSE(browser.Folder().empty());
    ASSERT_NE(text->HyperlinkAt(caret), 0u);
    for (const uint16_t options : {kTrackNoFollow, kTrackOneStep})
        EXPECT_EQ(text->FinishClick(caret, options), 0);
    const TTextRange outside{blocks->NewTPAt(urlEnd + 2, 0), blocks->NewTPAt(urlEnd + 2, 0), 0};
    EXPECT_EQ(text->FinishClick(outside, 0), 0);
    EXPECT_EQ(browser.Argument(200), "") << "a modified click follows nothing";
    EXPECT_EQ(text->FinishClick(caret, 0), 0);
    // The whole address is the launcher's one argument: no shell split it at its spaces or ";".
    EXPECT_EQ(browser.Argument(20000), kUrl);
    for (const int32_t p : {caret.start, caret.end, outside.start, outside.end})
        blocks->FreeTP(p);
}

TEST_F(HyperlinkClickTest, ALinkToALocalFileIsNotFollowed) {
    place->Insert(0, u"FILE:///tmp/run.desktop");
    const TTextRange over{blocks->NewTPAt(0, 0), blocks->NewTPAt(23, 0), 0};
    ASSERT_NE(text->NewHyperlinkElement(over), 0u);
    blocks->FreeTP(over.start);
    blocks->FreeTP(over.end);
    const TTextRange caret{blocks->NewTPAt(5, 0), blocks->NewTPAt(5, 0), 0};
    TestChild::TFakeTool browser(HostLaunch::kOpenTool);
    ASSERT_FALSE(browser.Folder().empty());
    ASSERT_NE(text->HyperlinkAt(caret), 0u);
    // The click is refused, as for a link that leads nowhere.
    EXPECT_EQ(text->FinishClick(caret, 0), kStatusInsertionRefused);
    EXPECT_EQ(browser.Argument(500), "") << "the desktop is handed no local file";
    blocks->FreeTP(caret.start);
    blocks->FreeTP(caret.end);
}

} // namespace
