// A component's property-list chain and its keyed properties, the element-name dictionary at
// its head, the notices the component list hears, default names numbered per document (none in
// the clipboard document), and where a description's lines stand.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/tests/named_component.h"
#include "core/kernel/token.h"
#include "core/kernel/temp_ref.h"
#include "core/dictionaries/dictionary.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list_companions.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_scrap_document.h"
#include "core/tests/exception_expect.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace component_names_test {

using named_component::NamedComponentTest;

// The two keys differ so that one chain can hold both lists at once; the tests tell the lists
// apart by these values.
constexpr uint32_t kListA = 0x7E6C10A;
constexpr uint32_t kListB = 0x7E6C20A;
constexpr uint32_t kTypeIndexValue = 0x35800;

// Walks from the head through NextList, so the keys come out in chain order and a comparison
// checks position as well as presence. A component without lists gives an empty vector.
std::vector<uint32_t> ChainKeys(CMivoComponent* component) {
    std::vector<uint32_t> keys;
    for (CList* list = component->PropertyLists(); list; list = list->NextList())
        keys.push_back(list->ListKey());
    return keys;
}

// The notices the component list collected for the index since `from`, as change codes.
std::vector<int32_t> NoticesFor(CComponentList* list, TListChangeInfo* from, int32_t index) {
    std::vector<int32_t> codes;
    // The notices are linked from newest to oldest, so the walk starts at the last one and stops
    // at `from`, which is not counted itself. With a null `from` it runs to the end of the links.
    // Each match goes in at the front, which turns the result back into the order in which the
    // notices were made.
    for (TListChangeInfo* i = list->LastNotification(); i && i != from; i = i->older)
        if (i->index == index) codes.insert(codes.begin(), i->second);
    return codes;
}

using ComponentNamesTest = NamedComponentTest;

// The dictionary is made second and still ends up in front of kListA. kListB, made last, lands
// between the two: a new keyed list goes directly behind the names, neither to the head nor to the
// end.
TEST_F(ComponentNamesTest, TheNameDictionaryHeadsTheChainAndOthersGoBehindIt) {
    CMivoComponent* component = Make();
    const TValue one(kTypeInt32, 1);
    component->AddProperty(kListA, 5, &one, 0);
    component->AddName(CStr(u"Red"), 0x52);
    EXPECT_EQ(ChainKeys(component), (std::vector<uint32_t>{kListKeyElementNames, kListA}));
    component->AddProperty(kListB, 5, &one, 0);
    EXPECT_EQ(ChainKeys(component), (std::vector<uint32_t>{kListKeyElementNames, kListB, kListA}));
    CStr name;
    // The name is looked up after kListB has joined the chain, so this also shows that the
    // insertion left the dictionary reachable.
    ASSERT_NE(component->NameOfKey(0x52, &name), nullptr);
    EXPECT_EQ(name.ToUTF8(), "Red");
}

// There are two ways to pass no value, a TValue without a type and a null pointer, and both must
// return before a list is made. The check looks at the whole chain, so an empty list left under
// some other key would fail it too.
TEST_F(ComponentNamesTest, AnUntypedValueMakesNoList) {
    CMivoComponent* component = Make();
    const TValue untyped;
    component->AddProperty(kListA, 5, &untyped, 0x0002);
    component->AddProperty(kListA, 5, nullptr, 0);
    EXPECT_EQ(component->PropertyLists(), nullptr);
}

