// The picture contents as the head of a cluster: every stored field comes back from its bytes
// written low byte first and from the same bytes as a machine writing high byte first stores
// them.
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/strings/str.h"
#include "components/kernel/containers.h"
#include "core/tests/cluster_byte_order.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_selection.h"
#include "extensions/Picture/component/pict_types.h"
#include "components/tests/failing_copy_list.h"
#include "storage/tests/document_file_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class PictContentsClusterTest : public KernelTest, protected TStoredListCluster {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        OpenCluster();
    }
    void TearDown() override {
        CloseCluster();
        KernelTest::TearDown();
    }
    CPictContents* NewPicture() {
        return NewHead<CPictContents>(kCPictContentsClassTag, [](CObject* placeholder) {
            return new CPictContents(placeholder, 0);
        });
    }
    CPictContents* Back() {
        CObject* head = *cluster;
        return CObject::IsA(head, kCPictContentsClassTag) ? static_cast<CPictContents*>(head)
                                                          : nullptr;
    }
};

// Values whose bytes differ, so that a field read in the wrong order or place shows.
void Fill(CPictContents* p) {
    TPictDataInfo& info = p->PictInfo();
    info.size = {0x003C0000, 0x00280001};
    info.resolution = {0x00480000, 0x00900000};
    info.infoFlags = 0x0110;
    info.contentFlags = 0x0201;
    info.colorSpace = 261;
    // Four bytes, each its own field: no byte order turns them.
    info.pixelType = {0x08, 0x01, 0x08, 0x18};
    TPSPrintProps& print = p->StoredPrintProps();
    print.screen = 0x00010203;
    print.lower = 1234;
    print.upper = 9876;
    print.frequency = 0x00A0B0C0;
    print.shape = 2;
    print.followsDocument = -1;
    p->SetCropRect({0x000A0000, 0x000A0000, 0x00320000, 0x001E0000});
    p->SetRepColorMode(2);
    p->SetOptions(0x06);
    p->SetSectionIndex(7);
    p->SetPictType(kPictTypeTIFF);
    p->SetRepLimit(1600, 1200, true);
}

void ExpectFilled(const CPictContents* p) {
    ASSERT_NE(p, nullptr);
    const TPictDataInfo& info = p->PictInfo();
    EXPECT_EQ(info.size.x, 0x003C0000);
    EXPECT_EQ(info.size.y, 0x00280001);
    EXPECT_EQ(info.resolution.x, 0x00480000);
    EXPECT_EQ(info.resolution.y, 0x00900000);
    EXPECT_EQ(info.infoFlags, 0x0110);
    EXPECT_EQ(info.contentFlags, 0x0201);
    EXPECT_EQ(info.colorSpace, 261);
    const uint8_t pixels[] = {0x08, 0x01, 0x08, 0x18};
    EXPECT_EQ(std::memcmp(&info.pixelType, pixels, 4), 0);
    const TPSPrintProps& print = p->StoredPrintProps();
    EXPECT_EQ(print.screen, 0x00010203);
    EXPECT_EQ(print.lower, 1234);
    EXPECT_EQ(print.upper, 9876);
    EXPECT_EQ(print.frequency, 0x00A0B0C0);
    EXPECT_EQ(print.shape, 2);
    EXPECT_EQ(print.followsDocument, -1);
    const TRect crop = p->CropRect();
    EXPECT_EQ(crop.left, 0x000A0000);
    EXPECT_EQ(crop.top, 0x000A0000);
    EXPECT_EQ(crop.right, 0x00320000);
    EXPECT_EQ(crop.bottom, 0x001E0000);
    EXPECT_EQ(p->RepColorMode(), 2);
    EXPECT_EQ(p->Options(), 0x06);
    EXPECT_FALSE(p->NameIsAutomatic());
    EXPECT_EQ(p->SectionIndex(), 7);
    EXPECT_EQ(p->PictType(), kPictTypeTIFF);
    EXPECT_EQ(p->RepLimitWidth(), 1600);
    EXPECT_EQ(p->RepLimitHeight(), 1200);
    EXPECT_TRUE(p->NoRepLimit());
    EXPECT_TRUE(p->PictDataItem().IsEmpty());
    EXPECT_TRUE(p->ReservedItem().IsEmpty());
    EXPECT_TRUE(p->ImportProfile().IsEmpty());
    // Linked, so a picture even without a data item; cropped to (10, 10, 50, 30).
    EXPECT_TRUE(p->HasPicture());
    TPoint size;
    p->GetPictureSize(true, &size);
    EXPECT_EQ(size.x, 0x00280000);
    EXPECT_EQ(size.y, 0x00140000);
}

