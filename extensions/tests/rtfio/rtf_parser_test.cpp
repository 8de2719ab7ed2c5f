// The RTF parser's states and dispatch, and its property sets, driven over hand-written RTF.
#include "core/numeric/twips.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/rtfio/rtf_parser.h"
#include "extensions/tests/rtfio/rtf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the drive saw: each text or binary run with the destination it came in.
struct TSeenRun {
    // The run as it stands in the source, cut out by the token's start and length, so escapes
    // inside it are not decoded.
    std::string text;
    // Read when the run arrives, after the words before it have been handled and before its group
    // closes.
    int32_t destination;
};

// Holds one parser at a time over a source string that the fixture owns. A second Parse destroys
// the first parser, so references and state pointers taken from it end there. A test either lets
// Drive run the tokens or feeds words straight to HandleControlWord.
class RtfParserTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        installed = std::make_unique<TRtfInstalledTable>(
            std::make_unique<CRTFControlWordTable>(RtfBuiltTableBytes()));
    }
    // Undone in the reverse order of SetUp: the table goes before the kernel fixture is torn down.
    // The last parser and stream are still alive here and go with the fixture object.
    void TearDown() override {
        installed.reset();
        KernelTest::TearDown();
    }
    TRTFParser& Parse(std::string_view text, bool pictures = false, bool footnotes = false) {
        // The old parser was built on a raw pointer to the old stream, so it has to go before the
        // stream is replaced below.
        parser.reset();
        // A copy is kept because token positions are offsets into this text: Drive and the tests
        // cut their runs out of it after the parse, when the caller's string may be gone.
        source = std::string(text);
        stream = RtfStream(source);
        parser = std::make_unique<TRTFParser>(stream.get());
        parser->picturesWanted = pictures;
        parser->footnotesWanted = footnotes;
        return *parser;
    }
    // Drives the parser to the end as the text access does: a group whose word asks for it is
    // skipped to its close.
    std::vector<TSeenRun> Drive(TRTFParser& p, int32_t* unknownWords = nullptr) {
        std::vector<TSeenRun> runs;
        // True from a group's opening brace up to its first word or text. HandleControlWord uses
        // it to tell a word that names the group from one in the middle of it.
        bool first = false, pending = false;
        // Counts the open groups of a skipped part, the skipped group included. Groups inside it
        // are not pushed on the parser, so only the last close pops. For "{\*\zzunknown a{b}c}" it
        // goes 1, 2, 1, 0, with a single PopState for the single PushState.
        int32_t skipping = 0;
        for (;;) {
            TRTFToken token;
            p.Reader().NextToken(&token);
            if (token.kind == kRtfTokenEnd) break;
            if (skipping) {
                if (token.kind == kRtfTokenGroupOpen) ++skipping;
                if (token.kind == kRtfTokenGroupClose && --skipping == 0) p.PopState();
                continue;
            }
            switch (token.kind) {
            case kRtfTokenGroupOpen:
                // The look-ahead comes while the group's tokens are still unread and before its
                // state is pushed. Its answer is not needed here, as the words themselves set the
                // destination.
                p.PeekDestination(true);
                p.PushState();
                first = true;
                break;
            case kRtfTokenGroupClose:
                p.PopState();
                first = false;
                break;
            case kRtfTokenWord:
                // Entry id 0 marks a word that the table does not have.
                if (token.entry.id == 0 && unknownWords) ++*unknownWords;
                if (p.HandleControlWord(token.entry, token.parameter, first, &pending))
                    skipping = 1;
                // The ignorable mark leaves the flag set, so that in "{\*\fldinst" the word after
                // the mark still counts as the group's first.
                if (token.entry.id != kRtfIdIgnorable) first = false;
                // Once in body text, closing back to the header stays there.
                if (p.Destination() == kRtfDestBody) p.bodyMode = true;
                break;
            default:
                // The colour table stores an entry at each semicolon.
                if (p.Destination() == kRtfDestColourTable)
                    colours.push_back({p.red, p.green, p.blue});
                runs.push_back({source.substr(size_t(token.start), size_t(token.length)),
                                p.Destination()});
                first = false;
                break;
            }
        }
        return runs;
    }
    // The text must match a whole run, not a part of one. Destination 0 stands for any
    // destination.
    static bool Saw(const std::vector<TSeenRun>& runs, const std::string& text,
                    int32_t destination = 0) {
        for (const TSeenRun& r : runs)
            if (r.text == text && (destination == 0 || r.destination == destination)) return true;
        return false;
    }
    // Takes the word's name without its backslash, so a test can hand a word to HandleControlWord
    // with no token read.
    TRTFControlWordEntry Entry(const char* name) {
        TRTFControlWordEntry entry;
        RtfControlWordTable()->Lookup(name, &entry);
        return entry;
    }

    struct TColour {
        int16_t red, green, blue;
    };
    // Filled by Drive, one entry for a run in the colour table. Parse does not clear it, so a
    // second drive in the same test would add to the first one's entries.
    std::vector<TColour> colours;
    std::unique_ptr<TRtfInstalledTable> installed;
    std::string source;
    std::unique_ptr<TBufferStream> stream;
    // Declared after the stream and so destroyed before it, as the parser holds a raw pointer to
    // it.
    std::unique_ptr<TRTFParser> parser;
};

