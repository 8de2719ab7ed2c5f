// Find and Replace over a whole document as the user has it: a new document of two pages, each
// page with a text frame of its own (not linked), searched with the document as the scope the
// search dialog offers; Replace All there is one step of the document's undo.
#include "components/kernel/tenants.h"
#include "components/kernel/traversal.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "calc/editing/formula_palette.h"
#include "desktop/dialogs/search_dialog.h"
#include "desktop/services/win_desktop.h"
#include "desktop/windows/modal_window.h"
#include "desktop/windows/template_windows.h"
#include "graphics/focus/window_access.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/tests/loom_fixture.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "ui/desktop/desktop.h"
#include "ui/tests/views/windows/program_templates.h"
#include "ui/views/container.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/edit_text.h"
#include "ui/views/windows/window.h"
#include "draw/drawings/document_texts_walk.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/tests/text_objects.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"
#include "tests/program/document_layout.h"
#include "runtime/tests/scrap_stand_in.h"
#include "storage/documents/docu_scrap.h"
#include "storage/documents/mivo_scrap_document.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/text_sel_properties.h"
#include "text/editing/typing_text.h"
#include "text/engine/text_block_list.h"
#include "text/search/search_and_replace.h"
#include "word/small_text.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace search_document_test {

using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;

CWordContents* FrameText(CPage* page) {
    auto* drawing = dynamic_cast<CDrawContents*>(page->Contents());
    if (!drawing || drawing->Count() < 1) return nullptr;
    TDrawObjHeader frame{};
    if (!drawing->ObjectHead(1, &frame) || !frame.tenant) return nullptr;
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(frame.tenant)));
    return chain ? dynamic_cast<CWordContents*>(chain->Contents()) : nullptr;
}

void Type(CWordContents* text, const std::u16string& chars) {
    TTextRange at = text->BodyRange();
    text->ReplaceText(&at, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
}

std::u16string Chars(CWordContents* text) {
    CTextBlockList* blocks = text->TextBlocks();
    const TTextRange body = text->BodyRange();
    const int32_t from = blocks->PosOfTP(body.start), to = blocks->PosOfTP(body.end);
    std::u16string out(static_cast<size_t>(to - from), u'\0');
    TBlockCursor cursor(blocks, from);
    out.resize(static_cast<size_t>(cursor.ProcessRange(out.data(), to - from, nullptr)));
    return out;
}

// The selection object of a text: its selection token names the selected characters.
class CTextPieceSelection : public CSelection {
public:
    explicit CTextPieceSelection(const TToken& piece_) : piece(piece_) {}
    void GetSelectionToken(TValue* out) override { out->AddToList(&piece, true, true); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropSelectionHasContents) return 0;
        return CSelection::GetProperty(tag, out, parameter, flag);
    }
    TToken piece;
};

class SearchDocumentTest : public MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        // The test's thread is the program's main thread, on which changes take undo groups.
        auto* main = new CMainThread;
        loom = new CLoom(main);
        main->Release();
        app->SetUndoLevel(1);
        InstallDocumentTextsWalk();
        StartModules();
        TMessage nothing(kMsgNothingNamed, app);
        ASSERT_EQ(app->Message(&nothing), 0);
        document = static_cast<CMivoDocument*>(app->DocumentList().back());
        CPages* pages = LayoutOf(document);
        ASSERT_NE(pages, nullptr);
        {
            TPagesBracket bracket(pages);
            auto* second = new CPage(pages);
            pages->InsertPage(second, kNoPageIndex);
            second->Initialize(nullptr, nullptr);
            second->Release();
        }
        ASSERT_TRUE(pages->PageAt(2)->CreateAutomaticFrame(nullptr));
        first = FrameText(pages->PageAt(1));
        second = FrameText(pages->PageAt(2));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(first, second) << "the frames are not linked";
        Type(first, u"red apple, green pear");
        Type(second, u"green apple, red pear");
        saR = new CSaR(app);
    }
    void TearDown() override {
        gDocuSelTargeteer.ClearTargetPiece(true);
        if (saR) saR->Release();
        if (document) {
            document->AddRef();
            app->RemoveDocument(document);
            document->CloseDocument();
            document->Release();
        }
        if (loom) {
            loom->KillThreads();
            loom->Release();
        }
        MivoAppTest::TearDown();
    }
    // The user's selection: the caret at the start of the text.
    void SelectStartOf(CWordContents* text) {
        const TToken caret = Piece(text, 0, 0);
        gDocuSelTargeteer.SetTargetPiece(&caret, false);
    }
    // The characters [from, to) as a selection names them (a caret when they are none).
    TToken Piece(CWordContents* text, int32_t from, int32_t to) {
        CTextBlockList* blocks = text->TextBlocks();
        TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        TempRef<TValue> selection(new TValue);
        // The value keeps the two pointers.
        static_cast<ITypingText*>(text)->SelectionValueOf(
            &range, nullptr, from == to ? kSelValueCaret : kSelValueRange, selection.Get());
        return TToken(text, selection.Get());
    }
    // Where the match is: the text and its characters.
    std::pair<CObject*, std::u16string> Match() {
        TToken at;
        if (!saR->CurrentPos(&at)) return {nullptr, u""};
        auto* text = dynamic_cast<CWordContents*>(at.Object());
        if (!text) return {at.Object(), u""};
        TTextRangeInfo info;
        text->ValueToTextRange(at.PartCode(), &info, false, false);
        CTextBlockList* blocks = text->TextBlocks();
        const int32_t a = blocks->PosOfTP(info.start), b = blocks->PosOfTP(info.end);
        blocks->FreeTP(info.start);
        blocks->FreeTP(info.end);
        return {text, Chars(text).substr(static_cast<size_t>(a), static_cast<size_t>(b - a))};
    }

    CLoom* loom = nullptr;
    CMivoDocument* document = nullptr;
    CWordContents* first = nullptr;
    CWordContents* second = nullptr;
    CSaR* saR = nullptr;
};

TEST_F(SearchDocumentTest, TheDocumentsWalkHandsOutTheTextOfEachPagesFrameInPageOrder) {
    const std::vector<CObject*> texts = DocumentTexts(document);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], first);
    EXPECT_EQ(texts[1], second);
    // Each text once, though the walk lists every component of the document.
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_NE(texts[i], texts[j]);
}

