/*
 * Checks CStr with GoogleTest from construction and editing to comparison, number parsing, case
 * mapping, the flattened byte form, text streams, transfers and storage items. StatusOf turns a
 * thrown CException into a number, so failure cases can be compared like ordinary results, and
 * FlattenToBytes produces the byte blocks that the flattening tests read back or cut short. Tests
 * that need the class registry or storage items use a fixture derived from KernelTest, while the
 * rest run as plain tests. Objects made with new, or returned by AcquireStr and Convert, are
 * reference counted, so a test gives back its reference with Release once another holder has the
 * object or the checks are done.
 */
#include "core/strings/character.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/ptr_stream.h"
#include "core/strings/str.h"
#include "core/strings/str_transfer.h"
#include "core/kernel/stream.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value_list.h"
#include "core/kernel/value.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/unicode_conversion.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// A byte buffer asks for the length-prefixed form by name: a uint8_t* alone picks no form.
template <class Buffer>
concept CopiesInto = requires(const CStr& s, Buffer b) {
    s.Get(b, 1, int16_t{0});
};
// These checks run while compiling, so a new overload of Get that accepts uint8_t* breaks the
// build and not just a test run.
static_assert(!CopiesInto<uint8_t*>);
static_assert(!CopiesInto<unsigned char*>);
static_assert(CopiesInto<void*>);
static_assert(CopiesInto<char*>);
static_assert(CopiesInto<TLengthPrefixed>);

namespace {

// A string's text as UTF-8, for comparisons in the tests.
std::string U8(const CStr& s) {
    return s.ToUTF8();
}

CStr Utf16(const char16_t* text) {
    return CStr(text);
}

// Gives 0 when f returns normally, the error code for a CErrorException, and 1 for any other
// CException. Exceptions of unrelated types are not caught and pass on to the test framework.
int32_t StatusOf(const std::function<void()>& f) {
    try {
        f();
    } catch (CException* e) {
        int32_t code = 1;
        if (auto* err = dynamic_cast<CErrorException*>(e)) code = err->ErrorCode();
        // The exception is caught by pointer, so the handler owns a reference to it. The code has
        // to be read before the release, which may destroy the object.
        e->Release();
        return code;
    }
    return 0;
}

} // namespace

TEST(Str, EmptyStringHasNoEncoding) {
    CStr s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Encoding(), 0);
    EXPECT_EQ(s.Len(), 0);
    s = "abc";
    EXPECT_EQ(s.Encoding(), kStrEncoding8Bit);
    // Positions count from 1, so this removes characters 1 to 3, the whole text.
    s.Delete(1, 3);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Encoding(), 0) << "deleting everything clears the encoding";
    // Concatenating to an empty string takes the other string with its encoding.
    CStr u(u"\u20ACx");
    s.Concat(u);
    EXPECT_EQ(s.Encoding(), kStrEncodingUTF16);
    EXPECT_EQ(U8(s), "\u20ACx");
}

TEST(Str, EncodingsAreKeptAsGiven) {
    CStr latin("caf\xE9"); // Windows Latin-1 é
    EXPECT_EQ(latin.Encoding(), kStrEncoding8Bit);
    EXPECT_EQ(latin.ByteLength(), 4);
    EXPECT_EQ(latin.Len(), 4);
    EXPECT_EQ(latin[4], u'\u00E9');
    EXPECT_EQ(U8(latin), "caf\xC3\xA9");

    CStr euro("\x80");
    EXPECT_EQ(euro[1], u'\u20AC') << "the eight-bit text goes through the script manager";

    CStr wide(u"\u4E2D\u6587");
    EXPECT_EQ(wide.Encoding(), kStrEncodingUTF16);
    EXPECT_EQ(wide.ByteLength(), 4);
    EXPECT_EQ(wide.Len(), 2);
    EXPECT_EQ(wide[2], u'\u6587');
    // Valid positions run from 1 to Len(). Index 0 and the index just past the end, 3 here, both
    // answer 0xFFFF, so a caller can probe them without a range check.
    EXPECT_EQ(wide[0], 0xFFFF);
    EXPECT_EQ(wide[3], 0xFFFF);

    // Getting in another encoding converts the copy, not the string.
    char16_t units[8];
    // The UTF-16 result counts the two terminator bytes as well: 4 * 2 + 2 = 10. The eight-bit
    // results below leave the terminator out, so three characters give 3.
    EXPECT_EQ(latin.Get(units, sizeof units), 10);
    EXPECT_EQ(std::u16string(units), u"caf\u00E9");
    EXPECT_EQ(latin.Encoding(), kStrEncoding8Bit);
    char bytes[8];
    EXPECT_EQ(CStr(u"x\u20ACy").Get(bytes, sizeof bytes, kStrEncoding8Bit), 3);
    EXPECT_STREQ(bytes, "x\x80y");
    // A character that Latin-1 lacks becomes '?' in eight-bit copies.
    EXPECT_EQ(CStr(u"a\u4E2D").Get(bytes, sizeof bytes, kStrEncoding8Bit), 2);
    EXPECT_STREQ(bytes, "a?");
    // Length-prefixed copies hold at most the buffer less one and never more than 255 bytes.
    unsigned char pascal[4];
    EXPECT_EQ(CStr("abcdef").Get(TLengthPrefixed(pascal), sizeof pascal, kStrEncoding8Bit), 3);
    // Byte 0 holds the count and the text starts at byte 1, so a four-byte buffer keeps 4 - 1 = 3
    // of the six characters.
    EXPECT_EQ(pascal[0], 3);
    EXPECT_EQ(std::memcmp(pascal + 1, "abc", 3), 0);
    EXPECT_EQ(CStr("abc").Get(bytes, 0, kStrEncoding8Bit), 0);
    EXPECT_EQ(CStr().Get(bytes, 8, kStrEncoding8Bit), 0);
}

TEST(Str, InlineBufferAndHeap) {
    const std::string thirty(30, 'x');
    CStr s(thirty.c_str());
    // The address is kept for two later uses: to see the text return to the same place, and to
    // work out how far the inline buffer lies from the start of a CStr without naming a private
    // member.
    const uint8_t* inlineAt = s.Bytes();
    EXPECT_GE(inlineAt, reinterpret_cast<const uint8_t*>(&s));
    EXPECT_LT(inlineAt, reinterpret_cast<const uint8_t*>(&s) + sizeof(CStr))
        << "30 bytes live in the object";
    // An edit can move the text between the object and the heap, so Bytes() is asked again after
    // each one; a pointer taken earlier may no longer point at the text.
    s.Concat("y");
    EXPECT_EQ(s.ByteLength(), 31);
    EXPECT_FALSE(s.Bytes() >= reinterpret_cast<const uint8_t*>(&s) &&
                 s.Bytes() < reinterpret_cast<const uint8_t*>(&s) + sizeof(CStr))
        << "31 bytes move to a heap block";
    s.Delete(31, 1);
    EXPECT_EQ(s.Bytes(), inlineAt) << "shrinking to 30 bytes moves the text back inline";
    EXPECT_EQ(U8(s), thirty);

    // A UTF-16 text of 15 characters is 30 bytes and stays inline; 16 do not.
    CStr w(u"abcdefghijklmno");
    EXPECT_EQ(w.ByteLength(), 30);
    // The distance measured on s holds for any CStr, since the layout is the same. Added to the
    // address of w it gives the place of w's own inline buffer.
    EXPECT_EQ(w.Bytes(), reinterpret_cast<const uint8_t*>(&w) +
                             (inlineAt - reinterpret_cast<const uint8_t*>(&s)));
    w.Concat(u'p');
    EXPECT_EQ(w.ByteLength(), 32);
    EXPECT_EQ(U8(w), "abcdefghijklmnop");

    // Long texts grow and shrink.
    CStr big;
    for (int i = 0; i < 1000; ++i)
        big.Concat("0123456789");
    EXPECT_EQ(big.Len(), 10000);
    // Deleting 9990 characters from position 11 leaves positions 1 to 10. Ten bytes fit inline
    // again, so the heap block is given up even after the text had grown to 10000 bytes.
    big.Delete(11, 9990);
    EXPECT_EQ(U8(big), "0123456789");
    EXPECT_EQ(big.Bytes(), reinterpret_cast<const uint8_t*>(&big) +
                               (inlineAt - reinterpret_cast<const uint8_t*>(&s)));
}

