// The properties every component answers (flags, names of named elements, auto-delete), the
// messages that refuse foreign tokens, copies of components (moving kinds, names, generic
// addresses left behind) and what a component adds to its cluster's passes.
#include "components/kernel/component_type_names.h"
#include "components/tests/failing_copy_list.h"
#include "components/tests/named_component.h"
#include "components/tests/tenant_host.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/streams/file_stream.h"
#include "core/strings/str_list.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/mivo_scrap_document.h"
#include "core/tests/exception_expect.h"
#include "storage/item_addresses/generic_addrs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace component_properties_test {

using named_component::CNamedComponent;
using named_component::NamedComponentTest;

constexpr uint32_t kPropAutoDeleteKind = 0x14548BA;
constexpr uint32_t kPropOpenable = 0x145481A;
constexpr uint32_t kPropAutoDelete = 0x145483A;
constexpr uint32_t kPropFlag20 = 0x145484A;
constexpr uint32_t kPropName = 0x7D01A;
constexpr uint32_t kTypeNamedElement = 0x1499000;
constexpr uint32_t kMsgCopy = 0x7D194;
// The number just has to differ from 0, which the test's type call answers for tags it does not
// know.
constexpr int32_t kNamedType = 12;

// A string value (the value holds the string's one reference left).
TValue NameValue(const char16_t* text) {
    auto* name = new CStr(text);
    // The value must take its reference before the creator's one is released, or the string would
    // be gone.
    TValue value(name, kCStrClassTag);
    name->Release();
    return value;
}

class ComponentPropertiesTest : public NamedComponentTest {
protected:
    // Returns the status of GetProperty, 0 when the property was answered. The tests look at `out`
    // after checking that status.
    int32_t Read(CMivoComponent* component, uint32_t tag, TValue* out,
                 const TValue* parameter = nullptr) {
        return component->GetProperty(tag, out, parameter, false);
    }
};

// With the flag set the answer is 1, or 2 when a parameter comes along. Without the flag it is 0
// either way, and that 0 is an ordinary answer with status 0, not a refusal.
TEST_F(ComponentPropertiesTest, TheAutoDeleteKindAnswersOneTwoOrZero) {
    CMivoComponent* component = Make();
    const TValue parameter(kTypeInt32, 5);
    TValue out;
    component->SetComponentFlags(component->ComponentFlags() | kCompAutoDeleteOffered);
    ASSERT_EQ(Read(component, kPropAutoDeleteKind, &out), 0);
    EXPECT_EQ(out.payload, 1u);
    ASSERT_EQ(Read(component, kPropAutoDeleteKind, &out, &parameter), 0);
    EXPECT_EQ(out.payload, 2u) << "with a parameter";
    component->SetComponentFlags(component->ComponentFlags() & ~kCompAutoDeleteOffered);
    // The cast gives both entries the same pointer type, which the braced list needs.
    for (const TValue* p : {static_cast<const TValue*>(nullptr), &parameter}) {
        ASSERT_EQ(Read(component, kPropAutoDeleteKind, &out, p), 0);
        EXPECT_EQ(out.payload, 0u);
    }
}

TEST_F(ComponentPropertiesTest, AFlagReadWithAnOrdinaryParameterIsNotAnsweredFromTheFlags) {
    // The flag is set, so an answer taken from the flags would be true in both reads and could not
    // be mistaken for an empty one.
    CMivoComponent* component = Make(kCompOpenable);
    TValue out;
    ASSERT_EQ(Read(component, kPropOpenable, &out), 0);
    EXPECT_TRUE(out.GetBoolean());
    const TValue parameter(kTypeInt32, 5);
    TValue passed;
    const int32_t status = Read(component, kPropOpenable, &passed, &parameter);
    // Either a failing status or an empty value is accepted; what must not happen is a successful
    // answer with a value.
    EXPECT_TRUE(status != 0 || passed.IsEmpty()) << "the actor answers, not the flags";
}

