/*
 * Checks how a character pairs a code with an encoding, and how the system encoding is chosen from
 * a code page. Comparison and conversion go by the character meant, not by the bare code.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "core/strings/character.h"
#include "core/strings/system_encodings.h"
#include "core/kernel/script_services.h"

namespace {

TChar Make(uint16_t code, uint16_t encoding) {
    return TChar{code, encoding};
}

TEST(Character, Assignment) {
    TChar c{};
    c = 'A';
    EXPECT_EQ(c.code, 'A');
    EXPECT_EQ(c.encoding, kEncodingWinLatin1);
    c = '\0';
    EXPECT_EQ(c.encoding, kEncodingNone);
    EXPECT_TRUE(c == Make(0, kEncodingUnicode)); // code 0 without encoding equals any code 0
    c = '\x80';
    // The code stays as assigned; only the conversion to a 16-bit character maps Windows Latin-1
    // 0x80 to U+20AC.
    EXPECT_EQ(c.code, 0x80);
    EXPECT_EQ(static_cast<unsigned short>(c), 0x20AC);
    EXPECT_EQ(static_cast<char>(c), '\x80');
    c = static_cast<unsigned short>(0x4E2D);
    EXPECT_EQ(c.encoding, kEncodingUnicode);
    EXPECT_EQ(static_cast<unsigned short>(c), 0x4E2D);
}

TEST(Character, Equality) {
    EXPECT_TRUE(Make('a', kEncodingWinLatin1) == Make('a', kEncodingNone));
    EXPECT_TRUE(Make(0x80, kEncodingWinLatin1) == Make(0x20AC, kEncodingUnicode)); // the euro
    EXPECT_FALSE(Make(0x80, kEncodingWinLatin1) == Make(0x80, kEncodingUnicode));
    EXPECT_FALSE(Make('a', kEncodingUnicode) == Make('b', kEncodingUnicode));
    EXPECT_TRUE(Make('a', kEncodingUTF8) == Make('a', kEncodingUnicode));
}

TEST(Character, Classes) {
    EXPECT_TRUE(Make(8, 0).IsControl());
    // Carriage return and tab lie below 32 as 8 does, yet do not count as control characters.
    EXPECT_FALSE(Make(13, 0).IsControl());
    EXPECT_FALSE(Make(9, 0).IsControl());
    EXPECT_FALSE(Make(32, 0).IsControl());
    EXPECT_TRUE(Make(28, 0).IsArrow());
    EXPECT_TRUE(Make(31, 0).IsArrow());
    EXPECT_FALSE(Make(27, 0).IsArrow());
}

TEST(SystemEncodings, CodePageTable) {
    EXPECT_EQ(EncodingOfCodePage(1252), 0x200);
    EXPECT_EQ(EncodingOfCodePage(932), 0xA101);
    EXPECT_EQ(EncodingOfCodePage(1251), 0x2CC);
    EXPECT_EQ(EncodingOfCodePage(1361), 0x282);
    EXPECT_EQ(EncodingOfCodePage(437), 0x200);
}

TEST(SystemEncodings, FallBackToLatin1WhenTheScriptManagerLacksTheEncoding) {
    const char* saved = std::getenv("LC_ALL");
    // The text is copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string keep = saved ? saved : "";
    // Code page 932 stands for Mac Japanese, which the Unicode service has no converter for.
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    // Both globals are cleared first, so the values checked below must come from this call and not
    // from an earlier initialisation.
    gSystemEncoding = gDefaultEncoding = 0;
    InitSystemEncodings();
    EXPECT_EQ(gSystemEncoding, kEncodingWinLatin1);
    EXPECT_EQ(gDefaultEncoding, gSystemEncoding);
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

} // namespace
