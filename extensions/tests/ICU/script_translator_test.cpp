// Script translators over the library's converters, and the script manager's character class
// they score with.
#include "extensions/tests/ICU/unicode_service_fixture.h"

#include "core/kernel/handle.h"
#include "core/kernel/ptr_stream.h"
#include "core/tests/exception_expect.h"
#include "extensions/ICU/icu_service.h"
#include "text/encodings/script_manager.h"

#include <cstring>

namespace {

constexpr uint16_t kWindowsLatin1 = 0x200;
constexpr uint16_t kShiftJIS = 0x280;
constexpr uint16_t kCodePage437 = 0x400;
constexpr uint16_t kCodePage850 = 0x752;
constexpr uint16_t kUTF8 = 5;

} // namespace

class ScriptTranslatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        emulation = UnicodeInterface<Sorvex::IScriptTranslatorEmulation>();
        // A fatal failure in SetUp keeps the test body from running, so the tests use the
        // emulation without checking it again.
        ASSERT_TRUE(emulation);
    }
    // A refused code shows up as an empty reference and not as an error, so tests that use the
    // translator assert it first.
    TempRef<Sorvex::IScriptTranslator> Make(uint16_t code) {
        return TempRef<Sorvex::IScriptTranslator>(emulation->MakeScriptTranslator(code));
    }

    TempRef<Sorvex::IScriptTranslatorEmulation> emulation;
};

TEST_F(ScriptTranslatorTest, MakingTranslators) {
    auto latin = Make(kWindowsLatin1);
    ASSERT_TRUE(latin);
    EXPECT_EQ(latin->Encoding(), kWindowsLatin1);
    EXPECT_TRUE(latin->SingleByte());
    EXPECT_EQ(latin->SubstituteCode(), 0x1A);
    EXPECT_EQ(latin->TranslateByteToUnicode(0x80), 0x20AC);
    // This is the library's usual bound, (length + 10) times the largest character size: (0 + 10)
    // * 1 = 10 here, and (0 + 10) * 2 = 20 for Shift-JIS below.
    EXPECT_EQ(latin->MaxDestBytesForString(0), 10);
    auto sjis = Make(kShiftJIS);
    ASSERT_TRUE(sjis);
    // The translator reports 0xA280 although it was asked for 0x280, so the code passed in cannot
    // be compared with Encoding() for this one.
    EXPECT_EQ(sjis->Encoding(), 0xA280);
    EXPECT_FALSE(sjis->SingleByte());
    // A two-byte substitution is packed into one number with both bytes, where a single-byte
    // encoding gives just the byte, as 0x1A above.
    EXPECT_EQ(sjis->SubstituteCode(), 0xFCFC);
    EXPECT_EQ(sjis->TranslateByteToUnicode(0x93), 0xFFFF) << "a lead byte";
    EXPECT_FALSE(sjis->IsWholeCharacter(0x93));
    EXPECT_TRUE(sjis->IsWholeCharacter('a'));
    EXPECT_EQ(sjis->TranslateDoubleByteToUnicode(0x93, 0xFA), 0x65E5);
    // Two bytes that do not form one double-byte character give 0xFFFF, the same answer as a lead
    // byte on its own.
    EXPECT_EQ(sjis->TranslateDoubleByteToUnicode('a', 'b'), 0xFFFF);
    EXPECT_EQ(sjis->MaxDestBytesForString(0), 20);
    auto utf8 = Make(kUTF8);
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->Encoding(), kUTF8);
    // For UTF-8 even the plain letter 0x41 gives 0xFFFD when asked byte by byte, so such text has
    // to go through TranslateToUnicode.
    for (int b : {0x41, 0xC3, 0xFF})
        EXPECT_EQ(utf8->TranslateByteToUnicode(uint8_t(b)), 0xFFFD);
    EXPECT_EQ(Make(0x8000).Get(), nullptr) << "fixed two bytes and more are refused";
    EXPECT_EQ(Make(0x108).Get(), nullptr) << "no converter name";
    EXPECT_EQ(Make(0x300).Get(), nullptr);
    EXPECT_EQ(latin->AcquireInterface(IID_IUnicodeService), nullptr);
}

