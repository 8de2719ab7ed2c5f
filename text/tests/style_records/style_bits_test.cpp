/*
 * Checks how style bits travel between their packed masks and the four-letter codes of the generic
 * form. Single bits are turned into lists of codes and back, then whole values go through Promote,
 * which gives an enumeration or a record, and through Convert, which must bring the masks back.
 * This is done for the on/off pair of masks and for the extended form of six words. Records whose
 * codes are not in lists must raise an error, and the type managers must reverse the bytes of each
 * 32-bit word by itself.
 */
#include "text/style_records/style_bits.h"

#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

#include <vector>

namespace {

class StyleBitsTest : public KernelTest {};

// Packs four characters into one number with the first in the highest byte, so "plan" gives
// 0x706C616E. The array has five elements because of the terminating zero, which is left out.
constexpr uint32_t Code(const char (&c)[5]) {
    return static_cast<uint32_t>(c[0]) << 24 | static_cast<uint32_t>(c[1]) << 16 |
           static_cast<uint32_t>(c[2]) << 8 | static_cast<uint32_t>(c[3]);
}

// Reads the codes in list order. Elements count from 1, and NthElement gives a reference that has
// to be released for each item.
std::vector<uint32_t> CodesOf(const TValueList& list) {
    std::vector<uint32_t> codes;
    for (int32_t i = 1; i <= list.ElementCount(); ++i) {
        TValue* item = list.NthElement(i);
        // A failure is only noted and the loop goes on, since the ASSERT forms need a function
        // that returns nothing.
        EXPECT_EQ(item->typeId, kTypeEnumeration);
        codes.push_back(static_cast<uint32_t>(item->payload));
        item->Release();
    }
    return codes;
}

// Makes a value that holds both masks. The flags are added to those the value already has, which
// is how a test marks it as a single code.
TValue OnOff(uint32_t on, uint32_t off, uint16_t flags) {
    const TOnOffStyleBits masks{on, off};
    TValue v(kTypeOnOffStyleBits, &masks, sizeof masks, false);
    v.flags |= flags;
    return v;
}

} // namespace

TEST_F(StyleBitsTest, BitsToCodesInTheStandardOrder) {
    TValueList list;
    // With every bit set the list holds just the fifteen bits that have a code; the others are
    // passed over in silence.
    StyleBitsToList(0xFFFFFFFF, &list);
    const std::vector<uint32_t> all{Code("plan"), Code("bold"), Code("ital"), Code("outl"),
                                    Code("shad"), Code("undl"), Code("Dund"), Code("alcp"),
                                    Code("lowc"), Code("Icas"), Code("strk"), Code("smcp"),
                                    Code("Kuro"), Code("WUnl"), Code("Kern")};
    EXPECT_EQ(CodesOf(list), all);
    StyleBitsToList(0x80000001, &list); // the list is emptied first
    EXPECT_EQ(CodesOf(list), (std::vector<uint32_t>{Code("plan"), Code("bold")}));
    // 0x4 is one of the bits without a code, so the list is emptied and nothing is put in.
    StyleBitsToList(0x4, &list);
    EXPECT_TRUE(CodesOf(list).empty());

    uint32_t bits = 0;
    // Each call adds its bit to those already in `bits`, so the loop gathers all the codes into
    // one mask.
    for (uint32_t code : all)
        ENumToStyleBits(&bits, code);
    // Fifteen bits, one for each code. Bit 0x4 is missing, in keeping with the empty list above.
    EXPECT_EQ(bits, 0x800BFE1Bu);
    EXPECT_EQ(ErrorStatusOf([&] { ENumToStyleBits(&bits, Code("nope")); }),
              kStatusUnknownStyleCode);
}

TEST_F(StyleBitsTest, OnOffValueToCodesAndBack) {
    // A lone enumeration results only when three things hold: the value is marked for it, the off
    // mask is empty and the on mask has exactly one bit. The cases after the first break one or
    // more of these and give a record with lists.
    struct Case {
        uint32_t on, off;
        uint16_t flags;
        bool single;
    } const cases[] = {
        {kStyleBold, 0, kOnOffStyleBitsSingleCode, true},
        {kStyleBold, 0, 0, false},
        {kStyleBold, kStyleItalic, kOnOffStyleBitsSingleCode, false},
        {kStyleBold | kStyleItalic, 0, kOnOffStyleBitsSingleCode, false},
        {kStyleUnderline | kStylePlain, kStyleKern | kStyleShadow, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.on << " " << c.off);
        TValue v = OnOff(c.on, c.off, c.flags);
        TValue* generic = v.Promote(0);
        ASSERT_NE(generic, nullptr);
        if (c.single) {
            EXPECT_EQ(generic->typeId, kTypeEnumeration);
            EXPECT_EQ(static_cast<uint32_t>(generic->payload), Code("bold"));
        } else {
            ASSERT_EQ(generic->typeId, kTypeRecord);
            EXPECT_EQ(generic->RecordType(), kRecordTypeOnOffStyleBits);
        }
        // Both generic forms must lead back to the same masks; a lone code comes back as an on
        // mask with an empty off mask.
        TValue* back = generic->Convert(kTypeOnOffStyleBits);
        ASSERT_EQ(back->typeId, kTypeOnOffStyleBits);
        // `masks` points into the data of `back`, so `back` is released only after the
        // comparisons.
        const auto* masks = reinterpret_cast<const TOnOffStyleBits*>(back->payload);
        EXPECT_EQ(masks->on, c.on);
        EXPECT_EQ(masks->off, c.off);
        back->Release();
        generic->Release();
    }
}

