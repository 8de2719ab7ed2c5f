// Folders of components: their flags and names, opening, deleting with their members, moving
// components in (never a folder into itself), the member notices, dissolving in old documents,
// stored cycles, and the order of their members in the inventory.
#include "components/component_list/folder_comp.h"
#include "components/kernel/containers.h"
#include "components/tests/named_component.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/types_array.h"
#include "runtime/application/selections/selection.h"
#include "runtime/tests/dispatch_fixture.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace folder_comp_test {

using named_component::CNamedComponent;
using named_component::kNamedClassTag;

constexpr uint32_t kMsgDelete = 0x7D060;
// A folder that gets kMsgDelete sends this message on to its members, which is why the recording
// method is registered for it and not for kMsgDelete.
constexpr uint32_t kMsgDeleteMember = 0x7D064;
constexpr uint32_t kMsgOpen = 0x7D080;
constexpr uint32_t kMsgSetDataFromToken = 0x7D1A4;
constexpr uint32_t kTypeTokenValue = 0x64040;

// NoteDelete is a plain function with no fixture to write to, so the indexes collect here. SetUp
// clears the list, or one test would see the deletions of another.
std::vector<int32_t> gDeleted;

// Records the index and deletes nothing, so the members are still there to be compared after the
// folder has handled its message.
uintptr_t NoteDelete(CObject* self, TMessage*) {
    gDeleted.push_back(static_cast<CMivoComponent*>(self)->ComponentIndex());
    return 0;
}

class FolderCompTest : public named_component::NamedComponentTest {
protected:
    void SetUp() override {
        NamedComponentTest::SetUp();
        gDeleted.clear();
        // Members note the delete message a folder sends them.
        CObject::RegisterMessageMethod(&CNamedComponent::sClass, kMsgDeleteMember, &NoteDelete);
    }
    // Creation returns a cluster item, so the object is reached in two steps: item to index, then
    // index to object.
    CFolderComp* NewFolder() {
        const RClusterItem item =
            List()->CreateComponent(document, kCFolderCompClassTag, 0, nullptr, nullptr, nullptr);
        return static_cast<CFolderComp*>(List()->ComponentObjectAt(List()->IndexOfItem(item)));
    }
    // Sends the move as a message, so the folder's own handler decides. The result is that
    // handler's status: 0 when the move is made, kStatusFolderInItself when it would close a loop.
    static int32_t Move(CFolderComp* folder, CMivoComponent* source, int16_t kind) {
        TToken target(folder, nullptr);
        TToken from(source, nullptr);
        TValue elementClass(kTypeTag, kCMivoComponentClassTag);
        TValue kindValue(kTypeInt16, static_cast<uintptr_t>(kind));
        TMessage move(kMsgSetDataFromToken, nullptr, 0, 4, 0x7D167, kEncodeCopy, &elementClass,
                      kElemContTarget, kEncodeCopy, &target, 0x7D267, kEncodeCopy, &from, 0x7D1E7,
                      kEncodeCopy, &kindValue);
        return folder->Message(&move);
    }
};

TEST_F(FolderCompTest, ANewFolderIsExpandableAndNamedByTheDocumentsCounter) {
    CFolderComp* first = NewFolder();
    CFolderComp* second = NewFolder();
    ASSERT_NE(first, nullptr);
    // 0x0018 is 0x10 + 0x08, compared as a whole, so an additional flag would fail as well.
    EXPECT_EQ(first->ComponentFlags(), 0x0018);
    // Numbers follow the order of creation, starting at 1.
    EXPECT_EQ(Name(first), "Folder 1");
    EXPECT_EQ(Name(second), "Folder 2");
    TValue value;
    EXPECT_EQ(first->GetProperty(0x7D15A, &value, nullptr, false), 0);
    EXPECT_EQ(value.payload, kCMivoComponentClassTag) << "its elements are components";
    EXPECT_EQ(first->ListProperty(kPropInventoryListKind, &value), 0);
    EXPECT_EQ(value.payload, kInventoryListKindFolder);
}