TEST_F(RtfParserTest, IgnorableGroupsOfUnknownWordsAreSkippedWhole) {
    // The \par moves the parser to body text first; without it "shown" would not come in as body
    // text.
    std::vector<TSeenRun> runs = Drive(Parse("{\\rtf1\\par{\\*\\zzunknown hidden}shown}"));
    EXPECT_FALSE(Saw(runs, "hidden"));
    EXPECT_TRUE(Saw(runs, "shown", kRtfDestBody));
    // Without the mark the group is read on, the word ignored.
    runs = Drive(Parse("{\\rtf1\\par{\\zzunknown read}}"));
    EXPECT_TRUE(Saw(runs, "read", kRtfDestBody));
    // In a field an unknown word at a group's start skips the group, mark or not.
    runs = Drive(Parse("{\\rtf1\\par{\\field{\\zzunknown gone}{\\*\\fldinst PAGE}}}"));
    EXPECT_FALSE(Saw(runs, "gone"));
    EXPECT_TRUE(Saw(runs, "PAGE", kRtfDestFieldInstruction));
    // Destinations the reader does not take are skipped.
    runs = Drive(Parse("{\\rtf1{\\info{\\title T}}\\par{\\header H}B}"));
    // The two skipped groups stand in different places: \info while the parser is still in the
    // header, \header after \par has moved it to body text.
    EXPECT_FALSE(Saw(runs, "T"));
    EXPECT_FALSE(Saw(runs, "H"));
    EXPECT_TRUE(Saw(runs, "B", kRtfDestBody));
}

TEST_F(RtfParserTest, APictureInAContainerSuppressesTheAlternative) {
    const char* withPicture = "{\\rtf1\\par{\\*\\shppict{\\pict\\pngblip\\picw10 0102}}"
                              "{\\nonshppict{\\pict\\wmetafile8 0304}}}";
    std::vector<TSeenRun> runs = Drive(Parse(withPicture, true));
    EXPECT_TRUE(Saw(runs, "0102", kRtfDestPicture));
    EXPECT_FALSE(Saw(runs, "0304"));
    // Without a picture in the container the alternative is read.
    runs = Drive(Parse("{\\rtf1\\par{\\*\\shppict{\\pict\\picw10 0102}}"
                       "{\\nonshppict{\\pict\\wmetafile8 0304}}}",
                       true));
    // This container has lost its \pngblip, and that is what leaves it without a picture: \pict
    // with a size and data is not enough to suppress the alternative.
    EXPECT_TRUE(Saw(runs, "0304", kRtfDestPicture));
    // Pictures not wanted: both are skipped.
    runs = Drive(Parse(withPicture, false));
    EXPECT_FALSE(Saw(runs, "0102"));
    EXPECT_FALSE(Saw(runs, "0304"));
}