TEST(Str, MixedEncodingsEdit) {
    CStr s("abc");
    s.Concat(Utf16(u"\u4E2D"));
    EXPECT_EQ(s.Encoding(), kStrEncodingUTF16) << "the whole string becomes UTF-16";
    EXPECT_EQ(U8(s), "abc\xE4\xB8\xAD");

    CStr t("abc");
    // Insert places the text before the given position, so position 2 puts the letter between 'a'
    // and 'b'.
    t.Insert(u'\u00E9', 2); // Latin-1 has é: stays eight-bit
    EXPECT_EQ(t.Encoding(), kStrEncoding8Bit);
    EXPECT_EQ(U8(t), "a\xC3\xA9"
                     "bc");
    t.Insert(u'\u4E2D', 1); // Latin-1 lacks it: the string becomes UTF-16
    EXPECT_EQ(t.Encoding(), kStrEncodingUTF16);
    EXPECT_EQ(t[1], u'\u4E2D');
    EXPECT_EQ(t.Len(), 5);

    CStr u(u"xyz");
    // Here the inserted text is converted, not the target: the eight-bit "AB" is widened to match
    // the UTF-16 string around it.
    u.Insert(CStr("AB"), 2);
    EXPECT_EQ(u.Encoding(), kStrEncodingUTF16);
    EXPECT_EQ(U8(u), "xAByz");
    // Source and target are the same object, so the source text has to survive the growth of the
    // target. Five characters become ten, and position 100 means the end.
    u.Insert(u, 100); // itself, clamped to the end
    EXPECT_EQ(U8(u), "xAByzxAByz");

    CStr c;
    // Copy takes a start and a count. In "xAByzxAByz" positions 2 to 4 are "ABy"; from position 9
    // only two characters remain, so a count of 100 yields "yz"; a start past the end yields an
    // empty string.
    c.Copy(u, 2, 3);
    EXPECT_EQ(U8(c), "ABy");
    c.Copy(u, 9, 100);
    EXPECT_EQ(U8(c), "yz");
    c.Copy(u, 50, 2);
    EXPECT_TRUE(c.IsEmpty());

    TChar ch{};
    ch = 'q';
    CStr d("p");
    d.Concat(ch);
    EXPECT_EQ(U8(d), "pq");
}

// Compare answers with bits: 1 for equal, 2 when this string orders first, 4 when the other does,
// and 8 when the two differ only in letter case. The case bit comes along with an order bit, which
// is why those results are masked before they are checked.
TEST(Str, CompareEqualAndHashOnStoredBytes) {
    const CStr a8("Apple"), a16(u"Apple"), b8("apple"), c8("Banana");
    EXPECT_EQ(a8.Compare(a16), 1) << "the same text in two encodings";
    EXPECT_TRUE(a8.Equal(a16, 0));
    EXPECT_EQ(a8.HashValue(0), a16.HashValue(0));
    EXPECT_EQ(a8.Compare(c8), 2);
    EXPECT_EQ(c8.Compare(a16), 4);
    // Only letter case differs: nearly equal.
    EXPECT_EQ(a8.Compare(b8) & 8, 8);
    EXPECT_EQ(a8.Compare(b8) & 1, 0);
    EXPECT_FALSE(a8.Equal(b8, 0));
    // Option 1 ignores letter case. Strings that are equal under an option must also hash alike
    // under that option, or a lookup by hash would miss a match, so each equality here is paired
    // with a hash check.
    EXPECT_TRUE(a8.Equal(b8, 1));
    EXPECT_EQ(a8.HashValue(1), b8.HashValue(1));
    // Accents are ignored with option bit 1.
    const CStr cafe8("caf\xE9"), cafe16(u"CAFE");
    EXPECT_FALSE(cafe8.Equal(cafe16, 1));
    EXPECT_TRUE(cafe8.Equal(cafe16, 3));
    EXPECT_EQ(cafe8.HashValue(3), cafe16.HashValue(3));
    // The whole-text hash follows the same equality and goes past the first space.
    EXPECT_EQ(cafe8.HashWholeText(3), cafe16.HashWholeText(3));
    EXPECT_EQ(CStr("Style name 1").HashWholeText(3), CStr(u"STYLE NAME 1").HashWholeText(3));
    EXPECT_NE(CStr("Style name 1").HashWholeText(3), CStr("Style name 2").HashWholeText(3));
    // HashValue takes in only the text before the first space, so both names hash as "Style" does.
    // HashWholeText reads on and tells 1 from 2.
    EXPECT_EQ(CStr("Style name 1").HashValue(3), CStr("Style name 2").HashValue(3));
    // Eight-bit text hashes as its UTF-16 form does and ignores case, whatever its length and
    // wherever its first non-ASCII character stands; the characters around a to z (@ [ ` {)
    // keep their case.
    for (const char* text : {"a", "ab", "abc", "abcd", "abcde", "Style name 1", "@[`{az AZ_~",
                             "zAy\xE9", "zAyB\xE9", "zAyBxC\xE9yy",
                             "\xE9"
                             "abcdefgh",
                             "12345678"}) {
        // Three forms of one text are compared: eight-bit, UTF-16, and UTF-16 in upper case. The
        // first two must hash alike with options 0 and 3, the upper-case one only with 3, which
        // ignores case and accents.
        const CStr narrow(text);
        CStr wide(text);
        wide.ConvertToUnicode();
        CStr upper(text);
        upper.ConvertToUnicode();
        upper.Upper();
        EXPECT_EQ(narrow.HashWholeText(3), wide.HashWholeText(3)) << text;
        EXPECT_EQ(narrow.HashWholeText(0), wide.HashWholeText(0)) << text;
        EXPECT_EQ(narrow.HashWholeText(3), upper.HashWholeText(3)) << text;
    }
    // With options 0 the case counts, so a hash that always folded letters would fail here.
    EXPECT_NE(CStr("abcd").HashWholeText(0), CStr("ABCD").HashWholeText(0));
    // The characters '`' (0x60) and '{' (0x7B) differ from '@' (0x40) and '[' (0x5B) by 0x20, the
    // same distance as between lower-case and upper-case ASCII letters. Folding case by that bit
    // alone, without checking for a to z, would make these two texts hash alike.
    EXPECT_NE(CStr("`{`{").HashWholeText(3), CStr("@[@[").HashWholeText(3));
    // Prefixes order first.
    EXPECT_EQ(CStr("App").Compare(a8), 2);
    EXPECT_EQ(CStr().Compare(CStr()), 1);
    EXPECT_EQ(CStr().Compare(a8), 2);
}