TEST_F(ComponentPropertiesTest, Flag20AnswersItsOwnChangeAndNothingWhenUnchanged) {
    CMivoComponent* component = Make();
    const TValue off(kTypeBoolean, 0);
    const TValue on(kTypeBoolean, 1);
    // The flag is clear to begin with, so switching it off changes nothing and returns 0.
    // Switching it on returns the change code, and doing so again returns 0.
    EXPECT_EQ(component->SetProperty(kPropFlag20, &off, nullptr), 0);
    EXPECT_EQ(component->SetProperty(kPropFlag20, &on, nullptr), 0x1454818);
    EXPECT_TRUE(component->ComponentFlags() & kCompFlag20);
    // The flags are kept both in the component and in its list entry, and setting the property
    // must update the two together.
    EXPECT_EQ(List()->ComponentFlags(component->ComponentIndex()) & kCompFlag20, kCompFlag20)
        << "the list entry follows";
    EXPECT_EQ(component->SetProperty(kPropFlag20, &on, nullptr), 0);
}

TEST_F(ComponentPropertiesTest, AutoDeleteIsOfferedOnlyWithFlag2AndWithoutFixed) {
    struct Case {
        uint16_t flags;
        bool offered;
    };
    const TValue off(kTypeBoolean, 0);
    for (const Case c : {Case{0, false}, Case{kCompAutoDeleteOffered, true},
                         Case{kCompAutoDeleteOffered | kCompFixed, false}}) {
        // The fixed flag is given when the component is made and the other one is set afterwards.
        // The third case has both, and there the fixed flag wins.
        CMivoComponent* component = Make(c.flags & kCompFixed);
        component->SetComponentFlags(static_cast<uint16_t>(component->ComponentFlags() | c.flags));
        TValue out;
        EXPECT_EQ(Read(component, kPropAutoDelete, &out) == kStatusPropertyRefused, !c.offered)
            << c.flags;
        const int32_t set = component->SetProperty(kPropAutoDelete, &off, nullptr);
        // Reading and setting must agree, so that a property that is not offered refuses both.
        // Other results of the set are not looked at here.
        EXPECT_EQ(set == kStatusPropertyRefused, !c.offered) << c.flags;
    }
}

TEST_F(ComponentPropertiesTest, ABlankElementNameIsRefusedAndChangesNothing) {
    CMivoComponent* component = Make();
    auto* names = new CStrList(component, 0, 0);
    // The list gets its key before it joins the chain, because the component finds it by that key.
    names->SetListKey(kListKeyNamedElements);
    const int32_t index = names->InsertInOrder(CStr(u"Total"));
    component->AddPropertyList(names);
    // The parameter turns the request for a name into one for the element at this index. Without
    // it the component's own name would be meant.
    const TValue parameter(kTypeNamedElement, static_cast<uintptr_t>(index));
    // One name is empty and the other is nothing but spaces; both count as blank and return the
    // same error status.
    for (const char16_t* blank : {u"", u"   "}) {
        const TValue name = NameValue(blank);
        EXPECT_EQ(component->SetProperty(kPropName, &name, &parameter),
                  static_cast<int32_t>(0x81454878));
    }
    TValue read;
    ASSERT_EQ(Read(component, kPropName, &read, &parameter), 0);
    CStr* text = read.AcquireStr();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ToUTF8(), "Total");
    // AcquireStr hands over a reference, which the test gives back.
    text->Release();
    const TValue renamed = NameValue(u"Sum");
    EXPECT_EQ(component->SetProperty(kPropName, &renamed, &parameter), kStatusChangeDone);
    CStr now;
    // The element is renamed in place, so the old index still finds it.
    EXPECT_EQ(names->GetAt(index, &now)->ToUTF8(), "Sum");
    // Without a names list the request is refused as a bad parameter.
    CMivoComponent* bare = Make();
    // Here the error is thrown, while the blank name above came back as a returned status.
    EXPECT_ERROR_STATUS(Read(bare, kPropName, &read, &parameter), kStatusBadParameter);
}

