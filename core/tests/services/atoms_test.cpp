/*
 * Exercises two interning tables, one for byte-string names and one for CStr texts, that hand out
 * atoms counted from 1 and keep 0 for "no text". The first fixture makes both tables directly and
 * gives a test an empty pair; the second makes them through class factories in a private factory
 * service, to cover aggregation. The last test reaches the program-wide tables through the service
 * registry. A table made with new starts with one reference, and results of AcquireInterface and
 * CreateInstance carry one that the receiver gives back.
 */
#include "core/services/atoms.h"

#include "core/services/atom_tables.h"
#include "core/services/aggregate.h"
#include "core/services/class_factory.h"
#include "core/strings/str.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/service_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Sorvex::IID_INameAtoms;
using Sorvex::IID_IStringAtoms;
using Sorvex::INameAtoms;
using Sorvex::IStringAtoms;
using Sorvex::XNameAtoms;
using Sorvex::XStringAtoms;

namespace {

// A new pair of tables for each test is what lets the tests expect literal atoms: the first text
// stored gets 1, whatever ran before.
class Atoms : public KernelTest {
protected:
    // The base is set up before the tables exist and torn down after they are released, so both
    // tables live wholly inside the kernel's span.
    void SetUp() override {
        KernelTest::SetUp();
        strings = new XStringAtoms;
        names = new XNameAtoms;
    }
    // Drops the references that came from new. A test that passes a table to another owner has to
    // add a reference for that owner, or this release would be one too many.
    void TearDown() override {
        strings->Release();
        names->Release();
        KernelTest::TearDown();
    }

    // The target starts with text in it, so a GetName that leaves it untouched shows up, also for
    // atom 0. The return value must be the target itself.
    std::string NameOf(uint32_t atom) {
        std::string out = "left over";
        EXPECT_EQ(names->GetName(&out, atom), &out);
        return out;
    }

    XStringAtoms* strings = nullptr;
    XNameAtoms* names = nullptr;
};

} // namespace

// Seven steps with five different names, hence the count of 5: the second "Key" and "key" get
// their old atoms 1 and 2. The name with a zero byte is built with its length, 3, because a plain
// literal would end at the zero and become "a", which has to get an atom of its own, 5.
TEST_F(Atoms, AtomsFollowTheOrderOfFirstArrival) {
    // Name atoms: byte strings; "Key" and "key" differ, and the empty name has an atom.
    const std::vector<std::pair<std::string, uint32_t>> steps = {
        {"Key", 1}, {"key", 2}, {"Key", 1}, {"", 3}, {"key", 2}, {std::string("a\0b", 3), 4},
        {"a", 5}};
    for (const auto& [name, atom] : steps)
        EXPECT_EQ(names->Atomize(name), atom) << name;
    EXPECT_EQ(names->Count(), 5u);
    for (const auto& [name, atom] : steps)
        EXPECT_EQ(NameOf(atom), name);

    // The two tables number independently: this one starts at 1 although the name table has
    // reached 5. The empty text is a real entry with atom 3, not the null atom.
    CStr alpha("alpha"), beta("beta"), empty;
    EXPECT_EQ(strings->Atomize(&alpha), 1u);
    EXPECT_EQ(strings->Atomize(&beta), 2u);
    EXPECT_EQ(strings->Atomize(&alpha), 1u);
    EXPECT_EQ(strings->Atomize(&empty), 3u);
    EXPECT_EQ(strings->Count(), 3u);
}

TEST_F(Atoms, LookupAddsNothing) {
    EXPECT_EQ(names->Lookup("x"), 0u);
    // The missed lookup before this must not have reserved an atom, or "y" would get 2 here.
    EXPECT_EQ(names->Atomize("y"), 1u);
    EXPECT_EQ(names->Lookup("x"), 0u);
    EXPECT_EQ(names->Atomize("x"), 2u);
    EXPECT_EQ(names->Lookup("x"), 2u);

    CStr x("x"), y("y");
    EXPECT_EQ(strings->Lookup(&x), 0u);
    EXPECT_EQ(strings->Atomize(&y), 1u);
    EXPECT_EQ(strings->Lookup(&x), 0u);
    EXPECT_EQ(strings->Atomize(&x), 2u);
    EXPECT_EQ(strings->Lookup(&x), 2u);
}

