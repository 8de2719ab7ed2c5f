/*
 * Exercises an array that holds inline values, child objects and references side by side: index
 * checks, moves, setters, walks during which the array changes, and deep copies. Each test starts
 * with an empty array as the root of a fresh container, and several clear the container's modified
 * flag after filling it, so that a later rise belongs to the step under test. Outcomes are
 * compared as canonical text, as the calls a visitor recorded, or as the error thrown. Text leaves
 * out references and transient entries, so those are asked for directly.
 */
#include "core/collections/collection_array.h"

#include "core/tests/collection_fixture.h"
#include "core/tests/exception_expect.h"

#include <functional>

using namespace Sorvex;

namespace {

class CollectionArray : public CollectionTest {
protected:
    void SetUp() override {
        CollectionTest::SetUp();
        // Being the root ties the array to `container`, whose modified flag then reports the
        // array's changes.
        array = NewRoot<IMutableArray>(container, kCollectionKindArray, IID_IMutableArray);
        ASSERT_TRUE(array);
    }
    // The array of integers 0 .. n-1, the container not modified.
    void FillIntegers(int32_t n) {
        // Appends to what is there, so the numbers match the indexes only if the array was empty.
        for (int32_t i = 0; i < n; ++i)
            array->AppendInteger(i);
        // Each append marks the container modified, which would hide whether a later step did.
        container->ClearModified();
    }
    std::string Text() { return TextOf(array.Get()); }