TEST_F(ScriptTranslatorTest, FromUnicodeWithMapsAndCounts) {
    auto sjis = Make(kShiftJIS);
    ASSERT_TRUE(sjis);
    char16_t units[] = {0x65E5, u'a'};
    THandle source(units);
    uint8_t bytes[16] = {};
    int16_t toBytes[3] = {}, toUnits[4] = {};
    // The count starts at -1 so that the zero expected below proves that the call wrote it.
    int32_t missing = -1;
    EXPECT_EQ(sjis->TranslateFromUnicode(&source, bytes, 2, toBytes, toUnits, &missing), 3);
    // The map from units to bytes has one entry more than there are units. U+65E5 starts at byte
    // 0, 'a' at byte 2, and the last entry is the total, 3.
    EXPECT_EQ(std::vector<int16_t>(toBytes, toBytes + 3), (std::vector<int16_t>{0, 2, 3}));
    // The map back has one entry more than there are bytes. Bytes 0 and 2 start units 0 and 1,
    // byte 1 is a trail byte and is marked -1, and the end maps to 2.
    EXPECT_EQ(std::vector<int16_t>(toUnits, toUnits + 4), (std::vector<int16_t>{0, -1, 1, 2}));
    EXPECT_EQ(missing, 0);
    // The literal is split because 'a' is a hex digit and would otherwise be read as part of the
    // escape \xFA.
    EXPECT_EQ(std::memcmp(bytes,
                          "\x93\xFA"
                          "a",
                          3),
              0);

    const std::u16string ten(10, u'\u65E5');
    EXPECT_EQ(sjis->CountFromUnicode(ten.data(), 10, &missing), 20);
    EXPECT_EQ(missing, 0);
    const char16_t lacking[] = {u'a', u'\u0E01'};
    // 'a' takes one byte and the Thai letter, which Shift-JIS lacks, becomes the two-byte
    // substitution: 1 + 2 = 3 bytes with one character counted missing.
    EXPECT_EQ(sjis->TranslateFromUnicode(lacking, bytes, 2, &missing), 3);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(sjis->CodesAvailable(lacking, 2), 1);

    char16_t fit[] = {0x65E5, 0x672C, u'a', u'b'};
    THandle fitSource(fit);
    // The four units need 2 + 2 + 1 + 1 = 6 bytes, yet a limit of 6 gives 3 and a limit of 8 gives
    // 4. A caller must not take the result for the largest count that could fit.
    EXPECT_EQ(sjis->FitFromUnicode(0, &fitSource, nullptr, 4, 6), 3);
    EXPECT_EQ(sjis->FitFromUnicode(0, &fitSource, nullptr, 4, 8), 4);
    EXPECT_EQ(sjis->FitFromUnicode(0, &fitSource, nullptr, 0, 8), 0);
}