// Pos takes what to find, the position to start from and option bits. The result counts from the
// start of the string whatever the starting position, and 0 means not found.
TEST(Str, Search) {
    const CStr s("abcabcABC");
    EXPECT_EQ(s.Pos(u'c', 0, 0), 3);
    // Starting at 4 skips the 'c' at 3 and finds the next one, reported as 6 and not as an offset
    // from 4.
    EXPECT_EQ(s.Pos(u'c', 4, 0), 6);
    EXPECT_EQ(s.Pos(u'c', 0, kPosLast), 6);
    EXPECT_EQ(s.Pos(u'C', 0, 0), 9);
    EXPECT_EQ(s.Pos(u'C', 0, kPosIgnoreCase), 3);
    // A negative start finds nothing, although the character occurs, while a start of 0 searches
    // from the beginning.
    EXPECT_EQ(s.Pos(u'c', -1, 0), 0);
    EXPECT_EQ(s.Pos(u'z', 0, 0), 0);
    EXPECT_EQ(s.Pos(CStr("bc"), 0, 0), 2);
    EXPECT_EQ(s.Pos(CStr("bc"), 3, 0), 5);
    EXPECT_EQ(s.Pos(CStr("BC"), 0, kPosIgnoreCase), 2);
    EXPECT_EQ(s.Pos(CStr("bc"), 0, kPosLast), 5);
    // An empty pattern matches at once, so the starting position itself comes back.
    EXPECT_EQ(s.Pos(CStr(), 4, 0), 4);
    // "ABC" matches at positions 7 to 9, but the 'D' would have to stand at 10, beyond the nine
    // characters. The search must stop there and not compare with memory after the text.
    EXPECT_EQ(s.Pos(CStr("ABCD"), 0, 0), 0) << "a pattern that would run past the end";
    EXPECT_EQ(CStr(u"x\u4E2Dy\u4E2D").Pos(CStr(u"\u4E2Dy"), 0, 0), 2);
}

// Trim drops white space at both ends and shortens a run inside the text to one character. A tab
// followed by a space leaves the space, and two tabs leave one tab.
TEST(Str, Trim) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  a   b ", "a b"},
        {"a\t b", "a b"},
        {"   ", ""},
        {"", ""},
        {"ab", "ab"},
        {" a\t\tb ", "a\tb"},
        // A line end is no white space: it stays, and so does the space before it.
        {"a \n", "a \n"},
    };
    for (const Case& c : cases) {
        CStr s(c.in);
        s.Trim();
        EXPECT_EQ(U8(s), c.out) << "'" << c.in << "'";
    }
    // The ideographic space U+3000 counts as white space too, so a check for ASCII blanks alone
    // would not do.
    CStr w(u"\u3000x\u3000");
    w.Trim();
    EXPECT_EQ(U8(w), "x");
    // The literal is split because a hex escape takes in all the hex digits that follow it:
    // "\x01b" would be the single character 0x1B. The other split literals in these tests have the
    // same reason.
    CStr dirty("a\x01"
               "b\x7F"
               "c");
    // Clean removes control characters wherever they stand, here 0x01 and 0x7F, and closes the
    // gaps.
    dirty.Clean();
    EXPECT_EQ(U8(dirty), "abc");
}

