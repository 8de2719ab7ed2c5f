// A drawing's records and references: references follow their objects through insertion,
// deletion, moves and exchanges; use counts of own references and references with parts;
// part codes made, copied, released and resolved; groups, matrices, transparency and guides.
#include "draw/tests/draw_fixture.h"

#include "components/kernel/tenants.h"
#include "core/dictionaries/dictionary.h"
#include "core/lists/list32.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Drives a drawing's contents object through edits of its records and reads the results back
// through indexes, references and part codes. An index is a one-based place that shifts as records
// come and go; a reference is a number that keeps naming its object, so many tests take references
// first, edit, and then turn them back into indexes to see where the objects went. The helpers
// below build such a set, read it back and link records into groups by writing the stored header.
// Later tests use the same drawing to check its property lists, its cached curve information,
// record resizing under a loom, clones and default names.
class DrawContentsTest : public DrawTest {
protected:
    // n objects, each with its own reference; answers the references in index order.
    std::vector<int32_t> Objects(int n) {
        std::vector<int32_t> refs;
        for (int i = 1; i <= n; ++i) {
            // The width grows with i, so no two records share their bounds and a moved record can
            // be told from its neighbours.
            const int32_t index = Append(Record(1, TRect(0, 0, 0x10000 * i, 0x10000)));
            // Part 0 asks for the object's own reference. While nothing has moved, refs[i - 1]
            // names the object at index i.
            refs.push_back(contents->CreateObjectDataRef(index, 0));
        }
        return refs;
    }
    std::vector<int32_t> Indexes(const std::vector<int32_t>& refs) {
        std::vector<int32_t> out;
        // A reference whose object was deleted answers 0, so a gone object shows as 0 in the
        // result and keeps its place there.
        for (int32_t r : refs)
            out.push_back(contents->GetRefObject(r));
        return out;
    }
    // Sets the record's group reference.
    void SetGroup(int32_t index, int32_t groupReference) {
        THandle h;
        contents->GetObjectData(index, &h, nullptr, true);
        const auto g = static_cast<uint32_t>(groupReference);
        // The reference is copied bytewise into the stored header, at the place the header's
        // layout gives. The write must lie between GetObjectData and ReleaseObjectData, since the
        // handle gives the record's bytes for that span.
        std::memcpy(h.Lock() + offsetof(TDrawObjHeader, parentRef), &g, 4);
        contents->ReleaseObjectData(index, &h, true);
    }
};

// Appending gives the new record index 4, behind the three referenced ones, which stay at 1, 2 and
// 3. Inserting at 1 pushes each of them up by one.
TEST_F(DrawContentsTest, InsertingAtTheEndChangesNoReferenceAndAtOneMovesEveryOne) {
    const std::vector<int32_t> refs = Objects(3);
    Append(Record(1, TRect()));
    EXPECT_EQ(Indexes(refs), (std::vector<int32_t>{1, 2, 3}));
    contents->InsertBefore(1, Record(1, TRect()).data(), kDrawObjHeaderBytes + 4);
    EXPECT_EQ(Indexes(refs), (std::vector<int32_t>{2, 3, 4}));
    // The first object now stands at 2 and its header still carries its reference. The table from
    // reference to index and the number stored in the record have to agree after each edit.
    EXPECT_EQ(Header(2).ownReference, static_cast<uint32_t>(refs[0]));
}

// With three objects, deleting the second leaves the first at 1, turns the second's references
// into 0 and brings the third down from 3 to 2.
TEST_F(DrawContentsTest, DeletingMarksTheObjectsReferencesGoneAndMovesTheLaterOnesDown) {
    const std::vector<int32_t> refs = Objects(3);
    const int32_t part = contents->CreateObjectDataRef(2, 7);
    contents->DeleteAt(2);
    EXPECT_EQ(Indexes(refs), (std::vector<int32_t>{1, 0, 2}));
    // The reference to part 7 was made for the same object, so it goes with the object just as the
    // own reference does.
    EXPECT_EQ(contents->GetRefObject(part), 0);
    // A part code of the gone object resolves to the drawing itself.
    TValue* code = contents->MakePartCode(refs[1], true);
    // Neither start value is a valid answer, so the 0 read below must have been written by the
    // call.
    int32_t index = -1;
    int16_t p = -1;
    // Resolving succeeds although the object is gone. A caller therefore has to look at the index,
    // where 0 means the drawing, before using it to reach a record.
    EXPECT_TRUE(contents->ResolvePartCode(code, &index, &p, nullptr));
    EXPECT_EQ(index, 0);
    code->Release();
}