TEST_F(PictContentsClusterTest, ANewPictureHasNoDataAndIsNotCropped) {
    CPictContents* p = NewPicture();
    EXPECT_EQ(p->PictType(), 0u);
    EXPECT_FALSE(p->HasPicture());
    EXPECT_TRUE(p->NameIsAutomatic());
    EXPECT_EQ(p->StoredPrintProps().followsDocument, 1);
    EXPECT_EQ(p->CropRect().right, kPictNotCropped.right);
    EXPECT_EQ(p->CropRect().bottom, kPictNotCropped.bottom);
    p->SetNameAutomatic(false);
    EXPECT_EQ(p->Options(), 0);
}

TEST_F(PictContentsClusterTest, EveryStoredFieldComesBackInEitherByteOrder) {
    Fill(NewPicture());
    const cluster_byte_order::Bytes lo = Rewritten(*cluster);
    bool unexpected = false;
    const cluster_byte_order::Bytes hi = cluster_byte_order::ToHiLo(
        lo, container->DocuClassList(), [](uint32_t, uint8_t*, size_t) {}, &unexpected);
    EXPECT_FALSE(unexpected);
    EXPECT_NE(hi, lo);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        Reopen(highByteFirst ? hi : lo, highByteFirst);
        ExpectFilled(Back());
        // Written again here, it reads the same.
        const cluster_byte_order::Bytes again = Rewritten(*cluster);
        Reopen(again, false);
        ExpectFilled(Back());
    }
}

// The data item and the second item reference come back as the same items of the container,
// and the type's subtext as a string of the cluster.
TEST_F(PictContentsClusterTest, ItemReferencesAndTheSubtextComeBackInEitherByteOrder) {
    const RItem data(container->MakeItem(16, 0, nullptr));
    CPictContents* p = NewPicture();
    p->SetPictDataItem(data);
    const CStr subtext(u"Ersatz");
    p->SetTypeSubtext(&subtext);
    const cluster_byte_order::Bytes lo = Rewritten(*cluster);
    bool unexpected = false;
    // The subtext's characters, in 16-bit units, are the one entry of the cluster.
    int texts = 0;
    const cluster_byte_order::Bytes hi = cluster_byte_order::ToHiLo(
        lo, container->DocuClassList(), [](uint32_t, uint8_t*, size_t) {}, &unexpected,
        [&](uint32_t tag, uint8_t* e, size_t size) {
            if (tag != kCStrClassTag) {
                unexpected = true;
                return;
            }
            ++texts;
            for (size_t u = 0; u + 2 <= size; u += 2)
                cluster_byte_order::Reverse(e + u, 2);
        });
    EXPECT_EQ(texts, 1);
    EXPECT_FALSE(unexpected);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        Reopen(highByteFirst ? hi : lo, highByteFirst);
        CPictContents* back = Back();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->PictDataItem().Record(), data.Record());
        EXPECT_TRUE(back->ReservedItem().IsEmpty());
        EXPECT_TRUE(back->TransferCurveItem().IsEmpty());
        EXPECT_TRUE(back->HasPicture());
        ASSERT_NE(back->TypeSubtext(), nullptr);
        EXPECT_TRUE(back->TypeSubtext()->Equal(CStr(u"Ersatz"), 0));
    }
}

