// The document's sections: cancelling frees a section's place and drops its element (unless of
// the kept kind), a subscriber is brought up to date only from a changed edition (or when
// forced), a failed first import takes the section away again, and the list is stored with the
// document.
#include "storage/sections/section_list.h"
#include "storage/tests/document_file_fixture.h"

#include "core/kernel/class_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/persistence/cluster_item.h"
#include "core/tests/exception_expect.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace section_list_test {

constexpr uint32_t kPlaceClusterType = 0x706C6163;
// Every section that Add makes lies at this part, so the same number comes back as the address
// freed and as the part of the stored place.
constexpr uint32_t kPlacePart = 0x90000003;
// The top bit is set, so as an int32_t this status is negative.
constexpr int32_t kRefused = static_cast<int32_t>(0x8003B018);
constexpr uint32_t kEditionSpecType = 0x34800; // the fake edition's specification
constexpr int16_t kEditionIndex = 4;

// An object that sections lie in: it records the addresses it is asked to free and the data
// messages it is sent, and may refuse the data.
class CSectionPlace : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CSectionPlace), nullptr);
        // One handler serves both tags, so messages of either kind land in the same `seen` list in
        // the order they arrive.
        for (const uint32_t tag : {kMsgFreeAddress, kMsgSetData}) {
            RegisterMessageMethod(&sClass, tag, &Seen);
        }
    }
    TClass* Class() const override { return &sClass; }
    explicit CSectionPlace(const CObject* owner) : CObject(owner) {}

    struct TSeen {
        uint32_t tag;
        uint32_t part;    // the address freed, or the target's part
        int32_t dataMode; // of a data message
        uintptr_t spec;   // the data message's value
    };
    // Called for both registered tags. It returns 0 for success or kRefused as a status, and an
    // accepted message leaves exactly one entry in `seen`, which is why the tests can count
    // messages by its size.
    static uintptr_t Seen(CObject* self, TMessage* message) {
        auto* place = static_cast<CSectionPlace*>(self);
        // Reads the payload while the TempRef still holds the looked-up value. An element the
        // message lacks reads as 0 and is no error.
        const auto element = [&](uint32_t key) -> uintptr_t {
            TempRef<TValue> v(message->LookupElement(key));
            return v ? v->payload : 0;
        };
        TSeen seen{message->MessageTag(), 0, 0, 0};
        if (seen.tag == kMsgFreeAddress) {
            seen.part = static_cast<uint32_t>(element(kElemAddressPart));
        } else {
            // Only the low 16 bits are kept, read as a signed number.
            seen.dataMode = static_cast<int16_t>(element(0x7D1D7));
            seen.spec = element(0x7D017);
            // Refusal concerns data messages alone, and it returns before the push, so a refused
            // import leaves no entry. Going through uint32_t keeps the upper half clear on a
            // 64-bit machine: the result is 0x8003B018, where widening the negative int32_t
            // directly would give 0xFFFFFFFF8003B018.
            if (place->refuse) return static_cast<uintptr_t>(static_cast<uint32_t>(kRefused));
        }
        place->seen.push_back(seen);
        return 0;
    }
    std::vector<TSeen> seen;
    bool refuse = false;
};
TClass CSectionPlace::sClass(0x7E73842, kCObjectClassTag, 0, &CSectionPlace::RegisterClass);

// Editions found by file-list index: each has a date, while the scope lasts.
class TFakeEditions {
public:
    TFakeEditions() {
        // The date is static and outlives each object, so it is reset here. Every test thus starts
        // with the edition not found until it sets a date.
        sDate = 0;
        CSectionList::TEditions editions;
        editions.locate = [](CMivoDocument*, int16_t index, uint32_t* date) {
            // A date of 0 stands for an edition that cannot be found, and `*date` is then left
            // unwritten. The lambda captures nothing, so it reads the date from the static member.
            if (index != kEditionIndex || sDate == 0) return false;
            *date = sDate;
            return true;
        };
        editions.fileSpec = [](CMivoDocument*, int16_t index, TValue* spec) {
            if (index != kEditionIndex) return false;
            spec->Set(kEditionSpecType, 0x5EC);
            return true;
        };
        before = CSectionList::SetEditions(editions);
    }
    ~TFakeEditions() { CSectionList::SetEditions(before); }
    // A copy would restore the former callbacks a second time, possibly while the original is
    // still in use.
    TFakeEditions(const TFakeEditions&) = delete;
    TFakeEditions& operator=(const TFakeEditions&) = delete;
    static inline uint32_t sDate = 0;

private:
    CSectionList::TEditions before;
};

