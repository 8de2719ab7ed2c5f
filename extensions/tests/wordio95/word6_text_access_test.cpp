// The text accesses over a Word 6 document: Word 6 documents written here, pulled run by run
// as the text component pulls them: special and control characters, hidden text, optional
// hyphens, the 8-bit characters of both character sets, the header characters, footnotes and
// end notes with their numbers and markers, the line-height scan and starting again.
#include "extensions/tests/wordio95/word6_document_fixture.h"

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/wordio95/word6_text_access.h"
#include "extensions/wordio95/word6_translator.h"
#include "text/text_access/text_ranges.h"
#include "text/encodings/script_manager.h"
#include "word/word_text_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace word6_test;
using Word6::XWord6FootnoteTextAccess;
using Word6::XWord6HeaderTextAccess;
using Word6::XWord6MainTextAccess;
using Word97::TWord97HeaderHandler;

// Word 6 modifiers: hidden text, a special character, the hyphenation rule, the font size and
// the line spacing.
const TBytes kHidden = {92, 1};
const TBytes kSpecial = {117, 1};

struct TReader {
    TWord97HeaderHandler* reader = nullptr;
    explicit TReader(const TWord6Doc& doc) { reader = Word6::NewWord6Reader(BuildWord6(doc)); }
    ~TReader() { reader->Release(); }
};

std::u16string BlockOf(ISorvexTextAccess* access) {
    std::u16string text;
    char16_t buffer[64];
    for (int32_t got; (got = access->GetCharacters(buffer, 64)) > 0;)
        text.append(buffer, size_t(got));
    return text;
}

// Every run of an access, and the access released.
std::vector<std::u16string> Runs(Word6::XWord6TextAccess* access, bool softHyphens = false) {
    access->SetSoftHyphens(softHyphens);
    std::vector<std::u16string> runs;
    while (access->NextRun())
        runs.push_back(BlockOf(access));
    access->Release();
    return runs;
}

std::u16string Joined(const std::vector<std::u16string>& runs) {
    std::u16string out;
    for (const std::u16string& r : runs)
        out += r;
    return out;
}

std::u16string MainText(const TWord6Doc& doc, bool softHyphens = false) {
    TReader r(doc);
    return Joined(Runs(new XWord6MainTextAccess(r.reader), softHyphens));
}

// Macintosh and double-byte text makes the Unicode module's character-set translators, which
// the script manager keeps: they go with each test, so that none is left at the process's end.
class Word6TextAccessTest : public KernelTest {
protected:
    void TearDown() override {
        CScriptManager::FreeTables();
        KernelTest::TearDown();
    }
};

