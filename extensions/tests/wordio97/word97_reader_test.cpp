// The Word 97 document reader and the text accesses over its stories, on documents written
// here byte by byte (FIB, piece table, run and paragraph pages, note and header tables) and
// wrapped in compound files of our own.
#include "extensions/tests/wordio97/word97_fixture.h"

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "text/editing/text_selection.h"
#include "text/engine/tp_list.h"
#include "word/testing/styled_text_place.h"
#include "word/word_text_importer.h"
#include "extensions/wordio97/word97_text_access.h"
#include "host/compound_files/compound_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace Word97;
using namespace Word97Fixture;

// Builds a reader and gives back the error it was refused with, or 0 when the constructor
// succeeds. Exceptions arrive as pointers to counted objects, so the handler has to release what
// it catches.
int32_t CodeOf(const TWord97Streams& streams) {
    try {
        TWord97HeaderHandler* reader = new TWord97HeaderHandler(streams);
        reader->Release();
    } catch (CException* e) {
        auto* error = dynamic_cast<CErrorException*>(e);
        // A CException of another class reports -1, so it can't pass for the 0 of success. The
        // code is copied out before the Release below, since error and e point to the same object.
        const int32_t code = error ? error->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return 0;
}

// Everything a text access delivers, blocks joined.
std::u16string Pull(ISorvexTextAccess* access, int* blocks = nullptr) {
    // Counts each run that NextRun announces, then empties it through a 256 character buffer. A
    // longer run arrives in several portions, so GetCharacters is called again until it answers 0.
    // Portions of one run still count as one block.
    std::u16string out;
    char16_t buffer[256];
    int count = 0;
    while (access->NextRun()) {
        ++count;
        int32_t got = 0;
        while ((got = access->GetCharacters(buffer, 256)) > 0)
            out.append(buffer, size_t(got));
    }
    if (blocks) *blocks = count;
    return out;
}

// Holds the test's reference to a reader and drops it on scope exit, also when an assertion
// returns early or an exception passes. If the reader's constructor throws, the destructor doesn't
// run and the exception goes on to the caller. Use it as a local and don't copy it, because a copy
// would release the same reference again.
struct TReader {
    explicit TReader(const TWord97Streams& s) : reader(new TWord97HeaderHandler(s)) {}
    ~TReader() { reader->Release(); }
    TWord97HeaderHandler* reader;
};

// Reads the main text without asking for a range iterator, so note references leave nothing in the
// result. Tests that expect note numbers have to drive the access themselves.
std::u16string MainText(const TDoc& doc, int* blocks = nullptr) {
    TReader r(Build(doc));
    auto* access = new XWord97MainTextAccess(r.reader);
    std::u16string text = Pull(access, blocks);
    access->Release();
    return text;
}

TEST(Word97ReaderTest, ReadsTheStreamsOfACompoundFile) {
    TDoc doc;
    doc.main = u"Hello world\r";
    const TWord97Streams built = Build(doc);
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char dir[] = "/tmp/w97XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string path = std::string(dir) + "/doc.doc";
    WriteCompoundFile(path, built);
    std::shared_ptr<HostCompound::TStorage> root;
    ASSERT_EQ(HostCompound::OpenFile(path, &root), HostCompound::TResult::kOk);
    const TWord97Streams read = ReadWord97Streams(*root);
    // The bytes must survive the trip through the compound file unchanged. The two flags below
    // then show which table stream was found: the fixture document has the first and lacks the
    // second.
    EXPECT_EQ(read.word, built.word);
    EXPECT_TRUE(read.hasTable0);
    EXPECT_FALSE(read.hasTable1);
    TReader r(read);
    auto* access = new XWord97MainTextAccess(r.reader);
    EXPECT_EQ(Pull(access), u"Hello world\r");
    access->Release();
    // Lets go of the storage before its file is deleted. The order of the next two calls matters
    // as well, since rmdir removes only an empty directory.
    root.reset();
    unlink(path.c_str());
    rmdir(dir);
}

// Each case spoils one thing in an otherwise good document and names the code expected for it. The
// lambdas capture nothing, which is what lets them convert to the plain function pointer in TCase.
TEST(Word97ReaderTest, RefusedFilesGiveTheirCodes) {
    struct TCase {
        const char* what;
        void (*damage)(TWord97Streams&);
        int32_t code;
    };
    const TCase cases[] = {
        {"first word", [](TWord97Streams& s) { s.word[0] = 0x00; }, kWordErrorNotWord},
        {"encrypted", [](TWord97Streams& s) { s.word[0x0B] |= 0x01; }, kWordErrorEncrypted},
        {"nFib 62", [](TWord97Streams& s) { Set16(s.word, 2, 62); }, kWordErrorDamaged},
        {"ccpText 0", [](TWord97Streams& s) { Set32(s.word, 0x4C, 0); }, kWordErrorDamaged},
        {"fcMin at cbMac",
         [](TWord97Streams& s) { Set32(s.word, 0x18, Get32(s.word.data() + 0x40)); },
         kWordErrorDamaged},
        {"fcMac past cbMac", [](TWord97Streams& s) { Set32(s.word, 0x1C, 0x7FFFFFFF); },
         kWordErrorDamaged},
        {"no table stream", [](TWord97Streams& s) { s.hasTable0 = false; },
         kWordErrorMissingStream},
        {"other table stream", [](TWord97Streams& s) { s.word[0x0B] |= 0x02; },
         kWordErrorMissingStream},
        {"clx entry of type 3", [](TWord97Streams& s) { s.table0[0] = 3; }, kWordErrorDamaged},
        {"font name length 65", [](TWord97Streams& s) { SetFontEntryLength(s, 41 + 2 * 65); },
         kWordErrorDamaged},
        {"short FIB", [](TWord97Streams& s) { s.word.resize(600); }, kWordErrorDamaged},
    };
    TDoc doc;
    doc.main = u"Text\r";
    // The document names a font so that the case which rewrites a font entry's length has an entry
    // to work on. That case sets the length to 41 + 2 * 65 = 171.
    doc.font = u"Arial";
    for (const TCase& c : cases) {
        TWord97Streams s = Build(doc);
        c.damage(s);
        EXPECT_EQ(CodeOf(s), c.code) << c.what;
    }
    // The same document undamaged must open, which shows that the codes above come from the damage
    // and not from the fixture.
    EXPECT_EQ(CodeOf(Build(doc)), 0);
}

// Cuts the main stream or the table stream to one, two and three quarters of its length, six files
// in all. Opening may fail only with the damaged or not-Word code. Opening may also succeed, and
// then reading the text may still throw.
TEST(Word97ReaderTest, CutFilesNeverCrash) {
    TDoc doc;
    doc.main = u"One paragraph\rAnother\r";
    doc.footnoteRefs = {3};
    doc.footnotes = u"\x02 note\r\r";
    // The note "\x02 note\r" covers positions 0 to 7, and the paragraph mark that closes the note
    // text covers 7 to 8.
    doc.footnoteTextCps = {0, 7, 8};
    doc.font = u"Times";
    const TWord97Streams whole = Build(doc);
    for (int quarter = 1; quarter <= 3; ++quarter) {
        for (int which = 0; which < 2; ++which) {
            // Starts again from the whole document, so that cuts don't add up from one round to
            // the next.
            TWord97Streams s = whole;
            std::vector<uint8_t>& cut = which == 0 ? s.word : s.table0;
            cut.resize(cut.size() * size_t(quarter) / 4);
            try {
                TReader r(s);
                auto* access = new XWord97MainTextAccess(r.reader);
                // The inner handler takes exceptions from reading, so that the access is released
                // on that path too. The outer one is for a reader that can't be built, and only
                // there is the code checked.
                try {
                    Pull(access);
                } catch (CException* e) {
                    e->Release();
                }
                access->Release();
            } catch (CException* e) {
                auto* error = dynamic_cast<CErrorException*>(e);
                ASSERT_TRUE(error);
                // A cut shortens a stream but leaves its hasTable flag set, so the missing stream
                // code isn't accepted here.
                EXPECT_TRUE(error->ErrorCode() == kWordErrorDamaged ||
                            error->ErrorCode() == kWordErrorNotWord)
                    << quarter << " " << which;
                e->Release();
            }
        }
    }
}

TEST(Word97ReaderTest, NonComplexFileHasOnePieceDecodedByBit30) {
    // An fcMin with bit 30 set is never below cbMac, so a plausible file of this form always
    // holds 16-bit text.
    for (bool eightBit : {false}) {
        TDoc doc;
        doc.complex = false;
        doc.eightBit = eightBit;
        doc.main = u"Plain\r";
        TReader r(Build(doc));
        ASSERT_EQ(r.reader->Pieces().size(), 1u);
        EXPECT_EQ(r.reader->Pieces()[0].wide, !eightBit);
        // cpEnd is exclusive: five letters and the paragraph mark occupy positions 0 to 5, so the
        // piece ends at 6.
        EXPECT_EQ(r.reader->Pieces()[0].cpEnd, 6);
        auto* access = new XWord97MainTextAccess(r.reader);
        EXPECT_EQ(Pull(access), u"Plain\r");
        access->Release();
    }
}

TEST(Word97ReaderTest, EightBitPiecesDecodeThroughCodePage1252) {
    EXPECT_EQ(Cp1252Char(0x80), 0x20AC);
    EXPECT_EQ(Cp1252Char(0x85), 0x2026);
    // Code page 1252 assigns no character to 0x81, and the decoder passes it through as the same
    // value. 0xE9 also keeps its value, but because the code page agrees with Unicode there.
    EXPECT_EQ(Cp1252Char(0x81), 0x0081);
    EXPECT_EQ(Cp1252Char(0xE9), 0x00E9);
    TDoc doc;
    doc.eightBit = true;
    // Each value fits in one byte, so the text can be stored in an eight-bit piece. The first two
    // come back as other characters, U+20AC and U+2026, which shows that the bytes were decoded
    // and not merely widened.
    doc.main = u"\x80\x85\x81\xE9\r";
    EXPECT_EQ(MainText(doc), u"\x20AC\x2026\x0081\x00E9\r");
}

TEST(Word97ReaderTest, ExtendedFontTableHasASixByteHeader) {
    for (bool extended : {false, true}) {
        TDoc doc;
        doc.main = u"x\r";
        doc.font = u"Garamond";
        doc.extendedFonts = extended;
        TReader r(Build(doc));
        // Both forms of the table must give the same single font. A header taken at the wrong size
        // would shift the start of the entry, and the name would come out wrong.
        ASSERT_EQ(r.reader->Fonts().size(), 1u) << extended;
        EXPECT_EQ(r.reader->Fonts()[0].name, u"Garamond");
    }
}

TEST(Word97ReaderTest, TablesThatDoNotFitTheirRulesAreEmpty) {
    TDoc doc;
    doc.main = u"ab\r";
    doc.footnoteRefs = {1};
    doc.footnotes = u"\x02 n\r\r";
    doc.footnoteTextCps = {0, 4, 5};
    // Nine positions give 7 stories. The first six are empty, the seventh is "Hd\r" from 0 to 3,
    // and the last interval, 3 to 4, holds only the closing paragraph mark and isn't counted.
    doc.headerCps = {0, 0, 0, 0, 0, 0, 0, 3, 4};
    doc.headers = u"Hd\r\r";
    {
        TReader r(Build(doc));
        EXPECT_EQ(r.reader->Footnotes().size(), 1u);
        EXPECT_EQ(r.reader->HeaderStoryCount(), 7);
    }
    struct TCase {
        const char* what;
        void (*change)(TDoc&);
        size_t footnotes;
        int32_t headers;
    };
    // A table that breaks its size rule is dropped alone: the footnote cases keep the 7 header
    // stories and the header cases keep the footnote. The text table must also agree with the
    // number of references. Its three positions take 12 bytes, 4 * 1 + 8 for one note, while a
    // fourth makes 16, which would fit two notes.
    const TCase cases[] = {
        {"reference table not 4 + 6n", [](TDoc& d) { d.footnoteRefPad = 2; }, 0, 7},
        {"text table not 4n + 8", [](TDoc& d) { d.footnoteTextCps.push_back(5); }, 0, 7},
        {"8-byte Plcfhdd",
         [](TDoc& d) {
             d.headerCps = {0, 4};
         },
         1, 0},
        {"Plcfhdd not 4n", [](TDoc& d) { d.headerPad = 2; }, 1, 0},
    };
    for (const TCase& c : cases) {
        // Works on a copy, so that one case's change doesn't reach the next.
        TDoc changed = doc;
        c.change(changed);
        TReader r(Build(changed));
        EXPECT_EQ(r.reader->Footnotes().size(), c.footnotes) << c.what;
        EXPECT_EQ(r.reader->HeaderStoryCount(), c.headers) << c.what;
    }
}

TEST(Word97ReaderTest, TextBoxesAreCountedWithTwentySixBytesAnEntry) {
    TDoc doc;
    doc.main = u"x\r";
    // A table of n entries carries one more position than entries, which accounts for the 4 extra
    // bytes: (56 - 4) / 26 = 2.
    doc.textBoxTableBytes = 4 + 2 * 26;
    TReader r(Build(doc));
    EXPECT_EQ(r.reader->TextBoxCount(), 2);
}

TEST(Word97ReaderTest, RunsCarryTheirPageExceptionsAndPieceModifiers) {
    TDoc doc;
    doc.main = u"bold plain\r";
    // sprmCFBold 1 over "bold".
    doc.charRuns = {{4, {0x35, 0x08, 0x01}}, {11, {}}};
    TReader r(Build(doc));
    TWordRun run;
    ASSERT_TRUE(r.reader->FindRun(kStoryMain, 0, run));
    EXPECT_EQ(run.end, 4);
    EXPECT_TRUE(run.hasPapx);
    auto* access = new XWord97MainTextAccess(r.reader);
    ASSERT_TRUE(access->NextRun());
    EXPECT_EQ(access->RunLength(), 4);
    EXPECT_TRUE(access->CharProps().flags0 & kChpBold);
    ASSERT_TRUE(access->NextRun());
    // The second run must start from unmodified properties; bold left over from the first would
    // show here.
    EXPECT_FALSE(access->CharProps().flags0 & kChpBold);
    access->Release();

    // A prm whose index is 0 changes nothing; index 86 (0x0835, bold) with operand 1 does.
    for (uint16_t prm : {uint16_t(0x0100), uint16_t((86 << 1) | 0x0100)}) {
        TDoc d;
        d.main = u"abc\r";
        // Bits 1 to 7 hold the index and the high byte holds the operand. The second value is 86
        // << 1 | 0x0100 = 0x01AC, so index 86 with operand 1. The first has the same operand with
        // index 0, so only the index can make the difference.
        d.prm = prm;
        TReader rr(Build(d));
        CWordCharacterStyle chars;
        rr.reader->ApplyPieceModifier(0, chars);
        EXPECT_EQ((chars.current.flags0 & kChpBold) != 0, prm != 0x0100) << prm;
    }
}

TEST(Word97ReaderTest, EveryNoteReferenceIsARunOfItsOwnInTextOrder) {
    // Endnote references between and before footnote ones, and two side by side: the runs
    // stop at each of them, in the order of the text.
    TDoc doc;
    // The literal is broken after some marks because a hex escape takes in all the hex digits that
    // follow it: "\x02bc" would be one character, not three.
    doc.main = u"a\x02"
               u"bc\x02\x02"
               u"defgh\x02"
               u"ijklmnop\x02"
               u"q\r";
    doc.footnoteRefs = {3, 9, 18};
    doc.footnotes = u"\x02\r\x02\r\x02\r\r";
    doc.footnoteTextCps = {0, 2, 4, 6, 7};
    doc.endnoteRefs = {1, 4};
    doc.endnotes = u"\x02\r\x02\r\r";
    doc.endnoteTextCps = {0, 2, 4, 5};
    TReader r(Build(doc));
    std::vector<int32_t> starts;
    TWordRun run;
    // Walks the story by asking for the run at the end of the previous one, until FindRun finds
    // nothing past the last character.
    for (int32_t cp = 0; r.reader->FindRun(kStoryMain, cp, run); cp = run.end) {
        starts.push_back(run.cp);
        // A run of no length would leave cp where it is and the loop would not end, so the test
        // stops here instead.
        ASSERT_GT(run.end, run.cp);
    }
    // The two tables place references at 1, 3, 4, 9 and 18. Each starts a run of one character, so
    // another run starts right after it, at 2, 4, 5, 10 and 19. Position 4 appears once, being
    // both the end of one reference and the start of the next.
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 9, 10, 18, 19}));
}

