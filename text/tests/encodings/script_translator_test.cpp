// The built-in translators of the program's resources against the C library's converters they
// were made from, and the translator's edge cases.
#include "text/encodings/script_translator.h"

#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "text/encodings/script_manager.h"
#include "text/tests/encodings/iconv_converter.h"
#include "text/tests/program_tables_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Gives the tests translators loaded from the program's tables, and one-character helpers in both
// directions.
class ScriptTranslatorTest : public ProgramTablesTest {
protected:
    // A missing resource is recorded here but still returned as an empty reference, so each test
    // asserts on Get() before it uses the translator.
    TempRef<TScriptTranslator> Translator(int16_t id) {
        TempRef<TScriptTranslator> t(
            TScriptTranslator::FromResource(id, CScriptManager::GetAliases()));
        EXPECT_TRUE(t.Get()) << "no 'ScUn' " << id;
        return t;
    }
    // Anything other than exactly one unit comes back as 0xFFFF, so a conversion that yields
    // nothing cannot be mistaken for the initial zero.
    static char16_t Decode(TScriptTranslator* t, std::vector<uint8_t> bytes, int32_t* used) {
        char16_t u = 0;
        const int32_t n =
            t->TranslateToUnicode(0, bytes.data(), &u, static_cast<int32_t>(bytes.size()), used);
        return n == 1 ? u : 0xFFFF;
    }
    // The bytes of one character, and whether it was missing.
    static std::vector<uint8_t> Encode(TScriptTranslator* t, char16_t u, bool* missing) {
        // The returned bytes include the replacement when the character has no code; the flag is
        // what tells the two apart.
        uint8_t bytes[4] = {};
        int32_t count = 0;
        const int32_t n = t->TranslateFromUnicode(&u, bytes, 1, &count);
        *missing = count != 0;
        return std::vector<uint8_t>(bytes, bytes + n);
    }
};

struct TEncodingCase {
    int16_t id;
    const char* iconvName;
};
const TEncodingCase kSingleByteCases[] = {{0x100, "MACINTOSH"}, {0x200, "CP1252"}};

TEST_F(ScriptTranslatorTest, SingleByteEncodingsDecodeEveryByteAsTheCLibrary) {
    for (const TEncodingCase& e : kSingleByteCases) {
        TempRef<TScriptTranslator> t = Translator(e.id);
        ASSERT_TRUE(t.Get());
        // The target encoding comes first and the source second, as in iconv_open, so this
        // converter decodes.
        TIconv library("UTF-16LE", e.iconvName);
        EXPECT_TRUE(t->SingleByte());
        EXPECT_EQ(t->Encoding(), static_cast<uint16_t>(e.id));
        // An int counter is needed: a uint8_t would wrap from 255 to 0 and the loop would never
        // end.
        for (int b = 0; b < 256; ++b) {
            int32_t used = 0;
            EXPECT_EQ(Decode(t.Get(), {static_cast<uint8_t>(b)}, &used),
                      library.Decode({static_cast<uint8_t>(b)}))
                << e.iconvName << " byte " << b;
            EXPECT_EQ(used, 1);
        }
    }
}

