// A drawing in a document file: saved, closed and read back with its records, references,
// groups, matrices, transparency and guides; the run-time flags cleared; hidden objects without
// master reference deleted once the document is open; a tenant whose component went dropped;
// the overlap flags of an older document recomputed.
#include "draw/tests/draw_fixture.h"

#include "components/component_list.h"
#include "components/styles/draw_style_list.h"
#include "components/tenants.h"
#include "core/lists/fixed_list.h"
#include "core/lists/var_list.h"
#include "core/numeric/code_version.h"
#include "core/tests/application_fixture.h"
#include "storage/address.h"
#include "storage/tests/document_file_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Each test works on a drawing in a real document file: SetUp builds the document, the test
// changes it, and SaveAndReopen swaps it for one read back from disk. Pointers into the old
// document are not used after that; the component index, the reference numbers and the copied
// bytes carry over and are what the tests compare.
class DrawStore : public DocumentFileTest {
protected:
    DrawStore() : DocumentFileTest("drawing.vld", "C#+D", 0x6D042) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        // The log is a global shared by the tests, so what an earlier one recorded is dropped
        // first.
        gToolLog = TToolLog();
        CDrawStyleList::RegisterClass();
        RegisterTestTools();
        module = new CDrawModule;
        ASSERT_NE(module->LookupTool(kToolA, true), nullptr);
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
        auto* part = new CDrawModuleDocument(document);
        document->AddModuleDocument(part);
        // `part` is still used on the next line, so this relies on the document holding a use of
        // its own since AddModuleDocument.
        part->Release();
        toolIndex = part->GetDrawToolInfoIndex(kToolA);
        drawing = MakeDrawing(document);
        contents = Drawing(document, drawing);
    }
    // The document closes while the module still exists, since its module document and drawings
    // belong to that module's code.
    void TearDown() override {
        Close();
        module->Release();
        CDrawModule::ResetDuplSelection(nullptr);
        DocumentFileTest::TearDown();
    }
    static int32_t MakeDrawing(CMivoDocument* in) {
        auto* list = static_cast<CComponentList*>(in->ComponentList());
        const RClusterItem item = list->CreateComponent(in, kCDrawContentsClassTag, kCompUnnamed,
                                                        nullptr, nullptr, nullptr);
        return list->IndexOfItem(item);
    }
    // Answers null when the component at the index is not a drawing. The pointer is not counted
    // here, so it is good no longer than the document that holds it.
    static CDrawContents* Drawing(CMivoDocument* in, int32_t index) {
        auto* list = static_cast<CComponentList*>(in->ComponentList());
        CObject* object = list->ComponentObjectAt(index);
        return CObject::IsA(object, kCDrawContentsClassTag) ? static_cast<CDrawContents*>(object)
                                                            : nullptr;
    }
    // A record of the test tool: the common record and its own 32-bit field.
    Bytes Record(const TRect& bounds, uint32_t flags = 0, uint32_t own = 0xA1B2C3D4) {
        // The buffer is the common header plus four bytes, and the tool's own field starts at
        // kDrawObjHeaderBytes. Header fields not set below stay zero, which leaves the object
        // without parent, transformation, tenant or master link.
        Bytes r(kDrawObjHeaderBytes + 4);
        TDrawObjHeader h{};
        h.flags = flags;
        h.toolInfoIndex = toolIndex;
        h.drawStyle = 3;
        h.bounds = bounds;
        std::memcpy(r.data(), &h, sizeof h);
        std::memcpy(r.data() + kDrawObjHeaderBytes, &own, 4);
        return r;
    }
    // Object indices start at 1, so inserting before Count() + 1 puts the record behind the last:
    // in an empty drawing before 1, with two objects before 3.
    int32_t Append(CDrawContents* in, const Bytes& r) {
        return in->InsertBefore(in->Count() + 1, r.data(), static_cast<uint32_t>(r.size()));
    }
    static Bytes RecordOf(CDrawContents* in, int32_t index) {
        Bytes r(in->ObjectDataSize(index));
        uint32_t size = 0;
        in->GetObjectData(index, r.data(), static_cast<uint32_t>(r.size()), &size);
        return r;
    }
    // Reads with the header's size as the limit, so the tool's own field is left out; RecordOf
    // takes the whole record.
    static TDrawObjHeader HeadOf(CDrawContents* in, int32_t index) {
        TDrawObjHeader h{};
        uint32_t size = 0;
        in->GetObjectData(index, &h, sizeof h, &size);
        return h;
    }
    // Writes straight into the stored record, for fields that hold numbers known once the object
    // exists, such as references. The handle must go back through ReleaseObjectData, and the
    // caller keeps offset + size within the record.
    static void Patch(CDrawContents* in, int32_t index, size_t offset, const void* value,
                      size_t size) {
        THandle h;
        in->GetObjectData(index, &h, nullptr, true);
        std::memcpy(h.Lock() + offset, value, size);
        in->ReleaseObjectData(index, &h, true);
    }
    // Replaces both `document` and `contents`; callers check the result before they use either.
    // The drawing is found again by its component index, which the file keeps.
    CDrawContents* SaveAndReopen() {
        Save(document);
        document = Reopen();
        if (!document) return nullptr;
        contents = Drawing(document, drawing);
        return contents;
    }

    CDrawModule* module = nullptr;
    CMivoDocument* document = nullptr;
    CDrawContents* contents = nullptr;
    int32_t drawing = 0;
    // Index of kToolA in the module document's tool table; it is written into each record, so it
    // must be fetched anew for a new document.
    int16_t toolIndex = 0;
};

