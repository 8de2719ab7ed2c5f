/*
 * Checks the single value kinds a collection can hold: what a newly made value contains, which
 * writes count as changes, which interfaces it answers and how it is written as text. Most tests
 * take a value from MemberOf, which puts it into a new root array and clears the modified flag, so
 * that the container's flag shows whether a setter reported anything. A report travels along the
 * parent links, and one test cuts such a link and checks that later writes reach nobody. Values
 * made loose have no parent from the start.
 */
#include "core/collections/collection_values.h"

#include "core/tests/collection_fixture.h"
#include "core/tests/exception_expect.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace Sorvex;

namespace {

class CollectionValues : public CollectionTest {
protected:
    // A container whose root array holds one new member of the kind; answers the member.
    template <class I>
    TempRef<I> MemberOf(int32_t kind, const TGUID& iid) {
        // Each call replaces both fixture members, so a test must read container after the call
        // and not keep an earlier one.
        array = NewRoot<IMutableArray>(container, kCollectionKindArray, IID_IMutableArray);
        TempRef<I> member(static_cast<I*>(array->AppendNew(kind, iid)));
        // Cleared last, so that building the array and appending the member do not count as a
        // change by the setter under test.
        container->ClearModified();
        return member;
    }
    TempRef<ICollectionContainer> container;
    TempRef<IMutableArray> array;
};

// Each setter tells the container only about a real change.
TEST_F(CollectionValues, SettersTellOnlyRealChanges) {
    // sameValue writes what a new member of the kind already holds, and newValue writes something
    // else. A further row has to keep to both, or the first check below fails.
    struct Case {
        const char* what;
        int32_t kind;
        std::function<void(IVLUnknown*)> sameValue;
        std::function<void(IVLUnknown*)> newValue;
    };
    // AcquireInterface hands out a reference, so each use wraps the result in a TempRef that gives
    // it back.
    auto as = [](IVLUnknown* v, const TGUID& iid) { return v->AcquireInterface(iid); };
    const Case cases[] = {
        {"boolean", kCollectionKindBoolean,
         [&](IVLUnknown* v) {
             TempRef<ICollectionBoolean> b(
                 static_cast<ICollectionBoolean*>(as(v, IID_ICollectionBoolean)));
             b->SetValue(false);
         },
         [&](IVLUnknown* v) {
             TempRef<ICollectionBoolean> b(
                 static_cast<ICollectionBoolean*>(as(v, IID_ICollectionBoolean)));
             b->SetValue(true);
         }},
        {"integer", kCollectionKindInteger,
         [&](IVLUnknown* v) {
             TempRef<ICollectionInteger> i(
                 static_cast<ICollectionInteger*>(as(v, IID_ICollectionInteger)));
             i->SetValue(0);
         },
         [&](IVLUnknown* v) {
             TempRef<ICollectionInteger> i(
                 static_cast<ICollectionInteger*>(as(v, IID_ICollectionInteger)));
             i->SetValue(-7);
         }},
        {"number", kCollectionKindNumber,
         [&](IVLUnknown* v) {
             TempRef<ICollectionNumber> n(
                 static_cast<ICollectionNumber*>(as(v, IID_ICollectionNumber)));
             n->SetValue(-0.0f); // equal to 0.0 as floats compare
         },
         [&](IVLUnknown* v) {
             TempRef<ICollectionNumber> n(
                 static_cast<ICollectionNumber*>(as(v, IID_ICollectionNumber)));
             n->SetValue(0.5f);
         }},
        {"name", kCollectionKindName,
         [&](IVLUnknown* v) {
             TempRef<ICollectionName> n(static_cast<ICollectionName*>(as(v, IID_ICollectionName)));
             n->SetValue(0);
         },
         [&](IVLUnknown* v) {
             TempRef<ICollectionName> n(static_cast<ICollectionName*>(as(v, IID_ICollectionName)));
             n->SetValue(3);
         }},
        {"date", kCollectionKindDate,
         [&](IVLUnknown* v) {
             TempRef<ICollectionDate> d(static_cast<ICollectionDate*>(as(v, IID_ICollectionDate)));
             // A new date has no time but does have zone 0.0, so this pair changes nothing.
             d->SetDate(kCollectionNoTime, 0.0);
         },
         [&](IVLUnknown* v) {
             TempRef<ICollectionDate> d(static_cast<ICollectionDate*>(as(v, IID_ICollectionDate)));
             d->SetDate(kCollectionNoTime, kCollectionNoZone); // the zone alone changes
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRef<IVLUnknown> value = MemberOf<IVLUnknown>(c.kind, IID_IVLUnknown);
        c.sameValue(value.Get());
        EXPECT_FALSE(container->IsModified());
        c.newValue(value.Get());
        EXPECT_TRUE(container->IsModified());
        container->ClearModified();
        // The second write of the same new value must be silent. This shows that the setter
        // compares with the value now held and not with the initial one.
        c.newValue(value.Get());
        EXPECT_FALSE(container->IsModified());
    }
}

// NaN is unequal even to itself, so a setter that compares before it writes sees a change each
// time. The first round goes from 0 to NaN, the second from NaN to NaN.
TEST_F(CollectionValues, NaNTellsEveryTime) {
    TempRef<ICollectionNumber> n =
        MemberOf<ICollectionNumber>(kCollectionKindNumber, IID_ICollectionNumber);
    for (int i = 0; i < 2; ++i) {
        n->SetValue(std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE(container->IsModified());
        container->ClearModified();
    }
    EXPECT_TRUE(std::isnan(n->GetValue()));
}

// The value keeps its own string, so neither later edits of the source nor clearing the value can
// alter what the other side holds. Equality is judged by content.
TEST_F(CollectionValues, TextIsAPrivateCopyAndEqualTextChangesNothing) {
    TempRef<ICollectionTextString> t =
        MemberOf<ICollectionTextString>(kCollectionKindTextString, IID_ICollectionTextString);
    EXPECT_EQ(t->AcquireText(), nullptr);
    t->SetText(nullptr); // nothing held: nothing happens
    EXPECT_FALSE(container->IsModified());

    TempRef<CStr> source(new CStr(u"Grüße\r\nzwei"));
    t->SetText(source.Get());
    EXPECT_TRUE(container->IsModified());
    container->ClearModified();
    *source.Get() = "changed afterwards";
    TempRef<CStr> held(t->AcquireText());
    ASSERT_TRUE(held);
    // Were the two pointers equal, the assignment to the source above would have changed the value
    // without any report.
    EXPECT_NE(held.Get(), source.Get());
    EXPECT_EQ(held->ToUTF8(), "Grüße\r\nzwei");

    // A separate string object with the same characters, so a mere pointer comparison would
    // wrongly report a change.
    TempRef<CStr> same(new CStr(u"Grüße\r\nzwei"));
    t->SetText(same.Get());
    EXPECT_FALSE(container->IsModified());
    // Null clears the text. As there is one now, this counts as a change, unlike the same call on
    // the empty value at the start.
    t->SetText(nullptr);
    EXPECT_TRUE(container->IsModified());
    EXPECT_EQ(t->AcquireText(), nullptr);
    // The string handed out earlier stays whole after the value let go of it.
    EXPECT_EQ(held->ToUTF8(), "Grüße\r\nzwei");
}

TEST_F(CollectionValues, DataResizesKeepsLeadingBytesAndComparesFirst) {
    TempRef<ICollectionData> d =
        MemberOf<ICollectionData>(kCollectionKindData, IID_ICollectionData);
    // Starts at 99 so that the check proves GetData writes the length even when it answers null.
    uint32_t length = 99;
    EXPECT_EQ(d->GetData(&length), nullptr);
    EXPECT_EQ(length, 0u);

    const uint8_t four[] = {1, 2, 3, 4};
    d->SetData(four, 4);
    EXPECT_TRUE(container->IsModified());
    container->ClearModified();
    d->SetData(four, 4); // same length, same bytes
    EXPECT_FALSE(container->IsModified());

    d->SetData(nullptr, 6); // resized: leading bytes kept, the new ones cleared
    EXPECT_TRUE(container->IsModified());
    // The pointer leads into the value's own block, so it is fetched again after each SetData
    // instead of being kept.
    const auto* bytes = static_cast<const uint8_t*>(d->GetData(&length));
    ASSERT_EQ(length, 6u);
    const uint8_t grown[] = {1, 2, 3, 4, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, grown, 6), 0);

    // Setting from the value's own bytes with a new length reads them before the block goes.
    d->SetData(static_cast<const uint8_t*>(d->GetData(nullptr)) + 1, 3);
    bytes = static_cast<const uint8_t*>(d->GetData(&length));
    ASSERT_EQ(length, 3u);
    // The six bytes were 1, 2, 3, 4, 0, 0. Three bytes from the second one on give 2, 3, 4.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[2], 4);

    // Length zero leaves no block at all: the value answers null again, as when it was new.
    d->SetData(nullptr, 0);
    EXPECT_EQ(d->GetData(&length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(CollectionValues, DateZone) {
    TempRef<ICollectionDate> d =
        MemberOf<ICollectionDate>(kCollectionKindDate, IID_ICollectionDate);
    EXPECT_EQ(d->GetTime(), kCollectionNoTime);
    EXPECT_TRUE(d->HasZone()); // a date made by kind has zone 0.0
    EXPECT_EQ(d->GetZone(), 0.0);
    // The time is stored exactly, and 86400.5 has an exact double form, so a plain comparison is
    // enough below.
    d->SetDate(86400.5, kCollectionNoZone);
    EXPECT_FALSE(d->HasZone());
    EXPECT_EQ(d->GetTime(), 86400.5);
}

TEST_F(CollectionValues, EveryValueAnswersItsOwnInterfacesOnly) {
    const TGUID kindInterfaces[] = {IID_ICollectionBoolean,    IID_ICollectionInteger,
                                    IID_ICollectionNumber,     IID_ICollectionDate,
                                    IID_ICollectionName,       IID_ICollectionByteString,
                                    IID_ICollectionTextString, IID_ICollectionData,
                                    IID_IMutableArray,         IID_IMutableDictionary};
    // Runs parallel to kindInterfaces: entry i names the kind that must answer interface i, so
    // both lists have to be changed together. Kind 1 does not appear, so a null value must refuse
    // them all.
    const int32_t kindOf[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (int32_t kind = 1; kind <= 11; ++kind) {
        // Values of this kind are not made here, but its interface stays in the list, so the other
        // kinds are still checked to refuse it.
        if (kind == kCollectionKindByteString) continue;
        SCOPED_TRACE(kind);
        TempRef<ICollectionObject> v = Loose<ICollectionObject>(kind, IID_ICollectionObject);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->Kind(), kind);
        TempRef<IVLUnknown> serialize(v->AcquireInterface(IID_ICollectionSerialize));
        EXPECT_TRUE(serialize);
        TempRef<IVLUnknown> unknown(v->AcquireInterface(IID_IVLUnknown));
        EXPECT_TRUE(unknown);
        for (size_t i = 0; i < std::size(kindInterfaces); ++i) {
            TempRef<IVLUnknown> other(v->AcquireInterface(kindInterfaces[i]));
            // Tests both directions at once: a value must answer the interface of its own kind and
            // refuse the interfaces of the others.
            EXPECT_EQ(other.Get() != nullptr, kindOf[i] == kind)
                << "interface of kind " << kindOf[i];
        }
        TempRef<IVLUnknown> formatter(v->AcquireInterface(IID_ICollectionFormatter));
        EXPECT_FALSE(formatter);
        if (kind < kCollectionKindArray) {
            // A value without members has nothing to hand to a visitor, so null is accepted here.
            // Arrays and dictionaries are left out of this check.
            EXPECT_EQ(v->Visit(nullptr), 0); // no members
        }
    }
}

TEST_F(CollectionValues, ParentLinksLeadToTheContainerUntilTheValueIsLetGo) {
    TempRef<ICollectionContainer> c;
    TempRef<IMutableArray> root =
        NewRoot<IMutableArray>(c, kCollectionKindArray, IID_IMutableArray);
    TempRef<ICollectionContainer> parentOfRoot(
        static_cast<ICollectionContainer*>(root->AcquireParent(IID_ICollectionContainer)));
    EXPECT_EQ(parentOfRoot.Get(), c.Get());

    TempRef<ICollectionInteger> child(static_cast<ICollectionInteger*>(
        root->AppendNew(kCollectionKindInteger, IID_ICollectionInteger)));
    TempRef<IArray> parentOfChild(static_cast<IArray*>(child->AcquireParent(IID_IArray)));
    EXPECT_TRUE(parentOfChild);
    TempRef<ICollectionContainer> found(
        static_cast<ICollectionContainer*>(child->AcquireContainer(IID_ICollectionContainer)));
    EXPECT_EQ(found.Get(), c.Get());
    // AcquireContainer goes up to the container and asks that object for the interface. The parent
    // array would answer IArray, but the container does not, so the result is null.
    TempRef<IVLUnknown> missing(child->AcquireContainer(IID_IArray));
    EXPECT_FALSE(missing);

    c->ClearModified();
    // The removal itself is reported, so the flag is cleared again afterwards. The test's own
    // reference keeps the child alive, now without a parent.
    root->RemoveAt(0);
    EXPECT_TRUE(c->IsModified());
    c->ClearModified();
    EXPECT_EQ(child->AcquireContainer(IID_ICollectionContainer), nullptr);
    EXPECT_EQ(child->AcquireParent(IID_IVLUnknown), nullptr);
    child->SetValue(42); // reaches nobody
    EXPECT_FALSE(c->IsModified());

    // A loose value reports nowhere.
    TempRef<ICollectionInteger> loose =
        Loose<ICollectionInteger>(kCollectionKindInteger, IID_ICollectionInteger);
    loose->SetValue(1);
    EXPECT_EQ(loose->AcquireContainer(IID_IVLUnknown), nullptr);
}

TEST_F(CollectionValues, ScalarsSerialiseWithOneFormatterCall) {
    struct Case {
        int32_t kind;
        const char* text;
    };
    // The text is a kind prefix followed by the initial value. For the date, the large number is
    // the time of a date that has none, and the part after the slash is its zone, 0.
    const Case cases[] = {
        {1, "null"},   {2, "b:0"}, {3, "i:0"},   {4, "n:0"}, {5, "d:1.79769313e+308/0"},
        {6, "name:0"}, {8, "s:-"}, {9, "data:"}, {10, "[]"}, {11, "{}"}};
    for (const Case& c : cases) {
        TempRef<IVLUnknown> v(service->CreateObject(c.kind, IID_IVLUnknown, 0));
        ASSERT_TRUE(v) << c.kind;
        EXPECT_EQ(TextOf(v.Get()), c.text) << c.kind;
    }
}

} // namespace
