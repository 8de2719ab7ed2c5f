// The generated index and table of contents of a document: page references of equal entries
// merged into runs, groups by the entries' first characters, sub-levels from the entries'
// paths, synonyms that differ only in case merged, headings from the paragraph styles'
// contents levels in the order of their scopes and pages, the lines' paragraph styles by
// level, and the document's commands with their page scopes.
#include "components/component_list/component_list.h"
#include "components/index/index_component.h"
#include "core/dictionaries/tagged_access.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/message.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"
#include "storage/documents/index_list.h"
#include "storage/tests/document_file_fixture.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "storage/documents/generation_scopes.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/typing_text.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "word/index_entries.h"
#include "word/index_generation.h"
#include "word/word_contents.h"
#include "ui/views/windows/window.h"
#include "word/word_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A reference reads {first page, last page, format, scope number}. Format and scope keep
// references apart: pages 1 to 2 of format 0 and page 1 of format 3 stay two references although
// their numbers meet. Within one format and scope, pages that overlap or follow directly become
// one run.
TEST(IndexPageRefs, RunsOfOneFormatFuseAndFormatsStayApartInScopeOrder) {
    using R = TIndexPageRef;
    // The cases give the two lists in both orders, the later pages first in some of them, so the
    // result may not depend on which list the lower pages come from.
    struct TCase {
        const char* what;
        std::vector<R> first, second, fused;
    } cases[] = {
        {"a page before a range that follows it", {{3, 3, 0, 1}}, {{4, 6, 0, 1}}, {{3, 6, 0, 1}}},
        {"a page inside a range", {{4, 6, 0, 1}}, {{5, 5, 0, 1}}, {{4, 6, 0, 1}}},
        {"two following pages", {{4, 4, 0, 1}}, {{3, 3, 0, 1}}, {{3, 4, 0, 1}}},
        {"pages apart stay apart, in order",
         {{9, 9, 0, 1}},
         {{2, 2, 0, 1}},
         {{2, 2, 0, 1}, {9, 9, 0, 1}}},
        {"overlapping ranges", {{2, 5, 0, 1}}, {{4, 8, 0, 1}}, {{2, 8, 0, 1}}},
        {"other formats in scope order",
         {{1, 1, 2, 2}},
         {{5, 5, 0, 1}},
         {{5, 5, 0, 1}, {1, 1, 2, 2}}},
        {"a format's pages together",
         {{1, 1, 0, 1}, {1, 1, 3, 2}},
         {{2, 2, 0, 1}},
         {{1, 2, 0, 1}, {1, 1, 3, 2}}},
    };
    // The case's description goes into the failure message, since the loop would otherwise not
    // tell which row failed.
    for (const TCase& c : cases)
        EXPECT_EQ(CombinePageRefs(c.first, c.second), c.fused) << c.what;
}

// The length of a run decides its form: one page stands alone, two pages are written with a comma
// ("3, 4"), and three or more become a range with an en dash (U+2013). Each number goes through
// the caller's function with its own format, so 2 to 4 in format 5 gives ii–iv.
TEST(IndexPageRefs, OnePageTwoPagesAndRangesAreWrittenInTheirFormats) {
    // Good for small numbers alone: the roman table ends at 5, and the other formats write a
    // single digit, so n must stay within 0 to 9 there.
    const auto page = [](int32_t n, int16_t format) {
        // Format 5 writes roman numerals for the test.
        static const char16_t* roman[] = {u"", u"i", u"ii", u"iii", u"iv", u"v"};
        return format == 5 ? std::u16string(roman[n]) : std::u16string(1, char16_t(u'0' + n));
    };
    EXPECT_EQ(PageRefsText({{3, 3, 0, 1}}, page), u"3");
    EXPECT_EQ(PageRefsText({{3, 4, 0, 1}}, page), u"3, 4");
    EXPECT_EQ(PageRefsText({{3, 6, 0, 1}, {2, 4, 5, 2}}, page), u"3\u20136, ii\u2013iv");
    EXPECT_EQ(PageRefsText({}, page), u"");
}

// Ten characters to a page; the second scope numbers its pages from 101.
CObject* gSecondScope = nullptr;
// Stands in for the layout. Position 25 gives 1 + 25 / 10 = 3, and 103 when the owner is the
// second scope. The owner is compared by its address alone, so the tests can use an otherwise
// meaningless object as a scope.
bool TenToAPage(CWordContents*, int32_t position, CObject* owner, int16_t* page) {
    *page = static_cast<int16_t>(1 + position / 10 + (owner == gSecondScope ? 100 : 0));
    return true;
}