// A drawing searched alone (the scope of a drawing's own window) hands out the texts placed in
// its objects; asked for one of its objects it leaves the request to others.
TEST_F(SearchDocumentTest, ADrawingSearchedAloneHandsOutTheTextsInItsObjects) {
    auto* drawing = dynamic_cast<CDrawContents*>(LayoutOf(document)->PageAt(2)->Contents());
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(DrawingTexts(drawing), (std::vector<TWalkedText>{{second, 0}}));
    TempRef<TValue> object(drawing->MakePartCode(1, false));
    const struct {
        const char* what;
        bool namesObject;
        bool answered;
    } cases[] = {{"the drawing", false, true}, {"an object of it", true, false}};
    for (const auto& c : cases) {
        TIterator* made = nullptr;
        TMessage request(kMsgCreateTIterator, saR);
        TToken named(drawing, c.namesObject ? object.Get() : nullptr);
        request.SetElement(kElemDirectObject, &named, true);
        TValue out(kTypeIteratorOut, reinterpret_cast<uintptr_t>(&made));
        request.SetElement(kElemIteratorOut, &out, true);
        drawing->Message(&request);
        ASSERT_EQ(made != nullptr, c.answered) << c.what;
        if (!made) continue;
        TToken piece;
        TTraversalData step;
        step.piece = &piece;
        ASSERT_TRUE(made->UPlusPlus(&step)) << c.what;
        EXPECT_EQ(piece.Object(), second) << c.what;
        EXPECT_FALSE(made->UPlusPlus(&step)) << c.what;
        made->Release();
    }
}

// A drawing's text objects (Draw > Text) keep their words in parts of the drawing's small
// text: a search of the drawing finds them in the drawing's order, each part alone, beside the
// frame's text.
TEST_F(SearchDocumentTest, ASearchOfADrawingFindsTheWordsOfItsTextObjects) {
    auto* drawing = dynamic_cast<CDrawContents*>(LayoutOf(document)->PageAt(2)->Contents());
    ASSERT_NE(drawing, nullptr);
    ASSERT_TRUE(draw_testing::MakeTextObject(drawing, u"red zebra"));
    ASSERT_TRUE(draw_testing::MakeTextObject(drawing, u"green zebra"));
    CSmallText* words = drawing->GetSmallText(false);
    ASSERT_NE(words, nullptr);
    const uint32_t redPart = draw_testing::TextObjectPart(drawing, 2);
    const uint32_t greenPart = draw_testing::TextObjectPart(drawing, 3);
    ASSERT_NE(redPart, 0u);
    ASSERT_NE(greenPart, 0u);
    EXPECT_EQ(DrawingTexts(drawing),
              (std::vector<TWalkedText>{{second, 0}, {words, redPart}, {words, greenPart}}));

    TToken whole(drawing, nullptr);
    saR->SetScope(&whole, true);
    saR->SetSearchText(CStr(u"zebra"));
    // Each match lies in one part: the next part's words begin behind the first's, and a
    // third step wraps to the first object's match (a walk that searched the whole text for
    // each part would find a part's match again in the next).
    std::vector<std::u16string> before;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(saR->Next(i == 0, false)) << i;
        TToken at;
        ASSERT_TRUE(saR->CurrentPos(&at)) << i;
        ASSERT_EQ(at.Object(), words) << i;
        TTextRangeInfo info;
        words->ValueToTextRange(at.PartCode(), &info, false, false);
        CTextBlockList* blocks = words->TextBlocks();
        const int32_t a = blocks->PosOfTP(info.start), b = blocks->PosOfTP(info.end);
        blocks->FreeTP(info.start);
        blocks->FreeTP(info.end);
        EXPECT_EQ(b - a, 5) << i;
        const std::u16string all = Chars(words);
        before.push_back(all.substr(0, static_cast<size_t>(a)));
    }
    EXPECT_NE(before[0], before[1]) << "the second match is the second object's";
    EXPECT_EQ(before[2], before[0]) << "the third step comes back to the first object's match";
    // A word of no object is found nowhere in the drawing.
    saR->SetSearchText(CStr(u"plum"));
    EXPECT_EQ(ErrorStatusOf([&] { saR->Next(true, false); }), kStatusSaRNotFound);
}

TEST_F(SearchDocumentTest, ASearchOfTheDocumentGoesOnFromOnePagesFrameToTheOtherPagesFrame) {
    SelectStartOf(first);
    // The scope the selection gives is its own text; the document is offered too.
    int32_t current = 0;
    const std::vector<std::u16string> names = saR->ScopeNames(&current);
    ASSERT_GE(names.size(), 2u);
    ASSERT_GE(current, 1);
    EXPECT_EQ(saR->Scopes()[static_cast<size_t>(current - 1)].kind, kScopeComponent);
    saR->SetSearchText(CStr(u"pear"));
    ASSERT_TRUE(saR->Next(false, false));
    EXPECT_EQ(Match().first, first);
    // Only the selection's text: a second search finds nothing more there (nobody is here to
    // ask whether to go on from the start, which goes on) and comes back to the same match.
    ASSERT_TRUE(saR->Next(false, false));
    EXPECT_EQ(Match().first, first);

    ASSERT_TRUE(saR->ChooseScope(kScopeDocument));
    saR->SetSearchText(CStr(u"apple"));
    ASSERT_TRUE(saR->Next(true, false));
    EXPECT_EQ(Match(), (std::pair<CObject*, std::u16string>{first, u"apple"}));
    ASSERT_TRUE(saR->Next(false, false));
    EXPECT_EQ(Match(), (std::pair<CObject*, std::u16string>{second, u"apple"}));
    // A text in neither frame is not found anywhere in the document.
    saR->SetSearchText(CStr(u"plum"));
    EXPECT_EQ(ErrorStatusOf([&] { saR->Next(true, false); }), kStatusSaRNotFound);
}

// All documents: the application hands out its documents to the walk, which goes through each.
TEST_F(SearchDocumentTest, ASearchOfAllDocumentsWalksTheDocumentsTexts) {
    SelectStartOf(second);
    ASSERT_TRUE(saR->ChooseScope(kScopeAllDocuments));
    saR->SetSearchText(CStr(u"pear"));
    ASSERT_TRUE(saR->Next(true, false));
    EXPECT_EQ(Match(), (std::pair<CObject*, std::u16string>{first, u"pear"}));
    ASSERT_TRUE(saR->Next(false, false));
    EXPECT_EQ(Match(), (std::pair<CObject*, std::u16string>{second, u"pear"}));
}

// The selection only: what lies outside the selected characters is not found.
TEST_F(SearchDocumentTest, ASearchOfTheSelectionStaysInsideIt) {
    // A caret is no selection to search in.
    SelectStartOf(first);
    EXPECT_FALSE(saR->ChooseScope(kScopeSelection));
    TempRef<CTextPieceSelection> selection(new CTextPieceSelection(Piece(first, 4, 16)));
    gDocuSelTargeteer.SetTargetPiece(selection.Get(), nullptr); // "apple, green"
    ASSERT_TRUE(saR->ChooseScope(kScopeSelection));
    saR->SetSearchText(CStr(u"pear"));
    EXPECT_EQ(ErrorStatusOf([&] { saR->Next(true, false); }), kStatusSaRNotFound);
    saR->SetSearchText(CStr(u"green"));
    ASSERT_TRUE(saR->Next(true, false));
    EXPECT_EQ(Match(), (std::pair<CObject*, std::u16string>{first, u"green"}));
}

