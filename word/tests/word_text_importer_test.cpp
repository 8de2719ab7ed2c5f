// The import of a text access into a word text: footnotes, formulas, styles, named markers,
// the blocks it reads in, and sources whose runs and ranges are damaged.
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/token.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "text/engine/text_block_list.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/tp_list.h"
#include "text/text_access/plain_text_access.h"
#include "word/testing/fake_calculator.h"
#include "word/testing/scripted_text_access.h"
#include "word/testing/styled_text_place.h"
#include "word/word_element_properties.h"
#include "word/word_text_importer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using word_testing::kScriptFloater;
using word_testing::kScriptFootnote;
using word_testing::kScriptFormula;
using word_testing::kScriptName;
using word_testing::TScriptRange;
using word_testing::TStyledTextPlace;
using word_testing::TTextScript;
using word_testing::XScriptedTextAccess;

std::shared_ptr<TTextScript> Script(std::vector<std::u16string> runs) {
    auto script = std::make_shared<TTextScript>();
    for (auto& chars : runs)
        script->runs.push_back({std::move(chars)});
    return script;
}

TScriptRange Range(int32_t kind, int32_t run, int32_t from, int32_t to) {
    TScriptRange r;
    r.kind = kind;
    r.startRun = r.endRun = run;
    r.startOffset = from;
    r.endOffset = to;
    return r;
}

constexpr uint32_t kPlacedComponentClassTag = ClassId(0x7F4F1);
constexpr uint32_t kMsgPlaceInText = 0x1451814;
constexpr uint32_t kElemPlaceTarget = 0x1451817;
constexpr uint32_t kPropSizeRect = 0x7D0BA;

// A component that places itself as the anchor of a floating object in place of the range.
class CPlacedComponent final : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgPlaceInText, &Place); }
    TClass* Class() const override { return &sClass; }
    CPlacedComponent(CObject* document, CWordContents* text)
        : CMivoComponent(document, nullptr, 0, 1), text(text) {}
    CStr* CreateDefaultName() override { return nullptr; }

private:
    static uintptr_t Place(CPlacedComponent* self, TMessage* m) {
        TempRef<TValue> target(m->LookupParameter(kElemPlaceTarget));
        if (!target || !TToken::IsToken(target.Get())) return StatusAnswer(kStatusRefused);
        CWordContents* text = self->text;
        CTextBlockList* blocks = text->TextBlocks();
        TTextRangeInfo info;
        text->ValueToTextRange(static_cast<TToken*>(target.Get())->PartCode(), &info, true, true);
        const int32_t at = blocks->PosOfTP(info.start);
        const TTextRange range{info.start, info.end, 0};
        const char16_t anchor = kAnchorChar;
        text->ReplaceText(&range, nullptr, &anchor, 1, 0);
        blocks->FreeTP(info.start);
        blocks->FreeTP(info.end);
        TTextElemRecord record;
        record.head.range.start = blocks->NewTPAt(at, 0);
        record.head.range.end = blocks->NewTPAt(at + 1, 0);
        record.SetData<int32_t>(kFloatingTenantAt, 1);
        CCalculatedText* list = text->FloatingObjects(true);
        list->CreateTextElem(&record);
        list->PrepareForPassiveStorage(&record);
        return 0;
    }
    CWordContents* text;
};
TClass CPlacedComponent::sClass(kPlacedComponentClassTag, kCMivoComponentClassTag, 0,
                                &CPlacedComponent::RegisterClass);

// The sizes set on floating objects.
std::vector<TRect> gSized;
int32_t SetFloating(CFloatingObjects*, uint16_t, uint32_t, uint32_t tag, const TValue* value) {
    if (tag == kPropSizeRect && value && value->size >= static_cast<int16_t>(sizeof(TRect))) {
        TRect r;
        std::memcpy(&r, reinterpret_cast<const void*>(value->payload), sizeof r);
        gSized.push_back(r);
    }
    return 1;
}

class WordTextImporterTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = text->TextBlocks();
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    // Imports the script into the body; answers the source for its records.
    XScriptedTextAccess* Import(const std::shared_ptr<TTextScript>& script,
                                const TTextImportLimits& limits = {}) {
        auto* source = new XScriptedTextAccess(script);
        sources.emplace_back(source);
        const TTextRange body = text->BodyRange();
        TWordTextImporter importer(text, limits);
        text->SetBusy(true);
        try {
            importer.Import(source, body, nullptr, source->ProgressUnitsRemaining());
        } catch (...) {
            text->SetBusy(false);
            throw;
        }
        text->SetBusy(false);
        return source;
    }
    std::u16string Body() {
        const TTextRange body = text->BodyRange();
        const int32_t a = blocks->PosOfTP(body.start), b = blocks->PosOfTP(body.end);
        return blocks->Text().substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
    }
    std::u16string Chars(int32_t a, int32_t b) {
        return blocks->Text().substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
    }
    int32_t Count(CCalculatedText* list) {
        if (!list) return 0;
        int32_t n = 0;
        TTextElemIter it(list);
        TTextElemRecord record;
        while (it.NextValid(&record))
            ++n;
        return n;
    }
    // The style runs' character style at a position.
    int32_t CharStyleAt(int32_t position) {
        const int32_t tp = blocks->NewTPAt(position, 0);
        TFoundRun found;
        text->StyleRuns()->FindRun(tp, &found);
        blocks->FreeTP(tp);
        CCharStyle* style = text->StyleRuns()->RunCharStyle(found.run);
        return style ? style->Index() : 0;
    }

    struct TDropSource {
        void operator()(XScriptedTextAccess* s) const {
            static_cast<ISorvexTextAccess*>(s)->Release();
        }
    };
    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    std::vector<std::unique_ptr<XScriptedTextAccess, TDropSource>> sources;
    std::u16string expectedText;
    std::vector<int> expectedMarks;
};

TEST_F(WordTextImporterTest, AFootnoteRangeBecomesAReferenceAndItsNoteTextArrivesInTheNote) {
    auto script = Script({u"ab[1]cd"});
    TScriptRange note = Range(kScriptFootnote, 0, 2, 5);
    note.note = Script({u"the ", u"note"});
    script->ranges.push_back(note);
    Import(script);
    EXPECT_EQ(Body(), std::u16string(u"ab") + kFootnoteReferenceChar + u"cd");
    CFootnotes* notes = text->Footnotes(false);
    ASSERT_EQ(Count(notes), 1);
    TTextElemRecord record;
    TTextElemIter it(notes);
    ASSERT_TRUE(it.NextValid(&record));
    EXPECT_EQ(blocks->PosOfTP(record.head.range.start), 2);
    int32_t a = blocks->PosOfTP(record.Data<int32_t>(kFootnoteTextAt));
    int32_t b = blocks->PosOfTP(record.Data<int32_t>(kFootnoteTextAt + 4));
    if (a > b) std::swap(a, b);
    EXPECT_EQ(Chars(a, b), u"the note");
}

