// A component's flags at construction, its property-list chain and its element-name dictionary.
#include "components/kernel/mivo_component.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

namespace {

// The smallest component the tests can build: CreateDefaultName answers null, so none gets a
// default name. Each test makes it with new and gives it up with Release.
class TPlainComponent final : public CMivoComponent {
public:
    explicit TPlainComponent(uint16_t flags = 0) : CMivoComponent(nullptr, nullptr, flags, 3) {}
    CStr* CreateDefaultName() override { return nullptr; }
    using CMivoComponent::NameDictionary;
};

class ComponentTest : public ::testing::Test {
protected:
    // The class list runs from here to TearDown, so a test releases its components before its body
    // ends.
    void SetUp() override { CClassList::FirstStart(); }
    void TearDown() override { CClassList::ShutDown(); }
};

// The tests pass the new list straight on to AddPropertyList and keep no pointer of their own.
CUDict* KeyedList(uint32_t key) {
    auto* d = new CUDict(nullptr, 0);
    d->SetListKey(key);
    return d;
}

TEST_F(ComponentTest, FlagsAtConstruction) {
    // Flags of 0 come back as kCompAutoDelete, while kCompFixed below comes back alone:
    // auto-delete is filled in only where the caller did not ask for a fixed component.
    auto* plain = new TPlainComponent(0);
    EXPECT_EQ(plain->ComponentFlags(), kCompAutoDelete);
    EXPECT_TRUE(plain->Initializing());
    EXPECT_EQ(plain->CloneStatus(), -1);
    plain->SetCloneStatus(14);
    EXPECT_EQ(plain->CloneStatus(), 14);
    EXPECT_TRUE(plain->Initializing()) << "the clone status leaves the low bits";
    plain->Release();
    auto* fixed = new TPlainComponent(kCompFixed);
    EXPECT_EQ(fixed->ComponentFlags(), kCompFixed);
    fixed->Release();
}

TEST_F(ComponentTest, TheNameDictionaryIsAlwaysTheHead) {
    auto* c = new TPlainComponent;
    // This list goes in before any name exists, so AddName has to make the dictionary and put it
    // ahead of a list that is already there.
    c->AddPropertyList(KeyedList(0x100));
    EXPECT_EQ(c->AddName(CStr(u"Red"), 7), 1);
    CList* names = c->GetPropertyList(kListKeyElementNames);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(c->PropertyLists(), names);
    EXPECT_EQ(names->NextList()->ListKey(), 0x100u);
    // A further list lands directly behind the head.
    c->AddPropertyList(KeyedList(0x200));
    // The chain is now names, 0x200, 0x100. Taking 0x200 out of the middle must join the head to
    // 0x100 again.
    EXPECT_EQ(names->NextList()->ListKey(), 0x200u);
    EXPECT_EQ(names->NextList()->NextList()->ListKey(), 0x100u);
    c->RemovePropertyList(c->GetPropertyList(0x200));
    EXPECT_EQ(names->NextList()->ListKey(), 0x100u);
    c->Release();
}

TEST_F(ComponentTest, NamesByKey) {
    auto* c = new TPlainComponent;
    auto* other = new TPlainComponent;
    // 0 is the "not found" answer of both lookups, for keys and for indexes.
    EXPECT_EQ(c->KeyOfName(CStr(u"Red")), 0u) << "no dictionary";
    EXPECT_EQ(c->FindName(CStr(u"Red"), 0, nullptr), 0);
    const int32_t red = c->AddName(CStr(u"Red"), 7);
    const int32_t blue = c->AddName(CStr(u"Blue"), 9);
    const int32_t red2 = c->AddName(CStr(u"Red"), 12); // equal names under other keys
    EXPECT_NE(red, red2);
    EXPECT_EQ(c->KeyOfName(CStr(u"Red")), 7u) << "the first equal name";
    EXPECT_EQ(c->KeyOfName(CStr(u"BLUE")), 9u) << "case aside";
    // The search starts behind the given index: from red it passes over the first "Red" and finds
    // the one under key 12. A start of 0 takes in the whole dictionary.
    EXPECT_EQ(c->FindName(CStr(u"Red"), red, nullptr), red2);
    EXPECT_EQ(c->GetNameKey(blue), 9u);
    CStr out;
    ASSERT_NE(c->NameOfKey(9, &out), nullptr);
    EXPECT_TRUE(out.Equal(CStr(u"Blue"), 0));
    EXPECT_EQ(c->NameIndexOfKey(12), red2);
    EXPECT_EQ(c->CompareNames(red, other, 1), 0) << "the other has no names";
    other->AddName(CStr(u"Red"), 1);
    // Just the lowest bit is tested; the rest of the answer is left open.
    EXPECT_NE(c->CompareNames(red, other, 1) & 1, 0) << "equal";
    // Names are removed by key, not by index. With 7 gone, "Red" leads to its second entry, key
    // 12.
    c->RemoveName(7);
    c->RemoveName(9);
    EXPECT_EQ(c->KeyOfName(CStr(u"Red")), 12u);
    c->RemoveName(12);
    EXPECT_EQ(c->GetPropertyList(kListKeyElementNames), nullptr) << "an empty dictionary goes";
    other->Release();
    c->Release();
}

// ---- range checks ----

TEST_F(ComponentTest, IntRangeCheckReportsTheViolatedLimit) {
    struct Case {
        int32_t minimum, value, maximum;
        // Bit 0x1 shuts out the minimum itself and 0x2 the maximum: 0 in 0..10 passes with flags 0
        // but fails with 0x1.
        uint16_t flags;
        int thrown; // 0 none, 1 lower, 2 upper
    };
    const Case cases[] = {
        {0, 0, 10, 0, 0},  {0, 0, 10, 0x1, 1}, {0, 10, 10, 0x2, 2},
        {0, 10, 10, 0, 0}, {5, 7, 3, 0, 2}, // both fail: the upper limit is reported
        {-4, -5, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // Staying 0 means that nothing was thrown, so a missing exception shows in the comparison
        // after the try block.
        int thrown = 0;
        try {
            IntRangeCheck(c.minimum, c.value, c.maximum, c.flags, kTypeInt32, nullptr);
        } catch (CException* e) {
            // Exceptions are thrown as counted pointers: the class is checked before the cast, and
            // the catcher releases the object.
            ASSERT_TRUE(e->IsA(kCRangeExceptionClassTag));
            auto* range = static_cast<CRangeException*>(e);
            thrown = range->LowerViolated() ? 1 : 2;
            EXPECT_EQ(range->Minimum().GetInt32(), c.minimum);
            EXPECT_EQ(range->Maximum().GetInt32(), c.maximum);
            EXPECT_EQ(range->Minimum().Type(), kTypeInt32);
            e->Release();
        }
        EXPECT_EQ(thrown, c.thrown) << c.minimum << " " << c.value << " " << c.maximum;
    }
}

} // namespace
