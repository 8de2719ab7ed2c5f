// The base scanner of the table-driven parser: identifiers and keywords, numbers, text
// constants, comments and single characters, read from an 8-bit input.
#include "calc/parser/parse_table_format.h"
#include "calc/tests/grammar_harness.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// These ids are written into the token table below and compared with what the scanner returns, so
// both uses must keep the same numbers.
constexpr int kIntegerToken = 258;
constexpr int kNumberToken = 259;
constexpr int kTextToken = 260;
constexpr int kIdentifierToken = 263;
constexpr int kKeywordToken = 275;

struct TScanned {
    int token;
    int64_t integer; // integer constants and keyword values
    double number;
    std::u16string text; // identifiers and text constants
    int32_t end;         // input position behind the token
};

// A token table with the formula grammar's ids and one keyword, "MOD" (value 35).
std::vector<uint8_t> TokenTableWithKeyword() {
    // Sized once with room for the keyword entry.
    std::vector<uint8_t> t(ParseTableFormat::kKeywordsAt + ParseTableFormat::KeywordEntrySize(3),
                           0);
    // Offsets count bytes, not 16-bit words, and the value is copied in the machine's own byte
    // order.
    auto put16 = [&](size_t at, int16_t v) { std::memcpy(t.data() + at, &v, 2); };
    put16(ParseTableFormat::kKeywordCountAt, 1);
    put16(ParseTableFormat::kIntegerTokenAt, kIntegerToken);
    put16(ParseTableFormat::kNumberTokenAt, kNumberToken);
    put16(ParseTableFormat::kTextTokenAt, kTextToken);
    put16(ParseTableFormat::kIdentifierTokenAt, kIdentifierToken);
    const int16_t token = kKeywordToken;
    const int32_t value = 35;
    // The entry is packed without padding: token in bytes 0 and 1, value in 2 to 5, length in 6,
    // then the characters. "MOD" therefore fills 2 + 4 + 1 + 3 = 10 bytes, and a longer keyword
    // would need a larger array.
    uint8_t entry[10] = {};
    std::memcpy(entry, &token, 2);
    std::memcpy(entry + 2, &value, 4);
    entry[6] = 3;
    std::memcpy(entry + 7, "MOD", 3);
    std::copy(entry, entry + ParseTableFormat::KeywordEntrySize(3),
              t.begin() + ParseTableFormat::kKeywordsAt);
    return t;
}

// Runs the base scanner over the whole input inside one parse, and then answers the end of
// input, which the formula grammar accepts.
class TScanRecorder : public CParser {
public:
    // The items are members, so the records passed to SetParseTables stay with the recorder
    // through later scans. The parse table is the real formula grammar; the token table is the
    // small one built above.
    TScanRecorder()
        : tables(MemoryItem(ReadGrammarFile("formula.PaTa"))),
          tokens(MemoryItem(TokenTableWithKeyword())) {
        elementSize = sizeof(TTokenSemantics);
        SetParseTables(tables.Record(), tokens.Record());
    }

    // Clears the previous result first, so one recorder can serve many inputs. The tokens are
    // gathered as a side effect of Parse, which calls the DoScan override; the output stream is
    // not looked at.
    std::vector<TScanned> Scan(const std::string& text) {
        scanned.clear();
        TempRef<TPtrStream> in(new TPtrStream(static_cast<const void*>(text.data()),
                                              static_cast<int32_t>(text.size())));
        TempRef<TTempStream> out(new TTempStream);
        Parse(in.Get(), out.Get());
        return scanned;
    }

protected:
    // Loops over the entire input on the parser's first request for a token. The parser then
    // receives 0 and sees an empty formula, so token sequences that make no valid formula can be
    // scanned too. The end of input is not recorded.
    int DoScan(TSemantics* token, TLineDesc* line, CStr* scratch) override {
        for (;;) {
            // The same token object is filled again in each round, so the value left by the round
            // before is released first.
            token->value.Dispose();
            const int id = CParser::DoScan(token, line, scratch);
            if (id <= 0) return 0;
            // The position is taken right after the base scan, so it includes characters that were
            // consumed but not kept, such as closing quotes.
            TScanned s{id, 0, 0, {}, input->GetPos()};
            // The scalar field has two uses: for integers and keywords it is the value itself, and
            // for identifiers and text constants it is a pointer to a string. Other numbers come
            // through the value field. The token id decides which reading is valid, so a new token
            // kind needs its own branch here.
            if (id == kIntegerToken || id == kKeywordToken)
                s.integer = static_cast<int32_t>(token->scalar);
            if (id == kNumberToken) {
                TValue copy;
                copy.Set(&token->value, true);
                s.number = copy.GetDouble();
            }
            // The characters are converted into the record's own string at once, before the next
            // scan can reuse the one pointed to.
            if (id == kIdentifierToken || id == kTextToken)
                s.text = reinterpret_cast<CStr*>(token->scalar)->ToUTF16();
            scanned.push_back(s);
        }
    }

private:
    RItem tables;
    RItem tokens;
    std::vector<TScanned> scanned;
};