class SectionListTest : public DocumentFileTest {
protected:
    SectionListTest() : DocumentFileTest("sections.vld", "C#+D", 0x6D042) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        document = NewDocument();
        // The cluster item is made around a placeholder first, because the place needs an owner
        // inside the new cluster before it can become the cluster's head.
        CObject* placeholder = nullptr;
        placeCluster = RClusterItem(container, &placeholder, kPlaceClusterType, 1);
        place = new CSectionPlace(placeholder);
        placeCluster.SetClusterHead(place, &placeholder);
        // The cluster holds its head from here on. `place` stays a plain pointer, good only while
        // placeCluster keeps the object, whereas `other` is a reference the fixture must release
        // itself.
        place->Release();
        other = new CSectionPlace(document);
    }
    void TearDown() override {
        // Both references are given up before the base fixture's own teardown runs, the reverse of
        // the order in SetUp.
        other->Release();
        placeCluster = RClusterItem();
        DocumentFileTest::TearDown();
    }
    // Returns the new section's number. With `in` null the section lies in `place`, and the file
    // index is the one the fake editions answer to, so a section can be located as soon as a date
    // is set.
    int32_t Add(uint32_t kind, uint16_t flags = 0, CObject* in = nullptr, uint32_t date = 0) {
        TSectionRecord record;
        record.kind = kind;
        record.flags = flags;
        record.fileIndex = kEditionIndex;
        record.modDate = date;
        return document->SectionList()->AddSection(TAddress(in ? in : place, kPlacePart), record);
    }
    CSectionList* Sections() { return document->SectionList(); }
    // Passing null for the record asks only whether the number names a section.
    bool Valid(int32_t section) { return Sections()->ReadSection(section, nullptr); }

    CMivoDocument* document = nullptr;
    RClusterItem placeCluster;
    CSectionPlace* place = nullptr;
    CSectionPlace* other = nullptr; // in the document's own cluster
};

TEST_F(SectionListTest, TheListIsMadeOnFirstRequest) {
    EXPECT_EQ(document->ExistingSectionList(), nullptr);
    CSectionList* sections = document->SectionList();
    ASSERT_NE(sections, nullptr);
    EXPECT_EQ(document->ExistingSectionList(), sections);
    EXPECT_EQ(document->SectionList(), sections);
    // The mask lets the list carry further flags without failing the test.
    EXPECT_EQ(sections->ListFlags() & kSectionListFlags, kSectionListFlags);
}

TEST_F(SectionListTest, CancellingFreesThePlaceAndDropsTheElementUnlessKept) {
    struct Case {
        uint32_t kind;
        bool kept;
    };
    for (const Case c : {Case{kSectionSubscriber, false}, Case{kSectionPublisher, false},
                         Case{kSectionKeptOnCancel, true}}) {
        place->seen.clear();
        const int32_t section = Add(c.kind);
        Sections()->CancelSection(section, true);
        // The place is told to free the address for the kept kind too; only the element's survival
        // differs between the cases.
        ASSERT_EQ(place->seen.size(), 1u) << std::hex << c.kind;
        EXPECT_EQ(place->seen[0].tag, kMsgFreeAddress);
        EXPECT_EQ(place->seen[0].part, kPlacePart);
        EXPECT_EQ(Valid(section), c.kept) << std::hex << c.kind;
    }
    place->seen.clear();
    // At most three sections were added, so 99 is a number the list never gave out.
    Sections()->CancelSection(99, true);
    EXPECT_TRUE(place->seen.empty()) << "a number that names no section is ignored";
}

TEST_F(SectionListTest, CancellingAllSectionsOfAnObjectLeavesTheOthers) {
    const int32_t first = Add(kSectionSubscriber);
    // Added between the two sections of `place`, so the cancelling has to pass over a survivor in
    // the middle, and that survivor's number must still be good afterwards.
    const int32_t elsewhere = Add(kSectionSubscriber, 0, other);
    const int32_t second = Add(kSectionPublisher);
    Sections()->CancelAllSections(place);
    EXPECT_FALSE(Valid(first));
    EXPECT_FALSE(Valid(second));
    EXPECT_TRUE(Valid(elsewhere));
    // The two sections share one part, yet each cancel sends its own message.
    EXPECT_EQ(place->seen.size(), 2u);
    EXPECT_TRUE(other->seen.empty());
}

TEST_F(SectionListTest, OnlyAChangedEditionOrAForcedUpdateBringsASubscriberUpToDate) {
    TFakeEditions editions;
    // Marked as updated before, with date 100 recorded, so an edition dated 100 counts as
    // unchanged.
    const int32_t section = Add(kSectionSubscriber, kSectionUpdated, nullptr, 100);
    TFakeEditions::sDate = 100;
    Sections()->UpdateSection(section, false, false);
    EXPECT_TRUE(place->seen.empty()) << "the edition is as it was";

    TFakeEditions::sDate = 250;
    // 250 differs from the recorded 100, so one data message goes out and the record then takes
    // the date 250.
    Sections()->UpdateSection(section, false, true);
    ASSERT_EQ(place->seen.size(), 1u);
    EXPECT_EQ(place->seen[0].tag, kMsgSetData);
    EXPECT_EQ(place->seen[0].dataMode, 26) << "updated before";
    EXPECT_EQ(place->seen[0].spec, 0x5ECu);
    TSectionRecord record;
    ASSERT_TRUE(Sections()->ReadSection(section, &record));
    EXPECT_EQ(record.modDate, 250u);

    // The recorded date and the edition's are both 250 now, so only the forcing can account for
    // the second message.
    Sections()->UpdateSection(section, true, false);
    EXPECT_EQ(place->seen.size(), 2u) << "forced";

    // A lost edition is marked, and nothing is sent.
    TFakeEditions::sDate = 0;
    Sections()->UpdateSection(section, false, false);
    ASSERT_TRUE(Sections()->ReadSection(section, &record));
    EXPECT_TRUE(record.flags & kSectionEditionMissing);
    EXPECT_EQ(place->seen.size(), 2u);
}

