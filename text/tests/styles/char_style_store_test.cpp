// Character style records in a stored style list, read back from a document of either byte
// order: every element of the own record is turned by its type and resolves alike.
#include "components/styles/style.h"
#include "components/styles/style_list.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "text/style_records/char_records.h"
#include "text/styles/char_style.h"
#include "text/style_records/style_bits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

class CharStyleStoreTest : public StyleClusterTest {
protected:
    void SetUp() override {
        StyleClusterTest::SetUp();
        CCharStyle::RegisterClass();
    }
};

// A record with an element of every stored width: numbers of 1, 2 and 4 bytes, a pair of words
// and the tracking record (its amount turned, its two flag bytes not).
void FillEveryWidth(Sorvex::ITaggedAccess* a) {
    const Fixed size = 0x00128000; // 18.5 points
    a->SetTypedData(kCharPropSize, kTypePoints, &size, sizeof size);
    const TOnOffStyleBits bits{kStyleBold | kStyleKern, kStyleItalic};
    a->SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &bits, sizeof bits);
    const uint32_t underline = kCodeDoubleUnderline;
    a->SetTypedData(kCharPropUnderline, kTypeEnumeration, &underline, sizeof underline);
    const uint16_t language = 0x0409;
    a->SetTypedData(kCharPropLanguage, kTypeLanguage, &language, sizeof language);
    const uint8_t hyphenate = 0;
    a->SetTypedData(kCharPropHyphenate, kTypeBoolean, &hyphenate, sizeof hyphenate);
    const int16_t minWord = 0x0102;
    a->SetTypedData(kCharPropHyphenMinWord, kTypeCharCount, &minWord, sizeof minWord);
    const TTrackInfo tracking{0x00012345, 1, 0};
    a->SetTypedData(kCharPropTracking, kTypeTrackInfo, &tracking, sizeof tracking);
    const TTrackInfo offset{-0x00030000, 0, 0};
    a->SetTypedData(kCharPropBaselineOffset, kTypeTrackInfo, &offset, sizeof offset);
    const Fixed scale = 0x00018000;
    a->SetTypedData(kCharPropHorScale, kTypeScaleFraction, &scale, sizeof scale);
    const Fixed shift = -0x00020000;
    a->SetTypedData(kCharPropDrawShift, kTypePoints, &shift, sizeof shift);
}

// How the bytes of each stored type are turned, as (offset, width) pieces of its data.
const std::map<uint32_t, std::vector<std::pair<size_t, size_t>>> kTurned = {
    {kTypePoints, {{0, 4}}},      {kTypeScaleFraction, {{0, 4}}},
    {kTypeEnumeration, {{0, 4}}}, {kTypeLanguage, {{0, 2}}},
    {kTypeCharCount, {{0, 2}}},   {kTypeBoolean, {}},
    {kTypeTrackInfo, {{0, 4}}},   {kTypeOnOffStyleBits, {{0, 4}, {4, 4}}},
};

// The list high byte first: each tagged element's tag, type and data by its type.
std::vector<uint8_t> ToHighByteFirst(const std::vector<uint8_t>& lo, CDocuClassList* dict,
                                     bool* unknownType) {
    using cluster_byte_order::Reverse;
    return StyleListToHighByteFirst(lo, dict, [&](uint8_t* e, size_t size) {
        uint8_t* const end = e + size;
        while (e + 9 <= end) {
            Reverse(e, 4);              // the tag
            const size_t length = e[4]; // short elements: a one-byte length
            uint8_t* type = e + 5;
            uint32_t typeId = 0;
            std::memcpy(&typeId, type, 4);
            Reverse(type, 4);
            const auto turned = kTurned.find(typeId);
            if (turned == kTurned.end()) {
                *unknownType = true;
            } else {
                for (const auto& [at, width] : turned->second)
                    Reverse(type + 4 + at, width);
            }
            e += 5 + length;
        }
    });
}

TEST_F(CharStyleStoreTest, RecordsOfEitherByteOrderResolveAlike) {
    CStyleList* list = NewList();
    CStr body(u"Body");
    TTaggedMallocAccess own(0);
    FillEveryWidth(&own);
    const int32_t named = list->AddStyleElement(kCCharStyleClassTag, 0, &body, nullptr, 0);
    const int32_t child = list->AddStyleElement(kCCharStyleClassTag, named, nullptr, own.Buffer(),
                                                static_cast<uint32_t>(own.BufferSize()));
    list->UseFreeAt(child, true);
    auto* written = dynamic_cast<CCharStyle*>(list->StyleAt(child, 0));
    ASSERT_NE(written, nullptr);
    const TRCharProp expected = *written->GetStyleInfo(0);
    EXPECT_EQ(expected.requestedFont, 1);
    EXPECT_EQ(expected.language, 0x0409);
    EXPECT_EQ(expected.tracking, (TTrackInfo{0x00012345, 1, 0}));
    gClassList->FlattenCluster(&cluster);
    const std::vector<uint8_t> loHi = StoredBytes();
    bool unknownType = false;
    const std::vector<uint8_t> hiLo =
        ToHighByteFirst(loHi, container->DocuClassList(), &unknownType);
    ASSERT_FALSE(unknownType) << "every element type of the record is turned";
    ASSERT_NE(hiLo, loHi);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst ? "high byte first" : "low byte first");
        Reopen(highByteFirst ? hiLo : loHi, highByteFirst);
        auto* read = static_cast<CStyleList*>(*cluster);
        ASSERT_NE(read, nullptr);
        auto* style = dynamic_cast<CCharStyle*>(read->StyleAt(child, 0));
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->BasedUpon(), named);
        const TRCharProp* r = style->GetStyleInfo(0);
        EXPECT_EQ(std::memcmp(static_cast<const TCharPropFields*>(r),
                              static_cast<const TCharPropFields*>(&expected),
                              sizeof(TCharPropFields)),
                  0);
        EXPECT_TRUE(*r == expected);
        EXPECT_EQ(const_cast<RStyle&>(r->style).GetSize(), 0x00128000);
        EXPECT_EQ(r->baselineOffset, (TTrackInfo{-0x00030000, 0, 0}));
        EXPECT_EQ(r->hyphenation.minWord, 0x0102);
        EXPECT_EQ(r->drawingShift, -0x00020000);
        // Written again by this machine, the list has the low-byte-first bytes.
        EXPECT_EQ(Rewritten(read), loHi);
    }
}

} // namespace
