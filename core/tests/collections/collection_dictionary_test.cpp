/*
 * Checks a mutable dictionary that is the root of a container, judging most changes by whether the
 * container became modified and by the text the dictionary then serialises to. The fixture builds
 * a container and root for every test, and Tells clears the modified flag just before a change, so
 * its answer concerns that change alone. Transient entries can be read and counted but stay out of
 * the text. The later tests cover children handed out by reference, copies, key listing and a walk
 * whose visitor edits the table.
 */
#include "core/collections/collection_dictionary.h"

#include "core/services/atoms.h"
#include "core/tests/collection_fixture.h"
#include "core/tests/exception_expect.h"

#include <algorithm>
#include <functional>

using namespace Sorvex;

namespace {

class CollectionDictionary : public CollectionTest {
protected:
    // The base fixture goes first because NewRoot relies on what it sets up. A fatal failure here
    // keeps the test body from running, so the tests use dict without testing it for null.
    void SetUp() override {
        CollectionTest::SetUp();
        dict = NewRoot<IMutableDictionary>(container, kCollectionKindDictionary,
                                           IID_IMutableDictionary);
        ASSERT_TRUE(dict);
    }
    std::string Text() { return TextOf(dict.Get()); }
    // Runs the change and answers whether it marked the container modified.
    bool Tells(const std::function<void()>& change) {
        container->ClearModified();
        change();
        return container->IsModified();
    }

