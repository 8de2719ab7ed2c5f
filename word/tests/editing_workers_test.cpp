// Editing workers: transposing two characters, deleting whole words with a space, paragraph
// styles applied to whole paragraphs, and the names of text markers.
#include "core/dictionaries/dictionary.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/tests/kernel_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_selection.h"
#include "text/engine/tp_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_service.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/calculated_text.h"
#include "word/testing/fake_calculator.h"
#include "word/testing/styled_text_place.h"
#include "word/word_formula_edit_interface.h"
#include "word/word_style_properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

class EditingWorkersTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = text->TextBlocks();
    }
    void TearDown() override {
        delete place;
        // A laid-out footnote queues work: no reflow thread outlives the test.
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    void Type(const std::u16string& chars) {
        const TTextRange body = text->BodyRange();
        text->ReplaceText(&body, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
    }
    // A footnote anchored at each position in turn, each with an empty anchor.
    void AddFootnotes(std::initializer_list<int32_t> positions) {
        for (int32_t p : positions) {
            const TTextRange anchor{blocks->NewTPAt(p, 0), blocks->NewTPAt(p, 0), 0};
            TTextElemRecord element;
            EXPECT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u) << p;
            blocks->FreeTP(anchor.start);
            blocks->FreeTP(anchor.end);
        }
    }
    std::u16string Body() {
        const std::u16string all = blocks->Text();
        return all.substr(0, static_cast<size_t>(blocks->PosOfTP(text->BodyRange().end)));
    }
    int32_t Transpose(int32_t from, int32_t to) {
        TSimpleTextSelection r;
        r.start = blocks->NewTPAt(from, 0);
        r.end = blocks->NewTPAt(to, 0);
        const int32_t answer = text->TransposeCharacters(&r, false);
        blocks->FreeTP(r.start);
        blocks->FreeTP(r.end);
        return answer;
    }
    int32_t Delete(int32_t from, int32_t to, bool keepWords) {
        const TTextRange r{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        const int32_t answer = text->DeleteText(&r, keepWords, false, true);
        blocks->FreeTP(r.start);
        blocks->FreeTP(r.end);
        return answer;
    }
    int32_t ParaStyleAt(int32_t position) {
        const int32_t at = blocks->NewTPAt(position, 0);
        TFoundRun found;
        place->Runs()->FindRun(at, &found);
        blocks->FreeTP(at);
        CParaStyle* style = place->Runs()->ParaStyleAt(found.run);
        return style ? style->Index() : 0;
    }
    int32_t CharStyleAt(int32_t position) {
        const int32_t at = blocks->NewTPAt(position, 0);
        TFoundRun found;
        place->Runs()->FindRun(at, &found);
        blocks->FreeTP(at);
        CCharStyle* style = place->Runs()->RunCharStyle(found.run);
        return style ? style->Index() : 0;
    }

    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
};

// The text's preflight leaves out the footnotes for a range in the note area: at every range of
// a text of footnotes (and a marker that refuses a partial edit) it answers what asking every
// list gives.
TEST_F(EditingWorkersTest, APastePreflightOverAnyRangeAnswersAsEveryListAsked) {
    Type(u"one two three\r");
    AddFootnotes({3, 8});
    // And one at the body's very end, the last place a reference stands.
    AddFootnotes({blocks->PosOfTP(text->BodyRange().end)});
    CTextMarkersList* markers = text->TextMarkers(true);
    TTextElemRecord marker;
    marker.head.range.start = blocks->NewTPAt(1, 0);
    marker.head.range.end = blocks->NewTPAt(12, 0);
    marker.head.flags = kElemRefusePartial;
    ASSERT_NE(markers->CreateTextElem(&marker), 0u);
    markers->PrepareForPassiveStorage(&marker);
    const int32_t length = blocks->TextLength();
    const int32_t bodyEnd = blocks->PosOfTP(text->BodyRange().end);
    ASSERT_LT(bodyEnd + 4, length) << "the notes behind the body";
    int32_t inNotes = 0, wholeNotes = 0;
    for (int32_t from = 0; from <= length; ++from)
        for (int32_t to = from; to <= length; ++to) {
            SCOPED_TRACE(testing::Message() << from << ", " << to);
            const TTextRange r{blocks->NewTPAt(from, kTPTemporary),
                               blocks->NewTPAt(to, kTPTemporary), 0};
            int32_t expected = kPreflightAllowed;
            for (int32_t kind = 0; kind < kElementListKinds; ++kind) {
                ITextElementList* list = text->ElementList(kind, false);
                if (!list) continue;
                const int32_t answer = list->PastePreflight(&r, nullptr);
                if (!(answer & kPreflightAllowed)) {
                    expected = answer;
                    break;
                }
                expected |= answer;
            }
            EXPECT_EQ(text->PastePreflight(&r), expected);
            if (text->InNoteAreaOnly(r)) ++inNotes;
            if (expected & kPreflightRemoveInside) {
                TTextElemRecord note;
                if (text->Footnotes(false)->FindFirstTextElem(r, &note)) ++wholeNotes;
            }
            blocks->FreeTP(r.start);
            blocks->FreeTP(r.end);
        }
    EXPECT_GT(inNotes, 0);
    EXPECT_GT(wholeNotes, 0) << "ranges over a reference ask the footnotes";
}

TEST_F(EditingWorkersTest, TransposingSwapsTwoLettersAndRefusesOthers) {
    Type(u"ab\rcc");
    EXPECT_EQ(Transpose(0, 2), 0);
    EXPECT_EQ(Body().substr(0, 2), u"ba");
    const struct {
        int32_t from, to, answer;
    } cases[] = {
        {1, 3, kStatusNothingToSwap}, // a letter and a paragraph mark
        {3, 5, kStatusNothingToSwap}, // two equal letters
        {0, 1, kStatusBadParameter},  // one character
        {0, 3, kStatusBadParameter},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Transpose(c.from, c.to), c.answer) << c.from << ".." << c.to;
        EXPECT_EQ(Body(), u"ba\rcc");
    }
}