TEST_F(FolderCompTest, OpeningTwiceTurnsTheExpandedFlagBack) {
    CFolderComp* folder = NewFolder();
    // Masked to the one bit, so a change in another flag cannot disturb the comparisons below.
    const uint16_t before = folder->ComponentFlags() & kCompExpanded;
    TToken token(folder, nullptr);
    for (int i = 0; i < 2; ++i) {
        TMessage open(kMsgOpen, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &token);
        EXPECT_EQ(folder->Message(&open), 0);
        // The first open makes the bit differ from its start, the second brings it back, so
        // "differs" has to be true for i = 0 and false for i = 1.
        EXPECT_EQ((folder->ComponentFlags() & kCompExpanded) != before, i == 0);
    }
    // A query changes nothing.
    TMessage query(kMsgOpen | kMsgQueryBit, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &token);
    // The query bit is added to the tag of the same message. The answer must be 0, as for a real
    // open, but the flag must stay as the two opens left it.
    EXPECT_EQ(folder->Message(&query), 0);
    EXPECT_EQ(folder->ComponentFlags() & kCompExpanded, before);
}

TEST_F(FolderCompTest, MembersComeAndGoWithTheirNoticesAndDeletingSparesHiddenOnes) {
    CFolderComp* folder = NewFolder();
    CNamedComponent* shown = Make();
    CNamedComponent* hidden = Make();
    CNamedComponent* outside = Make();
    shown->SetFolderComponent(folder->ComponentIndex(), false);
    hidden->SetFolderComponent(folder->ComponentIndex(), false);
    // Put in and taken out again, folder index 0 meaning no folder. Members must then have
    // forgotten it, which a component that never joined could not show.
    outside->SetFolderComponent(folder->ComponentIndex(), false);
    outside->SetFolderComponent(0, false);
    // The order counts in this comparison. shown was both made and added before hidden, so order
    // of index and order of joining agree.
    EXPECT_EQ(folder->Members(),
              (std::vector<int32_t>{shown->ComponentIndex(), hidden->ComponentIndex()}));
    EXPECT_EQ(shown->GetFolderComponentIndex(), folder->ComponentIndex());
    // The hidden bit is added to the flags already set, which stay as they were.
    List()->SetComponentFlags(hidden->ComponentIndex(),
                              List()->ComponentFlags(hidden->ComponentIndex()) | kCompHidden);
    TToken token(folder, nullptr);
    // The delete message gets a token marked with this value type; the open messages above send
    // theirs unmarked.
    token.typeId = kTypeTokenValue;
    TMessage remove(kMsgDelete, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &token);
    EXPECT_EQ(folder->Message(&remove), 0);
    // hidden is a member but is spared, and outside has left the folder, so a single notice
    // remains.
    EXPECT_EQ(gDeleted, std::vector<int32_t>{shown->ComponentIndex()});
}

TEST_F(FolderCompTest, AFolderMovedIntoItsOwnSubFolderIsRefusedAndNothingChanges) {
    CFolderComp* outer = NewFolder();
    CFolderComp* inner = NewFolder();
    // After this move outer holds inner. Taking outer into inner would then give the loop outer,
    // inner, outer.
    ASSERT_EQ(Move(outer, inner, 3), 0);
    EXPECT_EQ(inner->GetFolderComponentIndex(), outer->ComponentIndex());
    EXPECT_EQ(Move(inner, outer, 3), kStatusFolderInItself);
    // Both ends are checked after the refusal: outer has gained no folder and inner no member. The
    // first move must also still stand, which the Contains checks show.
    EXPECT_EQ(outer->GetFolderComponentIndex(), 0);
    EXPECT_TRUE(inner->Members().empty());
    EXPECT_TRUE(outer->Contains(inner));
    EXPECT_FALSE(inner->Contains(outer));
}