TEST_F(ScriptTranslatorTest, ToUnicodeAndCounting) {
    auto utf8 = Make(kUTF8);
    ASSERT_TRUE(utf8);
    const uint8_t smile[] = {0xF0, 0x9F, 0x98, 0x80, 'a'};
    int32_t used = -1;
    // The first argument limits the units. The first character needs a surrogate pair, so with
    // room for one unit nothing is counted and no byte is used: a pair is not split.
    EXPECT_EQ(utf8->CountToUnicode(1, 0, smile, 5, &used), 0);
    EXPECT_EQ(used, 0);
    // Without a limit the count stops only before a character above U+FFFF.
    EXPECT_EQ(utf8->CountToUnicode(0, 0, smile, 5, &used), 0);
    EXPECT_EQ(utf8->CountToUnicode(0, 0, smile + 4, 1, &used), 1);
    EXPECT_EQ(used, 1);
    // With room for three units the whole text fits: two surrogates from four bytes and 'a' from
    // one, which makes 3 units and 5 bytes.
    EXPECT_EQ(utf8->CountToUnicode(3, 0, smile, 5, &used), 3);
    EXPECT_EQ(used, 5);
    char16_t units[8] = {};
    EXPECT_EQ(utf8->TranslateToUnicode(0, smile, units, 5, &used), 3);
    EXPECT_EQ(std::u16string(units, 3), u"\U0001F600a");
    EXPECT_EQ(utf8->TranslateToUnicode(0, smile, 5, &used), utf8->TranslateByteToUnicode(0x41))
        << "above U+FFFF the missing character";
    // The four bytes are used up even though one returned unit cannot hold the character, so a
    // caller stepping by this count lands on 'a'.
    EXPECT_EQ(used, 4);
    // A sequence cut off at the end of the text is illegal to the library.
    const uint8_t cut[] = {0xE2, 0x82};
    EXPECT_EQ(utf8->TranslateToUnicode(0, cut, 2, &used), 0xFFFD);
    EXPECT_EQ(used, 2);

    auto sjis = Make(kShiftJIS);
    ASSERT_TRUE(sjis);
    // The bytes are one double-byte character, one single-byte letter and a lead byte without its
    // trail.
    const uint8_t text[] = {0x93, 0xFA, 'a', 0x96};
    THandle source(const_cast<uint8_t*>(text));
    uint8_t cells[16] = {};
    THandle destination(cells);
    // The result counts cells of two bytes, not bytes: one for the pair 93 FA and one for 'a',
    // which is widened to two bytes as well.
    EXPECT_EQ(sjis->TranslateToFakedDouble(&source, nullptr, &destination, 4, &used), 2);
    EXPECT_EQ(used, 3) << "the last lead byte waits";
    EXPECT_EQ(source.offset, 3);
    EXPECT_EQ(sjis->TranslateToUnicode(kTranslateFakedDouble, cells, 4, &used), 0x65E5);
    // Reading the cells back takes 4 bytes for two characters, where the source had used 3. The
    // flag tells the translator that its input has this widened form.
    EXPECT_EQ(sjis->TranslateToUnicode(kTranslateFakedDouble, cells, units, 4, &used), 2);
    EXPECT_EQ(std::u16string(units, 2), u"\u65E5a");
    EXPECT_EQ(used, 4);
    // With a unit limit the room is the limit.
    const uint8_t* at = text;
    // Three bytes are offered, but there is room for one unit, so the call stops after the pair 93
    // FA and leaves 'a' out.
    EXPECT_EQ(sjis->TranslateToUnicode(0, &at, nullptr, 3, units, 1), 1);
    EXPECT_EQ(units[0], 0x65E5);
    TempRef<TPtrStream> stream(new TPtrStream(text, 4));
    // Three bytes hold the pair and 'a', so two characters are counted. The stream must stand at
    // its old position afterwards, since counting is not meant to consume it.
    EXPECT_EQ(sjis->CountCharacters(8, 0, stream.Get(), 3, &used), 2);
    EXPECT_EQ(stream->GetPos(), 0);
    EXPECT_EQ(used, 3);
}

// Default-ignorable characters go through where the encoding has them and come out as the
// substitution, counted lost, where it does not; none vanishes.
TEST_F(ScriptTranslatorTest, DefaultIgnorableCharactersAreTranslatedOrCountedLost) {
    struct TCase {
        uint16_t code;
        char16_t unit;
        std::vector<uint8_t> bytes;
        int32_t lost;
    };
    const TCase cases[] = {
        {kWindowsLatin1, 0x00AD, {0xAD}, 0},  {kWindowsLatin1, 0x200B, {0x1A}, 1},
        {kWindowsLatin1, 0xFEFF, {0x1A}, 1},  {kWindowsLatin1, 0x200D, {0x1A}, 1},
        {kCodePage437, 0x00AD, {0x7F}, 1},    {kCodePage437, 0xFE0F, {0x7F}, 1},
        {kShiftJIS, 0x200B, {0xFC, 0xFC}, 1}, {kShiftJIS, 0x034F, {0xFC, 0xFC}, 1},
    };
    // Each unit is set between 'a' and 'b' so that a dropped character would show as a shorter
    // result. For Shift-JIS and U+200B the bytes are 61 FC FC 62, so n is 4 and one character is
    // lost.
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " U+" << int(c.unit));
        auto translator = Make(c.code);
        ASSERT_TRUE(translator);
        const char16_t text[] = {u'a', c.unit, u'b'};
        uint8_t bytes[16] = {};
        int32_t lost = -1;
        const int32_t n = translator->TranslateFromUnicode(text, bytes, 3, &lost);
        std::vector<uint8_t> expected{'a'};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        expected.push_back('b');
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + n), expected);
        EXPECT_EQ(lost, c.lost);
        // Without counting, the same bytes.
        EXPECT_EQ(translator->TranslateFromUnicode(text, bytes, 3, nullptr), n);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + n), expected);
        // Counting alone has to agree with the translation in both length and losses, because a
        // buffer may be sized from it.
        EXPECT_EQ(translator->CountFromUnicode(text, 3, &lost), n);
        EXPECT_EQ(lost, c.lost);
        // CodesAvailable gives the length of the leading run that the encoding has: with the
        // middle unit lost it stops at 1, although 'b' after it could be translated.
        EXPECT_EQ(translator->CodesAvailable(text, 3), c.lost ? 1 : 3);
    }
}