TEST_F(ComponentPropertiesTest, CopyingTokensOfTwoComponentsThrowsBeforeAnythingIsCopied) {
    CMivoComponent* first = Make();
    CMivoComponent* second = Make();
    TToken mine(first, nullptr);
    TToken theirs(second, nullptr);
    TValueList tokens(2, kEncodeCopy, &mine, kEncodeCopy, &theirs);
    TMessage copy(kMsgCopy, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &tokens);
    // The message goes to the first component, whose own token is acceptable. The second
    // component's token is what makes the whole request fail.
    EXPECT_ERROR_STATUS(first->Message(&copy), static_cast<int32_t>(0x8007D148));
}

TEST_F(ComponentPropertiesTest, MovingCopiesNeedTheirPurpose) {
    CMivoComponent* component = Make();
    for (const int16_t kind : {int16_t{30}, int16_t{31}}) {
        // The flag is cleared in every round, because the successful move of kind 30 sets it and
        // would spoil the check for kind 31.
        component->SetComponentFlags(component->ComponentFlags() & ~0x1000);
        TClonePB pb;
        pb.kind = kind;
        // Without a purpose in value1 the request is refused, and the component must not be marked
        // as moved.
        EXPECT_ERROR_STATUS(component->Clone(&pb), kStatusCloneRequestRefused);
        EXPECT_FALSE(component->ComponentFlags() & 0x1000);
        TValue reply;
        pb.value1 = kClonePurposePiece;
        pb.resultValue = &reply;
        CObject* moved = component->Clone(&pb);
        EXPECT_EQ(moved, component) << "the component itself moves";
        // The component comes back with an additional reference, which has to be released although
        // no new object was made.
        if (moved) moved->Release();
        EXPECT_TRUE(component->ComponentFlags() & 0x1000);
        EXPECT_EQ(reply.payload, 0x1454847u);
    }
}

using named_component::CopyOf;

TEST_F(ComponentPropertiesTest, ACopyGetsAUniqueNameAndLeavesTheGenericAddressesBehind) {
    CMivoComponent* source = Make();
    List()->SetComponentName(source->ComponentIndex(), CStr(u"Sales"));
    const TValue value(kTypeInt32, 4);
    source->AddProperty(0x7E6C30A, 1, &value, 0);
    TAddress generic;
    // The address itself is not used. The call matters for the list it leaves on the source, which
    // the copy must not receive.
    source->MakeGenericAddr(&generic, nullptr, &value);
    ASSERT_NE(source->GetPropertyList(kListKeyGenericObjects), nullptr);
    CMivoComponent* copy = CopyOf(source, document);
    ASSERT_NE(copy, nullptr);
    ASSERT_GT(copy->ComponentIndex(), 0);
    EXPECT_NE(Name(copy), "Sales");
    // Looking up the copy's name must not lead back to the source, so the name has to be unique as
    // well as different.
    EXPECT_NE(List()->LookupByName(CStr(Name(copy).c_str())), source->ComponentIndex());
    EXPECT_EQ(copy->GetPropertyList(kListKeyGenericObjects), nullptr);
    EXPECT_EQ(copy->GetPropertyList(kListKeyGenericValues), nullptr);
    TValue read;
    copy->ReadProperty(0x7E6C30A, 1, &read);
    EXPECT_EQ(read.payload, 4u) << "the other lists come along";
    copy->Release();
}

// A list that keeps a reference to the copy made of it, so that a test sees whether the copy
// was given back.
class CCopyWitnessList final : public CUDict {
public:
    static constexpr uint32_t kKey = 0x7E72859;
    explicit CCopyWitnessList(CObject* owner) : CUDict(owner, 0) { SetListKey(kKey); }
    ~CCopyWitnessList() override {
        // Gives back the reference taken in Clone; without a copy there is nothing to release.
        if (copy) copy->Release();
    }
    CObject* Clone(TClonePB* pb) override {
        CObject* made = CUDict::Clone(pb);
        // Clone runs once for each pass of a copy. The object is recorded in the making pass, and
        // just the first time, so that exactly one additional reference is held and a later copy
        // cannot overwrite it.
        if (pb->phase == kClonePassMake && made && !copy) {
            copy = made;
            copy->AddRef();
        }
        return made;
    }
    CObject* copy = nullptr;
};

