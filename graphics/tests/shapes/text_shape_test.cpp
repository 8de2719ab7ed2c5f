// Text shapes: the characters in the shape's record, their conversion to UTF-16, measuring
// with the shape's style and case transformation through the Unicode service.
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/kernel/script_services.h"
#include "core/strings/str.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/status_of.h"
#include "graphics/tests/values/fixed_pitch_style.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr Fixed kWidth = 0x50000; // every character 5 points

// Gives "?" for a shape with no record or text that is not UTF-16, so a conversion that did not
// happen shows as a mismatch. The record's length counts bytes, hence the halving: u"abc" has
// length 6 and gives 3 units.
std::u16string Units(const RShape& shape) {
    const TTextRecord* r = shape.GetText();
    if (!r || r->encoding != kEncodingUnicode) return u"?";
    return std::u16string(reinterpret_cast<const char16_t*>(r->characters), r->length / 2);
}

TEST(TextShapeTest, SettingTextOfTheSameLengthKeepsTheRecordAndItsAnchor) {
    const TPoint anchor{0x10000, 0x20000};
    RShape s(0, 3, "abc", &anchor, kShapeCopy);
    ASSERT_EQ(s.Type(), kShapeText);
    const TTextRecord* first = s.GetText();
    s.SetText(0, 3, "xyz", nullptr, kShapeCopy);
    // The same address shows that the bytes were replaced in place. Compare before the next call,
    // whose other length replaces the record.
    EXPECT_EQ(s.GetText(), first);
    EXPECT_EQ(s.GetText()->anchor.x, 0x10000);
    EXPECT_EQ(s.GetText()->anchor.y, 0x20000);
    EXPECT_EQ(std::memcmp(s.GetText()->characters, "xyz", 3), 0);
    EXPECT_EQ(s.GetText()->changed, -1);
    // Another length: a new record, the previous anchor kept.
    s.SetText(0, 5, "hello", nullptr, kShapeCopy);
    EXPECT_EQ(s.GetText()->length, 5);
    EXPECT_EQ(s.GetText()->anchor.y, 0x20000);
    // Take-over frees the caller's block.
    auto* block = static_cast<char*>(SiMalloc(2));
    // The shape becomes the owner of this block, so the test must not free it.
    std::memcpy(block, "ok", 2);
    s.SetText(0, 2, block, nullptr, kShapeTakeOver);
    EXPECT_EQ(std::memcmp(s.GetText()->characters, "ok", 2), 0);
}

TEST(TextShapeTest, BadLengthsAreRefused) {
    RShape s;
    EXPECT_EQ(StatusOf([&] { s.SetText(0, -1, "a", nullptr, kShapeCopy); }), kStatusBadParameter);
    // The literal has only two bytes, so the length has to be refused before the characters are
    // read.
    EXPECT_EQ(StatusOf([&] { s.SetText(0, kMaxTextShapeBytes + 1, "a", nullptr, kShapeCopy); }),
              kStatusBadParameter);
    EXPECT_EQ(StatusOf([&] { s.SetText(0, 4, nullptr, nullptr, kShapeCopy); }),
              kStatusBadParameter);
    // The cast picks the string overload, where null is no error but gives an empty text.
    s.SetText(static_cast<const CStr*>(nullptr), nullptr);
    EXPECT_EQ(s.GetText()->length, 0);
    EXPECT_EQ(s.GetText()->encoding, kTextEncodingDefault);
}

TEST(TextShapeTest, EightBitTextOfEncodingZeroConvertsByteForByte) {
    RShape s(0, 3, "abc", nullptr, kShapeCopy);
    s.ConvertToUnicode();
    EXPECT_EQ(Units(s), u"abc");
    const CStr wide(u"\u00e9t\u00e9");
    RShape u(&wide, nullptr);
    EXPECT_EQ(Units(u), u"\u00e9t\u00e9") << "a UTF-16 string stays UTF-16";
}

TEST(TextShapeTest, MeasuringCountsAtMostTheCharactersThereAre) {
    const CStr text(u"abc");
    RShape s(&text, nullptr);
    RStyle style = TFixedPitch::Style(kWidth);
    s.SetStyle(style.Record());
    EXPECT_EQ(s.MeasureText(5, nullptr), 3 * kWidth);
    EXPECT_EQ(s.MeasureText(2, nullptr), 2 * kWidth);
    EXPECT_EQ(s.MeasureText(0, nullptr), 3 * kWidth) << "all of it";
    Fixed w = 7;
    // With a width pointer the same count of 0 no longer means the whole text. Starting w at 7
    // shows that the call wrote the 0.
    EXPECT_EQ(s.MeasureText(0, &w), 0);
    EXPECT_EQ(w, 0);
    RShape notText(kShapeRect);
    EXPECT_EQ(notText.MeasureText(3, nullptr), 0);
}

TEST(TextShapeTest, CaseTransformsTextsAndEveryTextOfAPictureList) {
    const CStr mixed(u"hello World");
    RShape a(&mixed, nullptr), b(0, 3, "ABC", nullptr, kShapeCopy);
    struct TCase {
        uint32_t code;
        std::u16string expected;
    };
    // The cases run in order on one shape, each starting from the text the last one left. The
    // final code therefore expects the third result unchanged.
    for (const TCase& c : {TCase{0x616C6370, u"HELLO WORLD"}, TCase{0x6C6F7763, u"hello world"},
                           TCase{0x49636173, u"Hello World"}, TCase{0x2D2D2D2D, u"Hello World"}}) {
        a.TransformCase(c.code);
        EXPECT_EQ(Units(a), c.expected) << std::hex << c.code;
    }
    // The picture is built on the records of a and b, so its transformation is read back through
    // them. Units would give "?" for b had its 8-bit "ABC" not become UTF-16 on the way.
    TShapeData* parts[2] = {a.Record(), b.Record()};
    RShape picture(2, parts, nullptr, nullptr, nullptr, 0);
    picture.TransformCase(0x6C6F7763);
    EXPECT_EQ(Units(a), u"hello world");
    EXPECT_EQ(Units(b), u"abc");
    RShape rect(kShapeRect);
    rect.TransformCase(0x6C6F7763); // other kinds are left alone
    EXPECT_EQ(rect.Type(), kShapeRect);
}

} // namespace
