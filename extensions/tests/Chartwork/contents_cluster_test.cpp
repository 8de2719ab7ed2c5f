// A chart stored as the head of a cluster: its fields, its references and an old document's
// reference list come back when the cluster is read again.
#include "chart_fixture.h"

#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/class_list.h"
#include "core/lists/list32.h"
#include "core/lists/object_list.h"
#include "core/streams/item_stream.h"
#include "core/streams/stream_kinds.h"
#include "core/persistence/docu_class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/exception_expect.h"
#include "components/kernel/containers.h"
#include "core/kernel/class_descriptor.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/types/category_type.h"
#include "extensions/Chartwork/model/store_per_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// The layout record as older documents described it: the same fields under the older id.
struct TOldStorePerView {
    static TStruct sStruct;
    static void RegisterClass() { TGStorePerView::RegisterLayout(&sStruct); }
};
TStruct TOldStorePerView::sStruct(kTypeGStorePerViewOld, 0, 0, &TOldStorePerView::RegisterClass);

constexpr uint32_t kChartClusterType = 0x63676374; // 'cgct'
constexpr uint32_t kStoredPartTag = 0x16B4A15;

class ContentsClusterTest : public StoredClusterTest {
protected:
    CGContents* NewChart() {
        return NewHead<CGContents>(
            kChartClusterType, [](CObject* placeholder) { return new CGContents(placeholder); });
    }
    // A persistent object of the chart that owns formulas.
    CGValueList* NewOwner(CGContents* chart, uint32_t tag) {
        auto* list = new CGValueList(chart, nullptr, tag, 0, chart);
        chart->AddValueList(list);
        list->Release();
        return list;
    }
    // The document's class dictionary in its stored form, and the dictionary read from one.
    std::vector<uint8_t> DictBytes() {
        auto* s = new TItemStream;
        container->DocuClassList()->WriteDict(*s);
        s->Flush();
        RItem item;
        s->BufferItem(&item);
        std::vector<uint8_t> b = ItemBytes(item);
        s->Release();
        return b;
    }
    void LoadDict(const std::vector<uint8_t>& b) {
        RItem item;
        item.New(nullptr, 0, 0);
        item.Record()->Write(0, b.data(), static_cast<int32_t>(b.size()));
        auto* s = new TItemStream(&item);
        TempRef<TStream> hold(s);
        container->DocuClassList()->LoadDict(*s);
    }
    // An old element's value: the tag of the part its formula fills, flattened.
    static std::vector<uint8_t> TagBytes() {
        TValue tag;
        tag.Set(kTypeTag, kStoredPartTag);
        TBufferStream flat(64, true);
        tag.Flatten(&flat);
        const auto* p = static_cast<const uint8_t*>(flat.Buffer(nullptr));
        return std::vector<uint8_t>(p, p + flat.GetPos());
    }
    CGContents* Reloaded(CGContents* chart) {
        const std::vector<uint8_t> bytes = Rewritten(chart);
        Reopen(bytes, false);
        auto* back = dynamic_cast<CGContents*>(*cluster);
        return back;
    }
};

