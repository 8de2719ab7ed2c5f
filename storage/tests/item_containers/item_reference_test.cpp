// Item handles over a container file: the further values of an item's object, walking the
// container's objects, deleting values and properties, cloning.
#include "storage/item_containers/bento_container.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster.h"
#include "core/streams/file_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "storage/item_containers/bento_item_iterator.h"
#include "storage/item_containers/bento_item_record.h"

namespace {

constexpr char kReferenceType[] = "VTst";
// Serves as a property name and, in some tests, as the name of a type that no value has yet.
constexpr char kExtra[] = "Test:Extra";
constexpr char kNote[] = "Test:Note";
constexpr char kNoteType[] = "Test:Note:LoHi";

// Reads the whole value in one call. An empty value gives an empty string, and a short read fails
// the test without stopping it.
std::string Text(const RItem& item) {
    std::string out(size_t(item.Size()), '\0');
    EXPECT_EQ(item.Record()->Read(0, out.data(), int32_t(out.size())), int32_t(out.size()));
    return out;
}

// The size goes to 0 first so that a shorter text leaves no tail of a longer one. The closing zero
// is not written: "main" takes four bytes.
void Put(const RItem& item, const char* text) {
    item.Record()->SetSize(0, 0);
    item.Record()->Write(0, text, int32_t(std::strlen(text)));
}

// The cast is unchecked, so the item must come from a Bento container.
uint32_t RecordItemId(const RItem& item) {
    return static_cast<XBentoItemRecord*>(item.Record())->ItemID();
}

// Lays the id out in memory high byte first, whatever the host's order. The id 0x00010002 becomes
// the bytes 00 01 00 02, which a low-byte-first host reads as 0x02000100. ItemForReference is
// given ids in this form.
uint32_t HighByteFirstId(uint32_t id) {
    const uint8_t bytes[4] = {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
    uint32_t stored;
    std::memcpy(&stored, bytes, 4);
    return stored;
}

class ItemReference : public KernelTest {
protected:
    // With fresh set, any earlier file is removed and a new one created under the same path;
    // otherwise the file left by the last Close is opened again. The caller owns the container and
    // ends it with Close.
    CBentoContainer* Open(bool fresh) {
        const std::string path = folder.path + "/items.vtst";
        if (fresh) std::remove(path.c_str());
        const TFilePath spec(path);
        TempRef<TStream> stream;
        stream.Attach(fresh ? spec.Create(kPermReadWriteExclusive)
                            : spec.Open(kPermReadWriteExclusive));
        auto* container = new CBentoContainer(nullptr, kReferenceType);
        if (fresh)
            container->OpenNew(stream.Get());
        else
            container->OpenOnStream(stream.Get(), true, false, false);
        return container;
    }
    // Saving has to come before closing. The tests empty their handles into the container first,
    // so that no record is still held when it goes.
    static void Close(CBentoContainer* container, bool save) {
        if (save) container->Save();
        container->Close();
        container->Release();
    }
    // Finds an item again after reopening, when the id is all that remains of the earlier handles.
    static RItem Item(CBentoContainer* container, uint32_t id) {
        return RItem(container->ItemForReference(HighByteFirstId(id)));
    }
    // The number of properties of the item's object.
    static CMCount Properties(CBentoContainer* container, uint32_t id) {
        // Asks the Bento layer directly, so the answer does not depend on what an item record has
        // in focus. A missing object counts as 0 properties, and a found one is dropped again to
        // balance the lookup.
        CMObject object = CMObjectWithID(container->BentoContainer(), id);
        const CMCount n = object ? CMNumberOfProperties(object, nullptr) : 0;
        if (object) CMDropObject(object);
        return n;
    }

    TestChild::TTempFolder folder;
};

TEST_F(ItemReference, FurtherValuesOfAnObjectAreItemsOfTheirOwn) {
    CBentoContainer* c = Open(true);
    RItem item(c->MakeItem(0, 0, nullptr));
    Put(item, "main");
    RItem extra;
    EXPECT_FALSE(item.SubItem(&extra, kExtra, nullptr, false)); // absent, not made
    ASSERT_TRUE(item.SubItem(&extra, kExtra, nullptr, true));
    Put(extra, "extra");
    EXPECT_STREQ(extra.Property(), kExtra);
    // Asking for a new value with a null type gave it the default data type.
    EXPECT_STREQ(extra.Type(), kItemDataLoHiType);
    EXPECT_STREQ(item.Property(), kItemDataProperty);
    EXPECT_EQ(extra.MainItem().Record(), item.Record());
    EXPECT_EQ(item.MainItem().Record(), item.Record());
    // The same value gives the same record; the item's own data give the item.
    RItem again;
    // The marker in place of a type accepts the value without naming its type, so this finds the
    // one made above with a null type.
    ASSERT_TRUE(item.SubItem(&again, kExtra, kItemMarkerValue, false));
    EXPECT_EQ(again.Record(), extra.Record());
    // A null property stands for the item's own data, so the handle comes back to the main record.
    ASSERT_TRUE(item.SubItem(&again, nullptr, nullptr, false));
    EXPECT_EQ(again.Record(), item.Record());
    // A second value of the same property, reached value by value.
    RItem note;
    ASSERT_TRUE(extra.SubItem(&note, kExtra, kNoteType, true));
    Put(note, "note");
    // A copy does the walking, so that extra keeps its place for the comparison after the wrap.
    // The values come in the order extra, note, and with true the walk goes from note back to
    // extra.
    RItem walk(extra);
    ASSERT_TRUE(walk.NextValue(false));
    EXPECT_EQ(walk.Record(), note.Record());
    EXPECT_FALSE(walk.NextValue(false));
    EXPECT_EQ(walk.Record(), note.Record()); // unchanged at the end
    ASSERT_TRUE(walk.NextValue(true));
    EXPECT_EQ(walk.Record(), extra.Record());
    // Taken while the handle is still filled; the object is looked up by this id in the reopened
    // file.
    const uint32_t id = RecordItemId(item);
    item = extra = again = note = walk = RItem();
    Close(c, true);

    c = Open(false);
    item = Item(c, id);
    EXPECT_EQ(Text(item), "main");
    ASSERT_TRUE(item.SubItem(&extra, kExtra, nullptr, false));
    EXPECT_EQ(Text(extra), "extra");
    // The record is a new one built from the file, so this shows that its standing as a further
    // value is recognised on reading. Its use count is a fixed mark rather than a count of its
    // own.
    EXPECT_TRUE(static_cast<XBentoItemRecord*>(extra.Record())->IsAdditionalValue());
    EXPECT_EQ(extra.Record()->StoredUseCount(), kUseCountAdditional);
    ASSERT_TRUE(item.SubItem(&note, kExtra, kNoteType, false));
    EXPECT_EQ(Text(note), "note");
    item = extra = note = RItem();
    Close(c, false);
}

// SubItem fills a second handle, whereas SelectValue turns the same handle to another value. What
// Size, Type, Read and Write act on therefore depends on the last selection.
TEST_F(ItemReference, SelectValueRefocusesTheItem) {
    CBentoContainer* c = Open(true);
    RItem item(c->MakeItem(0, 0, nullptr));
    Put(item, "data");
    EXPECT_FALSE(item.SelectValue(kNote)); // absent
    ASSERT_TRUE(item.SelectValue(kNote, kNoteType, true));
    // The value was just made, so it is empty; the item's own "data" is untouched, as the next
    // selection shows.
    EXPECT_EQ(item.Size(), 0);
    Put(item, "note");
    EXPECT_STREQ(item.Type(), kNoteType);
    ASSERT_TRUE(item.SelectValue(nullptr, nullptr, false));
    EXPECT_EQ(Text(item), "data");
    ASSERT_TRUE(item.SelectValue(kNote, kItemMarkerValue, false)); // any type
    EXPECT_EQ(Text(item), "note");
    // Locked data stay on their value.
    item.Record()->LockPtr(false);
    // The selection is refused even though it may make the value, because a locked pointer still
    // refers to the current one.
    EXPECT_ERROR_STATUS(item.SelectValue(kExtra, nullptr, true), kStatusBadParameter);
    item.Record()->UnlockPtr(false);
    // Leaves no value selected, so Property has nothing to name until an access such as Size in
    // Text selects the default again.
    item.UnFocus();
    EXPECT_EQ(item.Property(), nullptr);
    EXPECT_EQ(Text(item), "data"); // the default value again on the next access
    // Other items have no values to choose.
    RItem empty;
    EXPECT_FALSE(empty.SelectValue(kNote));
    // An empty handle answers false to SelectValue but throws from UnFocus, so callers cannot
    // treat the two alike.
    EXPECT_ERROR_STATUS(empty.UnFocus(), kStatusMissing);
    item = RItem();
    Close(c, false);
}

TEST_F(ItemReference, NextWalksTheObjectsInOrder) {
    CBentoContainer* c = Open(true);
    std::vector<uint32_t> ids;
    for (const char* text : {"one", "two", "three"}) {
        RItem item(c->MakeItem(0, 0, nullptr));
        Put(item, text);
        ids.push_back(RecordItemId(item));
        // The first and third objects get a note and the second does not, so a walk restricted to
        // notes has something to skip.
        if (ids.size() != 2) {
            RItem note;
            ASSERT_TRUE(item.SubItem(&note, kNote, kNoteType, true));
            Put(note, text);
        }
    }
    Close(c, true);
    c = Open(false);

    std::vector<uint32_t> seen;
    RItem walk;
    // The same handle is both the starting point and the result. Empty, it starts at the first
    // object; at the end it is left empty, which lets the next loop start over with it.
    while (walk.Next(c, nullptr, walk, nullptr))
        seen.push_back(RecordItemId(walk));
    EXPECT_EQ(seen, ids);
    EXPECT_TRUE(walk.IsEmpty());

    // Restricted to a property: the handle ends on that value (refocused when not shared).
    std::vector<std::string> notes;
    while (walk.Next(c, kNote, walk, kNoteType)) {
        // The loop holds the sole handle to each record, so the item itself is turned to its note
        // instead of a second record being made.
        EXPECT_FALSE(static_cast<XBentoItemRecord*>(walk.Record())->IsAdditionalValue());
        notes.push_back(Text(walk));
    }
    EXPECT_EQ(notes, (std::vector<std::string>{"one", "three"}));

    // A shared record keeps its value: the handle gets the value's own record.
    RItem holder = Item(c, ids[0]);
    ASSERT_TRUE(walk.Next(c, kNote, RItem(), kItemMarkerValue));
    EXPECT_TRUE(static_cast<XBentoItemRecord*>(walk.Record())->IsAdditionalValue());
    EXPECT_EQ(walk.MainItem().Record(), holder.Record());
    EXPECT_EQ(Text(walk), "one");
    EXPECT_EQ(Text(holder), "one");
    EXPECT_STREQ(holder.Property(), kItemDataProperty);
    // A wanted type that is missing is made.
    ASSERT_TRUE(walk.Next(c, kNote, walk, kExtra));
    // The size of 0 shows that a new value was made: the existing note under kNoteType was not
    // taken in its place.
    EXPECT_EQ(walk.Size(), 0);
    EXPECT_STREQ(walk.Type(), kExtra);
    walk = holder = RItem();
    Close(c, false);
}

TEST_F(ItemReference, DeleteRemovesValuesAndProperties) {
    struct TCase {
        const char* name;
        const char* property;
        const char* type;
        // The objects start with all three, so 2 means that one property went and 3 that nothing
        // was deleted.
        CMCount propertiesLeft; // of data, note, use count
        bool dataLeft;
        bool noteLeft;
    };
    // A null property deletes everything, and a null type deletes every value of the property.
    // Deleting the one value of the note also removes the property, so "a property" and "a value"
    // both leave 2. The marker in both places means the value in focus, which is the data here.
    const TCase cases[] = {
        {"everything", nullptr, nullptr, 0, false, false},
        {"a property", kNote, nullptr, 2, true, false},
        {"a value", kNote, kNoteType, 2, true, false},
        {"a missing value", kNote, kExtra, 3, true, true},
        {"the current value", kItemMarkerValue, kItemMarkerValue, 2, false, true},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.name);
        CBentoContainer* c = Open(true);
        uint32_t id;
        {
            RItem item(c->MakeItem(0, 0, nullptr));
            Put(item, "data");
            item.Record()->ChangeUseCount(true); // a stored use count of 2
            RItem note;
            ASSERT_TRUE(item.SubItem(&note, kNote, kNoteType, true));
            Put(note, "note");
            id = RecordItemId(item);
        }
        // Closing and reopening makes the deletion work on an object read from the file, not on
        // records left over from making it.
        Close(c, true);
        c = Open(false);
        // The handle lives inside the lambda, so it is gone before the properties are counted. A
        // status of 0 means that nothing was thrown.
        EXPECT_EQ(ErrorStatusOf([&] {
                      RItem item = Item(c, id);
                      EXPECT_EQ(Text(item), "data");
                      item.Delete(t.property, t.type);
                  }),
                  0);
        // Counted before the save, so a wrong deletion shows apart from a fault in storing it.
        EXPECT_EQ(Properties(c, id), t.propertiesLeft);
        Close(c, true);
        c = Open(false);
        if (t.propertiesLeft == 0) {
            // An object without properties is not stored.
            EXPECT_ERROR_STATUS(Item(c, id), kStatusContainerError);
        } else {
            RItem item = Item(c, id);
            RItem note;
            EXPECT_EQ(item.SubItem(&note, kNote, kNoteType, false), t.noteLeft);
            // An item whose data were deleted can still be opened while other properties remain,
            // and it then reads as empty.
            EXPECT_EQ(Text(item), t.dataLeft ? "data" : "");
        }
        Close(c, false);
    }
}

TEST_F(ItemReference, AnAdditionalValueRecordDeletesItsOwnValue) {
    CBentoContainer* c = Open(true);
    RItem item(c->MakeItem(0, 0, nullptr));
    Put(item, "data");
    RItem note;
    ASSERT_TRUE(item.SubItem(&note, kNote, kNoteType, true));
    Put(note, "note");
    // On the record of a further value, two nulls remove that value alone. The same call on the
    // main item below removes every property of the object.
    note.Delete(nullptr, nullptr);
    EXPECT_ERROR_STATUS(note.Size(), kStatusContainerClosed); // its value is gone
    RItem again;
    EXPECT_FALSE(item.SubItem(&again, kNote, kNoteType, false));
    EXPECT_EQ(Text(item), "data");
    // A record of another value loses it when the item deletes every property.
    ASSERT_TRUE(item.SubItem(&again, kNote, kNoteType, true));
    item.Delete(nullptr, nullptr);
    // The handle keeps the record alive after its value is gone, so the loss shows as an error on
    // access and not as an empty handle.
    EXPECT_ERROR_STATUS(again.Size(), kStatusContainerClosed);
    item = note = again = RItem();
    Close(c, false);
}

TEST_F(ItemReference, TheIteratorVisitsAdditionalValueRecordsAfterTheirItem) {
    CBentoContainer* c = Open(true);
    RItem first(c->MakeItem(1, 0, nullptr));
    RItem second(c->MakeItem(1, 0, nullptr));
    RItem note;
    // Made after the second item, yet expected before it: the order follows the owning item, not
    // the time of making.
    ASSERT_TRUE(first.SubItem(&note, kNote, kNoteType, true));
    auto* iterator = new TBentoItemIterator(c, 0);
    std::vector<Sorvex::IItemRecord*> seen;
    Sorvex::IItemRecord* record = nullptr;
    // The pointers are only compared, never released here; the three handles keep the records
    // alive until after the check.
    while (iterator->UPlusPlus(&record))
        seen.push_back(record);
    iterator->Release();
    EXPECT_EQ(seen,
              (std::vector<Sorvex::IItemRecord*>{first.Record(), note.Record(), second.Record()}));
    first = second = note = RItem();
    Close(c, false);
}

TEST_F(ItemReference, HandleQueriesAnswerForEmptyAndPlainHandles) {
    CBentoContainer* c = Open(true);
    RItem empty;
    EXPECT_EQ(empty.UseCount(), 0);
    EXPECT_EQ(empty.Owner(), nullptr);
    EXPECT_EQ(empty.Property(), nullptr);
    EXPECT_TRUE(empty.SetSize(0, 0));
    EXPECT_FALSE(empty.SetSize(1, 0));
    EXPECT_FALSE(empty.Next(nullptr, nullptr, RItem(), nullptr));
    RItem item(c->MakeItem(2, 0, nullptr));
    EXPECT_EQ(item.UseCount(), 1);
    RItem shared(item);
    // Both handles name one record, so its count is 2. That is what makes the first Clone below
    // copy, and after it each record has one handle, so the second Clone changes nothing.
    EXPECT_EQ(item.UseCount(), 2);
    // Copy on write: a shared item becomes a clone of its own; an unshared one stays.
    Put(item, "ab");
    item.Clone();
    EXPECT_NE(item.Record(), shared.Record());
    EXPECT_EQ(Text(item), "ab");
    Sorvex::IItemRecord* alone = item.Record();
    item.Clone();
    EXPECT_EQ(item.Record(), alone);
    item = shared = RItem();
    Close(c, false);
}

// A loader that writes its stored form ("S" over the first byte) when asked.
class CStoringLoader : public CObject {
public:
    // The block passed in is the item record to write to. Phases other than the data write are
    // ignored, and a single byte at offset 0 is replaced, so "live" is stored as "Sive".
    void FlattenExtra(int16_t phase, void* block) override {
        if (phase == kFlattenDataWrite) static_cast<Sorvex::IItemRecord*>(block)->Write(0, "S", 1);
    }
};

TEST_F(ItemReference, ClonesCopyTheWholeObjectIntoAnotherContainer) {
    // Two routes are compared: "stored" is copied from its saved object with its further value,
    // and "live" has its data in memory and goes through its loader. Reopening the target then
    // shows that both clones reached the file.
    auto* source = new CBentoContainer(nullptr, kReferenceType);
    source->OpenTemporary(nullptr);
    CBentoContainer* c = Open(true);
    auto* loader = new CStoringLoader;
    RItem referred(source->MakeItem(1, 0, nullptr));
    RItem stored(source->MakeItem(0, 0, nullptr));
    Put(stored, "kept");
    RItem note;
    ASSERT_TRUE(stored.SubItem(&note, kNote, kNoteType, true));
    Put(note, "note");
    stored.Record()->ChangeUseCount(true); // the source's count is not the clone's
    source->Save();
    stored.UnFocus(); // the data are no longer in memory: the stored object is copied
    note = RItem();
    RItem live(source->MakeItem(0, 0, nullptr));
    Put(live, "live");
    live.Record()->SetLoaderObject(loader, kItemPassWrite);
    // Locking brings the data into memory and unlocking leaves them there, so the loader is asked
    // for the stored form when the item is cloned.
    live.Record()->LockPtr(false); // in memory
    live.Record()->UnlockPtr(false);
    live.Record()->Hold(true);

    // The cloning calls stand between this and CloneControl(1). The pair for the referred item is
    // entered before the other items are cloned, so that it is known by the time their values are
    // copied.
    c->CloneControl(10);
    RItem referredClone;
    referred.CloneInto(&referredClone, c);
    c->AddItemClone(referred.Record(), referredClone.Record());
    RItem storedClone, liveClone;
    stored.CloneInto(&storedClone, c);
    live.CloneInto(&liveClone, c);
    c->CloneControl(1);
    EXPECT_EQ(storedClone.ItemContainer(), c);
    EXPECT_EQ(Text(storedClone), "kept");
    EXPECT_EQ(Text(liveClone), "Sive"); // the loader's stored form
    EXPECT_EQ(Text(live), "live");      // the source keeps its live data
    EXPECT_EQ(liveClone.Record()->HoldCount(), 1) << "a held source's clone starts held";
    EXPECT_EQ(storedClone.Record()->HoldCount(), 0);
    // Holds are counted apart from references, so the source and the clone that started held each
    // need their own release before the handles are emptied.
    live.Record()->Hold(false);
    liveClone.Record()->Hold(false);
    // The source was raised to a count of 2, while the clone starts again at 1.
    EXPECT_EQ(storedClone.Record()->StoredUseCount(), 1);
    const uint32_t storedId = RecordItemId(storedClone), liveId = RecordItemId(liveClone);
    referred = stored = live = referredClone = storedClone = liveClone = RItem();
    Close(c, true);

    c = Open(false);
    RItem item = Item(c, storedId);
    EXPECT_EQ(Text(item), "kept");
    ASSERT_TRUE(item.SubItem(&note, kNote, kNoteType, false));
    EXPECT_EQ(Text(note), "note");
    EXPECT_EQ(Text(Item(c, liveId)), "Sive");
    item = note = RItem();
    Close(c, false);
    source->Close();
    source->Release();
    loader->Release();
}

TEST_F(ItemReference, ReferencesInClonedValuesPointAtTheClones) {
    auto* source = new CBentoContainer(nullptr, kReferenceType);
    source->OpenTemporary(nullptr);
    CBentoContainer* c = Open(true);
    RItem referred(source->MakeItem(1, 0, nullptr));
    RItem other(source->MakeItem(1, 0, nullptr));
    RItem holder(source->MakeItem(1, 0, nullptr));
    source->Save();
    {
        // Works below the item records: it gives the holder's object a note with references to two
        // other objects, for which the item handles used here have no call.
        CMContainer bento = source->BentoContainer();
        CMObject object = CMObjectWithID(bento, RecordItemId(holder));
        CMValue v =
            CMNewValue(object, CMDeclareProperty(bento, kNote), CMDeclareType(bento, kNoteType));
        // Each reference is a four-byte key that has meaning only inside the value it is bound in;
        // the binding ties the key to an object.
        CMReference first = {0, 0, 0, 1}, second = {0, 0, 0, 2};
        CMObject a = CMObjectWithID(bento, RecordItemId(referred));
        CMObject b = CMObjectWithID(bento, RecordItemId(other));
        CMBindReference(v, a, first);
        CMBindReference(v, b, second);
        // Only the first key is written as data. The second is bound but does not appear in the
        // bytes, so bindings are checked apart from the content.
        CMWriteValueData(v, first, 0, 4);
        CMDropObject(a);
        CMDropObject(b);
        CMReleaseValue(v);
        CMDropObject(object);
    }
    // Lets go of the value in focus so that the stored object, with the note just added to it, is
    // what gets cloned.
    holder.UnFocus();
    c->CloneControl(10);
    RItem referredClone;
    referred.CloneInto(&referredClone, c);
    // Only this pair is entered. The other item is left without a clone on purpose, which gives
    // the second reference nothing to point at.
    c->AddItemClone(referred.Record(), referredClone.Record());
    RItem holderClone;
    holder.CloneInto(&holderClone, c);
    c->CloneControl(1);
    CMContainer bento = c->BentoContainer();
    CMObject object = CMObjectWithID(bento, RecordItemId(holderClone));
    CMValue v =
        CMUseValue(object, CMDeclareProperty(bento, kNote), CMDeclareType(bento, kNoteType));
    ASSERT_NE(v, nullptr);
    CMReference first = {0, 0, 0, 1}, second = {0, 0, 0, 2};
    CMObject target = CMReferencedObject(v, first);
    ASSERT_NE(target, nullptr);
    // Ids belong to one container, so the target is compared with the clone's id and not with that
    // of the source item.
    EXPECT_EQ(CMObjectID(target), RecordItemId(referredClone));
    CMDropObject(target);
    EXPECT_EQ(CMReferencedObject(v, second), nullptr); // no clone: no reference
    CMReleaseValue(v);
    CMDropObject(object);
    referred = other = holder = referredClone = holderClone = RItem();
    Close(c, false);
    source->Close();
    source->Release();
}

TEST_F(ItemReference, ItemsOfOtherContainersAreClonedThroughMemory) {
    CBentoContainer* c = Open(true);
    RItem memory;
    memory.New(6, 0);
    Put(memory, "memory");
    RItem clone;
    // The source was made without naming a container, so it has no Bento object to copy and its
    // bytes are what carries over. No CloneControl calls are needed around a single clone like
    // this.
    memory.CloneInto(&clone, c);
    EXPECT_EQ(clone.ItemContainer(), c);
    EXPECT_EQ(Text(clone), "memory");
    clone = RItem();
    Close(c, false);
}

} // namespace