TEST_F(Atoms, TheNullAtomReadsAsNothing) {
    EXPECT_EQ(NameOf(0), "");
    // Preset so that clearing is visible. For atom 0 GetString empties the target but returns
    // null, where GetName returns its target.
    CStr out("something");
    EXPECT_EQ(strings->GetString(0, &out), nullptr);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(strings->GetString(0, nullptr), nullptr);
}

TEST_F(Atoms, AtomsAboveTheCountAreRefused) {
    // With one entry in each table, 1 is the highest valid atom and 2 the first refused one. Equal
    // gets the bad atom on the right, Compare on the left.
    names->Atomize("one");
    std::string out;
    EXPECT_ERROR_STATUS(names->GetName(&out, 2), 0x8003B018);
    CStr one("one");
    strings->Atomize(&one);
    CStr text;
    EXPECT_ERROR_STATUS(strings->GetString(2, &text), 0x8003B018);
    EXPECT_ERROR_STATUS(strings->Equal(1, 2, 0), 0x8003B018);
    EXPECT_ERROR_STATUS(strings->Compare(2, 1), 0x8003B018);
}

TEST_F(Atoms, StringsAreStoredInUnicodeAndFoundFromAnyEncoding) {
    CStr latin("Caf\xE9"); // Windows Latin-1
    ASSERT_EQ(latin.Encoding(), kStrEncoding8Bit);
    const uint32_t atom = strings->Atomize(&latin);
    CStr wide(u"Caf\u00E9");
    EXPECT_EQ(strings->Lookup(&wide), atom);
    EXPECT_EQ(strings->Atomize(&wide), atom);
    EXPECT_EQ(strings->Atomize(&latin), atom);

    // Begins with other text, so both the content and the UTF-16 encoding read back must come from
    // the table.
    CStr out("old");
    EXPECT_EQ(strings->GetString(atom, &out), &out);
    EXPECT_EQ(out.Encoding(), kStrEncodingUTF16);
    EXPECT_EQ(out.ToUTF16(), u"Caf\u00E9");
    // Without a target the caller gets a copy of its own.
    CStr* copy = strings->GetString(atom, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Encoding(), kStrEncodingUTF16);
    EXPECT_TRUE(copy->Equal(wide, 0));
    // Changes the copy only. If GetString had handed out the stored string itself, the next read
    // of this atom would end in "!".
    copy->Concat("!");
    copy->Release();
    EXPECT_EQ(strings->GetString(atom, &out)->ToUTF16(), u"Caf\u00E9");
    // The caller's text is not changed by storing it.
    EXPECT_EQ(latin.Encoding(), kStrEncoding8Bit);
}

TEST_F(Atoms, EqualAndCompareTreatTheNullAtomFirst) {
    CStr apple("apple"), banana("banana"), apple2(u"apple");
    const uint32_t a = strings->Atomize(&apple);
    const uint32_t b = strings->Atomize(&banana);
    // The same letters in UTF-16 give the atom of the 8-bit text, so equality of texts comes down
    // to equality of atoms.
    EXPECT_EQ(strings->Atomize(&apple2), a);
    struct Case {
        uint32_t a, b;
        bool equal;
        int16_t order;
    };
    // The order codes are 1 for equal, 2 when the left text comes first and 4 when the right one
    // does. The null atom equals itself and precedes a stored text.
    const std::vector<Case> cases = {
        {0, 0, true, 1}, {0, a, false, 2}, {a, 0, false, 4},
        {a, a, true, 1}, {a, b, false, 2}, {b, a, false, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strings->Equal(c.a, c.b, 0), c.equal) << c.a << " " << c.b;
        EXPECT_EQ(strings->Compare(c.a, c.b), c.order) << c.a << " " << c.b;
    }
    // The null atom comes first even before an atom the table does not have.
    EXPECT_EQ(strings->Compare(0, 5), 2);
    // Only atoms 1 and 2 exist, and 5 against one of them would be an error. With a null atom on
    // either side the answer is decided before 5 is looked up.
    EXPECT_EQ(strings->Compare(5, 0), 4);
    EXPECT_FALSE(strings->Equal(0, 5, 0));
}

