// The characters of SYLK text: the escapes read and written, both ways, through the Unicode
// service; the semicolons doubled; what happens without the service.
#include "extensions/sylkio/sylk_escapes.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "text/tests/no_unicode_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using SylkEscapesTest = KernelTest;

std::u16string Read(const std::string& bytes, uint16_t encoding = kSylkByteEncoding) {
    TempRef<TStream> s(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
    int32_t count = static_cast<int32_t>(bytes.size());
    std::u16string text;
    ReadSYLKString(s.Get(), &count, &text, encoding);
    return text;
}

std::string Write(const std::u16string& text) {
    std::vector<uint8_t> out(text.size() * kSylkMostBytesPerChar);
    const int32_t n = EncodeSYLKText(text.data(), static_cast<int32_t>(text.size()),
                                     kSylkByteEncoding, out.data());
    return std::string(out.begin(), out.begin() + n);
}

TEST_F(SylkEscapesTest, SequencesRead) {
    const struct {
        const char* bytes;
        std::u16string text;
    } cases[] = {
        {"\x1BNHu", u"\u00FC"},
        {"\x1BNDE", u"E"},      // no tilde on E
        {"\x1BNJ ", u"\u02DA"}, // the ring alone
        {"\x1BNBe", u"\u00E9"},
        {"\x1BNKc", u"\u00E7"},
        {"\x1BNHY", u"\u0178"},
        {"\x1BN{", u"\u00DF"},
        {"\x1BN`", u"\u2126"},
        {"\x1B\x2E\x39", u"\u00E9"},
        {"\x1B\x28\x30", u"\u20AC"}, // 0x80 in code page 1252
        {"\x1B\x20\x39", u"\t"},
        {"\x1BNP", u"P"},         // neither a symbol nor an accent
        {"\x1BNH!", u"!"},        // an accent on no base letter gives that byte
        {"\x1BX\xE9", u"\u00E9"}, // ESC and another byte: the byte after it
        {"a;;b", u"a;b"},
        {"a;;b;;c", u"a;b;c"},
        {"ab\"cd", u"ab"},
        {"\xE4", u"\u00E4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Read(c.bytes), c.text);
    }
}

TEST_F(SylkEscapesTest, TextWrittenAndReadBack) {
    const struct {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"\u00FC", "\x1BNHu"},
        {u"\u00DD", "\x1B\x2D\x3D"},
        {u"\t", "\x1B\x20\x39"},
        {u"a;b", "a;;b"},
        {u"\u00A8", "\x1BNH "},
        {u"\u02DA", "\x1BNJ "},
        {u"^`~", "^`~"},
        {u"\u00A9\u00DF", "\x1BNS\x1BN{"},
        {u"\u20AC", "\x1B\x28\x30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bytes));
        EXPECT_EQ(Write(c.text), c.bytes);
        EXPECT_EQ(Read(c.bytes), c.text);
    }
    // Every character of code page 1252 comes back as it was written.
    std::u16string all;
    for (char16_t u = 1; u < 0x100; ++u)
        if (u != u'"' && (u < 0x80 || u > 0x9F)) all.push_back(u);
    EXPECT_EQ(Read(Write(all)), all);
}

TEST_F(SylkEscapesTest, ABytesThatDoesNotConvertReadsAsAQuestionMark) {
    // A byte that is no character of the cell's encoding (a lone lead byte of UTF-8).
    EXPECT_EQ(Read("a\xFF", kEncodingUTF8), u"a?");
    // A character without a byte in the encoding writes nothing escaped but its substitute.
    EXPECT_FALSE(Write(u"\u4E00").empty());
}

TEST_F(SylkEscapesTest, UTF8CharactersAreReadWhole) {
    const struct {
        const char* bytes;
        std::u16string text;
    } cases[] = {
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         u"Gr\u00FC\u00DFe"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"}, // past U+FFFF: two units
        {"a;;\xC3\xA9", u"a;\u00E9"},
        {";\xC3\xA9", u"\u00E9"},
        {"\xC3\xBC\"x", u"\u00FC"},
        {"\x1BNHu\xC3\xBC", u"\u00FC\u00FC"}, // escapes as in any file
        {"\xC3(", u"?("},                     // a lead byte without its trail: the next byte stays
        {"\xC3\"x", u"?"},
        {"\xC0\xAF", u"?"},     // an overlong form
        {"\xED\xA0\x80", u"?"}, // a surrogate
        {"\xE2\x82", u"?"},     // cut by the field's end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Read(c.bytes, kSylkUTF8Encoding), c.text);
    }
    // Read alone, a character past U+FFFF is no one unit.
    const std::string emoji = "\xF0\x9F\x98\x80";
    TempRef<TStream> s(new TPtrStream(emoji.data(), 4));
    int32_t count = 4;
    EXPECT_EQ(ReadSYLKChar(s.Get(), &count, kSylkUTF8Encoding), u'?');
    EXPECT_EQ(count, 0);
}

TEST_F(SylkEscapesTest, AFileIsUTF8WhenItsBytesAreWellFormedUTF8) {
    const struct {
        std::string bytes;
        uint16_t encoding;
    } cases[] = {
        {"C;X1;Y1;K\"Gr\xC3\xBC\xC3\x9F"
         "e\"\r",
         kSylkUTF8Encoding},
        {"C;X1;Y1;K\"Gr\xFC\xDF"
         "e\"\r",
         kSylkByteEncoding},                                 // Windows ANSI
        {"C;X1;Y1;K\"\xC3\xBC \xFC\"\r", kSylkByteEncoding}, // one byte that is not UTF-8
        {"C;X1;Y1;K\"plain\"\r", kSylkByteEncoding},         // ASCII alone: either reads it
        {"C;K\"\xC3", kSylkByteEncoding},                    // cut at the end
        {"", kSylkByteEncoding},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(SylkFileEncoding(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                                   kSylkByteEncoding),
                  c.encoding);
    }
}

TEST_F(SylkEscapesTest, WithoutTheUnicodeServiceAConversionFails) {
    TNoUnicodeService none;
    EXPECT_EQ(ErrorStatusOf([] { Read("\xE4"); }), static_cast<int32_t>(0x80041018));
    EXPECT_EQ(ErrorStatusOf([] { Write(u"\u00DD"); }), static_cast<int32_t>(0x80041018));
    // Plain ASCII and the table's sequences need no conversion.
    EXPECT_EQ(Read("ab\x1BNHu"), u"ab\u00FC");
}

} // namespace
