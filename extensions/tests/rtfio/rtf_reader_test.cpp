// The RTF tokenizer over hand-written bytes, and the control-word table the build makes.
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/rtfio/rtf_parser.h"
#include "extensions/tests/rtfio/rtf_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// Feeds short RTF texts to TRTFReader and checks the tokens that come back: their kind, table
// entry, parameter, start and length. SetUp loads the control-word table made by the build,
// Tokens() collects a whole text's tokens through that table or one a test hands in, and Entry()
// looks a single word up. Later tests go below the tokens to ReadControlWord and to the table
// itself, with its fixed ids and its refusal of damaged bytes. The last ones cover a parser
// without a table and a very long binary run.
class RtfReaderTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        const std::vector<uint8_t> bytes = RtfBuiltTableBytes();
        // A fatal failure here ends SetUp and keeps the test body from running, so no test meets a
        // null table.
        ASSERT_FALSE(bytes.empty());
        table = std::make_unique<CRTFControlWordTable>(bytes);
    }
    // Returns the tokens up to and including the end token, so an empty text still gives one.
    // Starts and lengths are offsets into the text. Without words the fixture's table is used.
    std::vector<TRTFToken> Tokens(std::string_view text, const CRTFControlWordTable* words = nullptr) {
        stream.reset();
        stream = RtfStream(text);
        TRTFReader reader(stream.get(), words ? words : table.get());
        std::vector<TRTFToken> tokens;
        for (;;) {
            TRTFToken token;
            reader.NextToken(&token);
            tokens.push_back(token);
            // A reader that never reports the end would loop here forever. The bound allows a
            // token for each byte, the end token and a little more, so it does not cut a text
            // whose tokens each take at least a byte.
            if (token.kind == kRtfTokenEnd || tokens.size() > text.size() + 2) break;
        }
        return tokens;
    }
    // Drops the result of Lookup: a word that is not found comes back as id 0, kind 0 and category
    // 999, which fails the comparisons of the callers.
    TRTFControlWordEntry Entry(std::string_view name) {
        TRTFControlWordEntry entry;
        table->Lookup(name, &entry);
        return entry;
    }

    std::unique_ptr<CRTFControlWordTable> table;
    std::unique_ptr<TBufferStream> stream;
};

// The expected first token of a text. Kind, id, parameter and length are compared with tokens[0],
// and nextStart with tokens[1], which is the end token when nothing else follows.
struct TTokenCase {
    const char* text;
    int32_t kind;
    int16_t id;
    int32_t parameter;
    // For a word this counts the backslash, the parameter and a consumed space; for binary data it
    // counts the data alone. In "\bin5 a{b}c" the word takes 6 bytes and the length is 5, so the
    // next token starts at 11.
    int32_t length;
    int32_t nextStart; // where the token after it begins
};