TEST_F(EditingWorkersTest, DeletingWholeWordsTakesTheSpaceBeforeThem) {
    Type(u"one two three");
    EXPECT_EQ(Delete(4, 7, false), 0);
    EXPECT_EQ(Body(), u"one three");
    EXPECT_EQ(Delete(4, 9, true), 0);
    EXPECT_EQ(Body(), u"one ");
    // Part of a word goes alone.
    Type(u"alpha beta");
    EXPECT_EQ(Delete(7, 9, false), 0);
    EXPECT_EQ(Body(), u"alpha ba");
}

TEST_F(EditingWorkersTest, AParagraphStyleRestylesTheWholeMiddleParagraphOnly) {
    // first 0-4, second 6-11, third 13-17; in the middle an emphasis at 7 and 8, then the
    // body's own character style again.
    for (bool throughRangeValue : {false, true}) {
        SCOPED_TRACE(throughRangeValue);
        TStyledTextPlace fresh;
        CWordContents* t = fresh.Text();
        const TTextRange body = t->BodyRange();
        const std::u16string chars = u"first\rsecond\rthird";
        t->ReplaceText(&body, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        const int32_t headText = fresh.AddStyle(kCCharStyleClassTag, u"Head Text", 0);
        const int32_t head = fresh.AddStyle(kCParaStyleClassTag, u"Head", headText);
        fresh.AddRun(7, fresh.emphasis);
        fresh.AddRun(9, fresh.bodyText);
        CTextBlockList* b = t->TextBlocks();
        auto styleAt = [&](int32_t position, bool paragraph) {
            const int32_t at = b->NewTPAt(position, 0);
            TFoundRun found;
            fresh.Runs()->FindRun(at, &found);
            b->FreeTP(at);
            CStyle* style = paragraph ? static_cast<CStyle*>(fresh.Runs()->ParaStyleAt(found.run))
                                      : static_cast<CStyle*>(fresh.Runs()->RunCharStyle(found.run));
            return style ? style->Index() : 0;
        };
        const TTextRange inside{b->NewTPAt(7, 0), b->NewTPAt(9, 0), 0};
        const TValue style(kTypeTextStyleRef, static_cast<uint32_t>(head));
        const TValue* given = &style;
        if (throughRangeValue) {
            gRangeStyleValue.Set(style.typeId, style.payload);
            given = &gRangeStyleValue;
        }
        ASSERT_EQ(t->ApplyParagraphStyle(kPropApplyParaStyle, given, &inside), kStatusStyleChanged);
        gRangeStyleValue.Dispose();
        EXPECT_EQ(styleAt(2, true), fresh.body);
        EXPECT_EQ(styleAt(6, true), head);
        EXPECT_EQ(styleAt(11, true), head);
        EXPECT_EQ(styleAt(15, true), fresh.body);
        EXPECT_EQ(styleAt(2, false), fresh.bodyText);
        EXPECT_EQ(styleAt(7, false), fresh.emphasis);
        EXPECT_EQ(styleAt(10, false), throughRangeValue ? fresh.bodyText : headText);
        EXPECT_EQ(styleAt(15, false), fresh.bodyText);
        b->FreeTP(inside.start);
        b->FreeTP(inside.end);
    }
}

TEST_F(EditingWorkersTest, MarkerNamesKeepSixtyTwoCharactersAndNeedALetterFirst) {
    const std::u16string longText(70, u'x');
    Type(longText + u" 7up");
    CTextMarkersList* markers = text->TextMarkers(true);
    auto add = [&](int32_t from, int32_t to) {
        TTextElemRecord record;
        record.head.range.start = blocks->NewTPAt(from, 0);
        record.head.range.end = blocks->NewTPAt(to, 0);
        record.head.flags = kMarkerIsName;
        const uint32_t code = markers->CreateTextElem(&record);
        markers->PrepareForPassiveStorage(&record);
        return code;
    };
    const uint32_t first = add(0, 70), second = add(71, 74);
    ASSERT_GT(text->MakeMarkerName(first, nullptr), 0);
    CUDict* names = text->CalcPropertyDict(false);
    ASSERT_NE(names, nullptr);
    EXPECT_GT(names->Lookup(CStr(std::u16string(62, u'x').c_str())), 0);
    EXPECT_EQ(names->Lookup(CStr(longText.c_str())), 0);
    CStr byDefault;
    ResGetString(5000, 14, &byDefault, nullptr);
    const int32_t entry = text->MakeMarkerName(second, nullptr);
    EXPECT_EQ(entry, names->Lookup(byDefault));
    EXPECT_EQ(names->Lookup(CStr(u"7up")), 0);
}

} // namespace