// Gives each test a fresh document and the ten-characters-a-page rule, with helpers that mark
// entries and apply styles by character position and read generated texts back as plain lines. A
// test therefore chooses its page numbers by padding its words with spaces to multiples of ten.
class IndexGenerationTest : public DocumentFileTest {
protected:
    IndexGenerationTest() : DocumentFileTest("generated.vld", "C#+D", 0x6D042) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        // Installing the call hands back the one it replaces. TearDown puts that one back, so that
        // the rule of ten does not reach tests outside this fixture.
        pageLookup = SetPageLookupCall(&TenToAPage);
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
    }
    void TearDown() override {
        SetPageLookupCall(pageLookup);
        gSecondScope = nullptr;
        // The reflow thread is released ahead of the base class's own teardown; where none exists
        // there is nothing to do.
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        DocumentFileTest::TearDown();
    }
    CComponentList* List() { return static_cast<CComponentList*>(document->ComponentList()); }
    // Replaces the whole body of a new word text, so position 0 is the first of the given
    // characters and the positions passed to Entry and Style can be counted in the string itself.
    CWordContents* NewText(const std::u16string& chars) {
        const RClusterItem item =
            List()->CreateComponent(document, kCWordContentsClassTag, 0, nullptr, nullptr, nullptr);
        auto* text = static_cast<CWordContents*>(item.ClusterHead());
        text->SetAutoDelete(false);
        TTextRange body = text->BodyRange();
        const CStr string(chars.c_str());
        text->ReplaceTextWithString(&body, &string, nullptr, 0);
        return text;
    }
    // An index entry over [from, to) of the text; its number in the text's list.
    static int32_t Entry(CWordContents* text, int32_t from, int32_t to) {
        // The range is held by two text positions allocated for the call. They are needed until
        // the entry is made and are freed afterwards; the entry is then found through its marker
        // and not through them.
        CTextBlockList* blocks = text->TextBlocks();
        const TTextRange r{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        const uint32_t marker = text->CreateINDEXEntry(r, 0, 0);
        blocks->FreeTP(r.start);
        blocks->FreeTP(r.end);
        // Making the entry has given the text a list, so IndexList(false) finds one here.
        // FindEntry answers 0 for a marker it does not know, which makes 0 no valid entry number.
        return text->IndexList(false)->FindEntry(marker);
    }
    // Returns the number that ApplyParagraphStyle takes. Generation finds the styles of its own
    // lines by their names, such as "Index 1" or "Contents 2", so the exact name matters.
    int32_t AddParaStyle(const char16_t* name, uint8_t contentsLevel) {
        TTaggedMallocAccess access(0);
        // Level 0 leaves the property out of the style altogether. Paragraphs in such a style give
        // no headings.
        if (contentsLevel > 0)
            access.SetTypedData(kParaPropContentsLevel, kTypeInt8, &contentsLevel,
                                sizeof contentsLevel);
        CStr n(name);
        return document->TextStyles()->AddStyleElement(kCParaStyleClassTag, 0, &n, access.Buffer(),
                                                       static_cast<uint32_t>(access.BufferSize()));
    }
    // The tests pass the same position twice, which styles the whole paragraph around that point.
    static void Style(CWordContents* text, int32_t from, int32_t to, int32_t style) {
        CTextBlockList* blocks = text->TextBlocks();
        const int32_t a = blocks->NewTPAt(from, 0), b = blocks->NewTPAt(to, 0);
        text->ApplyParagraphStyle(a, b, style);
        blocks->FreeTP(a);
        blocks->FreeTP(b);
    }
    // The lines of a generated text, without the end of the text.
    static std::vector<std::u16string> Lines(CWordContents* text) {
        CTextBlockList* blocks = text->TextBlocks();
        const TTextRange body = text->BodyRange();
        const int32_t from = blocks->PosOfTP(body.start);
        const std::u16string chars = TextChars(blocks, from, blocks->PosOfTP(body.end) - from);
        std::vector<std::u16string> lines;
        size_t start = 0;
        // Each carriage return closes a line. "a\r\rb" gives "a", an empty line and "b".
        for (size_t at; (at = chars.find(u'\r', start)) != std::u16string::npos; start = at + 1)
            lines.push_back(chars.substr(start, at - start));
        // A last line without a carriage return still counts, while a closing carriage return adds
        // no empty line: "a\r" gives just "a".
        if (start < chars.size()) lines.push_back(chars.substr(start));
        return lines;
    }
    // The name of the paragraph style of each line.
    static std::vector<std::u16string> LineStyles(CWordContents* text) {
        std::vector<std::u16string> names;
        int32_t at = text->TextBlocks()->PosOfTP(text->BodyRange().start);
        for (const std::u16string& line : Lines(text)) {
            CParaStyle* style = text->ParagraphStyleAt(at);
            CStr name;
            if (style) style->Name(&name);
            names.push_back(name.ToUTF16());
            // The extra 1 steps over the carriage return that Lines removed: after "Index" at 0
            // the next line starts at 6.
            at += static_cast<int32_t>(line.size()) + 1;
        }
        return names;
    }
    // Generates the index or the table of contents and returns the text that the document's word
    // module now holds. The page numbers come from TenToAPage, so a test that wants a second run
    // of numbers must set gSecondScope to the same object it passes here.
    CWordContents* Generated(bool index, CObject* second = nullptr) {
        // The list of scopes ends at the first null. Without a second scope it is the document
        // alone.
        CObject* scopes[] = {document, second, nullptr};
        if (index)
            GenerateIndexText(document, scopes);
        else
            GenerateTOCText(document, scopes);
        auto* module = static_cast<CWordModuleDocument*>(
            document->LookupModuleDocument(kCWordModuleDocumentClassTag));
        return index ? module->IndexText() : module->TocText();
    }

    CMivoDocument* document = nullptr;
    TPageLookupCall pageLookup = nullptr;
};

// Equal terms share a line with their pages combined, letter groups come first, and terms that
// begin with another character follow under Symbols and then Numbers. The leading space of "
// space" is part of the marked text and puts it among the symbols.
TEST_F(IndexGenerationTest, EqualEntriesBecomeOneLineUnderTheGroupOfTheirFirstCharacter) {
    // Ten characters to a page: "alpha" on pages 1 and 3, a range over pages 4 to 6.
    CWordContents* text = NewText(std::u16string(u"alpha     beta      alpha     ") +
                                  u"7up       " + u" space    " + u"          ");
    Entry(text, 0, 5);
    Entry(text, 10, 14);
    Entry(text, 20, 25);
    Entry(text, 30, 33);
    Entry(text, 40, 46);
    CINDEXList* entries = text->IndexList(false);
    // The marked range runs from 30 to 55, so its pages are 1 + 30 / 10 = 4 to 1 + 55 / 10 = 6. An
    // entry with a synonym is listed under the synonym and not under its marked text. "alpha" thus
    // has 1, 3 and 4–6, and as 3 and 4 follow each other the line reads 1, 3–6.
    entries->AddNewSynonim(Entry(text, 30, 55), u"alpha", u"");
    CWordContents* index = Generated(true);
    EXPECT_EQ(Lines(index),
              (std::vector<std::u16string>{u"Index", u"A", u"alpha\t1, 3\u20136", u"B", u"beta\t2",
                                           u"Symbols", u" space\t5", u"Numbers", u"7up\t4"}));
    // Merging happens in the generated lines alone: five entries and the one with the synonym
    // remain six, though the index shows four terms.
    EXPECT_EQ(entries->Count(), 6) << "the entries stay as they were";
}

// The path becomes a line of its own above its terms, without pages, and its first character
// chooses the group: "apple" and "pear" stand under F because of "fruit". The two apples share
// term and path and so become one line.
TEST_F(IndexGenerationTest, PathsGiveSubLevelsInTheLevelsParagraphStyles) {
    AddParaStyle(u"Index Title", 0);
    AddParaStyle(u"Index Group", 0);
    AddParaStyle(u"Index 1", 0);
    AddParaStyle(u"Index 2", 0);
    CWordContents* text = NewText(u"apple     pear      apple     ");
    // IndexList(true) makes the list if the text has none yet. It is fetched before the first
    // entry here, when IndexList(false) would have nothing to return.
    CINDEXList* entries = text->IndexList(true);
    entries->SetEntryDetails(Entry(text, 0, 5), u"fruit", u"");
    entries->SetEntryDetails(Entry(text, 10, 14), u"fruit", u"");
    entries->SetEntryDetails(Entry(text, 20, 25), u"fruit", u"");
    CWordContents* index = Generated(true);
    EXPECT_EQ(Lines(index),
              (std::vector<std::u16string>{u"Index", u"F", u"fruit", u"apple\t1, 3", u"pear\t2"}));
    // The title and the group have styles of their own; below them the number in the style's name
    // is the depth of the line, "fruit" at 1 and its terms at 2.
    EXPECT_EQ(LineStyles(index), (std::vector<std::u16string>{u"Index Title", u"Index Group",
                                                              u"Index 1", u"Index 2", u"Index 2"}));
}