// ToInteger accepts any text that reads as a number in the int32_t range, with blanks around it
// allowed. Halves round upward: 2.5 gives 3, but -2.5 gives -2. Empty text succeeds with 0, and
// "1e12" is a number but too large, so it fails.
TEST(Str, Numbers) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"42", true, 42},   {"-17", true, -17},  {"2.5", true, 3},    {" 7 ", true, 7},
        {"abc", false, 99}, {"", true, 0},       {"1e3", true, 1000}, {"12x", false, 99},
        {"-2.5", true, -2}, {"1e12", false, 99},
    };
    for (const Case& c : cases) {
        // The value 99 stands in the variable beforehand to show that a failed conversion leaves
        // the caller's variable as it was.
        int32_t v = 99;
        EXPECT_EQ(CStr(c.text).ToInteger(&v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    double d = 0;
    EXPECT_TRUE(CStr("0.125").ToFloat(&d));
    EXPECT_DOUBLE_EQ(d, 0.125);
    EXPECT_TRUE(CStr("123456.5").ToFloat(&d));
    EXPECT_DOUBLE_EQ(d, 123456.5);
    EXPECT_FALSE(CStr("x").ToFloat(&d));
    // The lowest int is written as a subtraction because 2147483648 does not fit in an int; the
    // plain literal would have a wider type and might choose another constructor. Its digits also
    // have no positive counterpart in 32 bits, which makes it the edge case for writing the sign.
    EXPECT_EQ(U8(CStr(-2147483647 - 1)), "-2147483648");

    // The text after the closing brace is ignored. A text that ends before the GUID is complete,
    // as in the last check, throws kStatusBadStringData.
    const TGUID g = CStr("{50383FDC-1B39-11D8-8869-003065B4F908} tail").ToGUID();
    EXPECT_EQ(g.data1, 0x50383FDCu);
    EXPECT_EQ(g.data4[7], 0x08);
    EXPECT_EQ(StatusOf([] { CStr("{50383FDC-1B39-11D8}").ToGUID(); }), kStatusBadStringData);
}

TEST(Str, Paths) {
    CStr path;
    // A null part adds nothing, not even a separator: the length checked further down has room for
    // just the two real parts.
    path.AddStrToPath(nullptr);
    EXPECT_FALSE(path.IsPath());
    CStr a("Fonts"), b(u"Sans \u4E2D");
    path.AddStrToPath(&a);
    // One part alone is not yet a path; it becomes one when a second part brings in the separator.
    EXPECT_FALSE(path.IsPath());
    path.AddStrToPath(&b);
    EXPECT_TRUE(path.IsPath());
    EXPECT_EQ(path.Encoding(), kStrEncodingUTF16);
    // Five characters of "Fonts", one separator, and six of the second part, counted in UTF-16
    // units. The eight-bit first part was widened when the second one was added.
    EXPECT_EQ(path.Len(), 5 + 1 + 6);
    CStr part;
    EXPECT_TRUE(path.GetPartFromPath(1, &part));
    EXPECT_EQ(U8(part), "Fonts");
    EXPECT_TRUE(path.GetPartFromPath(2, &part));
    EXPECT_EQ(part.ToUTF16(), u"Sans \u4E2D") << "the last part runs to the end";
    // Parts count from 1. Asking past the last one returns false, and so does a null destination.
    EXPECT_FALSE(path.GetPartFromPath(3, &part));
    EXPECT_FALSE(path.GetPartFromPath(1, nullptr));
}

// ConvertSpecWhite(true) swaps tab, vertical tab and carriage return for U+E830, U+E831 and
// U+E832, and false swaps them back. These stand in the private use area, which Latin-1 lacks, so
// the text cannot stay eight-bit. The round trip must give the starting text again.
TEST(Str, SpecialWhiteSpace) {
    CStr s("a\tb\rc\x0B");
    s.ConvertSpecWhite(true);
    EXPECT_EQ(s.ToUTF16(), u"a\uE830b\uE832c\uE831");
    s.ConvertSpecWhite(false);
    EXPECT_EQ(s.ToUTF16(), u"a\tb\rc\x0B");
}

TEST(Str, CaseMappingThroughTheUnicodeService) {
    TempRef<Sorvex::IUnicodeCompatibilityCaseMapping> service(
        AcquireUnicodeInterface<Sorvex::IUnicodeCompatibilityCaseMapping>());
    // An assertion, not an expectation: the lines below call through the pointer, so the test has
    // to stop if the service cannot be loaded.
    ASSERT_TRUE(service) << "the ICU module is loaded from the Extensions folder";
    char16_t sigma[] = u"\u03A3\u0130";
    // The count is 2 and leaves out the array's terminating zero. The call writes in place, so a
    // mapping that lengthens the text would run over what follows.
    service->LowerInPlace(sigma, 2); // İ lower-cases to two units: the one-to-one mapping is taken
    EXPECT_EQ(sigma[0], u'\u03C3');
    EXPECT_EQ(sigma[1], u'i');
    TempRef<Sorvex::IUnicodeConversion> conversion(
        AcquireUnicodeInterface<Sorvex::IUnicodeConversion>());
    CStr name("no-such-encoding");
    // There are no bytes to decode, so the error can only come from the unknown encoding name. The
    // TempRef takes charge of a result, should the call return one.
    EXPECT_EQ(StatusOf([&] { TempRef<CStr> t(DecodeBytes(conversion.Get(), nullptr, 0, &name)); }),
              kStatusBadParameter);
    CStr s("stra\xDF"
           "e \xE9t\xE9");
    // Changing case turns the eight-bit text into UTF-16, even though the letters here would fit
    // in Latin-1.
    s.Upper();
    EXPECT_EQ(s.Encoding(), kStrEncodingUTF16);
    // The run keeps its length: ß has no one-unit upper case and stays.
    EXPECT_EQ(s.ToUTF16(), u"STRA\u00DFE \u00C9T\u00C9");
    s.Lower();
    EXPECT_EQ(s.ToUTF16(), u"stra\u00DFe \u00E9t\u00E9");
    CStr g(u"\u03B1\u03B2\u03B3 \u0434\u043E\u043C");
    g.Upper();
    EXPECT_EQ(g.ToUTF16(), u"\u0391\u0392\u0393 \u0414\u041E\u041C");
    CStr t("hELLO wORLD");
    // Proper also lowers the letters inside each word: "hELLO" becomes "Hello", not "HELLO".
    t.Proper();
    EXPECT_EQ(U8(t), "Hello World");
}

TEST(Str, Utf8TextConvertsThroughTheUnicodeService) {
    CStr s;
    s.Set("gr\xC3\xBC\xC3\x9F \xE4\xB8\xAD", kStrZeroTerminated, kStrEncodingUTF8);
    // Set keeps UTF-8 bytes as they are; the Unicode service comes in only with ConvertToUnicode.
    EXPECT_EQ(s.Encoding(), kStrEncodingUTF8);
    s.ConvertToUnicode();
    EXPECT_EQ(s.Encoding(), kStrEncodingUTF16);
    EXPECT_EQ(s.ToUTF16(), u"gr\u00FC\u00DF \u4E2D");
    // A malformed sequence is replaced, never read past.
    CStr bad;
    // The byte 0xE4 announces a three-byte sequence, but the text ends after its second byte. The
    // explicit count of 3 marks the end, and the decoder must respect it.
    bad.Set("a\xE4\xB8", 3, kStrEncodingUTF8);
    bad.ConvertToUnicode();
    EXPECT_EQ(bad[1], u'a');
    EXPECT_EQ(bad[2], u'\uFFFD');
    // Back to eight bits.
    CStr back(u"gr\u00FC\u00DF");
    back.ConvertToEncoding(kStrEncoding8Bit);
    EXPECT_EQ(back.Encoding(), kStrEncoding8Bit);
    EXPECT_EQ(back.ByteLength(), 4);
}

TEST(Str, InvalidUtf16IsReplacedOnConversion) {
    // A lone surrogate cannot become UTF-8 or Latin-1: it is replaced, never overread.
    const char16_t lone[] = {u'a', 0xD800, 0};
    // The zero ends the text after two units, so 0xD800 is a high surrogate with no partner. UTF-8
    // output gets U+FFFD, written EF BF BD; Latin-1 has no such character, so the eight-bit copy
    // gets '?'.
    CStr s(lone);
    EXPECT_EQ(s.Len(), 2);
    EXPECT_EQ(s.ToUTF8(), "a\xEF\xBF\xBD");
    char bytes[4];
    EXPECT_EQ(s.Get(bytes, sizeof bytes, kStrEncoding8Bit), 2);
    EXPECT_STREQ(bytes, "a?");
    // An odd byte count cannot be UTF-16: the last byte is dropped.
    CStr odd;
    odd.Set("abc", 3, kStrEncodingUTF16);
    EXPECT_EQ(odd.ByteLength(), 2);
}

// ---- flattened form ----

namespace {

// Flattens s into a buffer of exactly the size FlattenSize reports, and checks that the count
// returned by Flatten and the cursor's final offset both agree with it. A mismatch among the three
// shows up in each test that uses this helper.
std::vector<uint8_t> FlattenToBytes(const CStr& s, uint16_t flags) {
    std::vector<uint8_t> out(static_cast<size_t>(s.FlattenSize(flags)));
    THandle h(out.data());
    EXPECT_EQ(s.Flatten(&h, static_cast<int32_t>(out.size()), flags),
              static_cast<int32_t>(out.size()));
    EXPECT_EQ(h.offset, static_cast<int32_t>(out.size()));
    return out;
}

} // namespace

TEST(Str, FlattenedForm) {
    // The packed length counts the encoding word and the text but not itself. "hello" therefore
    // takes 1 + 2 + 5 = 8 bytes with a length of 7, and an empty string still writes the word,
    // hence length 2.
    const std::vector<uint8_t> empty = FlattenToBytes(CStr(), 0);
    EXPECT_EQ(empty, (std::vector<uint8_t>{2, 0, 0})) << "packed length 2, encoding word 0";
    // The string starts with text in it so that reading an empty form has something to clear.
    CStr back("x");
    {
        std::vector<uint8_t> data = empty;
        THandle h(data.data());
        back.Unflatten(&h, 3, 0, 0);
        EXPECT_TRUE(back.IsEmpty());
        EXPECT_EQ(h.offset, 3);
    }
    struct Case {
        CStr text;
        uint16_t flags;
    };
    const std::string longText(200, 'q');
    const Case cases[] = {
        {CStr("hello"), 0},
        {CStr(u"\u4E2D\u6587"), 0},
        {CStr(longText.c_str()), 0},
        {CStr("short"), kFlattenShortLength},
        {CStr("noenc"), kFlattenNoEncoding},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = FlattenToBytes(c.text, c.flags);
        CStr read;
        THandle h(data.data());
        // With kFlattenNoEncoding the bytes carry no encoding word, so the reader must be told the
        // encoding. In the other cases 0 is passed and the word in the data decides.
        read.Unflatten(&h, static_cast<int32_t>(data.size()),
                       (c.flags & kFlattenNoEncoding) ? c.text.Encoding() : 0, c.flags);
        EXPECT_TRUE(read.Equal(c.text, 0)) << c.text.ToUTF8();
        EXPECT_EQ(read.Encoding(), c.text.Encoding());
        EXPECT_EQ(h.offset, static_cast<int32_t>(data.size()));
        // CompareFlattened is called without flags here, so only the default form is compared with
        // it. The expected 1 means equal, as it does for Compare.
        if (c.flags == 0) {
            EXPECT_EQ(
                c.text.CompareFlattened(THandle(data.data()), static_cast<int32_t>(data.size())),
                1);
        }
    }
    // 200 bytes + 2: a two-byte packed length.
    EXPECT_EQ(CStr(longText.c_str()).FlattenSize(0), 204);
    // kFlattenShortLength takes a two-byte length even for a small value: 2 + 2 + 5 = 9 bytes,
    // where the default form needs 8. The top bit of the first byte, 0x80, marks the two-byte
    // length.
    EXPECT_EQ(CStr("short").FlattenSize(kFlattenShortLength), 9);
    EXPECT_EQ(FlattenToBytes(CStr("short"), kFlattenShortLength)[0], 0x80);
    // Room for less than all writes only what fits.
    std::vector<uint8_t> small(4);
    THandle h(small.data());
    // The whole form needs 8 bytes. With room for 4, the length, the encoding word and one letter
    // are written, and the count says so.
    EXPECT_EQ(CStr("hello").Flatten(&h, 4, 0), 4);
}

TEST(Str, OlderFlattenedFormIsRead) {
    // Words 0 and 5, then 5 bytes in the eight-bit encoding.
    uint8_t old[9] = {0, 0, 5, 0, 'h', 'e', 'l', 'l', 'o'};
    CStr s;
    THandle h(old);
    // A first word of 0 points to the older form, where the next word is the byte count and no
    // encoding is stored. The reader therefore supplies the eight-bit encoding, and the cursor
    // ends at 4 + 5 = 9.
    s.Unflatten(&h, sizeof old, 0, 0);
    EXPECT_EQ(U8(s), "hello");
    EXPECT_EQ(s.Encoding(), kStrEncoding8Bit);
    EXPECT_EQ(h.offset, 9);
    // The comparison understands the older form as well. It gets a fresh cursor because h already
    // stands at the end of the data.
    EXPECT_TRUE(s.EqualFlattened(THandle(old), sizeof old, 0));
    // Words 0 and 501 are no older form: the current form is read (packed length 0).
    uint8_t current[4] = {0, 0, 0xF5, 0x01};
    THandle h2(current);
    // The second word is 0x01F5 = 501, above the limit of 500 for the older form. The first byte
    // is then a packed length of 0, so one byte is consumed and the three after it stay unread.
    s.Unflatten(&h2, sizeof current, 0, 0);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(h2.offset, 1);
}

// The form of "hello world" is 1 + 2 + 11 = 14 bytes, so the loop cuts it at 1 to 13. Each cut
// must fail and leave the string as it was, which means the length has to be checked before the
// old text is replaced.
TEST(Str, TruncatedFlattenedStringIsAnError) {
    const std::vector<uint8_t> good = FlattenToBytes(CStr("hello world"), 0);
    for (size_t cut = 1; cut < good.size(); ++cut) {
        // Each prefix gets a vector of its own, so a read past the cut leaves the vector's data
        // and does not land on the remaining good bytes.
        std::vector<uint8_t> data(good.begin(), good.begin() + static_cast<long>(cut));
        CStr s("unchanged");
        THandle h(data.data());
        EXPECT_EQ(StatusOf([&] { s.Unflatten(&h, static_cast<int32_t>(cut), 0, 0); }),
                  kStatusPastEnd)
            << cut;
        EXPECT_EQ(U8(s), "unchanged");
    }
    // The older form with a count beyond the data.
    uint8_t old[6] = {0, 0, 200, 0, 'a', 'b'};
    THandle h(old);
    CStr s;
    EXPECT_EQ(StatusOf([&] { s.Unflatten(&h, sizeof old, 0, 0); }), kStatusPastEnd);
    // A UTF-16 text of an odd byte count.
    uint8_t odd[6] = {5, 0, 0x80, 'a', 'b', 'c'};
    // The length 5 covers the encoding word and three text bytes, and all of them are present, so
    // this is bad data and not a short read. Set drops an odd last byte of UTF-16, but flattened
    // data with one is refused.
    THandle h2(odd);
    EXPECT_EQ(StatusOf([&] { s.Unflatten(&h2, sizeof odd, 0, 0); }), kStatusBadStringData);
    // A four-byte packed length that claims more than there is.
    uint8_t huge[6] = {0xC0, 0x10, 0, 0, 0, 0};
    THandle h3(huge);
    EXPECT_EQ(StatusOf([&] { s.Unflatten(&h3, sizeof huge, 0, 0); }), kStatusPastEnd);
    // CompareFlattened applies the same length check as Unflatten and throws too, although it only
    // reads.
    EXPECT_EQ(StatusOf([&] { CStr("a").CompareFlattened(THandle(huge), sizeof huge); }),
              kStatusPastEnd);
}

TEST(Str, CloneCopiesTextEncodingAndSecondWord) {
    CStr s(u"\u4E2D");
    s.SetSecondWord(7);
    // TSafeObjPtr takes over the reference that SimpleClone returns, so the test has no Release of
    // its own for the clone.
    TSafeObjPtr clone(s.SimpleClone(nullptr, 0, 0));
    auto* c = static_cast<CStr*>(clone.Get());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Equal(s, 0));
    EXPECT_EQ(c->SecondWord(), 7);
    CStr t;
    t = s;
    EXPECT_EQ(t.SecondWord(), 7);
    t.Set("x", 1, 0);
    EXPECT_EQ(t.SecondWord(), 0) << "setters from plain text clear the second word";
}

TEST(Str, ValueManagerConvertsAndCompares) {
    CStr* text = new CStr("2.5");
    TValue v(text, kCStrClassTag);
    // The value holds its own reference, so the test drops the one from new at once. The same
    // pattern follows for each string put into a TValue.
    text->Release();
    EXPECT_EQ(v.GetInt32(), 3) << "2.5 read as fixed point, rounded to an integer";
    // Fixed point keeps 16 bits of fraction: 2.5 * 65536 = 163840 = 0x28000.
    EXPECT_EQ(v.GetFixed(), 0x28000);
    CStr* letters = new CStr("abc");
    TValue w(letters, kCStrClassTag);
    letters->Release();
    EXPECT_EQ(w.GetFixed(), 0) << "text that is no number gives 0";

    TValue number(kTypeInt32, uintptr_t{42});
    // AcquireStr hands the caller a reference to release, also when the value is a number that had
    // to be converted. An empty value gives an empty string and not a null pointer.
    CStr* decimal = number.AcquireStr();
    ASSERT_NE(decimal, nullptr);
    EXPECT_EQ(decimal->ToUTF8(), "42");
    decimal->Release();
    TValue empty;
    CStr* none = empty.AcquireStr();
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->IsEmpty());
    none->Release();

    CStr* upper = new CStr(u"ABC");
    TValue u(upper, kCStrClassTag);
    upper->Release();
    EXPECT_TRUE(u.Equal(w, 1)) << "equality with the script manager's options";
    EXPECT_FALSE(u.Equal(w, 0));
    // Letters order after digits, so "abc" against "2.5" sets the bit 4 for greater.
    EXPECT_EQ(w.Compare(v) & 4, 4);
}