namespace {

TEST_F(EditingWorkersTest, AComponentThatHoldsTheTextIsNotPlacedIntoIt) {
    Type(u"one two");
    const std::u16string before = Body();
    const int32_t runs = place->Runs()->Runs();
    TToken itself(text, nullptr);
    const TTextRange r{blocks->NewTPAt(3, 0), blocks->NewTPAt(3, 0), 0};
    TempRef<TValue> range(text->NewSelectionValue(&r, nullptr, 0, nullptr));
    EXPECT_EQ(text->SetProperty(kPropComponentToken, &itself, range.Get()), kStatusContainsItself);
    EXPECT_EQ(Body(), before);
    EXPECT_EQ(place->Runs()->Runs(), runs);
    // A token of a component of another document is data in no form the text takes.
    TStyledTextPlace elsewhere;
    TToken other(elsewhere.Text(), nullptr);
    EXPECT_EQ(text->SetProperty(kPropComponentToken, &other, range.Get()), kStatusTypeNotOffered);
    EXPECT_EQ(Body(), before);
}

} // namespace

namespace {

using word_testing::CFakeCalculator;

TEST_F(EditingWorkersTest, AFormulaTheServiceAttachesNothingToLeavesOnlyTheSpace) {
    TempRef<CStr> source(new CStr(u"=1+1"));
    const TValue formula(source.Get(), kTypeCStr);
    // "two" becomes the formula's space.
    const auto insert = [&] {
        Type(u"one two three");
        const TTextRange r{blocks->NewTPAt(4, 0), blocks->NewTPAt(7, 0), 0};
        TempRef<TValue> range(text->NewSelectionValue(&r, nullptr, 0, nullptr));
        return text->InsertFormula(kPropFormulaText, range.Get(), &formula, false, nullptr);
    };
    EXPECT_EQ(insert(), kStatusBadParameter) << "no formula service";
    EXPECT_EQ(Body(), u"one two three");
    auto* service = new CFakeCalculator;
    service->text = text;
    CMivoService::RegisterService(service, kServiceCalculator);
    for (bool attach : {false, true}) {
        SCOPED_TRACE(attach);
        service->attach = attach;
        const int heard = service->heard;
        EXPECT_EQ(insert(), kStatusStyleChanged);
        EXPECT_EQ(service->heard, heard + 1);
        EXPECT_EQ(Body(), u"one   three") << "the range became one space";
        auto* list = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, false));
        ASSERT_NE(list, nullptr);
        const TTextRange space{blocks->NewTPAt(4, 0), blocks->NewTPAt(5, 0), 0};
        EXPECT_EQ(list->FindFirstTextElem(space) != 0, attach);
        blocks->FreeTP(space.start);
        blocks->FreeTP(space.end);
    }
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    service->Release();
}

} // namespace