TEST(Word97ReaderTest, APageTooNearTheEndGivesRunsWithoutProperties) {
    TDoc doc;
    doc.main = u"bold\r";
    doc.charRuns = {{5, {0x35, 0x08, 0x01}}};
    doc.tailPadding = 0; // the character page ends the stream: it lies at cbMac - 512
    TReader r(Build(doc));
    TWordRun run;
    ASSERT_TRUE(r.reader->FindRun(kStoryMain, 0, run));
    // The run is still found, only without character properties. The paragraph page doesn't end
    // the stream and is read as usual.
    EXPECT_FALSE(run.hasChpx);
    EXPECT_TRUE(run.hasPapx);
}

TEST(Word97TextAccessTest, EmptyMainTextEndsAtOnce) {
    TDoc doc;
    doc.main = u"x\r";
    TReader r(Build(doc));
    auto* access = new XWord97HeaderTextAccess(r.reader, 0); // no header stories: empty
    EXPECT_FALSE(access->NextRun());
    EXPECT_EQ(access->ProgressUnitsRemaining(), 0);
    char16_t c = 0;
    // After NextRun has answered false there is no run to read from. Both calls give 0 characters,
    // and the null buffer is accepted although the length says 10.
    EXPECT_EQ(access->GetCharacters(nullptr, 10), 0);
    EXPECT_EQ(access->GetCharacters(&c, 1), 0);
    access->Release();
}

