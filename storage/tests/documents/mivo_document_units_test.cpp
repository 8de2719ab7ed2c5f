// The units a product document tells for its measure kinds.
#include "storage/documents/measure_kind_units.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

namespace {

class MivoDocumentUnits : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        document = new CMivoDocument;
    }
    void TearDown() override {
        document->Release();
        KernelTest::TearDown();
    }
    void Store(uint32_t tag, uint32_t unit) {
        TValue ref(kTypeUnitRef, unit);
        document->SetDocuProperty(tag, &ref);
    }
    int32_t Uses() {
        document->AddRef();
        return document->Release();
    }
    CMivoDocument* document = nullptr;
};

TEST_F(MivoDocumentUnits, TheInterfaceIsTheDocumentsAndCountsWithIt) {
    const int32_t uses = Uses();
    auto* units =
        static_cast<IVLMeasureKind2Unit*>(document->AcquireInterface(kIID_IVLMeasureKind2Unit));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(Uses(), uses + 1);
    IVLUnknown* again = units->AcquireInterface(kIID_IVLMeasureKind2Unit);
    EXPECT_EQ(again, units);
    again->Release();
    EXPECT_EQ(units->AcquireUnitList(), nullptr) << "no unit list yet";
    units->Release();
    EXPECT_EQ(Uses(), uses);
}

TEST_F(MivoDocumentUnits, EachMeasureKindTakesTheUnitOfItsSetting) {
    Store(0x145104A, 3); // unit A
    Store(0x145105A, 5); // unit B
    Store(0x7E570000, 7);
    TempRef<IVLMeasureKind2Unit> units(
        static_cast<IVLMeasureKind2Unit*>(document->AcquireInterface(kIID_IVLMeasureKind2Unit)));
    ASSERT_TRUE(units.Get());
    const struct {
        uint32_t kind;
        int32_t unit;
    } cases[] = {
        {kMeasureHorizontal, 3},
        {kMeasureVertical, 3},
        {kMeasureHorizontalSize, 3},
        {kMeasureVerticalSize, 3},
        {kMeasureHorizontalDouble, 3},
        {kMeasureUnitA, 3},
        {kMeasureUnitB, 5},
        {0x7E570000, 7},
        {0x7E571000, kNoMeasureUnit},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(units->LookupUnit(c.kind), c.unit) << std::hex << c.kind;
        EXPECT_EQ(units->LookupZeroOffset(c.kind), 0);
    }
}

} // namespace
