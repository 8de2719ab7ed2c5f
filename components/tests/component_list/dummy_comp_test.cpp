// The placeholder that stands in for a component of a kind this program lacks: a document saved
// with a component of a test kind, read while the kind is missing, saved again and read once
// more with the kind there; the placeholder's views and what it refuses.
#include "components/component_list/dummy_comp.h"
#include "components/kernel/component_type_names.h"
#include "components/tests/named_component.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/string_list.h"
#include "core/tests/exception_expect.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace dummy_comp_test {

// The creation call in the first test, the type lookup of SetUp and the class object share this
// tag. The lookup answers 77 for it and 0 for any other tag.
constexpr uint32_t kTestKindClassTag = 0x7E7A842;
// The tag the test kind takes while it is "missing": no class bears it.
constexpr uint32_t kTestKindHiddenTag = 0x7E7B842;
constexpr int32_t kTestKindType = 77;
constexpr uint32_t kTestListKey = 0x7E7A01A;

// Make and Stored wrap the two constructors as static functions, because C++ gives no pointer to a
// constructor. One builds a new component from owner and index, the other builds one from a stored
// item and an instance size.
class CTestKind : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() { named_component::RegisterComponentKind<CTestKind>(&sClass); }
    TClass* Class() const override { return &sClass; }
    CTestKind(const CObject* owner, int32_t index) : CMivoComponent(owner, nullptr, 0, index) {}
    CTestKind(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}
    // The placeholder is of another class and never runs this method, yet it must still answer
    // "Test one" in the first test, so the name has to come from the saved document.
    CStr* CreateDefaultName() override { return new CStr(u"Test one"); }
    static CObject* Make(uintptr_t home, uintptr_t index) {
        return new CTestKind(reinterpret_cast<CObject*>(home), static_cast<int32_t>(index));
    }
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CTestKind(item, size);
    }
};
TClass CTestKind::sClass(kTestKindClassTag, kCMivoComponentClassTag, 1, &CTestKind::RegisterClass);

// The program without the test kind's extension, for the life of the holder.
struct TKindMissing {
    // Just the live class object changes. A component saved before keeps 0x7E7A842, which now
    // matches no class, so reading must fall back on the placeholder. The type lookup still maps
    // that tag to 77, which is how the class name can be found.
    TKindMissing() { CTestKind::sClass.tag = kTestKindHiddenTag; }
    // A failing ASSERT returns early from the test body, and the destructor runs then too. The
    // class object is static, so a tag left hidden would reach later tests of the same process.
    ~TKindMissing() { CTestKind::sClass.tag = kTestKindClassTag; }
};

