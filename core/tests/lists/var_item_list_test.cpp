/*
 * Checks that a list whose elements pair a record reference with data bytes keeps both right
 * through inserts, replaces, resizes, deletes and look-ups. The records count their own
 * references, so each case compares the counts with what the elements and handles should hold at
 * that moment. The look-ups (At, GetAt, GetHeldData, ElementText) are checked against each other
 * or against a model kept beside the list. Every case ends by releasing the list and expecting the
 * counts to be back at one, so a reference leaked or given back twice shows up there.
 */
#include "core/kernel/handle.h"
#include "core/tests/var_list_fixture.h"
#include "core/lists/var_item_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An item record that counts its references and lives on the test's stack.
class XCountedRecord final : public Sorvex::IItemRecord {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    // Only counts and never deletes, because the object is on the stack or inside a vector; a
    // count of zero would go unnoticed here and must be caught by the expectations.
    int32_t Release() override { return --refs; }
    CItemContainer* ItemContainer() override { return nullptr; }
    // Starts at one for the test's own hold, so a record in two elements reads 3.
    int32_t refs = 1;
};

} // namespace

// Each case runs in packed mode and in pointer mode.
class VarItemList : public ::testing::TestWithParam<uint16_t> {};

TEST_P(VarItemList, RecordsAreHeldAndDataSeenAfterThem) {
    XCountedRecord a, b;
    auto* list = new CVarItemList(nullptr, 0, 0, GetParam(), 0);
    EXPECT_EQ(list->InsertBefore(1, &a, "hello", 5, true), 1);
    EXPECT_EQ(list->InsertInOrder(&b, "xy", 2), 2);
    EXPECT_EQ(list->InsertInOrder("plain", 5), 3) << "an element without a record";
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(b.refs, 2);
    EXPECT_EQ(list->At(1), &a);
    EXPECT_EQ(list->At(3), nullptr);
    EXPECT_EQ(list->ElementSize(1), 5u);
    EXPECT_EQ(ElementText(list, 1), "hello");
    EXPECT_EQ(ElementText(list, 3), "plain");

    RItem held;
    char buffer[3] = {};
    uint32_t size = 0;
    // The buffer is one byte larger than the data, so the reported size, not the buffer's length,
    // tells how much of it counts.
    list->GetAt(2, &held, buffer, sizeof buffer, &size);
    EXPECT_EQ(held.Record(), &b);
    EXPECT_EQ(b.refs, 3) << "the caller's handle holds its own reference";
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(std::string(buffer, 2), "xy");
    // Assigning an empty handle gives back the third reference; without it the count of 3 expected
    // after the next replace would be 4.
    held = RItem();

    // Replacing the record moves the reference; replacing the data keeps the record.
    EXPECT_TRUE(list->ReplaceAt(1, &b, nullptr, 0));
    // Null data with length 0 means the data stay as they are. Record a drops to the test's own
    // reference, while b now has three: the test's, element 1's and element 2's.
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 3);
    EXPECT_EQ(ElementText(list, 1), "hello");
    EXPECT_FALSE(list->ReplaceAt(1, &b, "hello", 5)) << "nothing changed";
    EXPECT_TRUE(list->ReplaceAt(1, "bye", 3));
    EXPECT_EQ(list->At(1), &b);
    EXPECT_EQ(ElementText(list, 1), "bye");
    // Sizes count the data alone, so size 1 cuts "bye" to "b" and does not touch the record stored
    // with it.
    list->SetElementSize(1, 1);
    EXPECT_EQ(ElementText(list, 1), "b");
    EXPECT_EQ(list->At(1), &b);

    // Finding and comparing see the data only.
    EXPECT_EQ(list->Find("xy", 2, 0, 0), 2);

    list->DeleteAt(2);
    EXPECT_EQ(b.refs, 2);
    EXPECT_EQ(list->Count(), 2);
    list->Release();
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 1) << "the list let go of every record";
}