// After a load the older metafile tag answers the current one, and the legacy transfer curve
// loses the picture's use and its reference.
TEST_F(PictContentsClusterTest, ALoadedPictureDropsItsTransferCurveAndTheOlderMetafileTag) {
    const RItem curve(container->MakeItem(16, 0, nullptr));
    curve.Record()->ChangeUseCount(true);
    const int32_t uses = curve.Record()->StoredUseCount();
    CPictContents* p = NewPicture();
    p->SetPictType(kPictTypeEMFOld);
    p->SetTransferCurveItem(curve);
    const cluster_byte_order::Bytes lo = Rewritten(*cluster);
    Reopen(lo, false);
    CPictContents* back = Back();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->PictType(), kPictTypeEMF);
    EXPECT_TRUE(back->TransferCurveItem().IsEmpty());
    EXPECT_EQ(curve.Record()->StoredUseCount(), uses - 1);
    // Written again, the picture names no curve any more.
    Reopen(Rewritten(back), false);
    ASSERT_NE(Back(), nullptr);
    EXPECT_TRUE(Back()->TransferCurveItem().IsEmpty());
    EXPECT_EQ(curve.Record()->StoredUseCount(), uses - 1);
}

// A picture taken out of its document gives back exactly the one use its data item had of it.
TEST_F(PictContentsClusterTest, ADeletedPictureGivesBackOneUseOfItsData) {
    const RItem data(container->MakeItem(16, 0, nullptr));
    data.Record()->ChangeUseCount(true);
    data.Record()->ChangeUseCount(true);
    const int32_t uses = data.Record()->StoredUseCount();
    CPictContents* p = NewPicture();
    p->SetPictDataItem(data);
    p->SetSectionIndex(3);
    Rewritten(p);
    cluster.DeleteCluster();
    EXPECT_EQ(data.Record()->StoredUseCount(), uses - 1);
}

// Pictures share data within one document only: by their data item or by their link.
TEST_F(PictContentsClusterTest, PicturesShareDataWithinTheirDocumentOnly) {
    auto* elsewhere = new CMemoryClusterStore;
    auto* otherDocument = new CMivoDocument;
    elsewhere->SetDocument(otherDocument);
    const RItem png(container->MakeItem(16, 0, nullptr));
    const RItem other(container->MakeItem(16, 0, nullptr));
    std::vector<RClusterItem> clusters;
    // A picture as the head of a cluster of its own in `store`.
    auto make = [&](CMemoryClusterStore* store, const RItem& data, int16_t section) {
        CObject* placeholder = nullptr;
        clusters.emplace_back(store, &placeholder, kCPictContentsClassTag, 1);
        auto* picture = new CPictContents(placeholder, 0);
        clusters.back().SetClusterHead(picture, &placeholder);
        picture->Release();
        picture->SetPictDataItem(data);
        if (section != 0) {
            picture->PictInfo().contentFlags |= kPictContentLinked;
            picture->SetSectionIndex(section);
        }
        return picture;
    };
    CPictContents* a = make(container, png, 0);
    CPictContents* b = make(container, png, 0);
    CPictContents* c = make(container, other, 0);
    CPictContents* away = make(elsewhere, png, 0);
    CPictContents* linked1 = make(container, RItem(), 2);
    CPictContents* linked2 = make(container, other, 2);
    CPictContents* linked3 = make(container, RItem(), 3);
    ASSERT_NE(a->Document(), nullptr);
    ASSERT_NE(away->Document(), a->Document());
    EXPECT_TRUE(a->SharesDataWith(a));
    EXPECT_TRUE(a->SharesDataWith(b));
    EXPECT_FALSE(a->SharesDataWith(c));
    EXPECT_FALSE(a->SharesDataWith(away));
    EXPECT_FALSE(away->SharesDataWith(a));
    EXPECT_FALSE(a->SharesDataWith(nullptr));
    EXPECT_TRUE(linked1->SharesDataWith(linked2));
    EXPECT_FALSE(linked1->SharesDataWith(linked3));
    EXPECT_FALSE(linked1->SharesDataWith(c));
    clusters.clear();
    elsewhere->Release();
    otherDocument->Release();
}