// A sort key replaces the text for grouping and order but not for display: "zeta" comes first
// under A because of its key "A". The 0 addresses the entry itself; its synonyms count from 1.
TEST_F(IndexGenerationTest, SortKeysChooseTheGroupAndTheOrder) {
    CWordContents* text = NewText(u"zeta      eta       theta     ");
    CINDEXList* entries = text->IndexList(true);
    entries->ChangeSortKey(Entry(text, 0, 4), 0, u"A");
    entries->ChangeSortKey(Entry(text, 10, 13), 0, u"B");
    entries->ChangeSortKey(Entry(text, 20, 25), 0, u"B\u001Eb");
    EXPECT_EQ(Lines(Generated(true)), (std::vector<std::u16string>{u"Index", u"A", u"zeta\t1", u"B",
                                                                   u"eta\t2", u"theta\t3"}));
}

// "Apple" is added first, yet the line reads "apple", so the first spelling does not simply win.
// Both synonyms belong to one entry, and its page appears once.
TEST_F(IndexGenerationTest, SynonymsThatDifferOnlyInCaseMergeIntoTheEntrysText) {
    CWordContents* text = NewText(u"apple     ");
    CINDEXList* entries = text->IndexList(true);
    const int32_t entry = Entry(text, 0, 5);
    entries->AddNewSynonim(entry, u"Apple", u"");
    entries->AddNewSynonim(entry, u"apple", u"");
    EXPECT_EQ(Lines(Generated(true)), (std::vector<std::u16string>{u"Index", u"A", u"apple\t1"}));
}

// The entry at position 0 is on page 1 of the first scope and page 101 of the second, and the
// pages are listed in the order the scopes were given.
TEST_F(IndexGenerationTest, ScopesKeepTheirPagesApartInScopeOrder) {
    CWordContents* text = NewText(u"alpha     ");
    Entry(text, 0, 5);
    // Any object will do as a scope here, because TenToAPage looks at its address alone. The
    // reference must outlive the generation that uses it.
    TempRef<CStr> second(new CStr);
    gSecondScope = second.Get();
    EXPECT_EQ(Lines(Generated(true, second.Get())),
              (std::vector<std::u16string>{u"Index", u"A", u"alpha\t1, 101"}));
}

// Paragraphs become headings through the contents level of their style, whichever text they are
// in, and that level also chooses the "Contents" style of the generated line.
TEST_F(IndexGenerationTest, HeadingsComeFromTheContentsLevelsOfTheParagraphStyles) {
    const int32_t h1 = AddParaStyle(u"Heading 1", 1);
    const int32_t h2 = AddParaStyle(u"Heading 2", 2);
    AddParaStyle(u"Contents Title", 0);
    AddParaStyle(u"Contents 1", 0);
    AddParaStyle(u"Contents 2", 0);
    //                             0         10        20        30
    CWordContents* text = NewText(u"Intro\rbody text\r\rMore\rlast words of it\r");
    const int32_t body = AddParaStyle(u"Body", 0);
    Style(text, 0, 0, h1); // "Intro"
    Style(text, 6, 6, body);
    Style(text, 16, 16, h1); // an empty paragraph: no heading
    Style(text, 17, 17, h2); // "More"
    Style(text, 22, 22, body);
    // A text of its own begins again at position 0, so "Second" is on page 1 like "Intro" and has
    // to be placed before "More" of the first text.
    CWordContents* other = NewText(u"Second\r");
    Style(other, 0, 0, h1);
    CWordContents* toc = Generated(false);
    EXPECT_EQ(Lines(toc), (std::vector<std::u16string>{u"Table of Contents", u"Intro\t1",
                                                       u"Second\t1", u"More\t2"}))
        << "by page, then by the order of the texts";
    EXPECT_EQ(LineStyles(toc), (std::vector<std::u16string>{u"Contents Title", u"Contents 1",
                                                            u"Contents 1", u"Contents 2"}));
    // A second generation replaces the first; with two scopes the first scope's come first.
    TempRef<CStr> second(new CStr);
    // The page lookup now adds 100 for this scope, which repeats each heading with its second
    // number. The scope goes before the page in the order, so the three lines of the first scope
    // stay together.
    gSecondScope = second.Get();
    EXPECT_EQ(
        Lines(Generated(false, second.Get())),
        (std::vector<std::u16string>{u"Table of Contents", u"Intro\t1", u"Second\t1", u"More\t2",
                                     u"Intro\t101", u"Second\t101", u"More\t102"}));
}

// Without entries or headings a text is still made: Lines reads from it, so a null result would
// not pass. No group or style is needed for the title line.
TEST_F(IndexGenerationTest, AnEmptyDocumentGetsTheTitlesAlone) {
    EXPECT_EQ(Lines(Generated(true)), std::vector<std::u16string>{u"Index"});
    EXPECT_EQ(Lines(Generated(false)), std::vector<std::u16string>{u"Table of Contents"});
    EXPECT_EQ(Lines(Generated(false)), std::vector<std::u16string>{u"Table of Contents"})
        << "generated twice, the text is made anew";
}

// The commands check what they need in turn and report the first thing missing as an error status,
// which ErrorStatusOf catches. With page scopes in the message the contents command runs through
// and returns 0.
TEST_F(IndexGenerationTest, TheDocumentsCommandsTakeTheirScopesFromTheMessage) {
    // Without index entries there is no index component to generate from.
    TMessage index(0x1485010, nullptr);
    // The message has no scopes either, but the missing index component is reported first. With an
    // entry present the same command gets as far as the scopes and reports those.
    EXPECT_EQ(ErrorStatusOf([&] { document->GenerateINDEX(&index); }),
              static_cast<int32_t>(0x81485018));
    // Without a layout there are no page scopes.
    TMessage contents(0x1451060, nullptr);
    EXPECT_EQ(ErrorStatusOf([&] { document->GenerateTOC(&contents); }),
              static_cast<int32_t>(0x81451058));
    // A token list: at most 31 of its objects.
    std::vector<TempRef<CStr>> objects;
    TValueList tokens;
    for (int i = 0; i < 40; ++i) {
        objects.emplace_back(new CStr);
        TToken token(objects.back().Get(), nullptr);
        tokens.AddElement(&token, true);
    }
    contents.SetElement(0x14510A7, &tokens, true);
    const std::vector<CObject*> scopes = document->GenerationScopes(&contents);
    // Must stop the test on failure, as front() and back() of an empty vector are undefined. Of
    // the 40 objects those numbered 0 to 30 are kept, so the limit drops the later ones and does
    // not refuse the command.
    ASSERT_EQ(scopes.size(), 31u);
    EXPECT_EQ(scopes.front(), objects.front().Get());
    EXPECT_EQ(scopes.back(), objects[30].Get());
    NewText(u"Intro\r");
    EXPECT_EQ(document->GenerateTOC(&contents), 0);
}

// A change the user could take back before the generation.
class TNoteUndoer final : public CUndoer {
public:
    explicit TNoteUndoer(CObject* owner) : CUndoer(owner, 0x7D1A4, true, nullptr, 1) {}
    // Nothing is taken back here; the record just has to be in the history so that its
    // disappearance can be seen.
    void UndoRedo() override {}
};