TEST_P(VarItemList, ShrinkingAndSlotReuseLetRecordsGo) {
    XCountedRecord r;
    auto* list =
        new CVarItemList(nullptr, 0, 0, static_cast<uint16_t>(GetParam() | kListReuseSlots), 0);
    for (int i = 0; i < 4; ++i)
        list->InsertInOrder(&r, "abcd", 4);
    // The same record in four elements takes four references, plus the test's own: 5.
    EXPECT_EQ(r.refs, 5);
    list->DeleteAt(2);
    EXPECT_EQ(r.refs, 4);
    EXPECT_EQ(list->At(2), nullptr) << "a freed slot has no record";
    EXPECT_EQ(list->InsertInOrder(nullptr, "z", 1), 2) << "the freed slot is used again";
    EXPECT_EQ(list->At(2), nullptr) << "no stale record in the reused slot";
    EXPECT_EQ(ElementText(list, 2), "z");
    // Cuts off elements 3 and 4, which takes the count from 4 to 2. What is left is the test's
    // reference and element 1's, since the reused slot 2 was filled with a null record.
    list->SetArrayCount(1, 0);
    EXPECT_EQ(r.refs, 2);
    list->Release();
    EXPECT_EQ(r.refs, 1);
}

TEST_P(VarItemList, ElementsWithoutRoomForARecordAreSafe) {
    // Elements made through the plain list operations have no record yet: they read as
    // empty and get a null record when they grow.
    XCountedRecord r;
    auto* list = new CVarItemList(nullptr, 0, 0, GetParam(), 0);
    // The cast selects the base class's insert, which stores the two bytes as they are with no
    // record in front of them.
    static_cast<CVarList*>(list)->InsertBefore(1, "ab", 2, true);
    EXPECT_EQ(list->ElementSize(1), 0u);
    EXPECT_EQ(list->At(1), nullptr);
    EXPECT_EQ(ElementText(list, 1), "");
    list->SetElementSize(1, 3);
    EXPECT_EQ(list->ElementSize(1), 3u);
    EXPECT_EQ(list->At(1), nullptr) << "the grown element's record starts null";
    EXPECT_TRUE(list->ReplaceAt(1, &r, "xyz", 3));
    EXPECT_EQ(ElementText(list, 1), "xyz");
    EXPECT_EQ(r.refs, 2);
    // An element read and written through its address keeps the record in front.
    THandle h;
    // The length answered is that of the data without the record, and the locked handle gives the
    // data's start, so copying three bytes there cannot overwrite the record.
    ASSERT_EQ(list->ComputeAddress(1, &h, true), 3);
    std::memcpy(h.Lock(), "XYZ", 3);
    list->ReleaseAddress(1, &h, true);
    EXPECT_EQ(ElementText(list, 1), "XYZ");
    EXPECT_EQ(list->At(1), &r);
    // Invalid indexes are ignored.
    EXPECT_EQ(list->At(0), nullptr);
    EXPECT_EQ(list->At(9), nullptr);
    // An index past the end must answer false and take no reference; the count of 2 checked below
    // would otherwise be 3.
    EXPECT_FALSE(list->ReplaceAt(9, &r, "a", 1));
    list->DeleteAt(9);
    EXPECT_EQ(r.refs, 2);
    list->Release();
    EXPECT_EQ(r.refs, 1);
}