// A screening record stored as still to be settled follows the document after the load when it
// equals the document's settings, and keeps its own otherwise.
TEST_F(PictContentsClusterTest, ALoadedScreeningRecordIsSettledAgainstTheDocument) {
    struct TCase {
        int16_t lower;
        int8_t shape;
        int8_t settled;
    };
    // The document has no screening settings of its own, so its defaults hold: the standard
    // screen ('CPss', shape 1), lower 0, upper 10000.
    for (const TCase& c : {TCase{0, 1, 1}, TCase{5, 1, -1}, TCase{0, 2, -1}}) {
        SCOPED_TRACE(c.lower * 10 + c.shape);
        CPictContents* p = NewPicture();
        TPSPrintProps& props = p->StoredPrintProps();
        props.lower = c.lower;
        props.shape = c.shape;
        props.followsDocument = 0;
        Reopen(Rewritten(*cluster), false);
        ASSERT_NE(Back(), nullptr);
        EXPECT_EQ(Back()->StoredPrintProps().followsDocument, c.settled);
    }
}

// A new picture takes the document's screening settings, and keeps following them.
TEST_F(PictContentsClusterTest, APictureFollowingTheDocumentTakesItsScreeningSettings) {
    const TValue shape(kTypeEnumeration, uintptr_t(0x43506C6E)); // 'CPln'
    const TValue screen(kTypeFixed, uintptr_t(0x00030000));
    const TValue frequency(kTypeFixed, uintptr_t(60 << 16));
    document->SetDocuProperty(0x170C96A, &shape);
    document->SetDocuProperty(0x170CA9A, &screen);
    document->SetDocuProperty(0x170CA8A, &frequency);
    CPictContents* p = NewPicture();
    EXPECT_EQ(p->StoredPrintProps().shape, 2);
    EXPECT_EQ(p->StoredPrintProps().screen, 0x00030000);
    EXPECT_EQ(p->StoredPrintProps().frequency, 60 * 166461); // × 2.54
    EXPECT_EQ(p->StoredPrintProps().lower, 0);
    EXPECT_EQ(p->StoredPrintProps().upper, 10000);
    EXPECT_EQ(p->StoredPrintProps().followsDocument, 1);
    const TValue dot(kTypeEnumeration, uintptr_t(0x43506474)); // 'CPdt'
    document->SetDocuProperty(0x170C96A, &dot);
    EXPECT_EQ(p->PrintProps().shape, 3);
    // With settings of its own it keeps them.
    p->StoredPrintProps().followsDocument = -1;
    document->SetDocuProperty(0x170C96A, &shape);
    EXPECT_EQ(p->PrintProps().shape, 3);
    // A shape code outside the four leaves the document's values unread.
    const TValue odd(kTypeEnumeration, uintptr_t(0x58585858));
    document->SetDocuProperty(0x170C96A, &odd);
    p->StoredPrintProps().followsDocument = 1;
    EXPECT_EQ(p->PrintProps().shape, 0);
    EXPECT_EQ(p->PrintProps().screen, 0);
    EXPECT_EQ(p->PrintProps().followsDocument, 1);
}

// Code 0 names no colour space: the string passed stays as it is; other codes give a name.
TEST_F(PictContentsClusterTest, TheColourSpaceNameOfCodeZeroLeavesTheString) {
    CPictContents* p = NewPicture();
    CStr name(u"kept");
    EXPECT_EQ(p->ColorSpaceName(&name), &name);
    EXPECT_TRUE(name.Equal(CStr(u"kept"), 0));
    p->PictInfo().colorSpace = 50;
    EXPECT_EQ(p->ColorSpaceName(&name), &name);
    EXPECT_FALSE(name.Equal(CStr(u"kept"), 0));
    CStr* made = p->ColorSpaceName(nullptr);
    ASSERT_NE(made, nullptr);
    made->Release();
}