// Find in a frame's text that has footnotes: the notes' own texts lie behind the body, and a
// search reaches each one at its reference, in the text's order.
class SearchNotesTest : public SearchDocumentTest {
protected:
    void SetUp() override {
        SearchDocumentTest::SetUp();
        if (HasFatalFailure()) return;
        // "red apple, green pear": a note behind "red" and one behind "pear".
        early = AddNote(3, u"zebra one");
        late = AddNote(static_cast<int32_t>(Chars(first).size()), u"zebra two");
    }
    // A footnote referenced at the position, its own text typed; answers where that text
    // starts (the tab behind the number).
    int32_t AddNote(int32_t at, const std::u16string& words) {
        CTextBlockList* blocks = first->TextBlocks();
        const TTextRange anchor{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
        TTextElemRecord element;
        EXPECT_NE(first->InsertFootnote(anchor, &element, false, 0), 0u);
        blocks->FreeTP(anchor.start);
        blocks->FreeTP(anchor.end);
        own.push_back(element.Data<int32_t>(kFootnoteTextAt));
        const int32_t end = blocks->PosOfTP(element.Data<int32_t>(kFootnoteTextAt + 4));
        const TTextRange there{blocks->NewTPAt(end, 0), blocks->NewTPAt(end, 0), 0};
        first->ReplaceText(&there, nullptr, words.data(), static_cast<int32_t>(words.size()), 0);
        blocks->FreeTP(there.start);
        blocks->FreeTP(there.end);
        return static_cast<int32_t>(own.size()) - 1;
    }
    // Where the n-th note's own text starts now.
    int32_t NoteAt(int32_t note) { return first->TextBlocks()->PosOfTP(own[note]); }
    // Where the match is in the first frame's text, as [start, end); another text's, none.
    std::pair<int32_t, int32_t> Found() {
        TToken at;
        if (!saR->CurrentPos(&at) || at.Object() != first) return {-1, -1};
        TTextRangeInfo info;
        first->ValueToTextRange(at.PartCode(), &info, false, false);
        CTextBlockList* blocks = first->TextBlocks();
        const std::pair<int32_t, int32_t> span{blocks->PosOfTP(info.start),
                                               blocks->PosOfTP(info.end)};
        blocks->FreeTP(info.start);
        blocks->FreeTP(info.end);
        return span;
    }
    std::vector<int32_t> own;
    int32_t early = 0, late = 0;
};

// The caret in the body or in a note, forward and backward: each search and its next steps
// find the word where it stands in the notes, in order.
TEST_F(SearchNotesTest, FindAndFindAgainReachTheWordsInTheNotes) {
    struct TCase {
        const char* what;
        int32_t caretNote; // -1: the caret at the start of the body
        bool backwards;
        const char16_t* word;
        std::vector<std::pair<int32_t, int32_t>> steps; // note, offset in its own text
    };
    const std::vector<TCase> cases = {
        {"caret in the body", -1, false, u"zebra", {{0, 1}, {1, 1}, {0, 1}}},
        {"a word of one note", -1, false, u"two", {{1, 7}, {1, 7}}},
        // From a note the search begins there; at the note's end it goes on from the start.
        {"caret in the first note", 0, false, u"zebra", {{0, 1}, {0, 1}}},
        {"the other note's word from a note", 0, false, u"two", {{1, 7}}},
        {"backward", -1, true, u"zebra", {{1, 1}, {0, 1}, {1, 1}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t caret = c.caretNote < 0 ? 0 : NoteAt(c.caretNote);
        const TToken at = Piece(first, caret, caret);
        gDocuSelTargeteer.SetTargetPiece(&at, false);
        saR->Reset();
        TValue backwards(kTypeBoolean, c.backwards ? uintptr_t{1} : uintptr_t{0});
        saR->SetProperty(kPropSaRBackwards, &backwards, nullptr);
        saR->SetSearchText(CStr(c.word));
        const int32_t length = static_cast<int32_t>(std::u16string(c.word).size());
        bool fromStart = false;
        for (const auto& [note, offset] : c.steps) {
            bool found = false;
            ASSERT_EQ(ErrorStatusOf([&] { found = saR->Next(fromStart, false); }), 0);
            ASSERT_TRUE(found);
            const int32_t start = NoteAt(note) + offset;
            EXPECT_EQ(Found(), (std::pair<int32_t, int32_t>{start, start + length}));
        }
    }
}

// A walk that starts in a note covers that note alone: behind its end, no word of the body or
// of the other note is found without the search going on from the start.
TEST_F(SearchNotesTest, AWalkFromANoteStaysInIt) {
    for (const char16_t* word : {u"zebra", u"two", u"pear"}) {
        SCOPED_TRACE(CStr(word).ToUTF8());
        // The caret in the note, as the user put it there; the scope it gives is its text.
        const TToken caret = Piece(first, NoteAt(early), NoteAt(early));
        gDocuSelTargeteer.SetTargetPiece(&caret, false);
        saR->SetSearchText(CStr(word));
        saR->Reset();
        saR->ScopeNames(nullptr);
        saR->SetStartToken(caret);
        TToken found;
        const bool here = std::u16string(word) == u"zebra";
        EXPECT_EQ(saR->FindNext(false, &found), here);
        if (here) {
            EXPECT_EQ(Found(), (std::pair<int32_t, int32_t>{NoteAt(early) + 1, NoteAt(early) + 6}));
            EXPECT_FALSE(saR->FindNext(false, &found));
        }
    }
}

// Replace changes the word found in a note, and Replace All over the text reaches every note.
TEST_F(SearchNotesTest, ReplaceChangesTheWordsInTheNotes) {
    SelectStartOf(first);
    saR->SetSearchText(CStr(u"zebra"));
    saR->SetReplaceText(CStr(u"horse"));
    ASSERT_TRUE(saR->Next(true, false));
    TToken found;
    saR->Replace(true, &found);
    auto noteText = [&](int32_t note) {
        CTextBlockList* blocks = first->TextBlocks();
        std::u16string out(9, u'\0');
        TBlockCursor cursor(blocks, NoteAt(note) + 1);
        out.resize(static_cast<size_t>(cursor.ProcessRange(out.data(), 9, nullptr)));
        return out;
    };
    EXPECT_EQ(noteText(early), u"horse one");
    EXPECT_EQ(noteText(late), u"zebra two");
    saR->SetReplaceText(CStr(u"camel"));
    saR->SetSearchText(CStr(u"zebra"));
    EXPECT_EQ(saR->ReplaceAll(), 1);
    EXPECT_EQ(noteText(late), u"camel two");
    const std::u16string mark(1, kFootnoteReferenceChar);
    EXPECT_EQ(Chars(first), u"red" + mark + u" apple, green pear" + mark);
}

// Replace All over the document changes every page's text; as its caution says, the changed
// document can no longer undo what was done before.
TEST_F(SearchDocumentTest, ReplaceAllOverTheDocumentChangesEveryPageAndDropsTheUndo) {
    SelectStartOf(first);
    ASSERT_TRUE(saR->ChooseScope(kScopeDocument));
    saR->SetSearchText(CStr(u"red"));
    saR->SetReplaceText(CStr(u"blue"));
    EXPECT_EQ(saR->ReplaceAll(), 2);
    EXPECT_EQ(Chars(first), u"blue apple, green pear");
    EXPECT_EQ(Chars(second), u"green apple, blue pear");
    auto* undo = dynamic_cast<CUndoBehavior*>(first->FindBehaviorInChain(kCUndoBehaviorClassTag));
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->CanUndo());
}

// Edit > Copy of selected characters of a frame's text puts a text of just those characters on
// the clipboard: the selection copies what its own token names, and a piece of a text makes a
// new text in the clipboard's document.
TEST_F(SearchDocumentTest, CopyingSelectedCharactersPutsATextOfThemOnTheClipboard) {
    class TClipboard final : public TScrapServiceStandIn {
    public:
        bool HasData() override { return Kept() != nullptr; }
        int32_t GetData(TValue*) override { return kStatusRefused; }
    } clipboard;
    CTextBlockList* blocks = first->TextBlocks();
    TTextSelection apple;
    apple.range.start = blocks->NewTPAt(4, 0);
    apple.range.end = blocks->NewTPAt(9, 0);
    TempRef<CTextSelList> selection;
    selection.Attach(new CTextSelList(first, nullptr, nullptr, 0, nullptr, &apple, 0));
    EXPECT_EQ(selection->DoCopy(nullptr, nullptr, 0), 0);
    ASSERT_TRUE(CObject::IsA(clipboard.Kept(), kCDocuScrapClassTag));
    CDocument* scrap = static_cast<CDocuScrap*>(clipboard.Kept())->RealScrap();
    ASSERT_TRUE(CObject::IsA(scrap, kCMivoScrapDocuClassTag));
    const std::vector<TToken> piece = static_cast<CMivoScrapDocu*>(scrap)->ScrapPiece();
    ASSERT_EQ(piece.size(), 1u);
    auto* copy = dynamic_cast<CWordContents*>(piece[0].Object());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, first);
    EXPECT_EQ(Chars(copy), u"apple");
    EXPECT_EQ(Chars(first), u"red apple, green pear") << "the source stays as it was";
    clipboard.SetScrap(nullptr);
}

// The open search dialog's "Search in" pop-up: what it offers and which entry the user chose.
struct TScopePopUp {
    CObject* window = nullptr;
    std::vector<std::u16string> names;
    int32_t chosen = 0;
};
TScopePopUp* sPopUp = nullptr;

class TPopUpWindows final : public ITemplateWindows {
public:
    CObject* FindWindow(uint32_t templateId) override {
        return templateId == kSearchDialog && sPopUp ? sPopUp->window : nullptr;
    }
    void SelectWindow(CObject*) override {}
    CObject* CreateWindow(uint32_t, CObject*) override { return nullptr; }
    void ShowWindow(CObject*) override {}
    void CloseWindow(CObject*) override {}
};

void ReadPopUp(CObject*, TRecord*, int32_t* scope) {
    *scope = sPopUp->chosen;
}
void ShowPopUpScopes(CObject*, const std::vector<std::u16string>* names, int32_t current) {
    sPopUp->names = *names;
    sPopUp->chosen = current;
}
const TSearchDialogFace kPopUpFace{&ReadPopUp, nullptr, nullptr, &ShowPopUpScopes};

class SearchDialogScopesTest : public SearchDocumentTest {
protected:
    void SetUp() override {
        SearchDocumentTest::SetUp();
        popUp.window = new CObject(nullptr);
        sPopUp = &popUp;
        windowsBefore = SetTemplateWindows(&windows);
        faceBefore = SetSearchDialogFace(face);
    }
    void TearDown() override {
        SetSearchDialogFace(faceBefore);
        SetTemplateWindows(windowsBefore);
        sPopUp = nullptr;
        popUp.window->Release();
        SearchDocumentTest::TearDown();
    }
    // The entry of the pop-up that names the scope, from 1 (0: not offered).
    int32_t EntryOf(uint32_t kind) {
        const std::vector<CTraversal::TScope> offered = saR->Scopes();
        for (size_t i = 0; i < offered.size(); ++i)
            if (offered[i].kind == kind) return static_cast<int32_t>(i) + 1;
        return 0;
    }