TEST(Word97TextAccessTest, ControlCharactersBecomeTheTextsOwn) {
    struct TCase {
        std::u16string text;
        bool special;
        std::u16string expected;
    };
    // A field runs from 0x13 to 0x15, with 0x14 between its instruction and its result, and only
    // the result is delivered. In the last case the inner field lies within the outer one's
    // instruction, so its result "b" goes too and just "a" and the outer result "c" remain. 0x01
    // yields nothing even where the run isn't marked special, and U+FFFD is replaced by U+F8FF.
    const TCase cases[] = {
        {u"a\rb\r", false, u"a\rb\r"},
        {u"a\x0D", true, u"a\r"},
        {u"a\x07z\r", false, u"az\r"}, // a cell end outside a table
        {u"a\x1F"
         u"b\r",
         false, u"ab\r"}, // optional hyphen after SetSoftHyphens(false)
        {u"a\x1E"
         u"b\r",
         false,
         u"a\x2011"
         u"b\r"},
        {u"a\x0B"
         u"b\x09\r",
         false,
         u"a\x0B"
         u"b\t\r"},
        {u"a\x0C"
         u"b\r",
         false, u"a\rb\r"},
        {u"x\x01y\r", false, u"xy\r"},
        {u"\xFFFD\r", false, u"\xF8FF\r"},
        {u"x\x13 DATE \x14"
         u"1.1.\x15y\r",
         false, u"x1.1.y\r"},
        {u"a\x13 A \x13 B \x14"
         u"b\x15 \x14"
         u"c\x15\r",
         false, u"ac\r"},
    };
    for (const TCase& c : cases) {
        TDoc doc;
        doc.main = c.text;
        // Puts the special property, 0x0855 with operand 1, over the whole text, so that even the
        // paragraph mark carries it. The mark must still come out as a paragraph end.
        if (c.special) doc.charRuns = {{int32_t(c.text.size()), {0x55, 0x08, 0x01}}};
        doc.fields = true;
        TReader r(Build(doc));
        auto* access = new XWord97MainTextAccess(r.reader);
        // Set before the first run is taken, because it decides whether 0x1F is delivered. The
        // case with that character expects it to be gone.
        access->SetSoftHyphens(false);
        EXPECT_EQ(Pull(access), c.expected);
        access->Release();
    }
}