TEST_F(DrawStore, ADrawingComesBackAsItWasSaved) {
    // Three objects, the first two in a group (the third); a matrix, transparency and guides.
    for (int i = 1; i <= 3; ++i)
        Append(contents, Record(TRect(0, 0, 0x10000 * i, 0x20000 * i), 0, 0x1000u + i));
    // Part 0 refers to the object as a whole. The members store this reference and not the index
    // 3, and GetTopLevelGroup(1) must later lead from it back to 3.
    const int32_t group = contents->CreateObjectDataRef(3, 0);
    for (int32_t i : {1, 2}) {
        const auto g = static_cast<uint32_t>(group);
        Patch(contents, i, offsetof(TDrawObjHeader, parentRef), &g, 4);
    }
    // A reference to part 2 of object 1, so that the part number is seen to survive beside the
    // object.
    const int32_t part = contents->CreateObjectDataRef(1, 2);
    TMatrix turned;
    // A quarter turn, 0x10000 being a full one, then a move by 5 and -3 in 16.16 units. The turn
    // and the unequal, differently signed moves would show swapped or lost matrix entries.
    turned.Rotate(0x4000);
    turned.Move(0x50000, -0x30000);
    const int16_t m = contents->SetTransformation(0, &turned);
    Patch(contents, 2, offsetof(TDrawObjHeader, transformation), &m, 2);
    const int32_t own2 = contents->CreateObjectDataRef(2, 0);
    ASSERT_TRUE(contents->SetAlpha(own2, 0.375f));
    auto* guides = new CVarList(contents, 0, 0, 0, 0);
    guides->SetListKey(kListKeyGuides);
    const uint8_t guide[kGuideBytes] = {0, 0, 3, 0, 1, 0};
    guides->InsertBefore(1, guide, sizeof guide, true);
    guides->InsertBefore(2, nullptr, 0, true); // an empty guide goes when read
    contents->AddPropertyList(guides);
    // Sets 0xC5 in all; after reading, 0x40 alone may be left.
    contents->SetDrawingFlag(0x85 | 0x40, true);
    // The copies are taken after the last patch, so they include the parent references and the
    // transformation index.
    std::vector<Bytes> written;
    for (int32_t i = 1; i <= 3; ++i)
        written.push_back(RecordOf(contents, i));

    ASSERT_NE(SaveAndReopen(), nullptr);
    ASSERT_EQ(contents->Count(), 3);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(RecordOf(contents, i), written[static_cast<size_t>(i - 1)]) << i;
    EXPECT_EQ(contents->DrawingFlags(), 0x40u) << "the run-time flags 0x85 are cleared";
    EXPECT_EQ(contents->GetRefObject(group), 3);
    EXPECT_EQ(contents->GetRefObject(part), 1);
    EXPECT_EQ(contents->GetRefPart(part), 2);
    EXPECT_EQ(contents->ReferenceUses(static_cast<int32_t>(HeadOf(contents, 1).ownReference)), 2);
    EXPECT_EQ(contents->GetTopLevelGroup(1), 3);
    TMatrix back;
    contents->GetTransformation(HeadOf(contents, 2).transformation, &back);
    EXPECT_EQ(back, turned);
    EXPECT_FLOAT_EQ(contents->GetAlpha(own2), 0.375f);
    EXPECT_EQ(contents->GetIndexOfNthGuide(1, true), 1);
    auto* read = static_cast<CVarList*>(contents->GetPropertyList(kListKeyGuides));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Count(), 1) << "the empty guide is gone";
    // A second round keeps it all.
    ASSERT_NE(SaveAndReopen(), nullptr);
    // Object 2 stands for the rest here, as it carries both a parent reference and a
    // transformation.
    EXPECT_EQ(RecordOf(contents, 2), written[1]);
    contents->GetTransformation(HeadOf(contents, 2).transformation, &back);
    EXPECT_EQ(back, turned);
}