TEST_F(RtfReaderTest, ControlWordsAndParameters) {
    // Digits are added while the value so far is at most 214748364. Fourteen nines therefore stop
    // at 999999999, the first value past that limit, though the remaining digits still count in
    // the token's length. With 2147483649 the last digit would overflow and adds nothing, which
    // leaves 2147483640, while 2147483647 and -2147483648 just fit.
    const TTokenCase cases[] = {
        {"\\fs24 x", kRtfTokenWord, 111, 24, 6, 6},       // the space is consumed
        {"\\fs24x", kRtfTokenWord, 111, 24, 5, 5},        // the x is left
        {"\\fs x", kRtfTokenWord, 111, 24, 4, 4},         // kind 2: the default of fs
        {"\\li-x", kRtfTokenWord, 80, 0, 3, 3},           // steps back over the minus
        {"\\li-20 x", kRtfTokenWord, 80, -20, 7, 7},
        {"\\fs2147483647 ", kRtfTokenWord, 111, INT_MAX, 14, 14},
        {"\\fs2147483649 ", kRtfTokenWord, 111, 2147483640, 14, 14},
        {"\\fs-2147483648 ", kRtfTokenWord, 111, INT_MIN, 15, 15},
        // Past 214748364 further digits are read and dropped.
        {"\\fs99999999999999x", kRtfTokenWord, 111, 999999999, 17, 17},
        {"\\b\\i", kRtfTokenWord, 105, 1, 2, 2},          // a toggle without parameter is on
        {"\\b0 ", kRtfTokenWord, 105, 0, 4, 4},
        {"\\dn ", kRtfTokenWord, 108, 6, 4, 4},
        {"\\picscalex ", kRtfTokenWord, 382, 100, 11, 11},
        {"\\rtf ", kRtfTokenWord, 1, 1, 5, 5},            // the header word is at least 1
        {"\\rtf0 ", kRtfTokenWord, 1, 1, 6, 6},
        {"\\rtf1 ", kRtfTokenWord, 1, 1, 6, 6},
        {"\\'0d", kRtfTokenWord, 116, 0, 4, 4},           // hex escapes of control characters
        {"\\'0a", kRtfTokenWord, 116, 0, 4, 4},
        {"\\'09", kRtfTokenWord, 153, 0, 4, 4},
        {"\\'0B", kRtfTokenWord, 147, 0, 4, 4},
        {"\\'0c", kRtfTokenWord, 149, 0, 4, 4},
        {"\\'0e", kRtfTokenWord, 313, 0, 4, 4},
        {"\\'1e", kRtfTokenWord, 133, 0, 4, 4},
        {"\\'1f", kRtfTokenWord, 130, 0, 4, 4},
        {"\\\n", kRtfTokenWord, 116, 0, 2, 2},
        {"\\\r", kRtfTokenWord, 116, 0, 2, 2},
        {"\\\t", kRtfTokenWord, 153, 0, 2, 2},
        {"\\zzunknown7 ", kRtfTokenWord, 0, 7, 12, 12},   // not in the table
        {"{", kRtfTokenGroupOpen, 0, 0, 1, 1},
        {"}", kRtfTokenGroupClose, 0, 0, 1, 1},
        {"\\bin5 a{b}c", kRtfTokenBinary, 157, 5, 5, 11}, // braces inside are data
        {"\\bin100 ab", kRtfTokenBinary, 157, 100, 2, 10},// stops at the end
        {"\\bin-3 ab", kRtfTokenBinary, 157, -3, 0, 7},
        {"abc", kRtfTokenText, 0, 0, 3, 3},               // the end ends the run
        {"ab\ncd}", kRtfTokenText, 0, 0, 5, 5},           // line ends stay in a run
        {"ab\\{c\\}\\\\d{", kRtfTokenText, 0, 0, 7, 7},   // ... and listed symbols end it
        {"a\\par b", kRtfTokenText, 0, 0, 1, 1},
        {"a\\'07b", kRtfTokenText, 0, 0, 1, 1},           // a hex escape below 32 ends it
        {"\\{x}", kRtfTokenText, 0, 0, 3, 3},             // an unlisted symbol starts a run
        {"\\'07b", kRtfTokenText, 0, 0, 5, 5},
    };
    for (const TTokenCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<TRTFToken> tokens = Tokens(c.text);
        // The checks below read tokens[1], so a missing second token has to stop the test here.
        ASSERT_GE(tokens.size(), 2u);
        EXPECT_EQ(tokens[0].kind, c.kind);
        EXPECT_EQ(tokens[0].entry.id, c.id);
        EXPECT_EQ(tokens[0].parameter, c.parameter);
        EXPECT_EQ(tokens[0].length, c.length);
        EXPECT_EQ(tokens[1].start, c.nextStart);
    }
}

TEST_F(RtfReaderTest, BinaryDataStartsAfterItsWord) {
    const std::vector<TRTFToken> tokens = Tokens("\\bin5 a{b}c}");
    ASSERT_EQ(tokens.size(), 3u);
    // The start of a binary token is its first data byte, not its backslash: "\bin5 " takes bytes
    // 0 to 5. The closing brace is then byte 11 and the end is at 12.
    EXPECT_EQ(tokens[0].start, 6);
    EXPECT_EQ(tokens[1].kind, kRtfTokenGroupClose);
    EXPECT_EQ(tokens[2].kind, kRtfTokenEnd);
    EXPECT_EQ(tokens[2].start, 12);
}