TEST(Word97TextAccessTest, TwoLettersAndAPictureGiveTwoBlocks) {
    TDoc doc;
    doc.main = u"ab\x01\r";
    doc.charRuns = {{2, {}}, {3, {0x55, 0x08, 0x01}}, {4, {}}};
    int blocks = 0;
    EXPECT_EQ(MainText(doc, &blocks), u"ab\r");
    // The document has three runs but NextRun announces two, so it steps over a run that yields no
    // characters instead of returning it empty.
    EXPECT_EQ(blocks, 2); // "ab", then the paragraph end; the picture has no drawing
}

TEST(Word97TextAccessTest, HiddenRunsAreDroppedInTheMainTextOnly) {
    TDoc doc;
    doc.main = u"seen hidden\r";
    // 0x083C with operand 1 hides positions 5 to 11, the word "hidden". The space before it and
    // the paragraph mark after it belong to other runs and stay.
    doc.charRuns = {{5, {}}, {11, {0x3C, 0x08, 0x01}}, {12, {}}};
    EXPECT_EQ(MainText(doc), u"seen \r");

    // The same run in a header story is delivered.
    TDoc header;
    header.main = u"x\r";
    header.headers = u"hidden\r\r";
    header.headerCps = {0, 0, 0, 0, 0, 0, 0, 7, 8};
    // Run ends count from the start of the whole document, while the header positions above count
    // from the start of the header text. The main text takes 2 characters, so "hidden" is 0 to 6
    // in the header text but 2 to 8 here.
    header.charRuns = {{2, {}}, {8, {0x3C, 0x08, 0x01}}, {10, {}}};
    TReader r(Build(header));
    auto* access = new XWord97HeaderTextAccess(r.reader, 0);
    EXPECT_EQ(Pull(access), u"hidden\r");
    access->Release();
    // Story 1 would be the interval from 7 to 8, which holds just the closing paragraph mark. That
    // interval isn't a story, so the access is empty.
    auto* beyond = new XWord97HeaderTextAccess(r.reader, 1);
    EXPECT_EQ(Pull(beyond), u"");
    beyond->Release();

    // A story that would end past the header text is empty.
    header.headerCps = {0, 0, 0, 0, 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    TReader far(Build(header));
    // The story isn't trimmed to the 8 characters that exist; it yields nothing. The value also
    // tests the arithmetic, since adding the 2 characters of main text to 0x7FFFFFFF doesn't fit
    // in a signed 32-bit number.
    auto* outside = new XWord97HeaderTextAccess(far.reader, 0);
    EXPECT_EQ(Pull(outside), u"");
    outside->Release();
}

// A main text with two footnotes and an endnote, and the texts of each.
TDoc NotesDoc() {
    TDoc doc;
    // The reference marks stand at 1, 4 and 7, and the runs below give each of them a run of its
    // own with the special property. The tests rely on these positions, so the text, the runs and
    // the reference tables have to change together.
    doc.main = u"A\x02 b\x02 c\x02 \r";
    doc.charRuns = {{1, {}}, {2, {0x55, 0x08, 0x01}}, {4, {}}, {5, {0x55, 0x08, 0x01}},
                    {7, {}}, {8, {0x55, 0x08, 0x01}}, {10, {}}};
    doc.footnoteRefs = {1, 4};
    doc.footnotes = u"\x02 one\r\x02 two\r\r";
    // Two notes, 0 to 6 and 6 to 12. The interval from 12 to 13 is the paragraph mark that closes
    // the note text and belongs to neither.
    doc.footnoteTextCps = {0, 6, 12, 13};
    doc.endnoteRefs = {7};
    doc.endnotes = u"\x02 end\r\r";
    doc.endnoteTextCps = {0, 6, 7};
    return doc;
}

TEST(Word97TextAccessTest, NoteReferencesBecomeNumberedRangesWithTheirTexts) {
    TReader r(Build(NotesDoc()));
    auto* access = new XWord97MainTextAccess(r.reader);
    // Asking for the iterator is what makes the access deliver note numbers in the text, so it is
    // done before the first run is taken.
    ISorvexTextRangeIterator* notes =
        access->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator);
    ASSERT_TRUE(notes);
    // An interface the iterator doesn't offer gives null and not an exception.
    EXPECT_FALSE(access->AcquireRangeIterator(kTextnotesRangeKind, IID_IVLUnknown));
    std::u16string text;
    std::vector<std::u16string> noteTexts;
    std::vector<std::u16string> markers;
    char16_t buffer[256];
    while (access->NextRun()) {
        const int32_t n = access->GetCharacters(buffer, 256);
        text.append(buffer, size_t(n));
        if (!access->RunHasRanges()) continue;
        // Must be called while the run is current, and only when RunHasRanges says so, to keep
        // ranges and runs in step. The offsets are relative to that run, and a note's range covers
        // it entirely, from 0 to n.
        ISorvexTextRange* range = notes->AcquireNext();
        ASSERT_TRUE(range);
        EXPECT_EQ(range->RunStartOffset(), 0);
        EXPECT_EQ(range->RunEndOffset(), n);
        auto* note =
            static_cast<ISorvexTextnoteAccess*>(range->AcquireInterface(IID_ISorvexTextnoteAccess));
        ASSERT_TRUE(note);
        CStr marker;
        note->GetMarkerText(&marker);
        markers.push_back(marker.ToUTF16());
        // The note's text comes without its leading reference mark and without its final paragraph
        // mark: "\x02 one\r" is read as " one".
        ISorvexTextAccess* inner = note->AcquireNoteTextAccess(IID_ISorvexTextAccess);
        noteTexts.push_back(Pull(inner));
        inner->Release();
        note->Release();
        range->Release();
    }
    // The endnote counts its own sequence.
    EXPECT_EQ(text, u"A1 b2 c1 \r");
    EXPECT_EQ(markers, (std::vector<std::u16string>{u"1", u"2", u"1"}));
    EXPECT_EQ(noteTexts, (std::vector<std::u16string>{u" one", u" two", u" end"}));

    // After Reset every range in creation order.
    notes->Reset();
    for (int32_t i = 1; i <= 3; ++i) {
        ISorvexTextRange* range = notes->AcquireNext();
        ASSERT_TRUE(range);
        EXPECT_EQ(range->RunRelation(), 5);
        // The iterator has been rewound and no run is current, so there is no offset to give and
        // the range answers -1.
        EXPECT_EQ(range->RunStartOffset(), -1);
        auto* note =
            static_cast<ISorvexTextnoteAccess*>(range->AcquireInterface(IID_ISorvexTextnoteAccess));
        // The note number counts over both kinds in the order of the text. The endnote is number 3
        // here although its marker reads "1".
        EXPECT_EQ(note->GetNoteNumber(), i);
        note->Release();
        range->Release();
    }
    EXPECT_FALSE(notes->AcquireNext());
    notes->Release();
    access->Release();
}