TEST_F(DrawStore, HiddenObjectsWithoutMasterGoThroughThePostedDelete) {
    // Must exist before the reopening, because the deletion is posted then and delivered through
    // this application.
    TTestApplication application;
    Append(contents, Record(TRect(0, 0, 0x10000, 0x10000)));
    Append(contents, Record(TRect(), kDrawObjHidden));
    Append(contents, Record(TRect(), kDrawObjHidden));
    const uint32_t master = 5;
    // Objects 2 and 3 are both hidden and differ in this link alone, so it decides which of them
    // goes.
    Patch(contents, 3, offsetof(TDrawObjHeader, masterLink), &master, 4);
    const int32_t shown = contents->CreateObjectDataRef(1, 0);
    const int32_t hidden = contents->CreateObjectDataRef(2, 0);
    ASSERT_NE(SaveAndReopen(), nullptr);
    EXPECT_EQ(contents->Count(), 3) << "the deletion waits for its message";
    EXPECT_GE(application.DeliverNotifications(), 1);
    ASSERT_EQ(contents->Count(), 2);
    // Object 2 is gone and the old object 3 has moved up to index 2. The reference to object 1
    // still finds it, while the one to the deleted object answers 0.
    EXPECT_EQ(contents->GetRefObject(shown), 1);
    EXPECT_EQ(contents->GetRefObject(hidden), 0);
    EXPECT_EQ(HeadOf(contents, 2).masterLink, master) << "a hidden master copy stays";
}

TEST_F(DrawStore, ATenantWhoseComponentWentIsDroppedAndItsContainerCleared) {
    const int32_t other = MakeDrawing(document);
    CDrawContents* tenant = Drawing(document, other);
    ASSERT_NE(tenant, nullptr);
    Append(contents, Record(TRect(0, 0, 0x10000, 0x10000), kDrawObjCanHoldComponent));
    int32_t ref = contents->CreateObjectDataRef(1, 0);
    const TAddress slot(tenant, 0x90000001);
    TAddress tenantAddress;
    const int32_t t = contents->InitTenants()->NewTenant(&slot, &ref, &tenantAddress);
    // The header's tenant field has 16 bits, so the index is narrowed before it is patched in.
    const auto index16 = static_cast<int16_t>(t);
    Patch(contents, 1, offsetof(TDrawObjHeader, tenant), &index16, 2);
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    // The component goes after the tenant was entered, so the file is saved with a tenant whose
    // component cannot be found again. `tenant` must not be used from here on.
    list->ComponentItemAt(other).DeleteCluster();
    ASSERT_NE(SaveAndReopen(), nullptr);
    EXPECT_EQ(HeadOf(contents, 1).tenant, 0);
    // The tenant list itself stays; just the element is invalid, and the container's field is back
    // to 0, meaning no tenant.
    ASSERT_NE(contents->Tenants(), nullptr);
    EXPECT_FALSE(contents->Tenants()->ElementValid(t));
}

TEST_F(DrawStore, ADocumentBeforeOnePointFiveRecomputesTheOverlapsOfItsContainers) {
    // The same drawing is read once under an old version stamp and once under the current one, so
    // that the stamp alone accounts for the different flag.
    for (const bool old : {true, false}) {
        SCOPED_TRACE(old ? "1.4" : "current");
        // The first round uses the document from SetUp. The second needs one of its own, because
        // the first ends with Close.
        if (!old) {
            document = NewDocument();
            document->Initialize(nullptr, nullptr);
            auto* part = new CDrawModuleDocument(document);
            document->AddModuleDocument(part);
            part->Release();
            toolIndex = part->GetDrawToolInfoIndex(kToolA);
            drawing = MakeDrawing(document);
            contents = Drawing(document, drawing);
        }
        const int32_t other = MakeDrawing(document);
        // A container under a later object that meets it, stored without the overlap flag.
        Append(contents, Record(TRect(0, 0, 0x40000, 0x40000), kDrawObjCanHoldComponent));
        // In whole units the container covers 0 to 4 and this later object 1 to 5 both ways, so
        // they share the square from 1 to 4.
        Append(contents, Record(TRect(0x10000, 0x10000, 0x50000, 0x50000)));
        int32_t ref = contents->CreateObjectDataRef(1, 0);
        const TAddress slot(Drawing(document, other), 0x90000001);
        TAddress tenantAddress;
        const int32_t t = contents->InitTenants()->NewTenant(&slot, &ref, &tenantAddress);
        const auto index16 = static_cast<int16_t>(t);
        Patch(contents, 1, offsetof(TDrawObjHeader, tenant), &index16, 2);
        Save(document);
        document = Reopen();
        ASSERT_NE(document, nullptr);
        if (old) {
            // The stamp of the document's container as an older program writes it.
            TCodeVersion code{};
            code.Set(1, 0x40, 0, 0);
            // The stamp has to be set before Drawing() fetches the drawing from the reopened
            // document, as the version decides how the drawing is treated when it is read.
            document->UpdateDocuVersion("Vorlano", code, 1, 4);
        }
        int major = 0, minor = 0;
        // The numbers serve the failure message below.
        document->GetDocuVersion("Vorlano", &major, &minor);
        contents = Drawing(document, drawing);
        ASSERT_NE(contents, nullptr);
        // Under 1.4 the flag is worked out anew and appears; under the current version the stored
        // record is taken as it is, still without the flag.
        EXPECT_EQ((HeadOf(contents, 1).flags & kDrawObjOverlapped) != 0, old)
            << major << "." << minor;
        Close();
    }
}

} // namespace