TEST(Str, StreamFormAndValueFlattening) {
    // Through a stream that writes high byte first: the encoding word and the units follow it.
    uint8_t buffer[64] = {};
    TPtrStream out(buffer, sizeof buffer, true);
    out.SetSex(true);
    CStr wide(u"\u4E2Dx");
    // One byte of packed length, two of encoding word and two units of two bytes make 7.
    EXPECT_EQ(wide.Flatten(&out, 0), 7);
    EXPECT_EQ(buffer[0], 6);
    // The encoding word 0x8000 is written high byte first as 80 00, and the unit 0x4E2D as 4E 2D.
    // A memory block holds the same word as 00 80.
    EXPECT_EQ(buffer[1], 0x80);
    EXPECT_EQ(buffer[2], 0x00);
    EXPECT_EQ(buffer[3], 0x4E);
    EXPECT_EQ(buffer[4], 0x2D);
    TPtrStream in(static_cast<const void*>(buffer), 7);
    // The stream form does not record its byte order, so the reader has to be set to the one used
    // for writing.
    in.SetSex(true);
    CStr back;
    // The size argument is 0 because a stream knows its own end, unlike a bare memory cursor,
    // which has to be given the number of bytes.
    back.Unflatten(&in, 0, 0, 0);
    EXPECT_TRUE(back.Equal(wide, 0));
    EXPECT_EQ(in.GetPos(), 7);
    // A truncated stream is an error, not an overread.
    TPtrStream cut(static_cast<const void*>(buffer), 5);
    cut.SetSex(true);
    // Five bytes hold the length 6 and only four of the six bytes it promises.
    EXPECT_EQ(StatusOf([&] { back.Unflatten(&cut, 0, 0, 0); }), kStatusPastEnd);
    // The older form through a stream.
    const uint8_t old[7] = {0, 0, 3, 0, 'a', 'b', 'c'};
    TPtrStream oldIn(static_cast<const void*>(old), sizeof old);
    back.Unflatten(&oldIn, 0, 0, 0);
    EXPECT_EQ(back.ToUTF8(), "abc");

    // A string value flattens into a memory block and reads back.
    CStr* text = new CStr("caf\xE9");
    TValue v(text, kCStrClassTag);
    text->Release();
    uint8_t block[64] = {};
    THandle h(block);
    const int32_t written = v.Flatten(&h, sizeof block);
    ASSERT_GT(written, 0);
    TValue read;
    THandle r(block);
    read.Unflatten(&r, 0, written, 0);
    CStr* s = read.AcquireStr();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ToUTF8(), "caf\xC3\xA9");
    EXPECT_EQ(s->Encoding(), kStrEncoding8Bit);
    s->Release();
}