TEST(Word97TextAccessTest, ARangeOutlivingItsIteratorIsDetached) {
    TReader r(Build(NotesDoc()));
    auto* access = new XWord97MainTextAccess(r.reader);
    ISorvexTextRangeIterator* notes =
        access->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator);
    ASSERT_TRUE(access->NextRun());
    // The first run is the letter "A"; the second is the reference at position 1, which has the
    // range.
    ASSERT_TRUE(access->NextRun());
    ISorvexTextRange* range = notes->AcquireNext();
    ASSERT_TRUE(range);
    // Iterator and access both go while the range stays alive through its own reference. From then
    // on it reports relation 0 and offset -1, and still hands out its note interface.
    notes->Release();
    access->Release();
    EXPECT_EQ(range->RunRelation(), 0);
    EXPECT_EQ(range->RunEndOffset(), -1);
    auto* note =
        static_cast<ISorvexTextnoteAccess*>(range->AcquireInterface(IID_ISorvexTextnoteAccess));
    try {
        // The call is expected to throw before it would need somewhere to write, so a null pointer
        // is enough.
        note->GetMarkerText(nullptr);
        ADD_FAILURE() << "a detached range answered";
    } catch (CException* e) {
        e->Release();
    }
    note->Release();
    range->Release();
}

TEST(Word97TextAccessTest, UnknownReferencesAndCustomMarks) {
    // A reference in neither table gives a space and no range; without an iterator the
    // numbers are not delivered.
    TDoc doc = NotesDoc();
    // The marks at 4 and 7 are now in neither table. Each gives a space beside the one already in
    // the text, hence the double spaces below. Position 9 is the paragraph end, which comes
    // through unchanged.
    doc.footnoteRefs = {1, 9};
    doc.endnoteRefs = {9};
    {
        TReader r(Build(doc));
        auto* access = new XWord97MainTextAccess(r.reader);
        ISorvexTextRangeIterator* notes =
            access->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator);
        EXPECT_EQ(Pull(access), u"A1 b  c  \r");
        notes->Release();
        access->Release();
    }
    EXPECT_EQ(MainText(NotesDoc()), u"A b c \r");

    // A note that is not auto-numbered answers its marker characters, and "*" for none.
    TDoc custom = NotesDoc();
    custom.footnoteAuto = false;
    TReader r(Build(custom));
    auto* access = new XWord97MainTextAccess(r.reader);
    ISorvexTextRangeIterator* notes =
        access->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator);
    ASSERT_TRUE(access->NextRun());
    ASSERT_TRUE(access->NextRun());
    // The cast to the concrete class is needed to reach its marker field, which the test empties
    // below to get the "*" answer.
    auto* range = static_cast<XWord97FootnoteRange*>(notes->AcquireNext());
    ASSERT_TRUE(range);
    CStr marker;
    range->GetMarkerText(&marker);
    EXPECT_EQ(marker.ToUTF16(), u"1");
    range->marker.clear();
    range->GetMarkerText(&marker);
    EXPECT_EQ(marker.ToUTF16(), u"*");
    range->Release();
    notes->Release();
    access->Release();
}