TEST_F(ComponentNamesTest, KeyedPropertiesByValueListKind) {
    // One row ties the flags given to AddProperty to the list that must hold the values: its class
    // and its data type.
    struct Case {
        uint16_t flags;
        uint32_t valueListClass;
        uint32_t valueListType;
    };
    const TValue value(kTypeInt32, 77);
    // Flags 0 store values in a variable list of flattened values, 0x0001 in a variable list typed
    // like the value itself, and 0x0002 in a fixed list of that type.
    for (const Case c : {Case{0, kCVarListClassTag, kTypeFlattenedValue},
                         Case{0x0001, kCVarListClassTag, kTypeInt32},
                         Case{0x0002, kCFixedListClassTag, kTypeInt32}}) {
        // Each case takes a new component, because the list that an earlier case made under kListA
        // would already have its kind of value list.
        CMivoComponent* component = Make();
        component->AddProperty(kListA, 9, &value, c.flags);
        CList* list = component->GetPropertyList(kListA);
        ASSERT_NE(list, nullptr);
        // The cast to CUDict below relies on this check.
        ASSERT_TRUE(list->IsA(kCUDictClassTag));
        CList* values = static_cast<CUDict*>(list)->ValueList();
        ASSERT_NE(values, nullptr);
        EXPECT_TRUE(values->IsA(c.valueListClass)) << c.flags;
        EXPECT_EQ(values->DataType(), c.valueListType) << c.flags;
        TValue read;
        component->ReadProperty(kListA, 9, &read);
        EXPECT_EQ(read.payload, 77u) << c.flags;
        // The 5 set beforehand differs both from the stored 77 and from zero, so a read that found
        // the wrong entry or cleared its output would show.
        TValue untouched(kTypeInt32, 5);
        component->ReadProperty(kListA, 10, &untouched);
        EXPECT_EQ(untouched.payload, 5u) << "a missing key leaves the output alone";
    }
}

// Key 1 goes first and leaves key 2 behind, so the list stays and nobody is told. Removing key 2
// empties the list; it then leaves the chain, and the single notice carries the list's key as its
// change code.
TEST_F(ComponentNamesTest, RemovingTheLastKeyRemovesTheListWithOneNotice) {
    CMivoComponent* component = Make();
    const TValue value(kTypeInt32, 3);
    component->AddProperty(kListA, 1, &value, 0);
    component->AddProperty(kListA, 2, &value, 0);
    CComponentList* list = List();
    auto* watcher = new CObject(nullptr);
    list->AddObserver(watcher);
    list->SuspendNotifications();
    // The mark is taken after suspending and before the first removal, so NoticesFor sees just
    // what the removals add.
    TListChangeInfo* before = list->LastNotification();
    component->RemoveProperty(kListA, 1);
    EXPECT_TRUE(NoticesFor(list, before, component->ComponentIndex()).empty());
    EXPECT_NE(component->GetPropertyList(kListA), nullptr);
    component->RemoveProperty(kListA, 2);
    EXPECT_EQ(component->GetPropertyList(kListA), nullptr);
    EXPECT_EQ(NoticesFor(list, before, component->ComponentIndex()),
              (std::vector<int32_t>{static_cast<int32_t>(kListA)}));
    // The notices are cleared back to the mark before notifications resume, so none made by this
    // test is left over for the list to pass on.
    list->ClearNotifications(before);
    list->ResumeNotifications();
    // The watcher leaves the list while the test still holds its reference.
    list->RemoveObserver(watcher);
    watcher->Release();
}

// Key 1 stands in both lists. It was the sole entry of kListA, so that list disappears from the
// chain, while kListB keeps key 2 and its value 3.
TEST_F(ComponentNamesTest, RemovePropertiesDeletesTheKeyFromEveryKeyedList) {
    CMivoComponent* component = Make();
    const TValue value(kTypeInt32, 3);
    component->AddProperty(kListA, 1, &value, 0);
    component->AddProperty(kListB, 1, &value, 0);
    component->AddProperty(kListB, 2, &value, 0);
    component->RemoveProperties(1);
    EXPECT_EQ(ChainKeys(component), (std::vector<uint32_t>{kListB}));
    TValue read;
    component->ReadProperty(kListB, 2, &read);
    EXPECT_EQ(read.payload, 3u);
}

TEST_F(ComponentNamesTest, DefaultNamesAreNumberedPerDocumentButNotInTheClipboard) {
    CMivoComponent* first = Make();
    CMivoComponent* second = Make();
    EXPECT_EQ(Name(first), "Component 1");
    // Both components live in the same document and draw on one counter, so the second continues
    // where the first stopped.
    EXPECT_EQ(Name(second), "Component 2");
    auto* scrap = new CMivoScrapDocu;
    ASSERT_TRUE(scrap->IsScrap());
    // The counter starts at a known 7, so a default name that had wrongly been numbered would show
    // up as a changed value below.
    const TValue seven(0x35800, 7);
    scrap->SetDocuProperty(named_component::kNamedCounterProperty, &seven);
    // A component of the clipboard document gets no default name, and the counter stays.
    auto* cut = new named_component::CNamedComponent(scrap, 0);
    EXPECT_EQ(cut->CreateDefaultName(), nullptr);
    TValue before;
    scrap->GetDocuPropertyOrDefault(named_component::kNamedCounterProperty, &before);
    EXPECT_EQ(before.payload, 7u);
    // The component is released before the document it was made in.
    cut->Release();
    scrap->Release();
}