TEST_F(FolderCompTest, AStoredCycleOfFoldersEndsTheContainsWalk) {
    CFolderComp* a = NewFolder();
    CFolderComp* b = NewFolder();
    CFolderComp* c = NewFolder();
    // As damaged data could have it: a in b, b in a.
    for (auto [member, folder] : {std::pair{a, b}, std::pair{b, a}}) {
        const TValue index(kTypeIndex16, static_cast<uintptr_t>(folder->ComponentIndex()));
        // SetFolderComponent is bypassed and its two traces are written by hand: an entry under
        // the member's own index that holds the folder's index, and the in-folder bit in the
        // second flags.
        member->AddProperty(kListKeyFolders, static_cast<uint32_t>(member->ComponentIndex()),
                            &index, 0x0002);
        List()->SetComponentFlags2(member->ComponentIndex(), kCompFlags2InFolder);
    }
    // From a the folders run b, a, b and so on without ever reaching c. A walk that does not
    // notice the repetition would never return, so a failure here can show as a hang.
    EXPECT_FALSE(c->Contains(a));
    // b is the direct folder of a, so the answer is found before the loop matters.
    EXPECT_TRUE(b->Contains(a));
}

TEST_F(FolderCompTest, AnOldDocumentsFolderDissolvesAndItsMembersLeaveIt) {
    CFolderComp* folder = NewFolder();
    CNamedComponent* member = Make();
    member->SetFolderComponent(folder->ComponentIndex(), false);
    ASSERT_TRUE(List()->ComponentFlags2(member->ComponentIndex()) & kCompFlags2InFolder);
    // Handing the block straight to FlattenExtra plays the reading of an old document without
    // needing a stored one.
    uint16_t block[2] = {0, 0x0300};
    folder->FlattenExtra(100, block);
    EXPECT_FALSE(List()->ComponentFlags2(member->ComponentIndex()) & kCompFlags2InFolder);
    // Dissolving has to clear both traces of membership, the bit in the flags and the entry. This
    // was the member's one folder entry, so the whole list is gone.
    EXPECT_EQ(member->GetPropertyList(kListKeyFolders), nullptr);
}

TEST_F(FolderCompTest, MembersSortFixedFirstThenByNameThenByIndex) {
    CFolderComp* folder = NewFolder();
    struct TMember {
        const char16_t* name;
        uint16_t flags;
    };
    // Expected order by position in this table: 2, 1, 3, 0. Zulu comes first because it is fixed,
    // although its name sorts last; then Alpha, Alpha2 and Beta by name, the shorter Alpha ahead
    // of Alpha2.
    const TMember table[] = {{u"Beta", 0}, {u"Alpha", 0}, {u"Zulu", kCompFixed}, {u"Alpha2", 0}};
    std::vector<int32_t> indexes;
    for (const TMember& m : table) {
        CNamedComponent* c = Make(m.flags);
        List()->SetComponentName(c->ComponentIndex(), CStr(m.name));
        c->SetFolderComponent(folder->ComponentIndex(), false);
        indexes.push_back(c->ComponentIndex());
    }
    const std::vector<uint32_t> sorted = folder->SortedMembers();
    const std::vector<uint32_t> expected{
        static_cast<uint32_t>(indexes[2]), static_cast<uint32_t>(indexes[1]),
        static_cast<uint32_t>(indexes[3]), static_cast<uint32_t>(indexes[0])};
    EXPECT_EQ(sorted, expected);
    // Entries of one component: by the whole entry value.
    const auto one = static_cast<uint32_t>(indexes[0]);
    // Both entries name the same component and differ just in the bits above the index, so name
    // and flags cannot decide between them and the larger value comes later.
    EXPECT_EQ(folder->CompareMembers(one | 0x1000000, one | 0x2000000), kCompareLess);
    EXPECT_EQ(folder->CompareMembers(one, one), kCompareEqual);
    EXPECT_EQ(folder->CompareMembers(one, 999), kCompareNone) << "an index outside the list";

    // The member view the inventory asks for holds them in that order and answers for them.
    TValue viewValue;
    ASSERT_EQ(folder->GetProperty(0x7D18A, &viewValue, nullptr, false), 0);
    // The payload is a plain object pointer, so its class is checked before the unchecked cast
    // below.
    ASSERT_TRUE(CObject::IsA(viewValue.ObjectPayload(), kCIndListClassTag));
    auto* view = static_cast<CIndList*>(viewValue.ObjectPayload());
    ASSERT_EQ(view->Count(), 4);
    // The view counts from 1 and the vector from 0, hence i - 1.
    for (int32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(static_cast<uint32_t>(view->At(i)), expected[static_cast<size_t>(i - 1)]) << i;
    TValue kind;
    EXPECT_EQ(view->GetProperty(kPropInventoryListKind, &kind, nullptr, false), 0);
    EXPECT_EQ(kind.payload, kInventoryListKindFolder);
    // A view asked for after a member left holds the others.
    static_cast<CMivoComponent*>(List()->ComponentObjectAt(indexes[0]))
        ->SetFolderComponent(0, false);
    TempRef<CIndList> fresh(folder->MemberView());
    // Four members less Beta, the component at indexes[0].
    EXPECT_EQ(fresh->Count(), 3);
}

} // namespace folder_comp_test