TEST_F(RtfParserTest, ColourTableEntriesKeepTheLowByte) {
    Drive(Parse("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red511\\green256\\blue300;}\\par}"));
    // The lone semicolon after \colortbl makes entry 0, so the two written colours are entries 1
    // and 2. Of the second, 511 is 0x1FF and gives 255, 256 is 0x100 and gives 0, and 300 is 0x12C
    // and gives 0x2C, which is 44.
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[1].red, 255);
    EXPECT_EQ(colours[1].green, 0);
    EXPECT_EQ(colours[1].blue, 0);
    EXPECT_EQ(colours[2].red, 255);
    EXPECT_EQ(colours[2].green, 0);
    EXPECT_EQ(colours[2].blue, 44);
}

TEST_F(RtfParserTest, TheFirstTextWordOfTheHeaderMovesToBodyText) {
    // The source is empty: the words are handed over directly, so the destination can be checked
    // after each step.
    TRTFParser& p = Parse("");
    bool pending = false;
    EXPECT_FALSE(p.HandleControlWord(Entry("rtf"), 1, false, &pending));
    EXPECT_EQ(p.Destination(), kRtfDestHeader);
    EXPECT_FALSE(p.HandleControlWord(Entry("margl"), 900, false, &pending));
    EXPECT_EQ(p.document.leftMargin, 900);
    // The paragraph end is left for the text pass: it changes no property here.
    const TRTFParagraphProperties before = p.State().paragraph;
    EXPECT_FALSE(p.HandleControlWord(Entry("par"), 0, false, &pending));
    EXPECT_EQ(p.Destination(), kRtfDestBody);
    EXPECT_EQ(p.State().paragraph.tabCount, before.tabCount);
    // A field word moves there too.
    TRTFParser& q = Parse("");
    // The second Parse has destroyed the parser that p refers to, so only q may be used from here
    // on.
    q.HandleControlWord(Entry("rtf"), 1, false, &pending);
    q.HandleControlWord(Entry("chpgn"), 0, false, &pending);
    EXPECT_EQ(q.Destination(), kRtfDestBody);
}

TEST_F(RtfParserTest, StylesAndFontsOfTheHeader) {
    TRTFParser& p = Parse("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f1\\fswiss\\fcharset0\\fprq2 Arial;}}"
                          "{\\stylesheet{\\s2\\sbasedon0\\snext3\\qc Heading;}}\\par}");
    TRTFToken token;
    bool first = false, pending = false;
    // The starting values differ from the expected ones, so the checks after the loop also fail if
    // the style or font group is not met at all.
    int16_t styleNumber = -1, basedOn = -7, next = -7;
    int32_t family = -1, pitch = -1, lastDestination = 0;
    for (p.Reader().NextToken(&token); token.kind != kRtfTokenEnd; p.Reader().NextToken(&token)) {
        if (token.kind == kRtfTokenGroupOpen) {
            p.PushState();
            first = true;
        } else if (token.kind == kRtfTokenGroupClose) {
            // The style is read at its closing brace, when all its words have been applied, and
            // before PopState, which brings back the outer group's paragraph and destination.
            if (p.Destination() == kRtfDestStyleEntry) {
                styleNumber = p.styleNumber;
                basedOn = p.State().paragraph.basedOn;
                next = p.nextStyle;
                EXPECT_EQ(p.State().paragraph.alignment, 3);
                EXPECT_EQ(p.styleKind, 1);
            }
            // The font entry is a member of the parser and not of the group's state, so its number
            // is checked to tell font 1 from whatever else closes in the font table.
            if (p.Destination() == kRtfDestFontTable && p.font.number == 1) {
                family = p.font.family;
                pitch = p.font.pitch;
            }
            p.PopState();
        } else if (token.kind == kRtfTokenWord) {
            // No word of this source asks for its group to be skipped, so the loop needs no count
            // of skipped groups as Drive has.
            EXPECT_FALSE(p.HandleControlWord(token.entry, token.parameter, first, &pending));
            first = false;
            lastDestination = p.Destination();
        } else {
            first = false;
        }
    }
    EXPECT_EQ(styleNumber, 2);
    EXPECT_EQ(basedOn, 0);
    EXPECT_EQ(next, 3);
    EXPECT_EQ(family, 2);
    // The pitch is not the bare parameter: \fprq2 is stored as 3.
    EXPECT_EQ(pitch, 3);
    EXPECT_EQ(p.document.defaultFont, 0);
    EXPECT_EQ(lastDestination, kRtfDestBody);
    // The outermost state's paragraph is not the style's.
    EXPECT_EQ(p.State().paragraph.alignment, 0);
}