TEST_P(VarItemList, HeldDataAnswerWhatHoldsRecordAndGetAtAnswer) {
    XCountedRecord r;
    auto* list =
        new CVarItemList(nullptr, 0, 0, static_cast<uint16_t>(GetParam() | kListReuseSlots), 0);
    list->InsertInOrder(&r, "record", 6);                         // 1: a record and data
    list->InsertInOrder(&r, "", 0);                               // 2: a record, no data
    list->InsertInOrder("plain", 5);                              // 3: data, no record
    static_cast<CVarList*>(list)->InsertBefore(4, "ab", 2, true); // 4: no room for a record
    list->InsertInOrder(&r, "gone", 4);                           // 5: deleted below
    list->InsertInOrder(&r, "longer than the buffer", 22);        // 6
    // With slot reuse on, the deleted element leaves a freed slot behind and element 6 keeps its
    // index, so the loop below also meets a freed slot.
    list->DeleteAt(5);
    // Taken after the delete: the test's reference and those of elements 1, 2 and 6 make 4.
    const int32_t refs = r.refs;
    // Runs from 0 to one past the count, so an invalid index on either side is tried too.
    for (int32_t i = 0; i <= list->Count() + 1; ++i) {
        char held[8] = {}, got[8] = {};
        // The 99 proves that a refused call writes the size: it must come back as 0, not stay
        // untouched.
        uint32_t heldSize = 99, gotSize = 0;
        // Validity is asked first, so HoldsRecord is reached only for valid elements.
        const bool holds = list->ElementValid(i) && list->HoldsRecord(i);
        EXPECT_EQ(list->GetHeldData(i, held, sizeof held, &heldSize), holds) << i;
        if (!holds) {
            EXPECT_EQ(heldSize, 0u) << i;
            continue;
        }
        list->GetAt(i, got, sizeof got, &gotSize);
        EXPECT_EQ(heldSize, gotSize) << i;
        // Compares all eight bytes, not just the reported size: element 6 reports 22 but only 8
        // fit, and for shorter data the zeros behind them must be left alone by both calls.
        EXPECT_EQ(std::string(held, sizeof held), std::string(got, sizeof got)) << i;
    }
    EXPECT_EQ(r.refs, refs) << "no reference taken or given back";
    uint32_t size = 0;
    EXPECT_TRUE(list->GetHeldData(1, nullptr, 0, &size));
    EXPECT_EQ(size, 6u) << "the size without a buffer";
    list->Release();
    EXPECT_EQ(r.refs, 1);
}

TEST_P(VarItemList, TheRecordAndTheDataTogetherAnswerAsEachAlone) {
    XCountedRecord r;
    auto* list =
        new CVarItemList(nullptr, 0, 0, static_cast<uint16_t>(GetParam() | kListReuseSlots), 0);
    list->InsertInOrder(&r, "record", 6);                         // 1: a record and data
    list->InsertInOrder(&r, "", 0);                               // 2: a record, no data
    list->InsertInOrder("plain", 5);                              // 3: data, no record
    static_cast<CVarList*>(list)->InsertBefore(4, "ab", 2, true); // 4: no room for a record
    list->InsertInOrder(&r, "gone", 4);                           // 5: deleted below
    list->InsertInOrder(&r, "longer than the buffer", 22);        // 6
    list->DeleteAt(5);
    const int32_t refs = r.refs;
    for (int32_t i = 0; i <= list->Count() + 1; ++i) {
        char both[8] = {}, alone[8] = {};
        // Three different starting values, so the sizes can agree only if the calls really write
        // them, also for invalid indexes.
        uint32_t bothSize = 99, aloneSize = 77, sizeOnly = 55;
        // Declared inside the loop, so both handles give their references back before the next
        // index is tried.
        RItem record, recordWithSize;
        list->GetAt(i, &record, both, sizeof both, &bothSize);
        list->GetAt(i, &recordWithSize, nullptr, 0, &sizeOnly);
        list->GetAt(i, alone, sizeof alone, &aloneSize);
        EXPECT_EQ(record.Record(), list->At(i)) << i;
        EXPECT_EQ(recordWithSize.Record(), list->At(i)) << i;
        EXPECT_EQ(bothSize, aloneSize) << i;
        EXPECT_EQ(sizeOnly, aloneSize) << i;
        EXPECT_EQ(std::string(both, sizeof both), std::string(alone, sizeof alone)) << i;
        if (record.Record()) {
            // Every non-null record here is r, held by two live handles, hence two above the count
            // noted before the loop.
            EXPECT_EQ(r.refs, refs + 2) << i << ": one reference a handle";
        }
    }
    EXPECT_EQ(r.refs, refs) << "every handle gave its reference back";
    list->Release();
    EXPECT_EQ(r.refs, 1);
}