// Every character encodes as the C library encodes it; where the library refuses, the
// translator writes its replacement and counts the character. `duplicates` lists the
// characters that two codes decode to: either code is right. A character that the library
// encodes as the code of another character (a best fit) is encoded so only where the one alias
// list of every table can carry it; else it is missing.
void ExpectEncodesAsTheLibrary(TScriptTranslator* t, const char* name,
                               const std::map<char16_t, std::vector<uint16_t>>& duplicates) {
    // The first converter encodes, the second decodes its result again to show whether the
    // character came back unchanged.
    TIconv library(name, "UTF-16LE"), back("UTF-16LE", name);
    // The counter is wider than char16_t so that it can reach 0x10000 and end the loop.
    for (uint32_t c = 0; c < 0x10000; ++c) {
        // A surrogate is no character by itself, so there is nothing to compare.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const char16_t u = static_cast<char16_t>(c);
        std::vector<uint8_t> expected;
        // UTF-16LE wants the low byte first: U+20AC is passed as AC 20.
        const bool refused =
            !library.Convert({static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)}, &expected);
        bool missing = false;
        uint8_t bytes[4] = {};
        int32_t count = 0;
        const int32_t n = t->TranslateFromUnicode(&u, bytes, 1, &count);
        missing = count != 0;
        const std::vector<uint8_t> got(bytes, bytes + n);
        if (refused) {
            // ASSERT leaves the function at the first mismatch, which keeps one wrong table from
            // reporting thousands of characters.
            ASSERT_TRUE(missing) << name << std::hex << " U+" << c;
            continue;
        }
        // The library's code decodes to another character, so this is a best fit. The translator
        // may report it missing; if it does encode it, the bytes must still match the library's
        // below.
        const bool bestFit = back.Decode(expected) != u;
        if (bestFit && missing) continue;
        ASSERT_FALSE(missing) << name << std::hex << " U+" << c;
        auto dup = duplicates.find(u);
        // Only a two-byte result is looked up among the duplicates, packed lead byte first as the
        // map's codes are: 82 A0 becomes 0x82A0. A one-byte result goes on to the exact
        // comparison.
        if (dup != duplicates.end() && got.size() == 2) {
            const uint16_t code = static_cast<uint16_t>(got[0] << 8 | got[1]);
            EXPECT_NE(std::find(dup->second.begin(), dup->second.end(), code), dup->second.end())
                << name << std::hex << " U+" << c;
            continue;
        }
        ASSERT_EQ(got, expected) << name << std::hex << " U+" << c;
    }
}

TEST_F(ScriptTranslatorTest, SingleByteEncodingsEncodeEveryCharacterAsTheCLibrary) {
    for (const TEncodingCase& e : kSingleByteCases) {
        TempRef<TScriptTranslator> t = Translator(e.id);
        ASSERT_TRUE(t.Get());
        // With no duplicates listed, each code that is not missing must equal the library's
        // exactly.
        ExpectEncodesAsTheLibrary(t.Get(), e.iconvName, {});
    }
}

constexpr int16_t kShiftJIS = 0x301;

TEST_F(ScriptTranslatorTest, DoubleByteTableDecodesEveryPairAsCodePage932) {
    TempRef<TScriptTranslator> t = Translator(kShiftJIS);
    ASSERT_TRUE(t.Get());
    EXPECT_FALSE(t->SingleByte());
    // A double-byte translator reports its encoding with flag bits added, here 0xA301, while the
    // single-byte ones report the plain id.
    EXPECT_EQ(t->Encoding(), 0x301 | 0xA000);
    // This has to be checked before the loop, whose first decoded pair triggers the load that the
    // last line expects.
    EXPECT_FALSE(t->FullyLoaded()); // the pairs are read on first use
    TIconv library("UTF-16LE", "CP932");
    int pairs = 0;
    for (int lead = 0; lead < 256; ++lead) {
        const uint8_t l = static_cast<uint8_t>(lead);
        // The table itself decides which bytes stand alone; each other byte is tried with all 256
        // trail bytes, including those that cannot follow it.
        if (t->IsWholeCharacter(l)) {
            int32_t used = 0;
            EXPECT_EQ(Decode(t.Get(), {l}, &used), library.Decode({l})) << "byte " << lead;
            continue;
        }
        for (int trail = 0; trail < 256; ++trail) {
            const uint8_t tr = static_cast<uint8_t>(trail);
            int32_t used = 0;
            ASSERT_EQ(Decode(t.Get(), {l, tr}, &used), library.Decode({l, tr}))
                << std::hex << lead << " " << trail;
            // Two bytes are used even when the pair has no character.
            ASSERT_EQ(used, 2);
            ++pairs;
        }
    }
    // Guards against a table that marks few or no lead bytes, which would pass the loop almost
    // unchecked. Each lead byte adds 256 pairs, so at least 40 are needed.
    EXPECT_GT(pairs, 10000);
    EXPECT_TRUE(t->FullyLoaded());
}