TEST_F(Word6TextAccessTest, ControlCharactersBecomeTheTextsOwn) {
    struct TCase {
        const char* what;
        std::string main;
        std::u16string text;
        std::vector<uint32_t> sectionEnds = {};
    };
    const TCase cases[] = {
        {"a page break inside the section ends the paragraph", "One\x0cTwo\r", u"One\rTwo\r"},
        {"a section break alone in its paragraph gives nothing",
         "One\r\x0cTwo\r",
         u"One\rTwo\r",
         {5}},
        {"a section break after text ends its paragraph", "One\x0cTwo\r", u"One\rTwo\r", {4}},
        {"cell marks outside a table give nothing",
         "A\x07"
         "B\r",
         u"AB\r"},
        {"the non-breaking hyphen",
         "A\x1E"
         "B\r",
         u"A\u2011B\r"},
        {"note separators outside notes are spaces",
         "A\x03"
         "B\x04\r",
         u"A B \r"},
        {"tabs and line breaks stay",
         "A\tB\x0b"
         "C\r",
         u"A\tB\x0b"
         u"C\r"},
        {"other control characters go, the place of a double byte's second among them",
         "A\x01\x05\x10\x11"
         "B\r",
         u"AB\r"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TWord6Doc doc;
        doc.main = c.main;
        doc.sectionEnds = c.sectionEnds;
        EXPECT_EQ(MainText(doc), c.text);
    }
}

TEST_F(Word6TextAccessTest, OptionalHyphensFollowTheOptionAndTheHyphenationRule) {
    TWord6Doc doc;
    doc.main = "co\x1Fop\r";
    EXPECT_EQ(MainText(doc), u"coop\r");
    EXPECT_EQ(MainText(doc, true), u"co\x1F"
                                   u"op\r");
    // A run of one character whose hyphenation rule is 2 gains an optional hyphen.
    TWord6Doc rule;
    rule.main = "ab\r";
    rule.chars = {{1, {110, 2, 0}}, {3, {}}};
    TReader r(rule);
    EXPECT_EQ(Runs(new XWord6MainTextAccess(r.reader), true),
              (std::vector<std::u16string>{u"a\x1F", u"b\r"}));
    EXPECT_EQ(Runs(new XWord6MainTextAccess(r.reader), false),
              (std::vector<std::u16string>{u"a", u"b\r"}));
}

// Both character sets of 8-bit text: the Windows code page with its five undefined bytes kept,
// and the Macintosh one with the Ohm sign, the euro and the Apple logo.
TEST_F(Word6TextAccessTest, EightBitCharactersBecomeUnicodeByTheDocumentsCharacterSet) {
    struct TCase {
        uint16_t chse;
        uint8_t byte;
        char16_t unit;
    };
    const TCase cases[] = {
        {0, 0x80, 0x20AC},   {0, 0x81, 0x0081},   {0, 0x8D, 0x008D},   {0, 0x9F, 0x0178},
        {0, 0xE9, 0x00E9},   {256, 0x80, 0x00C4}, {256, 0xBD, 0x2126}, {256, 0xDB, 0x20AC},
        {256, 0xF0, 0xF8FF}, {256, 0x41, u'A'},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chse << " " << int(c.byte));
        TWord6Doc doc;
        doc.chse = c.chse;
        doc.main = std::string("<") + char(c.byte) + ">\r";
        EXPECT_EQ(MainText(doc), std::u16string(u"<") + c.unit + u">\r");
    }
}

TEST_F(Word6TextAccessTest, HiddenTextIsLeftOutOfTheMainTextOnly) {
    TWord6Doc doc;
    doc.main = "Seen\x02 Gone\r";
    doc.footnotes = "\x02 Kept\r\r";
    doc.footnoteRefs = {4};
    doc.footnoteTextCps = {0, 7};
    const uint32_t main = uint32_t(doc.main.size());
    doc.chars = {
        {4, {}},        {5, kSpecial},       {10, kHidden}, {main, {}}, {main + 1, kSpecial},
        {main + 2, {}}, {main + 6, kHidden}, {main + 8, {}}};
    TReader r(doc);
    auto* access = new XWord6MainTextAccess(r.reader);
    ISorvexTextRangeIterator* notes =
        access->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator);
    ASSERT_NE(notes, nullptr);
    std::u16string text, noteText;
    while (access->NextRun()) {
        text += BlockOf(access);
        if (!access->RunHasRanges()) continue;
        ISorvexTextRange* range = notes->AcquireNext();
        ASSERT_NE(range, nullptr);
        auto* note =
            static_cast<ISorvexTextnoteAccess*>(range->AcquireInterface(IID_ISorvexTextnoteAccess));
        ISorvexTextAccess* inner = note->AcquireNoteTextAccess(IID_ISorvexTextAccess);
        while (inner->NextRun())
            noteText += BlockOf(inner);
        inner->Release();
        note->Release();
        range->Release();
    }
    notes->Release();
    access->Release();
    EXPECT_EQ(text, u"Seen1\r");
    // The note's text keeps its hidden word; its final mark is left out.
    EXPECT_EQ(noteText, u" Kept");
}