// A copy whose second list fails to copy gives back the copy of the first: no list of the
// failed copy stays behind.
TEST_F(ComponentPropertiesTest, ACopyWhoseLaterListFailsGivesBackTheListsCopiedBefore) {
    using failing_copy_list::CFailingCopyList;
    CMivoComponent* source = Make();
    auto* witness = new CCopyWitnessList(source);
    source->AddPropertyList(witness);
    auto* failing = new CFailingCopyList(source);
    source->AddPropertyList(failing);
    ASSERT_EQ(source->PropertyLists(), witness);
    // The order decides what the test proves. If the failing list came first, the copy would stop
    // before the witness had been copied at all.
    ASSERT_EQ(witness->NextList(), failing) << "the witness is copied first";
    {
        // Copies of the failing list fail while this object lives, so the block limits the failure
        // to this one attempt.
        const CFailingCopyList::TCopiesFail fails;
        EXPECT_EQ(ErrorCodeOf([&] {
                      // Reached with a copy just when the expected failure did not happen; the
                      // copy is then released and the missing error code fails the test.
                      if (CMivoComponent* copy = CopyOf(source, document)) copy->Release();
                  }),
                  kStatusMissing);
    }
    ASSERT_NE(witness->copy, nullptr) << "the first list was copied";
    // The one reference left is the witness's own. A count of 2 would mean that the abandoned
    // component, or something it left behind, still held the list.
    EXPECT_EQ(witness->copy->RefCount(), 1) << "the first list's copy was kept";
    source->RemovePropertyList(failing);
}

// A clipboard document heading the root cluster of a file of its own, with its lists.
class TClipboardFile {
public:
    explicit TClipboardFile(const std::string& path) {
        // A file left from an earlier run is removed before the new one is created.
        std::remove(path.c_str());
        TempRef<TStream> stream;
        stream.Attach(TFilePath(path).Create(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, "C#+D");
        container->OpenNew(stream.Get());
        CObject* placeholder = nullptr;
        // The cluster is first made with a placeholder as its head. The document is built from
        // that placeholder and then takes its place, so the order of these three steps is fixed.
        cluster = RClusterItem(container, &placeholder, 0x6D042, 1);
        document = new CMivoScrapDocu(placeholder);
        cluster.SetClusterHead(document, &placeholder);
        // From here on the cluster keeps the document alive, and `document` is a plain pointer
        // without a reference of its own.
        document->Release();
        container->SetRootItem(cluster.Item().Record());
        document->Initialize(nullptr, nullptr);
    }
    ~TClipboardFile() {
        // The additional reference keeps the document alive through CloseDocument, whatever
        // closing lets go of.
        document->AddRef();
        document->CloseDocument();
        document->Release();
        // The cluster item is emptied before the container is closed, since it refers into that
        // container.
        cluster = RClusterItem();
        container->Close();
        container->Release();
    }
    // A copy would share the same container and close and release it a second time.
    TClipboardFile(const TClipboardFile&) = delete;
    TClipboardFile& operator=(const TClipboardFile&) = delete;

    CBentoContainer* container = nullptr;
    RClusterItem cluster;
    CMivoDocument* document = nullptr;
};

TEST_F(ComponentPropertiesTest, ACopyInTheClipboardDocumentKeepsItsNameUnchanged) {
    CMivoComponent* source = Make();
    List()->SetComponentName(source->ComponentIndex(), CStr(u"Sales"));
    // Copying within the ordinary document first shows that the name does change there, so the
    // unchanged name below is due to the clipboard document.
    CMivoComponent* elsewhere = CopyOf(source, document);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_NE(Name(elsewhere), "Sales");
    elsewhere->Release();
    TClipboardFile clipboard(folder.path + "/clipboard.vld");
    ASSERT_TRUE(clipboard.document->IsScrap());
    CMivoComponent* copy = CopyOf(source, clipboard.document);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Name(copy), "Sales");
    copy->Release();
}