TEST_F(IndexGenerationTest, GeneratingDiscardsTheDocumentsUndoHistory) {
    // The document from SetUp is given up for one made with NewDocument(true), in which the test
    // expects to find an undo behavior. The member must point to the new one, since Generated
    // works on it.
    Close();
    document = NewDocument(true);
    document->Initialize(nullptr, nullptr);
    CUndoBehavior* undo = nullptr;
    // Stops at the first undo behavior in the document's chain; without one the pointer stays null
    // and the assertion below ends the test before it is used.
    for (CBehavior* b = document->FirstBehavior(); b && !undo; b = b->NextBehavior())
        if (b->IsA(kCUndoBehaviorClassTag)) undo = static_cast<CUndoBehavior*>(b);
    ASSERT_NE(undo, nullptr);
    TempRef<TNoteUndoer> record(new TNoteUndoer(document));
    undo->AddUndo(record.Get(), 1);
    // Shows that there is a step to lose; without this check the test would also pass if the
    // record had never been added.
    ASSERT_TRUE(undo->CanUndo());
    Generated(false);
    EXPECT_FALSE(undo->CanUndo()) << "the generated text cannot be taken back piecemeal";
}

} // namespace

namespace {

// What a user types carries the sort form in angle brackets and, with levels, a colon between
// them; a backslash takes the next such character literally. The sort forms of the levels are
// joined with U+001F, and a level without one keeps its empty place: "fruit<f>:apple" gives "f",
// U+001F and nothing. With no sort form at all the result is empty, without separators.
TEST(IndexEntryTexts, TypedTextsSplitIntoDisplayAndSortFormAndBack) {
    struct TCase {
        const char16_t* typed;
        bool levels;
        const char16_t* display;
        const char16_t* sort;
    } cases[] = {
        {u"Goethe<Goethe, J. W.>", false, u"Goethe", u"Goethe, J. W."},
        {u"plain", false, u"plain", u""},
        {u"a \\<b\\> c", false, u"a <b> c", u""},
        {u"back\\\\slash<b>", false, u"back\\slash", u"b"},
        {u"fruit<f>:apple", true, u"fruit:apple", u"f\u001F"},
        {u"fruit:apple", true, u"fruit:apple", u""},
        {u"a\\:b:c<x>", true, u"a:b:c", u"\u001Fx"},
    };
    for (const TCase& c : cases) {
        std::u16string display, sort;
        SplitIndexText(c.typed, c.levels, &display, &sort);
        EXPECT_EQ(display, c.display);
        EXPECT_EQ(sort, c.sort);
        // The display form of "a\:b:c" is "a:b:c", where the literal colon looks like a level's
        // separator. Such a text cannot be rebuilt from its display form and is left out of the
        // way back.
        if (std::u16string(c.typed).find(u"\\:") == std::u16string::npos) {
            std::u16string again, againSort;
            // Compares the split parts and not the typed strings: the rebuilt text may be written
            // in another way as long as it splits into the same two forms.
            SplitIndexText(IndexTextAsTyped(display, sort, c.levels), c.levels, &again, &againSort);
            EXPECT_EQ(again, display);
            EXPECT_EQ(againSort, sort);
        }
    }
    // A sort form must be closed, must end the text and may occur once. A bracket without its
    // partner, or the pair in the wrong order, is refused as well.
    for (const char16_t* bad : {u"word<key>after", u"a<b><c>", u"a<b", u"a>b", u"a>b<c", u"x<"}) {
        std::u16string display, sort;
        EXPECT_ERROR_STATUS(SplitIndexText(bad, false, &display, &sort), kStatusIndexTextMalformed);
    }
    std::u16string display, sort;
    // Each level is checked by itself, and one bad level refuses the whole text although "ok" is
    // in order.
    EXPECT_ERROR_STATUS(SplitIndexText(u"ok:bad<x>y", true, &display, &sort),
                        kStatusIndexTextMalformed);
}

} // namespace

// Follows ChangeSynonim for an entry without synonyms, with one and with two. Number 0 means the
// entry itself: it makes a synonym in the first case, reaches the single synonym in the second and
// is refused in the third.
TEST_F(IndexGenerationTest, ChangingTheEntryItselfMakesItsFirstSynonymWithItsSecondText) {
    CWordContents* text = NewText(u"apple pear");
    CINDEXList* entries = text->IndexList(true);
    const int32_t entry = Entry(text, 0, 5);
    entries->SetEntryDetails(entry, u"fruit", u"");
    const std::u16string first = u"Apfel<apple>";
    // The text is split as typed: "Apfel" becomes the term and "apple" its sort key. A null
    // pointer leaves that one of the two texts as it is.
    entries->ChangeSynonim(entry, 0, &first, nullptr);
    ASSERT_EQ(entries->SynonimCount(entry), 1);
    std::u16string term, path;
    entries->GetEntry(entry, &term, &path, 1);
    EXPECT_EQ(term, u"Apfel");
    EXPECT_EQ(path, u"fruit") << "the entry's own second text moves into its synonym";
    EXPECT_EQ(entries->GetSortingKey(entry, 1), u"apple");
    // A second text with sort forms is kept behind the first text's part of the key.
    const std::u16string second = u"Obst<fruit>";
    // Still number 0, but now there is one synonym, and the change arrives there. The new key goes
    // behind U+001E while the part for the first text, "apple", is kept.
    entries->ChangeSynonim(entry, 0, nullptr, &second);
    EXPECT_EQ(entries->GetSortingKey(entry, 1), u"apple\u001Efruit");
    entries->GetEntry(entry, &term, &path, 1);
    EXPECT_EQ(path, u"Obst");
    // A malformed text changes nothing; neither does an empty one on an entry without synonyms.
    const std::u16string bad = u"x<y>z";
    // The second text is well formed, yet it is not applied either: both are checked before the
    // synonym is touched.
    EXPECT_ERROR_STATUS(entries->ChangeSynonim(entry, 1, &bad, &second), kStatusIndexTextMalformed);
    entries->GetEntry(entry, &term, nullptr, 1);
    EXPECT_EQ(term, u"Apfel");
    const int32_t other = Entry(text, 6, 10);
    const std::u16string empty;
    entries->ChangeSynonim(other, 0, &empty, nullptr);
    EXPECT_EQ(entries->SynonimCount(other), 0);
    // With two synonyms the entry itself is ambiguous.
    entries->AddNewSynonim(entry, u"pomme", u"");
    // Number 0 could now mean either of two synonyms, so the caller has to name one by its number.
    EXPECT_ERROR_STATUS(entries->ChangeSynonim(entry, 0, &first, nullptr),
                        kStatusIndexEntryAmbiguous);
    // "Apfel" stands under F because the key of its path is "fruit", although the path shown is
    // "Obst". "pear" is marked from 6 to 10, and the end position 10 already counts as page 2,
    // which gives 1, 2. "pomme" comes from the same entry as "Apfel" and has its page.
    EXPECT_EQ(Lines(Generated(true)),
              (std::vector<std::u16string>{u"Index", u"F", u"Obst", u"Apfel\t1", u"P",
                                           u"pear\t1, 2", u"pomme\t1"}))
        << "the second text sorts under its sort form, the first under its own";
}