namespace {

// A formula whose result is "two": a caret inside the result or a range within it stands for
// the formula, a caret at its edges or a range reaching past it does not.
TEST_F(EditingWorkersTest, TheFormulaOfAResultIsFoundFromACaretOrRangeWithinIt) {
    Type(u"one two three");
    auto* list = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, true));
    ASSERT_NE(list, nullptr);
    const TTextRange over{blocks->NewTPAt(4, 0), blocks->NewTPAt(7, 0), 0};
    const auto code = static_cast<uint32_t>(list->CreateTextElem(&over, 0));
    ASSERT_NE(code, 0u);
    struct TCase {
        int32_t from, to;
        bool found;
    };
    for (const TCase& c :
         {TCase{5, 5, true}, TCase{6, 6, true}, TCase{4, 7, true}, TCase{7, 4, true},
          TCase{5, 6, true}, TCase{4, 4, false}, TCase{7, 7, false}, TCase{3, 5, false},
          TCase{5, 8, false}, TCase{0, 13, false}}) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        int32_t start = -1;
        int32_t end = -1;
        const uint32_t found =
            CTextFormulaEditInterface::FormulaElementOver(text, c.from, c.to, &start, &end);
        EXPECT_EQ(found, c.found ? code : 0u);
        if (c.found) {
            EXPECT_EQ(start, 4);
            EXPECT_EQ(end, 7);
        }
    }
}

// A formula put in with the caret inside another formula's result takes that formula's place;
// at the result's edge it comes beside it.
TEST_F(EditingWorkersTest, AFormulaAtACaretInsideAResultReplacesThatFormula) {
    auto* service = new CFakeCalculator;
    service->text = text;
    service->attach = true;
    CMivoService::RegisterService(service, kServiceCalculator);
    TempRef<CStr> source(new CStr(u"=1+1"));
    const TValue formula(source.Get(), kTypeCStr);
    const auto insertAt = [&](int32_t at) {
        const TTextRange r{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
        TempRef<TValue> range(text->NewSelectionValue(&r, nullptr, 0, nullptr));
        const int32_t status =
            text->InsertFormula(kPropFormulaText, range.Get(), &formula, false, nullptr);
        blocks->FreeTP(r.start);
        blocks->FreeTP(r.end);
        return status;
    };
    Type(u"one two three");
    auto* list = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, true));
    ASSERT_NE(list, nullptr);
    const TTextRange over{blocks->NewTPAt(4, 0), blocks->NewTPAt(7, 0), 0};
    ASSERT_NE(list->CreateTextElem(&over, 0), 0);
    EXPECT_EQ(insertAt(5), kStatusStyleChanged);
    EXPECT_EQ(Body(), u"one   three") << "the result gave way to the new formula's space";
    EXPECT_EQ(list->ValidCount(), 1);
    EXPECT_EQ(insertAt(4), kStatusStyleChanged);
    EXPECT_EQ(Body(), u"one    three") << "at the edge the formula comes beside it";
    EXPECT_EQ(list->ValidCount(), 2);
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    service->Release();
}

} // namespace