TEST_F(StyleBitsTest, RecordWhoseCodesAreNotAListIsRefused) {
    // Both keys are there, but each holds a bare code where a list is expected; Convert raises an
    // error for that and does not take the code as a list of one.
    TRecord record(kRecordTypeOnOffStyleBits, 2, kKeyStylesOn, kEncode32, kTypeEnumeration,
                   Code("bold"), kKeyStylesOff, kEncode32, kTypeEnumeration, Code("ital"));
    EXPECT_EQ(ErrorStatusOf([&] { record.Convert(kTypeOnOffStyleBits)->Release(); }),
              kStatusStyleCodesNotList);
}

TEST_F(StyleBitsTest, SwapReversesBothMasks) {
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The eight bytes are two 32-bit masks. Each is reversed in its own place, so the on mask
    // stays in front of the off mask.
    TSwapBlock block{bytes, 0, kTypeOnOffStyleBits, 8, 0};
    ASSERT_EQ(OnOffStyleBitsTypeManager(kOpSwapOne, &block), kManagerHandled);
    const uint8_t want[8] = {4, 3, 2, 1, 8, 7, 6, 5};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), std::vector<uint8_t>(want, want + 8));
}

TEST_F(StyleBitsTest, ExtendedFormToCodeListsAndBack) {
    // Each word gets a different bit, so two lists that changed places on the way would show. The
    // fifth word holds the base bits, which go in as kStyleKern and come back as 0.
    const TExtStyleBits bits{kStyleBold, kStyleItalic, kStyleShadow, kStyleOutline, kStyleKern, 0};
    TValue v(kTypeExtStyleBits, &bits, sizeof bits, false);
    TValue* generic = v.Promote(0);
    ASSERT_NE(generic, nullptr);
    ASSERT_EQ(generic->typeId, kTypeRecord);
    EXPECT_EQ(generic->RecordType(), kRecordTypeOnOffStyleBits);
    TValue* back = generic->Convert(kTypeExtStyleBits);
    ASSERT_EQ(back->typeId, kTypeExtStyleBits);
    const auto* got = reinterpret_cast<const TExtStyleBits*>(back->payload);
    EXPECT_EQ(got->on, kStyleBold);
    EXPECT_EQ(got->off, kStyleItalic);
    EXPECT_EQ(got->inherited, kStyleShadow);
    EXPECT_EQ(got->inverted, kStyleOutline);
    EXPECT_EQ(got->baseBits, 0u) << "only the four lists travel";
    back->Release();
    generic->Release();

    // A single code when marked so and only the first word holds one bit.
    const TExtStyleBits one{kStyleItalic, 0, 0, 0, kStyleBold, 0};
    TValue single(kTypeExtStyleBits, &one, sizeof one, false);
    single.flags |= kOnOffStyleBitsSingleCode;
    TValue* code = single.Promote(0);
    EXPECT_EQ(code->typeId, kTypeEnumeration);
    EXPECT_EQ(static_cast<uint32_t>(code->payload), Code("ital"));
    TValue* fromCode = code->Convert(kTypeExtStyleBits);
    EXPECT_EQ(reinterpret_cast<const TExtStyleBits*>(fromCode->payload)->on, kStyleItalic);
    fromCode->Release();
    code->Release();
}

TEST_F(StyleBitsTest, ExtendedFormNeedsTheFirstTwoLists) {
    // The record has only the on key, with a bare code in it, and no off key. It ends in the same
    // status as the pair whose codes were not lists.
    TRecord record(kRecordTypeOnOffStyleBits, 1, kKeyStylesOn, kEncode32, kTypeEnumeration,
                   Code("bold"));
    EXPECT_EQ(ErrorStatusOf([&] { record.Convert(kTypeExtStyleBits)->Release(); }),
              kStatusStyleCodesNotList);
}

TEST_F(StyleBitsTest, ExtendedFormSwapsAllSixWords) {
    std::vector<uint8_t> bytes(24);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    TSwapBlock block{bytes.data(), 0, kTypeExtStyleBits, 24, 0};
    ASSERT_EQ(ExtStyleBitsTypeManager(kOpSwapOne, &block), kManagerHandled);
    // Within a word the byte order is mirrored while the words keep their places. For i = 5 the
    // formula gives 4 + 3 - 1 = 6: the word 4, 5, 6, 7 has become 7, 6, 5, 4.
    for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], static_cast<uint8_t>((i / 4) * 4 + 3 - i % 4));
}