TEST_F(Atoms, ManyStringsKeepTheirAtoms) {
    // Enough texts that many share a hash value.
    std::vector<CStr*> texts;
    for (int i = 0; i < 3000; ++i)
        texts.push_back(new CStr(("font-" + std::to_string(i * 7919)).c_str()));
    // Both tables take the texts in the same order, so the text at index i has atom i + 1 in each.
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(strings->Atomize(texts[i]), i + 1);
        EXPECT_EQ(names->Atomize(texts[i]->ToUTF8()), i + 1);
    }
    // The test comes before the decrement, so the body runs from index 2999 down to 0 and the
    // unsigned counter ends the loop without wrapping into it.
    for (size_t i = texts.size(); i-- > 0;) {
        EXPECT_EQ(strings->Lookup(texts[i]), i + 1);
        CStr out;
        strings->GetString(static_cast<uint32_t>(i + 1), &out);
        EXPECT_TRUE(out.Equal(*texts[i], 0));
        EXPECT_EQ(NameOf(static_cast<uint32_t>(i + 1)), texts[i]->ToUTF8());
    }
    for (CStr* t : texts)
        t->Release();
}

TEST_F(Atoms, TablesAnswerTheirInterfacesAndCount) {
    struct Case {
        IVLUnknown* table;
        TGUID own;
    };
    for (const Case& c : {Case{strings, IID_IStringAtoms}, Case{names, IID_INameAtoms}}) {
        IVLUnknown* unknown = c.table->AcquireInterface(IID_IVLUnknown);
        EXPECT_EQ(unknown, c.table);
        IVLUnknown* own = c.table->AcquireInterface(c.own);
        EXPECT_EQ(own, c.table);
        EXPECT_EQ(c.table->AcquireInterface(IID_IVLProperty), nullptr);
        // The table's count goes from 1 to 3 with the two interfaces acquired above, and the
        // refused request adds nothing. So the releases report 2 and then 1, the fixture's own
        // reference.
        EXPECT_EQ(own->Release(), 2);
        EXPECT_EQ(unknown->Release(), 1);
    }
    // A table freed with texts in it leaves nothing behind (checked under the sanitizers).
    auto* table = new XStringAtoms;
    CStr text("kept");
    table->Atomize(&text);
    EXPECT_EQ(table->Release(), 0);
}

namespace {

// The tables as the program's class factories make them: the creators that atoms.cpp links
// are handed to this test's own factory service.
class AtomServices : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        factories.Attach(MakeFactoryService());
        // The TempRef around the new factory ends with this statement, so the service must hold a
        // reference of its own for the later CreateInstance calls to work.
        factories->RegisterFactory(
            Sorvex::CLSID_XStringAtoms,
            TempRef<ISorvexClassFactory>(new TSorvexAggregatableClassFactory<XStringAtoms>).Get(),
            nullptr);
        // The plain factory, unlike the aggregatable one above, refuses an outer object; that
        // difference is what the test below relies on.
        factories->RegisterFactory(
            Sorvex::CLSID_XNameAtoms,
            TempRef<ISorvexClassFactory>(new TSorvexClassFactory<XNameAtoms>).Get(), nullptr);
    }
    TempRef<ISorvexFactoryService> factories;
};

} // namespace