TEST_F(ContentsClusterTest, AChartComesBackWithItsFieldsAndReferences) {
    CGContents* chart = NewChart();
    chart->SetReserved(7, 9);
    chart->SetGraphRect(TRect(1, 2, 3, 4));
    chart->SetTitleRect(TRect(5, 6, 7, 8));
    chart->SetSectionIndex(0, 0);
    chart->SetDisplayFlags(
        static_cast<uint16_t>(chart->DisplayFlags() | kDisplaySeveralViews | kDisplayTitleShown));
    CGValueList* a = NewOwner(chart, 0x16C1A15);
    CGValueList* b = NewOwner(chart, 0x16C1A25);
    CGReferenceList* refs = chart->ReferenceList();
    const int32_t ea = refs->AddReference(a, kStoredPartTag);
    refs->AddReference(a, kStoredPartTag);
    const int32_t eb = refs->AddReference(b, kStoredPartTag);
    CGContents* back = Reloaded(chart);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ReservedA(), 7u);
    EXPECT_EQ(back->ReservedB(), 9u);
    EXPECT_EQ(back->GraphRect().bottom, 4);
    EXPECT_EQ(back->TitleRect().left, 5);
    EXPECT_EQ(back->TitlePlace(), 2);
    EXPECT_EQ(back->LegendPlace(), 4);
    EXPECT_EQ(back->DisplayFlags(), kDisplayNewChart | kDisplayTitleShown)
        << "the several-views flag is dropped when read";
    EXPECT_EQ(back->GalleryGroup(), kCgDefaultGalleryGroup);
    EXPECT_EQ(back->GalleryEntry(), 1);
    CGReferenceList* r = back->ReferenceList();
    ASSERT_NE(r, nullptr);
    uint32_t tag = 0;
    auto* oa = dynamic_cast<CGValueList*>(r->GetReference(ea, &tag));
    ASSERT_NE(oa, nullptr);
    EXPECT_EQ(tag, kStoredPartTag);
    EXPECT_EQ(oa->Tag(), 0x16C1A15u);
    EXPECT_EQ(r->UseCountAt(ea), 2);
    auto* ob = dynamic_cast<CGValueList*>(r->GetReference(eb, &tag));
    ASSERT_NE(ob, nullptr);
    EXPECT_EQ(ob->Tag(), 0x16C1A25u);
    EXPECT_EQ(r->UseCountAt(eb), 1);
}

// The 3D settings are kept inline with the chart: a turned, lit and scaled chart comes back
// so, its angles to the fraction while they agree with its type's whole degrees. A chart
// stored before it kept them (its stored form names no such field) reads the defaults, turned
// as its type says.
TEST_F(ContentsClusterTest, TheChartsThreeDSettingsComeBackAndAnOlderChartTakesTheDefaults) {
    CGContents* chart = NewChart();
    auto* type = new CGCategory(chart);
    chart->SetType(type);
    type->Release();
    const int16_t whole[3] = {20, -35, 3};
    for (int i = 0; i < 3; ++i)
        type->SetRotation(i, whole[i]);
    CGView3DParam* p = chart->ViewParams();
    p->SetRotate(20.25, -34.75, 3.0);
    p->SetLight(TGVector{-300, 40, 90});
    p->SetViewpoint(TGVector{-150, 80, 1200});
    p->SetMinViewpointDistance(900);
    p->SetScales(1.5, 0.75);
    p->SetOffsets(IntToFixed(12), -IntToFixed(7));
    p->SetFlags(kView3DLighting | kView3DSoftShading);
    const std::vector<uint8_t> stored = Rewritten(chart);

    Reopen(stored, false);
    auto* back = dynamic_cast<CGContents*>(*cluster);
    ASSERT_NE(back, nullptr);
    const CGView3DParam* q = back->ViewParams();
    EXPECT_DOUBLE_EQ(q->RotX(), 20.25);
    EXPECT_DOUBLE_EQ(q->RotY(), -34.75);
    EXPECT_DOUBLE_EQ(q->RotZ(), 3.0);
    TGMatrix turned;
    turned.SetRot(20.25, -34.75, 3.0);
    EXPECT_DOUBLE_EQ(q->Rotation().m01, turned.m01);
    EXPECT_DOUBLE_EQ(q->Rotation().m12, turned.m12);
    EXPECT_TRUE(q->Light().Equal(TGVector{-300, 40, 90}));
    EXPECT_TRUE(q->Viewpoint().Equal(TGVector{-150, 80, 1200}));
    EXPECT_DOUBLE_EQ(q->MinViewpointDistance(), 900);
    EXPECT_DOUBLE_EQ(q->XScale(), 1.5);
    EXPECT_DOUBLE_EQ(q->YScale(), 0.75);
    EXPECT_EQ(q->XOffset(), IntToFixed(12));
    EXPECT_EQ(q->YOffset(), -IntToFixed(7));
    EXPECT_EQ(q->Flags(), kView3DLighting | kView3DSoftShading);

    // The same chart as a program that kept no 3D settings stored it: in the document's class
    // dictionary the chart's field for them is renamed to a tag no class knows, so that no
    // stored entry fills them.
    std::vector<uint8_t> dict = DictBytes();
    const uint8_t field[4] = {0x45, 0x88, 0x6A, 0x01}; // the settings' field tag, low byte first
    int renamed = 0;
    for (size_t at = 0; at + 4 <= dict.size(); ++at)
        if (std::equal(field, field + 4, dict.begin() + static_cast<std::ptrdiff_t>(at))) {
            dict[at] = 0xF5, dict[at + 1] = 0x8F;
            ++renamed;
        }
    ASSERT_EQ(renamed, 1);
    LoadDict(dict);
    Reopen(stored, false);
    back = dynamic_cast<CGContents*>(*cluster);
    ASSERT_NE(back, nullptr);
    q = back->ViewParams();
    EXPECT_DOUBLE_EQ(q->RotX(), 20) << "the type's whole degrees";
    EXPECT_DOUBLE_EQ(q->RotY(), -35);
    EXPECT_DOUBLE_EQ(q->RotZ(), 3);
    EXPECT_TRUE(q->Light().Equal(kView3DDefaultLight));
    EXPECT_TRUE(q->Viewpoint().Equal(TGVector{0, 0, kView3DDefaultDistance}));
    EXPECT_DOUBLE_EQ(q->MinViewpointDistance(), kView3DDefaultDistance);
    EXPECT_DOUBLE_EQ(q->XScale(), 1.0);
    EXPECT_DOUBLE_EQ(q->YScale(), 1.0);
    EXPECT_EQ(q->XOffset(), 0);
    EXPECT_EQ(q->Flags(), kView3DDefaultFlags);
}