// Sort keys are kept by number, 0 for the entry and 1 onward for its synonyms, and every deletion
// here must leave the remaining keys with the synonyms they were given to.
TEST_F(IndexGenerationTest, DeletingSynonymsAndSortKeysKeepsTheOthersWithTheirSynonyms) {
    CWordContents* text = NewText(u"apple     ");
    CINDEXList* entries = text->IndexList(true);
    const int32_t entry = Entry(text, 0, 5);
    entries->ChangeSortKey(entry, 0, u"own");
    for (const char16_t* s : {u"one", u"two", u"three"})
        entries->AddNewSynonim(entry, s, u"");
    entries->ChangeSortKey(entry, 2, u"k2");
    entries->ChangeSortKey(entry, 3, u"k3");
    // The places are 0 to 3: "own", an empty one for "one", then "k2" and "k3". A synonym without
    // a key still takes up its place.
    EXPECT_EQ(entries->SortKeyCount(entry), 4);
    // The entry's own key and keys beyond the synonyms are not deleted.
    entries->DeleteSortKey(entry, 0);
    entries->DeleteSortKey(entry, 4);
    EXPECT_EQ(entries->GetSortingKey(entry, 0), u"own");
    // Empties the place instead of closing the gap. If the later keys moved up, "k3" would pass
    // from "three" to "two".
    entries->DeleteSortKey(entry, 2);
    EXPECT_EQ(entries->GetSortingKey(entry, 2), u"");
    EXPECT_EQ(entries->GetSortingKey(entry, 3), u"k3") << "a later synonym keeps its key";
    // Here the synonym goes too, so its place in the keys has to go with it: "two" becomes number
    // 1, "three" number 2, and "k3" moves from 3 to 2.
    entries->DeleteSynonim(entry, 1);
    ASSERT_EQ(entries->SynonimCount(entry), 2);
    std::u16string term;
    entries->GetEntry(entry, &term, nullptr, 1);
    EXPECT_EQ(term, u"two");
    EXPECT_EQ(entries->GetSortingKey(entry, 2), u"k3");
    // A number beyond the synonyms is ignored without an error.
    entries->DeleteSynonim(entry, 5);
    EXPECT_EQ(entries->SynonimCount(entry), 2);
    // "three" is grouped under K by its key, while "two" lost its key and falls back on its text.
    // The entry's own key "own" has no line, as the synonyms stand for the entry.
    EXPECT_EQ(Lines(Generated(true)),
              (std::vector<std::u16string>{u"Index", u"K", u"three\t1", u"T", u"two\t1"}));
}

namespace {

// Joins the three columns of a row into one string for comparison. An empty middle column leaves
// two spaces between the bars, as in "Birne |  | 1".
std::vector<std::u16string> RowTexts(const std::vector<TIndexEntryRow>& rows) {
    std::vector<std::u16string> texts;
    for (const TIndexEntryRow& row : rows)
        texts.push_back(row.typedText + u" | " + row.typedLevels + u" | " + row.pages);
    return texts;
}

} // namespace

// Rows are ordered across the texts by what is marked: "apple", "pear", "plum". "Pflaume"
// therefore comes last because its mark covers "plum". An entry with synonyms has one row for each
// of them and none for itself.
TEST_F(IndexGenerationTest, TheWindowsRowsGatherTheEntriesOfEveryTextWithSynonymsAndPages) {
    CWordContents* one = NewText(u"pear      apple     ");
    CWordContents* two = NewText(u"plum      ");
    CINDEXList* entries = one->IndexList(true);
    const int32_t pear = Entry(one, 0, 4);
    // The key starts with U+001E, so the first text has no sort form and "f" belongs to the path;
    // the row shows it as "fruit<f>".
    entries->SetEntryDetails(Entry(one, 10, 15), u"fruit", u"\u001Ef");
    entries->AddNewSynonim(pear, u"Birne", u"");
    // AddNewSynonim takes the text as it is to be displayed, so the brackets are plain characters.
    // As a typed text "a<b>c" would be refused, which is why the row gives it with backslashes. It
    // also sorts before "Birne", though it was added later.
    entries->AddNewSynonim(pear, u"a<b>c", u"");
    two->IndexList(true)->SetEntryTerm(Entry(two, 0, 4), u"Pflaume");
    // Entries in the order of their marked texts, an entry's synonyms in the order of theirs.
    EXPECT_EQ(RowTexts(IndexEntryRows(document)),
              (std::vector<std::u16string>{u"apple | fruit<f> | 2", u"a\\<b\\>c |  | 1",
                                           u"Birne |  | 1", u"Pflaume |  | 1"}));
}

// ChangeIndexEntryRow works on typed texts and records what it did with the given undo behavior.
// The test takes an edit back, repeats it, and then tries one that is refused.
TEST_F(IndexGenerationTest, EditingAnEntryIsOneUndoStepAndGenerationShowsIt) {
    Close();
    document = NewDocument(true);
    document->Initialize(nullptr, nullptr);
    CWordContents* text = NewText(u"apple     ");
    Entry(text, 0, 5);
    CUndoBehavior* undo = nullptr;
    for (CBehavior* b = document->FirstBehavior(); b && !undo; b = b->NextBehavior())
        if (b->IsA(kCUndoBehaviorClassTag)) undo = static_cast<CUndoBehavior*>(b);
    ASSERT_NE(undo, nullptr);
    std::vector<TIndexEntryRow> rows = IndexEntryRows(document);
    ASSERT_EQ(rows.size(), 1u);
    const std::u16string typed = u"Apfel<apple>", levels = u"Obst";
    ChangeIndexEntryRow(document, rows[0], &typed, &levels, undo);
    EXPECT_EQ(RowTexts(IndexEntryRows(document)),
              (std::vector<std::u16string>{u"Apfel<apple> | Obst | 1"}));
    // The key is "apple" with no part for the path, and the group is A and not the O of "Obst".
    // Compare the case where the path has a sort form of its own, which then chooses the group.
    EXPECT_EQ(Lines(Generated(true)),
              (std::vector<std::u16string>{u"Index", u"A", u"Obst", u"Apfel\t1"}));
    // Generating dropped the history; a new edit is taken back whole.
    const std::u16string again = u"Pomme";
    // The rows are a copy of the state when they were read. The first edit gave the entry a
    // synonym, so the rows are read again before the next one.
    rows = IndexEntryRows(document);
    // The null levels leave the path "Obst" alone; the first text loses its sort form, as "Pomme"
    // is typed without one.
    ChangeIndexEntryRow(document, rows[0], &again, nullptr, undo);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(RowTexts(IndexEntryRows(document)),
              (std::vector<std::u16string>{u"Apfel<apple> | Obst | 1"}));
    undo->Redo();
    EXPECT_EQ(IndexEntryRows(document)[0].typedText, u"Pomme");
    // A malformed text is refused and leaves no step behind.
    undo->KillUndo();
    const std::u16string bad = u"x<y";
    EXPECT_ERROR_STATUS(
        ChangeIndexEntryRow(document, IndexEntryRows(document)[0], &bad, nullptr, undo),
        kStatusIndexTextMalformed);
    EXPECT_FALSE(undo->CanUndo());
}

