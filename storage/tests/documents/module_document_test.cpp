// A module document's default names: numbered past the names the document's components carry,
// an empty pattern left alone, and the counter carried into a clone.
#include "storage/documents/module_document.h"

#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

namespace {

using ModuleDocumentTest = KernelTest;

std::string Take(CStr* name) {
    const std::string text = name->ToUTF8();
    name->Release();
    return text;
}

TEST_F(ModuleDocumentTest, DefaultNamesSkipTheNamesComponentsCarry) {
    auto* document = new CMivoDocument;
    auto* module = new CModuleDocument(document, 0x5A5A);
    auto* a = new CObject;
    auto* b = new CObject;
    document->UserNames(true)->Add(a, {u"sheet 1"});
    document->UserNames(true)->Add(b, {u"other", u"SHEET 2"});
    EXPECT_EQ(Take(module->CreateDefaultName(CStr("Sheet ^0"))), "Sheet 3");
    EXPECT_EQ(module->SequenceNumber(), 3);
    // An empty pattern is the name and leaves the counter.
    EXPECT_EQ(Take(module->CreateDefaultName(CStr(""))), "");
    EXPECT_EQ(module->SequenceNumber(), 3);
    // A pattern without a number is tried once, taken or not.
    EXPECT_EQ(Take(module->CreateDefaultName(CStr("other"))), "other");
    EXPECT_EQ(module->SequenceNumber(), 4);

    // A clone into another document continues from the counter.
    auto* into = new CMivoDocument;
    TClonePB pb;
    pb.destination = into;
    auto* copy = static_cast<CModuleDocument*>(module->Clone(&pb));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->SequenceNumber(), 4);
    EXPECT_EQ(copy->ModuleKind(), 0x5A5Au);
    EXPECT_EQ(into->LookupModuleDocument(0x5A5A), copy) << "one of its document's now";
    EXPECT_EQ(copy->Document(), into);
    EXPECT_EQ(Take(copy->CreateDefaultName(CStr("Sheet ^0"))), "Sheet 5");
    copy->Release();
    // Without a document to go to, or of another kind, no copy is made here.
    TClonePB nowhere;
    EXPECT_EQ(module->Clone(&nowhere), nullptr);
    TClonePB otherKind;
    otherKind.kind = 15;
    otherKind.destination = into;
    EXPECT_EQ(module->Clone(&otherKind), nullptr);
    into->Release();
    module->Release();
    a->Release();
    b->Release();
    document->Release();
}

// A module's own module document, as a component module derives it.
class CSheetModuleDocument : public CModuleDocument {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    using CModuleDocument::CModuleDocument;
};
TClass CSheetModuleDocument::sClass(ClassId(0xF3620), kCModuleDocumentClassTag, 0,
                                    &CSheetModuleDocument::RegisterClass);

TEST_F(ModuleDocumentTest, ADerivedModuleDocumentFallsBackToThePlainOne) {
    auto* document = new CMivoDocument;
    auto* derived = new CSheetModuleDocument(document, 0x5A5B);
    TFallbackRequest request;
    derived->FlattenExtra(kFlattenAskFallback, &request);
    EXPECT_EQ(request.fallbackTag, kCModuleDocumentClassTag);
    auto* plain = new CModuleDocument(document, 0x5A5C);
    TFallbackRequest own;
    plain->FlattenExtra(kFlattenAskFallback, &own);
    EXPECT_EQ(own.fallbackTag, 0u) << "the plain one needs none";
    // Module documents stay in their document's cluster.
    EXPECT_FALSE(plain->MoveToCluster());
    EXPECT_FALSE(derived->MoveToCluster());
    plain->Release();
    derived->Release();
    document->Release();
}

} // namespace