// The document makes a picture by its class tag from an owner and a kind.
TEST_F(PictContentsClusterTest, APictureIsMadeByItsClassTag) {
    TGenericFunction make = nullptr;
    const int32_t at = gConstructorList->FindConstructor(kCPictContentsClassTag, &make);
    ASSERT_GT(at, 0);
    const std::vector<TParameterRecord>* parameters = gConstructorList->Parameters(at);
    ASSERT_NE(parameters, nullptr);
    ASSERT_EQ(parameters->size(), 2u);
    EXPECT_EQ((*parameters)[0].paramTag, 0x3C037u);
    EXPECT_EQ((*parameters)[1].paramTag, 0x1454017u);
    CObject* made = reinterpret_cast<CObject* (*)(uintptr_t, uintptr_t)>(make)(
        reinterpret_cast<uintptr_t>(document), 5);
    ASSERT_TRUE(CObject::IsA(made, kCPictContentsClassTag));
    EXPECT_TRUE(CObject::IsA(made, kCMivoComponentClassTag));
    made->Release();
}

} // namespace

namespace {

// A container's 18-byte record (its rectangle and flags) comes back whole in either byte order.
TEST_F(PictContentsClusterTest, AContainerRecordComesBackAsItsEighteenBytes) {
    CPictContents* p = NewPicture();
    CContainers* slots = p->MakeContainers(kRecordPictContainerInfo);
    TPictContainerInfo info;
    info.rect = TRect(0x10000, -0x20000, 0x7FFF0000, 0x01020304);
    info.flags = 0x0102;
    uint8_t element[2 + sizeof info] = {};
    std::memcpy(element + 2, &info, sizeof info);
    slots->InsertBefore(1, nullptr, element, sizeof element, true);
    const cluster_byte_order::Bytes lo = Rewritten(*cluster);
    bool unexpected = false;
    const cluster_byte_order::Bytes hi = cluster_byte_order::ToHiLo(
        lo, container->DocuClassList(),
        [](uint32_t, uint8_t* e, size_t size) {
            ASSERT_EQ(size, 10u + sizeof(TPictContainerInfo));
            cluster_byte_order::Reverse(e + 4, 4);
            cluster_byte_order::Reverse(e + 8, 2);
            for (size_t k = 0; k < 4; ++k)
                cluster_byte_order::Reverse(e + 10 + 4 * k, 4);
            cluster_byte_order::Reverse(e + 26, 2);
        },
        &unexpected);
    EXPECT_FALSE(unexpected);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        Reopen(highByteFirst ? hi : lo, highByteFirst);
        CPictContents* back = Back();
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->Containers(), nullptr);
        TPictContainerInfo read;
        int32_t size = 0;
        back->Containers()->GetAt(1, nullptr, nullptr, &read, int32_t(sizeof read), &size);
        EXPECT_EQ(size, int32_t(sizeof read));
        EXPECT_EQ(read.rect, info.rect);
        EXPECT_EQ(read.flags, info.flags);
    }
}

// A picture selection as the head of a cluster: its selected containers are its one stored
// field, read back in either byte order and put right after the read.
class PictSelectionClusterTest : public PictContentsClusterTest {
protected:
    CPictSelection* NewSelection() {
        return NewHead<CPictSelection>(kCPictSelectionClassTag, [](CObject* placeholder) {
            return new CPictSelection(nullptr, nullptr, 0, nullptr, placeholder);
        });
    }
    std::vector<int32_t> SelectedBack() {
        CObject* head = *cluster;
        if (!CObject::IsA(head, kCPictSelectionClassTag)) return {-99};
        return static_cast<CPictSelection*>(head)->Selected();
    }
    static void Patch(cluster_byte_order::Bytes& b, int32_t was, int32_t now) {
        uint8_t from[4], to[4];
        std::memcpy(from, &was, 4);
        std::memcpy(to, &now, 4);
        const auto at = std::search(b.begin(), b.end(), from, from + 4);
        ASSERT_NE(at, b.end()) << was;
        std::copy(to, to + 4, at);
    }
};

