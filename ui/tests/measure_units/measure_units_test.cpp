// Which measure-kind-to-unit interface serves an object.
#include "ui/measure_units/measure_units.h"

#include "core/tests/kernel_fixture.h"
#include "storage/documents/measure_kind_units.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

namespace {

// Acquires the same interface twice, through the lookup function and directly from a new document,
// and compares the two pointers; a null object must give a null pointer.
class MeasureUnitsLookup : public KernelTest {};

TEST_F(MeasureUnitsLookup, ADocumentServesItselfAndNoObjectFindsNoneWithoutTheProduct) {
    auto* document = new CMivoDocument;
    IVLUnknown* found = VLAcquireMeasureKind2Unit(document, kIID_IVLMeasureKind2Unit);
    ASSERT_NE(found, nullptr);
    IVLUnknown* own = document->AcquireInterface(kIID_IVLMeasureKind2Unit);
    EXPECT_EQ(found, own);
    // Each acquired pointer is released by itself, before the reference the document was created
    // with.
    own->Release();
    found->Release();
    EXPECT_EQ(VLAcquireMeasureKind2Unit(nullptr, kIID_IVLMeasureKind2Unit), nullptr);
    document->Release();
}

} // namespace