TEST_F(RtfParserTest, SpecialCharactersAndFields) {
    // An expected unit of 0 means that no character results. Id 405 takes a character number: a
    // negative one wraps by 65536, so -3913 gives 61623, which is 0xF0B7, while 70000 and -32769
    // do not fit 16 bits and give none. Of the control codes, 7 and 127 turn into a question mark,
    // 10 into 13 and 30 into 0x2011, while 9 and 11 pass. Code 31 passes only with flag 1 set, as
    // does id 130.
    struct TCase {
        int16_t id;
        int32_t p;
        uint32_t flags;
        uint16_t unit;
    } cases[] = {
        {405, -3913, 0, 0xF0B7}, {405, 70000, 0, 0},  {405, 7, 0, '?'},     {405, -32769, 0, 0},
        {405, 65535, 0, 0xFFFF}, {405, 233, 0, 233},  {405, 127, 0, '?'},   {405, 9, 0, 9},
        {405, 10, 0, 13},        {405, 11, 0, 11},    {405, 30, 0, 0x2011}, {405, 31, 1, 31},
        {405, 31, 0, 0},         {116, 0, 0, 13},     {147, 0, 0, 11},      {153, 0, 0, 9},
        {130, 0, 1, 31},         {130, 0, 0, 0},      {142, 0, 0, 0x2014},  {137, 0, 0, 0xA0},
        {135, 0, 0, '\\'},       {413, 0, 0, 0x2005}, {1, 0, 0, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TRTFParser::SpecialCharacter(c.id, c.p, c.flags), c.unit) << c.id << " " << c.p;
    EXPECT_TRUE(TRTFParser::FieldFormula(150).ToUTF16() == u"VLPAGE()");
    // Formula and picture are answered separately: 150 has a formula but an empty picture.
    EXPECT_TRUE(TRTFParser::FieldPicture(150).IsEmpty());
    EXPECT_TRUE(TRTFParser::FieldFormula(154).ToUTF16() == u"NOW()");
    EXPECT_TRUE(TRTFParser::FieldPicture(140).ToUTF16() == u"SYSLONGDATE");
    EXPECT_TRUE(TRTFParser::FieldFormula(330).IsEmpty());
    EXPECT_TRUE(TRTFParser::IsFieldWord(150));
    // A field word is not a text word, though it also moves the header on to body text.
    EXPECT_FALSE(TRTFParser::IsTextWord(Entry("chpgn")));
    EXPECT_TRUE(TRTFParser::IsTextWord(Entry("par")));
    EXPECT_TRUE(TRTFParser::IsTextWord(Entry("u")));
    EXPECT_FALSE(TRTFParser::IsTextWord(Entry("*")));
}

TEST_F(RtfParserTest, StatesAndDestinationsWithoutRules) {
    TRTFParser& p = Parse("");
    TRTFPropertyState* outermost = &p.State();
    p.State().character.fontSize = 30;
    p.PopState(); // no open group: the outermost state stays
    EXPECT_EQ(&p.State(), outermost);
    EXPECT_EQ(p.State().character.fontSize, 30);
    // The pushed state takes the change to 40 and is dropped with it, so the outer state still has
    // 30.
    p.PushState();
    p.State().character.fontSize = 40;
    p.PopState();
    EXPECT_EQ(p.State().character.fontSize, 30);

    bool pending = false;
    // Destination 50 has no rules for words, so a word there raises an error status, unlike words
    // before the header, which are passed over.
    p.SetDestination(50);
    EXPECT_ERROR_STATUS(p.HandleControlWord(Entry("b"), 1, false, &pending),
                        kRtfStatusBadStructure);
    // Before the header words are ignored.
    p.ResetState();
    EXPECT_FALSE(p.HandleControlWord(Entry("b"), 1, false, &pending));
    EXPECT_EQ(p.State().character.flags, 0u);
    // In body mode, closing back to the header goes to body text.
    p.HandleControlWord(Entry("rtf"), 1, false, &pending);
    // PopState would bring back the header destination that \rtf set. With bodyMode on it gives
    // body text instead, which is why Drive turns the flag on once it reaches body text.
    p.bodyMode = true;
    p.PushState();
    p.PopState();
    EXPECT_EQ(p.Destination(), kRtfDestBody);
}

TEST_F(RtfParserTest, DeepGroupsAndLongLookAheadsStayBounded) {
    std::string deep = "{\\rtf1\\par ";
    // With the outermost group this makes 1000001 open groups, far more than the parser keeps
    // states for.
    deep.append(1000000, '{');
    deep += "\\b deep";
    deep.append(1000000, '}');
    deep += "\\i shown}";
    TRTFParser& p = Parse(deep);
    // The look-ahead of the first group stops at its limit.
    TRTFToken token;
    p.Reader().NextToken(&token);
    EXPECT_EQ(p.PeekDestination(true), kRtfDestBeforeHeader);
    p.Reader().ReadToken(&token);
    std::vector<TSeenRun> runs;
    int32_t maxStates = 0, maxDepth = 0, maxQueue = 0;
    // Both start at the opposite of what is expected at the end, so a loop that met no text would
    // fail the checks.
    bool italicAtEnd = false, boldAtEnd = true;
    // This ends the parser behind p; the new one reads the same text from its start.
    TRTFParser& q = Parse(deep);
    bool first = false, pending = false;
    for (q.Reader().NextToken(&token); token.kind != kRtfTokenEnd; q.Reader().NextToken(&token)) {
        if (token.kind == kRtfTokenGroupOpen) {
            // Peeking at every opening brace is the hard case: without a limit each look-ahead
            // could run through all the braces that follow and queue them.
            q.PeekDestination(true);
            q.PushState();
            first = true;
        } else if (token.kind == kRtfTokenGroupClose) {
            q.PopState();
        } else if (token.kind == kRtfTokenWord) {
            q.HandleControlWord(token.entry, token.parameter, first, &pending);
            first = false;
        } else {
            runs.push_back({source.substr(size_t(token.start), size_t(token.length)),
                            q.Destination()});
            // Overwritten at each run, so after the loop these are the flags of the last one.
            italicAtEnd = (q.State().character.flags & TRTFCharacterProperties::kItalic) != 0;
            boldAtEnd = (q.State().character.flags & TRTFCharacterProperties::kBold) != 0;
        }
        maxStates = std::max(maxStates, q.StateCount());
        maxDepth = std::max(maxDepth, q.GroupDepth());
        maxQueue = std::max(maxQueue, int32_t(q.Reader().QueuedTokens()));
    }
    // The depth goes on counting beyond the limit while the states stop growing. The closes can
    // then be matched to their opens: those beyond the limit only lower the depth, and it ends at
    // 0.
    EXPECT_EQ(maxDepth, 1000001);
    // The extra one is the outermost state, which exists with no group open.
    EXPECT_EQ(maxStates, TRTFParser::kMaxGroupDepth + 1);
    EXPECT_LE(maxQueue, int32_t(TRTFReader::kMaxQueuedTokens));
    EXPECT_EQ(q.GroupDepth(), 0);
    // The words of groups beyond the limit are ignored; those after them count again.
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().text, "shown");
    EXPECT_FALSE(boldAtEnd);
    EXPECT_TRUE(italicAtEnd);
}