TEST_F(ComponentNamesTest, ADescriptionLineStandsCentredOnTheArea) {
    // h = 12 points, an area 100 points high: one line at 50 - 9 + 18.
    const int32_t h = 12 << 16;
    const int32_t area = 100 << 16;
    // The line distance is one and a half times h, here 18. One line makes a block 18 high, of
    // which half, 9, lies above the centre, so the line stands at 59. Lengths are carried with 16
    // fraction bits, hence the shifts.
    EXPECT_EQ(DescriptionBaseLines(area, h, 1), (std::vector<int32_t>{(50 - 9 + 18) << 16}));
    // Three lines: the first at 50 - 27 + 18, each further one 18 lower.
    EXPECT_EQ(DescriptionBaseLines(area, h, 3),
              (std::vector<int32_t>{41 << 16, 59 << 16, 77 << 16}));
    // The quarters are truncated toward zero.
    EXPECT_EQ(DescriptionBaseLines(10, 3, 1), (std::vector<int32_t>{5 - 2 + 4}));
}

TEST_F(ComponentNamesTest, TheNameComesFromTheComponentList) {
    CMivoComponent* component = Make();
    // The name is written to the list entry and not to the component, which must still answer it.
    List()->SetComponentName(component->ComponentIndex(), CStr(u"Sales"));
    EXPECT_EQ(Name(component), "Sales");
    EXPECT_EQ(component->GetFolderComponentIndex(), 0);
    const TValue folder(kTypeComponentIndex, 3);
    // The entry is written straight into the folder list, keyed by the component's own index,
    // instead of through SetFolderComponent. The in-folder flag of the list entry therefore stays
    // clear, and the answer must remain 0 although the entry names folder 3.
    component->AddProperty(kListKeyFolders, static_cast<uint32_t>(component->ComponentIndex()),
                           &folder, 0x0002);
    EXPECT_EQ(component->GetFolderComponentIndex(), 0) << "an old entry without the flag";
}

// The draw style a document property names: one more use of it in the document's list, or a
// copy brought over from the inherited document; 0 when neither names one.
TEST_F(ComponentNamesTest, TheDefaultDrawStyleComesFromTheDocumentOrTheInheritedOne) {
    constexpr uint32_t kStyleProperty = 0x7E6C21A;
    CMivoComponent* component = Make();
    TempRef<CDrawStyleList> own;
    // A style list is made just when the document has none. Constructing it with the document
    // makes it the one DrawStyleList answers, which the assertion below confirms; `own` keeps it
    // alive to the end of the test.
    if (!document->DrawStyleList()) own.Attach(new CDrawStyleList(nullptr, document));
    CDrawStyleList* styles = document->DrawStyleList();
    ASSERT_NE(styles, nullptr);
    EXPECT_EQ(component->DefaultDrawStyle(kStyleProperty), 0) << "no document names one";

    const auto fill = [](CDrawStyleList* list) {
        return list->AddStyleElement(kCFillStyleClassTag, -2, nullptr, nullptr, 0);
    };
    const int32_t index = fill(styles);
    // The count is compared with this starting value. Each successful DefaultDrawStyle adds one
    // use, which then belongs to whoever asked for the style.
    const int32_t uses = styles->UseCountAt(index);
    const TValue byIndex(kTypeIndexValue, static_cast<uintptr_t>(index));
    document->SetDocuProperty(kStyleProperty, &byIndex);
    EXPECT_EQ(component->DefaultDrawStyle(kStyleProperty), index);
    EXPECT_EQ(styles->UseCountAt(index), uses + 1);
    // A token names the style by its part (which must outlive the token: it is released last).
    TValue part(kTypeIndexValue, static_cast<uintptr_t>(index));
    TToken token;
    token.SetToken(styles, &part);
    document->SetDocuProperty(kStyleProperty, &token);
    EXPECT_EQ(component->DefaultDrawStyle(kStyleProperty), index);
    EXPECT_EQ(styles->UseCountAt(index), uses + 2);
    // A null value takes the document's own answer away. Otherwise it would still be found and the
    // inherited document would not come into play.
    document->SetDocuProperty(kStyleProperty, nullptr);

    // Named only by the inherited document: its style is brought over.
    auto* inherited = new CMivoDocument;
    {
        // The inner block ends before `inherited` is released, so this list goes before its
        // document does.
        TempRef<CDrawStyleList> theirs;
        theirs.Attach(new CDrawStyleList(nullptr, inherited));
        fill(theirs.Get());
        const int32_t their = fill(theirs.Get());
        const TValue named(kTypeIndexValue, static_cast<uintptr_t>(their));
        inherited->SetDocuProperty(kStyleProperty, &named);
        CMivoDocument* before = document->InheritDocu();
        document->SetInheritDocu(inherited);
        const int16_t brought = component->DefaultDrawStyle(kStyleProperty);
        // The result is a place in this document's list, not the index used in the inherited one.
        // It must be a real index, since 0 means no style, and it must differ from the fill the
        // document already had.
        EXPECT_GT(brought, 0);
        EXPECT_NE(brought, index);
        EXPECT_NE(styles->DrawStyleAt(brought), nullptr) << "a copy in the document's own list";
        EXPECT_GT(styles->UseCountAt(brought), 0);
        // The earlier inherited document is put back before `inherited` is released, so the
        // document is not left pointing at a released one.
        document->SetInheritDocu(before);
    }
    inherited->Release();
}

