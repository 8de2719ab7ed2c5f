// Compiled pictures: the general format, plain digit pictures, the checked size of stored
// pictures, the byte-order conversion and the text of numbers.
#include "calc/format/complete_picture.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TFreePicture {
    void operator()(TCompletePicture* p) const { Free(p); }
};
using TPicturePtr = std::unique_ptr<TCompletePicture, TFreePicture>;

TPicturePtr Compile(const char16_t* text) {
    CStr str(text);
    return TPicturePtr(TCompletePicture::CompilePictFormat(&str, 1, nullptr));
}

std::u16string Text(const TCompletePicture* picture, double number) {
    CStr out(u"");
    TCompletePicture::ValueToText(picture, nullptr, number, &out);
    std::u16string text;
    for (int32_t k = 1; k <= out.Len(); ++k)
        text.push_back(out[k]);
    return text;
}

std::vector<uint8_t> Bytes(const TCompletePicture* picture) {
    const auto* p = reinterpret_cast<const uint8_t*>(picture);
    return std::vector<uint8_t>(p, p + picture->ByteSize());
}

TEST(CompletePicture, GeneralFormatLayout) {
    TPicturePtr general(TCompletePicture::CreateGeneralFormat());
    EXPECT_EQ(Bytes(general.get()), (std::vector<uint8_t>{1, 0x06, 0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_TRUE(TCompletePicture::IsGeneralFormat(general.get()));
    EXPECT_EQ(TCompletePicture::PictureFlags(general.get()),
              kPictSamePrecision | kPictHasNumberPart);
    // A missing, empty or placeholder-free text compiles to the same bytes.
    EXPECT_EQ(Bytes(TPicturePtr(TCompletePicture::CompilePictFormat(nullptr, 1, nullptr)).get()),
              Bytes(general.get()));
    EXPECT_EQ(Bytes(Compile(u"").get()), Bytes(general.get()));
    EXPECT_EQ(Bytes(Compile(u"abc").get()), Bytes(general.get()));
}

TEST(CompletePicture, DigitPictureLayout) {
    TPicturePtr p = Compile(u"#,##0.00");
    // integer places 4, decimals 2, shift 0, kind digits with grouping, codes # # 0 . 0 0
    EXPECT_EQ(Bytes(p.get()),
              (std::vector<uint8_t>{1, 0x06, 4, 2, 0, 0, 0x0B, 0, 7, 3, 3, 3, 2, 5, 2, 2}));
    EXPECT_FALSE(TCompletePicture::IsGeneralFormat(p.get()));
    // Two sections of different precision lose the same-precision flag; a literal from 192 up
    // is stored as a wide character, high byte first.
    TPicturePtr two = Compile(u"0.0;0\u00e9");
    EXPECT_EQ(Bytes(two.get()), (std::vector<uint8_t>{2, 0x04, 1, 1, 0, 0, 3, 0, 3,   2, 5,   2,
                                                      1, 0,    0, 0, 3, 0, 4, 2, 255, 0, 0xE9}));
}

TEST(CompletePicture, NumbersAsText) {
    struct Case {
        const char16_t* picture;
        double number;
        const char16_t* text;
    };
    const Case cases[] = {
        {u"", 1234.5, u"1234.5"},
        {u"", -0.25, u"-0.25"},
        {u"0.00", 3.14159, u"3.14"},
        {u"0.00", -2, u"-2.00"},
        {u"#,##0", 1234567, u"1,234,567"},
        {u"#.##", 0.5, u".5"},
        {u"0.0#", 1.5, u"1.5"},
        {u"0,", 12345, u"12"},
        {u"0 \"kg\"", 7, u"7 kg"},
        {u"0;(0)", -4, u"(4)"},
        {u"0;(0);\"none\"", 0, u"none"},
    };
    for (const Case& c : cases) {
        TPicturePtr p = Compile(c.picture);
        EXPECT_EQ(Text(p.get(), c.number), std::u16string(c.text))
            << "picture #" << (&c - cases) << " value " << c.number;
    }
}

TEST(CompletePicture, StoredSizeIsChecked) {
    TPicturePtr p = Compile(u"0.00");
    const std::vector<uint8_t> bytes = Bytes(p.get());
    const int32_t size = static_cast<int32_t>(bytes.size());
    EXPECT_EQ(TCompletePicture::CheckedByteSize(bytes.data(), size), size);
    for (int32_t cut = 0; cut < size; ++cut)
        EXPECT_EQ(TCompletePicture::CheckedByteSize(bytes.data(), cut), -1) << cut;
    std::vector<uint8_t> shortOne(bytes.begin(), bytes.end() - 1);
    EXPECT_ERROR_STATUS(TCompletePicture::EleConv(shortOne.data(), size - 1), kStatusBadPicture);
}

TEST(CompletePicture, EleConvSwapsStylesAndCondition) {
    // One digit section with both style indexes and a double condition (operator 5, greater).
    std::vector<uint8_t> stored = {1, 0x06, 1, 0, 0, 0, 3, 0x65, 1, 2, 0x00, 0x07, 0x00, 0x09};
    const uint8_t bigEndianTen[8] = {0x40, 0x24, 0, 0, 0, 0, 0, 0};
    stored.insert(stored.end(), bigEndianTen, bigEndianTen + 8);
    const auto size = static_cast<int32_t>(stored.size());
    ASSERT_EQ(TCompletePicture::CheckedByteSize(stored.data(), size), size);
    TCompletePicture::EleConv(stored.data(), size);
    int16_t textStyle = 0, fillStyle = 0;
    double condition = 0;
    std::memcpy(&textStyle, &stored[10], 2);
    std::memcpy(&fillStyle, &stored[12], 2);
    std::memcpy(&condition, &stored[14], 8);
    EXPECT_EQ(textStyle, 7);
    EXPECT_EQ(fillStyle, 9);
    EXPECT_EQ(condition, 10.0);
}

TEST(CompletePicture, CloneCopiesExactly) {
    TPicturePtr p = Compile(u"#,##0.00");
    EXPECT_EQ(TCompletePicture::CloneFormat(p.get(), 0, nullptr, nullptr, 0), nullptr);
    TPicturePtr copy(TCompletePicture::CloneFormat(p.get(), p->ByteSize(), nullptr, nullptr, 0));
    EXPECT_EQ(Bytes(copy.get()), Bytes(p.get()));
}

TEST(CompletePicture, TheLocalNotationReadsTheNumberScanningCharacters) {
    TScanValueInfo* settings = TArithmetic::ApplScanInfo();
    const TScanValueInfo saved = *settings;
    settings->decimalSeparator = u',';
    settings->thousandsSeparator = u'.';
    CStr local(u"#.##0,00 \"kg\"");
    TPicturePtr fromLocal(TCompletePicture::CompilePictFormat(&local, 0, nullptr));
    *settings = saved;
    const TPicturePtr neutral = Compile(u"#,##0.00 \"kg\"");
    EXPECT_EQ(Bytes(fromLocal.get()), Bytes(neutral.get()));
    // The neutral notation never reads them.
    settings->decimalSeparator = u',';
    settings->thousandsSeparator = u'.';
    const TPicturePtr stillNeutral = Compile(u"#,##0.00 \"kg\"");
    *settings = saved;
    EXPECT_EQ(Bytes(stillNeutral.get()), Bytes(neutral.get()));
}

} // namespace