TEST_F(RtfParserTest, FootnotesAreEnteredWhenWanted) {
    std::vector<TSeenRun> runs =
        Drive(Parse("{\\rtf1\\par A{\\footnote\\chftn note}B}", false, true));
    EXPECT_TRUE(Saw(runs, "note", kRtfDestFootnoteText));
    runs = Drive(Parse("{\\rtf1\\par A{\\footnote\\chftn note}B}"));
    EXPECT_FALSE(Saw(runs, "note"));
    EXPECT_TRUE(Saw(runs, "B", kRtfDestBody));
    // The look-ahead tells a footnote group apart before it is entered.
    TRTFParser& p = Parse("{\\footnote x}");
    TRTFToken token;
    p.Reader().NextToken(&token);
    EXPECT_EQ(p.PeekDestination(true), kRtfDestFootnote);
    // The look-ahead leaves the word it read in the queue, and the next NextToken still returns
    // it: id 339, the entry for \footnote.
    EXPECT_EQ(p.Reader().QueuedTokens(), 1u);
    p.Reader().NextToken(&token);
    EXPECT_EQ(token.entry.id, 339);
}

// A whole document as a word processor writes it: styles, colours, a table, a footnote and a
// picture. Its groups balance, it ends in body text and every word is in the table.
TEST_F(RtfParserTest, AWholeDocument) {
    const char* document =
        "{\\rtf1\\ansi\\deff0\\deflang1033\\uc1\n"
        "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f1\\fswiss\\fprq2\\fcharset0 Arial;}}\n"
        "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\n"
        "{\\stylesheet{\\s0\\snext0\\f0\\fs24 Normal;}{\\s1\\sbasedon0\\snext0\\qc\\b\\fs32 Heading 1;}"
        "{\\*\\cs10\\additive\\i Emphasis;}}\n"
        "{\\info{\\title Sample}{\\author Someone}{\\creatim\\yr2026\\mo12\\dy28}}\n"
        "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1417\\margb1134\\facingp\n"
        "\\sectd\\sbkpage\\pgwsxn11906\\pghsxn16838\\cols1\\colsx720\n"
        "\\pard\\plain\\s1\\qc\\b\\fs32 Title\\par\n"
        "\\pard\\plain\\s0\\li720\\fi-360\\tldot\\tqr\\tx8000 Text with {\\cf2 red} and "
        "{\\cs10\\i emphasis}\\tab 1\\par\n"
        "\\trowd\\cellx3000\\cellx6000 A\\cell B\\cell\\row\n"
        "Note{\\footnote\\pard\\plain\\chftn  The note.}\\par\n"
        "{\\*\\shppict{\\pict\\pngblip\\picw1\\pich1\\picwgoal20\\pichgoal20 89504e47}}"
        "{\\nonshppict{\\pict\\wmetafile8\\picw1\\pich1 0100}}\\par\n"
        "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\u8364\\'80 end\\par}\n";
    TRTFParser& p = Parse(document, true, true);
    TRTFToken token;
    // The first pass only reads tokens and handles no words, so nothing is skipped and the words
    // of \info and \nonshppict are looked up as well. The lowest depth is kept because a brace
    // closed before it was opened could still leave a final depth of 0.
    int32_t depth = 0, lowest = 0, unknown = 0;
    for (p.Reader().NextToken(&token); token.kind != kRtfTokenEnd; p.Reader().NextToken(&token)) {
        if (token.kind == kRtfTokenGroupOpen) {
            ++depth;
            p.PushState();
        } else if (token.kind == kRtfTokenGroupClose) {
            lowest = std::min(lowest, --depth);
            // The outermost group's close is not passed on, so the parser stays in that group's
            // state.
            if (depth > 0) p.PopState();
        } else if (token.kind == kRtfTokenWord) {
            if (token.entry.id == 0) {
                ++unknown;
                ADD_FAILURE() << source.substr(size_t(token.start), size_t(token.length));
            }
        }
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(unknown, 0);
    // Dispatched as the text pass does, it ends in body text.
    std::vector<TSeenRun> runs = Drive(Parse(document, true, true));
    EXPECT_TRUE(Saw(runs, "\\'80 end", kRtfDestBody)); // the hex escape stays in the run
    // Two blanks follow \chftn in the source: the first ends the control word, the second belongs
    // to the text.
    EXPECT_TRUE(Saw(runs, " The note.", kRtfDestFootnoteText));
    EXPECT_TRUE(Saw(runs, "89504e47", kRtfDestPicture));
    EXPECT_FALSE(Saw(runs, "0100"));
    EXPECT_FALSE(Saw(runs, "Sample"));
    // Read through the member, since the second Parse has ended the parser behind p. The
    // document's format belongs to the parser and outlives the groups that set it.
    EXPECT_EQ(parser->document.paperWidth, 11906);
    EXPECT_EQ(parser->document.topMargin, 1417);
    EXPECT_NE(parser->document.flags1 & TRTFDocumentFormat::kFacingPages, 0u);
    EXPECT_EQ(parser->Destination(), kRtfDestBody);
}

// ---- property sets ----

TEST(RtfProperties, DocumentMargins) {
    // Top and bottom margins are stored without their sign, the left margin with it.
    TRTFDocumentFormat document;
    document.Apply(52, -1440); // margt
    document.Apply(48, -720);  // margb
    document.Apply(49, -300);  // margl
    EXPECT_EQ(document.topMargin, 1440);
    EXPECT_EQ(document.bottomMargin, 720);
    EXPECT_EQ(document.leftMargin, -300);
    // INT32_MIN has no positive counterpart in 32 bits, so plain negation would overflow. The
    // check asks only that the result is not negative.
    document.Apply(52, INT32_MIN);
    EXPECT_GE(document.topMargin, 0);
    document.Apply(41, 0);
    document.Apply(242, 0);
    document.Apply(238, 0);
    document.Apply(243, 0);
    // Compared whole, so a word that set a bit beyond its own would fail here.
    EXPECT_EQ(document.flags3, 0x20u);
    EXPECT_EQ(document.flags1, 1u | TRTFDocumentFormat::kFacingPages);
}

TEST(RtfProperties, CharacterSpacingUnderlineAndFontSlots) {
    TRTFDocumentFormat document;
    document.defaultFont = 4;
    TRTFCharacterProperties character;
    // Reset takes the font from the document's default, so defaultFont has to be set first.
    character.Reset(document);
    EXPECT_EQ(character.font, 4);
    const struct {
        // The spacing is five times the parameter, with 57, 60 and 63 first read as the negative
        // numbers p - 64: 60 gives -4 and so -20, while 64 is taken as it is and gives 320. A
        // parameter that is already negative is just multiplied: -2 gives -10.
        int32_t p, spacing;
    } spacings[] = {{60, -20}, {10, 50}, {57, -35}, {63, -5}, {64, 320}, {-2, -10}};
    for (const auto& s : spacings) {
        character.Apply(109, s.p, document);
        EXPECT_EQ(character.spacing, s.spacing) << s.p;
    }
    character.Apply(123, 1, document);
    EXPECT_EQ(character.underline, 1);
    character.Apply(123, 0, document);
    EXPECT_EQ(character.underline, 0);
    character.Apply(108, 6, document);
    // Stored with the opposite sign of the parameter.
    EXPECT_EQ(character.verticalOffset, -6);
    character.Apply(396, 0, document); // hich: the next font goes to slot 2
    character.Apply(12, 7, document);
    EXPECT_EQ(character.font, 7);
    EXPECT_EQ(character.slotFonts[1], 7);
    // The slot choice holds for one font word only and then falls back to 0.
    EXPECT_EQ(character.fontSlot, 0);
    character.Apply(105, 1, document);
    character.Apply(117, 0, document); // plain
    // Word 117 clears the flags and brings back the document's default font 4, not the font 7 set
    // above.
    EXPECT_EQ(character.flags, 0u);
    EXPECT_EQ(character.font, 4);
}

TEST(RtfProperties, TabsTakeTheirLeaderAndStopAtFifty) {
    TRTFParagraphProperties paragraph;
    // Leader and alignment words come before their tab. They wait until word 104 gives a position,
    // which stores the tab.
    paragraph.Apply(96, 0);  // tldot
    paragraph.Apply(103, 0); // tqr
    paragraph.Apply(104, 500);
    paragraph.Apply(997, 0x2E);
    paragraph.Apply(104, 900);
    EXPECT_EQ(paragraph.tabCount, 2);
    EXPECT_EQ(paragraph.tabPositions[0], 500);
    EXPECT_EQ(paragraph.tabLeaders[0], 1);
    EXPECT_EQ(paragraph.tabAlignments[0], 1);
    // The second tab has a leader of its own kind, 6, with the character kept beside it. An entry
    // without such a character holds 32, a blank.
    EXPECT_EQ(paragraph.tabLeaders[1], 6);
    EXPECT_EQ(paragraph.tabLeaderChars[1], 0x2E);
    EXPECT_EQ(paragraph.tabLeaderChars[2], 32);
    // Two tabs are set already and this loop offers 49 more, 51 in all. The last, at 1050, finds
    // no room and is dropped, so the last one kept is that of i = 49, at 1049.
    for (int i = 2; i < 51; ++i) {
        paragraph.Apply(97, 0);
        paragraph.Apply(104, 1000 + i);
    }
    EXPECT_EQ(paragraph.tabCount, kRtfMaxTabs);
    EXPECT_EQ(paragraph.tabPositions[kRtfMaxTabs - 1], 1049);
    paragraph.Apply(82, 0); // pard
    EXPECT_EQ(paragraph.tabCount, 0);
    // The entries are cleared along with the count: this one held leader 1.
    EXPECT_EQ(paragraph.tabLeaders[0], 0);
}

TEST(RtfProperties, ColumnIndexesOutsideTheColumnsAddressNone) {
    TRTFDocumentFormat document;
    document.paperWidth = 11906;
    TRTFSectionProperties section;
    section.Reset(document);
    EXPECT_EQ(section.pageWidth, 11906);
    section.Apply(259, 200, document);
    // An index past the end is held at kRtfMaxColumns, which addresses no column, so the width and
    // space words that follow write nothing. The index -4 must likewise write nothing, not even
    // before the array.
    EXPECT_EQ(section.columnIndex, kRtfMaxColumns);
    section.Apply(260, 3000, document); // no column: ignored
    section.Apply(261, 300, document);
    section.Apply(259, -4, document);
    section.Apply(260, 3000, document);
    for (int i = 0; i < kRtfMaxColumns; ++i) {
        EXPECT_EQ(section.columnWidths[i], 0);
        EXPECT_EQ(section.columnRightSpaces[i], 0);
    }
    // Indexes count from 0: 127 addresses columnWidths[127].
    section.Apply(259, 127, document);
    section.Apply(260, 2000, document);
    EXPECT_EQ(section.columnWidths[127], 2000);
    section.Apply(68, 5000, document);
    section.Apply(70, 0, document); // sectd
    // sectd takes the page width from the document again, as Reset did, and clears the column
    // widths.
    EXPECT_EQ(section.pageWidth, 11906);
    EXPECT_EQ(section.columnWidths[127], 0);
}

TEST(RtfProperties, PicturesAndFontsAndTwips) {
    TRTFPictureProperties picture;
    // A kind word also marks the picture as seen; word 393 clears that mark.
    picture.Apply(400, 0);
    EXPECT_EQ(picture.kind, 7);
    EXPECT_TRUE(picture.pictureSeen);
    picture.Apply(393, 0);
    EXPECT_FALSE(picture.pictureSeen);
    TRTFFontEntry font;
    font.Apply(12, -3);
    // Numbers out of range fall back to 0, both the negative font number and the pitch below.
    EXPECT_EQ(font.number, 0);
    font.Apply(18, 7);
    EXPECT_EQ(font.pitch, 0);
    // Twenty twips are one point, which is 65536 in 16.16 fixed point. A single twip is 65536 / 20
    // = 3276.8 and rounds to the nearest, by the same amount on either side of zero.
    EXPECT_EQ(TwipsToFixedPoints(20), 65536);
    EXPECT_EQ(TwipsToFixedPoints(1), 3277); // 3276.8
    EXPECT_EQ(TwipsToFixedPoints(-1), -3277);
}

} // namespace
