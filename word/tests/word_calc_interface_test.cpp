// The word text's calculation interface: named text ranges as reference targets, the checks on
// a descriptor's name data, and the has-dependents flag of a marker.
#include "calc/reference/reference_desc.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/small_text.h"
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

namespace {

// A string value (one reference for the caller's holder).
TValue* TextValue(const std::u16string& s) {
    TempRef<CStr> str(new CStr(s.c_str()));
    auto* v = new TValue;
    v->Set(str.Get(), kTypeCStr);
    return v;
}

TEST_F(WordCalcInterfaceTest, AResultBecomesTheFormulasTextAndTheSameResultPastesNothing) {
    CTextBlockList* blocks = text->TextBlocks();
    CCalculatedText* formulas =
        dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, true));
    ASSERT_NE(formulas, nullptr);
    // The formula stands over "42" of "Total 42 here".
    const TTextRange over{blocks->NewTPAt(6, 0), blocks->NewTPAt(8, 0), 0};
    const auto code = static_cast<uint32_t>(formulas->CreateTextElem(&over, 0));
    const auto body = [&] {
        std::u16string s = blocks->Text();
        return s.substr(0, s.size() - 1);
    };
    TempRef<TValue> empty(TextValue(u""));
    EXPECT_EQ(calc->SetFormulaValue(code, empty.Get(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(body(), u"Total   here") << "an empty result shows one space";
    TempRef<TValue> abc(TextValue(u"abc"));
    EXPECT_EQ(calc->SetFormulaValue(code, abc.Get(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(body(), u"Total abc here");
    // A pointer inside the result stays where it is when the same result comes again.
    int32_t inside = blocks->NewTPAt(8, 0);
    EXPECT_EQ(calc->SetFormulaValue(code, abc.Get(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(body(), u"Total abc here");
    EXPECT_EQ(blocks->PosOfTP(inside), 8);
    blocks->FreeTP(inside);
    // An error that keeps the result, and a part that names no formula, change nothing.
    const TValue keep(kKindError, static_cast<uint32_t>(0x800B8FF8));
    EXPECT_EQ(calc->SetFormulaValue(code, const_cast<TValue*>(&keep), nullptr, nullptr, 0), 0);
    EXPECT_EQ(calc->SetFormulaValue(kPartKindReference | 1, abc.Get(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(body(), u"Total abc here");
    // Saved and read again, the result is there with its formula element over it.
    gClassList->FlattenCluster(&place->cluster);
    place->cluster.DisposeClusterObjects();
    text = place->Text();
    ASSERT_NE(text, nullptr);
    blocks = text->TextBlocks();
    EXPECT_EQ(body(), u"Total abc here");
    formulas = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, false));
    ASSERT_NE(formulas, nullptr);
    TTextElemRecord record;
    ASSERT_TRUE(formulas->GetTextElem(code, &record));
    EXPECT_TRUE(record.head.Valid());
    EXPECT_EQ(blocks->PosOfTP(record.head.range.start), 6);
    EXPECT_EQ(blocks->PosOfTP(record.head.range.end), 9);
}

TEST_F(WordCalcInterfaceTest, AReferencedRangeGivesItsTextWithoutEmbeddedObjects) {
    // An embedded object's placeholder inside the marked "42".
    place->Insert(7, u"\uE820");
    uint32_t part = 0;
    ASSERT_TRUE(Part(u"Total", 0, &part));
    TValue out;
    calc->GetCalcValue(part, &out, nullptr, 0);
    auto* str = dynamic_cast<CStr*>(out.ObjectPayload());
    ASSERT_NE(str, nullptr);
    EXPECT_EQ(str->ToUTF16(), u"42");
    // Once the marker is gone the reference answers that it was removed.
    CTextMarkersList* markers = text->TextMarkers(false);
    markers->DeleteTextElem(marker, false, true);
    TValue again;
    try {
        calc->GetCalcValue(part, &again, nullptr, 0);
        ADD_FAILURE() << "no error";
    } catch (CException* e) {
        auto* error = dynamic_cast<CErrorException*>(e);
        EXPECT_TRUE(error && error->ErrorCode() == kStatusMarkerRemoved);
        e->Release();
    }
}

} // namespace

namespace {

TEST_F(WordCalcInterfaceTest, ASmallTextHasItsOneCalculationInterface) {
    auto* small = new CSmallText(nullptr);
    CObject* made = small->CalcInterface();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsA(kCCalcInterfaceClassTag));
    EXPECT_EQ(small->CalcInterface(), made) << "made once";
    EXPECT_EQ(static_cast<CCalcInterface*>(made)->Component(), small);
    small->Release();
}

} // namespace