namespace folder_comp_test {

TEST_F(FolderCompTest, AnInsertionPositionInAFolderIsTheFolder) {
    CFolderComp* folder = NewFolder();
    TToken result;
    // The accessor answers through the pointer in the last field; its return value is just the
    // status.
    TTokPositionParams params{nullptr, 0, 0, &result};
    EXPECT_EQ(folder->TokenAccessor(kTokRequestInsertionPos, &params), 0);
    // The token must name the folder itself, not one of its members or a place between them.
    EXPECT_EQ(*result, folder);
}

TEST_F(FolderCompTest, OnlyVisibleMembersBelongInTheMemberView) {
    CFolderComp* folder = NewFolder();
    CMivoComponent* shown = Make();
    CMivoComponent* hidden = Make(kCompHidden);
    CMivoComponent* listing = Make(kCompListsOwnEntries);
    CMivoComponent* outside = Make();
    for (CMivoComponent* member : {shown, hidden, listing})
        member->SetFolderComponent(folder->ComponentIndex(), false);
    // Two conditions have to meet: hidden and listing are members but not to be shown, outside can
    // be shown but is no member. Every case runs with both visit kinds, which must not change the
    // answer.
    struct TCase {
        CMivoComponent* component;
        bool belongs;
    } const cases[] = {{shown, true}, {hidden, false}, {listing, false}, {outside, false}};
    for (const TCase& c : cases)
        for (int32_t kind : {0, CFolderComp::kVisitAddsOwnEntries})
            EXPECT_EQ(folder->VisitMember(nullptr, c.component->ComponentIndex(), kind), c.belongs)
                << c.component->ComponentIndex() << " kind " << kind;
    EXPECT_FALSE(folder->VisitMember(nullptr, 999, 0)) << "an index that names no component";
}

} // namespace folder_comp_test