    TempRef<ICollectionContainer> container;
    TempRef<IMutableArray> array;
};

TEST_F(CollectionArray, IndexesOutsideTheRangeFailAndChangeNothing) {
    // The order matters: entries 0 to 15 use the index as given, while those from 16 on add one to
    // it. The loop below relies on that border, so a new entry must go into its own group.
    const std::function<void(IMutableArray*, int32_t)> outOfRange[] = {
        [](IMutableArray* a, int32_t i) { a->KindAt(i); },
        [](IMutableArray* a, int32_t i) { TempRef<IVLUnknown> v(a->AcquireAt(i, IID_IVLUnknown)); },
        [](IMutableArray* a, int32_t i) { a->GetBooleanAt(i, false); },
        [](IMutableArray* a, int32_t i) { a->GetIntegerAt(i, 0); },
        [](IMutableArray* a, int32_t i) { a->GetNumberAt(i, 0); },
        [](IMutableArray* a, int32_t i) { a->GetNameAt(i, 0); },
        [](IMutableArray* a, int32_t i) { a->GetDateAt(i, 0); },
        [](IMutableArray* a, int32_t i) { a->SetBooleanAt(i, true); },
        [](IMutableArray* a, int32_t i) { a->SetIntegerAt(i, 1); },
        [](IMutableArray* a, int32_t i) { a->SetNumberAt(i, 1); },
        [](IMutableArray* a, int32_t i) { a->SetNameAt(i, 1); },
        [](IMutableArray* a, int32_t i) { a->SetDateAt(i, 1, 0); },
        [](IMutableArray* a, int32_t i) {
            // The holder releases the new member should the call succeed after all.
            TempRef<IVLUnknown> v(a->SetNewAt(i, 3, IID_IVLUnknown));
        },
        [](IMutableArray* a, int32_t i) { a->RemoveAt(i); },
        [](IMutableArray* a, int32_t i) { a->Swap(i, 0); },
        [](IMutableArray* a, int32_t i) { a->Move(i, 0); },
        // Insertion allows the count itself, not one more.
        [](IMutableArray* a, int32_t i) { a->InsertBooleanAt(i + 1, true); },
        [](IMutableArray* a, int32_t i) { a->InsertIntegerAt(i + 1, 1); },
        [](IMutableArray* a, int32_t i) { a->InsertObjectAt(i + 1, nullptr); },
        [](IMutableArray* a, int32_t i) {
            TempRef<IVLUnknown> v(a->InsertNewAt(i + 1, 3, IID_IVLUnknown));
        },
        [](IMutableArray* a, int32_t i) { a->Move(0, i + 1); },
    };
    // The empty array comes first, where even index 0 is outside; the second round then appends
    // three integers to it.
    for (int32_t count : {0, 3}) {
        SCOPED_TRACE(count);
        FillIntegers(count);
        for (size_t k = 0; k < std::size(outOfRange); ++k) {
            SCOPED_TRACE(k);
            // With three members the first group is called with 3 and the second with 4, each the
            // first index not allowed.
            EXPECT_ERROR_STATUS(outOfRange[k](array.Get(), count), kStatusCollectionBadIndex);
            // The comparison counts as 1 from entry 16 on, giving -2 there; those entries add one,
            // so both groups end up asking for -1.
            EXPECT_ERROR_STATUS(outOfRange[k](array.Get(), -1 - (k >= 16)),
                                kStatusCollectionBadIndex);
            // Checked after each pair of calls, so a call that fails only after changing something
            // is caught with its own k in the trace.
            EXPECT_EQ(array->Count(), count);
            EXPECT_FALSE(container->IsModified());
        }
    }
    array->InsertBooleanAt(array->Count(), true); // inserting at the count appends
    EXPECT_EQ(array->KindAt(array->Count() - 1), kCollectionKindBoolean);
}

TEST_F(CollectionArray, MoveAndSwap) {
    // `to` names a gap in the array as it was before the move: the member lands in front of the
    // one that stood there, and the count means the end. Moving 1 to 4 puts i:1 before i:4. Moving
    // 2 to 3 or to 2 leaves it in place, so the answer is false.
    struct Case {
        int32_t from, to;
        bool moved;
        const char* result;
    };
    const Case cases[] = {
        {2, 3, false, "[i:0,i:1,i:2,i:3,i:4]"}, {2, 2, false, "[i:0,i:1,i:2,i:3,i:4]"},
        {0, 5, true, "[i:1,i:2,i:3,i:4,i:0]"},  {3, 1, true, "[i:0,i:3,i:1,i:2,i:4]"},
        {1, 4, true, "[i:0,i:2,i:3,i:1,i:4]"},  {4, 0, true, "[i:4,i:0,i:1,i:2,i:3]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
        // A new container for each case, so neither the order nor the flag carries over.
        array = NewRoot<IMutableArray>(container, kCollectionKindArray, IID_IMutableArray);
        FillIntegers(5);
        EXPECT_EQ(array->Move(c.from, c.to), c.moved);
        EXPECT_EQ(Text(), c.result);
        EXPECT_EQ(container->IsModified(), c.moved);
    }
    // Works on what the last case left, "[i:4,i:0,i:1,i:2,i:3]", so swapping the ends brings i:3
    // to the front.
    EXPECT_FALSE(array->Swap(1, 1));
    EXPECT_TRUE(array->Swap(0, 4));
    EXPECT_EQ(Text(), "[i:3,i:0,i:1,i:2,i:4]");
}

TEST_F(CollectionArray, PromotionMakesAChildThatWalksAsAnObject) {
    array->AppendInteger(7);
    array->AppendName(5);
    container->ClearModified();
    // Both members are inline so far. Asking for an interface needs an object, so the integer is
    // turned into a child object kept in the same place.
    TempRef<ICollectionInteger> seven(
        static_cast<ICollectionInteger*>(array->AcquireAt(0, IID_ICollectionInteger)));
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->GetValue(), 7);
    EXPECT_EQ(array->KindAt(0), kCollectionKindInteger);
    EXPECT_FALSE(container->IsModified()); // promotion is no change
    TRecordingVisitor visitor;
    EXPECT_EQ(array->Visit(&visitor), 0);
    // A child object arrives as VisitObject and an inline value as the call for its kind, which
    // shows that the name was not promoted along with the integer.
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{"object", "name:5"}));

    // The promoted child is the array's own: its changes reach the container.
    seven->SetValue(8);
    EXPECT_TRUE(container->IsModified());
    EXPECT_EQ(array->GetIntegerAt(0, -1), 8);
    EXPECT_EQ(array->GetNumberAt(0, -1), 8.0f);    // an integer reads as a number
    EXPECT_EQ(array->GetBooleanAt(0, true), true); // not a boolean: the default
    // Asking a name for a date promotes it all the same and answers the default.
    EXPECT_EQ(array->GetDateAt(1, 12.5), 12.5);
    EXPECT_EQ(array->KindAt(1), kCollectionKindName);
    EXPECT_EQ(array->GetNameAt(1, 0), 5u);
}

