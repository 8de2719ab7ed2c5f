/*
 * Runs the text conversions of gScriptMngr in both directions and compares the results with
 * literal bytes and UTF-16 units. Most checks go through two helpers that size a buffer, convert a
 * whole string and cut the result to the returned count, so an expected value is a plain string.
 * The last test calls the manager directly for the one-character forms, where the bytes used and
 * the success flag matter as well.
 */
#include "text/encodings/script_manager.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One unit per input byte is enough room: a Latin-1 byte gives one unit, UTF-16 gives one per two
// bytes, and a four-byte UTF-8 form gives two.
std::u16string ToUnicode(uint16_t encoding, const std::string& bytes) {
    std::u16string units(bytes.size(), u'\0');
    const int32_t n =
        gScriptMngr->TranslateToUnicode(encoding, reinterpret_cast<const uint8_t*>(bytes.data()),
                                        units.data(), static_cast<int32_t>(bytes.size()));
    units.resize(static_cast<size_t>(n));
    return units;
}

std::string FromUnicode(uint16_t encoding, const std::u16string& units) {
    const auto count = static_cast<int32_t>(units.size());
    std::string bytes(static_cast<size_t>(gScriptMngr->MaxDestBytesForString(encoding, count)),
                      '\0');
    const int32_t n = gScriptMngr->TranslateFromUnicode(
        encoding, units.data(), reinterpret_cast<uint8_t*>(bytes.data()), count);
    // Each conversion also checks that counting alone predicts the written length. EXPECT is
    // needed because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(n, gScriptMngr->CountFromUnicode(encoding, units.data(), count));
    bytes.resize(static_cast<size_t>(n));
    return bytes;
}

TEST(ScriptManager, KnowsItsEncodings) {
    for (uint16_t e : {kEncodingNone, kEncodingUnicode, kEncodingWinLatin1, kEncodingUTF8})
        EXPECT_TRUE(gScriptMngr->HasEncoding(e)) << e;
    for (uint16_t e : {0x300, 0x4200, 0x2200, 0x280})
        EXPECT_FALSE(gScriptMngr->HasEncoding(e)) << e;
}

TEST(ScriptManager, WindowsLatin1) {
    EXPECT_EQ(ToUnicode(kEncodingWinLatin1, "A\x80\x8A\x9F\xE9\x81"),
              u"A\u20AC\u0160\u0178\u00E9\u0081");
    EXPECT_EQ(FromUnicode(kEncodingWinLatin1, u"A\u20AC\u0160\u0178\u00E9\u0081"),
              "A\x80\x8A\x9F\xE9\x81");
    // U+0080 has no code although U+0081 has one: byte 0x80 decodes to the euro sign, while byte
    // 0x81 decodes to U+0081 itself.
    EXPECT_EQ(FromUnicode(kEncodingWinLatin1, u"\u4E2D\u0080x"), "??x"); // no code: '?'
    // Every byte survives a round trip.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(FromUnicode(kEncodingWinLatin1, ToUnicode(kEncodingWinLatin1, all)), all);
}

TEST(ScriptManager, UTF8) {
    const std::u16string text = u"a\u00E9\u20AC\U0001F600z";
    const std::string bytes = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    EXPECT_EQ(FromUnicode(kEncodingUTF8, text), bytes);
    EXPECT_EQ(ToUnicode(kEncodingUTF8, bytes), text);
    // The y keeps the two surrogates from forming a pair, so each becomes U+FFFD, which is EF BF
    // BD in UTF-8.
    EXPECT_EQ(FromUnicode(kEncodingUTF8, u"x\xD800y\xDC00"), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(ScriptManager, MalformedUTF8BecomesReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::u16string units;
    };
    // A bad sequence costs one U+FFFD per byte, and a valid byte behind it is kept, as the
    // parenthesis shows. The literal with FF is split because the a would otherwise be read as a
    // further hex digit.
    const std::vector<Case> cases = {
        {"\x80", u"\uFFFD"},                               // stray continuation byte
        {"\xC3", u"\uFFFD"},                               // truncated at the end
        {"\xE2\x82", u"\uFFFD\uFFFD"},                     // truncated three-byte form
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\xFF"
         "a",
         u"\uFFFDa"},
        {"\xC3(", u"\uFFFD("},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToUnicode(kEncodingUTF8, c.bytes), c.units);
}

TEST(ScriptManager, UTF16AndSingleCharacters) {
    const std::u16string text = u"\u00E9\u4E2D";
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    EXPECT_EQ(ToUnicode(kEncodingUnicode, bytes), text);
    EXPECT_EQ(FromUnicode(kEncodingUnicode, text), bytes);

    int32_t used = 0;
    const uint8_t euro[] = {0xE2, 0x82, 0xAC, 0x41};
    EXPECT_EQ(gScriptMngr->TranslateToUnicode(kEncodingUTF8, euro, 4, &used), u'\u20AC');
    EXPECT_EQ(used, 3);
    EXPECT_EQ(gScriptMngr->TranslateToUnicode(kEncodingWinLatin1, euro + 3, 1, &used), u'A');
    EXPECT_EQ(used, 1);
    // One byte is only half a UTF-16 unit.
    EXPECT_EQ(gScriptMngr->TranslateToUnicode(kEncodingUnicode, euro, 1, &used), u'\uFFFD');

    uint8_t buffer[4];
    int32_t n = 0;
    EXPECT_TRUE(gScriptMngr->TranslateFromOneUnicode(kEncodingWinLatin1, u'\u2122', buffer, &n));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(buffer[0], 0x99);
    EXPECT_FALSE(gScriptMngr->TranslateFromOneUnicode(kEncodingWinLatin1, u'\u4E2D', buffer, &n));
    EXPECT_TRUE(gScriptMngr->TranslateFromOneUnicode(kEncodingUTF8, u'\u4E2D', buffer, &n));
    EXPECT_EQ(n, 3);
    // The one-character form refuses a lone surrogate, where the string form above writes a
    // replacement.
    EXPECT_FALSE(gScriptMngr->TranslateFromOneUnicode(kEncodingUTF8, u'\xD800', buffer, &n));
    // The bound stops at the largest int32_t; several bytes per unit would overflow it.
    EXPECT_EQ(gScriptMngr->MaxDestBytesForString(kEncodingUTF8, 0x7FFFFFFF), 0x7FFFFFFF);
}

} // namespace