// A piece with a footnote put into a note (a paste there) makes no footnote in the note: its
// reference and its note stay out, and the text keeps its one note.
TEST_F(WordTextImporterTest, AFootnoteImportedIntoANoteMakesNoSecondNote) {
    auto script = Script({u"ab[1]cd"});
    TScriptRange note = Range(kScriptFootnote, 0, 2, 5);
    note.note = Script({u"the note"});
    script->ranges.push_back(note);
    Import(script);
    ASSERT_EQ(Count(text->Footnotes(false)), 1);
    TTextElemRecord record;
    ASSERT_TRUE(text->Footnotes(false)->GetTextElem(ElementCode(kElemKindFootnote, 1), &record));
    const int32_t noteEnd = record.Data<int32_t>(kFootnoteTextAt + 4);
    auto pasted = Script({u"x[2]y"});
    TScriptRange inner = Range(kScriptFootnote, 0, 1, 4);
    inner.note = Script({u"copied"});
    pasted->ranges.push_back(inner);
    auto* source = new XScriptedTextAccess(pasted);
    sources.emplace_back(source);
    const int32_t at = blocks->PosOfTP(noteEnd);
    const TTextRange into{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
    {
        TWordTextImporter importer(text, {});
        importer.Import(source, into, nullptr, source->ProgressUnitsRemaining());
    }
    blocks->FreeTP(into.start);
    blocks->FreeTP(into.end);
    EXPECT_EQ(Count(text->Footnotes(false)), 1) << "no note in a note";
    EXPECT_EQ(Body(), std::u16string(u"ab") + kFootnoteReferenceChar + u"cd");
    int32_t a = blocks->PosOfTP(record.Data<int32_t>(kFootnoteTextAt));
    int32_t b = blocks->PosOfTP(record.Data<int32_t>(kFootnoteTextAt + 4));
    if (a > b) std::swap(a, b);
    EXPECT_EQ(Chars(a, b), u"the notexy");
    EXPECT_EQ(blocks->Text().find(u"copied"), std::u16string::npos) << "its note is not copied";
}

// A note whose reference is its own mark shows the mark where a numbered one shows its number,
// at its reference and in front of its text.
TEST_F(WordTextImporterTest, AFootnoteWithItsOwnMarkShowsTheMark) {
    auto script = Script({u"a[1]b[*]c"});
    TScriptRange numbered = Range(kScriptFootnote, 0, 1, 4);
    numbered.note = Script({u"numbered"});
    TScriptRange own = Range(kScriptFootnote, 0, 5, 8);
    own.note = Script({u"own"});
    own.mark = u"*";
    script->ranges.push_back(numbered);
    script->ranges.push_back(own);
    Import(script);
    const std::u16string ref(1, kFootnoteReferenceChar);
    ASSERT_EQ(Body(), u"a" + ref + u"b" + ref + u"c");
    ASSERT_EQ(Count(text->Footnotes(false)), 2);
    const struct {
        int32_t position;
        int32_t number;
        std::u16string marks;
    } cases[] = {{1, 1, u""}, {3, 2, u"*"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        int32_t number = 0;
        std::u16string marks = u"unset";
        ASSERT_TRUE(text->FootnoteReference(c.position, &number, &marks));
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(marks, c.marks);
    }
    // The note's own text opens with the same mark.
    TTextElemRecord record;
    ASSERT_TRUE(text->Footnotes(false)->GetTextElem(ElementCode(kElemKindFootnote, 2), &record));
    const int32_t opens = blocks->PosOfTP(record.Data<int32_t>(kFootnoteTextAt)) - 1;
    int32_t number = 0;
    std::u16string marks;
    ASSERT_TRUE(text->FootnoteReference(opens, &number, &marks));
    EXPECT_EQ(marks, u"*");
    // Given its number again, the note shows it.
    ASSERT_TRUE(text->SetFootnoteMark(ElementCode(kElemKindFootnote, 2), u""));
    EXPECT_EQ(text->FootnoteMarks(ElementCode(kElemKindFootnote, 2)), u"");
}

TEST_F(WordTextImporterTest, ElementRangesDropTheirCharactersAndAnEmptyFormulaLeavesNothing) {
    struct TCase {
        const char* what;
        TScriptRange range;
        std::u16string body;
    } const cases[] = {
        {"an empty formula", Range(kScriptFormula, 0, 1, 4), u"ab"},
        {"a floating object without a component", Range(kScriptFloater, 0, 1, 4), u"ab"},
        {"a footnote without a text", Range(kScriptFootnote, 0, 1, 4), u"ab"},
        {"a range starting outside its run", Range(kScriptFormula, 0, 40, 44), u"a{x}b"},
        {"a range ending before it starts", Range(kScriptFormula, 0, 3, 1), u"a{x}b"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TStyledTextPlace fresh;
        text = fresh.Text();
        blocks = text->TextBlocks();
        auto script = Script({u"a{x}b"});
        script->ranges.push_back(c.range);
        Import(script);
        EXPECT_EQ(Body(), c.body);
        EXPECT_EQ(Count(text->Formulas(false)), 0);
        EXPECT_EQ(Count(text->Footnotes(false)), 0);
        sources.clear();
    }
    text = place->Text();
    blocks = text->TextBlocks();
}

TEST_F(WordTextImporterTest, AFormulaRangeBecomesOneFormulaInPlaceOfItsCharacters) {
    auto* service = new word_testing::CFakeCalculator;
    service->text = text;
    service->attach = true;
    CMivoService::RegisterService(service, kServiceCalculator);
    auto script = Script({u"a{x}b", u"c"});
    TScriptRange formula = Range(kScriptFormula, 0, 1, 4);
    formula.text = u"=1+1";
    script->ranges.push_back(formula);
    Import(script);
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    EXPECT_EQ(service->heard, 1);
    service->Release();
    // The formula stands on one space; what follows goes in behind it.
    EXPECT_EQ(Body(), u"a bc");
    CFormulas* formulas = text->Formulas(false);
    ASSERT_EQ(Count(formulas), 1);
    TTextElemIter it(formulas);
    TTextElemRecord record;
    ASSERT_TRUE(it.NextValid(&record));
    EXPECT_EQ(record.Data<int32_t>(kFormulaNumberAt), word_testing::kFakeFormulaNumber);
    int32_t a = blocks->PosOfTP(record.head.range.start);
    int32_t b = blocks->PosOfTP(record.head.range.end);
    if (a > b) std::swap(a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST_F(WordTextImporterTest, AFormulaThatCannotGoInKeepsItsResultAsText) {
    // No formula service: the formula cannot be made, and its shown result stays in the text.
    auto script = Script({u"a{x}b", u"c"});
    TScriptRange formula = Range(kScriptFormula, 0, 1, 4);
    formula.text = u"=1+1";
    script->ranges.push_back(formula);
    Import(script);
    EXPECT_EQ(Body(), u"a{x}bc");
    EXPECT_EQ(Count(text->Formulas(false)), 0);
}

TEST_F(WordTextImporterTest, AFloatingObjectIsPlacedAndOnlyOneAboveFivePointsKeepsItsSize) {
    // The component heads a cluster of the text's own container, so that it is of its document.
    CObject* placeholder = nullptr;
    RClusterItem cluster(place->container, &placeholder, word_testing::kStyledTextClusterType, 2);
    auto* component = new CPlacedComponent(placeholder, text);
    cluster.SetClusterHead(component, &placeholder);
    component->Release();
    ASSERT_EQ(component->Document(), text->Document());
    const TElementPropertyCalls previous = SetElementPropertyCalls({nullptr, SetFloating});
    struct TCase {
        const char* what;
        Fixed width, height;
        bool sized;
    } const cases[] = {
        {"ten by ten points", 10 << 16, 10 << 16, true},
        {"three points wide", 3 << 16, 10 << 16, false},
        {"five points tall", 10 << 16, 5 << 16, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        gSized.clear();
        const TTextRange body = text->BodyRange();
        text->ReplaceText(&body, nullptr, nullptr, 0, 0);
        auto script = Script({u"a#b"});
        TScriptRange object = Range(kScriptFloater, 0, 1, 2);
        TToken token(component, nullptr);
        object.component.Set(&token, true);
        object.size = TRect(0, 0, c.width, c.height);
        script->ranges.push_back(object);
        Import(script);
        EXPECT_EQ(Body(), std::u16string(u"a") + kAnchorChar + u"b");
        ASSERT_EQ(gSized.size(), c.sized ? 1u : 0u);
        if (c.sized) {
            EXPECT_EQ(gSized[0].right, c.width);
            EXPECT_EQ(gSized[0].bottom, c.height);
            EXPECT_EQ(gSized[0].left, 0);
        }
        sources.clear();
    }
    SetElementPropertyCalls(previous);
}

// A range without characters at a run's end (a note that repeats no reference) ends there: the
// next run's text stays in the body, after the reference.
TEST_F(WordTextImporterTest, AnEmptyRangeAtTheEndOfARunLeavesTheNextRunsText) {
    const std::u16string ref(1, kFootnoteReferenceChar);
    struct TCase {
        const char* name;
        int32_t run, offset;
        std::u16string body;
    } cases[] = {
        {"at the end of the first run", 0, 4, u"Body" + ref + u". After"},
        {"at the start of the second run", 1, 0, u"Body" + ref + u". After"},
        {"inside a run", 1, 2, u"Body. " + ref + u"After"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A text of its own for each case.
        delete place;
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = text->TextBlocks();
        auto script = Script({u"Body", u". After"});
        TScriptRange note = Range(kScriptFootnote, c.run, c.offset, c.offset);
        note.note = Script({u"Note"});
        TScriptRange named = Range(kScriptName, c.run, c.offset, c.offset);
        named.text = u"here";
        script->ranges = {note, named};
        Import(script);
        EXPECT_EQ(Body(), c.body);
        ASSERT_EQ(Count(text->Footnotes(false)), 1);
        TTextElemRecord record;
        ASSERT_TRUE(
            text->Footnotes(false)->GetTextElem(ElementCode(kElemKindFootnote, 1), &record));
        int32_t a = blocks->PosOfTP(record.Data<int32_t>(kFootnoteTextAt));
        int32_t b = blocks->PosOfTP(record.Data<int32_t>(kFootnoteTextAt + 4));
        if (a > b) std::swap(a, b);
        EXPECT_EQ(Chars(a, b), u"Note");
    }
}

TEST_F(WordTextImporterTest, ANameRangeThatEndsMakesAMarkerAndOneThatNeverEndsNone) {
    auto script = Script({u"one ", u"two three"});
    TScriptRange named = Range(kScriptName, 1, 0, 3);
    named.text = u"second";
    TScriptRange open = Range(kScriptName, 0, 1, 2);
    open.endRun = -1; // its end never comes
    open.text = u"open";
    TScriptRange unnamed = Range(kScriptName, 1, 4, 9);
    script->ranges = {open, named, unnamed};
    Import(script);
    EXPECT_EQ(Body(), u"one two three");
    CCalculatedText* markers = text->TextMarkers(false);
    ASSERT_EQ(Count(markers), 1);
    TTextElemIter it(markers);
    TTextElemRecord record;
    ASSERT_TRUE(it.NextValid(&record));
    int32_t a = blocks->PosOfTP(record.head.range.start);
    int32_t b = blocks->PosOfTP(record.head.range.end);
    if (a > b) std::swap(a, b);
    EXPECT_EQ(Chars(a, b), u"two");
}

// Names over every kind of place: across runs, empty at a run's start or end, two from one
// offset, one ending with its run or starting at its run's end, one whose end comes before its
// start, one around a footnote's reference (whose text goes in after the body), and one whose
// start is not in the run it comes with: each marks the characters the source put under it.
TEST_F(WordTextImporterTest, NamesMarkTheirCharactersWhereverTheirEdgesStand) {
    auto script = Script({u"one ", u"two ", u"three"});
    struct TName {
        const char16_t* name;
        int32_t startRun, start, endRun, end;
    };
    // In the order of their starts' runs, as a source hands them out.
    const TName names[] = {{u"across", 0, 1, 2, 2},     {u"runEnd", 0, 2, 0, 4},
                           {u"fromEnd", 0, 4, 1, 2},    {u"elsewhere", 0, 9, 0, 9},
                           {u"emptyStart", 1, 0, 1, 0}, {u"same1", 1, 0, 1, 3},
                           {u"same2", 1, 0, 1, 4},      {u"note", 1, 1, 1, 3},
                           {u"backwards", 2, 3, 2, 1},  {u"emptyEnd", 2, 5, 2, 5}};
    for (const TName& n : names) {
        TScriptRange named = Range(kScriptName, n.startRun, n.start, n.start);
        named.endRun = n.endRun;
        named.endOffset = n.end;
        named.text = n.name;
        script->ranges.push_back(named);
    }
    TScriptRange note = Range(kScriptFootnote, 1, 2, 2);
    note.note = Script({u"Note"});
    script->ranges.push_back(note);
    Import(script);
    const std::u16string body = Body();
    ASSERT_EQ(body.size(), 14u) << "the reference stands behind \"tw\"";
    const std::u16string reference = body.substr(6, 1);
    auto* markers = static_cast<CTextMarkersList*>(text->TextMarkers(false));
    ASSERT_NE(markers, nullptr);
    std::map<std::u16string, std::u16string> marked;
    TTextElemIter it(markers);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        CStr name;
        markers->MarkerEntry(it.CurrentCode(), &name);
        int32_t a = blocks->PosOfTP(record.head.range.start);
        int32_t b = blocks->PosOfTP(record.head.range.end);
        if (a > b) std::swap(a, b);
        marked[name.ToUTF16()] = Chars(a, b);
    }
    const std::map<std::u16string, std::u16string> expected = {
        {u"across", u"ne tw" + reference + u"o th"},
        {u"emptyStart", u""},
        {u"same1", u"tw" + reference + u"o"},
        {u"same2", u"tw" + reference + u"o "},
        {u"runEnd", u"e "},
        {u"fromEnd", u"tw"},
        {u"backwards", u""},
        {u"emptyEnd", u""},
        {u"note", u"w" + reference + u"o"}};
    EXPECT_EQ(marked, expected);
}

TEST_F(WordTextImporterTest, EachRunTakesItsStylesAndTheParagraphStyleAgainAfterAParagraphEnd) {
    auto script = Script({u"ab", u"cd\r", u"ef"});
    script->styles = true;
    script->runs[0].paraStyle = script->runs[1].paraStyle = script->runs[2].paraStyle = place->body;
    script->runs[1].charStyle = place->emphasis;
    script->runs[2].charStyle = place->bodyText;
    const int32_t usesBefore = place->sheet->UseCountAt(place->emphasis);
    Import(script);
    EXPECT_EQ(Body(), u"abcd\ref");
    EXPECT_EQ(CharStyleAt(0), place->bodyText);
    EXPECT_EQ(CharStyleAt(2), place->emphasis);
    EXPECT_EQ(CharStyleAt(5), place->bodyText);
    // The use the source handed over went back; the run holds its own.
    EXPECT_EQ(place->sheet->UseCountAt(place->emphasis), usesBefore + 1) << "its one run's use";
}

// An import renews the words' marks once over all it put in: every character's marks are those
// that putting its pieces in one at a time, each renewing the words around it, leaves; into an
// empty text and into the middle of a word.
TEST_F(WordTextImporterTest, ImportedPiecesLeaveTheMarksThatInsertingThemOneByOneLeaves) {
    std::vector<std::u16string> pieces;
    for (const char16_t c : std::u16string(u"extraordinarily"))
        pieces.push_back(std::u16string(1, c));
    for (const char16_t* piece : {u" two", u" wor", u"ds.", u"\r", u"Next", u"\r", u"\r", u"a",
                                  u"-b", u" (c)", u" d,e", u"  ", u"end"})
        pieces.emplace_back(piece);
    auto marks = [&](CTextBlockList* of) {
        std::vector<int> bits;
        TBlockCursor cursor(of, 0);
        for (int32_t p = 0; p < of->TextLength(); ++p)
            bits.push_back(cursor.CharBits(p));
        return bits;
    };
    for (const std::u16string around : {u"", u"pre|post"}) {
        SCOPED_TRACE(std::string(around.begin(), around.end()));
        TearDown();
        SetUp();
        const int32_t at = static_cast<int32_t>(around.find(u'|'));
        // One by one, as the import inserted its pieces.
        {
            TStyledTextPlace byOne;
            CWordContents* other = byOne.Text();
            CTextBlockList* otherBlocks = other->TextBlocks();
            TTextRange body = other->BodyRange();
            other->ReplaceText(&body, nullptr, around.data(), int32_t(around.size()), 0);
            int32_t position = std::max(at, 0);
            TTextRange range{otherBlocks->NewTPAt(position, 0),
                             otherBlocks->NewTPAt(position + 1, 0), 0};
            if (at < 0) otherBlocks->TPList()->MoveTP(range.end, -1);
            for (const std::u16string& piece : pieces) {
                other->ReplaceText(&range, nullptr, piece.data(), int32_t(piece.size()),
                                   kReplaceCharsOnly);
                position += int32_t(piece.size());
                otherBlocks->FreeTP(range.start);
                otherBlocks->FreeTP(range.end);
                range = {otherBlocks->NewTPAt(position, 0), otherBlocks->NewTPAt(position, 0), 0};
            }
            otherBlocks->FreeTP(range.start);
            otherBlocks->FreeTP(range.end);
            expectedText = otherBlocks->Text();
            expectedMarks = marks(otherBlocks);
        }
        TTextRange body = text->BodyRange();
        text->ReplaceText(&body, nullptr, around.data(), int32_t(around.size()), 0);
        auto* source = new XScriptedTextAccess(Script(pieces));
        sources.emplace_back(source);
        const int32_t from = std::max(at, 0);
        const TTextRange into{blocks->NewTPAt(from, 0), blocks->NewTPAt(at < 0 ? 0 : from + 1, 0),
                              0};
        TWordTextImporter importer(text);
        text->SetBusy(true);
        importer.Import(source, into, nullptr, source->ProgressUnitsRemaining());
        text->SetBusy(false);
        blocks->FreeTP(into.start);
        blocks->FreeTP(into.end);
        EXPECT_EQ(blocks->Text(), expectedText);
        EXPECT_EQ(marks(blocks), expectedMarks);
    }
}

// What the symbol-font services were asked while a text came in.
int gSymbolNeedAsked = 0, gSymbolUserAsked = 0, gSymbolMapped = 0;

// A source's characters stand in its fonts' codes already: styles that would give them a
// symbol font neither ask the user (opening a file is no typing) nor map them a second time.
TEST_F(WordTextImporterTest, StylesOfASourceNeitherAskNorMapForSymbolFonts) {
    // The process-wide services go back however the test ends.
    struct TRestored {
        const TSymbolFontCalls previous = gSymbolFontCalls;
        ~TRestored() { gSymbolFontCalls = previous; }
    } restored;
    gSymbolFontCalls.mappingNeeded = [](CWordContents*, uint32_t, const TValue*, int32_t, int32_t,
                                        CStr*) {
        ++gSymbolNeedAsked;
        return true;
    };
    gSymbolFontCalls.askUser = [](CWordContents*, const CStr&) {
        ++gSymbolUserAsked;
        return true;
    };
    gSymbolFontCalls.mapCharacters = [](CWordContents*, int32_t, int32_t) {
        ++gSymbolMapped;
        return true;
    };
    gSymbolNeedAsked = gSymbolUserAsked = gSymbolMapped = 0;
    auto script = Script({u"ab", u"cd\r", u"ef"});
    script->styles = true;
    script->runs[0].paraStyle = script->runs[1].paraStyle = script->runs[2].paraStyle = place->body;
    script->runs[1].charStyle = place->emphasis;
    script->runs[2].charStyle = place->bodyText;
    Import(script);
    EXPECT_EQ(Body(), u"abcd\ref");
    EXPECT_EQ(CharStyleAt(2), place->emphasis);
    EXPECT_EQ(gSymbolUserAsked, 0);
    EXPECT_EQ(gSymbolMapped, 0);
    EXPECT_EQ(gSymbolNeedAsked, 0);
}

TEST_F(WordTextImporterTest, CharactersComeInBlocksOfAtMost256AndControlsStayOut) {
    std::u16string many(1000, u'x');
    many[10] = 0;
    many[20] = kAnchorChar;
    many[30] = kEndOfTextMark;
    many[40] = 31;
    XScriptedTextAccess* source = Import(Script({many}));
    for (const int32_t asked : source->asked)
        EXPECT_LE(asked, kImportBufferChars);
    EXPECT_EQ(Body(), std::u16string(996, u'x'));
}

// An application that keeps or drops the optional hyphens of imported text.
class THyphenPreferenceApplication final : public CApplication {
public:
    explicit THyphenPreferenceApplication(bool keep) : keep(keep) {}
    int32_t GetPropertyPreference(uint32_t property, TValue* into) override {
        if (property != kPrefKeepImportedHyphens)
            return CApplication::GetPropertyPreference(property, into);
        into->Set(kTypeBoolean, uintptr_t{keep});
        return 0;
    }
    bool keep;
};

// Optional hyphens (character 31) stay out of the text; with the application keeping them each
// leaves a hyphenation mark before the character behind it, also across the blocks the
// characters come in and across runs; one at the very end marks nothing.
TEST_F(WordTextImporterTest, OptionalHyphensLeaveTheirMarksWhenTheApplicationKeepsThem) {
    const char16_t hyphen = 31;
    std::u16string first(kImportBufferChars - 1, u'a');
    first += hyphen; // the last character of the first block
    first += u"bc";
    first += hyphen;
    first += u"d";
    const std::u16string second = std::u16string(1, hyphen) + u"ef" + hyphen;
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        TearDown();
        SetUp();
        CApplication* const before = gApplication;
        {
            TempRef<CApplication> application(new THyphenPreferenceApplication(keep));
            Import(Script({first, second}));
        }
        gApplication = before;
        const std::u16string body = Body();
        ASSERT_EQ(body, std::u16string(kImportBufferChars - 1, u'a') + u"bcdef");
        std::vector<int32_t> marked;
        TBlockCursor cursor(blocks, 0);
        for (int32_t p = 0; p < static_cast<int32_t>(body.size()); ++p)
            if (cursor.CharBits(p) & kMarkHyphenation) marked.push_back(p);
        const int32_t b = kImportBufferChars - 1; // where the "b" went
        const std::vector<int32_t> expected =
            keep ? std::vector<int32_t>{b, b + 2, b + 3} : std::vector<int32_t>{};
        EXPECT_EQ(marked, expected) << "before b, d and e";
    }
}

// Pasted plain text (the access a paste or a drop reads) keeps its optional hyphens' marks
// when the application keeps them, and loses only the hyphens otherwise; a piece of nothing but
// a hyphen (the scripted source's second run) hands its mark to the next character.
TEST_F(WordTextImporterTest, PlainTextKeepsItsOptionalHyphensMarksWhenTheApplicationKeepsThem) {
    const std::string bytes = "hy\x1Fphen\x1F\x1F, op\x1Ftional";
    const std::u16string shown = u"hyphen, optional";
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        TearDown();
        SetUp();
        CApplication* const before = gApplication;
        {
            TempRef<CApplication> application(new THyphenPreferenceApplication(keep));
            std::vector<uint8_t> data(bytes.begin(), bytes.end());
            TempRef<TPtrStream> stream(
                new TPtrStream(data.data(), static_cast<int32_t>(data.size())));
            TempRef<CStr> name(CStr::Create("UTF-8"));
            TempRef<XPlainTextAccess> access(new XPlainTextAccess(stream.Get(), name.Get()));
            const TTextRange body = text->BodyRange();
            TWordTextImporter importer(text);
            text->SetBusy(true);
            importer.Import(access.Get(), body, nullptr, access->ProgressUnitsRemaining());
            text->SetBusy(false);
        }
        gApplication = before;
        ASSERT_EQ(Body(), shown);
        std::vector<int32_t> marked;
        TBlockCursor cursor(blocks, 0);
        for (int32_t p = 0; p < static_cast<int32_t>(shown.size()); ++p)
            if (cursor.CharBits(p) & kMarkHyphenation) marked.push_back(p);
        const std::vector<int32_t> expected =
            keep ? std::vector<int32_t>{2, 6, 10} : std::vector<int32_t>{};
        EXPECT_EQ(marked, expected) << "before p, the comma and t";
    }
    // A run that is only a hyphen marks the first character of the run behind it.
    TearDown();
    SetUp();
    CApplication* const before = gApplication;
    {
        TempRef<CApplication> application(new THyphenPreferenceApplication(true));
        Import(Script({u"ab", std::u16string(1, char16_t{31}), u"cd"}));
    }
    gApplication = before;
    ASSERT_EQ(Body(), u"abcd");
    TBlockCursor cursor(blocks, 0);
    EXPECT_TRUE(cursor.CharBits(2) & kMarkHyphenation) << "before c";
    EXPECT_FALSE(cursor.CharBits(3) & kMarkHyphenation);
}

TEST_F(WordTextImporterTest, DamagedSourcesStopWithinTheLimitsOrImportWhatTheyHave) {
    {
        // A run that claims more characters than it has: what it has comes in.
        auto script = Script({u"abc", u"d"});
        script->runs[0].length = 1 << 30;
        script->ranges.push_back(Range(kScriptFormula, 0, 1 << 29, (1 << 29) + 1));
        Import(script);
        EXPECT_EQ(Body(), u"abcd");
    }
    const TTextImportLimits small{64, 64, 4096};
    {
        // A footnote whose text never ends.
        auto script = Script({u"a*b"});
        TScriptRange note = Range(kScriptFootnote, 0, 1, 2);
        note.note = Script({u"again"});
        note.note->endless = true;
        script->ranges.push_back(note);
        EXPECT_ERROR_STATUS(Import(script, small), kStatusDamagedTextSource);
        EXPECT_EQ(Count(text->TextMarkers(false)), 0);
    }
    {
        // More ranges than the limit, all at one offset.
        auto script = Script({u"abc"});
        for (int i = 0; i < 100; ++i)
            script->ranges.push_back(Range(kScriptFormula, 0, 1, 1));
        EXPECT_ERROR_STATUS(Import(script, small), kStatusDamagedTextSource);
    }
    {
        // A source that never runs out of runs.
        auto script = Script({u"z"});
        script->endless = true;
        EXPECT_ERROR_STATUS(Import(script, small), kStatusDamagedTextSource);
    }
}

} // namespace