TEST_F(CollectionArray, ReferencesAreNotReadByTheGettersNorWritten) {
    // A loose value belongs to no container, and appending it stores a reference to it, not a
    // copy.
    TempRef<ICollectionBoolean> loose =
        Loose<ICollectionBoolean>(kCollectionKindBoolean, IID_ICollectionBoolean);
    loose->SetValue(true);
    array->AppendObject(loose.Get());
    // A null reference still takes up a place: index 1 is valid and reports a kind of its own.
    array->AppendObject(nullptr);
    EXPECT_EQ(array->KindAt(0), kCollectionKindBoolean);
    EXPECT_EQ(array->KindAt(1), kCollectionKindNotCollection);
    // The value is true and the default false, so the answer shows that the getter did not look
    // through the reference.
    EXPECT_FALSE(array->GetBooleanAt(0, false));
    // Neither reference is written, and the null one does not turn into "null" either.
    EXPECT_EQ(Text(), "[]");
    // The referenced value is not the array's: its changes do not reach the container.
    container->ClearModified();
    loose->SetValue(false);
    EXPECT_FALSE(container->IsModified());
}

TEST_F(CollectionArray, AVisitorRemovingWhatItVisitsStillSeesEveryOtherMemberOnce) {
    struct Case {
        const char* what;
        std::function<void(IMutableArray*, size_t)> act; // after the n-th call
        std::vector<std::string> seen;
        const char* left;
    };
    // In the first case the index is 0 each time, because the earlier members are already gone and
    // the one just visited stands in front.
    const Case cases[] = {
        {"remove the visited one",
         [](IMutableArray* a, size_t n) { a->RemoveAt(static_cast<int32_t>(0 * n)); },
         {"i:0", "i:1", "i:2", "i:3"},
         "[]"},
        {"remove one already seen",
         [](IMutableArray* a, size_t n) {
             // Runs after i:2 was visited. Removing i:0 shifts i:3 down to index 2, the place just
             // visited, so a walk that merely counted on would miss it.
             if (n == 3) a->RemoveAt(0);
         },
         {"i:0", "i:1", "i:2", "i:3"},
         "[i:1,i:2,i:3]"},
        {"remove one ahead",
         [](IMutableArray* a, size_t n) {
             // Runs after i:0 was visited. Index 2 is i:2, not reached yet, so it must not be
             // visited at all.
             if (n == 1) a->RemoveAt(2);
         },
         {"i:0", "i:1", "i:3"},
         "[i:0,i:1,i:3]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        array = NewRoot<IMutableArray>(container, kCollectionKindArray, IID_IMutableArray);
        FillIntegers(4);
        TRecordingVisitor visitor;
        IMutableArray* a = array.Get();
        // Acts once the call is recorded and answers 0, so only the removal can influence the rest
        // of the walk.
        visitor.after = [&](size_t n) {
            c.act(a, n);
            return 0;
        };
        EXPECT_EQ(array->Visit(&visitor), 0);
        EXPECT_EQ(visitor.seen, c.seen);
        EXPECT_EQ(Text(), c.left);
    }
}

TEST_F(CollectionArray, AVisitorStopsTheWalkAndMayDropTheArray) {
    FillIntegers(3);
    TRecordingVisitor visitor;
    visitor.after = [](size_t n) { return n == 2 ? 1 : 0; };
    // The visitor's answer comes back from Visit, and the third integer is not visited.
    EXPECT_EQ(array->Visit(&visitor), 1);
    EXPECT_EQ(visitor.seen.size(), 2u);

    // A walk over an array whose last holder lets go of it during the walk ends safely.
    TempRef<IMutableArray> inner(
        static_cast<IMutableArray*>(array->AppendNew(kCollectionKindArray, IID_IMutableArray)));
    // The caller owns the reference AppendNew returns; it is not needed here, so it is released at
    // once and the array alone holds the string.
    inner->AppendNew(kCollectionKindTextString, IID_IVLUnknown)->Release();
    inner->AppendInteger(1);
    // The plain pointer holds no reference. Once `inner` is cleared, the outer array holds the
    // only one, at index 3 behind the three integers.
    IMutableArray* walked = inner.Get();
    inner.Clear();
    TRecordingVisitor dropping;
    dropping.after = [&](size_t n) {
        if (n == 1) array->RemoveAt(3); // the last reference to `walked`
        return 0;
    };
    // The second member is expected although the outer array let go after the first call, so the
    // walk itself has to keep its array alive. `walked` must not be used after this.
    EXPECT_EQ(walked->Visit(&dropping), 0);
    EXPECT_EQ(dropping.seen, (std::vector<std::string>{"object", "i:1"}));
}

TEST_F(CollectionArray, SettersMakeMembersInlineOrNewDates) {
    array->AppendNew(kCollectionKindTextString, IID_IVLUnknown)->Release();
    array->AppendDate(100, kCollectionNoZone);
    container->ClearModified();
    array->SetDateAt(1, 100, kCollectionNoZone); // the same date: nothing
    EXPECT_FALSE(container->IsModified());
    // Index 0 holds a text string, which is replaced by a new date rather than refused.
    array->SetDateAt(0, 5, 0);
    EXPECT_TRUE(container->IsModified());
    container->ClearModified();
    // The date gives way to an inline boolean; setting the same value again below is no change.
    array->SetBooleanAt(1, true);
    EXPECT_TRUE(container->IsModified());
    container->ClearModified();
    array->SetBooleanAt(1, true);
    EXPECT_FALSE(container->IsModified());
    EXPECT_EQ(Text(), "[d:5/0,b:1]");
    // The kind makes nothing, yet the date that was here is gone all the same.
    TempRef<IVLUnknown> none(array->SetNewAt(0, kCollectionKindByteString, IID_IVLUnknown));
    EXPECT_FALSE(none);
    EXPECT_EQ(array->KindAt(0), kCollectionKindNull); // creation made nothing: an inline null
    EXPECT_EQ(Text(), "[null,b:1]");
}

TEST_F(CollectionArray, DeepCopyOfATreeOfEveryKind) {
    // The carriage return shows that text is carried over unchanged.
    TempRef<CStr> text(new CStr("a\rb"));
    array->AppendInteger(1);
    array->AppendNew(kCollectionKindNull, IID_IVLUnknown)->Release();
    TempRef<ICollectionTextString> s(static_cast<ICollectionTextString*>(
        array->AppendNew(kCollectionKindTextString, IID_ICollectionTextString)));
    s->SetText(text.Get());
    array->AppendDate(3600.25, kCollectionNoZone);
    array->AppendDate(7200, -3600);
    array->AppendBoolean(true);
    array->AppendNumber(2.5f);
    array->AppendName(4);
    TempRef<ICollectionData> d(
        static_cast<ICollectionData*>(array->AppendNew(kCollectionKindData, IID_ICollectionData)));
    const uint8_t bytes[] = {0, 0xFF, 0x10};
    d->SetData(bytes, 3);
    TempRef<IMutableDictionary> dict(static_cast<IMutableDictionary*>(
        array->AppendNew(kCollectionKindDictionary, IID_IMutableDictionary)));
    dict->SetInteger(1, -5, false);
    dict->SetBoolean(2, true, true); // transient: copied, not written
    TempRef<IMutableArray> nested(static_cast<IMutableArray*>(
        dict->SetNew(3, kCollectionKindArray, IID_IMutableArray, false)));
    nested->AppendName(9);
    const std::string original = Text();
    // Entry 2 of the dictionary is transient and so missing from the text.
    EXPECT_EQ(original,
              "[i:1,null,s:\"a\rb\",d:3600.25/-,d:7200/-3600,b:1,n:2.5,name:4,data:00ff10,"
              "{1=i:-5,3=[name:9]}]");

    TempRef<ICollectionContainer> other;
    TempRef<IMutableArray> copyRoot =
        NewRoot<IMutableArray>(other, kCollectionKindArray, IID_IMutableArray);
    copyRoot->AppendCopy(array.Get());
    EXPECT_TRUE(other->IsModified());
    // The source is copied as one member, an array within the root, hence the extra brackets.
    EXPECT_EQ(TextOf(copyRoot.Get()), "[" + original + "]");

    // The copy is deep: changing the source leaves it alone.
    TempRef<IArray> copy(static_cast<IArray*>(copyRoot->AcquireAt(0, IID_IArray)));
    // Changes at two depths, a direct member and an array inside the dictionary, so a copy sharing
    // either would show it.
    s->SetText(nullptr);
    nested->AppendInteger(1);
    EXPECT_EQ(TextOf(copy.Get()), original);
    // Index 9 is the dictionary, the tenth member appended.
    TempRef<IDictionary> copiedDict(static_cast<IDictionary*>(copy->AcquireAt(9, IID_IDictionary)));
    bool transient = false;
    // Equal text cannot show that the transient entry was copied, so it is asked for by key
    // together with its flag.
    EXPECT_EQ(copiedDict->KindFor(2, &transient), kCollectionKindBoolean);
    EXPECT_TRUE(transient);

    EXPECT_ERROR_STATUS(copyRoot->AppendCopy(nullptr), kStatusMissing);
}

TEST_F(CollectionArray, DeepCopyOfATreeThatRefersToItselfEnds) {
    array->AppendInteger(1);
    array->AppendObject(array.Get()); // a reference to itself
    TempRef<IMutableArray> loose = Loose<IMutableArray>(kCollectionKindArray, IID_IMutableArray);
    loose->AppendCopy(array.Get());
    TempRef<IArray> copy(static_cast<IArray*>(loose->AcquireAt(0, IID_IArray)));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Count(), 2);
    EXPECT_EQ(copy->GetIntegerAt(0, 0), 1);
    // The inner mention of the array being copied stays a reference to it.
    EXPECT_EQ(copy->KindAt(1), kCollectionKindArray);
    TempRef<IVLUnknown> back(copy->AcquireAt(1, IID_IVLUnknown));
    // Identity is compared through IVLUnknown on both sides, as pointers to different interfaces
    // of one object may differ.
    TempRef<IVLUnknown> source(array->AcquireInterface(IID_IVLUnknown));
    EXPECT_EQ(back.Get(), source.Get());
    // The second member is a reference and therefore not written, which also lets the writing end.
    EXPECT_EQ(TextOf(copy.Get()), "[i:1]");
    array->RemoveAt(1); // break the cycle so that the tree can go
}