TEST_F(SectionListTest, AFailedFirstImportTakesTheSectionAwayAndAPublisherIsRefused) {
    TFakeEditions editions;
    TFakeEditions::sDate = 30;
    const int32_t publisher = Add(kSectionPublisher);
    // The edition is found and the update is forced, so the refusal can only come from the
    // section's kind.
    EXPECT_ERROR_STATUS(Sections()->UpdateSection(publisher, true, false), kStatusBadParameter);

    // Lacks kSectionUpdated, which makes this the first import. Its date of 0 differs from the
    // edition's 30, so the import is tried without forcing.
    const int32_t first = Add(kSectionSubscriber);
    place->refuse = true;
    EXPECT_ERROR_STATUS(Sections()->UpdateSection(first, false, false), kRefused);
    EXPECT_FALSE(Valid(first)) << "a first import that fails cancels the section";

    // The same as `first` but for the kSectionUpdated flag, which alone decides that the section
    // outlives the refusal.
    const int32_t updated = Add(kSectionSubscriber, kSectionUpdated);
    EXPECT_ERROR_STATUS(Sections()->UpdateSection(updated, false, false), kRefused);
    EXPECT_TRUE(Valid(updated)) << "a later update that fails keeps it";
}

TEST_F(SectionListTest, TheModificationDateIsTakenFromTheEditionWhenItIsFound) {
    TFakeEditions editions;
    // The fake editions start with date 0, so the first UpdateModDate finds no edition and must
    // leave the 5 alone.
    const int32_t section = Add(kSectionSubscriber, 0, nullptr, 5);
    TSectionRecord record;
    // Not found: the date stays.
    Sections()->UpdateModDate(section);
    ASSERT_TRUE(Sections()->ReadSection(section, &record));
    EXPECT_EQ(record.modDate, 5u);
    TFakeEditions::sDate = 77;
    Sections()->UpdateModDate(section);
    ASSERT_TRUE(Sections()->ReadSection(section, &record));
    EXPECT_EQ(record.modDate, 77u);
    // The edition is up to date now.
    EXPECT_EQ(Sections()->LocateEdition(section, nullptr), 1);
    // A number that names no section changes nothing.
    Sections()->UpdateModDate(section + 100);
}

TEST_F(SectionListTest, WithoutEditionsAForcedUpdateFailsClearly) {
    // No TFakeEditions is made here. The section counts as updated before, so the failure must not
    // cancel it.
    const int32_t section = Add(kSectionSubscriber, kSectionUpdated);
    EXPECT_ERROR_STATUS(Sections()->UpdateSection(section, true, false), kStatusMissing);
    EXPECT_TRUE(Valid(section));
    EXPECT_TRUE(place->seen.empty());
}

TEST_F(SectionListTest, TheListIsStoredWithTheDocument) {
    // Uses `other` because it lies in the document's own cluster, while `place` heads a separate
    // one.
    const int32_t section = Add(kSectionSubscriber, kSectionManual, other, 77);
    other->Release();
    // The test lets go of the object before saving. An ownerless one takes its place so that
    // TearDown still has a reference to release.
    other = new CSectionPlace(nullptr);
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    // SectionList() would make an empty list on request, so only ExistingSectionList() shows that
    // one was really read.
    CSectionList* read = document->ExistingSectionList();
    ASSERT_NE(read, nullptr);
    TSectionRecord record;
    ASSERT_TRUE(read->ReadSection(section, &record));
    EXPECT_EQ(record.kind, kSectionSubscriber);
    EXPECT_EQ(record.flags, kSectionManual | kSectionSaved) << "the save marks it saved";
    EXPECT_EQ(record.fileIndex, kEditionIndex);
    EXPECT_EQ(record.modDate, 77u);
    // The object of the earlier document is gone, so the place is checked by its cluster item and
    // part, not by pointer.
    EXPECT_EQ(read->SectionPlace(section).Item(), document->ClusterItem());
    EXPECT_EQ(read->SectionPlace(section).Part(), kPlacePart);
}

} // namespace section_list_test