// Tests of strings as values and objects of registered classes: the class registry is built.
class StrKernel : public KernelTest {};

// The older form of a string value: the type id, a zero byte, then the string's own flattened
// form (packed length, encoding word, text).
TEST_F(StrKernel, ValueWithAZeroByteReadsTheStringsOwnForm) {
    // The first four bytes are the type id, followed by the zero byte that announces the string's
    // own form. Then come the length 7 = 2 + 5, the encoding word 0x0200 with its low byte first,
    // and the five letters.
    const std::vector<uint8_t> form = {0x42, 0x80, 0x0C, 0x00, 0x00, 0x07, 0x00,
                                       0x02, 'h',  'e',  'l',  'l',  'o'};
    std::vector<uint8_t> data = form;
    data.push_back(0xAB); // what follows the value stays unread
    TPtrStream in(static_cast<const void*>(data.data()), static_cast<int32_t>(data.size()));
    TValue v;
    in >> v;
    EXPECT_EQ(v.Type(), kTypeCStr);
    CStr* s = v.AcquireStr();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ToUTF8(), "hello");
    EXPECT_EQ(s->Encoding(), kStrEncoding8Bit);
    s->Release();
    EXPECT_EQ(in.GetPos(), static_cast<int32_t>(form.size()));
    // Through a memory block too, in UTF-16.
    const uint8_t wide[] = {0x42, 0x80, 0x0C, 0x00, 0x00, 0x06, 0x00, 0x80, 0x3D, 0xD8, 0x00, 0xDE};
    // The length 6 covers the encoding word and two units, 0xD83D and 0xDE00, which are the
    // surrogate pair of U+1F600. The reader must keep both units in order.
    TValue w;
    THandle h(const_cast<uint8_t*>(wide));
    w.Unflatten(&h, 0, sizeof wide, 0);
    EXPECT_EQ(h.offset, static_cast<int32_t>(sizeof wide));
    CStr* ws = w.AcquireStr();
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(ws->ToUTF16(), u"\U0001F600");
    ws->Release();
    // Cut anywhere after the type id, the form is an error of the stream; nothing is kept.
    for (size_t cut = 4; cut < form.size(); ++cut) {
        std::vector<uint8_t> part(form.begin(), form.begin() + static_cast<long>(cut));
        TPtrStream partIn(static_cast<const void*>(part.data()), static_cast<int32_t>(cut));
        TValue back;
        // Read as part of a value from a stream, a short string gives the stream's own code,
        // kStatusStreamPastEnd, where CStr::Unflatten called directly gives kStatusPastEnd.
        EXPECT_EQ(StatusOf([&] { partIn >> back; }), kStatusStreamPastEnd) << cut;
        EXPECT_TRUE(back.IsEmpty()) << cut;
    }
}