namespace {

TEST_F(EditingWorkersTest, ATextMarkerMadeOverARangeIsNamedAfterItsTextOrTheGivenName) {
    Type(u"one two three");
    CTextBlockList* b = blocks;
    const auto make = [&](int32_t from, int32_t to, const CStr* name) {
        // Given the wrong way round: the marker takes the ordered range.
        TSimpleTextSelection r{b->NewTPAt(to, 0), b->NewTPAt(from, 0)};
        const int32_t entry = text->CreateTextMarker(&r, name);
        b->FreeTP(r.start);
        b->FreeTP(r.end);
        return entry;
    };
    const CStr given(u"Middle");
    EXPECT_GT(make(4, 7, nullptr), 0);
    EXPECT_GT(make(8, 13, &given), 0);
    CUDict* names = text->CalcPropertyDict(false);
    ASSERT_NE(names, nullptr);
    EXPECT_GT(names->Lookup(CStr(u"two")), 0);
    EXPECT_GT(names->Lookup(CStr(u"Middle")), 0);
    CTextMarkersList* markers = text->TextMarkers(false);
    ASSERT_NE(markers, nullptr);
    TTextElemRecord record;
    const TTextRange two{b->NewTPAt(4, 0), b->NewTPAt(7, 0), 0};
    const uint32_t found = markers->FindTextElem(two);
    b->FreeTP(two.start);
    b->FreeTP(two.end);
    ASSERT_NE(found, 0u);
    ASSERT_TRUE(markers->GetTextElem(found, &record));
    EXPECT_TRUE(record.head.Valid());
    EXPECT_NE(record.head.flags & kElemSubkind, 0);
}

} // namespace

namespace {

TEST_F(EditingWorkersTest, AFootnoteAnchoredLaterGoesBehindTheTextOfTheFirst) {
    Type(u"one two three");
    // Footnotes behind "one", behind "three" (the body's end) and then behind "two": each own
    // text goes behind the own text of the last one anchored before it.
    AddFootnotes({3, 14, 8});
    EXPECT_EQ(Body(), u"one\uE824 two\uE824 three\uE824");
    const int32_t area = blocks->PosOfTP(text->NoteArea().start);
    EXPECT_EQ(area, blocks->PosOfTP(text->BodyRange().end));
    EXPECT_EQ(blocks->Text().substr(static_cast<size_t>(area)),
              u"\uE824\t\r\uE824\t\r\uE824\t\r\uE835");
    // In anchor order, each footnote's own text lies behind the one before.
    CFootnotes* notes = text->Footnotes(false);
    ASSERT_NE(notes, nullptr);
    std::vector<std::pair<int32_t, int32_t>> found; // anchor, own text
    TTextElemIter it(notes);
    TTextElemRecord r;
    while (it.NextValid(&r))
        found.emplace_back(blocks->PosOfTP(r.head.range.start),
                           blocks->PosOfTP(r.Data<int32_t>(kFootnoteTextAt)));
    ASSERT_EQ(found.size(), 3u);
    std::sort(found.begin(), found.end());
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {3, area + 1}, {8, area + 4}, {15, area + 7}};
    EXPECT_EQ(found, expected);
}

// The reflows find each footnote's own text in the note area by its number (the order of the
// anchors), and the body's reflow ends where the body does: the note area is the footnote
// reflows' to show.
TEST_F(EditingWorkersTest, TheNoteTextsAreFoundByNumberAndTheBodyEndsBeforeThem) {
    Type(u"one two three");
    AddFootnotes({3, 14, 8});
    const int32_t area = blocks->PosOfTP(text->NoteArea().start);
    for (const auto& [number, own] : {std::pair{1, area + 1}, {2, area + 4}, {3, area + 7}}) {
        int32_t start = -1;
        int32_t end = -1;
        ASSERT_TRUE(text->FootnoteTextRange(number, &start, &end)) << number;
        EXPECT_EQ(start, own) << number;
        EXPECT_GE(end, start) << number;
        EXPECT_LE(end, own + 2) << number;
    }
    int32_t start = 0;
    int32_t end = 0;
    EXPECT_FALSE(text->FootnoteTextRange(0, &start, &end));
    EXPECT_FALSE(text->FootnoteTextRange(4, &start, &end));
    auto* body = new CTextReflow(text, 0, 0);
    int32_t stop = body->EndTP();
    EXPECT_EQ(blocks->PosOfTP(stop), area);
    blocks->FreeTP(stop);
    body->Release();
}