// A value that reports a kind without offering that kind's interface.
class XLyingValue final : public XBase<TInterfaceList<ICollectionObject>> {
public:
    explicit XLyingValue(int32_t k) : kind(k) {}
    // The kind is whatever the constructor was given, while the interface list offers
    // ICollectionObject alone.
    int32_t Kind() override { return kind; }
    IVLUnknown* AcquireContainer(const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireParent(const TGUID&) override { return nullptr; }
    int32_t Visit(ICollectionVisitor*) override { return 0; }

private:
    int32_t kind;
};

TEST_F(CollectionArray, CopyingAValueThatLiesAboutItsKindFails) {
    // The two kinds fail differently: an integer can be made but its value cannot be read without
    // ICollectionInteger, while nothing can be made for a byte string.
    TempRef<XLyingValue> integer(new XLyingValue(kCollectionKindInteger));
    TempRef<XLyingValue> byteString(new XLyingValue(kCollectionKindByteString));
    bool missingInterface = false;
    // Caught by hand because the class of the exception matters here, not a status; whoever
    // catches it must release it.
    try {
        array->AppendCopy(static_cast<ICollectionObject*>(integer.Get()));
    } catch (CException* e) {
        missingInterface = e->IsA(kCMissingInterfaceClassTag);
        e->Release();
    }
    EXPECT_TRUE(missingInterface);
    EXPECT_ERROR_STATUS(array->AppendCopy(static_cast<ICollectionObject*>(byteString.Get())),
                        kStatusMissing);
    // A failed copy leaves no half-made member behind.
    EXPECT_EQ(array->Count(), 0);
    EXPECT_FALSE(container->IsModified());
}

} // namespace