struct TNote {
    std::u16string run, marker, text;
    int32_t mode = -1;
};

// Every note range of the main text: the run that holds it, its marker, its marker mode and
// its text.
std::vector<TNote> Notes(const TWord6Doc& doc) {
    TReader r(doc);
    auto* access = new XWord6MainTextAccess(r.reader);
    ISorvexTextRangeIterator* notes =
        access->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator);
    std::vector<TNote> out;
    while (access->NextRun()) {
        const std::u16string run = BlockOf(access);
        ISorvexTextRange* range = access->RunHasRanges() ? notes->AcquireNext() : nullptr;
        if (!range) continue;
        auto* note =
            static_cast<ISorvexTextnoteAccess*>(range->AcquireInterface(IID_ISorvexTextnoteAccess));
        TNote n;
        n.run = run;
        CStr marker;
        note->GetMarkerText(&marker);
        n.marker = marker.ToUTF16();
        n.mode = note->GetMarkerMode();
        ISorvexTextAccess* inner = note->AcquireNoteTextAccess(IID_ISorvexTextAccess);
        while (inner->NextRun())
            n.text += BlockOf(inner);
        inner->Release();
        note->Release();
        range->Release();
        out.push_back(n);
    }
    notes->Release();
    access->Release();
    return out;
}

// Footnotes are numbered in order, end notes in a series of their own; with both kinds each
// note keeps its number as its own mark, since the text counts all notes as one series.
TEST_F(Word6TextAccessTest, FootnotesAndEndNotesAreNumberedEachInTheirOwnSeries) {
    TWord6Doc doc;
    doc.main = "a\x02"
               "b\x02"
               "c\x02"
               "d\x02"
               "e\x02.\r";
    doc.footnotes = "\x02 1\r\x02 2\r\x02 3\r\x02 4\r\r";
    doc.footnoteRefs = {1, 3, 5, 7};
    doc.footnoteTextCps = {0, 4, 8, 12, 16};
    doc.endnotes = "\x02 E\r\r";
    doc.endnoteRefs = {9};
    doc.endnoteTextCps = {0, 4};
    doc.chars = {{1, {}}, {2, kSpecial}, {3, {}}, {4, kSpecial},  {5, {}}, {6, kSpecial},
                 {7, {}}, {8, kSpecial}, {9, {}}, {10, kSpecial}, {34, {}}};
    const std::vector<TNote> notes = Notes(doc);
    ASSERT_EQ(notes.size(), 5u);
    const char16_t* texts[] = {u" 1", u" 2", u" 3", u" 4", u" E"};
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        const std::u16string number(1, char16_t(i < 4 ? u'1' + i : u'1'));
        EXPECT_EQ(notes[i].run, number);
        EXPECT_EQ(notes[i].marker, number);
        EXPECT_EQ(notes[i].mode, kNoteMarkerOwnText);
        EXPECT_EQ(notes[i].text, texts[i]);
    }
}

// A footnote whose reference is its own mark keeps the mark as its marker; it is not numbered.
// Word repeats the mark at the start of the note's text, which the note shows before its text
// anyway: the repeated mark is left out, and a text that does not start with it stays whole.
TEST_F(Word6TextAccessTest, AFootnoteWithItsOwnMarkKeepsTheMarkOnce) {
    const struct {
        const char* footnotes;
        const char16_t* text;
    } cases[] = {{"* Own mark.\r\r", u" Own mark."}, {"+ Own mark.\r\r", u"+ Own mark."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.footnotes);
        TWord6Doc doc;
        doc.main = "Word*.\r";
        doc.footnotes = c.footnotes;
        doc.footnoteRefs = {4};
        doc.footnoteTextCps = {0, 12};
        doc.ownMarks = {true};
        const std::vector<TNote> notes = Notes(doc);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].run, u"*");
        EXPECT_EQ(notes[0].marker, u"*");
        EXPECT_EQ(notes[0].mode, kNoteMarkerOwnText);
        EXPECT_EQ(notes[0].text, c.text);
        EXPECT_EQ(MainText(doc), u"Word*.\r");
    }
}