// The controls 0x1A, 0x1C and 0x7F keep their own codes in the PC code pages, both ways, even
// though the library's tables place them at each other's code.
TEST_F(ScriptTranslatorTest, PCCodePagesKeepTheirControlsInPlace) {
    for (uint16_t code : {kCodePage437, kCodePage850, kShiftJIS}) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        auto translator = Make(code);
        ASSERT_TRUE(translator);
        // Each control goes through three routes: the single-byte lookup, the translation to one
        // unit and the way back. An exchange of codes done in just one of them would fail here.
        for (uint8_t control : {0x1A, 0x1C, 0x7F}) {
            EXPECT_EQ(translator->TranslateByteToUnicode(control), control);
            int32_t used = 0;
            EXPECT_EQ(translator->TranslateToUnicode(0, &control, 1, &used), control);
            const char16_t unit = control;
            uint8_t byte[4] = {};
            int32_t lost = -1;
            EXPECT_EQ(translator->TranslateFromUnicode(&unit, byte, 1, &lost), 1);
            EXPECT_EQ(byte[0], control);
            EXPECT_EQ(lost, 0);
        }
        // The same controls now stand in a run between letters, so the buffer translation has to
        // keep them in place as well. Five bytes become five units and then the same five bytes.
        const uint8_t text[] = {'a', 0x1A, 0x1C, 0x7F, 'b'};
        char16_t units[8] = {};
        int32_t used = 0;
        ASSERT_EQ(translator->TranslateToUnicode(0, text, units, 5, &used), 5);
        // The literal is split because 'b' is a hex digit and would otherwise extend the escape
        // \x7F.
        EXPECT_EQ(std::u16string(units, 5), u"a\x1A\x1C\x7F"
                                            u"b");
        uint8_t back[8] = {};
        EXPECT_EQ(translator->TranslateFromUnicode(units, back, 5, nullptr), 5);
        EXPECT_EQ(std::memcmp(back, text, 5), 0);
    }
    // Windows Latin 1 is not one of the PC code pages, and its controls must read as themselves
    // too.
    auto latin = Make(kWindowsLatin1);
    ASSERT_TRUE(latin);
    EXPECT_EQ(latin->TranslateByteToUnicode(0x1A), 0x1A);
    EXPECT_EQ(latin->TranslateByteToUnicode(0x7F), 0x7F);
}

// A lead byte at the end of the bytes given is left for the next call with its trail byte,
// so that text translated piece by piece loses no character that straddles two pieces.
TEST_F(ScriptTranslatorTest, ALeadByteAtTheEndIsLeftForTheNextCall) {
    auto sjis = Make(kShiftJIS);
    ASSERT_TRUE(sjis);
    const uint8_t text[] = {'a', 0x93, 0xFA, 'b'};
    char16_t units[8] = {};
    int32_t used = -1;
    // Two bytes are given but one is used: 'a' is translated and 0x93 waits for its trail byte.
    ASSERT_EQ(sjis->TranslateToUnicode(0, text, units, 2, &used), 1);
    EXPECT_EQ(units[0], u'a');
    EXPECT_EQ(used, 1);
    // The second piece starts at the byte left over, text + 1, not at text + 2. Its three bytes 93
    // FA 62 give two units, and 1 + 3 accounts for all four bytes. A caller must advance by the
    // used count, not by the length it passed.
    ASSERT_EQ(sjis->TranslateToUnicode(0, text + used, units, 3, &used), 2);
    EXPECT_EQ(std::u16string(units, 2), u"\u65E5b");
    EXPECT_EQ(used, 3);
}