namespace folder_comp_test {

// A drag of a selection, offering the given types.
class CFolderDrag : public CObject, public IDropTypes, public ISelectionDragger {
public:
    // The types keep the order given, which matters because the folder answers with a position in
    // this list.
    CFolderDrag(const std::vector<uint32_t>& offered, CSelection* selection_)
        : selection(selection_) {
        for (uint32_t t : offered)
            types.AddType(TTypeInfo{t, 0, 0});
    }
    const TTypesArray* DropTypes() const override { return &types; }
    // This and the empty methods below just complete the interfaces. What these tests need from a
    // drag is its types and its source selection.
    bool DoTargetDrop(uint32_t) override { return false; }
    CObject* DropView() override { return nullptr; }
    void AddDragToken(const TToken&) override {}
    void AddOutlineSquare(int32_t, int32_t, int32_t, int32_t) override {}
    CSelection* SourceSelection() override { return selection; }

private:
    TTypesArray types;
    // A bare pointer with no reference taken here: whoever makes the drag must keep the selection
    // alive for as long as the drag is used.
    CSelection* selection;
};

// A selection of one component in the document (or none) it selects in.
class CComponentSel : public CSelection {
public:
    // in and selected are independent, so a test can pair a component of one document with a
    // selection that claims another, or none.
    CComponentSel(CObject* in, CObject* selected)
        : CSelection(nullptr, nullptr, in), selected(selected) {}
    void GetSelectionToken(TValue* out) override {
        // A local that ends with this method, so out must not be left depending on it.
        TToken token(selected, nullptr);
        out->Set(&token, true);
    }
    CObject* selected;
};

TEST_F(FolderCompTest, ADragOfComponentsIsTakenToBeMovedIn) {
    CFolderComp* folder = NewFolder();
    // typeIndex counts from 0: in the first case the component tag is the second type offered, so
    // 1 is expected. The second case offers the tag too, but its target token names a part of the
    // folder, and that alone turns the answer to -1 and no verdict.
    const struct {
        std::vector<uint32_t> offered;
        bool withPart;
        int32_t typeIndex;
        int32_t verdict;
    } cases[] = {{{0x1234, kCMivoComponentClassTag}, false, 1, kDropVerdictMove},
                 {{kCMivoComponentClassTag}, true, -1, 0},
                 {{0x1234}, false, -1, 0},
                 {{}, false, -1, 0}};
    for (const auto& c : cases) {
        TempRef<CFolderDrag> drag(new CFolderDrag(c.offered, nullptr));
        TActaDropTestResult result;
        TValue part(kTypeInt32, 2);
        TToken target(folder, c.withPart ? &part : nullptr);
        TValue dragger(drag.Get(), kTypeObjectPtr);
        // The handler fills result through this address.
        TValue answer(0x110050, reinterpret_cast<uintptr_t>(&result));
        TMessage test(0x104024, nullptr, 0, 3, kElemContTarget, kEncodeCopy, &target, 0x104177,
                      kEncodeCopy, &dragger, 0x104187, kEncodeCopy, &answer);
        // The status is 0 even when the drag is not taken; the refusal shows in result alone.
        EXPECT_EQ(folder->Message(&test), 0);
        EXPECT_EQ(result.typeIndex, c.typeIndex) << c.offered.size() << c.withPart;
        EXPECT_EQ(result.verdict, c.verdict) << c.offered.size() << c.withPart;
    }
}

TEST_F(FolderCompTest, ADropIsNotTakenFromAnotherDocumentNorWithoutASelection) {
    CFolderComp* folder = NewFolder();
    CMivoComponent* member = Make();
    TempRef<CMivoDocument> elsewhere(new CMivoDocument);
    // The token names a component of this document, but the selection belongs to another one, and
    // that is enough for a refusal.
    TempRef<CComponentSel> foreign(new CComponentSel(elsewhere.Get(), member));
    TempRef<CComponentSel> here(new CComponentSel(document, member));
    TempRef<CObject> stray(new CObject(nullptr));
    // Neither the selection nor its object has a document here. loose differs just in its object,
    // a member of this document, and is accepted.
    TempRef<CComponentSel> nowhere(new CComponentSel(nullptr, stray.Get()));
    TempRef<CComponentSel> loose(new CComponentSel(nullptr, member));
    const auto drop = [&](CSelection* selection, int16_t kind) {
        TempRef<CFolderDrag> drag(new CFolderDrag({kCMivoComponentClassTag}, selection));
        TToken target(folder, nullptr);
        TValue dragger(drag.Get(), kTypeObjectPtr);
        TValue kindValue(kTypeInt16, static_cast<uintptr_t>(kind));
        TMessage message(0xAE814, nullptr, 0, 3, kElemContTarget, kEncodeCopy, &target, 0x7D1D7,
                         kEncodeCopy, &kindValue, 0xAE817, kEncodeCopy, &dragger);
        return folder->Message(&message);
    };
    EXPECT_EQ(drop(nullptr, 3), kStatusDropNotTaken) << "no selection";
    // 11 is the first kind refused; the last drop before the dispatcher is made shows that 10 is
    // still taken.
    EXPECT_EQ(drop(here.Get(), 11), kStatusDropNotTaken) << "a kind above 10";
    EXPECT_EQ(drop(foreign.Get(), 3), kStatusDropNotTaken) << "another document";
    EXPECT_EQ(drop(nowhere.Get(), 3), kStatusDropNotTaken) << "no token lies in the document";
    EXPECT_EQ(drop(here.Get(), 3), 0);
    EXPECT_EQ(drop(loose.Get(), 10), 0) << "a selection of no document with a token here";

    // With the application's dispatcher the move of the dragged token into the folder is
    // posted, recorded and allowed while a window is modal.
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    // From here on there is a dispatcher to post to, so the same drop as before can be looked at
    // in the queue.
    CApplication* app = MakeDispatchProgram(&main, &loom);
    EXPECT_EQ(drop(here.Get(), 3), 0);
    // The move waits in the queue and has not run, so its message can be examined as posted.
    TMsgQueueElement* posted = app->MsgDispatcher()->MainQueue()->First();
    ASSERT_NE(posted, nullptr);
    ASSERT_NE(posted->message, nullptr);
    EXPECT_EQ(posted->message->MessageTag(), 0x7D0D4u);
    EXPECT_EQ(posted->flags, kPostRecord | kPostWhileModal);
    // Gives null when the element is missing or is no token, so a wrong message fails the
    // comparison instead of crashing. The first star goes from pointer to token, the second from
    // token to object.
    const auto objectOf = [&](uint32_t key) -> CObject* {
        TempRef<TValue> value(posted->message->LookupElement(key));
        return value && TToken::IsToken(value.Get()) ? **TToken::Verify(value.Get()) : nullptr;
    };
    // The dragged component is the target of the posted message and the folder is a further
    // element, so the two must not be swapped.
    EXPECT_EQ(objectOf(kElemContTarget), member);
    EXPECT_EQ(objectOf(0x7D037), folder);
    // The threads end first, while the application they belong to still exists; then the
    // application goes, and the loom last.
    loom->KillThreads();
    app->Release();
    loom->Release();
}

} // namespace folder_comp_test