TEST_F(ScriptTranslatorTest, DoubleByteTableEncodesAsCodePage932) {
    TempRef<TScriptTranslator> t = Translator(kShiftJIS);
    ASSERT_TRUE(t.Get());
    // The characters that two pairs decode to, with those pairs.
    TIconv library("UTF-16LE", "CP932");
    // Collects the codes under the character they decode to; a character with more than one code
    // is a duplicate. The codes come from the library, so the expectation does not depend on the
    // translator's own pairs.
    std::map<char16_t, std::vector<uint16_t>> codes;
    for (int lead = 0; lead < 256; ++lead) {
        if (t->IsWholeCharacter(static_cast<uint8_t>(lead))) continue;
        for (int trail = 0; trail < 256; ++trail) {
            const char16_t u =
                library.Decode({static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)});
            // Pairs without a character decode to U+FFFD and are left out, or they would all count
            // as duplicates of that one character.
            if (u != 0xFFFD) codes[u].push_back(static_cast<uint16_t>(lead << 8 | trail));
        }
    }
    std::map<char16_t, std::vector<uint16_t>> duplicates;
    for (const auto& [u, list] : codes)
        if (list.size() > 1) duplicates[u] = list;
    // Without any duplicates the branch that accepts either code would go untested.
    EXPECT_FALSE(duplicates.empty());
    ExpectEncodesAsTheLibrary(t.Get(), "CP932", duplicates);
}

TEST_F(ScriptTranslatorTest, LeadByteAtTheEndIsNotConsumed) {
    TempRef<TScriptTranslator> t = Translator(kShiftJIS);
    ASSERT_TRUE(t.Get());
    const uint8_t bytes[] = {'a', 0x82, 0xA0, 0x82}; // a, HIRAGANA A, a lead byte
    char16_t units[4] = {};
    int32_t used = 0;
    // The four bytes give two units from three bytes. The last 0x82 is left for the caller to pass
    // again together with its trail byte.
    EXPECT_EQ(t->TranslateToUnicode(0, bytes, units, 4, &used), 2);
    EXPECT_EQ(used, 3);
    EXPECT_EQ(units[1], 0x3042);
    // The stream form puts the stream back before the lead byte.
    TPtrStream stream(bytes, sizeof bytes);
    char16_t block[4] = {};
    THandle target(block);
    EXPECT_EQ(t->TranslateToUnicode(0, nullptr, &stream, &target, 4, &used), 2);
    EXPECT_EQ(used, 3);
    EXPECT_EQ(stream.GetPos(), 3);
    // One character: none can be decoded from a lone lead byte.
    EXPECT_EQ(t->TranslateToUnicode(0, bytes + 3, 1, &used), 0xFFFF);
    // Zero bytes used together with 0xFFFF tells this case from a bad pair, which uses its bytes
    // and gives U+FFFD.
    EXPECT_EQ(used, 0);
    // Counting stops before it too.
    EXPECT_EQ(t->CountToUnicode(10, 0, bytes, 4, &used), 2);
    EXPECT_EQ(used, 3);
}

TEST_F(ScriptTranslatorTest, LeadByteWithoutTrailByteIsOneReplacement) {
    TempRef<TScriptTranslator> t = Translator(kShiftJIS);
    ASSERT_TRUE(t.Get());
    // The line feed is used up with the lead byte as one bad pair, so three bytes give U+FFFD and
    // b, with no unit for the line feed itself.
    const uint8_t bytes[] = {0x82, 0x0A, 'b'}; // LF cannot follow a lead byte
    char16_t units[3] = {};
    int32_t used = 0;
    EXPECT_EQ(t->TranslateToUnicode(0, bytes, units, 3, &used), 2);
    EXPECT_EQ(units[0], 0xFFFD);
    EXPECT_EQ(units[1], u'b');
    EXPECT_EQ(used, 3);
    // 0xA0 is a valid trail byte behind 0x82, so it is the first byte alone that makes this pair
    // fail.
    EXPECT_EQ(t->TranslateDoubleByteToUnicode('a', 0xA0), 0xFFFD); // no lead byte: no row
}