// The header characters: the page number, the date and the section number, each a run of its
// own; the page and the date become formulas when formulas are asked for.
TEST_F(Word6TextAccessTest, HeaderCharactersBecomePlaceholdersFormulasAndTheSectionNumber) {
    TWord6Doc doc;
    doc.main = "Body\r";
    doc.headers = std::string("P\0 D\x0a S\x0c\r\r", 10);
    doc.headerCps = {0, 0, 9, 9, 9, 9, 9, 10};
    doc.sepx = {153, 0x02};
    const uint32_t h = uint32_t(doc.main.size());
    doc.chars = {{h + 1, {}}, {h + 2, kSpecial}, {h + 4, {}}, {h + 5, kSpecial},
                 {h + 7, {}}, {h + 8, kSpecial}, {h + 10, {}}};
    TReader r(doc);
    auto* access = new XWord6HeaderTextAccess(r.reader, 1);
    ISorvexTextRangeIterator* formulas =
        access->AcquireRangeIterator(kFormulaRangeKind, IID_ISorvexTextRangeIterator);
    ASSERT_NE(formulas, nullptr);
    std::vector<std::u16string> runs;
    int formulaCount = 0;
    while (access->NextRun()) {
        runs.push_back(BlockOf(access));
        if (!access->RunHasRanges()) continue;
        if (ISorvexTextRange* range = formulas->AcquireNext()) {
            ++formulaCount;
            range->Release();
        }
    }
    formulas->Release();
    access->Release();
    EXPECT_EQ(Joined(runs), u"P{PAGENUMBER} D{DATE} S1\r");
    EXPECT_EQ(formulaCount, 2);
    // A story the section does not have is empty.
    auto* none = new XWord6HeaderTextAccess(r.reader, 0);
    EXPECT_FALSE(none->NextRun());
    none->Release();
}

TEST_F(Word6TextAccessTest, ATallCharacterOverAnExactLineHeightAsksForSingleSpacing) {
    // Lines of at least 12 pt (240 twips): 14 pt text is taller, 12 pt text is not.
    for (uint8_t hps : {28, 24}) {
        SCOPED_TRACE(int(hps));
        TWord6Doc doc;
        doc.main = "Line\r";
        doc.paras = {{5, 0, {20, 240, 0, 0, 0}}};
        doc.chars = {{5, {99, hps, 0}}};
        TReader r(doc);
        auto* access = new XWord6MainTextAccess(r.reader);
        ASSERT_TRUE(access->NextRun());
        EXPECT_EQ(access->WantsSingleLineSpacing(), hps == 28);
        access->Release();
    }
}

TEST_F(Word6TextAccessTest, ResetStartsTheTextAgain) {
    TWord6Doc doc;
    doc.main = "One\rTwo\r";
    doc.paras = {{4, 0, {}}, {8, 0, {5, 1}}};
    TReader r(doc);
    auto* access = new XWord6MainTextAccess(r.reader);
    std::vector<std::u16string> first;
    while (access->NextRun())
        first.push_back(BlockOf(access));
    ASSERT_EQ(first, (std::vector<std::u16string>{u"One\r", u"Two\r"}));
    access->Reset();
    ASSERT_TRUE(access->NextRun());
    EXPECT_EQ(BlockOf(access), u"One\r");
    EXPECT_TRUE(access->FirstBlockOfParagraph());
    EXPECT_EQ(access->ParaProps().pap.jc, 0);
    ASSERT_TRUE(access->NextRun());
    EXPECT_EQ(BlockOf(access), u"Two\r");
    EXPECT_EQ(access->ParaProps().pap.jc, 1);
    EXPECT_FALSE(access->NextRun());
    access->Release();
}

} // namespace