TEST_F(PictSelectionClusterTest, TheSelectedContainersComeBackInEitherByteOrder) {
    CPictSelection* s = NewSelection();
    for (const int16_t index : {0x0305, 0x0102, 0x0709})
        EXPECT_TRUE(s->SetSelected(index, true));
    EXPECT_EQ(s->Selected(), (std::vector<int32_t>{0x0102, 0x0305, 0x0709}));
    const cluster_byte_order::Bytes lo = Rewritten(*cluster);
    bool unexpected = false;
    const cluster_byte_order::Bytes hi = cluster_byte_order::ToHiLo(
        lo, container->DocuClassList(), [](uint32_t, uint8_t*, size_t) {}, &unexpected,
        [&](uint32_t tag, uint8_t* p, size_t length) {
            // The embedded list stands as an entry holding the list's own entries.
            if ((tag & cluster_byte_order::kEntryTagMask) !=
                (kFieldPictSelContainers & cluster_byte_order::kEntryTagMask)) {
                unexpected = true;
                return;
            }
            size_t at = 0;
            while (at < length) {
                cluster_byte_order::Bytes b(p + at, p + length);
                size_t k = 0;
                const uint32_t inner =
                    cluster_byte_order::Get32At(b, k) & cluster_byte_order::kEntryTagMask;
                cluster_byte_order::Reverse(p + at, 4);
                k += 4;
                const size_t n = cluster_byte_order::Packed(b, &k);
                if (inner == kCList32ClassTag)
                    for (size_t e = 0; e + 4 <= n; e += 4)
                        cluster_byte_order::Reverse(p + at + k + e, 4);
                else if (inner == cluster_byte_order::kFreeSlotsEntry && n >= 4)
                    cluster_byte_order::Reverse(p + at + k, 4);
                else
                    unexpected = true;
                at += k + n;
            }
        });
    EXPECT_FALSE(unexpected);
    EXPECT_NE(hi, lo);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        Reopen(highByteFirst ? hi : lo, highByteFirst);
        EXPECT_EQ(SelectedBack(), (std::vector<int32_t>{0x0102, 0x0305, 0x0709}));
    }
}

// Stored entries in any order, repeated, zero, negative or past the largest container index
// leave only the container indices, each once, in order.
TEST_F(PictSelectionClusterTest, AStoredListOutOfOrderOrNamingNoContainerIsPutRight) {
    struct TCase {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> patches; // stored entry -> damaged entry
        std::vector<int32_t> expected;
    };
    const TCase cases[] = {
        {"sound", {}, {0x1111, 0x2222, 0x3333, 0x4444}},
        {"out of order", {{0x1111, 0x5555}}, {0x2222, 0x3333, 0x4444, 0x5555}},
        {"repeated", {{0x2222, 0x3333}}, {0x1111, 0x3333, 0x4444}},
        {"zero and negative", {{0x1111, 0}, {0x3333, -5}}, {0x2222, 0x4444}},
        {"too large",
         {{0x4444, kPictSelLargestIndex + 1}, {0x1111, kPictSelLargestIndex}},
         {0x2222, 0x3333, kPictSelLargestIndex}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CPictSelection* s = NewSelection();
        for (const int16_t index : {0x1111, 0x2222, 0x3333, 0x4444})
            s->SetSelected(index, true);
        cluster_byte_order::Bytes bytes = Rewritten(*cluster);
        for (const auto& [was, now] : c.patches)
            Patch(bytes, was, now);
        Reopen(bytes, false);
        EXPECT_EQ(SelectedBack(), c.expected);
        cluster.DisposeClusterObjects();
    }
}

// A picture whose copy fails after it was entered (a list of its own fails to be copied) leaves
// no half copy behind: no entry of the document's list names it and no object stays for it in
// the file.
class PictCopyFailureTest : public DocumentFileTest {
protected:
    PictCopyFailureTest() : DocumentFileTest("pictures.vdoc", "C#+D", 0x6D042) {}
};

TEST_F(PictCopyFailureTest, APictureWhoseCopyFailsHalfWayLeavesNoHalfCopy) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    CMivoComponent* source = failing_copy_list::NewEnteredComponent(
        document, kCPictContentsClassTag,
        [](CObject* placeholder) { return new CPictContents(placeholder, 0); });
    ASSERT_NE(source, nullptr);
    failing_copy_list::ExpectFailedCopiesLeaveNothing(
        source, document, [&] { Save(document); }, [&] { return FileObjects(); });
}

} // namespace