    // The dialog's face the test has installed.
    const TSearchDialogFace* face = &kPopUpFace;
    TScopePopUp popUp;
    TPopUpWindows windows;
    ITemplateWindows* windowsBefore = nullptr;
    const TSearchDialogFace* faceBefore = nullptr;
};

// The scopes offered change with the selection: the pop-up follows them, and its choice is
// taken as the scope it named, never as a place in a list that has changed since.
TEST_F(SearchDialogScopesTest, ThePopUpsChoiceKeepsItsScopeWhileTheOfferedScopesChange) {
    SelectStartOf(first);
    saR->BindDialog();
    ASSERT_GE(popUp.chosen, 1);
    EXPECT_EQ(saR->ScopeKind(), kScopeComponent) << "the caret's text";
    const std::u16string text = popUp.names[static_cast<size_t>(popUp.chosen - 1)];
    // Characters selected: the selection is offered first, before the text.
    TempRef<CTextPieceSelection> selection(new CTextPieceSelection(Piece(first, 4, 16)));
    gDocuSelTargeteer.SetTargetPiece(selection.Get(), nullptr);
    saR->BindDialog();
    EXPECT_EQ(saR->ScopeKind(), kScopeComponent) << "the unchanged choice is no new scope";
    ASSERT_EQ(EntryOf(kScopeSelection), 1);
    ASSERT_GE(popUp.chosen, 1);
    EXPECT_EQ(popUp.names[static_cast<size_t>(popUp.chosen - 1)], text) << "refilled";
    EXPECT_EQ(popUp.names.size(), saR->Scopes().size());
    // The user picks the document, then the selection goes back to a caret: the document stays.
    popUp.chosen = EntryOf(kScopeDocument);
    saR->BindDialog();
    EXPECT_EQ(saR->ScopeKind(), kScopeDocument);
    SelectStartOf(first);
    saR->BindDialog();
    EXPECT_EQ(saR->ScopeKind(), kScopeDocument);
    EXPECT_EQ(popUp.chosen, EntryOf(kScopeDocument));
}

// The format window answered OK with bold ticked (the window itself is the window layer's).
int32_t AskBold(const TSearchDialogAsk& ask) {
    TValue on(kTypeBoolean, uintptr_t{1});
    ask.record->SetElement(kFormatFieldBold, &on, true);
    return kFormatDialogOK;
}

// The Find and Replace window as the user has it, on the headless back end: opened from its
// template beside the document, its fields typed into and its buttons pressed, their messages
// run on the program's user thread.
class SearchDialogWindowTest : public SearchDocumentTest {
protected:
    void SetUp() override {
        SearchDocumentTest::SetUp();
        app->SetLoom(loom);
        app->MakeDispatchers();
        app->MsgDispatcher()->Start();
        templates = std::make_unique<TProgramTemplates>();
        desktop = new CDesktop;
        desktop->SetSizeDirect(TPoint(IntToFixed(1600), IntToFixed(1200)));
        winDesktop = new Sorvex::Win::XWinDesktop;
        InstallTemplateWindows();
        faceBefore = SetSearchDialogFace(nullptr);
        openerBefore = SetWindowOpener(kSearchDialog, nullptr);
        InstallSearchDialog();
        askBefore = SetSearchDialogAsker(&AskBold);
        // The program's own search object is the dialog's.
        saR->Release();
        saR = app->SaR();
        saR->AddRef();
        SelectStartOf(first);
        window = OpenSearchDialog();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(FindTemplateWindow(kSearchDialog), window);
    }
    void TearDown() override {
        if (document) desktop->RemoveSubView(document, kRemoveForDisposal);
        if (documentHost) DestroyWindow(documentHost);
        if (documentHost) UnregisterClassW(kDocumentClass, nullptr);
        if (CObject* open = FindTemplateWindow(kSearchDialog))
            static_cast<CWindow*>(open)->CloseWindow(0);
        SettleDispatcher(app->MsgDispatcher(), loom->MainThread(), loom);
        RemoveTemplateWindows();
        SetSearchDialogAsker(askBefore);
        SetSearchDialogFace(faceBefore);
        SetWindowOpener(kSearchDialog, openerBefore);
        delete winDesktop;
        desktop->Release();
        templates.reset();
        SearchDocumentTest::TearDown();
    }
    CEditText* Field(uint32_t tag) {
        CView* view = window->FindSubViewWithTag(tag, nullptr, 0);
        return CObject::IsA(view, kCEditTextClassTag) ? static_cast<CEditText*>(view) : nullptr;
    }
    std::u16string FieldText(uint32_t tag) {
        CEditText* field = Field(tag);
        return field ? field->Text().ToUTF16() : u"(no field)";
    }
    // The user's typing over what the field holds.
    void TypeInto(uint32_t tag, const std::u16string& text) {
        CEditText* field = Field(tag);
        ASSERT_NE(field, nullptr);
        field->MakeTarget();
        field->SelectRange(0, field->Text().Len());
        const CStr typed(text.c_str());
        field->ReplaceSelected(&typed);
    }
    std::u16string Description(uint32_t tag) {
        CView* view = window->FindSubViewWithTag(tag, nullptr, 0);
        if (!CObject::IsA(view, kCStaticTextClassTag)) return u"(no label)";
        return static_cast<CStaticText*>(view)->Text().ToUTF16();
    }
    CPushButton* Button(const char* title) {
        for (int32_t i = 1; i <= window->SubViewCount(); ++i)
            if (CView* view = window->Index2SubView(i); CObject::IsA(view, kCPushButtonClassTag))
                if (auto* button = static_cast<CPushButton*>(view);
                    button->Title().ToUTF8() == title)
                    return button;
        return nullptr;
    }
    // Whether the button's host control is shown as one that can be pressed.
    bool Shown(const char* title) {
        CPushButton* button = Button(title);
        if (!button) return false;
        TempRef<Sorvex::Win::IWinWindowAccess> access(static_cast<Sorvex::Win::IWinWindowAccess*>(
            button->AcquireInterface(IID_IWinWindowAccess)));
        return access && access->WinWindow() && IsWindowEnabled(access->WinWindow());
    }
    // A click on the button; what it sends runs before this returns.
    void Press(const char* title) {
        CPushButton* button = Button(title);
        ASSERT_NE(button, nullptr) << title;
        button->Click(false);
        ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), loom->MainThread(), loom)) << title;
    }
    // The host control of a view of the window, or null.
    static HWND HostOf(CView* view) {
        TempRef<Sorvex::Win::IWinWindowAccess> access(static_cast<Sorvex::Win::IWinWindowAccess*>(
            view ? view->AcquireInterface(IID_IWinWindowAccess) : nullptr));
        return access ? access->WinWindow() : nullptr;
    }
    // A document's window in front of the Find and Replace window, as the user has it beside
    // the documents; the window's host shown (headless it is not until asked, and the dialog
    // keys pass over hidden controls).
    void PutDocumentInFront() {
        WNDCLASSEXW kind;
        kind.lpfnWndProc = &DefWindowProcW;
        kind.lpszClassName = kDocumentClass;
        RegisterClassExW(&kind);
        documentHost = CreateWindowExW(0, kDocumentClass, u"", kWSPopup, 0, 0, 50, 50, nullptr,
                                       nullptr, nullptr, nullptr);
        document = new CWindow(nullptr, 80);
        document->SetWinWindow(documentHost);
        desktop->AddSubView(document, nullptr, 0);
        document->Release();
        ASSERT_EQ(desktop->FrontWindow(), document);
        ShowWindow(GetAncestor(HostOf(Field(kPropSaRSearchText)), kGARoot), kSWShowNA);
    }
    // The key typed where the keyboard is, through the program's handling of events; what it
    // sends runs before this returns.
    void TypeKey(uint8_t key) {
        HWND at = GetFocus();
        ASSERT_NE(at, nullptr);
        TEventData typed{};
        typed.hwnd = at;
        typed.message = kWMKeyDown;
        typed.wParam = key;
        app->Dispatcher()->Dispatch(&typed);
        ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), loom->MainThread(), loom));
    }

    std::unique_ptr<TProgramTemplates> templates;
    CDesktop* desktop = nullptr;
    Sorvex::Win::XWinDesktop* winDesktop = nullptr;
    const TSearchDialogFace* faceBefore = nullptr;
    TWindowOpener openerBefore = nullptr;
    TAskWithRecord askBefore = nullptr;
    CWindow* window = nullptr;
    static constexpr const char16_t* kDocumentClass = u"VorlanoSearchDocumentWindow";
    CWindow* document = nullptr; // held by the desktop
    HWND documentHost = nullptr;
};