// A folder kind that records what it is asked: changes wanted and the entries that the
// list-change messages say left it (3) or came (4), with the message's sender.
class CRecordingFolder : public named_component::CNamedComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        named_component::RegisterComponentKind<CRecordingFolder>(&sClass);
        const int32_t at = RegisterMethod(&sClass, kMsgListChange, &Seen);
        // The parameters are added in the order in which Seen takes them, first the sender and
        // then the change record. The two must stay in step, because Seen receives them as plain
        // integers.
        AddParameter(&sClass, at, kParamSender, 0x3C052, 0, 4, 0);
        AddParameter(&sClass, at, kElemListChange, kTypeListChangePtr, 0, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    using CNamedComponent::CNamedComponent;
    static CObject* Make(uintptr_t home, uintptr_t index) {
        return new CRecordingFolder(reinterpret_cast<CObject*>(home), static_cast<int32_t>(index));
    }
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CRecordingFolder(item, size);
    }
    int32_t WantChangeSelf(uint32_t change, uint32_t parameter) override {
        // The request is counted before it can be refused, so `wanted` includes refused ones.
        ++wanted;
        // A refusal is returned as a status here; the refusal test below expects it to reach the
        // caller of SetFolderComponent as a thrown error.
        if (refuse) return kStatusPropertyRefused;
        return CNamedComponent::WantChangeSelf(change, parameter);
    }
    static uintptr_t Seen(CObject* self, uintptr_t sender, uintptr_t record) {
        auto* folder = static_cast<CRecordingFolder*>(self);
        const auto* r = reinterpret_cast<const TListChangeInfo*>(record);
        // The kind and index are copied out, so the recorded entries do not depend on how long the
        // change record lives.
        folder->entries.push_back({r->kind, r->index});
        folder->senders.push_back(reinterpret_cast<CObject*>(sender));
        return 0;
    }
    int wanted = 0;
    bool refuse = false;
    // Pairs of change kind and component index in order of arrival; `senders` grows in step, so
    // equal positions belong to the same message.
    std::vector<std::pair<int32_t, int32_t>> entries;
    std::vector<CObject*> senders;
};
TClass CRecordingFolder::sClass(0x7E71842, named_component::kNamedClassTag, 1,
                                &CRecordingFolder::RegisterClass);

class ComponentFoldersTest : public NamedComponentTest {
protected:
    CRecordingFolder* MakeFolder() {
        // CreateComponent returns a cluster item, so the object is found by way of the item's
        // index in the list. The cast holds because the component was created with this class's
        // tag.
        const RClusterItem item = List()->CreateComponent(document, CRecordingFolder::sClass.tag, 0,
                                                          nullptr, nullptr, nullptr);
        return static_cast<CRecordingFolder*>(List()->ComponentObjectAt(List()->IndexOfItem(item)));
    }
    bool Expanded(CMivoComponent* c) { return (c->ComponentFlags() & kCompExpanded) != 0; }
};