namespace folder_comp_test {

TEST_F(FolderCompTest, AFoldersMembersSurviveSaveAndReopen) {
    CFolderComp* folder = NewFolder();
    CNamedComponent* first = Make();
    CNamedComponent* second = Make();
    first->SetFolderComponent(folder->ComponentIndex(), false);
    second->SetFolderComponent(folder->ComponentIndex(), false);
    // Index and member list are copied before saving, since the objects met after the reopen are
    // new ones.
    const int32_t folderIndex = folder->ComponentIndex();
    const std::vector<int32_t> members = folder->Members();
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    CObject* read = List()->ComponentObjectAt(folderIndex);
    ASSERT_TRUE(CObject::IsA(read, kCFolderCompClassTag));
    EXPECT_EQ(static_cast<CFolderComp*>(read)->Members(), members);
    // Membership is kept at both ends, so both are checked: the folder's list above, and here each
    // member's way back to its folder along with its in-folder bit.
    for (const int32_t index : members) {
        auto* member = static_cast<CMivoComponent*>(List()->ComponentObjectAt(index));
        ASSERT_NE(member, nullptr) << index;
        EXPECT_EQ(member->GetFolderComponentIndex(), folderIndex) << index;
        EXPECT_TRUE(List()->ComponentFlags2(index) & kCompFlags2InFolder) << index;
    }
}

} // namespace folder_comp_test