// Moving 2 to 5 brings objects 3, 4 and 5 down by one and puts object 2 at 5; moving 5 to 2 pushes
// objects 2, 3 and 4 up by one. A target beyond the end, 9 of 6, becomes the last index, and a
// move onto the same index changes nothing.
TEST_F(DrawContentsTest, MovingFollowsTheTableOfThePart) {
    struct Case {
        int32_t from, to;
        std::vector<int32_t> expected;
    };
    for (const Case& c : {Case{2, 5, {1, 5, 2, 3, 4, 6}}, Case{5, 2, {1, 3, 4, 5, 2, 6}},
                          Case{2, 9, {1, 6, 2, 3, 4, 5}}, Case{3, 3, {1, 2, 3, 4, 5, 6}}}) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        // The cases share one drawing, so it is emptied before each. Deleting from the end needs
        // no later record to move.
        while (contents->Count() > 0)
            contents->DeleteAt(contents->Count());
        const std::vector<int32_t> refs = Objects(6);
        // The record goes with its references.
        const TRect moved = Header(c.from).bounds;
        contents->MovePrimitive(c.from, c.to);
        EXPECT_EQ(Indexes(refs), c.expected);
        // refs counts from 0 and indexes from 1, hence the minus one. Equal bounds show that the
        // record itself moved and not just the entry in the table.
        EXPECT_EQ(Header(contents->GetRefObject(refs[c.from - 1])).bounds, moved);
        // Each record must still name the reference that leads to it, including the records that
        // were shifted to make room.
        for (int32_t r : refs)
            EXPECT_EQ(Header(contents->GetRefObject(r)).ownReference, static_cast<uint32_t>(r));
    }
}