TEST_F(ContentsClusterTest, AnOldReferenceListIsConvertedWhenTheChartIsRead) {
    CGContents* chart = NewChart();
    CGValueList* owner = NewOwner(chart, 0x16C1A15);
    auto* old = new CGOldRefereList(chart, 0);
    TValue tag;
    tag.Set(kTypeTag, kStoredPartTag);
    TBufferStream flat(64, true);
    tag.Flatten(&flat);
    const auto* p = static_cast<const uint8_t*>(flat.Buffer(nullptr));
    const std::vector<uint8_t> value(p, p + flat.GetPos());
    // The old form kept one element more than it had entries.
    const int32_t first = old->AppendElement(owner, value);
    old->UseAt(first);
    old->UseAt(first);
    old->AppendElement(nullptr, {});
    chart->SetOldReferences(old);
    old->Release();
    CGContents* back = Reloaded(chart);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->OldReferences(), nullptr) << "converted and freed";
    CGReferenceList* r = back->ReferenceList();
    uint32_t got = 0;
    auto* o = dynamic_cast<CGValueList*>(r->GetReference(1, &got));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Tag(), 0x16C1A15u);
    EXPECT_EQ(got, kStoredPartTag);
    EXPECT_EQ(r->UseCountAt(1), 3);
    EXPECT_EQ(r->CountUsed(), 1);
}