TEST_F(AtomServices, TheStringTableJoinsAnAggregateAndTheNameTableRefusesTo) {
    // Alone, the string table answers its interface.
    TempRef<IStringAtoms> alone(static_cast<IStringAtoms*>(
        factories->CreateInstance(Sorvex::CLSID_XStringAtoms, nullptr, IID_IStringAtoms)));
    ASSERT_TRUE(alone);
    CStr text("Helvetica");
    EXPECT_EQ(alone->Atomize(&text), 1u);

    // In an aggregate it answers through the aggregate and lives as long as the aggregate.
    const TGUID members[] = {Sorvex::CLSID_XStringAtoms};
    TempRef<IVLUnknown> aggregate(factories->CreateAggregate(members, 1, IID_IVLUnknown));
    ASSERT_TRUE(aggregate);
    TempRef<IStringAtoms> member(
        static_cast<IStringAtoms*>(aggregate->AcquireInterface(IID_IStringAtoms)));
    ASSERT_TRUE(member);
    // A member asked for the root interface answers with the aggregate's root, not its own.
    // Comparing root pointers is how two interfaces are known to belong to one object.
    TempRef<IVLUnknown> identity(member->AcquireInterface(IID_IVLUnknown));
    EXPECT_EQ(identity.Get(), aggregate.Get());
    TempRef<IVLUnknown> asAggregate(member->AcquireInterface(Sorvex::IID_IAggregate));
    EXPECT_TRUE(asAggregate);
    // Atom 1 again: the aggregate has a new table, not the one that stored "Helvetica" above.
    EXPECT_EQ(member->Atomize(&text), 1u);
    identity.Clear();
    asAggregate.Clear();
    aggregate.Clear();
    CStr other("Times");
    EXPECT_EQ(member->Atomize(&other), 2u); // the member's reference keeps the whole alive
    member.Clear();

    // The name table cannot be a member.
    TempRef<IVLUnknown> outer(new Sorvex::XAggregate());
    // The refusal is thrown, so there is no result to release.
    EXPECT_ERROR_STATUS(
        factories->CreateInstance(Sorvex::CLSID_XNameAtoms, outer.Get(), IID_INameAtoms),
        kStatusBadParameter);
    TempRef<INameAtoms> names(static_cast<INameAtoms*>(
        factories->CreateInstance(Sorvex::CLSID_XNameAtoms, nullptr, IID_INameAtoms)));
    ASSERT_TRUE(names);
    EXPECT_EQ(names->Atomize("plist"), 1u);
}

TEST_F(Atoms, TheProgramsTablesAreFoundThroughTheRegistry) {
    // Comes before the first acquire so that the test does not start from a pointer kept by
    // earlier use.
    ReleaseStringAtoms();
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    ASSERT_TRUE(registry);

    // The string table: made on first demand by its factory, then kept: the same one every time.
    IStringAtoms* first = AcquireStringAtoms();
    ASSERT_NE(first, nullptr);
    // Neither pointer is released singly; ReleaseStringAtoms is the counterpart of these calls.
    // The reference from AcquireService below is different and belongs to its TempRef.
    EXPECT_EQ(AcquireStringAtoms(), first);
    TempRef<IVLUnknown> registered(
        registry->AcquireService(Sorvex::CLSID_XStringAtoms, IID_IStringAtoms));
    EXPECT_EQ(registered.Get(), first);
    ReleaseStringAtoms();
    EXPECT_EQ(AcquireStringAtoms(), first); // the registry still holds it

    // The name table: made on first demand under its service, shared by every caller.
    TempRef<INameAtoms> table(
        static_cast<INameAtoms*>(Sorvex::AcquireProgramNameAtoms(IID_INameAtoms)));
    ASSERT_TRUE(table);
    EXPECT_TRUE(registry->IsServiceRegistered(Sorvex::kNameAtomsServiceId));
    // The atom is kept instead of expecting 1, because a table shared by the whole program may
    // already hold names.
    const uint32_t key = table->Atomize("ChangeKind");
    TempRef<INameAtoms> again(
        static_cast<INameAtoms*>(Sorvex::AcquireProgramNameAtoms(IID_INameAtoms)));
    EXPECT_EQ(again.Get(), table.Get());
    EXPECT_EQ(again->Lookup("ChangeKind"), key);
    EXPECT_EQ(Sorvex::AcquireProgramNameAtoms(IID_IStringAtoms), nullptr);

    // A table that its owner registers covers the one made on demand, and leaves it again.
    names->AddRef();
    // Takes over the reference added just above and drops it at the end of the test; the fixture's
    // reference is left for TearDown.
    TempRef<INameAtoms> own(names);
    registry->RegisterService(Sorvex::kNameAtomsServiceId, own.Get());
    again.Attach(static_cast<INameAtoms*>(Sorvex::AcquireProgramNameAtoms(IID_INameAtoms)));
    EXPECT_EQ(again.Get(), static_cast<INameAtoms*>(names));
    // Removing the covering table must bring back the earlier one, with its atoms, and not lead to
    // a third being made.
    EXPECT_TRUE(registry->UnregisterService(Sorvex::kNameAtomsServiceId, own.Get()));
    again.Attach(static_cast<INameAtoms*>(Sorvex::AcquireProgramNameAtoms(IID_INameAtoms)));
    EXPECT_EQ(again.Get(), table.Get());
    ReleaseStringAtoms();
}