TEST_F(ScriptTranslatorTest, NullCharacterIsByteZeroAndNotMissing) {
    for (int16_t id : {int16_t{0x200}, kShiftJIS}) {
        TempRef<TScriptTranslator> t = Translator(id);
        ASSERT_TRUE(t.Get());
        const char16_t units[] = {0, u'A', 0x4E00};
        // The filler 0xEE shows that the zero byte was really written, and the starting -1 below
        // does the same for the count.
        uint8_t bytes[8] = {0xEE, 0xEE};
        int32_t missing = -1;
        const int32_t n = t->TranslateFromUnicode(units, bytes, 3, &missing);
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[1], 'A');
        EXPECT_EQ(missing, id == kShiftJIS ? 0 : 1); // no ideographs in Windows Western
        // Shift-JIS writes 1 + 1 + 2 bytes. Windows Western writes 1 + 1 and a one-byte
        // replacement, which counts in the length though its character is missing.
        EXPECT_EQ(n, id == kShiftJIS ? 4 : 3);
        // Counts the characters that have a code, so the null character is included and a replaced
        // one is not.
        EXPECT_EQ(t->CodesAvailable(units, 3), id == kShiftJIS ? 3 : 2);
    }
}

TEST_F(ScriptTranslatorTest, FakedDoubleByteFormIgnoresAnOddLastByte) {
    TempRef<TScriptTranslator> t = Translator(kShiftJIS);
    ASSERT_TRUE(t.Get());
    // In this form each character takes a cell of two bytes, and a single-byte character has a
    // zero in front. Five bytes hold two whole cells, so four are used.
    const uint8_t cells[] = {0, 'x', 0x82, 0xA0, 0};
    char16_t units[4] = {};
    int32_t used = 0;
    EXPECT_EQ(t->TranslateToUnicode(kTranslateFakedDouble, cells, units, 5, &used), 2);
    EXPECT_EQ(units[0], u'x');
    EXPECT_EQ(units[1], 0x3042);
    EXPECT_EQ(used, 4);
    EXPECT_EQ(t->CountToUnicode(10, kTranslateFakedDouble, cells, 5, &used), 2);
    // Splitting byte text into cells.
    const uint8_t text[] = {'x', 0x82, 0xA0, 0x82};
    uint8_t out[8] = {};
    // The cast only fits the handle's parameter type; the text is the source of the conversion.
    THandle source(const_cast<uint8_t*>(text)), target(out);
    // The result counts cells, not bytes: x and one pair make two cells, or four output bytes, and
    // the lone lead byte at the end stays unused.
    EXPECT_EQ(t->TranslateToFakedDouble(&source, nullptr, &target, 4, &used), 2);
    EXPECT_EQ(used, 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 'x');
    EXPECT_EQ(out[2], 0x82);
    EXPECT_EQ(out[3], 0xA0);
}

TEST_F(ScriptTranslatorTest, EnglishTextScoresBetterAsWindowsWesternThanAsShiftJIS) {
    TempRef<TScriptTranslator> western = Translator(0x200), japanese = Translator(kShiftJIS);
    ASSERT_TRUE(western.Get() && japanese.Get());
    const std::string text = "The quick brown fox jumps over the lazy dog, and then it rests.";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t n = static_cast<int32_t>(text.size());
    // Only the order of the two scores is checked, so the scoring can be retuned without changing
    // the test as long as the better match still wins.
    EXPECT_GT(western->SniffScore(bytes, nullptr, n), japanese->SniffScore(bytes, nullptr, n));
    // And Japanese text the other way round: "ひらがなのぶん" in code page 932.
    const uint8_t kana[] = {0x82, 0xD0, 0x82, 0xE7, 0x82, 0xAA, 0x82,
                            0xC8, 0x82, 0xCC, 0x82, 0xD4, 0x82, 0xF1};
    EXPECT_GT(japanese->SniffScore(kana, nullptr, sizeof kana),
              western->SniffScore(kana, nullptr, sizeof kana));
}