// An old reference list stored with a next list that leads back to it (damage: the list itself,
// or a list only it reaches that names it again) is in a cycle of its own once the chart has
// converted it and no longer names it: it goes all the same, and gives back its hold on the
// owner it named, which the chart alone holds again.
TEST_F(ContentsClusterTest, AnOldListInACycleOfItsOwnGoesOnceConverted) {
    for (const bool throughAnother : {false, true}) {
        SCOPED_TRACE(throughAnother ? "through a list only it reaches" : "naming itself");
        CGContents* chart = NewChart();
        CGValueList* owner = NewOwner(chart, 0x16C1A15);
        const int32_t ownerUses = owner->RefCount();
        auto* old = new CGOldRefereList(chart, 0);
        old->AppendElement(owner, TagBytes());
        old->AppendElement(nullptr, {});
        chart->SetOldReferences(old);
        old->Release();
        CList* between = throughAnother ? new CList32(chart, 0, 0, 0, 0) : nullptr;
        if (between) {
            old->SetNextList(between);
            between->SetNextList(old);
            between->Release();
        } else {
            old->SetNextList(old);
        }
        const std::vector<uint8_t> stored = Rewritten(chart);
        old->SetNextList(nullptr); // the chart in memory keeps no cycle
        Reopen(stored, false);
        auto* back = dynamic_cast<CGContents*>(*cluster);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->OldReferences(), nullptr);
        CGValueList* read = back->GetValueList(0x16C1A15, 0);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->RefCount(), ownerUses) << "the old list's hold on it is given back";
        uint32_t got = 0;
        EXPECT_EQ(back->ReferenceList()->GetReference(1, &got), read);
        EXPECT_EQ(got, kStoredPartTag);
    }
}

// An old reference list whose element names the list itself as its owner (damage) would hold
// itself for good: the chart is refused. The list's own release after its conversion would also
// let such a list go, so this pins the refusal itself, a safeguard should that release change.
TEST_F(ContentsClusterTest, AnOldListNamingItselfAsAnOwnerIsRefused) {
    CGContents* chart = NewChart();
    auto* old = new CGOldRefereList(chart, 0);
    old->AppendElement(old, TagBytes());
    old->AppendElement(nullptr, {});
    chart->SetOldReferences(old);
    old->Release();
    const std::vector<uint8_t> stored = Rewritten(chart);
    old->GiveBackOwners(); // the chart in memory keeps no cycle
    Reopen(stored, false);
    EXPECT_ERROR_STATUS(*cluster, kStatusBadCluster);
}

// An old reference list that its chart does not name (damage: reached through the series list's
// next list) is never converted: it names no owner, and holds none, so that the series list it
// named keeps only the chart's hold and goes with the chart.
TEST_F(ContentsClusterTest, AnOldListItsChartDoesNotNameHoldsNoOwner) {
    CGContents* chart = NewChart();
    CGSeriesList* series = chart->SeriesList();
    ASSERT_NE(series, nullptr);
    const int32_t seriesUses = series->RefCount();
    auto* stray = new CGOldRefereList(chart, 0);
    stray->AppendElement(series, TagBytes());
    stray->AppendElement(nullptr, {});
    series->SetNextList(stray);
    stray->Release();
    const std::vector<uint8_t> stored = Rewritten(chart);
    series->SetNextList(nullptr); // the stray list goes, and its hold with it
    Reopen(stored, false);
    auto* back = dynamic_cast<CGContents*>(*cluster);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->SeriesList()->RefCount(), seriesUses);
    auto* read = dynamic_cast<CGOldRefereList*>(back->SeriesList()->NextList());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Count(), 1);
    EXPECT_EQ(read->GetElement(1, nullptr), nullptr);
}