// The document properties' note numbering: first number (above the restart rule's 2 bits)
// and the formats of footnotes (bits 2-5) and endnotes (bits 6-9).
std::vector<uint8_t> NoteNumberingDop(uint16_t footFirst, uint16_t endFirst, uint16_t footFormat,
                                      uint16_t endFormat) {
    // 0x38 bytes is the least that holds the last field, which occupies 0x36 and 0x37. Values are
    // written low byte first. Endnote format 2 with footnote format 0, for example, gives 2 << 6 =
    // 0x80 at 0x36.
    std::vector<uint8_t> dop(0x38, 0);
    const auto put = [&](size_t at, uint16_t v) {
        dop[at] = uint8_t(v);
        dop[at + 1] = uint8_t(v >> 8);
    };
    put(2, uint16_t(footFirst << 2));
    put(0x34, uint16_t(endFirst << 2));
    put(0x36, uint16_t(footFormat << 2 | endFormat << 6));
    return dop;
}

// Footnotes and endnotes are two sequences, each from its first number in its format; a note
// whose number the text would not count itself (1, 2, 3 over all notes) keeps it as its mark.
// A kind left out leaves its references as spaces.
TEST(Word97TextAccessTest, EachNoteKindIsNumberedInItsOwnSequenceAndFormat) {
    struct Case {
        const char* what;
        bool footnotes, endnotes;
        std::vector<uint8_t> dop;
        const char16_t* text;
        // One mode for each range delivered, so a kind that is left out adds nothing here.
        std::vector<int32_t> modes;
    };
    const int32_t own = kNoteMarkerOwnText, counted = kNoteMarkerNumber;
    // The mode is shared by the notes of a document. With both kinds present the endnote is the
    // third note but shows 1, and the footnotes are then expected as own text too, although 1 and
    // 2 match the count. Letters start over doubled after Z, so 27 becomes AA. Formats 9 and 15
    // fall back to decimal.
    const std::vector<Case> cases = {
        {"both kinds, no document properties", true, true, {}, u"A1 b2 c1 \r", {own, own, own}},
        {"both, endnotes in lower roman",
         true,
         true,
         NoteNumberingDop(1, 1, 0, 2),
         u"A1 b2 ci \r",
         {own, own, own}},
        {"footnotes from 5, endnotes from 27 in capitals",
         true,
         true,
         NoteNumberingDop(5, 27, 0, 3),
         u"A5 b6 cAA \r",
         {own, own, own}},
        {"footnotes in upper roman from 4",
         true,
         false,
         NoteNumberingDop(4, 1, 1, 0),
         u"AIV bV c  \r",
         {own, own}},
        {"plain footnotes alone are counted by the text",
         true,
         false,
         NoteNumberingDop(1, 1, 0, 2),
         u"A1 b2 c  \r",
         {counted, counted}},
        {"plain endnotes alone too",
         false,
         true,
         NoteNumberingDop(1, 1, 2, 0),
         u"A  b  c1 \r",
         {counted}},
        {"endnotes alone in lower letters",
         false,
         true,
         NoteNumberingDop(1, 1, 0, 4),
         u"A  b  ca \r",
         {own}},
        {"a first number of 0 counts from 1, an unknown format is decimal",
         true,
         true,
         NoteNumberingDop(0, 0, 9, 15),
         u"A1 b2 c1 \r",
         {own, own, own}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDoc doc = NotesDoc();
        // Only the reference table is emptied. The marks remain in the main text, and being in no
        // table they turn into spaces without a range.
        if (!c.footnotes) doc.footnoteRefs.clear();
        if (!c.endnotes) doc.endnoteRefs.clear();
        doc.dop = c.dop;
        TReader r(Build(doc));
        auto* access = new XWord97MainTextAccess(r.reader);
        ISorvexTextRangeIterator* notes =
            access->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator);
        ASSERT_TRUE(notes);
        std::u16string text;
        std::vector<int32_t> modes;
        char16_t buffer[256];
        while (access->NextRun()) {
            const int32_t n = access->GetCharacters(buffer, 256);
            const std::u16string run(buffer, size_t(n));
            text += run;
            if (!access->RunHasRanges()) continue;
            ISorvexTextRange* range = notes->AcquireNext();
            ASSERT_TRUE(range);
            auto* note = static_cast<ISorvexTextnoteAccess*>(
                range->AcquireInterface(IID_ISorvexTextnoteAccess));
            ASSERT_TRUE(note);
            modes.push_back(note->GetMarkerMode());
            CStr marker;
            note->GetMarkerText(&marker);
            // A note with a mark of its own shows the number it was given in the text.
            if (modes.back() == own) {
                EXPECT_EQ(marker.ToUTF16(), run);
            }
            note->Release();
            range->Release();
        }
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(modes, c.modes);
        notes->Release();
        access->Release();
    }
}