// Entry and mark go together in both directions: deleting a row of an entry without synonyms
// removes the mark from the text, and deleting the marked text removes the entry. Deleting the row
// of one synonym among several leaves entry and mark in place.
TEST_F(IndexGenerationTest, DeletingAnEntryTakesItsMarkAndDeletingItsTextTakesTheEntry) {
    CWordContents* text = NewText(u"apple     pear      plum      ");
    CINDEXList* entries = text->IndexList(true);
    const int32_t apple = Entry(text, 0, 5);
    // The marker identifies the entry apart from its number in the list, so it can still be looked
    // up once the entry is gone.
    const uint32_t appleMark = entries->EntryMarker(apple);
    const int32_t pear = Entry(text, 10, 14);
    entries->AddNewSynonim(pear, u"Birne", u"");
    entries->AddNewSynonim(pear, u"poire", u"");
    Entry(text, 20, 24);
    std::vector<TIndexEntryRow> rows = IndexEntryRows(document);
    // One row for "apple", two for the synonyms of "pear" and one for "plum". The rows are then
    // used by number, hence the assertion.
    ASSERT_EQ(rows.size(), 4u);
    DeleteIndexEntryRow(document, rows[0]);
    EXPECT_EQ(entries->FindEntry(appleMark), 0);
    EXPECT_EQ(static_cast<CCalculatedText*>(text->TextMarkers(false))->ValidCount(), 2)
        << "the mark left the text";
    // Read again after the deletion: the rows are now "Birne", "poire" and "plum", so number 1 is
    // the second synonym.
    rows = IndexEntryRows(document);
    DeleteIndexEntryRow(document, rows[1]); // the synonym "poire"
    EXPECT_EQ(RowTexts(IndexEntryRows(document)),
              (std::vector<std::u16string>{u"Birne |  | 2", u"plum |  | 3"}));
    // The marked text deleted: its entry leaves the list.
    CTextBlockList* blocks = text->TextBlocks();
    // From 18 to 28, which includes the mark at 20 to 24 with some of the spaces around it. "pear"
    // at 10 to 14 lies before the range and keeps its page.
    TTextRange plum{blocks->NewTPAt(18, 0), blocks->NewTPAt(28, 0), 0};
    const CStr none(u"");
    text->ReplaceTextWithString(&plum, &none, nullptr, 0);
    blocks->FreeTP(plum.start);
    blocks->FreeTP(plum.end);
    EXPECT_EQ(RowTexts(IndexEntryRows(document)), (std::vector<std::u16string>{u"Birne |  | 2"}));
    EXPECT_EQ(Lines(Generated(true)), (std::vector<std::u16string>{u"Index", u"B", u"Birne\t2"}));
}