// After exchanging 1 and 3 the own references read 3, 2, 1, as they follow their objects. The
// reference to part 4 keeps index 1 and so now leads to the object that came from 3.
TEST_F(DrawContentsTest, ExchangingRewritesTheOwnReferencesOnly) {
    const std::vector<int32_t> refs = Objects(3);
    const int32_t part = contents->CreateObjectDataRef(1, 4);
    contents->ExchangePrimitives(1, 3);
    EXPECT_EQ(Indexes(refs), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(contents->GetRefObject(part), 1) << "a reference with a part stays at its index";
}

// An own reference is held once by its creation and once more by each distinct part reference of
// the object. The counts are followed from the first use to the last, since an own reference freed
// too early would leave a part reference without its object.
TEST_F(DrawContentsTest, UseCountsOfOwnReferencesAndReferencesWithParts) {
    Append(Record(1, TRect()));
    const int32_t own = contents->CreateObjectDataRef(1, 0);
    EXPECT_EQ(contents->ReferenceUses(own), 1);
    // A new reference with a part takes one use of the own reference; a second use of it not.
    const int32_t part = contents->CreateObjectDataRef(1, 3);
    EXPECT_NE(part, own);
    EXPECT_EQ(contents->ReferenceUses(own), 2);
    // Asking for the same part again answers the same number and raises its own count to 2. The
    // own reference stays at 2, because the part holds it once however often the part is used.
    EXPECT_EQ(contents->CreateObjectDataRef(1, 3), part);
    EXPECT_EQ(contents->ReferenceUses(part), 2);
    EXPECT_EQ(contents->ReferenceUses(own), 2);
    // Looking a reference up takes no use: the two removals below are still enough to free the
    // part. A part without a reference answers 0 and none is made for it.
    EXPECT_EQ(contents->GetObjectDataRef(1, 3), part);
    EXPECT_EQ(contents->GetObjectDataRef(1, 9), 0);
    // Giving the uses back: the part's last use gives back the own one it held.
    EXPECT_EQ(contents->RemoveObjectDataRef(1, 3), own);
    EXPECT_EQ(contents->ReferenceUses(own), 2);
    // The part's count reaches 0 here and its hold on the own reference ends, which takes that one
    // from 2 to 1.
    EXPECT_EQ(contents->RemoveObjectDataRef(1, 3), own);
    EXPECT_EQ(contents->ReferenceUses(part), 0);
    EXPECT_EQ(contents->ReferenceUses(own), 1);
    EXPECT_EQ(contents->RemoveObjectDataRef(1, 0), own);
    EXPECT_EQ(Header(1).ownReference, 0u) << "the own reference is freed with its last use";
    EXPECT_EQ(contents->GetRefObject(own), 0);
    // With no reference left to remove the answer is 0, and no count falls below zero.
    EXPECT_EQ(contents->RemoveObjectDataRef(1, 0), 0);
    // A part first makes the own reference with two uses: its own and the part's.
    const int32_t again = contents->CreateObjectDataRef(1, 5);
    EXPECT_EQ(contents->ReferenceUses(static_cast<int32_t>(Header(1).ownReference)), 2);
    EXPECT_EQ(contents->GetRefObject(again), 1);
}

// The own reference of object 2 starts with one use. Each live part code adds one, a copied value
// too, and the count must be back at 1 once the codes are gone.
TEST_F(DrawContentsTest, ReferencePartCodesTakeAUseWhenCopiedAndGiveItBack) {
    Objects(2);
    const int32_t own = contents->GetObjectDataRef(2, 0);
    // With false the first argument is an index; with true, as further down, it is a reference.
    // Both ways lead to the same own reference here.
    TValue* code = contents->MakePartCode(2, false);
    ASSERT_EQ(code->Type(), kTypeRefPartCode);
    EXPECT_EQ(contents->ReferenceUses(own), 2);
    {
        // The copy lives in its own block, so its destructor runs at the closing brace and gives
        // its use back before the next check.
        TValue copy(*code);
        EXPECT_EQ(contents->ReferenceUses(own), 3);
        EXPECT_TRUE(copy.Equal(*code));
    }
    EXPECT_EQ(contents->ReferenceUses(own), 2);
    TValue* byReference = contents->MakePartCode(own, true);
    EXPECT_EQ(contents->ReferenceUses(own), 3);
    byReference->Release();
    code->Release();
    EXPECT_EQ(contents->ReferenceUses(own), 1);
}

// Resolving writes an index and a part even where it answers false. The answer says whether the
// code names an object here, while the outputs tell what was read from it.
TEST_F(DrawContentsTest, ResolvePartCodeByType) {
    Objects(3);
    // The reference belongs to part 2 of object 3. That lets the cases show which kinds of code
    // carry the part along: the reference address gives part 0, the reference code gives part 2.
    const int32_t ref = contents->CreateObjectDataRef(3, 2);
    auto* tenants = contents->InitTenants();
    const TAddress slot(contents, 0);
    TAddress tenantAddress;
    const int32_t tenant = tenants->NewTenant(&slot, &ref, &tenantAddress);
    struct Case {
        const char* what;
        TValue* code;
        bool answer;
        int32_t index;
        int16_t part;
    };
    // The index 0x7000002 resolves to 2, so its upper digits are not taken as part of the number.
    // Index 9 exceeds the three objects and fails, yet 9 is still stored. Publishers come back
    // negative, 4 as -4 and 5 as -5, which keeps them apart from objects. A tenant address fails
    // although object 3 and part 2 are filled in.
    const std::vector<Case> cases = {
        {"index", new TValue(kTypeIndex, 0x7000002), true, 2, 0},
        {"index beyond the count", new TValue(kTypeIndex, 9), false, 9, 0},
        {"publisher address", new TValue(kTypeAddressPart, kAddrPartPublisher | 4), false, -4, 0},
        {"reference address", new TValue(kTypeAddressPart, kAddrPartReference | ref), true, 3, 0},
        {"tenant address", new TValue(kTypeAddressPart, kTenantPart | tenant), false, 3, 2},
        {"other address", new TValue(kTypeAddressPart, 0x1000005), false, 0, 0},
        {"reference", contents->MakePartCode(ref, true), true, 3, 2},
        {"direct", contents->MakePartCode(1, 6, 8), true, 1, 6},
        {"publisher", new TValue(kTypePublisherPartCode, 5), false, -5, 0},
        {"other type", new TValue(kTypeUInt32, 1), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects 77, so an output left unwritten would show up.
        int32_t index = 77;
        int16_t part = 77;
        uint16_t subPart = 0;
        EXPECT_EQ(contents->ResolvePartCode(c.code, &index, &part, &subPart), c.answer);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(part, c.part);
        // Of the kinds listed, the direct code is the one built with a sub-part, the 8 given as
        // its third argument.
        if (c.code->Type() == kTypeDirectPartCode) {
            EXPECT_EQ(subPart, 8);
        }
        c.code->Release();
    }
    EXPECT_FALSE(contents->ResolvePartCode(nullptr, nullptr, nullptr, nullptr));
}

// Entry 0 stands for no matrix. Storing the identity into 0 answers 0 and creates no list, and
// storing it into an existing entry frees that entry and answers 0 as well.
TEST_F(DrawContentsTest, IdentityMatricesMakeNoListAndFreeTheirEntry) {
    Objects(1);
    const TMatrix identity;
    EXPECT_EQ(contents->SetTransformation(0, &identity), 0);
    EXPECT_EQ(contents->MatrixList(), nullptr);
    TMatrix scaled;
    scaled.Scale(0x20000, 0x30000);
    const int16_t k = contents->SetTransformation(0, &scaled);
    ASSERT_EQ(k, 1);
    ASSERT_NE(contents->MatrixList(), nullptr);
    // An equal matrix still gets an entry of its own. If both calls shared one, freeing k below
    // would also turn this one into the identity.
    const int16_t second = contents->SetTransformation(0, &scaled);
    TMatrix back;
    contents->GetTransformation(k, &back);
    EXPECT_EQ(back, scaled);
    EXPECT_EQ(contents->SetTransformation(k, &identity), 0);
    contents->GetTransformation(k, &back);
    EXPECT_EQ(back, TMatrix()) << "a freed entry reads as the identity";
    TMatrix kept;
    contents->GetTransformation(second, &kept);
    EXPECT_EQ(kept, scaled) << "the later entry keeps its index";
    // A null matrix frees the entry too. Both entries are now free, and that is what lets the list
    // be removed on the next line.
    contents->SetTransformation(second, nullptr);
    contents->RemoveMatrixListIfObsolete();
    EXPECT_EQ(contents->GetPropertyList(kListKeyMatrices), nullptr);
}

// SetAlpha answers whether the stored value changed. An object without an entry counts as 1.0, so
// setting 1.0 there changes nothing and makes no dictionary, while setting 1.0 on the last object
// with an entry removes the dictionary as well.
TEST_F(DrawContentsTest, TransparencyDictionaryComesAndGoes) {
    EXPECT_FALSE(contents->SetAlpha(3, 1.0f));
    EXPECT_EQ(contents->GetPropertyList(kListKeyTransparency), nullptr);
    EXPECT_TRUE(contents->SetAlpha(3, 0.5f));
    EXPECT_FALSE(contents->SetAlpha(3, 0.5f));
    EXPECT_TRUE(contents->SetAlpha(3, 0.25f));
    EXPECT_FLOAT_EQ(contents->GetAlpha(3), 0.25f);
    EXPECT_FLOAT_EQ(contents->GetAlpha(4), 1.0f);
    EXPECT_FALSE(contents->SetAlpha(4, 1.0f));
    EXPECT_TRUE(contents->SetAlpha(3, 1.0f));
    EXPECT_EQ(contents->GetPropertyList(kListKeyTransparency), nullptr);
}

// The search follows group references upward until an object has none: 1 lies in 2 and 2 in 3, so
// the answer for 1 is 3. An object in no group answers 0.
TEST_F(DrawContentsTest, TopLevelGroupOfNestedAndLoopingGroups) {
    const std::vector<int32_t> refs = Objects(4);
    EXPECT_EQ(contents->GetTopLevelGroup(1), 0);
    SetGroup(1, refs[1]); // 1 in 2
    SetGroup(2, refs[2]); // 2 in 3
    EXPECT_EQ(contents->GetTopLevelGroup(1), 3);
    SetGroup(4, refs[3]); // a group in itself
    EXPECT_EQ(contents->GetTopLevelGroup(4), 4);
    SetGroup(3, refs[0]); // 1 in 2 in 3 in 1: the stored chain loops
    // In a loop no object is outermost, so the test leaves open which of the three is answered.
    // What counts is that the search ends and names one of the loop's members.
    const int32_t top = contents->GetTopLevelGroup(1);
    EXPECT_GE(top, 1);
    EXPECT_LE(top, 3);
}

TEST_F(DrawContentsTest, NthGuideRanksByPositionWithinTheOrientation) {
    EXPECT_EQ(contents->GetIndexOfNthGuide(1, false), 0) << "no guides list";
    auto* guides = new CVarList(contents, 0, 0, 0, kTypeGuide);
    guides->SetListKey(kListKeyGuides);
    auto add = [&](Fixed position, uint16_t flags) {
        uint8_t g[kGuideBytes];
        // A guide starts with its position in four bytes, followed by its flags in two.
        std::memcpy(g, &position, 4);
        std::memcpy(g + 4, &flags, 2);
        guides->InsertBefore(guides->Count() + 1, g, sizeof g, true);
    };
    // Added in this order, the guides with flag 0 are 5.0 at index 1, 3.0 at index 3 and 2.0 at
    // index 4. Ranked by position that gives 4, 3, 1. The guide at 1.0 has flag 1 and is ranked
    // apart, as first of the other orientation.
    add(0x50000, 0);
    add(0x10000, 1);
    add(0x30000, 0);
    add(0x20000, 0);
    contents->AddPropertyList(guides);
    EXPECT_EQ(contents->GetIndexOfNthGuide(0, false), 0);
    EXPECT_EQ(contents->GetIndexOfNthGuide(1, false), 4);
    EXPECT_EQ(contents->GetIndexOfNthGuide(2, false), 3);
    EXPECT_EQ(contents->GetIndexOfNthGuide(3, false), 1);
    EXPECT_EQ(contents->GetIndexOfNthGuide(4, false), 0);
    EXPECT_EQ(contents->GetIndexOfNthGuide(1, true), 2);
}

// SetDrawingFlag answers the flag's state before the call. The first set answers 0, the repeated
// set answers 0x40, and clearing answers 0x40 as well.
TEST_F(DrawContentsTest, DrawingFlagsChangeOnlyWhenTheyDiffer) {
    EXPECT_EQ(contents->SetDrawingFlag(0x40, true), 0u);
    EXPECT_EQ(contents->SetDrawingFlag(0x40, true), 0x40u);
    EXPECT_EQ(contents->SetDrawingFlag(0x40, false), 0x40u);
    EXPECT_EQ(contents->DrawingFlags(), 0u);
    EXPECT_EQ(contents->WantToBeTarget(), 40);
    EXPECT_EQ(contents->AquireSel(0), 80);
}

TEST_F(DrawContentsTest, CurveInformationIsOwnedAndDroppedWhole) {
    // A static local can be used in a lambda without a capture, and such a lambda converts to a
    // plain function pointer. Being static, the count outlives a run and is reset on the next
    // line.
    static int freed = 0;
    freed = 0;
    auto free = [](void* p) {
        ++freed;
        delete static_cast<int*>(p);
    };
    contents->CacheCurveInfo(0, new int(1), free);
    EXPECT_EQ(freed, 1) << "a reference of 0 deletes the information at once";
    int* a = new int(2);
    contents->CacheCurveInfo(5, a, free);
    contents->CacheCurveInfo(6, new int(3), free);
    EXPECT_EQ(contents->GetCachedCurveInfo(5), a);
    EXPECT_EQ(contents->GetCachedCurveInfo(7), nullptr);
    // Naming reference 5 drops the information of 6 too. With the one deleted at once, the count
    // is 1 + 2 = 3.
    contents->DeleteCurveInfo(5);
    EXPECT_EQ(freed, 3);
    EXPECT_EQ(contents->GetCachedCurveInfo(6), nullptr);
}

TEST_F(DrawContentsTest, DeleteWithTheHiddenObjectsPartCodeDeletesThoseWithoutMaster) {
    Append(Record(1, TRect(0, 0, 0x10000, 0x10000)));
    Append(Record(1, TRect(), 0, kDrawObjHidden));
    Append(Record(1, TRect(), 0, kDrawObjHidden));
    // Any master link other than 0 would do; it marks the third record as belonging to a master,
    // so the deletion passes it by.
    const uint32_t master = 9;
    THandle h;
    contents->GetObjectData(3, &h, nullptr, true);
    std::memcpy(h.Lock() + offsetof(TDrawObjHeader, masterLink), &master, 4);
    contents->ReleaseObjectData(3, &h, true);
    auto send = [&](uint32_t partCode) {
        TMessage message(kMsgDelete, nullptr);
        TValue* code = new TValue(kTypeTag, partCode);
        TToken token(contents, code);
        code->Release();
        message.AddElement(kElemDirectObject, &token, true);
        return contents->Message(&message);
    };
    send(0x12340000); // another deletion is not the drawing's yet
    EXPECT_EQ(contents->Count(), 3);
    EXPECT_EQ(send(kPartCodeHiddenObjects), 0);
    // Object 1 is not hidden and stays. Of the two hidden ones the second goes, and the third
    // moves down to index 2 with its master link intact.
    ASSERT_EQ(contents->Count(), 2);
    EXPECT_EQ(Header(2).masterLink, master);
}

TEST_F(DrawContentsTest, OnlyTheLoomsRunningThreadResizesARecord) {
    const int32_t index = Append(Record(1, TRect()));
    const uint32_t size = contents->ObjectDataSize(index);
    CThread* main = new CThread(nullptr, kMainThreadPriority, 0);
    CLoom* loom = new CLoom(main); // the test's thread now holds the run permission
    main->Release();
    int32_t status = 0;
    // This thread is not one of the loom's, so it never holds the run permission. The error must
    // be caught inside the thread, because an exception leaving a thread's function ends the whole
    // program.
    std::thread other(
        [&] { status = ErrorStatusOf([&] { contents->SetObjectDataSize(index, size + 8); }); });
    // Joining comes before status is read: it ends the other thread and makes its write visible
    // here.
    other.join();
    EXPECT_EQ(status, kStatusRefused);
    EXPECT_EQ(contents->ObjectDataSize(index), size) << "the record is left as it was";
    contents->SetObjectDataSize(index, size + 8);
    EXPECT_EQ(contents->ObjectDataSize(index), size + 8);
    loom->KillThreads();
    loom->Release();
    // The loom is reached through a global, so one left behind would go on governing later resizes
    // in this process.
    EXPECT_EQ(gLoom, nullptr);
    contents->SetObjectDataSize(index, size); // without a loom there is no running thread
    EXPECT_EQ(contents->ObjectDataSize(index), size);
}

} // namespace

// A tool that notes the objects whose uses it was asked to give back.
class CFreeingTool : public CTestTool {
public:
    CFreeingTool() : CTestTool(kToolPlain, 0, 0) {}
    // Notes the call and whether the record could be locked at that moment, which shows that the
    // handle still leads to a record while the use is given back.
    void UseFree(CDrawContents*, int32_t index, THandle* handle, uint32_t size, bool use) override {
        freed.push_back({index, size, use, handle && handle->Lock() != nullptr});
    }
    struct TCall {
        int32_t index;
        uint32_t size;
        bool use;
        bool locked;
        bool operator==(const TCall&) const = default;
    };
    std::vector<TCall> freed;
};

TEST_F(DrawContentsTest, ADrawingTakenOutOfItsDocumentFreesItsObjectsUnlessACloneWaits) {
    auto* tool = new CFreeingTool;
    CDrawTool* table[1] = {tool};
    contents->SetDrawToolPtrList(table, 1);
    Append(Record(1, TRect(0, 0, F(1), F(1))));
    std::vector<uint8_t> longer = Record(1, TRect(0, 0, F(2), F(2)));
    // The second record is made longer than the first, 60 bytes against 44, so the calls can be
    // told apart by size as well as by index.
    longer.resize(60);
    Append(longer);

    // While the fix-up is pending, flattening gives back no uses. Once the flag is cleared, the
    // same call gives back the uses of both objects.
    contents->SetDrawingFlag(kDrawingCloneFixUpPending, true);
    contents->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_TRUE(tool->freed.empty()) << "a clone's fix-up is pending";
    contents->SetDrawingFlag(kDrawingCloneFixUpPending, false);
    contents->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(tool->freed,
              (std::vector<CFreeingTool::TCall>{{1, 44, false, true}, {2, 60, false, true}}))
        << "in list order, each with its record";
    // The drawing was given a table that lives on this stack frame and points to the tool, so the
    // table is taken away before the tool is released.
    contents->SetDrawToolPtrList(nullptr, 0);
    tool->Release();
}

TEST_F(DrawContentsTest, TheFirstDrawingOfADocumentBringsTheDrawingModulesPartOfIt) {
    auto* other = new CMivoDocument;
    auto* first = new CDrawContents(other);
    ASSERT_EQ(other->LookupModuleDocument(kCDrawModuleClassTag), nullptr);
    // Constructing the drawing did not add the part, as the check above shows; asking for it does.
    // A second drawing of the same document then finds this one.
    CDrawModuleDocument* part = first->ModuleDocument();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(other->LookupModuleDocument(kCDrawModuleClassTag), part) << "the document holds it";
    auto* second = new CDrawContents(other);
    EXPECT_EQ(second->ModuleDocument(), part) << "one part for all drawings of the document";
    EXPECT_EQ(contents->ModuleDocument(), moduleDoc) << "a document's own part is taken";
    second->Release();
    first->Release();
    other->Release();
}

TEST_F(DrawContentsTest, AnObjectListClonesItsRecordsIntoAnObjectListOnlyWhenTheCopyIsMade) {
    Append(Record(1, TRect(0, 0, F(1), F(2))));
    std::vector<uint8_t> longer = Record(1, TRect(0, 0, F(3), F(4)), 0, kDrawObjHidden);
    // The added bytes are 0x5A, not zero, so a copy that took the right length but lost the
    // contents would differ.
    longer.resize(52, 0x5A);
    Append(longer);
    CPrimitiveList* source = contents->PrimitiveList();
    // Reads each record at its own stored size, so comparing two lists checks count, order,
    // lengths and bytes at once.
    auto records = [](CPrimitiveList* list) {
        std::vector<std::vector<uint8_t>> out;
        for (int32_t i = 1; i <= list->Count(); ++i) {
            std::vector<uint8_t> r(list->ElementSize(i));
            uint32_t size = 0;
            list->GetAt(i, r.data(), static_cast<uint32_t>(r.size()), &size);
            out.push_back(r);
        }
        return out;
    };

    TClonePB pb;
    pb.destination = document;
    TempRef<CObject> copy(source->Clone(&pb));
    ASSERT_TRUE(CObject::IsA(copy.Get(), kCPrimitiveListClassTag));
    auto* list = static_cast<CPrimitiveList*>(copy.Get());
    EXPECT_EQ(records(list), records(source));

    TClonePB later;
    later.phase = kClonePassPieces;
    EXPECT_EQ(source->Clone(&later), nullptr) << "nothing to do after the copy is made";

    // A list supplied as the result is filled and answered itself, even for a purpose that is
    // refused below when no result is given.
    CPrimitiveList given(nullptr, kSizeHintNoStorage);
    TClonePB into;
    into.result = &given;
    into.value1 = kClonePurposePiece;
    EXPECT_EQ(source->Clone(&into), &given)
        << "a given copy takes the records whatever the purpose";
    EXPECT_EQ(records(&given), records(source));

    TClonePB refused;
    refused.value1 = kClonePurposePiece;
    EXPECT_ERROR_STATUS(source->Clone(&refused), kStatusCloneRequestRefused);
    EXPECT_EQ(refused.result, nullptr);
}

// Each call takes the next number from the document's part. Releasing the first name does not give
// its number back, so the second call answers 2.
TEST_F(DrawContentsTest, ANewDrawingIsNamedWithTheNextNumberOfItsDocument) {
    ASSERT_EQ(contents->ModuleDocument(), moduleDoc);
    CStr* first = contents->CreateDefaultName();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ToUTF16(), u"Drawing 1");
    first->Release();
    CStr* second = contents->CreateDefaultName();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ToUTF16(), u"Drawing 2") << "the document counts on";
    second->Release();
}