TEST(Str, SniffTextStreamRecognisesTheEncodingAndByteOrder) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int16_t hint;
        uint16_t encoding;
        bool highByteFirst;
        char16_t first; // the first character read after a byte-order mark
    };
    // The cases without a mark differ in what the bytes allow. Zeros at even offsets mean high
    // byte first, zeros at odd offsets low byte first. In the eight-bit case 0xEF is followed by a
    // plain 'v', which UTF-8 does not permit. Pure ASCII fits both UTF-8 and eight-bit text, so
    // there the hint counts.
    const std::vector<Case> cases = {
        {"UTF-8 with a mark",
         {0xEF, 0xBB, 0xBF, 'c', 'a', 'f', 0xC3, 0xA9, '!'},
         0,
         kEncodingUTF8,
         false,
         'c'},
        {"UTF-8 without a mark",
         {'c', 'a', 'f', 0xC3, 0xA9, ' ', 'o', 'k'},
         0,
         kEncodingUTF8,
         false,
         'c'},
        {"UTF-16 low byte first with a mark",
         {0xFF, 0xFE, 'h', 0, 'i', 0, '!', 0},
         0,
         kEncodingUnicode,
         false,
         'h'},
        {"UTF-16 high byte first with a mark",
         {0xFE, 0xFF, 0, 'h', 0, 'i', 0, '!'},
         0,
         kEncodingUnicode,
         true,
         'h'},
        {"UTF-16 high byte first without a mark",
         {0, 'h', 0, 'e', 0, 'l', 0, 'l', 0, 'o'},
         0,
         kEncodingUnicode,
         true,
         'h'},
        {"UTF-16 low byte first without a mark",
         {'h', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0},
         0,
         kEncodingUnicode,
         false,
         'h'},
        {"eight-bit text",
         {'n', 'a', 0xEF, 'v', 'e', ' ', 'c', 'a', 'f', 0xE9},
         0,
         kEncodingWinLatin1,
         false,
         'n'},
        {"ASCII: the hint decides the tie",
         {'p', 'l', 'a', 'i', 'n', ' ', 't', 'x', 't'},
         kEncodingUTF8,
         kEncodingUTF8,
         false,
         'p'},
        {"too short to tell", {'a', 'b'}, 0, gSystemEncoding, false, 'a'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPtrStream in(static_cast<const void*>(c.bytes.data()),
                      static_cast<int32_t>(c.bytes.size()));
        // Sniffing has to look from the start of the data, not from the current position: from
        // offset 1 the marks would be broken and UTF-16 would seem to have the other byte order.
        // Position 1 also shows that the old position is restored.
        in.SetPos(1);
        in.SniffTextStream(c.hint, 7);
        EXPECT_EQ(in.Encoding(), c.encoding);
        EXPECT_EQ(in.Swapped(), c.highByteFirst);
        EXPECT_EQ(in.TextType(), kTextTypeSniffed);
        EXPECT_EQ(in.TextParam(), 7);
        EXPECT_EQ(in.GetPos(), 1); // the position is kept
        in.SetPos(0);
        char16_t first = in.ReadUnicode();
        // Sniffing does not remove the mark, so it is read as the first character, U+FEFF. Getting
        // that value, and not U+FFFE, also confirms the detected byte order.
        if (first == 0xFEFF) first = in.ReadUnicode();
        EXPECT_EQ(first, c.first);
    }
    // A stream whose encoding is set keeps it; only the parameter changes.
    const uint8_t text[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    TPtrStream set(static_cast<const void*>(text), sizeof text);
    set.SetEncoding(kEncodingUTF8);
    set.SniffTextStream(0, 3);
    EXPECT_EQ(set.Encoding(), kEncodingUTF8);
    // The type stays 0 and not kTextTypeSniffed, because an encoding that is already set ends the
    // matter before the bytes are examined.
    EXPECT_EQ(set.TextType(), 0u);
    EXPECT_EQ(set.TextParam(), 3);
}

TEST(Str, CharacterRecordsThroughStreams) {
    for (const bool highByteFirst : {false, true}) {
        uint8_t buffer[12] = {};
        TPtrStream out(buffer, sizeof buffer, true);
        out.SetSex(highByteFirst);
        TChar a{'A', kEncodingWinLatin1};
        // Three records cover an ordinary character, a code of 0 that has an encoding, and a code
        // without one. The last two come back with a different encoding than they were given.
        out << a << TChar{0, kEncodingWinLatin1} << TChar{'z', 0};
        const std::vector<uint8_t> first(buffer, buffer + 4);
        // A record travels as one 32-bit number with the encoding in the upper half and the code
        // in the lower: 0x0200 and 'A' make 0x02000041. Its four bytes are therefore reversed as a
        // whole between the two orders, not within each word.
        EXPECT_EQ(first, highByteFirst ? (std::vector<uint8_t>{0x02, 0x00, 0x00, 'A'})
                                       : (std::vector<uint8_t>{'A', 0x00, 0x00, 0x02}));
        TPtrStream in(static_cast<const void*>(buffer), sizeof buffer);
        in.SetSex(highByteFirst);
        TChar back{}, zero{}, plain{};
        in >> back >> zero >> plain;
        EXPECT_EQ(back.code, 'A');
        EXPECT_EQ(back.encoding, kEncodingWinLatin1);
        EXPECT_EQ(zero.code, 0);
        EXPECT_EQ(zero.encoding, kEncodingNone); // a character 0 has no encoding
        EXPECT_EQ(plain.code, 'z');
        EXPECT_EQ(plain.encoding, kEncodingWinLatin1); // none given: eight-bit
        EXPECT_EQ(in.GetPos(), 12);
    }
}

TEST(Str, DisplayEncodingAndComposition) {
    EXPECT_EQ(CStr("abc").DisplayEncoding(false), kStrEncoding8Bit);
    EXPECT_EQ(Utf16(u"abc").DisplayEncoding(false), kStrEncodingUTF16);
    // Exact: the default encoding when it holds the text, else the string's own.
    EXPECT_EQ(Utf16(u"abc").DisplayEncoding(true), static_cast<int16_t>(gDefaultEncoding));
    EXPECT_EQ(Utf16(u"\u4E2D").DisplayEncoding(true), kStrEncodingUTF16);
    // An empty string has no encoding of its own, so the default one is answered.
    EXPECT_EQ(CStr().DisplayEncoding(false), static_cast<int16_t>(gDefaultEncoding));

    CStr decomposed(u"e\u0301t\u00E9 A\u030A");
    // Seven units become five: 'e' with U+0301 turns into U+00E9, and 'A' with U+030A into U+00C5.
    // The letter that was already composed stays as it is.
    decomposed.ComposeUnicodes();
    EXPECT_EQ(decomposed.ToUTF16(), u"\u00E9t\u00E9 \u00C5");
    EXPECT_EQ(decomposed.Len(), 5);
    // Nothing to compose: an eight-bit text keeps its encoding.
    CStr plain("caf\xE9");
    plain.ComposeUnicodes();
    EXPECT_EQ(plain.Encoding(), kStrEncoding8Bit);
    EXPECT_EQ(U8(plain), "caf\xC3\xA9");
}

TEST_F(StrKernel, StringsOfferThemselvesAsTextTransfers) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "UTF-16" : "eight-bit");
        CStr* text = wide ? new CStr(u"h\u00E9llo") : new CStr("h\xE9llo");
        TValue value(text, kCStrClassTag);
        // The pointer text stays usable below because value still holds a reference to the string.
        text->Release();
        TValue* converted = value.Convert(kCTransferClassTag);
        ASSERT_NE(converted, nullptr);
        CObject* object = converted->ObjectPayload();
        ASSERT_NE(object, nullptr);
        // The class is checked before the static_cast, which performs no check itself.
        ASSERT_TRUE(object->IsA(kCStrTransferClassTag));
        auto* transfer = static_cast<CTransfer*>(object);
        // The transfer refers to the very same string object and not to a copy.
        EXPECT_EQ(transfer->Source(), text);

        TXferRequest size;
        size.kind = kXferSize;
        size.type = kTransferText2; // answered as text
        EXPECT_EQ(transfer->Request(&size), 0);
        EXPECT_EQ(size.type, kKindText);
        EXPECT_EQ(size.size, text->ByteLength());
        uint8_t bytes[4] = {};
        TXferRequest copy;
        copy.kind = kXferCopy;
        copy.type = kKindText;
        copy.destination = THandle(bytes);
        copy.room = 3; // at most the room
        EXPECT_EQ(transfer->Request(&copy), 0);
        // The request's size field comes back as the number of bytes copied. In the UTF-16 pass 3
        // bytes are one and a half units, so the copy is cut by bytes and not rounded to whole
        // characters.
        EXPECT_EQ(copy.size, 3);
        EXPECT_EQ(copy.encoding, text->Encoding());
        EXPECT_EQ(std::memcmp(bytes, text->Bytes(), 3), 0);
        TXferRequest stream;
        stream.kind = kXferStream;
        stream.type = kKindText;
        EXPECT_EQ(transfer->Request(&stream), 0);
        ASSERT_NE(stream.object, nullptr);
        auto* s = static_cast<TStream*>(stream.object);
        EXPECT_EQ(s->EoF(), text->ByteLength());
        EXPECT_EQ(s->TextType(), kTextTypeSniffed);
        // The stream is returned with its text type and encoding already set from the string, so a
        // reader need not sniff it. The reference in the request belongs to the caller, hence the
        // Release below.
        EXPECT_EQ(s->Encoding(), static_cast<uint16_t>(text->Encoding()));
        s->Release();
        TXferRequest other;
        other.kind = kXferSize;
        other.type = 0x12345;
        // A type that is not offered is reported through the return value and not by an exception.
        EXPECT_EQ(transfer->Request(&other), kStatusTypeNotOffered);

        // Back from the transfer: the same text in its encoding.
        TValue* back = converted->Convert(kTypeCStr);
        CStr* again = back->AcquireStr();
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(again->Equal(*text, 0));
        EXPECT_EQ(again->Encoding(), text->Encoding());
        again->Release();
        back->Release();
        converted->Release();
    }
    // Matching the requested types: the first text tag answers text; all are collected.
    CStr* text = new CStr("x");
    auto* transfer = new CStrTransfer(text);
    text->Release();
    TValueList types;
    for (uint32_t tag : {0x12345u, kTransferText2, kKindText}) {
        TValue element(kTypeTag, uintptr_t{tag});
        types.AddElement(&element, true);
    }
    // The answer is kKindText although the first tag that matches in the list is kTransferText2:
    // both text tags are answered as plain text.
    EXPECT_EQ(transfer->MatchType(types, nullptr), kKindText);
    TXferMatchTypeOptions options;
    options.flags = kMatchCollectAll;
    EXPECT_EQ(transfer->MatchType(types, &options), kKindText);
    EXPECT_EQ(options.flags, kMatchCollectAll | kMatchCollected); // not all were text
    // Two of the three tags are text, so two are collected. Each keeps the tag as it was asked
    // for, and its index counts from 1 in the list, which makes kTransferText2 number 2.
    ASSERT_EQ(options.types.size(), 2u);
    EXPECT_EQ(options.types[0].type, kTransferText2);
    EXPECT_EQ(options.types[0].index, 2);
    transfer->Release();
}