// The window's labels ("Find:", "Search in:", the format descriptions) are drawn by the labels
// themselves: each one draws and has its own place in the window's host, beside the host
// controls of the fields and buttons.
TEST_F(SearchDialogWindowTest, TheLabelsOfTheModelessWindowDrawThemselvesInItsHost) {
    TempRef<Sorvex::Win::IWinWindowAccess> access(static_cast<Sorvex::Win::IWinWindowAccess*>(
        window->AcquireInterface(IID_IWinWindowAccess)));
    ASSERT_TRUE(access);
    HWND host = access->WinWindow();
    ASSERT_NE(host, nullptr);
    int32_t labels = 0;
    for (int32_t i = 1; i <= window->SubViewCount(); ++i) {
        CView* view = window->Index2SubView(i);
        if (!CObject::IsA(view, kCStaticTextClassTag)) continue;
        ++labels;
        const std::string text = static_cast<CStaticText*>(view)->Text().ToUTF8();
        EXPECT_TRUE(view->IsDrawing()) << text;
        TempRef<Sorvex::Win::IWinWindowAccess> drawn(static_cast<Sorvex::Win::IWinWindowAccess*>(
            view->AcquireInterface(IID_IWinWindowAccess)));
        ASSERT_TRUE(drawn) << text;
        EXPECT_TRUE(IsChild(host, drawn->WinWindow())) << text;
    }
    // Find:, Replace with:, Search in: and the two descriptions.
    EXPECT_EQ(labels, 5);
    // No host label of the window's own stands in for them.
    for (HWND c = GetWindow(host, kGWChild); c; c = GetWindow(c, kGWHwndNext)) {
        char16_t name[32] = {};
        GetClassNameW(c, name, 32);
        EXPECT_NE(std::u16string(name), u"Static");
    }
}