// A chart refused once its parts are read back (a series' stored value lists holding the chart
// itself), before its old reference list is converted: the old list gives back its holds on
// its owners first, so that a cycle through one of them (the series list it names, whose next
// list names the old list) goes with the refused read (the leak checker tells).
TEST_F(ContentsClusterTest, AChartRefusedBeforeItsOldListIsConvertedLeavesNothing) {
    CGContents* chart = NewChart();
    AddSeriesWithValueList(chart);
    CGSeriesList* series = chart->SeriesList();
    auto* old = new CGOldRefereList(chart, 0);
    old->AppendElement(series, TagBytes());
    old->AppendElement(nullptr, {});
    chart->SetOldReferences(old);
    old->Release();
    series->SetNextList(old);
    std::vector<uint8_t> stored = Rewritten(chart);
    series->SetNextList(nullptr); // the chart in memory keeps no cycle
    // The series' stored value lists name the chart (object 1) in place of its value list.
    int edited = 0;
    cluster_byte_order::EditObjectsOfClass(
        stored, container->DocuClassList(), kCObjectListClassTag, nullptr,
        [&](uint32_t tag, uint8_t*, uint8_t* data, size_t length) {
            if (tag != kCObjectListClassTag || length != 2) return;
            data[0] = 1;
            data[1] = 0;
            ++edited;
        });
    ASSERT_EQ(edited, 1);
    Reopen(stored, false);
    EXPECT_ERROR_STATUS(*cluster, kStatusBadCluster);
}

TEST_F(ContentsClusterTest, AnOldListOfOneStoredElementReadsEmpty) {
    CGContents* chart = NewChart();
    auto* old = new CGOldRefereList(chart, 0);
    old->AppendElement(nullptr, {});
    chart->SetOldReferences(old);
    old->Release();
    CGContents* back = Reloaded(chart);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ReferenceList()->Count(), 0);
}

TEST_F(ContentsClusterTest, TwoContainersKeepTwoLayoutRecords) {
    CGContents* chart = NewChart();
    chart->SetGraphRect(TRect(1, 2, 3, 4));
    const int32_t first = chart->InstallInContainer();
    chart->SetGraphRect(TRect(10, 20, 30, 40));
    const int32_t second = chart->InstallInContainer();
    TGStorePerView record;
    chart->GetStoreForView(second, &record);
    record.title = TRect(5, 6, 7, 8);
    chart->ReplaceStoreForView(second, record);
    ASSERT_EQ(chart->CountContainers(), 2);

    CGContents* back = Reloaded(chart);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->CountContainers(), 2);
    EXPECT_EQ(back->Containers()->ClientDataType(), kTypeGStorePerView);
    TGStorePerView a, b;
    back->GetStoreForView(first, &a);
    back->GetStoreForView(second, &b);
    EXPECT_EQ(a.kind, kStoreKindPlain);
    EXPECT_EQ(a.graph.right, 3);
    EXPECT_EQ(b.graph.right, 30);
    EXPECT_EQ(b.title.left, 5);
    EXPECT_EQ(a.title.left, 0);
}

TEST_F(ContentsClusterTest, RecordsStoredUnderTheOlderIdComeBackUnderThePresentOne) {
    CGContents* chart = NewChart();
    chart->MakeContainers(kTypeGStorePerViewOld);
    chart->SetLegendRect(TRect(11, 12, 13, 14));
    const int32_t slot = chart->InstallInContainer();
    ASSERT_EQ(chart->Containers()->ClientDataType(), kTypeGStorePerViewOld);

    CGContents* back = Reloaded(chart);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->Containers(), nullptr);
    EXPECT_EQ(back->Containers()->ClientDataType(), kTypeGStorePerView);
    TGStorePerView record;
    back->GetStoreForView(slot, &record);
    EXPECT_EQ(record.legend.left, 11);
    EXPECT_EQ(record.legend.bottom, 14);
}

TEST_F(ContentsClusterTest, EntriesOfOpenViewsGoWhenTheChartIsRead) {
    CGContents* chart = NewChart();
    const int32_t plain = chart->InstallInContainer();
    const int32_t open = chart->InstallInContainer();
    TGStorePerView record;
    chart->GetStoreForView(open, &record);
    record.kind = kStoreKindOpen;
    chart->ReplaceStoreForView(open, record);

    CGContents* back = Reloaded(chart);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->Containers(), nullptr);
    EXPECT_TRUE(back->Containers()->ElementValid(plain));
    EXPECT_FALSE(back->Containers()->ElementValid(open));
}

} // namespace