TEST(BaseScanner, IdentifiersKeepTheirFirst255Characters) {
    TScanRecorder scanner;
    const std::string letters(300, 'q');
    // The " x" behind the letters shows that the surplus is dropped: if the scanner stopped after
    // 255 letters, the other 45 would come out as another identifier and the count would not be 2.
    const auto s = scanner.Scan(letters + " x");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].token, kIdentifierToken);
    EXPECT_EQ(s[0].text, std::u16string(255, u'q'));
    EXPECT_EQ(s[0].end, 300) << "the input stands behind all 300 letters";
    EXPECT_EQ(s[1].text, u"x");
    const auto k = scanner.Scan("MOD mod _a1");
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ(k[0].token, kKeywordToken);
    EXPECT_EQ(k[0].integer, 35);
    EXPECT_EQ(k[1].token, kIdentifierToken) << "keywords are case-sensitive";
    EXPECT_EQ(k[2].text, u"_a1");
}

TEST(BaseScanner, NumbersStayIntegersWhileTheyFit) {
    struct TCase {
        const char* input;
        int token;
        double value;
        int32_t end;
    };
    // A tenth digit is taken into an integer when the first nine are below 214748363. So
    // 2147483629 stays an integer, and 2147483630 becomes a number although it would fit 32 bits.
    // A decimal point makes a number even with no digits behind it, as in "12.".
    const TCase cases[] = {
        {"0", kIntegerToken, 0, 1},
        {"123456789", kIntegerToken, 123456789, 9},
        {"2147483629", kIntegerToken, 2147483629.0, 10}, // first nine below 214748363
        {"2147483620", kIntegerToken, 2147483620.0, 10},
        {"2147483630", kNumberToken, 2147483630.0, 10}, // first nine exactly 214748363
        {"99999999999", kNumberToken, 99999999999.0, 11},
        {"1.5", kNumberToken, 1.5, 3},
        {"12.", kNumberToken, 12.0, 3},
        {"0.25.5", kNumberToken, 0.25, 4}, // a second point ends the number
    };
    TScanRecorder scanner;
    for (const auto& c : cases) {
        const auto s = scanner.Scan(c.input);
        ASSERT_FALSE(s.empty()) << c.input;
        EXPECT_EQ(s[0].token, c.token) << c.input;
        // The expected token selects the field to compare. Exact equality works because these
        // values, 1.5 and 0.25 included, have exact double representations.
        EXPECT_EQ(c.token == kIntegerToken ? static_cast<double>(s[0].integer) : s[0].number,
                  c.value)
            << c.input;
        EXPECT_EQ(s[0].end, c.end) << c.input;
    }
}

TEST(BaseScanner, TextConstantsCommentsAndCharacters) {
    TScanRecorder scanner;
    // The first constant spans five characters with both quotes, hence the end at 5. The second
    // has no closing quote; the carriage return closes it, and x is scanned as an identifier.
    auto t = scanner.Scan("\"a b\"+\"cd\rx");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].token, kTextToken);
    EXPECT_EQ(t[0].text, u"a b");
    EXPECT_EQ(t[0].end, 5);
    EXPECT_EQ(t[1].token, '+');
    EXPECT_EQ(t[2].text, u"cd") << "a carriage return ends the text and goes with it";
    EXPECT_EQ(t[3].text, u"x");

    const std::string longText = "\"" + std::string(300, 'z') + "\"";
    // The length limit cuts the stored text to 255 characters, but scanning goes on to the closing
    // quote: 300 letters and two quotes put the end at 302.
    t = scanner.Scan(longText);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text.size(), 255u);
    EXPECT_EQ(t[0].end, 302);

    t = scanner.Scan("1\"");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].token, 34) << "a quote at the very end is a character";

    // Two slashes start a comment that yields no token and runs to the carriage return. The single
    // slash behind it is an ordinary character again, code 47.
    t = scanner.Scan("a // note\r/b");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].token, 47);
    EXPECT_EQ(t[2].text, u"b");

    // The tab and the byte 0xCA are skipped as blanks, so 0xCA does not become a question mark
    // although it is beyond 126. The tilde, 126, is the last code that comes through as itself.
    t = scanner.Scan("\t\xCA~\x01\x80");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].token, '~');
    EXPECT_EQ(t[1].token, 63) << "control characters come as the question mark";
    EXPECT_EQ(t[2].token, 63) << "and so do characters beyond 126";
    EXPECT_TRUE(scanner.Scan("  \r\t").empty());
}

} // namespace