// Find Next, Replace and Replace All take what the fields hold when they are pressed.
TEST_F(SearchDialogWindowTest, TheButtonsActOnTheDocumentWithWhatTheFieldsHold) {
    EXPECT_EQ(FieldText(kPropSaRSearchText), u"");
    // What the field holds decides whether the buttons can act.
    TypeInto(kPropSaRSearchText, u"pear");
    EXPECT_TRUE(Shown("Find Next"));
    EXPECT_FALSE(Shown("No Formats")) << "no formats to drop";
    TypeInto(kPropSaRSearchText, u"");
    EXPECT_FALSE(Shown("Find Next")) << "nothing to find";
    EXPECT_FALSE(Shown("Replace All"));
    TypeInto(kPropSaRSearchText, u"pear");
    EXPECT_TRUE(Shown("Find Next"));
    Press("Find Next");
    EXPECT_EQ(Match(), (std::pair<CObject*, std::u16string>{first, u"pear"}));
    TypeInto(kPropSaRReplaceText, u"plum");
    Press("Replace");
    EXPECT_EQ(Chars(first), u"red apple, green plum");
    EXPECT_EQ(Chars(second), u"green apple, red pear") << "only the selection's text";

    // Replace All asks first (the caution is answered here) and changes every match.
    TypeInto(kPropSaRSearchText, u"e");
    TypeInto(kPropSaRReplaceText, u"E");
    Press("Replace All");
    EXPECT_EQ(Chars(first), u"rEd applE, grEEn plum");
    EXPECT_EQ(Chars(second), u"green apple, red pear");
    // The fields keep what was typed, and the search object took it.
    EXPECT_EQ(FieldText(kPropSaRSearchText), u"e");
    EXPECT_EQ(FieldText(kPropSaRReplaceText), u"E");
    EXPECT_EQ(saR->SearchText().ToUTF16(), u"e");
    EXPECT_EQ(saR->ReplaceText().ToUTF16(), u"E");
}

// The search object's changes show in the window: a text set elsewhere (Find Selection) in its
// field, an option in its check box, the formats in the descriptions below the fields; No
// Formats clears both descriptions.
TEST_F(SearchDialogWindowTest, TheWindowShowsTheSearchObjectsTextsOptionsAndFormats) {
    // A press binds the window to the search object, which shows its changes there from then on.
    saR->BindDialog();
    saR->SetSearchText(CStr(u"apple"));
    EXPECT_EQ(FieldText(kPropSaRSearchText), u"apple");
    EXPECT_EQ(Description(kPropSaRSearchFormatsText), u"");
    EXPECT_EQ(Description(kPropSaRReplaceFormatsText), u"");
    TRecord* bold = nullptr;
    const TOnOffStyleBits bits{kStyleBold, 0};
    const TValue value(kTypeOnOffStyleBits, &bits, sizeof bits, false);
    CTextStyles::SetSaRProp(&bold, kCharPropStyleBits, &value);
    saR->SetSearchFormats(bold);
    TValue on(kTypeBoolean, uintptr_t{1});
    saR->SetProperty(kPropSaRMatchCase, &on, nullptr);
    CView* box = window->FindSubViewWithTag(kPropSaRMatchCase, nullptr, 0);
    ASSERT_TRUE(CObject::IsA(box, kCCheckBoxClassTag));
    EXPECT_EQ(static_cast<CCheckBox*>(box)->State(), kButtonOn);
    const std::u16string described = Description(kPropSaRSearchFormatsText);
    EXPECT_FALSE(described.empty());
    EXPECT_EQ(described, CSaR::DescribeFormats(bold).ToUTF16());
    EXPECT_EQ(Description(kPropSaRReplaceFormatsText), u"");
    Press("No Formats");
    EXPECT_EQ(saR->SearchFormats(), nullptr);
    EXPECT_EQ(Description(kPropSaRSearchFormatsText), u"");
    EXPECT_EQ(FieldText(kPropSaRSearchText), u"apple") << "the typed text stays";
}

// A format chosen for the search is something to find: Find Next can act at once, with the
// Find field empty, and No Formats can drop it.
TEST_F(SearchDialogWindowTest, AFormatChosenWithOKSetsUpTheButtonsAtOnce) {
    // The buttons shown greyed by the field's own change, whatever the window showed when it
    // opened: only the format then makes them usable.
    TypeInto(kPropSaRSearchText, u"pear");
    TypeInto(kPropSaRSearchText, u"");
    ASSERT_FALSE(Shown("Find Next")) << "nothing to find";
    ASSERT_FALSE(Shown("Replace All"));
    ASSERT_FALSE(Shown("No Formats"));
    Press("Format\u2026");
    ASSERT_NE(saR->SearchFormats(), nullptr);
    EXPECT_TRUE(Shown("Find Next"));
    EXPECT_TRUE(Shown("Replace All"));
    EXPECT_TRUE(Shown("No Formats"));
    Press("No Formats");
    EXPECT_EQ(saR->SearchFormats(), nullptr);
    EXPECT_FALSE(Shown("Find Next"));
    EXPECT_FALSE(Shown("No Formats"));
}