TEST_F(ScriptTranslatorTest, ScriptManagerMakesEachTranslatorOnce) {
    // The comparisons below are between pointers: asking again must give the same object, not an
    // equal one.
    Sorvex::IScriptTranslator* t = CScriptManager::MakeScriptTranslator(kShiftJIS, false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Encoding(), 0x301 | 0xA000);
    // The key is the encoding's low twelve bits: the double-byte flags name the same one.
    EXPECT_EQ(CScriptManager::MakeScriptTranslator(0xA301, false), t);
    // A table the program does not have: none, or the default encoding's when asked.
    EXPECT_EQ(CScriptManager::MakeScriptTranslator(0x3FF, false), nullptr);
    // With true, an id without a table still gives a translator, and it is the very object that a
    // request for the default encoding gets.
    Sorvex::IScriptTranslator* fallen = CScriptManager::MakeScriptTranslator(0x3FF, true);
    ASSERT_NE(fallen, nullptr);
    EXPECT_EQ(fallen, CScriptManager::MakeScriptTranslator(gDefaultEncoding, false));
}

// ---- damaged tables ----

std::vector<uint8_t> DoubleByteTable(uint8_t leads, uint16_t pairCount) {
    // One lead byte 0x81, trail bytes 0x40..0x41; bytes 0..0x80 as themselves, 0x81 a lead.
    std::vector<uint8_t> s = {0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 2, leads};
    // Each lead byte is written as a range of its own, with the same first and last value. A
    // second one adds 0x82, which the single-byte part below does not mark as a lead, and that is
    // the contradiction one case relies on.
    for (uint8_t i = 0; i < leads; ++i)
        s.insert(s.end(), {static_cast<uint8_t>(0x81 + i), static_cast<uint8_t>(0x81 + i)});
    s.insert(s.end(), {1, 0x40, 0x41, '?', 0, 0, 0x81, 1, 0xFF, 0xFF});
    // The count is stored low byte first. It is consistent only as leads times trails: one lead
    // and two trails make 2.
    s.push_back(static_cast<uint8_t>(pairCount));
    s.push_back(static_cast<uint8_t>(pairCount >> 8));
    // Two entries are written whatever the count claims, so the count can be made wrong by itself.
    for (uint16_t i = 0; i < 2; ++i)
        s.insert(s.end(), {0x00, 0x4E});
    return s;
}

// Gives the status of the error raised while a table is read and used, or 0 when none is raised.
// Decoding one pair makes sure that the part read on first use is covered too.
int32_t TranslatorStatus(const std::vector<uint8_t>& bytes) {
    return ErrorStatusOf([&] {
        TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
        TempRef<TScriptTranslator> t(TScriptTranslator::FromStream(&stream, 0x302, nullptr));
        t->TranslateDoubleByteToUnicode(0x81, 0x40); // the full load
    });
}

// These tables are built in memory, so the kernel fixture is enough and the program's resources
// are not needed.
class ScriptTranslatorReaderTest : public KernelTest {};

TEST_F(ScriptTranslatorReaderTest, DamagedTablesGiveAClearError) {
    // The sound table comes first to prove the builder right; without it, the cases built from it
    // could fail for some unrelated reason and still seem to pass.
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t status;
    } cases[] = {
        {"sound", DoubleByteTable(1, 2), 0},
        {"a pair count that is not leads times trails", DoubleByteTable(1, 3),
         kStatusBadUnicodeTable},
        {"a lead byte the single bytes do not mark", DoubleByteTable(2, 4), kStatusBadUnicodeTable},
        {"a single-byte replacement of two bytes (found by the fuzz target)",
         {0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1, 0x34, 0x12, 0, 0, 0},
         kStatusBadUnicodeTable},
        {"three bytes per character", {0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 3}, kStatusBadUnicodeTable},
        {"a skipped header past the end", {0x40, 1, 2}, kStatusBadUnicodeTable},
        {"more mapped bytes than there are",
         {0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1, '?', 0, 0, 200, 100},
         kStatusBadUnicodeTable},
    };
    // All cases run even after a failure, and the text in what names the one that failed.
    for (const TCase& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(TranslatorStatus(c.bytes)), static_cast<uint32_t>(c.status))
            << c.what;
}

} // namespace