class DummyCompTest : public named_component::NamedComponentTest {
protected:
    void SetUp() override {
        NamedComponentTest::SetUp();
        TComponentTypeCalls calls;
        calls.lookupType = [](uint32_t tag) {
            return tag == kTestKindClassTag ? kTestKindType : 0;
        };
        // Each setter hands back what was installed before; TearDown needs both values to undo the
        // change.
        typesBefore = SetComponentTypeCalls(calls);
        namesBefore = SetComponentClassNameCall([](int32_t type) -> CStr* {
            return type == kTestKindType ? new CStr(u"Test kind") : nullptr;
        });
    }
    // The earlier calls go back before the base class tears down, the reverse of the order in
    // SetUp.
    void TearDown() override {
        SetComponentTypeCalls(typesBefore);
        SetComponentClassNameCall(namesBefore);
        NamedComponentTest::TearDown();
    }
    // Gives the index and not the object, because the index can be used again after a reopen, when
    // the component is a new object.
    int32_t MakeIn(uint32_t classTag, uint16_t flags = 0) {
        const RClusterItem item =
            List()->CreateComponent(document, classTag, flags, nullptr, nullptr, nullptr);
        return List()->IndexOfItem(item);
    }
    // The cast checks nothing and lets null through, so callers test the result.
    CMivoComponent* At(int32_t index) {
        return static_cast<CMivoComponent*>(List()->ComponentObjectAt(index));
    }
    // document is replaced here, so components must be fetched again through At afterwards.
    void SaveAndReopen() {
        Save(document);
        document = Reopen();
        ASSERT_NE(document, nullptr);
        document->Opened(0);
    }
    CDummyComp* NewPlaceholder() {
        return static_cast<CDummyComp*>(At(MakeIn(kCDummyCompClassTag)));
    }
    // The make-view message as a selection or window sends it.
    static int32_t CreateView(CObject* component, uint32_t kind, const TPoint* extent,
                              CObject** out) {
        TValue kindValue(kTypeTag, kind);
        // The payload is the address of the caller's pointer: the view comes back by being written
        // there, while the return value of Message is the status.
        TValue result(kTypeViewResult, reinterpret_cast<uintptr_t>(out));
        // The 2 counts the elements that follow, each given as key, encoding and value.
        TMessage create(kMsgCreateView, nullptr, 0, 2, kElemViewKind, kEncodeCopy, &kindValue,
                        kElemViewResult, kEncodeCopy, &result);
        // Declared outside the condition so that it is still alive when Message runs. Without an
        // extent the element is left out altogether.
        TValue size(kTypeViewExtent, reinterpret_cast<uintptr_t>(extent));
        if (extent) create.AddElement(kElemViewExtent, &size, true);
        return component->Message(&create);
    }
    // A set, because the order of the views is not part of what is tested. A null iterator, which
    // the placeholder gives while it has no view, counts as an empty set.
    static std::set<CObject*> Views(CMivoComponent* component, uint32_t kind) {
        std::set<CObject*> found;
        std::unique_ptr<TIterator> it(component->GetViewsIterator(nullptr, kind));
        CObject* view = nullptr;
        while (it && it->UPlusPlus(&view))
            found.insert(view);
        return found;
    }

    TComponentTypeCalls typesBefore;
    TComponentClassNameCall namesBefore = nullptr;
};

TEST_F(DummyCompTest, AComponentOfAMissingKindComesBackAsAPlaceholderAndAgainWhenTheKindIsThere) {
    const int32_t index = MakeIn(kTestKindClassTag, kCompExpandable);
    CMivoComponent* original = At(index);
    ASSERT_NE(original, nullptr);
    // 4711 is followed through the whole test: it is read back from the placeholder and again from
    // the restored component.
    const TValue kept(kTypeInt32, 4711);
    original->AddProperty(kTestListKey, 3, &kept, 0x0002);
    // Read back from the list, so the later comparisons hold whatever creation adds to
    // kCompExpandable.
    const uint16_t flags = List()->ComponentFlags(index);
    Save(document);

    {
        // Must stand before Reopen, since the tag has to be hidden while the components are read.
        // The end of the block brings the kind back for the last reopen.
        TKindMissing missing;
        document = Reopen();
        ASSERT_NE(document, nullptr);
        document->Opened(0);
        CMivoComponent* read = At(index);
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(read->IsA(kCDummyCompClassTag))
            << "read as the placeholder, not " << std::hex << read->Class()->tag;
        auto* placeholder = static_cast<CDummyComp*>(read);
        EXPECT_EQ(placeholder->ComponentIndex(), index);
        EXPECT_EQ(placeholder->ComponentFlags(), flags);
        ASSERT_NE(placeholder->ClassName(), nullptr);
        EXPECT_EQ(placeholder->ClassName()->ToUTF8(), "Test kind");
        TValue value;
        placeholder->ReadProperty(kTestListKey, 3, &value);
        EXPECT_EQ(value.payload, 4711u) << "the property lists stay";
        EXPECT_EQ(Name(placeholder), "Test one");
        TempRef<CStr> text;
        text.Attach(placeholder->DescriptionText());
        EXPECT_NE(text->ToUTF8().find("Test one"), std::string::npos);
        EXPECT_NE(text->ToUTF8().find("Test kind"), std::string::npos);
        // Changed and saved while the kind is missing, the component's own data stay as the
        // kind wrote them.
        placeholder->SetClusterDirty();
        SaveAndReopen();
        ASSERT_TRUE(At(index)->IsA(kCDummyCompClassTag));
        // The save before this one wrote a placeholder marked dirty; this one writes a placeholder
        // that was just read. The component's own data must come through both.
        Save(document);
        // Closed inside the block, while the kind is still missing.
        Close();
    }
    // Read by a program that has the kind.
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    CMivoComponent* back = At(index);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Class(), &CTestKind::sClass)
        << "the original component comes back, not " << std::hex << back->Class()->tag;
    TValue value;
    back->ReadProperty(kTestListKey, 3, &value);
    EXPECT_EQ(value.payload, 4711u);
    EXPECT_EQ(back->ComponentFlags(), flags);
}