// Each element's record and data as the lists' look-ups find them, while the packed data hold
// a gap behind an element resized near the end, while an element resized far from the gap lies
// aside, and after the packed form is read back whole.
TEST_P(VarItemList, RecordsAndDataAreFoundBesideAGapAndElementsPutAside) {
    constexpr int32_t kCount = 300;
    // Made at full size before any insert, because the list keeps the records' addresses and a
    // growing vector would move them.
    std::vector<XCountedRecord> records(kCount);
    std::vector<std::string> data(kCount);
    auto* list = new CVarItemList(nullptr, 0, 0, GetParam(), 0);
    for (int32_t i = 0; i < kCount; ++i) {
        data[size_t(i)] = "element " + std::to_string(i + 1) + std::string(size_t(i % 13), '.');
        list->InsertInOrder(&records[size_t(i)], data[size_t(i)].data(),
                            static_cast<uint32_t>(data[size_t(i)].size()));
    }
    // Compares every element with the model through each look-up, so it can be repeated after each
    // change of the list's layout.
    auto check = [&](const char* what) {
        for (int32_t i = 1; i <= kCount; ++i) {
            const std::string& want = data[size_t(i - 1)];
            // Must hold the longest element, since the string below is built from the full
            // reported size; the longest one made here has 50 bytes.
            char buffer[64] = {};
            uint32_t size = 0;
            RItem record;
            list->GetAt(i, &record, buffer, sizeof buffer, &size);
            EXPECT_EQ(record.Record(), &records[size_t(i - 1)]) << what << " " << i;
            EXPECT_EQ(std::string(buffer, size), want) << what << " " << i;
            EXPECT_EQ(list->At(i), &records[size_t(i - 1)]) << what << " " << i;
            uint32_t held = 0;
            EXPECT_TRUE(list->GetHeldData(i, nullptr, 0, &held)) << what << " " << i;
            EXPECT_EQ(held, want.size()) << what << " " << i;
            EXPECT_EQ(ElementText(list, i), want) << what << " " << i;
        }
        // The indexes just outside the list must give no record, whatever layout the data are in.
        for (int32_t i : {0, kCount + 1}) {
            RItem record;
            uint32_t size = 7;
            list->GetAt(i, &record, nullptr, 0, &size);
            EXPECT_EQ(record.Record(), nullptr) << what << " " << i;
            EXPECT_EQ(list->At(i), nullptr) << what << " " << i;
        }
    };
    check("packed");
    // Updates the model and the list together. The replace passes no record, so each element must
    // still have its first one when checked.
    auto resize = [&](int32_t i, size_t length) {
        data[size_t(i - 1)] = std::string(length, char('a' + i % 26));
        list->ReplaceAt(i, data[size_t(i - 1)].data(), static_cast<uint32_t>(length));
    };
    resize(kCount - 3, 40); // near the end: the gap comes behind it
    check("beside the gap");
    resize(4, 50); // far from the gap: put aside
    // Shrinks element 150 from 17 bytes to 3, so the check covers a shortened element as well as
    // grown ones.
    resize(kCount / 2, 3);
    check("aside");
    static_cast<CVarList*>(list)->PackedBytes(); // the packed form read: all back in place
    check("read back");
    list->Release();
    for (const XCountedRecord& r : records)
        EXPECT_EQ(r.refs, 1);
}

// The parameter is the list's flags: 0 leaves the data packed, and the memory form flag starts the
// list in pointer mode. Cases that need slot reuse add that flag to it.
INSTANTIATE_TEST_SUITE_P(Modes, VarItemList, ::testing::Values(uint16_t{0}, kVarListMemoryForm),
                         [](const ::testing::TestParamInfo<uint16_t>& info) {
                             // The name becomes the last part of the test's name, so it must be
                             // unique in the suite and free of spaces and punctuation.
                             return info.param ? std::string("PointerMode") : std::string("Packed");
                         });