TEST_F(RtfReaderTest, ReadControlWordCutsNamesAndBadHex) {
    // The input begins behind the backslash, as ReadControlWord expects it. A name keeps at most
    // 31 characters, but all 40 letters of the first case are consumed, so the rest does not turn
    // into text. Bad or cut-off hex gives 63 and still counts as a parameter, while "'0d" is
    // turned into the word par without one.
    struct TCase {
        const char* text; // after the backslash
        const char* name;
        bool hasParameter;
        int32_t parameter;
        int32_t position;
    } cases[] = {
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmn", "abcdefghijklmnopqrstuvwxyzabcde", false, 0, 40},
        {"'zz", "'", true, 63, 3},
        {"'4", "'", true, 63, 2},
        {"'e9", "'", true, 0xE9, 3},
        {"'0d", "par", false, 0, 3},
        {"~", "~", false, 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto input = RtfStream(c.text);
        TRTFReader reader(input.get(), table.get());
        TRTFWordName name;
        // Starts at -1 to show that the parameter is set to 0 even when the call returns false.
        int32_t parameter = -1;
        EXPECT_EQ(reader.ReadControlWord(&name, &parameter), c.hasParameter);
        EXPECT_EQ(std::string(name.View()), c.name);
        EXPECT_EQ(parameter, c.parameter);
        EXPECT_EQ(reader.BytesLeft(), int32_t(std::strlen(c.text)) - c.position);
    }
}

TEST_F(RtfReaderTest, HexEscapesStayInARunWithoutTheApostrophe) {
    std::vector<TRTFToken> tokens = Tokens("abc\\'e9d{");
    // Three letters, four bytes of escape and the d make one run of 8 bytes, because the built
    // table does not list the apostrophe.
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].kind, kRtfTokenText);
    EXPECT_EQ(tokens[0].length, 8);
    EXPECT_EQ(tokens[1].kind, kRtfTokenGroupOpen);

    // A table that lists the apostrophe makes every hex escape a word of its own.
    CRTFControlWordTable withApostrophe(RtfTableBytes({{"'", 400, kRtfKindValue, 125}}));
    // The same text now splits into the run "abc", the word with 0xE9 as its parameter, the run
    // "d", the brace and the end.
    tokens = Tokens("abc\\'e9d{", &withApostrophe);
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].length, 3);
    EXPECT_EQ(tokens[1].kind, kRtfTokenWord);
    EXPECT_EQ(tokens[1].entry.id, 400);
    EXPECT_EQ(tokens[1].parameter, 0xE9);
    EXPECT_EQ(tokens[2].kind, kRtfTokenText);
    EXPECT_EQ(tokens[2].length, 1);
}

TEST_F(RtfReaderTest, EscapesOfBytesAboveAsciiAreDroppedOutsideARun) {
    for (const char* text : {"\\\x80{", "\\\x7F{", "\\\x01{", "\r\n{"}) {
        const std::vector<TRTFToken> tokens = Tokens(text);
        // Only the brace and the end are left: what is dropped makes no token, not even an empty
        // one, but its bytes still count in the start of the brace.
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(tokens[0].kind, kRtfTokenGroupOpen);
        EXPECT_EQ(tokens[0].start, int32_t(std::strlen(text)) - 1);
    }
    // Inside a run such an escape ends the run and is dropped after it.
    const std::vector<TRTFToken> tokens = Tokens("ab\\\xE9{");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].length, 2);
    EXPECT_EQ(tokens[1].kind, kRtfTokenGroupOpen);
    // A backslash at the very end is dropped.
    EXPECT_EQ(Tokens("\\").front().kind, kRtfTokenEnd);
    EXPECT_EQ(Tokens("ab\\").front().length, 2);
}

// These numbers must not move when the table is made again: the token cases above compare with
// them directly, such as 111 for fs and 157 for bin.
TEST_F(RtfReaderTest, PinnedIdsOfTheGeneratedTable) {
    struct TPinned {
        const char* name;
        int16_t id, kind, category;
    } pinned[] = {
        {"rtf", 1, kRtfKindValue, 1},          {"colortbl", 3, kRtfKindDestination, 1},
        {"fonttbl", 6, kRtfKindDestination, 1}, {"stylesheet", 11, kRtfKindDestination, 1},
        {"blue", 23, kRtfKindValue, 23},       {"green", 24, kRtfKindValue, 23},
        {"red", 25, kRtfKindValue, 23},        {"cs", 27, kRtfKindValue, 28},
        {"s", 28, kRtfKindValue, 28},          {"sbasedon", 29, kRtfKindValue, 29},
        {"ds", 252, kRtfKindValue, 28},        {"snext", 325, kRtfKindValue, 29},
        {"bin", 157, kRtfKindValue, 130},      {"pict", 158, kRtfKindDestination, 1},
        {"footnote", 339, kRtfKindDestination, 1}, {"u", 405, kRtfKindValue, 125},
        {"*", 998, kRtfKindSymbol, 125},       {"par", 116, kRtfKindSymbol, 125},
        {"tab", 153, kRtfKindSymbol, 125},     {"line", 147, kRtfKindSymbol, 125},
    };
    for (const TPinned& p : pinned) {
        SCOPED_TRACE(p.name);
        TRTFControlWordEntry entry;
        EXPECT_TRUE(table->Lookup(p.name, &entry));
        EXPECT_EQ(entry, (TRTFControlWordEntry{p.id, p.kind, p.category}));
    }
    // The character words from b at 105 to up at 128, in alphabetical order (par among them).
    const char* characterWords[] = {"b",    "caps",  "cf",     "dn",  "expnd", "expndtw",
                                    "fs",   "i",     "lang",   "nosupersub", "outl", "par",
                                    "plain", "scaps", "shad",  "strike", "sub", "super",
                                    "ul",   "uld",   "uldb",   "ulnone", "ulw", "up"};
    // The ids follow the order of the array without a gap, so par at index 11 has 105 + 11 = 116.
    // It alone is in category 125 instead of 122. A word added among these would shift the ids
    // behind it.
    for (int16_t i = 0; i < 24; ++i) {
        SCOPED_TRACE(characterWords[i]);
        const TRTFControlWordEntry entry = Entry(characterWords[i]);
        EXPECT_EQ(entry.id, 105 + i);
        EXPECT_EQ(entry.category, i == 11 ? 125 : 122);
        if (i > 0) {
            EXPECT_LT(std::string(characterWords[i - 1]), characterWords[i]);
        }
    }
    EXPECT_EQ(Entry("b").kind, kRtfKindToggle);
    EXPECT_EQ(Entry("fs").kind, kRtfKindValueWithDefault);
    // Not found, and the three names the lookup answers itself.
    TRTFControlWordEntry entry;
    EXPECT_FALSE(table->Lookup("nosuchword", &entry));
    EXPECT_EQ(entry, (TRTFControlWordEntry{0, 0, 999}));
    EXPECT_FALSE(table->Lookup("", &entry));
    // Category 55 tells these answers from the table's own rows: par has the same id 116 and kind,
    // but category 125.
    EXPECT_EQ(Entry("\n"), (TRTFControlWordEntry{116, kRtfKindSymbol, 55}));
    EXPECT_EQ(Entry("\r"), (TRTFControlWordEntry{116, kRtfKindSymbol, 55}));
    EXPECT_EQ(Entry("\t"), (TRTFControlWordEntry{153, kRtfKindSymbol, 55}));
}