// The characters a line composed at `position` in the reflow holds, a field character as the
// mark it shows.
std::u16string ComposedAt(CTextReflow* reflow, CTextBlockList* blocks, int32_t position) {
    TLineComposer composer(reflow);
    int32_t behind = 0;
    TComposedLine* line = composer.ComposeLine(
        position, blocks->TextLength(), TRect(0, 0, 400 << 16, 500 << 16), 0, nullptr, &behind);
    std::u16string chars;
    for (int32_t i = 0; line && i < line->runCount; ++i) {
        const TComposedRun& run = line->Run(i);
        if (run.Chars()) chars.append(run.Chars(), run.storedCount);
    }
    TComposedLine::Dispose(line, blocks);
    return chars;
}

TEST_F(EditingWorkersTest, AFootnoteTextOpensWithTheNumberItsReferenceShows) {
    Type(u"one two three");
    AddFootnotes({3, 14, 8});
    const int32_t area = blocks->PosOfTP(text->NoteArea().start);
    // The reference and the note's own number answer the same footnote; the tab behind the
    // number and a letter of the body answer none.
    const struct {
        int32_t position;
        int32_t number;
    } cases[] = {{3, 1},        {8, 2},        {15, 3},       {area, 1},
                 {area + 3, 2}, {area + 6, 3}, {area + 1, 0}, {0, 0}};
    for (const auto& c : cases) {
        int32_t number = 0;
        std::u16string symbols;
        EXPECT_EQ(text->FootnoteReference(c.position, &number, &symbols), c.number != 0)
            << c.position;
        EXPECT_EQ(number, c.number) << c.position;
    }
    // Laid out, the body shows the numbers in its references and each note's line opens with
    // its own, never the stored number character.
    auto* body = new CTextReflow(text, 0, 0);
    auto* notes = new CFootnoteReflow(text, 0);
    EXPECT_EQ(ComposedAt(body, blocks, 0).substr(0, 16), u"one1 two2 three3");
    for (const auto& [at, mark] : {std::pair{area, u'1'}, {area + 3, u'2'}, {area + 6, u'3'}}) {
        const std::u16string line = ComposedAt(notes, blocks, at);
        EXPECT_EQ(line.substr(0, 1), std::u16string(1, mark)) << at;
        EXPECT_EQ(line.find(kFootnoteReferenceChar), std::u16string::npos) << at;
    }
    notes->Release();
    body->Release();
}

} // namespace

namespace {

TEST_F(EditingWorkersTest, DeletingIntoAProtectedElementDeletesItWhole) {
    Type(u"one 42 two");
    auto* formulas = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, true));
    ASSERT_NE(formulas, nullptr);
    const auto protect = [&](uint16_t flags) {
        TTextElemRecord record;
        record.head.range.start = blocks->NewTPAt(4, 0);
        record.head.range.end = blocks->NewTPAt(6, 0);
        record.head.flags = flags;
        return formulas->CreateTextElem(&record);
    };
    // A partial edit refused, the whole allowed: deleting the "4" takes "42".
    protect(kElemRefusePartial);
    EXPECT_EQ(Delete(4, 5, false), 0);
    EXPECT_EQ(Body(), u"one  two");
    // Refused as a whole too: nothing goes.
    Type(u"one 42 two");
    protect(kElemRefusePartial | kElemRefuseWhole);
    EXPECT_EQ(Delete(4, 5, false), kStatusInsertionRefused);
    EXPECT_EQ(Body(), u"one 42 two");
}

} // namespace