TEST_F(ComponentPropertiesTest, GetDataAnswersTheTokenItselfAndRefusesPartsAndKinds) {
    CMivoComponent* component = Make();
    TToken own(component, nullptr);
    TMessage get(0x7D024, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &own);
    ASSERT_EQ(component->Message(&get), 0);
    // The result element is fetched from the message after it was handled, and TempRef releases it
    // at the end of the test.
    TempRef<TValue> result(get.LookupElement(0x7D067));
    ASSERT_NE(result.Get(), nullptr);
    ASSERT_EQ(TValueList::CountOf(result.Get()), 1);
    // One value with one object in its chain: the answer is the component itself and not a copy of
    // it.
    EXPECT_EQ(tenant_host::ChainObjects(
                  *static_cast<TValueList*>(static_cast<TSimpleValue*>(result.Get()))),
              (std::vector<CObject*>{component}));
    TValue part(kTypeInt32, 3);
    TToken withPart(component, &part);
    TMessage partial(0x7D024, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &withPart);
    // A token that names a part of the component is refused, and so is a request for a particular
    // kind of data below, each with its own error code.
    EXPECT_ERROR_STATUS(component->Message(&partial), static_cast<int32_t>(0x8007D048));
    const TValue kind(kTypeTag, 0x54455854);
    TMessage what(0x7D024, nullptr, 0, 2, kElemContTarget, kEncodeCopy, &own, 0x7D077, kEncodeCopy,
                  &kind);
    EXPECT_ERROR_STATUS(component->Message(&what), static_cast<int32_t>(0x8007D078));
}

TEST_F(ComponentPropertiesTest, OnlyAComponentOfferedToPagesIsPlaced) {
    CMivoComponent* component = Make();
    TToken own(component, nullptr);
    TMessage place(0x14548D0, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &own);
    // The refusal is returned as a status and not thrown.
    EXPECT_EQ(component->Message(&place), static_cast<int32_t>(0x8003B038));
    component->SetComponentFlags(component->ComponentFlags() | kCompPlaceable);
    // The same message is sent again as a query, now that the flag is set, so the test asks
    // whether placing would be accepted.
    place.MakeQuery();
    EXPECT_EQ(component->Message(&place), 0);
}

// ---- the cluster's passes ----

TEST_F(ComponentPropertiesTest, AReaderThatLacksTheKindGetsThePlaceholderWithTheTypesName) {
    // Setting the calls returns the ones in force before. They are shared by the whole program, so
    // they are put back at the end of the test.
    const TComponentTypeCalls before = SetComponentTypeCalls(
        {[](uint32_t tag) { return tag == named_component::kNamedClassTag ? kNamedType : 0; },
         nullptr});
    const TComponentClassNameCall names = SetComponentClassNameCall(
        [](int32_t type) { return type == kNamedType ? new CStr(u"Chart") : nullptr; });
    CMivoComponent* component = Make();
    TFallbackRequest request;
    request.classTag = named_component::kNamedClassTag;
    // The request holds one reference to its class name. The pass replaces "old" with the type's
    // name, and the test releases the string it finds there afterwards.
    request.className = new CStr(u"old");
    component->FlattenExtra(kFlattenAskFallback, &request);
    EXPECT_EQ(request.fallbackTag, 0x14A9842u);
    ASSERT_NE(request.className, nullptr);
    EXPECT_EQ(request.className->ToUTF8(), "Chart");
    request.className->Release();
    TValue kind;
    // The kind property gives the same type name as the fallback request, since both go through
    // the installed calls.
    ASSERT_EQ(component->GetProperty(0x8D83A, &kind, nullptr, false), 0);
    CStr* kindName = kind.AcquireStr();
    ASSERT_NE(kindName, nullptr);
    EXPECT_EQ(kindName->ToUTF8(), "Chart");
    kindName->Release();
    SetComponentClassNameCall(names);
    SetComponentTypeCalls(before);
    // With the earlier calls back in place no name is known for the type, and the property is
    // refused instead of answered with an empty string.
    EXPECT_EQ(component->GetProperty(0x8D83A, &kind, nullptr, false), kStatusPropertyRefused);
}