    // NewRoot fills this in. It is declared before dict, so dict is released first.
    TempRef<ICollectionContainer> container;
    TempRef<IMutableDictionary> dict;
};

TEST_F(CollectionDictionary, TransientEntriesAreNeitherToldNorWritten) {
    EXPECT_FALSE(Tells([&] { dict->SetBoolean(1, true, true); }));
    EXPECT_EQ(Text(), "{}");
    bool transient = false;
    EXPECT_EQ(dict->KindFor(1, &transient), kCollectionKindBoolean);
    EXPECT_TRUE(transient);
    EXPECT_FALSE(Tells([&] { dict->SetBoolean(1, false, true); })); // transient change
    EXPECT_TRUE(Tells([&] { dict->SetBoolean(1, false, false); })); // the flag changed
    EXPECT_EQ(Text(), "{1=b:0}");
    EXPECT_FALSE(Tells([&] { dict->SetBoolean(1, false, false); })); // nothing changed
    // Setting another kind under an existing key replaces the entry: key 1 goes from b:0 to i:4.
    EXPECT_TRUE(Tells([&] { dict->SetInteger(1, 4, false); }));
    EXPECT_TRUE(Tells([&] { dict->SetNumber(2, 0.25f, false); }));
    EXPECT_TRUE(Tells([&] { dict->SetName(3, 8, false); }));
    EXPECT_EQ(Text(), "{1=i:4,2=n:0.25,3=name:8}");

    // A child made under a transient entry has no holder: its changes reach nobody.
    TempRef<ICollectionInteger> loose;
    EXPECT_FALSE(Tells([&] {
        loose.Attach(static_cast<ICollectionInteger*>(
            dict->SetNew(4, kCollectionKindInteger, IID_ICollectionInteger, true)));
    }));
    EXPECT_FALSE(Tells([&] { loose->SetValue(99); }));
    EXPECT_EQ(loose->AcquireParent(IID_IVLUnknown), nullptr);
    // The dictionary still holds the very object whose setter was called, so the new value is read
    // back through the entry although no change was told.
    EXPECT_EQ(dict->GetInteger(4, 0), 99);
}

// SetNew answers the existing child when the kind matches and replaces the entry when it does not.
// Either way the caller receives a reference of its own.
TEST_F(CollectionDictionary, SetNewIsGetOrCreate) {
    IVLUnknown* first = nullptr;
    EXPECT_TRUE(Tells([&] {
        first = dict->SetNew(1, kCollectionKindDictionary, IID_IMutableDictionary, false);
    }));
    IVLUnknown* second = nullptr;
    EXPECT_FALSE(Tells([&] {
        second = dict->SetNew(1, kCollectionKindDictionary, IID_IMutableDictionary, false);
    }));
    EXPECT_EQ(first, second);
    // Both pointers are the same object, but each call handed out one reference, so two releases
    // are due.
    first->Release();
    second->Release();
    TempRef<IMutableArray> array;
    EXPECT_TRUE(Tells([&] {
        array.Attach(static_cast<IMutableArray*>(
            dict->SetNew(1, kCollectionKindArray, IID_IMutableArray, false)));
    }));
    ASSERT_TRUE(array);
    EXPECT_EQ(array->Count(), 0);
    EXPECT_EQ(dict->KindFor(1, nullptr), kCollectionKindArray);
    // An inline integer is answered promoted, and nothing changes.
    dict->SetInteger(2, 5, false);
    TempRef<ICollectionInteger> five;
    EXPECT_FALSE(Tells([&] {
        five.Attach(static_cast<ICollectionInteger*>(
            dict->SetNew(2, kCollectionKindInteger, IID_ICollectionInteger, false)));
    }));
    EXPECT_EQ(five->GetValue(), 5);
    // A kind that makes nothing leaves an inline null.
    TempRef<IVLUnknown> none(dict->SetNew(3, 12, IID_IVLUnknown, false));
    EXPECT_FALSE(none);
    // SetNew answered null, yet the entry was made: a missing key would give kCollectionKindNone.
    EXPECT_EQ(dict->KindFor(3, nullptr), kCollectionKindNull);
}

TEST_F(CollectionDictionary, SetCopyRemoveAndReferences) {
    dict->SetInteger(1, 1, false);
    TempRef<IVLUnknown> null = Loose<IVLUnknown>(kCollectionKindNull, IID_IVLUnknown);
    // Copying a null value object removes the entry, unlike the unknown kind in SetNew, which
    // leaves a null entry behind.
    EXPECT_TRUE(Tells([&] { dict->SetCopy(1, null.Get(), false); }));
    EXPECT_EQ(dict->KindFor(1, nullptr), kCollectionKindNone);
    EXPECT_FALSE(Tells([&] { dict->Remove(1); }));
    // A null pointer is an error and is not taken as a null value.
    EXPECT_ERROR_STATUS(dict->SetCopy(1, nullptr, false), kStatusMissing);

    TempRef<ICollectionInteger> seven =
        Loose<ICollectionInteger>(kCollectionKindInteger, IID_ICollectionInteger);
    seven->SetValue(7);
    EXPECT_TRUE(Tells([&] { dict->SetCopy(2, seven.Get(), false); }));
    EXPECT_FALSE(Tells([&] { dict->SetCopy(2, seven.Get(), false); })); // equal inline value
    EXPECT_EQ(dict->GetInteger(2, 0), 7);

    // An object reference is transient; replacing a persistent entry by one tells.
    TempRef<ICollectionTextString> text =
        Loose<ICollectionTextString>(kCollectionKindTextString, IID_ICollectionTextString);
    // The integer under key 2 was persistent, so it drops out of the text, and that counts as a
    // change. Key 3 below is new and transient from the start, so nothing is told.
    EXPECT_TRUE(Tells([&] { dict->SetObject(2, text.Get()); }));
    bool transient = false;
    EXPECT_EQ(dict->KindFor(2, &transient), kCollectionKindTextString);
    EXPECT_TRUE(transient);
    EXPECT_FALSE(Tells([&] { dict->SetObject(3, text.Get()); }));
    EXPECT_EQ(Text(), "{}");
    // Both sides are asked for IID_IVLUnknown, because pointers to different interfaces of one
    // object need not be equal.
    TempRef<IVLUnknown> same(dict->AcquireFor(3, IID_IVLUnknown));
    TempRef<IVLUnknown> original(text->AcquireInterface(IID_IVLUnknown));
    EXPECT_EQ(same.Get(), original.Get());
    EXPECT_EQ(dict->GetBoolean(3, true), true); // references are not read by the getters
    // Removing an existing entry marks the container even though this one was transient. Only the
    // removal of a missing key is silent.
    EXPECT_TRUE(Tells([&] { dict->Remove(3); }));
}

// An object that is no collection value.
class XPlainObject final : public XBase<TInterfaceList<ICollectionVisitor>> {
public:
    // The methods do nothing, as the object serves here only as something to store, not as a
    // visitor.
    int32_t VisitObject(IVLUnknown*, uint32_t, bool) override { return 0; }
    int32_t VisitNull() override { return 0; }
    int32_t VisitBoolean(bool, uint32_t, bool) override { return 0; }
    int32_t VisitInteger(int32_t, uint32_t, bool) override { return 0; }
    int32_t VisitNumber(float, uint32_t, bool) override { return 0; }
    int32_t VisitDate(double, double, uint32_t, bool) override { return 0; }
    int32_t VisitName(uint32_t, uint32_t, bool) override { return 0; }
};

TEST_F(CollectionDictionary, CopiesKeepOtherObjectsAsTransientReferences) {
    TempRef<XPlainObject> plain(new XPlainObject);
    // This pointer is compared later with what the copy answers for IID_ICollectionVisitor, so it
    // is taken through the same interface.
    IVLUnknown* plainUnknown = static_cast<ICollectionVisitor*>(plain.Get());
    // The call asks for a persistent entry, but an object that cannot be copied is kept by
    // reference, and such an entry becomes transient.
    dict->SetCopy(1, plainUnknown, false);
    bool transient = false;
    EXPECT_EQ(dict->KindFor(1, &transient), kCollectionKindNotCollection);
    EXPECT_TRUE(transient);
    dict->SetDate(2, 30, kCollectionNoZone, false);

    TempRef<IMutableDictionary> copy =
        Loose<IMutableDictionary>(kCollectionKindDictionary, IID_IMutableDictionary);
    copy->SetCopy(7, dict.Get(), false);
    TempRef<IDictionary> inner(static_cast<IDictionary*>(copy->AcquireFor(7, IID_IDictionary)));
    ASSERT_TRUE(inner);
    // The flag is still true from the first KindFor. Without the reset, a copy that lost the
    // transient mark would go unnoticed.
    transient = false;
    EXPECT_EQ(inner->KindFor(1, &transient), kCollectionKindNotCollection);
    EXPECT_TRUE(transient);
    TempRef<IVLUnknown> same(inner->AcquireFor(1, IID_ICollectionVisitor));
    EXPECT_EQ(same.Get(), plainUnknown);
    EXPECT_EQ(TextOf(inner.Get()), "{2=d:30/-}"); // the date keeps having no zone
}

TEST_F(CollectionDictionary, SetDateUpdatesInPlaceAndMovesTheChildBetweenFlags) {
    EXPECT_TRUE(Tells([&] { dict->SetDate(1, 60, 0, false); }));
    // This extra reference keeps the date object in view while the dictionary changes the entry
    // around it.
    TempRef<ICollectionDate> date(
        static_cast<ICollectionDate*>(dict->AcquireFor(1, IID_ICollectionDate)));
    EXPECT_FALSE(Tells([&] { dict->SetDate(1, 60, 0, false); }));
    EXPECT_TRUE(Tells([&] { dict->SetDate(1, 120, 0, false); }));
    EXPECT_EQ(date->GetTime(), 120);                             // updated in place
    EXPECT_TRUE(Tells([&] { dict->SetDate(1, 120, 0, true); })); // flag changed
    EXPECT_EQ(date->AcquireParent(IID_IVLUnknown), nullptr);     // detached
    EXPECT_FALSE(Tells([&] { date->SetDate(1, 1); }));
    // The detached date already holds time 1 and zone 1, so the values are equal and only the
    // change from transient to persistent is told.
    EXPECT_TRUE(Tells([&] { dict->SetDate(1, 1, 1, false); }));
    TempRef<IVLUnknown> holder(date->AcquireParent(IID_IDictionary));
    EXPECT_TRUE(holder); // attached again
    EXPECT_EQ(dict->GetDate(1, 0), 1);
    EXPECT_EQ(dict->GetDate(9, -2), -2);
}

TEST_F(CollectionDictionary, KeysAndKinds) {
    // Starts as true so that a KindFor that wrote false for a missing key would show.
    bool transient = true;
    EXPECT_EQ(dict->KindFor(5, &transient), kCollectionKindNone);
    EXPECT_TRUE(transient); // left untouched
    uint32_t keys[4] = {};
    bool flags[4] = {};
    EXPECT_EQ(dict->GetKeys(keys, nullptr, 0), 0);
    // A null key buffer is refused when the capacity is above zero, even though the dictionary is
    // still empty.
    EXPECT_ERROR_STATUS(dict->GetKeys(nullptr, nullptr, 3), kStatusMissing);
    dict->SetInteger(10, 1, false);
    dict->SetInteger(20, 2, true);
    dict->SetInteger(30, 3, false);
    EXPECT_EQ(dict->Count(), 3);
    // With room for two of the three entries, the answer is the number written and not the total.
    EXPECT_EQ(dict->GetKeys(keys, flags, 2), 2);
    EXPECT_EQ(dict->GetKeys(keys, flags, 4), 3);
    std::vector<std::pair<uint32_t, bool>> got;
    for (int i = 0; i < 3; ++i)
        got.emplace_back(keys[i], flags[i]);
    // The order of the table is no part of the contract tested here, so the pairs are sorted
    // before comparing. Transient entries are listed too, with their flag.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, bool>>{{10, false}, {20, true}, {30, false}}));

    // Keys are the atoms of the program-wide name table.
    const uint32_t key = dict->KeyForName("WindowState");
    EXPECT_EQ(dict->KeyForName("WindowState"), key);
    TempRef<INameAtoms> names(
        static_cast<INameAtoms*>(container->AcquireNameAtoms(IID_INameAtoms)));
    ASSERT_TRUE(names);
    EXPECT_EQ(names->Lookup("WindowState"), key);
}

TEST_F(CollectionDictionary, AWalkSurvivesRemovalsAndAdditionsByItsVisitor) {
    for (uint32_t key = 1; key <= 6; ++key)
        dict->SetInteger(key, static_cast<int32_t>(key), key == 4);
    TRecordingVisitor visitor;
    // After each call remove the entry just visited and one more that is not yet visited.
    IMutableDictionary* d = dict.Get();
    std::vector<uint32_t> removedAhead;
    visitor.after = [&](size_t n) {
        // The hook gets the number of calls so far, counted from one, so the entry just visited is
        // at n - 1.
        const uint32_t visited = visitor.keys[n - 1];
        d->Remove(visited);
        if (n == 1) {
            // One that lies ahead in the table's order.
            uint32_t keys[8];
            // The visited entry is already gone, so these are the five left in table order. If
            // that order were 1 to 6, the list would be 2, 3, 4, 5, 6 and keys[1] would be 3,
            // leaving 1, 2, 4, 5, 6 and 99 to be seen.
            const int32_t count = d->GetKeys(keys, nullptr, 8);
            if (count > 1) {
                removedAhead.push_back(keys[1]);
                d->Remove(keys[1]);
            }
            d->SetInteger(99, 99, false); // added during the walk
        }
        return 0;
    };
    EXPECT_EQ(dict->Visit(&visitor), 0);
    std::vector<uint32_t> seen = visitor.keys;
    std::sort(seen.begin(), seen.end());
    std::vector<uint32_t> expected;
    // Key 99 is expected as well: an entry added during the walk is still reached by it.
    for (uint32_t key : {1u, 2u, 3u, 4u, 5u, 6u, 99u})
        if (std::find(removedAhead.begin(), removedAhead.end(), key) == removedAhead.end())
            expected.push_back(key);
    EXPECT_EQ(seen, expected); // every other entry exactly once
    // Each visited entry, 99 included, was removed by the hook, and the one removed ahead was gone
    // already.
    EXPECT_EQ(dict->Count(), 0);
    for (size_t i = 0; i < visitor.keys.size(); ++i)
        EXPECT_EQ(visitor.transients[i], visitor.keys[i] == 4);
}

} // namespace