namespace {

// The address, the flag word and the record of a container slot, turned to high byte first.
void SlotToHiLo(uint8_t* p, size_t size) {
    ASSERT_EQ(size, 10u + kGStorePerViewBytes) << "the record takes exactly its 50 bytes";
    cluster_byte_order::Reverse(p + 4, 4);
    cluster_byte_order::Reverse(p + 8, 2);
    for (size_t k = 0; k < 12; ++k)
        cluster_byte_order::Reverse(p + 12 + 4 * k, 4);
}

TEST_F(ContentsClusterTest, ALayoutRecordIsStoredAsItsFiftyBytesInEitherByteOrder) {
    auto* slots = NewHead<CContainers>(kChartClusterType, [](CObject* placeholder) {
        return new CContainers(placeholder, kTypeGStorePerView);
    });
    TGStorePerView record;
    record.kind = kStoreKindPlain;
    record.graph = TRect(-0x640000, 0x10203, 0x640000, 0x7FFFFFFF);
    record.title = TRect(1, 2, 3, 4);
    record.legend = TRect(0x01020304, -1, 0, 9);
    uint8_t element[2 + kGStorePerViewBytes] = {};
    record.WriteImage(element + 2);
    slots->InsertBefore(1, nullptr, element, sizeof element, true);
    const std::vector<uint8_t> lo = Rewritten(slots);
    CDocuClassList* dict = container->DocuClassList();
    const auto* written = dynamic_cast<CContainers*>(*cluster);
    ASSERT_NE(written, nullptr);
    ASSERT_GT(written->DataClassIndex(), 0);
    EXPECT_EQ(dict->ElementBytes(written->DataClassIndex()), kGStorePerViewBytes);
    const std::vector<uint8_t> hi = cluster_byte_order::ToHiLo(lo, dict, &SlotToHiLo);
    EXPECT_NE(hi, lo);
    for (const bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst);
        Reopen(highFirst ? hi : lo, highFirst);
        auto* read = dynamic_cast<CContainers*>(*cluster);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->ClientDataType(), kTypeGStorePerView);
        uint8_t bytes[kGStorePerViewBytes + 4] = {};
        int32_t size = 0;
        read->GetAt(1, nullptr, nullptr, bytes, sizeof bytes, &size);
        ASSERT_EQ(size, kGStorePerViewBytes);
        TGStorePerView back;
        ASSERT_TRUE(back.ReadImage(bytes, static_cast<size_t>(size)));
        EXPECT_EQ(back.kind, kStoreKindPlain);
        EXPECT_EQ(back.graph, record.graph);
        EXPECT_EQ(back.title, record.title);
        EXPECT_EQ(back.legend, record.legend);
    }
}

// A slot whose record stops short of its 50 bytes makes the list unreadable, not a record read
// past its end.
TEST_F(ContentsClusterTest, ACutLayoutRecordIsABadCluster) {
    auto* slots = NewHead<CContainers>(kChartClusterType, [](CObject* placeholder) {
        return new CContainers(placeholder, kTypeGStorePerView);
    });
    uint8_t element[2 + kGStorePerViewBytes - 1] = {};
    element[2] = kStoreKindPlain;
    slots->InsertBefore(1, nullptr, element, sizeof element, true);
    const std::vector<uint8_t> lo = Rewritten(slots);
    for (const bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst);
        std::vector<uint8_t> bytes = lo;
        if (highFirst)
            bytes =
                cluster_byte_order::ToHiLo(lo, container->DocuClassList(), [](uint8_t* p, size_t) {
                    cluster_byte_order::Reverse(p + 4, 4);
                    cluster_byte_order::Reverse(p + 8, 2);
                });
        Reopen(bytes, highFirst);
        EXPECT_ERROR_STATUS(*cluster, kStatusBadCluster);
    }
}

} // namespace