// Copying the string's bytes: at most the room given, with the encoding; a request without a
// block to copy into (an empty cursor, or one over a null pointer) copies nothing and reports
// nothing copied.
TEST(Str, TransferCopiesAtMostTheRoomAndNothingWithoutABlock) {
    CStr* text = new CStr("hello");
    auto* transfer = new CStrTransfer(text);
    text->Release();
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    struct TCase {
        const char* name;
        THandle destination;
        int32_t room;
        int32_t copied;
    };
    const TCase cases[] = {
        {"room for part", THandle(buffer), 3, 3},
        {"more room than bytes", THandle(buffer), 8, 5},
        {"no room", THandle(buffer), 0, 0},
        {"no cursor", THandle(), 8, 0},
        {"a cursor over nothing", THandle(nullptr), 8, 0},
    };
    for (const TCase& c : cases) {
        // The cases share one buffer, so it is refilled with 'x' to let the check below see
        // exactly which bytes were written.
        std::memset(buffer, 'x', sizeof buffer);
        TXferRequest request;
        request.kind = kXferCopy;
        request.type = kKindText;
        request.destination = c.destination;
        request.room = c.room;
        // A size of -1 shows whether Request really stores a count of 0 or merely leaves the field
        // alone.
        request.size = -1;
        EXPECT_EQ(transfer->Request(&request), 0) << c.name;
        EXPECT_EQ(request.size, c.copied) << c.name;
        EXPECT_EQ(request.encoding, kStrEncoding8Bit) << c.name;
        // The expected buffer is the first copied letters of "hello" followed by untouched 'x'
        // bytes, so a terminator or a write past the room would be noticed.
        EXPECT_EQ(std::string(buffer, sizeof buffer),
                  std::string("hello", static_cast<size_t>(c.copied)) +
                      std::string(sizeof buffer - static_cast<size_t>(c.copied), 'x'))
            << c.name;
    }
    transfer->Release();
}

// The older form at its limit: a count of exactly 500 bytes is still the older form.
TEST(Str, OlderFormAtItsLimit) {
    std::vector<uint8_t> old = {0, 0, 0xF4, 0x01}; // words 0 and 500
    old.resize(4 + 500, 'x');
    CStr s;
    THandle h(old.data());
    s.Unflatten(&h, static_cast<int32_t>(old.size()), 0, 0);
    EXPECT_EQ(s.Len(), 500);
    EXPECT_EQ(s.Encoding(), kStrEncoding8Bit);
    EXPECT_EQ(h.offset, 504);
    // The stream reader must decide between the two forms in the same way as the memory reader,
    // and stop after the 4 + 500 bytes.
    TPtrStream in(static_cast<const void*>(old.data()), static_cast<int32_t>(old.size()));
    CStr t;
    t.Unflatten(&in, 0, 0, 0);
    EXPECT_EQ(t.Len(), 500);
    EXPECT_EQ(in.GetPos(), 504);
}

// A storage item whose size cannot change and whose data cannot be locked.
class XFixedItem final : public Sorvex::IItemRecord {
public:
    // A null answer for each interface leaves a caller with nothing through which to resize the
    // item or reach its data.
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    // The count only goes down and nothing is deleted at zero, since the object does not come from
    // new.
    int32_t Release() override { return --refs; } // lives on the test's stack
    CItemContainer* ItemContainer() override { return nullptr; }
    int32_t refs = 1;
};

class StrItem : public KernelTest {};

TEST_F(StrItem, SetAndGetThroughAStorageItem) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // The value 0x8000 does not fit in a positive int16_t, so the table casts it, and the
        // results are cast to uint16_t before they are compared.
        int16_t encoding;      // given to Set
        uint16_t wantEncoding; // the string's encoding afterwards
        std::u16string text;
    };
    const uint16_t sys = gSystemEncoding;
    const std::vector<Case> cases = {
        {"latin-1", {'a', 'b', 0xE9}, 0x200, 0x200, u"ab\u00E9"},
        {"encoding 0 is the system's", {'x', 'y'}, 0, sys, u"xy"},
        {"UTF-16", {'h', 0, 'i', 0}, static_cast<int16_t>(0x8000), 0x8000, u"hi"},
        {"UTF-16 drops an odd last byte",
         {'h', 0, 'i'},
         static_cast<int16_t>(0x8000),
         0x8000,
         u"h"},
        {"an empty item empties", {}, 0x200, 0, u""},
        {"longer than the inline buffer", std::vector<uint8_t>(40, 'q'), 0x200, 0x200,
         std::u16string(40, u'q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RItem item;
        item.New(static_cast<int32_t>(c.bytes.size()), 0);
        THandle h;
        item.Lock(&h, true);
        // The data pointer of an empty vector may be null, and memcpy must not be given a null
        // pointer even for 0 bytes.
        if (!c.bytes.empty()) std::memcpy(h.Lock(), c.bytes.data(), c.bytes.size());
        item.Unlock(&h, true);
        // The string starts with text and a second word so that Set has to replace both, also when
        // the item is empty.
        CStr s("old text");
        s.SetSecondWord(7);
        s.Set(item, c.encoding);
        EXPECT_EQ(s.ToUTF16(), c.text);
        EXPECT_EQ(static_cast<uint16_t>(s.Encoding()), c.wantEncoding);
        EXPECT_EQ(s.SecondWord(), 0) << "setting from plain bytes clears the second word";

        // Writing back sizes the item to the stored bytes and reports the stored encoding.
        RItem back;
        // The item starts at 3 bytes, which matches none of the results. Get must therefore resize
        // it, up to 40 bytes in the longest case and down to 0 in the empty one.
        back.New(3, 0);
        // The starting value 1 is none of the expected encodings, so the check fails if Get leaves
        // it unset. An empty string reports 0.
        int16_t encoding = 1;
        s.Get(&back, &encoding);
        EXPECT_EQ(static_cast<uint16_t>(encoding), c.wantEncoding);
        ASSERT_EQ(back.Size(), s.ByteLength());
        CStr again;
        again.Set(back, encoding);
        EXPECT_EQ(again.ToUTF16(), c.text);
    }
}

TEST_F(StrItem, StorageItemFailures) {
    CStr s("text");
    RItem none;
    s.Set(none, 0x200);
    EXPECT_TRUE(s.IsEmpty()) << "an empty handle empties the string";
    // The text is put back so that the failing Get calls below have bytes to write.
    s = "text";
    int16_t encoding = 0;
    // An empty handle and a null pointer give the same error code. The literal is too large for
    // int32_t, hence the cast to the negative value that StatusOf returns.
    EXPECT_EQ(StatusOf([&] { s.Get(&none, &encoding); }), static_cast<int32_t>(0x80041018));
    EXPECT_EQ(StatusOf([&] { s.Get(static_cast<RItem*>(nullptr), &encoding); }),
              static_cast<int32_t>(0x80041018));
    // An item kind that cannot be resized refuses the bytes instead of being overrun.
    XFixedItem fixed;
    // Declared after fixed, held is destroyed first, while the item it refers to still exists.
    RItem held(&fixed);
    // Only some failure is required here, not a particular code. Reading the same item just below
    // does not throw and gives an empty string instead.
    EXPECT_NE(StatusOf([&] { s.Get(&held, &encoding); }), 0);
    s.Set(held, 0x200);
    EXPECT_TRUE(s.IsEmpty()) << "an item without data reads as empty";
}