TEST_F(DummyCompTest, ANewPlaceholderIsOpenableOffersAutoDeleteAndHasAutoDelete) {
    CDummyComp* placeholder = NewPlaceholder();
    ASSERT_NE(placeholder, nullptr);
    // 0x000B is 8 + 2 + 1; comparing the whole value also shows that no further flag is set.
    EXPECT_EQ(placeholder->ComponentFlags(), 0x000B);
    EXPECT_EQ(placeholder->ClassName(), nullptr);
    TempRef<CStr> text;
    text.Attach(placeholder->DescriptionText());
    CStr expected;
    // The expected text is built from the same resource, so the test does not depend on its
    // wording: parameter 0 takes the name, parameter 1 the empty string.
    ResGetString(kTextPlaceholderDescription, kCautionListComponents, nullptr, &expected);
    const CStr empty;
    CStr name;
    placeholder->GetComponentName(&name);
    expected.ReplaceParam(&name, 0);
    expected.ReplaceParam(&empty, 1);
    EXPECT_EQ(text->ToUTF8(), expected.ToUTF8()) << "no recorded class name: an empty ^1";
    EXPECT_EQ(text->ToUTF8().find("^1"), std::string::npos);
}

TEST_F(DummyCompTest, APlaceholderCannotBeCopiedInAnyPhase) {
    CDummyComp* placeholder = NewPlaceholder();
    for (const int16_t phase : {0, 1, 3, 11}) {
        // A new block for each phase, so that nothing one Clone call leaves behind can affect the
        // next.
        TClonePB pb;
        pb.phase = phase;
        EXPECT_ERROR_STATUS(placeholder->Clone(&pb), kStatusPlaceholderNoCopy);
    }
}

TEST_F(DummyCompTest, ViewsAreMadeForTheirKindAndIteratedByIt) {
    CDummyComp* placeholder = NewPlaceholder();
    EXPECT_EQ(placeholder->GetViewsIterator(nullptr, kViewKindOwnWindow), nullptr);
    CObject* own = nullptr;
    CObject* inContainer = nullptr;
    ASSERT_EQ(CreateView(placeholder, kViewKindOwnWindow, nullptr, &own), 0);
    const TPoint extent(0x10000 * 30, 0x10000 * 40);
    ASSERT_EQ(CreateView(placeholder, kViewKindContainer, &extent, &inContainer), 0);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(inContainer, nullptr);
    EXPECT_EQ(Views(placeholder, kViewKindOwnWindow), std::set<CObject*>{own});
    EXPECT_EQ(Views(placeholder, kViewKindContainer), std::set<CObject*>{inContainer});
    EXPECT_TRUE(Views(placeholder, 0x14519D7).empty()) << "any other kind: none";
    EXPECT_EQ(placeholder->ViewCount(), 2);
    // Gone views leave the list.
    own->Release();
    EXPECT_EQ(Views(placeholder, kViewKindOwnWindow), std::set<CObject*>{});
    inContainer->Release();
    EXPECT_EQ(placeholder->ViewCount(), 0);
}

} // namespace dummy_comp_test