namespace folder_comp_test {

// More components than a stored 16-bit index holds: a folder past them is stored as 0 in its
// members' entries and found again through its member list; one below them stays as it was.
TEST_F(FolderCompTest, FoldersAndMembersPastAStoredIndexKeepTheirFolders) {
    CFolderComp* low = NewFolder();
    CNamedComponent* lowMember = Make();
    const int32_t lowIndex = low->ComponentIndex();
    const int32_t lowMemberIndex = lowMember->ComponentIndex();
    lowMember->SetFolderComponent(lowIndex, false);
    // The largest signed 16-bit value is 32767. With 32768 components already in the list, the
    // folder made next must lie beyond it.
    while (List()->Count() < 32768)
        List()->CreateComponent(document, kNamedClassTag, 0, nullptr, nullptr, nullptr);
    CFolderComp* high = NewFolder();
    CNamedComponent* highMember = Make();
    CNamedComponent* highInLow = Make();
    const int32_t highIndex = high->ComponentIndex();
    const int32_t highMemberIndex = highMember->ComponentIndex();
    const int32_t highInLowIndex = highInLow->ComponentIndex();
    // Without this the rest would pass without ever reaching the case it is about.
    ASSERT_GT(highIndex, INT16_MAX);
    // Three pairings: member and folder both past the width, a member past it in a folder below,
    // and a folder past it as a member itself.
    highMember->SetFolderComponent(highIndex, false);
    highInLow->SetFolderComponent(lowIndex, false);
    high->SetFolderComponent(lowIndex, false);
    // Moved from one folder past the stored width into another and back.
    lowMember->SetFolderComponent(highIndex, false);
    lowMember->SetFolderComponent(lowIndex, false);
    // While lowMember was in high its entry held 0, so leaving had to find high through the member
    // lists. A move that trusted the entry would leave it listed in both folders.
    EXPECT_FALSE(high->IsMember(lowMemberIndex));
    EXPECT_EQ(highMember->GetFolderComponentIndex(), highIndex);
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    ASSERT_GT(List()->Count(), INT16_MAX);
    // What counts is the index of the folder, not of the member: three entries hold lowIndex
    // although two of those members lie past the width, and just the entry for highIndex is 0.
    const struct {
        int32_t member, folder;
        int16_t stored; // the entry as stored, byte for byte 16 bits
    } cases[] = {{lowMemberIndex, lowIndex, static_cast<int16_t>(lowIndex)},
                 {highMemberIndex, highIndex, 0},
                 {highInLowIndex, lowIndex, static_cast<int16_t>(lowIndex)},
                 {highIndex, lowIndex, static_cast<int16_t>(lowIndex)}};
    for (const auto& c : cases) {
        auto* member = static_cast<CMivoComponent*>(List()->ComponentObjectAt(c.member));
        ASSERT_NE(member, nullptr) << c.member;
        EXPECT_EQ(member->GetFolderComponentIndex(), c.folder) << c.member;
        TValue stored;
        member->ReadProperty(kListKeyFolders, static_cast<uint32_t>(c.member), &stored);
        // Compared as 16 bits. A stored 0 therefore does not by itself mean "no folder"; the
        // member in highIndex has one all the same.
        EXPECT_EQ(static_cast<int16_t>(stored.payload), c.stored) << c.member;
    }
    auto* readLow = static_cast<CFolderComp*>(List()->ComponentObjectAt(lowIndex));
    auto* readHigh = static_cast<CFolderComp*>(List()->ComponentObjectAt(highIndex));
    auto* readMember = static_cast<CMivoComponent*>(List()->ComponentObjectAt(highMemberIndex));
    EXPECT_TRUE(readHigh->Contains(readMember));
    // Two steps up: highMember to high, whose index the entry cannot hold, then high to low by an
    // ordinary entry.
    EXPECT_TRUE(readLow->Contains(readMember)) << "through the folder past the stored width";
    EXPECT_FALSE(readHigh->Contains(readLow));
    // Out of its folder again: the entry goes, and no folder is found for it.
    readMember->SetFolderComponent(0, false);
    EXPECT_EQ(readMember->GetFolderComponentIndex(), 0);
    // Both ends again: a member left in the list of high would be found there once more, since
    // that list is what answers for folders past the width.
    EXPECT_FALSE(readHigh->IsMember(highMemberIndex));
}

} // namespace folder_comp_test