namespace {

// The document's index component over the index lists of its texts.
class IndexComponentTest : public IndexGenerationTest {
protected:
    // Asks the document anew at each call. The result is null when the document has no index
    // component, which a test should rule out before it relies on it.
    CINDEXComponent* Index() {
        return dynamic_cast<CINDEXComponent*>(document->INDEXComponent(false));
    }
    // An index address as the part code of a request.
    static TValue Address(CINDEXList* list, int32_t entry, int16_t synonym) {
        // Synonym 0 stands for the entry itself, 1 and up for its synonyms. The list is part of
        // the address because entry numbers count within one text's list.
        const TINDEXAddress address{entry, synonym, list};
        return TValue(kTypeINDEXAddress, &address, static_cast<int16_t>(sizeof address), false);
    }
    // Reads one text of an entry through the component, as a request from outside would. A refusal
    // becomes a visible string, so that it cannot be taken for an empty text.
    std::u16string Text(CINDEXList* list, int32_t entry, int16_t synonym, uint32_t tag) {
        const TValue address = Address(list, entry, synonym);
        TValue out;
        if (Index()->GetProperty(tag, &out, &address, false) != 0) return u"(refused)";
        TempRef<CStr> text(out.AcquireStr());
        return text ? text->ToUTF16() : u"";
    }
};

// Entries are made in the second text first, so the order of the result cannot come from the order
// of marking. The text without entries is left out of the count and the list.
TEST_F(IndexComponentTest, ItNamesItselfCountsTheIndexedTextsAndRefusesItsFixedProperties) {
    CWordContents* first = NewText(u"apple     ");
    CWordContents* second = NewText(u"pear      ");
    NewText(u"no entries");
    Entry(second, 0, 4);
    Entry(first, 0, 5);
    ASSERT_NE(Index(), nullptr);
    TValue out;
    // The status is not zero although the name is delivered in the value. The refusals below have
    // their highest bit set and are negative, so a test for zero alone would misjudge this
    // property.
    EXPECT_EQ(Index()->GetProperty(0x145481B, &out, nullptr, false), 0x3C0A8);
    TempRef<CStr> name(out.AcquireStr());
    EXPECT_EQ(name->ToUTF16(), u"Index");
    const CStr other(u"Register");
    TValue renamed(const_cast<CStr*>(&other), kCStrClassTag);
    EXPECT_EQ(Index()->SetProperty(0x145481B, &renamed, nullptr), static_cast<int32_t>(0x8003C078));
    EXPECT_EQ(Index()->GetProperty(0x8781A, &out, nullptr, false),
              static_cast<int32_t>(0x81485028));
    ASSERT_EQ(Index()->GetProperty(0x6A0AA, &out, nullptr, false), 0);
    EXPECT_EQ(out.GetInt32(), 2) << "only the texts with entries";
    const std::vector<int32_t> texts = Index()->IndexedComponents();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(List()->ComponentObjectAt(texts[0]), first) << "in the order of their names";
    // The document finds it as the responsible object of its index.
    TValue found;
    ASSERT_EQ(document->GetProperty(kPropINDEXComponent, &found, nullptr, false), 0);
    EXPECT_EQ(found.ObjectPayload(), Index());
}

// The address leads from the component to the list of one text. Before a request is carried out
// the list, the entry and the synonym number each have to exist.
TEST_F(IndexComponentTest, AddressedRequestsReachTheEntrysListAndForeignAddressesAreRefused) {
    CWordContents* text = NewText(u"apple     pear      ");
    const int32_t apple = Entry(text, 0, 5);
    CINDEXList* list = text->IndexList(false);
    // Without a text of its own the entry shows what its mark covers.
    EXPECT_EQ(Text(list, apple, 0, kPropIndexFirstText), u"apple");
    const CStr typed(u"Apfel<apple>");
    TValue value(const_cast<CStr*>(&typed), kCStrClassTag);
    const TValue address = Address(list, apple, 0);
    // Setting the text of the entry itself makes its first synonym, just as ChangeSynonim does
    // with number 0, and the new text is then read at number 1.
    EXPECT_EQ(Index()->SetProperty(kPropIndexFirstText, &value, &address), 0x3C028);
    EXPECT_EQ(list->SynonimCount(apple), 1);
    EXPECT_EQ(Text(list, apple, 1, kPropIndexFirstText), u"Apfel");
    // A malformed text is thrown before anything changes.
    const CStr bad(u"x<y");
    TValue badValue(const_cast<CStr*>(&bad), kCStrClassTag);
    EXPECT_ERROR_STATUS(Index()->SetProperty(kPropIndexFirstText, &badValue, &address),
                        kStatusIndexTextMalformed);
    EXPECT_EQ(Text(list, apple, 1, kPropIndexFirstText), u"Apfel");
    // A synonym beyond the count, an entry beyond the list, a list of no component.
    EXPECT_EQ(Text(list, apple, 2, kPropIndexFirstText), u"(refused)");
    EXPECT_EQ(Text(list, 9, 0, kPropIndexFirstText), u"(refused)");
    TempRef<CINDEXList> loose(new CINDEXList(nullptr));
    // Gives the loose list an entry 1, so that the address is refused for its list and not for a
    // missing entry.
    loose->AddEntry(1);
    EXPECT_EQ(Text(loose.Get(), 1, 0, kPropIndexFirstText), u"(refused)");
}

// The index shows synonyms in place of the entry's own text, so a first synonym alone would push
// that text out. Therefore two are made: number 1 keeps the old text and number 2 is the new one.
// Once there are synonyms, each request adds a single one.
TEST_F(IndexComponentTest, ASynonymMadeForAnEntryWithoutSynonymsComesWithOneForItsOldText) {
    CWordContents* text = NewText(u"apple     ");
    const int32_t apple = Entry(text, 0, 5);
    CINDEXList* list = text->IndexList(false);
    TToken place;
    ASSERT_TRUE(list->MakeINDEXToken({apple, 0, list}, &place));
    // Sends a create request for the class at the entry's place and reads the synonym number from
    // the token in the answer. On failure the number stays 0.
    const auto create = [&](uint32_t cls) {
        TMessage message(0x7D0B4, nullptr);
        TValue classValue(kTypeTag, cls);
        message.SetElement(kElemCreateClass, &classValue, true);
        message.SetElement(kElemCreatePlace, &place, true);
        const int32_t status = Index()->Message(&message);
        TempRef<TValue> result(message.LookupElement(kElemResult));
        TINDEXAddress made;
        if (status == 0 && result && TToken::IsToken(result.Get()))
            list->ResolvePC2Address(static_cast<const TToken*>(result.Get())->PartCode(), &made);
        return std::make_pair(status, made.synonym);
    };
    // Number 2 and not 1, because number 1 was made in the same request for the old text. Both
    // read "apple", the marked text.
    EXPECT_EQ(create(0x148403A), std::make_pair(0, int16_t{2}));
    EXPECT_EQ(list->SynonimCount(apple), 2);
    EXPECT_EQ(Text(list, apple, 1, kPropIndexFirstText), u"apple");
    EXPECT_EQ(Text(list, apple, 2, kPropIndexFirstText), u"apple");
    EXPECT_EQ(create(0x148403A), std::make_pair(0, int16_t{3}));
    // A class the component cannot make is refused before the entry is touched: the count below is
    // still 3.
    EXPECT_EQ(create(0x1234), std::make_pair(static_cast<int32_t>(0x8007D048), int16_t{0}));
    EXPECT_EQ(list->SynonimCount(apple), 3);
}

TEST_F(IndexComponentTest, AnIndexTokenAddressesItsEntryAsItsPartCodeDoes) {
    CWordContents* text = NewText(u"apple     ");
    const int32_t apple = Entry(text, 0, 5);
    CINDEXList* list = text->IndexList(false);
    TToken token;
    ASSERT_TRUE(list->MakeINDEXToken({apple, 0, list}, &token));
    TValue out;
    // The token takes the place of the address value in the same parameter, and both lead to the
    // same entry.
    ASSERT_EQ(Index()->GetProperty(kPropIndexFirstText, &out, &token, false), 0);
    TempRef<CStr> first(out.AcquireStr());
    EXPECT_EQ(first->ToUTF16(), u"apple");
    const CStr typed(u"Apfel");
    TValue value(const_cast<CStr*>(&typed), kCStrClassTag);
    EXPECT_EQ(Index()->SetProperty(kPropIndexFirstText, &value, &token), kStatusChanged);
    EXPECT_EQ(Text(list, apple, 1, kPropIndexFirstText), u"Apfel");
}

// Where the entry's own term differs from the marked text, the two synonyms differ as well: number
// 1 takes over the term "Pflaume" with its path "fruit", and number 2 starts from the marked
// "plum".
TEST_F(IndexComponentTest, ANewSynonymKeepsTheEntrysOwnTermBesideTheMarkedText) {
    CWordContents* text = NewText(u"plum      ");
    const int32_t plum = Entry(text, 0, 4);
    CINDEXList* list = text->IndexList(false);
    // As a file read from another program leaves it: a term that is not the marked text.
    list->SetEntryTerm(plum, u"Pflaume");
    list->SetEntryDetails(plum, u"fruit", u"");
    const TINDEXAddress made = Index()->AddSynonym({plum, 0, list});
    EXPECT_EQ(made.synonym, 2);
    ASSERT_EQ(list->SynonimCount(plum), 2);
    EXPECT_EQ(Text(list, plum, 1, kPropIndexFirstText), u"Pflaume");
    EXPECT_EQ(Text(list, plum, 1, kPropIndexSecondText), u"fruit");
    EXPECT_EQ(Text(list, plum, 2, kPropIndexFirstText), u"plum");
}

TEST_F(IndexComponentTest, TextsComeInTheOrderOfTheirNamesAsTheComponentListComparesThem) {
    // Names that a plain comparison of characters puts the other way round.
    CWordContents* zulu = NewText(u"Zulu      ");
    CWordContents* zebra = NewText(u"zebra     ");
    // Compared as characters, "Zulu" would come first, since Z (0x5A) is below z (0x7A). Without
    // regard to case, "zebra" precedes "Zulu", and that is the order expected.
    List()->SetComponentName(zulu->ComponentIndex(), CStr(u"Zulu"));
    List()->SetComponentName(zebra->ComponentIndex(), CStr(u"zebra"));
    Entry(zulu, 0, 4);
    Entry(zebra, 0, 5);
    const std::vector<int32_t> texts = Index()->IndexedComponents();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(List()->ComponentObjectAt(texts[0]), zebra);
    EXPECT_EQ(List()->ComponentObjectAt(texts[1]), zulu);
}

// What the user is asked for the page scopes of a generation, and what the user answers.
struct TScopesAsked {
    uint32_t question = 0;
    size_t offered = 0;
    std::vector<CObject*> answer;
} sScopesAsked;

// Notes the question and how many scopes were offered, then returns the answer laid down
// beforehand.
std::vector<CObject*> AnswerScopes(CMivoDocument*, uint32_t question,
                                   const std::vector<CObject*>& scopes) {
    sScopesAsked.question = question;
    sScopesAsked.offered = scopes.size();
    return sScopesAsked.answer;
}

TEST_F(IndexComponentTest, WithoutScopesInTheCommandOrALayoutNobodyIsAsked) {
    CWordContents* text = NewText(u"pear      ");
    // The entry gives the document an index component. Without it the command would stop at that
    // check and say nothing about the scopes.
    Entry(text, 0, 4);
    // The user is asked through the test's answers; the services are put back at the end.
    struct TAskThroughTest {
        // The initializer installs the test's answers and keeps the earlier call; the destructor
        // restores it even when an assertion leaves the test early.
        TAskPageScopes kept = SetAskPageScopes(&AnswerScopes);
        TAskThroughTest() { sScopesAsked = {}; }
        ~TAskThroughTest() {
            SetAskPageScopes(kept);
            sScopesAsked = {};
        }
    } asking;
    // Without a layout nobody is asked.
    TMessage index(kMsgGenerateIndex, nullptr);
    EXPECT_EQ(ErrorStatusOf([&] { document->GenerateINDEX(&index); }), kStatusNoPageScopes);
    EXPECT_EQ(sScopesAsked.question, 0u);
}

// The index window a test's opener made, and the component it was made for.
struct TIndexWindowOpened {
    CObject* owner = nullptr;
    std::vector<CWindow*> windows;
} sIndexWindowOpened;

// Plays the part of the real opener: makes a window with the index window's tag and enters it with
// the document of the component. The owner must be a component, since the cast is not checked.
void OpenTestIndexWindow(CObject* owner) {
    sIndexWindowOpened.owner = owner;
    auto* window = new CWindow(nullptr, 80);
    window->SetTag(kIndexWindowTemplate);
    static_cast<CMivoComponent*>(owner)->MivoDocument()->SetWindow(window, true);
    sIndexWindowOpened.windows.push_back(window);
}

TEST_F(IndexComponentTest, TheGenericWindowRouteOpensTheIndexWindow) {
    CWordContents* text = NewText(u"apple     ");
    Entry(text, 0, 5);
    ASSERT_NE(DocumentWindows(), nullptr);
    // The window opener runs through the application.
    TempRef<CApplication> application(gApplication ? nullptr : new CApplication);
    struct TOpenThroughTest {
        TWindowOpener kept = SetWindowOpener(kIndexWindowTemplate, &OpenTestIndexWindow);
        CMivoDocument* document;
        explicit TOpenThroughTest(CMivoDocument* d) : document(d) {}
        ~TOpenThroughTest() {
            SetWindowOpener(kIndexWindowTemplate, kept);
            // Each window is taken out of the document before its reference is released, so that
            // the document does not keep a window the test has given up.
            for (CWindow* window : sIndexWindowOpened.windows) {
                document->SetWindow(window, false);
                window->Release();
            }
            sIndexWindowOpened = {};
        }
    } opening(document);
    // As the document's windows and the inventory ask any component for its window.
    CMivoComponent* generic = Index();
    CObject* made = generic->MakeWindow(0, nullptr);
    EXPECT_EQ(sIndexWindowOpened.owner, Index());
    ASSERT_EQ(sIndexWindowOpened.windows.size(), 1u);
    EXPECT_EQ(made, sIndexWindowOpened.windows[0]);
    EXPECT_EQ(generic->MakeWindow(0, nullptr), made) << "kind 0 takes the window it has";
    EXPECT_EQ(sIndexWindowOpened.windows.size(), 1u);
    CObject* second = generic->MakeWindow(1, nullptr);
    ASSERT_EQ(sIndexWindowOpened.windows.size(), 2u);
    EXPECT_EQ(second, sIndexWindowOpened.windows[1]) << "another kind makes a new one";
}

// The token decides how much goes: one with a synonym number removes that synonym, one with number
// 0 the whole entry with its mark. When the last entry has gone, the list leaves the text too.
TEST_F(IndexComponentTest, DeletingThroughTheComponentTakesSynonymsThenTheMarkAndTheEmptyList) {
    CWordContents* text = NewText(u"apple     ");
    const int32_t apple = Entry(text, 0, 5);
    CINDEXList* list = text->IndexList(false);
    list->AddNewSynonim(apple, u"Apfel", u"");
    list->AddNewSynonim(apple, u"pomme", u"");
    // Takes the token by value, because the message element needs the address of an object that is
    // not const.
    const auto remove = [&](TToken token) {
        TMessage message(0x7D060, nullptr);
        message.SetElement(kElemDirectObject, &token, true);
        return Index()->Message(&message);
    };
    TToken synonym;
    ASSERT_TRUE(list->MakeINDEXToken({apple, 2, list}, &synonym));
    EXPECT_EQ(remove(synonym), 0);
    // Not handled differs from a failure: the message is left for others to answer.
    EXPECT_EQ(list->SynonimCount(apple), 1);
    // A token that names no index entry is not the component's.
    EXPECT_EQ(remove(TToken(text, nullptr)), kStatusNotHandled);
    TToken entry;
    ASSERT_TRUE(list->MakeINDEXToken({apple, 0, list}, &entry));
    // Showing the mark asks the text to show the marked range; a window of the text is not
    // needed for the answer.
    TMessage show(kMsgShowIndexMark, nullptr);
    show.SetElement(kElemDirectObject, &entry, true);
    EXPECT_EQ(Index()->Message(&show), 0);
    // The synonym "Apfel" is still there and does not hold the entry back. The text no longer has
    // the list after this, so the test does not use its pointer again.
    EXPECT_EQ(remove(entry), 0);
    EXPECT_EQ(static_cast<CCalculatedText*>(text->TextMarkers(false))->ValidCount(), 0)
        << "the mark left the text";
    EXPECT_EQ(text->IndexList(false), nullptr) << "the empty list left its text";
    EXPECT_EQ(Index()->IndexedComponents().size(), 0u);
}

// The counterpart of the refused commands: with entries present and a scope in the message,
// generation needs neither a layout nor a question to the user. The lines come sorted, "apple"
// from position 10 on page 2 before "pear" on page 1.
TEST_F(IndexComponentTest, TheDocumentsIndexCommandGeneratesThroughTheComponent) {
    CWordContents* text = NewText(u"pear      apple     ");
    Entry(text, 0, 4);
    Entry(text, 10, 15);
    TMessage index(0x1485010, nullptr);
    TValueList scopes;
    TToken scope(document, nullptr);
    scopes.AddElement(&scope, true);
    index.SetElement(0x14510A7, &scopes, true);
    EXPECT_EQ(document->GenerateINDEX(&index), 0);
    auto* module = static_cast<CWordModuleDocument*>(
        document->LookupModuleDocument(kCWordModuleDocumentClassTag));
    ASSERT_NE(module->IndexText(), nullptr);
    EXPECT_EQ(Lines(module->IndexText()),
              (std::vector<std::u16string>{u"Index", u"A", u"apple\t2", u"P", u"pear\t1"}));
}

} // namespace