namespace {

// A text of notes pasted piece by piece, deleted in part and put back as Undo puts back a
// deleted piece (copied out into a text of its own first, then copied back): after each step
// the footnotes stand in the order of their references, numbered so, each with its own note's
// text, as a text laid out afresh with the same references would have them; the note before a
// place and the footnotes' preflight answer as walks over every note do.
TEST_F(EditingWorkersTest, PastesDeletesAndUndoneDeletesKeepTheNotesAsALaidOutTextHasThem) {
    Type(u"0123456789abcdefghij\r");
    // The source: five lines, each with a footnote whose note names it.
    TStyledTextPlace source;
    CWordContents* theirs = source.Text();
    CTextBlockList* theirBlocks = source.Blocks();
    std::u16string lines;
    for (int32_t i = 0; i < 5; ++i)
        lines += u"line.\r";
    source.Insert(0, lines);
    for (int32_t i = 0; i < 5; ++i) {
        const int32_t at = i * 7 + 4; // each line before it has gained its reference
        const TTextRange anchor{theirBlocks->NewTPAt(at, 0), theirBlocks->NewTPAt(at, 0), 0};
        TTextElemRecord element;
        ASSERT_NE(theirs->InsertFootnote(anchor, &element, false, 0), 0u);
        theirBlocks->FreeTP(anchor.start);
        theirBlocks->FreeTP(anchor.end);
        int32_t from = 0, to = 0;
        ASSERT_TRUE(theirs->FootnoteTextRange(i + 1, &from, &to));
        const std::u16string note = u"note " + std::u16string(1, char16_t(u'A' + i));
        const TTextRange end{theirBlocks->NewTPAt(to, 0), theirBlocks->NewTPAt(to, 0), 0};
        theirs->ReplaceText(&end, nullptr, note.data(), static_cast<int32_t>(note.size()), 0);
        theirBlocks->FreeTP(end.start);
        theirBlocks->FreeTP(end.end);
    }
    // What a fresh layout has: the references' positions in the body, each with its note.
    std::vector<std::pair<int32_t, std::u16string>> expected;
    const auto noteOf = [](CWordContents* of, int32_t number) {
        int32_t from = 0, to = 0;
        if (!of->FootnoteTextRange(number, &from, &to)) return std::u16string(u"?");
        return of->TextBlocks()->Text().substr(static_cast<size_t>(from),
                                               static_cast<size_t>(to - from));
    };
    const auto copy = [](CWordContents* into, int32_t at, CWordContents* from, int32_t a,
                         int32_t b) {
        CTextBlockList* ours = into->TextBlocks();
        CTextBlockList* source = from->TextBlocks();
        const TTextRange piece{source->NewTPAt(a, 0), source->NewTPAt(b, kTPAfter), 0};
        const TTextRange there{ours->NewTPAt(at, 0), ours->NewTPAt(at, 0), 0};
        into->CopyTextFrom(there, from, piece);
        for (int32_t p : {piece.start, piece.end})
            source->FreeTP(p);
        for (int32_t p : {there.start, there.end})
            ours->FreeTP(p);
    };
    // The piece [a, b) of the source, its footnotes with it, pasted at a body position.
    const auto paste = [&](int32_t at, int32_t a, int32_t b) {
        copy(text, at, theirs, a, b);
        for (auto& [position, note] : expected)
            if (position >= at) position += b - a;
        for (int32_t n = 1; n <= theirs->FootnoteCount(); ++n) {
            TTextElemRecord record;
            ASSERT_TRUE(
                theirs->Footnotes(false)->GetTextElem(ElementCode(kElemKindFootnote, n), &record));
            const int32_t p = theirBlocks->PosOfTP(record.head.range.start);
            if (p >= a && p < b) expected.emplace_back(at + p - a, noteOf(theirs, n));
        }
        std::sort(expected.begin(), expected.end());
    };
    const auto remove = [&](int32_t a, int32_t b) {
        ASSERT_EQ(Delete(a, b, false), 0) << a << ".." << b;
        std::vector<std::pair<int32_t, std::u16string>> kept;
        for (const auto& [position, note] : expected)
            if (position < a)
                kept.emplace_back(position, note);
            else if (position >= b)
                kept.emplace_back(position - (b - a), note);
        expected = kept;
    };
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        CFootnotes* notes = text->Footnotes(false);
        ASSERT_NE(notes, nullptr);
        ASSERT_EQ(text->FootnoteCount(), static_cast<int32_t>(expected.size()));
        const std::u16string all = blocks->Text();
        int32_t lastNote = -1;
        for (int32_t n = 1; n <= text->FootnoteCount(); ++n) {
            TTextElemRecord record;
            ASSERT_TRUE(notes->GetTextElem(ElementCode(kElemKindFootnote, n), &record));
            const int32_t p = blocks->PosOfTP(record.head.range.start);
            EXPECT_EQ(p, expected[static_cast<size_t>(n - 1)].first) << n;
            EXPECT_EQ(all[static_cast<size_t>(p)], kFootnoteReferenceChar) << n;
            EXPECT_EQ(noteOf(text, n), expected[static_cast<size_t>(n - 1)].second) << n;
            int32_t from = 0, to = 0;
            ASSERT_TRUE(text->FootnoteTextRange(n, &from, &to));
            EXPECT_GT(from, lastNote) << "the notes in the order of their references";
            lastNote = to;
        }
        const int32_t bodyEnd = blocks->PosOfTP(text->BodyRange().end);
        for (int32_t at = 0; at <= bodyEnd; ++at) {
            // The last footnote whose reference stands before the place.
            int32_t last = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                if (expected[i].first < at) last = static_cast<int32_t>(i + 1);
            const int32_t tp = blocks->NewTPAt(at, 0);
            TTextElemRecord before;
            const bool found = text->LastFootnoteBefore(tp, &before);
            EXPECT_EQ(found, last > 0) << at;
            if (found && last > 0) {
                EXPECT_EQ(blocks->PosOfTP(before.head.range.start),
                          expected[static_cast<size_t>(last - 1)].first)
                    << at;
            }
            blocks->FreeTP(tp);
            for (int32_t to = at; to <= std::min(at + 3, bodyEnd); ++to) {
                const TTextRange r{blocks->NewTPAt(at, kTPTemporary),
                                   blocks->NewTPAt(to, kTPTemporary), 0};
                bool inside = false;
                for (const auto& [position, note] : expected)
                    inside = inside || (position >= at && position + 1 <= to);
                EXPECT_EQ(notes->PastePreflight(&r, nullptr), inside ? 3 : 1) << at << ".." << to;
                blocks->FreeTP(r.start);
                blocks->FreeTP(r.end);
            }
        }
    };
    const int32_t sourceBody = theirBlocks->PosOfTP(theirs->BodyRange().end);
    paste(5, 0, sourceBody);
    check("the whole source in the middle");
    paste(0, 7, 21);
    check("lines two and three at the start");
    paste(blocks->PosOfTP(text->BodyRange().end) - 1, 14, 28);
    check("lines three and four in front of the last paragraph end");
    remove(3, 12);
    check("a piece with a reference deleted");
    // A piece with two references is kept apart as Undo keeps it, deleted, and put back.
    TStyledTextPlace held;
    held.Insert(0, u"\r");
    const int32_t a = expected[2].first - 2, b = expected[3].first + 2;
    copy(held.Text(), 0, text, a, b);
    std::vector<std::pair<int32_t, std::u16string>> gone;
    for (const auto& entry : expected)
        if (entry.first >= a && entry.first < b) gone.push_back(entry);
    ASSERT_EQ(held.Text()->FootnoteCount(), static_cast<int32_t>(gone.size()));
    remove(a, b);
    check("the kept piece deleted");
    copy(text, a, held.Text(), 0, b - a);
    for (auto& [position, note] : expected)
        if (position >= a) position += b - a;
    for (const auto& [position, note] : gone)
        expected.emplace_back(position, note);
    std::sort(expected.begin(), expected.end());
    check("the deleted piece put back");
    paste(expected[1].first + 1, 0, 7);
    check("line one between the second and third references");
}

} // namespace