// Tab and Shift+Tab move between the window's fields, as in a modal dialog, though the
// document's window stays the front one: the keyboard's window has the dialog keys.
TEST_F(SearchDialogWindowTest, TabMovesFromTheFindFieldToTheReplaceFieldAndBack) {
    HWND find = HostOf(Field(kPropSaRSearchText));
    HWND replace = HostOf(Field(kPropSaRReplaceText));
    ASSERT_TRUE(find && replace);
    ASSERT_NE(gDesktopHooks, nullptr);
    PutDocumentInFront();
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back);
        HWND from = back ? replace : find;
        SetFocus(from);
        HWND keyed = gDesktopHooks->FrontDialogWindow();
        ASSERT_NE(keyed, nullptr) << "the window takes its dialog keys";
        EXPECT_TRUE(IsChild(keyed, from));
        MSG tab{};
        tab.hwnd = from;
        tab.message = kWMKeyDown;
        tab.wParam = kVKTab;
        SetHostModifierKeys(back ? kModifierShift : 0);
        EXPECT_TRUE(IsDialogMessageW(keyed, &tab));
        SetHostModifierKeys(0);
        EXPECT_EQ(GetFocus(), back ? find : replace);
    }
}

// Return presses the button that has the keyboard, else Find Next (the default button) when it
// can act: never a button shown switched off, which the user cannot press either.
TEST_F(SearchDialogWindowTest, ReturnPressesTheButtonThatHasTheKeyboardElseFindNextWhenItIsOn) {
    PutDocumentInFront();
    TypeInto(kPropSaRSearchText, u"pear");
    TypeInto(kPropSaRReplaceText, u"plum");
    ASSERT_TRUE(Shown("Find Next"));
    // Find Next shown switched off while its command could act, as the window leaves its
    // buttons while the search object is at work.
    HWND findNext = HostOf(Button("Find Next"));
    ASSERT_NE(findNext, nullptr);
    EnableWindow(findNext, 0);
    SetFocus(HostOf(Field(kPropSaRSearchText)));
    TypeKey(kVKReturn);
    EXPECT_EQ(Match().first, nullptr) << "nothing pressed";
    EnableWindow(findNext, 1);
    TypeKey(kVKReturn);
    EXPECT_EQ(Match(), (std::pair<CObject*, std::u16string>{first, u"pear"})) << "Find Next";
    // Tab from the field to Replace, and Return on it replaces the match, as a click on it does;
    // Find Next would go on to the other text's match.
    ASSERT_TRUE(Shown("Replace"));
    HWND replace = HostOf(Button("Replace"));
    for (int tabs = 0; tabs < 16 && GetFocus() != replace; ++tabs)
        TypeKey(kVKTab);
    ASSERT_EQ(GetFocus(), replace);
    TypeKey(kVKReturn);
    EXPECT_EQ(Chars(first), u"red apple, green plum");
    EXPECT_EQ(Chars(second), u"green apple, red pear");
}

// After Return in the Find field the keyboard stays in it for the next search: what the user
// types then goes into the field, never to the control whose selection lies beneath the
// field's (in the program "Search in", which took the window's keyboard as the window opened).
TEST_F(SearchDialogWindowTest, ReturnInTheFindFieldLeavesTheKeyboardThere) {
    PutDocumentInFront();
    CContextTarget* target = window->ContextTarget();
    ASSERT_NE(target, nullptr);
    CEditText* find = Field(kPropSaRSearchText);
    // The field's selection above a lasting one of another control (here the Replace field's),
    // as the window opened in front has it above the one "Search in" took first.
    target->RemoveSelection(nullptr, 0);
    CEditText* replace = Field(kPropSaRReplaceText);
    ASSERT_TRUE(replace->MakeTarget());
    CSelection* beneath = target->TopSelection();
    ASSERT_EQ(beneath, replace->Selection());
    beneath->SetSelFlags(kSelTemporary, false);
    const CStr pear(u"pear");
    find->SetText(&pear);
    find->MakeTarget();
    ASSERT_EQ(target->TopSelection(), find->Selection());
    ASSERT_EQ(find->Selection()->Pushed(), beneath);
    SetFocus(HostOf(find));
    // Return again searches again from the field (the text's one match, found anew).
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TypeKey(kVKReturn);
        EXPECT_EQ(Match(), (std::pair<CObject*, std::u16string>{first, u"pear"}));
        EXPECT_EQ(target->TopSelection(), find->Selection()) << "the field keeps the keyboard";
        EXPECT_EQ(GetFocus(), HostOf(find));
    }
}

// After a window over Find and Replace (Format…'s) or another window in front of it, the
// keyboard goes back to the control that had it, where the user goes on typing: it went to the
// window's first control, "Search in", whose choice the next letters typed changed.
TEST_F(SearchDialogWindowTest, TheKeyboardGoesBackToItsControlAfterAWindowOverTheDialog) {
    PutDocumentInFront();
    HWND scopes = HostOf(window->FindSubViewWithTag(kModalChoicePopupTag, nullptr, 0));
    ASSERT_NE(scopes, nullptr);
    HWND host = GetAncestor(HostOf(Field(kPropSaRSearchText)), kGARoot);
    ShowWindow(documentHost, kSWShow);
    for (const uint32_t tag : {kPropSaRSearchText, kPropSaRReplaceText}) {
        SCOPED_TRACE(tag);
        SetActiveWindow(host);
        ASSERT_EQ(GetActiveWindow(), host);
        HWND field = HostOf(Field(tag));
        SetFocus(field);
        ASSERT_EQ(GetFocus(), field);
        // A modal window over the dialog, which it disables while the window waits.
        TempRef<CWindow> over(PoseModalWindow(kFindFormatDialog, nullptr));
        ASSERT_TRUE(over);
        ShowModal(over.Get());
        ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), loom->MainThread(), loom));
        EXPECT_EQ(GetActiveWindow(), host);
        EXPECT_EQ(GetFocus(), field) << "after the window over it";
        EXPECT_NE(GetFocus(), scopes);
        // Another window in front, then the dialog again.
        SetActiveWindow(documentHost);
        ASSERT_EQ(GetActiveWindow(), documentHost);
        SetActiveWindow(host);
        EXPECT_EQ(GetFocus(), field) << "after another window in front";
    }
}

