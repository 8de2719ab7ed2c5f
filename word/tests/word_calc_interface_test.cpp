// The word text's calculation interface: named text ranges as reference targets, the checks on
// a descriptor's name data, and the has-dependents flag of a marker.
#include "calc/reference/reference_desc.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "word/testing/styled_text_place.h"
#include "word/word_calc_interface.h"
#include "word/word_ref_admin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using word_testing::TStyledTextPlace;

class WordCalcInterfaceTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        place->Insert(0, u"Total 42 here");
        CTextMarkersList* markers = text->TextMarkers(true);
        TTextElemRecord record;
        record.head.range.start = text->TextBlocks()->NewTPAt(6, 0);
        record.head.range.end = text->TextBlocks()->NewTPAt(8, 0);
        record.head.flags = kMarkerIsName;
        marker = markers->CreateTextElem(&record);
        markers->PrepareForPassiveStorage(&record);
        const CStr name(u"Total");
        text->MakeMarkerName(marker, &name);
        calc = static_cast<CCalcCWInterface*>(text->CalcInterface());
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    // A descriptor of the text kind with the given data bytes.
    static TReferenceDesc* Desc(const void* bytes, uint16_t size, uint16_t flags) {
        TReferenceDesc* d = TReferenceDesc::New(size);
        d->kind = kTextReferenceKind;
        d->dataType = kTypeTextReferenceName;
        d->flags = flags;
        d->dataSize = size;
        if (size) std::memcpy(d->GetDataPtr(), bytes, size);
        return d;
    }
    bool Part(const std::u16string& name, uint16_t flags, uint32_t* part, int cut = 0) {
        TObjAndRefDesc pair;
        pair.desc = Desc(name.data(), static_cast<uint16_t>(name.size() * 2 - cut), flags);
        const bool made = calc->DescToDataPart(&pair, part);
        Free(pair.desc);
        pair.desc = nullptr;
        return made;
    }
    uint16_t MarkerFlags() {
        TTextElemRecord record;
        if (!text->TextMarkers(false)->GetTextElem(marker, &record)) return 0xFFFF;
        return record.head.flags;
    }

    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CCalcCWInterface* calc = nullptr;
    uint32_t marker = 0;
};

TEST_F(WordCalcInterfaceTest, TheTextAnswersItsOneInterface) {
    TValue out;
    ASSERT_EQ(text->GetProperty(kPropCalcInterface, &out, nullptr, false), 0);
    EXPECT_EQ(out.payload, reinterpret_cast<uintptr_t>(static_cast<CCalcInterface*>(calc)));
    EXPECT_EQ(text->CalcInterface(), calc);
}

TEST_F(WordCalcInterfaceTest, NameDataOfAnOddOrZeroByteCountIsRefused) {
    uint32_t part = 0;
    EXPECT_FALSE(Part(u"Total", 0, &part, 1));
    EXPECT_FALSE(Part(u"T", 0, &part, 2));
    EXPECT_FALSE(Part(u"Unknown", 0, &part));
    EXPECT_EQ(text->RefAdmin(false) ? text->RefAdmin(false)->Count() : 0, 0);
    ASSERT_TRUE(Part(u"Total", 0, &part));
    EXPECT_EQ(part, kPartKindReference | 1);
}

TEST_F(WordCalcInterfaceTest, TwoFlagsGiveTwoEntriesAndTheMarkerKeepsItsFlagWhileOneRemains) {
    uint32_t plain = 0, formatted = 0, again = 0;
    ASSERT_TRUE(Part(u"Total", 0, &plain));
    ASSERT_TRUE(Part(u"Total", 0x8000, &formatted));
    ASSERT_TRUE(Part(u"Total", 0, &again));
    EXPECT_NE(plain, formatted);
    EXPECT_EQ(again, plain);
    EXPECT_EQ(text->RefAdmin(false)->Count(), 2);
    calc->SetDepIndex(plain, 7);
    calc->SetDepIndex(formatted, 9);
    EXPECT_TRUE(MarkerFlags() & kMarkerHasDependents);
    uint16_t flags = 0;
    EXPECT_EQ(calc->GetDepIndex(formatted, nullptr, nullptr, &flags, false), 9);
    EXPECT_EQ(flags, 0x8000);
    calc->SetDepIndex(plain, 0);
    EXPECT_TRUE(MarkerFlags() & kMarkerHasDependents);
    calc->SetDepIndex(formatted, 0);
    EXPECT_FALSE(MarkerFlags() & kMarkerHasDependents);
}

TEST_F(WordCalcInterfaceTest, TheLastDependencyOfADeletedMarkerDeletesTheElement) {
    uint32_t part = 0;
    ASSERT_TRUE(Part(u"Total", 0, &part));
    calc->SetDepIndex(part, 5);
    CTextMarkersList* markers = text->TextMarkers(false);
    // Deleted while a formula refers to it: the slot stays for the reference.
    markers->DeleteTextElem(marker, false, true);
    TTextElemRecord kept;
    ASSERT_TRUE(markers->GetTextElem(marker, &kept));
    EXPECT_TRUE(kept.head.flags & kMarkerHasDependents);
    calc->SetDepIndex(part, 0);
    TTextElemRecord after;
    EXPECT_FALSE(markers->GetTextElem(marker, &after));
}

} // namespace