// Bytes that are no character of a PC code page read as U+FFFD: the library's own U+001A for
// them would be turned into U+007F with the controls.
TEST_F(ScriptTranslatorTest, BytesThatAreNoCharacterReadAsTheReplacementCharacter) {
    auto sjis = Make(kShiftJIS);
    ASSERT_TRUE(sjis);
    const uint8_t text[] = {0x80, 'a'};
    char16_t units[4] = {};
    int32_t used = -1;
    ASSERT_EQ(sjis->TranslateToUnicode(0, text, units, 2, &used), 2);
    EXPECT_EQ(std::u16string(units, 2), u"\uFFFDa");
    // The stream conversion must decode the bad byte as the translator does, so both routes to
    // Shift-JIS are held to the same result.
    TempRef<Sorvex::IUnicodeConversion> conversion(UnicodeInterface<Sorvex::IUnicodeConversion>());
    TempRef<CStr> sjisName(conversion->EncodingToConverterName(0xA280));
    TempRef<TPtrStream> stream(new TPtrStream(text, 2));
    TempRef<CStr> decoded(conversion->StreamToString(stream.Get(), sjisName.Get()));
    EXPECT_TRUE(UnitsOf(decoded.Get()) == u"\uFFFDa");
}

TEST_F(ScriptTranslatorTest, SniffingPrefersTheEncodingThatFits) {
    auto latin = Make(kWindowsLatin1);
    auto sjis = Make(kShiftJIS);
    ASSERT_TRUE(latin && sjis);
    const char english[] = "The quick brown fox jumps over the lazy dog, and then it rests.";
    const auto* bytes = reinterpret_cast<const uint8_t*>(english);
    const int32_t n = static_cast<int32_t>(std::strlen(english));
    // Scores are compared only with each other, so the scoring may be tuned as long as the fitting
    // encoding stays ahead.
    EXPECT_GT(latin->SniffScore(bytes, nullptr, n), sjis->SniffScore(bytes, nullptr, n));
    // These 16 bytes are eight double-byte characters. Most of the bytes are also characters in
    // Windows Latin 1, so the score has to weigh more than whether the bytes can be decoded.
    const uint8_t japanese[] = {0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA, 0x82, 0xCC,
                                0x83, 0x65, 0x83, 0x4C, 0x83, 0x58, 0x83, 0x67};
    EXPECT_GT(sjis->SniffScore(japanese, nullptr, 16), latin->SniffScore(japanese, nullptr, 16));
    TempRef<TPtrStream> stream(new TPtrStream(bytes, n));
    // With null bytes the text comes from the stream, and a length of 0 must still score the same
    // text as the explicit length n.
    EXPECT_EQ(latin->SniffScore(nullptr, stream.Get(), 0), latin->SniffScore(bytes, nullptr, n));
}

TEST(ScriptManagerCharType, AsciiTableAndUnicodeCategories) {
    struct TCase {
        char16_t unit;
        int32_t type;
    };
    // Characters outside ASCII share the class of their ASCII relatives: U+FF08 gives 6 like '(',
    // U+0663 gives 5 like '7', U+2010 gives 23 like '-' and U+3000 gives 1 like a space. The
    // backquote and U+00A2 both have class 0.
    for (const TCase& t : {TCase{u'A', 4},    TCase{u'z', 4},   TCase{u'7', 5},   TCase{u' ', 1},
                           TCase{u'\t', 1},   TCase{0, 1},      TCase{u'\n', 3},  TCase{u'\x0C', 0},
                           TCase{u'-', 23},   TCase{u'(', 6},   TCase{u'@', 46},  TCase{u'`', 0},
                           TCase{0x7F, 0},    TCase{0xFF08, 6}, TCase{0x00E9, 4}, TCase{0x0663, 5},
                           TCase{0x2010, 23}, TCase{0x2028, 3}, TCase{0x3000, 1}, TCase{0x20AC, 54},
                           TCase{0x00A2, 0}})
        EXPECT_EQ(CScriptManager::CharType(t.unit), t.type) << int(t.unit);
}

TEST(ICUErrException, ErrorTexts) {
    EXPECT_EQ(ICUErrorText(U_BUFFER_OVERFLOW_ERROR),
              "\nICU internal error: U_BUFFER_OVERFLOW_ERROR");
    const std::string unknown = ICUErrorText(123456);
    EXPECT_EQ(unknown.rfind("\nICU internal error: ", 0), 0u) << unknown;
    // For an unknown code the library's own error name is a placeholder in square brackets, which
    // must not reach the text.
    EXPECT_EQ(unknown.find('['), std::string::npos) << unknown;
    // The last seven characters are the space and the six digits, so the number itself closes the
    // message.
    EXPECT_EQ(unknown.substr(unknown.size() - 7), " 123456") << unknown;
}