TEST_F(RtfReaderTest, DamagedTableResourcesAreRefused) {
    std::vector<uint8_t> beyond = RtfTableBytes({{"b", 105, 4, 122}});
    beyond[0] = 2; // two entries in the bytes of one
    EXPECT_ERROR_STATUS(CRTFControlWordTable{beyond}, kRtfStatusBadObject);
    std::vector<uint8_t> negative = RtfTableBytes({});
    // The count is a signed number in the first four bytes, lowest byte first, so 0x80 in the
    // fourth makes it negative.
    negative[3] = 0x80;
    EXPECT_ERROR_STATUS(CRTFControlWordTable{negative}, kRtfStatusBadObject);
    std::vector<uint8_t> longName = RtfTableBytes({{"b", 105, 4, 122}});
    // The byte behind the count is set to 32, one more than the 31 characters ReadControlWord
    // keeps of a name.
    longName[4] = 32;
    EXPECT_ERROR_STATUS(CRTFControlWordTable{longName}, kRtfStatusBadObject);
    // Three bytes are too few even for the count.
    EXPECT_ERROR_STATUS(CRTFControlWordTable{std::vector<uint8_t>(3)}, kRtfStatusBadObject);
    // A name given twice keeps its first entry, and the entries after it keep theirs.
    CRTFControlWordTable twice(
        RtfTableBytes({{"b", 105, 4, 122}, {"b", 7, 1, 1}, {"i", 112, 4, 122}}));
    TRTFControlWordEntry entry;
    EXPECT_TRUE(twice.Lookup("b", &entry));
    EXPECT_EQ(entry.id, 105);
    EXPECT_TRUE(twice.Lookup("i", &entry));
    EXPECT_EQ(entry.id, 112);
}

TEST_F(RtfReaderTest, AMissingTableFailsTheParserAndTheNextOneTriesAgain) {
    TRtfInstalledTable none(nullptr);
    auto input = RtfStream("{\\rtf1}");
    EXPECT_ERROR_STATUS(TRTFParser{input.get()}, kRtfStatusMissingResource);
    EXPECT_EQ(RtfControlWordTable(), nullptr);
    // This moves the fixture's table away, so Tokens() and Entry() cannot be used with it from
    // here on. The parser below is given the same input and succeeds, which shows that the earlier
    // failure is not remembered.
    TRtfInstalledTable built(std::move(table));
    TRTFParser parser(input.get());
    EXPECT_EQ(parser.Destination(), kRtfDestBeforeHeader);
    EXPECT_ERROR_STATUS(TRTFParser{nullptr}, kRtfStatusBadObject);
}

// The data is nothing but opening braces, so reading any of it as RTF would change the token
// count. The four tokens are the outer brace, the data, the closing brace and the end.
TEST_F(RtfReaderTest, ALongBinaryRunIsOneToken) {
    std::string text = "{\\bin10000000 ";
    text.append(10000000, '{');
    text += "}";
    const std::vector<TRTFToken> tokens = Tokens(text);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1].kind, kRtfTokenBinary);
    EXPECT_EQ(tokens[1].length, 10000000);
    EXPECT_EQ(tokens[2].kind, kRtfTokenGroupClose);
}

} // namespace
