/*
 * Tests the two atom tables, one for strings and one for names, through exact atom numbers,
 * statuses and reference counts. The fixture makes both tables anew for each test, so numbering
 * starts again at 1 and the expected values follow from the order of the calls within that test
 * alone; an added Atomize call with a new text shifts the numbers after it. Atom 0 stands for no
 * text, and reading a number above the count is refused.
 */
#include "core/atoms.h"

#include "core/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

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

class Atoms : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        strings = new XStringAtoms;
        names = new XNameAtoms;
    }
    void TearDown() override {
        strings->Release();
        names->Release();
        KernelTest::TearDown();
    }

    std::string NameOf(uint32_t atom) {
        // Starts with text so that GetName has to clear it for atom 0 and for the empty name.
        std::string out = "left over";
        EXPECT_EQ(names->GetName(&out, atom), &out);
        return out;
    }

    XStringAtoms* strings = nullptr;
    XNameAtoms* names = nullptr;
};

} // namespace

// Seven steps hold five different names, so the name count ends at 5. The explicit length 3 keeps
// the zero byte in the name; without it the text would end at "a" and share an atom with the last
// step.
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

    CStr alpha("alpha"), beta("beta"), empty;
    EXPECT_EQ(strings->Atomize(&alpha), 1u);
    EXPECT_EQ(strings->Atomize(&beta), 2u);
    EXPECT_EQ(strings->Atomize(&alpha), 1u);
    EXPECT_EQ(strings->Atomize(&empty), 3u);
    EXPECT_EQ(strings->Count(), 3u);
}

TEST_F(Atoms, LookupAddsNothing) {
    // A lookup that entered x would give it atom 1; instead y gets 1 and x gets 2.
    EXPECT_EQ(names->Lookup("x"), 0u);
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
    CStr out("something");
    EXPECT_EQ(strings->GetString(0, &out), nullptr);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(strings->GetString(0, nullptr), nullptr);
}

TEST_F(Atoms, AtomsAboveTheCountAreRefused) {
    names->Atomize("one");
    std::string out;
    EXPECT_ERROR_STATUS(names->GetName(&out, 2), 0x8003B018);
    CStr one("one");
    strings->Atomize(&one);
    CStr text;
    EXPECT_ERROR_STATUS(strings->GetString(2, &text), 0x8003B018);
    // The unknown atom 2 stands second here and first in Compare, so a check of one argument alone
    // would not pass.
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

    CStr out("old");
    EXPECT_EQ(strings->GetString(atom, &out), &out);
    EXPECT_EQ(out.Encoding(), kStrEncodingUTF16);
    EXPECT_EQ(out.ToUTF16(), u"Caf\u00E9");
    // Without a target the caller gets a copy of its own.
    CStr* copy = strings->GetString(atom, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Encoding(), kStrEncodingUTF16);
    EXPECT_TRUE(copy->Equal(wide, 0));
    // Changes the caller's copy; the read after its release shows that the table's text stayed as
    // it was.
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
    EXPECT_EQ(strings->Atomize(&apple2), a);
    struct Case {
        uint32_t a, b;
        bool equal;
        int16_t order;
    };
    // The order is 1 for equal, 2 when the first comes before the second and 4 when it comes
    // after: apple against banana gives 2, the reverse 4.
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
    // Two texts are in the table, so 5 is above the count, yet a null atom on the other side
    // decides the result without the refusal that atoms 2 and 1 get in a table of one.
    EXPECT_EQ(strings->Compare(5, 0), 4);
    EXPECT_FALSE(strings->Equal(0, 5, 0));
}

TEST_F(Atoms, ManyStringsKeepTheirAtoms) {
    // Enough texts that many share a hash value.
    std::vector<CStr*> texts;
    for (int i = 0; i < 3000; ++i)
        texts.push_back(new CStr(("font-" + std::to_string(i * 7919)).c_str()));
    for (size_t i = 0; i < texts.size(); ++i) {
        // Atoms count from 1 and the texts all differ, so text i has atom i + 1, up to 3000.
        EXPECT_EQ(strings->Atomize(texts[i]), i + 1);
        EXPECT_EQ(names->Atomize(texts[i]->ToUTF8()), i + 1);
    }
    // The comparison comes before the decrement, so the body sees 2999 down to 0 and the unsigned
    // index is not used after it wraps.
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
        // The table starts with one reference and the two acquired make three; the refused
        // interface added none, so the releases answer 2 and 1, and the last is left for TearDown.
        EXPECT_EQ(own->Release(), 2);
        EXPECT_EQ(unknown->Release(), 1);
    }
    // A table freed with texts in it leaves nothing behind (checked under the sanitizers).
    auto* table = new XStringAtoms;
    CStr text("kept");
    table->Atomize(&text);
    EXPECT_EQ(table->Release(), 0);
}