TEST_F(ComponentPropertiesTest, ReadBackTheComponentTakesTheFlagsOfItsListEntry) {
    CMivoComponent* component = Make();
    const int32_t index = component->ComponentIndex();
    const RClusterItem item = List()->ComponentItemAt(index);
    RClusterItem cluster = item;
    // The order matters: the component is written first and its list entry changed afterwards, so
    // the new flags are not in what was written. Disposing the objects then forces
    // ComponentObjectAt to read the component again.
    gClassList->FlattenCluster(&cluster);
    List()->SetComponentFlags(index, kCompOpenable | kCompFixed);
    cluster.DisposeClusterObjects();
    // The old `component` pointer must not be used after the disposal; the object is fetched anew
    // by its index.
    auto* read = static_cast<CMivoComponent*>(List()->ComponentObjectAt(index));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ComponentFlags(), kCompOpenable | kCompFixed);
}

// A component read back checks its property lists after its entry's flags: its element names
// come back whole, and a list of the names' key that is no dictionary of strings is damage the
// read refuses. The names stay beside another list of the chain.
TEST_F(ComponentPropertiesTest,
       ReadBackTheComponentKeepsItsNamesAndRefusesANamesListOfAnotherKind) {
    enum class TLists { kNames, kOtherThenNames, kStringsUnderTheNamesKey };
    const struct {
        const char* what;
        TLists lists;
    } cases[] = {
        {"names alone", TLists::kNames},
        {"the names and another list", TLists::kOtherThenNames},
        {"a string list under the names' key", TLists::kStringsUnderTheNamesKey},
    };
    constexpr uint32_t kKey = 0x51;
    constexpr uint32_t kOtherListKey = 0x4F544852;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMivoComponent* component = Make();
        const int32_t index = component->ComponentIndex();
        // This puts a plain string list under the key where the component expects its dictionary
        // of names, so the key fits and the class does not.
        if (c.lists == TLists::kStringsUnderTheNamesKey) {
            auto* strings = new CStrList(component, 0, 0);
            strings->SetListKey(kListKeyElementNames);
            component->AddPropertyList(strings);
        } else {
            component->AddName(CStr(u"Chart A"), kKey);
        }
        // AddName has already run, so the names dictionary exists when the other list joins the
        // chain.
        if (c.lists == TLists::kOtherThenNames) {
            auto* other = new CStrList(component, 0, 0);
            other->SetListKey(kOtherListKey);
            component->AddPropertyList(other);
        }
        RClusterItem cluster = List()->ComponentItemAt(index);
        gClassList->FlattenCluster(&cluster);
        List()->SetComponentFlags(index, kCompOpenable);
        cluster.DisposeClusterObjects();
        if (c.lists == TLists::kStringsUnderTheNamesKey) {
            // Writing the component went through; the damage is found when it is read back, and
            // ComponentObjectAt throws.
            EXPECT_ERROR_STATUS(List()->ComponentObjectAt(index), kStatusBadCluster);
            continue;
        }
        auto* read = static_cast<CMivoComponent*>(List()->ComponentObjectAt(index));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->ComponentIndex(), index);
        // Just this flag is compared, which leaves room for others that the component may carry.
        EXPECT_EQ(read->ComponentFlags() & kCompOpenable, kCompOpenable);
        CStr name;
        ASSERT_NE(read->NameOfKey(kKey, &name), nullptr);
        EXPECT_EQ(name.ToUTF8(), "Chart A");
        // The other list has to be there in exactly the case that added it, so reading neither
        // loses a list nor invents one.
        EXPECT_EQ(read->GetPropertyList(kOtherListKey) != nullptr,
                  c.lists == TLists::kOtherThenNames);
    }
}

TEST_F(ComponentPropertiesTest, TakenOutOfTheDocumentTheComponentLeavesTheList) {
    CMivoComponent* component = Make();
    // The index is noted first, because the component may no longer exist once its cluster is
    // deleted.
    const int32_t index = component->ComponentIndex();
    ASSERT_TRUE(List()->ComponentValid(index));
    RClusterItem cluster = List()->ComponentItemAt(index);
    // Deleting the cluster is the ordinary way out of the document, and it alone must make the
    // list entry invalid, without a direct call to the component.
    cluster.DeleteCluster();
    EXPECT_FALSE(List()->ComponentValid(index));
}

} // namespace component_properties_test