TEST_F(ComponentFoldersTest, MovingBetweenFoldersTellsBothAndOpensTheNewOne) {
    CMivoComponent* component = Make();
    CRecordingFolder* first = MakeFolder();
    CRecordingFolder* second = MakeFolder();
    const int32_t own = component->ComponentIndex();

    component->SetFolderComponent(first->ComponentIndex(), false);
    EXPECT_EQ(component->GetFolderComponentIndex(), first->ComponentIndex());
    EXPECT_EQ(first->entries, (std::vector<std::pair<int32_t, int32_t>>{{kListChangeAdded, own}}));
    // The sender is the component that moves, not the component list.
    EXPECT_EQ(first->senders, (std::vector<CObject*>{component}));
    EXPECT_EQ(first->wanted, 1);
    EXPECT_FALSE(Expanded(first)) << "not asked to open";

    // Into the second, open: the first hears its entry leave, the second its entry come.
    component->SetFolderComponent(second->ComponentIndex(), true);
    EXPECT_EQ(component->GetFolderComponentIndex(), second->ComponentIndex());
    EXPECT_EQ(first->entries, (std::vector<std::pair<int32_t, int32_t>>{
                                  {kListChangeAdded, own}, {kListChangeDeleted, own}}));
    EXPECT_EQ(second->entries, (std::vector<std::pair<int32_t, int32_t>>{{kListChangeAdded, own}}));
    // The first folder has been asked twice, once when the component came and once when it left.
    // The second has been asked just for the arrival.
    EXPECT_EQ(first->wanted, 2);
    EXPECT_EQ(second->wanted, 1);
    EXPECT_TRUE(Expanded(second));

    // Out of every folder: the entry and the flag go.
    component->SetFolderComponent(0, false);
    // Index 0 stands for no folder.
    EXPECT_EQ(component->GetFolderComponentIndex(), 0);
    EXPECT_EQ(List()->ComponentFlags2(own) & kCompFlags2InFolder, 0);
    // This was the last entry, so the folder list itself has to leave the component's chain and
    // not stay behind empty.
    EXPECT_EQ(component->GetPropertyList(kListKeyFolders), nullptr);
    EXPECT_EQ(second->entries.back(), (std::pair<int32_t, int32_t>{kListChangeDeleted, own}));
}

TEST_F(ComponentFoldersTest, ARefusedFolderLeavesTheListsNoticesAsBefore) {
    CMivoComponent* component = Make();
    CRecordingFolder* folder = MakeFolder();
    CComponentList* list = List();
    auto* watcher = new CObject(nullptr);
    list->AddObserver(watcher);
    // The test holds one suspension of its own. If the failing call resumed once too often, the
    // list would no longer be suspended afterwards.
    list->SuspendNotifications();
    TListChangeInfo* before = list->LastNotification();
    folder->refuse = true;
    EXPECT_ERROR_STATUS(component->SetFolderComponent(folder->ComponentIndex(), true),
                        kStatusPropertyRefused);
    // Comparing the pointers proves more than an empty list of codes would: no notice for any
    // index was left after the mark.
    EXPECT_EQ(list->LastNotification(), before) << "the notices since the start are cleared";
    EXPECT_TRUE(list->NotificationsSuspended()) << "resumed once, as often as suspended";
    EXPECT_EQ(component->GetFolderComponentIndex(), 0);
    EXPECT_TRUE(folder->entries.empty());
    list->ResumeNotifications();
    list->RemoveObserver(watcher);
    watcher->Release();
}

TEST_F(ComponentFoldersTest, AComponentTakenOutOfTheDocumentLeavesItsFolder) {
    CMivoComponent* component = Make();
    CRecordingFolder* folder = MakeFolder();
    const int32_t own = component->ComponentIndex();
    component->SetFolderComponent(folder->ComponentIndex(), false);
    // The taken-out pass is sent directly, without deleting the cluster. It has to do both jobs,
    // telling the folder that its entry left and removing the component from the list.
    component->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(folder->entries.back(), (std::pair<int32_t, int32_t>{kListChangeDeleted, own}));
    EXPECT_FALSE(List()->ComponentValid(own));
}

} // namespace component_names_test