// The word text's importer fills a text from a document: the main text, and each note's text
// in its note.
class Word97ImportTest : public KernelTest {};

TEST_F(Word97ImportTest, TheWordTextImporterFillsATextWithItsNotes) {
    word_testing::TStyledTextPlace place;
    CWordContents* text = place.Text();
    TReader r(Build(NotesDoc()));
    auto* access = new XWord97MainTextAccess(r.reader);
    {
        // The inner scope ends the importer's life before the access it read from is released.
        TWordTextImporter importer(text);
        // The text is marked busy for the whole import, and the mark is taken off on both ways
        // out. The failure path must also release the access before it throws on, since no object
        // here does that by itself.
        text->SetBusy(true);
        try {
            importer.Import(access, text->BodyRange(), nullptr, access->ProgressUnitsRemaining());
        } catch (...) {
            text->SetBusy(false);
            access->Release();
            throw;
        }
        text->SetBusy(false);
    }
    access->Release();
    CTextBlockList* blocks = text->TextBlocks();
    const std::u16string all = blocks->Text();
    const std::u16string reference(1, kFootnoteReferenceChar);
    // The references stand where the numbers were; the notes' texts lie in the text too.
    EXPECT_NE(all.find(u"A" + reference + u" b" + reference + u" c" + reference),
              std::u16string::npos)
        << std::string(all.begin(), all.end());
    for (const char16_t* note : {u" one", u" two", u" end"})
        EXPECT_NE(all.find(note), std::u16string::npos);
}

} // namespace