// Escape closes the window as its close box does: in a field, which takes it itself, and on a
// button, where the window's dialog keys take it (its Close button, the template's cancelling
// one, has no Cancel button's id in a modeless window).
TEST_F(SearchDialogWindowTest, EscapeClosesTheWindowAsItsCloseBoxDoes) {
    PutDocumentInFront();
    enum class TWay { kCloseBox, kEscapeInTheField, kEscapeOnAButton };
    for (const TWay way : {TWay::kCloseBox, TWay::kEscapeInTheField, TWay::kEscapeOnAButton}) {
        SCOPED_TRACE(static_cast<int>(way));
        TypeInto(kPropSaRSearchText, u"pear");
        HWND find = HostOf(Field(kPropSaRSearchText));
        ASSERT_NE(find, nullptr);
        if (way == TWay::kCloseBox) {
            SendMessageW(GetAncestor(find, kGARoot), kWMSysCommand, kSCClose, 0);
            ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), loom->MainThread(), loom));
        } else if (way == TWay::kEscapeInTheField) {
            SetFocus(find);
            TypeKey(kVKEscape);
        } else {
            // Straight to the window's dialog keys, not through TypeKey: through the program's
            // handling the Find field, still the window's target, takes Escape first, and the
            // dialog keys' own Escape would go untried.
            HWND button = HostOf(Button("Find Next"));
            SetFocus(button);
            HWND keyed = gDesktopHooks->FrontDialogWindow();
            ASSERT_TRUE(keyed && IsChild(keyed, button));
            MSG escape{};
            escape.hwnd = button;
            escape.message = kWMKeyDown;
            escape.wParam = kVKEscape;
            EXPECT_TRUE(IsDialogMessageW(keyed, &escape));
            ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), loom->MainThread(), loom));
        }
        EXPECT_EQ(FindTemplateWindow(kSearchDialog), nullptr) << "closed";
        EXPECT_EQ(saR->SearchText().ToUTF16(), u"pear") << "the search keeps the text typed";
        window = OpenSearchDialog();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), loom->MainThread(), loom));
        ShowWindow(GetAncestor(HostOf(Field(kPropSaRSearchText)), kGARoot), kSWShowNA);
    }
}

// Escape closes only a window beside the documents that has a Close button of its own, as Find
// and Replace does: a palette (the formula palette, no Close button) stays open. The palette
// with a Close button put into it closes.
TEST_F(SearchDialogWindowTest, EscapeLeavesAPaletteWithoutACloseButtonOpen) {
    ITemplateWindows* windows = TemplateWindows();
    ASSERT_NE(windows, nullptr);
    for (const bool closeButton : {false, true}) {
        SCOPED_TRACE(closeButton);
        TempRef<CObject> made(windows->CreateWindow(kFormulaPaletteTemplate, nullptr));
        ASSERT_TRUE(CObject::IsA(made.Get(), kCWindowClassTag));
        auto* palette = static_cast<CWindow*>(made.Get());
        if (closeButton) {
            const TRect frame{IntToFixed(10), IntToFixed(10), IntToFixed(90), IntToFixed(34)};
            const CStr title(u"Close");
            TempRef<CPushButton> close(
                new CPushButton(nullptr, palette, &frame, 0, nullptr, 0, &title, 0, 0, 0));
            close->SetAnswer(kModalCancelAnswer);
        }
        windows->ShowWindow(palette);
        ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), loom->MainThread(), loom));
        HWND host = HostOf(palette);
        ASSERT_NE(host, nullptr);
        // Escape on a control that is no Cancel button: the cancel command from no control.
        SendMessageW(host, kWMCommand, kIdCancel, 0);
        ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), loom->MainThread(), loom));
        EXPECT_EQ(FindTemplateWindow(kFormulaPaletteTemplate) != nullptr, !closeButton);
        if (CObject* open = FindTemplateWindow(kFormulaPaletteTemplate))
            static_cast<CWindow*>(open)->CloseWindow(0);
        ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), loom->MainThread(), loom));
    }
}

// The window closed and opened again shows what its buttons can do from the start, also when
// it opens with the texts of the last search in its fields.
TEST_F(SearchDialogWindowTest, TheWindowOpenedAgainSetsUpItsButtons) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const bool typed = round == 2;
        EXPECT_EQ(FieldText(kPropSaRSearchText), typed ? u"pear" : u"");
        EXPECT_EQ(Shown("Find Next"), typed) << "something to find";
        EXPECT_EQ(Shown("Replace All"), typed);
        EXPECT_FALSE(Shown("No Formats")) << "no formats to drop";
        EXPECT_TRUE(Shown("Format\u2026"));
        if (round == 1) TypeInto(kPropSaRSearchText, u"pear");
        if (round == 1) Press("Find Next");
        window->CloseWindow(0);
        ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), loom->MainThread(), loom));
        ASSERT_EQ(FindTemplateWindow(kSearchDialog), nullptr);
        window = OpenSearchDialog();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), loom->MainThread(), loom));
    }
}

// A walk gives the other program threads their turn between two steps; what one of them asks
// the search object then (the main thread's check of a button, which binds the dialog) must
// not change the texts the walk goes on with.
CSaR* sWalked = nullptr;
// The user typed into the fields while the walk was under way.
void ReadTyped(CObject*, TRecord* record, int32_t*) {
    const bool walking = sWalked && sWalked->Walking();
    PutRecordField(record, kPropSaRSearchText, walking ? u"pear" : u"red");
    PutRecordField(record, kPropSaRReplaceText, walking ? u"typed meanwhile" : u"blue");
}
const TSearchDialogFace kWalkFace{&ReadTyped, nullptr, nullptr, nullptr};

class SearchDialogWalkTest : public SearchDialogScopesTest {
protected:
    SearchDialogWalkTest() { face = &kWalkFace; }
    void SetUp() override {
        SearchDialogScopesTest::SetUp();
        sWalked = saR;
    }
    void TearDown() override {
        sWalked = nullptr;
        SearchDialogScopesTest::TearDown();
    }
};

TEST_F(SearchDialogWalkTest, ABindOfTheDialogInTheMiddleOfAWalkLeavesItsTexts) {
    SelectStartOf(first);
    ASSERT_TRUE(saR->ChooseScope(kScopeDocument));
    saR->BindDialog();
    ASSERT_EQ(saR->SearchText().ToUTF16(), u"red");
    // The main thread waits for its turn (above the normal threads, as it does), which comes
    // once the walk's slice is over: at the walk's first yield, after the first text's match.
    // The checker, new, comes first among the waiters once it waits; other threads of the
    // program may come to the permission too, and one of them first, so the test waits for the
    // checker itself (a count of waiters rose for another thread while the checker, started
    // late on a loaded machine, was not yet there: the yield went to the other one and the
    // walk's new slice outlasted the walk).
    std::vector<bool> bindsInWalk;
    auto* checker = new CTestThread(loom, 1, [&bindsInWalk](CTestThread*) {
        bindsInWalk.push_back(sWalked->Walking());
        sWalked->BindDialog();
    });
    while (!loom->WaitsForRunPermission(checker))
        std::this_thread::yield();
    loom->EndTimeSlice();
    const int32_t replaced = saR->ReplaceAll();
    while (checker->Pending())
        loom->MainThread()->Wait(checker, kWaitUninterruptible);
    checker->Release();
    EXPECT_EQ(bindsInWalk, std::vector<bool>{true}) << "bound while the walk was under way";
    EXPECT_FALSE(saR->Walking());
    EXPECT_EQ(replaced, 2);
    EXPECT_EQ(Chars(first), u"blue apple, green pear");
    EXPECT_EQ(Chars(second), u"green apple, blue pear") << "replaced as the walk set out";
    EXPECT_EQ(saR->SearchText().ToUTF16(), u"red") << "the fields were not taken";
    EXPECT_EQ(saR->ReplaceText().ToUTF16(), u"blue");
}

} // namespace search_document_test
