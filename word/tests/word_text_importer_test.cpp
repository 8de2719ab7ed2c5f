// The import of a text access into a word text: footnotes, formulas, styles, named markers,
// the blocks it reads in, and sources whose runs and ranges are damaged.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/tp_list.h"
#include "word/testing/scripted_text_access.h"
#include "word/testing/styled_text_place.h"
#include "word/word_text_importer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

TEST_F(WordTextImporterTest, EachRunTakesItsStylesAndTheParagraphStyleAgainAfterAParagraphEnd) {
    auto script = Script({u"ab", u"cd\r", u"ef"});
    script->styles = true;
    script->runs[0].paraStyle = script->runs[1].paraStyle = script->runs[2].paraStyle =
        place->body;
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

TEST_F(WordTextImporterTest, CharactersComeInBlocksOfAtMost256AndControlsStayOut) {
    std::u16string many(1000, u'x');
    many[10] = 0;
    many[20] = kFloatingAnchorChar;
    many[30] = kEndOfTextMark;
    many[40] = 31;
    XScriptedTextAccess* source = Import(Script({many}));
    for (const int32_t asked : source->asked)
        EXPECT_LE(asked, kImportBufferChars);
    EXPECT_EQ(Body(), std::u16string(996, u'x'));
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
