// Drawing objects copied with the component placed in them: page copies of a master object by
// its container mode, clones that leave the component behind or take a copy of it, copies over
// an object that has one, moves, the transfer that completes a copy, and the recount of uses.
#include "draw/tests/draw_fixture.h"

#include "components/component_list/component_list.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/kernel/clone_kinds.h"
#include "components/kernel/tenants.h"
#include "components/tests/host_messages.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "core/kernel/token.h"
#include "draw/drawings/draw_contents_master.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/draw_object_life.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/tools/rect_tool.h"
#include "storage/item_addresses/address.h"
#include "ui/component_views/mivo_view.h"
#include "core/kernel/temp_ref.h"
#include "storage/container/cm_api.h"
#include "storage/documents/piece_clone.h"
#include "storage/tests/document_file_fixture.h"
#include "layout/tests/file_byte_order.h"
#include "core/tests/cluster_byte_order.h"
#include "core/kernel/storage_item.h"
#include "core/strings/str_list.h"
#include "storage/testing/memory_cluster_store.h"
#include "core/tests/exception_expect.h"
#include "core/tests/fixed_literal.h"
#include "graphics/values/matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kCopyMasterMode = 0x0145184A;
constexpr uint32_t kComponentClusterType = 0x636F6D70;
// The purpose of a copy through the clipboard.
constexpr int16_t kClonePurposeClipboardForTest = 16;

// A component that a drawing object can show: it heads a cluster of its own, is read back with
// its document, and copies itself as one piece into the cluster container it is told.
class CCopiedComponent final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CCopiedComponent), &Stored);
        for (const uint32_t tag :
             {kMsgChangeContainer, kMsgDeInstallFromContainer, kMsgHideTenantForUndo})
            host_messages::EnterHandler(&sClass, tag, &Heard);
        host_messages::EnterHandler(&sClass, kMsgMakeView, &MakeView);
    }
    // A view of itself for the container that asks.
    static uintptr_t MakeView(CObject*, TMessage* message) {
        TempRef<TValue> out(message->LookupElement(kElemMadeView));
        if (out) *reinterpret_cast<CView**>(out->payload) = new CMivoView(nullptr, 1);
        return 0;
    }
    static constexpr uint32_t kMsgMakeView = 0x1451864;
    static constexpr uint32_t kElemMadeView = 0x1451887;
    // The container messages it takes, in order.
    static uintptr_t Heard(CObject*, TMessage* message) {
        sHeard.push_back(message->MessageTag());
        return 0;
    }
    static inline std::vector<uint32_t> sHeard;
    TClass* Class() const override { return &sClass; }
    explicit CCopiedComponent(const CObject* owner) : CObject(owner) {}
    CCopiedComponent(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CCopiedComponent(item, size);
    }
    // A new component heading a new cluster of the container; the cluster holds it.
    static CCopiedComponent* Make(CClusterContainer* in, RClusterItem* cluster) {
        CObject* placeholder = nullptr;
        *cluster = RClusterItem(in, &placeholder, kComponentClusterType, 1);
        auto* made = new CCopiedComponent(placeholder);
        cluster->SetClusterHead(made, &placeholder);
        made->Release();
        return made;
    }
    CObject* Clone(TClonePB* pb) override {
        TPieceClonePB* piece = TPieceClonePB::Of(pb);
        if (!piece || pb->phase != 0 || !sInto) return pb->result;
        if (sCopiesBeforeFailure == 0)
            ThrowError(kStatusMissing); // as a damaged cluster of its own would
        if (sCopiesBeforeFailure > 0) --sCopiesBeforeFailure;
        RClusterItem cluster;
        CCopiedComponent* copy = Make(sInto, &cluster);
        sLastCopyId = ObjectIdOf(cluster.Item().Record());
        copy->AddRef();
        *piece->outAddress = TAddress(copy, piece->inAddress->Part());
        pb->result = copy;
        return copy;
    }
    static inline CClusterContainer* sInto = nullptr; // where copies go while a test runs
    static inline uint32_t sLastCopyId = 0;           // the file's id of the last copy made
    // How many copies succeed before the others fail; below 0, none fails.
    static inline int32_t sCopiesBeforeFailure = -1;
    // Makes every copy fail, or none, or those after the first `succeeding`, while it lives; the
    // switch is put back after.
    struct TCopiesFail {
        explicit TCopiesFail(bool fail) : TCopiesFail(fail ? 0 : -1) {}
        explicit TCopiesFail(int32_t succeeding)
            : before(std::exchange(sCopiesBeforeFailure, succeeding)) {}
        ~TCopiesFail() { sCopiesBeforeFailure = before; }
        TCopiesFail(const TCopiesFail&) = delete;
        TCopiesFail& operator=(const TCopiesFail&) = delete;
        int32_t before;
    };
};
TClass CCopiedComponent::sClass(ClassId(0xF0D71), kCObjectClassTag, 0,
                                &CCopiedComponent::RegisterClass);

class ObjectCopy : public DocumentFileTest {
protected:
    // The item records of the document's valid list entries, to tell a copy left entered.
    static std::vector<Sorvex::IItemRecord*> EntryRecords(CComponentList* list) {
        std::vector<Sorvex::IItemRecord*> records;
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->ComponentValid(i))
                records.push_back(list->ComponentItemAt(i).Item().Record());
        return records;
    }
    ObjectCopy() : DocumentFileTest("copies.vld", "C#+D", 0x6D042) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        CDrawStyleList::RegisterClass();
        module = new CDrawModule;
        rectTool = static_cast<CRectDTool*>(module->LookupTool(kCRectDToolClassTag, true));
        ovalTool = static_cast<COvalDTool*>(module->LookupTool(kCOvalDToolClassTag, true));
        ASSERT_NE(rectTool, nullptr);
        ASSERT_NE(ovalTool, nullptr);
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
        auto* part = new CDrawModuleDocument(document);
        document->AddModuleDocument(part);
        part->Release();
        masterEntry = MakeDrawing();
        master = Drawing(masterEntry);
        page = Drawing(MakeDrawing());
        CCopiedComponent::sInto = container;
        CCopiedComponent::sHeard.clear();
        placed = CCopiedComponent::Make(container, &placedCluster);
        ASSERT_NE(master, nullptr);
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override {
        placedCluster = RClusterItem();
        Close();
        CCopiedComponent::sInto = nullptr;
        CCopiedComponent::sLastCopyId = 0;
        module->Release();
        DocumentFileTest::TearDown();
    }
    int32_t MakeDrawing() {
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        const RClusterItem item = list->CreateComponent(document, kCDrawContentsClassTag,
                                                        kCompUnnamed, nullptr, nullptr, nullptr);
        return list->IndexOfItem(item);
    }
    CDrawContents* Drawing(int32_t entry) {
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        CObject* object = list->ComponentObjectAt(entry);
        return CObject::IsA(object, kCDrawContentsClassTag) ? static_cast<CDrawContents*>(object)
                                                            : nullptr;
    }
    // The slot address by which a drawing shows the component.
    TAddress Slot() { return TAddress(placed, 0x90000001); }
    // A rectangle made by its tool, with a component placed in it.
    // A rectangle showing another component, by the same slot address of it, when one is given.
    int32_t Container(CDrawContents* in, uint16_t mode = 1, CObject* component = nullptr) {
        TDrawObjHeader h{};
        h.toolInfoIndex = in->ModuleDocument()->GetDrawToolInfoIndex(kCRectDToolClassTag);
        const int32_t index = in->InsertBefore(in->Count() + 1, &h, sizeof h);
        EXPECT_EQ(rectTool->Create(in, index, nullptr, nullptr), 0);
        EXPECT_NE(InstallComponent(in, index, component ? TAddress(component, 0x90000001) : Slot()),
                  0);
        Set(in, index, kCopyMasterMode, TValue(kTypeUInt16, mode));
        return index;
    }
    static int32_t Set(CDrawContents* in, int32_t index, uint32_t tag, const TValue& v) {
        CDrawTool* tool = in->GetPrimitiveToolClass(index);
        THandle h;
        uint32_t size = 0;
        in->GetObjectData(index, &h, &size, true);
        const int32_t status = tool->SetObjProperty(in, index, &h, size, tag, &v, 0, 0);
        in->ReleaseObjectData(index, &h, true);
        return status;
    }
    static TDrawObjHeader Head(CDrawContents* in, int32_t index) {
        TDrawObjHeader h{};
        in->GetObjectData(index, &h, sizeof h, nullptr);
        return h;
    }
    // The slot address of the component the object shows; empty for none.
    static TAddress Shown(CDrawContents* in, int32_t index) {
        const int16_t t = Head(in, index).tenant;
        if (t == 0 || !in->Tenants() || !in->Tenants()->ElementValid(t)) return TAddress();
        return in->Tenants()->AddressAt(t);
    }
    // The reference the tenant entry of the object names it by.
    static int32_t EntryReference(CDrawContents* in, int32_t index) {
        int32_t reference = 0;
        in->Tenants()->GetAt(Head(in, index).tenant, &reference);
        return reference;
    }
    // A copy into the drawing runs inside the transfer of its document: opened first, the
    // marked objects transferred at the end, then closed.
    static void BeginCopy(CDrawContents* into, CItemContainer* items) {
        into->MivoDocument()->BeginAddressTransfer(items);
    }
    static void CompleteCopy(CDrawContents* into, CMivoDocument* from) {
        TransferMarkedObjects(into, from, 0);
        into->MivoDocument()->EndAddressTransfer();
    }
    // The page copy of a master object, made with the page's transfer open.
    int32_t StartPageCopy(int32_t object) {
        TDrawCloneBlock block;
        block.purpose = kClonePurposeMaster;
        block.destination = page;
        BeginCopy(page, container);
        return rectTool->DoClone(master, object, &block, -1);
    }
    // The same, transferred.
    int32_t PageCopy(int32_t object) {
        const int32_t copy = StartPageCopy(object);
        CompleteCopy(page, document);
        return copy;
    }

    CDrawModule* module = nullptr;
    CRectDTool* rectTool = nullptr;
    COvalDTool* ovalTool = nullptr;
    CMivoDocument* document = nullptr;
    int32_t masterEntry = 0;
    CDrawContents* master = nullptr;
    CDrawContents* page = nullptr;
    RClusterItem placedCluster;
    CCopiedComponent* placed = nullptr; // held by its cluster
};

// The copy of a component is an entry of the page's own that waits for its transfer, which
// carries the component's copy into it.
TEST_F(ObjectCopy, PageCopiesShowTheMastersComponentNoneOrTheirOwnByContainerMode) {
    struct TCase {
        uint16_t mode;
        const char* what;
    } cases[] = {{1, "the master's"}, {2, "none"}, {3, "a copy of its own"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t object = Container(master, c.mode);
        const int32_t copy = StartPageCopy(object);
        const int16_t entry = Head(page, copy).tenant;
        const bool waits = entry != 0 && page->Tenants()->UnTransfered(entry);
        CompleteCopy(page, document);
        const TDrawObjHeader h = Head(page, copy);
        EXPECT_FALSE(h.flags & kDrawObjTransferPending);
        switch (c.mode) {
        case 1:
            EXPECT_EQ(Shown(page, copy), Slot());
            EXPECT_FALSE(waits) << "installed, not copied";
            EXPECT_TRUE(h.flags & kDrawObjModeNoComponent) << "installed by its master";
            EXPECT_EQ(EntryReference(page, copy), static_cast<int32_t>(h.ownReference));
            break;
        case 2:
            EXPECT_EQ(h.tenant, 0);
            EXPECT_TRUE(Shown(page, copy).IsEmpty());
            break;
        default:
            EXPECT_TRUE(waits) << "a copy, carried over by the transfer";
            EXPECT_FALSE(Shown(page, copy).IsEmpty());
            EXPECT_FALSE(h.flags & kDrawObjModeNoComponent);
            EXPECT_EQ(EntryReference(page, copy), static_cast<int32_t>(h.ownReference));
            break;
        }
        EXPECT_EQ(Shown(master, object), Slot()) << "the master keeps its own";
    }
}

TEST_F(ObjectCopy, AMode3PageCopyInTheSameDocumentShowsACopyOfTheComponent) {
    const int32_t object = Container(master, 3);
    const int32_t copy = PageCopy(object);
    const TAddress shown = Shown(page, copy);
    ASSERT_FALSE(shown.IsEmpty());
    EXPECT_NE(shown, Slot());
    CObject* own = TenantObjectOf(shown);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, static_cast<CObject*>(placed)) << "a component of its own";
    EXPECT_TRUE(own->IsA(CCopiedComponent::sClass.tag));
    EXPECT_EQ(shown.Part(), Slot().Part()) << "the same slot of the copy";
    EXPECT_EQ(Shown(master, object), Slot()) << "the master keeps its own";
}

TEST_F(ObjectCopy, APageCopyFollowsTheComponentItsMasterGetsAndLoses) {
    for (const uint16_t mode : {1, 3}) {
        SCOPED_TRACE(mode);
        TDrawObjHeader h{};
        h.toolInfoIndex = master->ModuleDocument()->GetDrawToolInfoIndex(kCRectDToolClassTag);
        const int32_t object = master->InsertBefore(master->Count() + 1, &h, sizeof h);
        ASSERT_EQ(rectTool->Create(master, object, nullptr, nullptr), 0);
        Set(master, object, kCopyMasterMode, TValue(kTypeUInt16, mode));
        const int32_t copy = StartPageCopy(object);
        EXPECT_EQ(Head(page, copy).tenant, 0);
        EXPECT_TRUE(Head(page, copy).flags & kDrawObjModeNoComponent) << "waits for the master's";
        // The master gets a component: its page copy shows it, or a copy of it.
        EXPECT_NE(InstallComponent(master, object, Slot()), 0);
        UpdateMasterCopies(master, page);
        const int16_t entry = Head(page, copy).tenant;
        ASSERT_NE(entry, 0);
        EXPECT_EQ(page->Tenants()->UnTransfered(entry), mode == 3);
        if (mode == 1) {
            EXPECT_EQ(Shown(page, copy), Slot());
        }
        CompleteCopy(page, document);
        // Shown from the master, it goes with the master's.
        const int16_t masters = Head(master, object).tenant;
        THandle handle;
        master->GetObjectData(object, &handle, nullptr, true);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, tenant), 0);
        master->ReleaseObjectData(object, &handle, true);
        master->SendDeInstallMessage(masters, nullptr);
        UpdateMasterCopies(master, page);
        EXPECT_EQ(Head(page, copy).tenant == 0, mode == 1);
    }
}

TEST_F(ObjectCopy, HidingAnObjectOrItsMasterHidesItsComponentForUndo) {
    const int32_t object = Container(master);
    const int32_t copy = PageCopy(object);
    CCopiedComponent::sHeard.clear();
    CDrawView view(master);
    const int16_t t = Head(master, object).tenant;
    ASSERT_NE(view.GetContentsView(t, true), nullptr);
    THandle handle;
    master->GetObjectData(object, &handle, nullptr, true);
    EXPECT_TRUE(rectTool->ShowHide(master, handle, false));
    master->ReleaseObjectData(object, &handle, true);
    EXPECT_EQ(CCopiedComponent::sHeard, std::vector<uint32_t>{kMsgHideTenantForUndo});
    EXPECT_EQ(view.GetContentsView(t, false), nullptr) << "the view's view of it went";
    // The page copy follows its hidden master, its component with it.
    UpdateMasterCopies(master, page);
    EXPECT_TRUE(Head(page, copy).flags & kDrawObjHidden);
    EXPECT_EQ(CCopiedComponent::sHeard.size(), 2u);
    // Shown again: the same once more; an object without a component only changes its flag.
    master->GetObjectData(object, &handle, nullptr, true);
    EXPECT_FALSE(rectTool->ShowHide(master, handle, true));
    master->ReleaseObjectData(object, &handle, true);
    EXPECT_EQ(CCopiedComponent::sHeard.size(), 3u);
    TDrawObjHeader bare{};
    bare.toolInfoIndex = Head(master, object).toolInfoIndex;
    const int32_t plain = master->InsertBefore(master->Count() + 1, &bare, sizeof bare);
    master->GetObjectData(plain, &handle, nullptr, true);
    EXPECT_TRUE(rectTool->ShowHide(master, handle, false));
    master->ReleaseObjectData(plain, &handle, true);
    EXPECT_TRUE(Head(master, plain).flags & kDrawObjHidden);
    EXPECT_EQ(CCopiedComponent::sHeard.size(), 3u);
}

// A tenant entry whose stored reference lies beyond the drawing's references (a damaged or
// misread file) is given a new one for the container it belongs to when the drawing is read.
TEST_F(ObjectCopy, ATenantReferenceBeyondTheListIsMadeAgainWhenRead) {
    const int32_t object = Container(master);
    const int16_t t = Head(master, object).tenant;
    const TAddress slot = master->Tenants()->AddressAt(t);
    const int32_t beyond = 0x01000000;
    master->Tenants()->ReplaceAt(t, &slot, &beyond);
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    CDrawContents* back = Drawing(masterEntry);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Head(back, object).tenant, t);
    EXPECT_EQ(EntryReference(back, object), static_cast<int32_t>(Head(back, object).ownReference));
}

TEST_F(ObjectCopy, ACloneLeavingTheComponentBehindHasNoneAndHoldsNoReference) {
    const int32_t object = Container(master);
    TDrawCloneBlock block;
    block.destination = page;
    block.options = kCloneLeaveComponent;
    BeginCopy(page, container);
    const int32_t bare = rectTool->DoClone(master, object, &block, -1);
    block.options = 0;
    const int32_t copy = rectTool->DoClone(master, object, &block, -1);
    EXPECT_TRUE(Head(page, copy).flags & kDrawObjTransferPending);
    CompleteCopy(page, document);
    EXPECT_EQ(Head(page, bare).tenant, 0);
    EXPECT_EQ(Head(page, bare).ownReference, 0u) << "nothing holds a reference of it";
    EXPECT_FALSE(Shown(page, copy).IsEmpty()) << "without the option the component comes along";
}

TEST_F(ObjectCopy, ACopyOverAnObjectReplacesItsComponentOnlyWhenOneComesAlong) {
    const int32_t source = Container(master);
    // A target that holds a component of its own.
    const int32_t target = Container(page);
    const TAddress before = Shown(page, target);
    TValue* code = page->MakePartCode(target, false);
    TDrawCloneBlock block;
    block.destination = page;
    block.target = code;
    block.options = kCloneLeaveComponent;
    EXPECT_EQ(rectTool->CopyObjectData(master, source, &block, -1), target);
    EXPECT_EQ(Shown(page, target), before) << "nothing came along: its own stays";
    // Shared within the document: the source's component replaces the target's.
    block.options = kCloneShareComponent;
    EXPECT_EQ(rectTool->CopyObjectData(master, source, &block, -1), target);
    code->Release();
    EXPECT_EQ(Shown(page, target), Shown(master, source));
    EXPECT_EQ(page->Tenants()->ElementValid(1) + page->Tenants()->ElementValid(2), 1)
        << "the old entry went";
}

// Copy and Paste copy objects as this does: an object that shows a component takes a copy of
// the component along into the copy's document (the copy's own transfer is opened and closed
// around it), so that copying a chart's frame works.
TEST_F(ObjectCopy, ACopyOfObjectsTakesCopiesOfTheirComponentsAlong) {
    const int32_t object = Container(page);
    CDrawContents* other = Drawing(MakeDrawing());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(CopyObjectsInto(page, {object}, other, kClonePurposeClipboardForTest), 1);
    ASSERT_EQ(other->Count(), 1);
    EXPECT_FALSE(Head(other, 1).flags & kDrawObjTransferPending);
    EXPECT_FALSE(Shown(other, 1).IsEmpty()) << "the copy shows a component";
    EXPECT_NE(Shown(other, 1), Slot()) << "a copy of it, not the same one";
    EXPECT_EQ(Shown(page, object), Slot()) << "the original keeps its own";
    // The transfer is closed again: the next copy opens its own.
    EXPECT_EQ(CopyObjectsInto(page, {object}, other, kClonePurposeClipboardForTest), 2);
    EXPECT_FALSE(Shown(other, 2).IsEmpty());
    EXPECT_NE(Shown(other, 2), Shown(other, 1)) << "each copy has a component of its own";
}

// A drawing copied whole (a page's or a master page's copy): a master page's object of any
// container mode takes a copy of its component; on a page, a copy holding a copy of its own of
// the master's component takes a copy of it, and one sharing the master's takes nothing, since
// its master page gives it what it shows.
TEST_F(ObjectCopy, ADrawingCopiedWholeCopiesTheComponentsItsObjectsHoldOfTheirOwn) {
    struct TCase {
        bool onPage; // the page copy of a master object, or the master's object itself
        uint16_t mode;
        bool copied;
        const char* what;
    } cases[] = {
        {false, 1, true, "a master page's object of mode 1"},
        {false, 2, true, "a master page's object of mode 2"},
        {false, 3, true, "a master page's object of mode 3"},
        {true, 1, false, "a page copy sharing the master's"},
        {true, 3, true, "a page copy holding its own copy"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CDrawContents* from = Drawing(MakeDrawing());
        ASSERT_NE(from, nullptr);
        int32_t object = Container(c.onPage ? master : from, c.mode);
        if (c.onPage) {
            TDrawCloneBlock block;
            block.purpose = kClonePurposeMaster;
            block.destination = from;
            BeginCopy(from, container);
            object = rectTool->DoClone(master, object, &block, -1);
            CompleteCopy(from, document);
        }
        const TAddress original = Shown(from, object);
        ASSERT_FALSE(original.IsEmpty());
        const uint32_t bits = Head(from, object).flags;
        EXPECT_EQ((bits & kDrawObjMasterCopy) != 0, c.onPage);
        if (!c.onPage) {
            EXPECT_EQ(bits & (kDrawObjModeNoComponent | kDrawObjModeOwnComponent),
                      c.mode == 2   ? kDrawObjModeNoComponent
                      : c.mode == 3 ? kDrawObjModeOwnComponent
                                    : 0u);
        }
        CDrawContents* into = Drawing(MakeDrawing());
        ASSERT_NE(into, nullptr);
        TClonePB block;
        block.destination = document;
        block.message = document->CloneMessage();
        block.result = into;
        EXPECT_EQ(from->Clone(&block), static_cast<CObject*>(into));
        ASSERT_EQ(into->Count(), from->Count());
        const TAddress shown = Shown(into, object);
        EXPECT_EQ(shown.IsEmpty(), !c.copied);
        if (c.copied) {
            EXPECT_NE(TenantObjectOf(shown), TenantObjectOf(original)) << "a copy of its own";
            EXPECT_FALSE(Head(into, object).flags & kDrawObjTransferPending);
        }
        EXPECT_EQ(Shown(from, object), original) << "the original keeps its own";
    }
}

// A drawing copied for the address of what a frame shows whose copy fails (one of its objects'
// components fails to be copied, or the copy is refused before it is entered): the failure is
// passed on and the half-made copy leaves the document (no entry of the list names it, and no
// object stays for it in the file); the source keeps its objects and what they show.
TEST_F(ObjectCopy, ADrawingWhoseCopyFailsHalfWayLeavesNoHalfCopyEntered) {
    const int32_t fromEntry = MakeDrawing();
    CDrawContents* from = Drawing(fromEntry);
    ASSERT_NE(from, nullptr);
    const int32_t object = Container(from, 1);
    const TAddress original = Shown(from, object);
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    const std::vector<Sorvex::IItemRecord*> before = EntryRecords(list);
    Save(document);
    const int32_t objects = FileObjects();
    struct TCase {
        bool componentFails;
        int16_t kind;
        int32_t status;
        const char* what;
    } const cases[] = {
        {true, 0, kStatusMissing, "an object's component fails to be copied"},
        {false, kCloneKindMoveFirst, kStatusCloneRequestRefused,
         "a move refused before the copy is entered"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TClonePB block;
        block.kind = c.kind;
        block.destination = document;
        block.message = document->CloneMessage();
        int32_t status = 0;
        {
            const CCopiedComponent::TCopiesFail fails(c.componentFails);
            status = ErrorCodeOf([&] {
                if (CObject* made = from->Clone(&block)) made->Release();
            });
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(block.result, nullptr);
        for (Sorvex::IItemRecord* item : EntryRecords(list))
            EXPECT_NE(std::find(before.begin(), before.end(), item), before.end());
        EXPECT_EQ(Drawing(fromEntry), from);
        EXPECT_EQ(Shown(from, object), original);
        Save(document);
        EXPECT_EQ(FileObjects(), objects);
    }
    document = Reopen();
    ASSERT_NE(document, nullptr);
    list = static_cast<CComponentList*>(document->ComponentList());
    int32_t drawings = 0;
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCDrawContentsClassTag)
            ++drawings;
    EXPECT_EQ(drawings, 3) << "the master, the page and the source";
}

// A drawing of two frames showing two components, whose second component fails to be copied:
// the copy already made of the first component goes with the half-made drawing, leaving no list
// entry and no object in the file behind.
TEST_F(ObjectCopy, ADrawingWhoseSecondComponentCopyFailsKeepsNoCopyOfTheFirst) {
    CDrawContents* from = Drawing(MakeDrawing());
    ASSERT_NE(from, nullptr);
    RClusterItem otherCluster;
    CCopiedComponent* other = CCopiedComponent::Make(container, &otherCluster);
    Container(from, 1);
    Container(from, 1, other);
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    const std::vector<Sorvex::IItemRecord*> before = EntryRecords(list);
    Save(document);
    const int32_t objects = FileObjects();
    TClonePB block;
    block.destination = document;
    block.message = document->CloneMessage();
    int32_t status = 0;
    {
        const CCopiedComponent::TCopiesFail fails(int32_t{1});
        status = ErrorCodeOf([&] {
            if (CObject* made = from->Clone(&block)) made->Release();
        });
    }
    EXPECT_EQ(status, kStatusMissing);
    EXPECT_EQ(block.result, nullptr);
    for (Sorvex::IItemRecord* item : EntryRecords(list))
        EXPECT_NE(std::find(before.begin(), before.end(), item), before.end());
    Save(document);
    EXPECT_EQ(FileObjects(), objects) << "the first component's copy stays in the file";
    otherCluster = RClusterItem();
}

// Two frames showing two components copied into another drawing of the document (a duplicate, a
// paste) whose second component fails to be copied: the copy already made of the first component
// goes with the failure of the copier that opened the transfer, leaving no object in the file.
// (The first frame's own copy stays in the drawing, its transfer never run.)
TEST_F(ObjectCopy, ObjectsCopiedIntoADrawingWhoseSecondComponentFailsKeepNoCopyOfTheFirst) {
    CDrawContents* from = Drawing(MakeDrawing());
    ASSERT_NE(from, nullptr);
    RClusterItem otherCluster;
    CCopiedComponent* other = CCopiedComponent::Make(container, &otherCluster);
    const int32_t first = Container(from, 1);
    const int32_t second = Container(from, 1, other);
    CCopiedComponent::sLastCopyId = 0;
    int32_t status = 0;
    {
        const CCopiedComponent::TCopiesFail fails(int32_t{1});
        status = ErrorCodeOf([&] { CopyObjectsInto(from, {first, second}, page, 0); });
    }
    EXPECT_EQ(status, kStatusMissing);
    EXPECT_FALSE(document->AddressTransferOpen());
    const uint32_t copied = CCopiedComponent::sLastCopyId;
    ASSERT_NE(copied, 0u);
    EXPECT_FALSE(InFile(copied)) << "the first component's copy stays in the file";
    otherCluster = RClusterItem();
}

TEST_F(ObjectCopy, AMoveTakesTheComponentAlong) {
    const int32_t object = Container(master);
    const int16_t was = Head(master, object).tenant;
    TDrawCloneBlock block;
    block.purpose = kClonePurposeMove;
    block.destination = page;
    const int32_t moved = rectTool->DoClone(master, object, &block, -1);
    EXPECT_EQ(Shown(page, moved), Slot());
    EXPECT_FALSE(master->Tenants()->ElementValid(was)) << "it left the source";
    EXPECT_FALSE(Head(page, moved).flags & kDrawObjTransferPending) << "nothing to transfer";
}

TEST_F(ObjectCopy, TheRecountGivesEveryKeptValueAndTheComponentAUseAndDropsAStaleTenant) {
    const int32_t object = Container(master);
    CStr* name = new CStr(u"Lid");
    TValue text;
    text.Set(name, kTypeCStr);
    name->Release();
    EXPECT_EQ(Set(master, object, 0x0007D01A, text), kStatusDrawChanged);
    EXPECT_EQ(Set(master, object, kPropVerticalMargin, TValue(kTypeFixed, 0x30000u)),
              kStatusDrawChanged);
    const auto own = static_cast<int32_t>(Head(master, object).ownReference);
    const int32_t uses = master->ReferenceUses(own);
    rectTool->CheckMembers(master, object, document, 0);
    EXPECT_EQ(master->ReferenceUses(own), uses + 3) << "component, name and margin";
    // A tenant number naming no entry goes.
    THandle h;
    master->GetObjectData(object, &h, nullptr, true);
    drawrec::PutFieldAt<int16_t>(&h, offsetof(TDrawObjHeader, tenant), 9);
    master->ReleaseObjectData(object, &h, true);
    rectTool->CheckMembers(master, object, document, 0);
    EXPECT_EQ(Head(master, object).tenant, 0);
}

} // namespace

namespace {

constexpr uint32_t kCopyName = 0x0007D01A;
constexpr uint32_t kCopyOpacity = 0x0007D42A;
constexpr uint32_t kTypeCopyLineWidth = 0x1494800;
constexpr uint32_t kSourceDrawingCluster = 0x64726177;

// A drawing of a document kept in memory: the source of copies into the file's document.
class ObjectCopyRoundTrip : public ObjectCopy {
protected:
    void SetUp() override {
        ObjectCopy::SetUp();
        store = new CMemoryClusterStore;
        CObject* placeholder = nullptr;
        sourceCluster = RClusterItem(store, &placeholder, 0x646F6320, 1);
        source = new CMivoDocument(placeholder, false);
        sourceCluster.SetClusterHead(source, &placeholder);
        source->Release(); // the cluster holds its head
        store->SetDocument(source);
        sourceStyles = new CDrawStyleList(nullptr, source);
        auto* part = new CDrawModuleDocument(source);
        source->AddModuleDocument(part);
        part->Release();
        drawingCluster = RClusterItem(store, &placeholder, kSourceDrawingCluster, 1);
        drawing = new CDrawContents(placeholder, 0);
        drawingCluster.SetClusterHead(drawing, &placeholder);
        drawing->Release();
        part->AddDrawing(drawing);
        sourceComponent = CCopiedComponent::Make(store, &sourceComponentCluster);
    }
    void TearDown() override {
        drawing->ModuleDocument()->RemoveDrawing(drawing);
        sourceComponentCluster = RClusterItem();
        drawingCluster.DisposeClusterObjects();
        drawingCluster = RClusterItem();
        sourceStyles->Release();
        sourceCluster.DisposeClusterObjects();
        sourceCluster = RClusterItem();
        store->Release();
        ObjectCopy::TearDown();
    }
    // Rectangles and ovals with names, stored distances, opacity, a matrix and, in the first,
    // a placed component.
    void Fill() {
        struct TObject {
            CRectOrOvalDTool* tool;
            TRect rect;
            const char16_t* name;
            Fixed margin, standoff;
            uint32_t alpha; // a float's bits; 0 for opaque
            bool component;
        } objects[] = {
            {rectTool, TRect(F(10), F(20), F(110), F(70)), u"Box", F(3), F(0.5), 0x3E800000, true},
            {ovalTool, TRect(F(40), F(40), F(90), F(140)), u"Ring", F(6), 0, 0x3F400000, false},
            {rectTool, TRect(F(0), F(0), F(5), F(5)), nullptr, 0, F(2), 0, false},
        };
        for (const TObject& o : objects) {
            TDrawObjHeader h{};
            h.toolInfoIndex = drawing->ModuleDocument()->GetDrawToolInfoIndex(
                o.tool == rectTool ? kCRectDToolClassTag : kCOvalDToolClassTag);
            const int32_t index = drawing->InsertBefore(drawing->Count() + 1, &h, sizeof h);
            const TValue value(kTypeRect, &o.rect, sizeof o.rect, false);
            ASSERT_EQ(o.tool->Create(drawing, index, &value, nullptr), 0);
            if (o.name) {
                CStr* name = new CStr(o.name);
                TValue text;
                text.Set(name, kTypeCStr);
                name->Release();
                EXPECT_EQ(Set(drawing, index, kCopyName, text), kStatusDrawChanged);
            }
            if (o.margin) {
                EXPECT_EQ(Set(drawing, index, kPropVerticalMargin,
                              TValue(kTypeFixed, static_cast<uint32_t>(o.margin))),
                          kStatusDrawChanged);
            }
            if (o.standoff) {
                EXPECT_EQ(Set(drawing, index, kPropHorizontalStandoff,
                              TValue(kTypeFixed, static_cast<uint32_t>(o.standoff))),
                          kStatusDrawChanged);
            }
            if (o.alpha) {
                float a;
                std::memcpy(&a, &o.alpha, 4);
                EXPECT_EQ(Set(drawing, index, kCopyOpacity, TValue(0xB6000, F(a))),
                          kStatusDrawChanged);
            }
            if (o.component) {
                // A border of its own, a style of the source document's list.
                const Fixed width = F(2.5);
                TTaggedMallocAccess a(0);
                a.SetTypedData(kLinePropWidth, kTypeCopyLineWidth, &width, sizeof width);
                const auto border = static_cast<int16_t>(sourceStyles->AddStyleElement(
                    kCLineStyleClassTag, kLineRootIndex, nullptr, a.Buffer(), a.BufferSize()));
                THandle handle;
                drawing->GetObjectData(index, &handle, nullptr, true);
                drawrec::PutFieldAt<int16_t>(&handle, kAreaBorderStyleOffset, border);
                drawing->ReleaseObjectData(index, &handle, true);
                o.tool->Recalc(drawing, index, false);
                EXPECT_NE(InstallComponent(drawing, index, TAddress(sourceComponent, 0x90000001)),
                          0);
            }
        }
        TMatrix turned;
        turned.Rotate(0x2000);
        turned.UpdateComplexity();
        THandle handle;
        drawing->GetObjectData(2, &handle, nullptr, true);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, transformation),
                                     drawing->SetTransformation(0, &turned));
        drawrec::PutFlags(&handle, drawrec::Flags(&handle) | kDrawObjTransformed);
        drawing->ReleaseObjectData(2, &handle, true);
        ovalTool->Recalc(drawing, 2, false);
    }
    // What a user sees of each object, as one comparable text: its kind, defining rectangle,
    // bounds, flags, matrix, kept values and whether it shows a component of its own document.
    static std::string Seen(CDrawContents* in) {
        std::string out;
        for (int32_t i = 1; i <= in->Count(); ++i) {
            std::vector<uint8_t> r(in->ObjectDataSize(i));
            in->GetObjectData(i, r.data(), static_cast<uint32_t>(r.size()), nullptr);
            TDrawObjHeader h;
            std::memcpy(&h, r.data(), sizeof h);
            CDrawTool* tool = in->GetPrimitiveToolClass(i);
            out += tool ? std::to_string(tool->Class()->tag) : std::string("?");
            TRect rect;
            std::memcpy(&rect, r.data() + kRectDefRectOffset, sizeof rect);
            for (Fixed v : {rect.left, rect.top, rect.right, rect.bottom, h.bounds.left,
                            h.bounds.top, h.bounds.right, h.bounds.bottom})
                out += " " + std::to_string(v);
            int16_t border = 0;
            std::memcpy(&border, r.data() + kAreaBorderStyleOffset, 2);
            out += " border " + std::to_string(CDrawTool::GetLineWidth(in, border));
            out += " flags " + std::to_string(h.flags & ~(kDrawObjPlaceBits | kDrawObjOverlapped |
                                                          kDrawObjOverlapStale));
            TMatrix m;
            in->GetTransformation(h.transformation, &m);
            out += " matrix " + std::to_string(m.a) + " " + std::to_string(m.b);
            if (CStr* name = in->NameOfKey(h.ownReference, nullptr)) {
                out += " name " + name->ToUTF8();
                name->Release();
            }
            for (const TAreaDistance& d : kAreaDistances) {
                TValue v;
                in->ReadProperty(d.tag, h.ownReference, &v);
                out += " " + (v.IsEmpty() ? std::string("-") : std::to_string(v.GetFixed()));
            }
            out += " alpha " + std::to_string(in->GetAlpha(static_cast<int32_t>(h.ownReference)));
            if (h.tenant != 0) {
                CObject* shown = ComponentIn(in, h.tenant);
                const bool own = shown && shown->Document() == in->Document();
                out += std::string(" component ") + (shown ? "shown" : "gone") +
                       (own ? " here" : " elsewhere");
            }
            out += "\n";
        }
        return out;
    }
    static CObject* ComponentIn(CDrawContents* in, int16_t tenant) {
        CTenants* tenants = in->Tenants();
        if (!tenants || !tenants->ElementValid(tenant)) return nullptr;
        CObject* shown = TenantObjectOf(tenants->AddressAt(tenant));
        return CObject::IsA(shown, CCopiedComponent::sClass.tag) ? shown : nullptr;
    }
    // Copies every object of the source drawing into the file's drawing, as pasting does.
    void CopyInto(CDrawContents* into) {
        BeginCopy(into, container);
        TDrawCloneBlock block;
        block.destination = into;
        for (int32_t i = 1; i <= drawing->Count(); ++i)
            drawing->GetPrimitiveToolClass(i)->DoClone(drawing, i, &block, -1);
        CompleteCopy(into, source);
    }

    CMemoryClusterStore* store = nullptr;
    RClusterItem sourceCluster, drawingCluster, sourceComponentCluster;
    CMivoDocument* source = nullptr;
    CDrawStyleList* sourceStyles = nullptr;
    CDrawContents* drawing = nullptr;
    CCopiedComponent* sourceComponent = nullptr; // held by its cluster
};

TEST_F(ObjectCopyRoundTrip, ADrawingCopiedIntoAnotherDocumentComesBackEqualFromItsFile) {
    Fill();
    const std::string first = Seen(drawing);
    ASSERT_NE(first.find("component shown here"), std::string::npos) << first;
    const int32_t entry = MakeDrawing();
    CopyInto(Drawing(entry));
    EXPECT_EQ(Seen(Drawing(entry)), first);
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0, nullptr); // as opening the file does: the shared lists join it
    CDrawContents* back = Drawing(entry);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Seen(back), first);
    // The tenants list turns its entries' references once the drawing gives it their type.
    EXPECT_EQ(EntryReference(back, 1), static_cast<int32_t>(Head(back, 1).ownReference));
}

} // namespace

namespace {

using cluster_byte_order::Bytes;
using cluster_byte_order::Reverse;

uint32_t ItemIdOf(const RItem& item) {
    Sorvex::IItemRecord* record = item.Record();
    return record ? record->ItemID() : 0;
}

// An object record of the drawing as the other machine stores it: the common record's numbers,
// an area's 16-bit border, then the 32-bit values of its kind.
void TurnObjectRecord(uint8_t* p, size_t size) {
    if (size < kDrawObjHeaderBytes) return;
    for (size_t at : {0, 4, 8, 12})
        Reverse(p + at, 4);
    for (size_t at : {16, 18, 20, 22})
        Reverse(p + at, 2);
    for (size_t at = 24; at < kDrawObjHeaderBytes; at += 4)
        Reverse(p + at, 4);
    if (size < kAreaRecordBytes) return;
    Reverse(p + kAreaBorderStyleOffset, 2);
    for (size_t at = kAreaRecordBytes; at + 4 <= size; at += 4)
        Reverse(p + at, 4);
}

// A name of the drawing's names: its 16-bit head, then its 16-bit characters.
void TurnName(uint8_t* p, size_t size) {
    for (size_t at = 0; at + 2 <= size; at += 2)
        Reverse(p + at, 2);
}

// The fixed elements of a list's item, field by field; a negative width is a field kept in
// one order on every machine.
void TurnElements(Bytes& b, const std::vector<int>& fields) {
    size_t element = 0;
    for (int f : fields)
        element += static_cast<size_t>(std::abs(f));
    for (size_t at = 0; at + element <= b.size(); at += element)
        for (size_t k = 0, p = at; k < fields.size();
             p += static_cast<size_t>(std::abs(fields[k++])))
            if (fields[k] > 0) Reverse(&b[p], static_cast<size_t>(fields[k]));
}

constexpr uint32_t kEntryStructure = 0xCF817;

// The entries of the drawing's cluster that the generic turning leaves to the caller: the
// object list inside its field, and a fixed list's structure index. False for any other.
bool TurnDrawingEntry(uint32_t tag, uint8_t* p, size_t size) {
    tag &= cluster_byte_order::kEntryTagMask;
    if (tag == kEntryStructure && size == 2) {
        Reverse(p, 2);
        return true;
    }
    if (tag == cluster_byte_order::kFreeSlotsEntry && size >= 4) {
        Reverse(p, 4);
        return true;
    }
    if (tag == kCVarListClassTag) {
        Bytes b(p, p + size);
        cluster_byte_order::SwapVarElements(b, 0, size, &TurnObjectRecord);
        std::copy(b.begin(), b.end(), p);
        return true;
    }
    if (tag == (kFieldDrawingPrimitives & cluster_byte_order::kEntryTagMask) ||
        tag == (kFieldDrawingReferences & cluster_byte_order::kEntryTagMask))
        return file_byte_order::TurnInnerEntries(p, size, &TurnDrawingEntry);
    return false;
}

TEST_F(ObjectCopyRoundTrip, TheCopiedDrawingStoredHighByteFirstReadsBackEqual) {
    Fill();
    const std::string first = Seen(drawing);
    const int32_t entry = MakeDrawing();
    CopyInto(Drawing(entry));
    CDrawContents* copy = Drawing(entry);
    const uint32_t drawingItem = ItemIdOf(
        static_cast<CComponentList*>(document->ComponentList())->ComponentItemAt(entry).Item());
    // The lists that keep their elements in items of their own: references {uses, object,
    // part}, matrices {eight 16.16 values, complexity}, tenants {item id (high byte first on
    // every machine), part, reference}.
    const std::map<uint32_t, std::vector<int>> items = {
        {ItemIdOf(copy->ReferenceList()->DataItem()), {4, 4, 2}},
        {ItemIdOf(copy->MatrixList()->DataItem()), {4, 4, 4, 4, 4, 4, 4, 4, 2}},
        {ItemIdOf(copy->Tenants()->DataItem()), {-4, 4, 4}},
    };
    Save(document);
    Close();
    std::vector<std::string> unknown;
    using file_byte_order::TKind;
    const std::set<uint32_t> turned = file_byte_order::TurnHighByteFirst(
        Path(), "C#+D",
        [&](uint32_t id) {
            if (id == drawingItem) return TKind::kCluster;
            return items.count(id) ? TKind::kItemData : TKind::kSkip;
        },
        [&](uint32_t id, TKind kind, Bytes& bytes, CDocuClassList* dict) {
            if (kind == TKind::kItemData) {
                TurnElements(bytes, items.at(id));
                return true;
            }
            bool unexpected = false;
            bytes = cluster_byte_order::ToHiLo(
                bytes, dict,
                [&](uint32_t owner, uint8_t* p, size_t n) {
                    if (owner == kCStrListClassTag)
                        TurnName(p, n);
                    else
                        unknown.push_back("element of " + std::to_string(owner));
                },
                &unexpected,
                [&](uint32_t tag, uint8_t* p, size_t n) {
                    if (!TurnDrawingEntry(tag, p, n))
                        unknown.push_back("entry " + std::to_string(tag));
                });
            return !unexpected;
        });
    for (const std::string& u : unknown)
        ADD_FAILURE() << u;
    EXPECT_EQ(turned.size(), items.size() + 1) << "the drawing and its lists' items";
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0, nullptr);
    CDrawContents* back = Drawing(entry);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Seen(back), first);
    // The tenants list turns its entries' references once the drawing gives it their type.
    EXPECT_EQ(EntryReference(back, 1), static_cast<int32_t>(Head(back, 1).ownReference));
}

} // namespace

namespace {

// A page following a master drawing: the copies its update makes once, and which page object
// stands for a master object.
TEST_F(ObjectCopy, APageUpdatedFromItsMasterFindsTheCopyOfAMasterObject) {
    TDrawObjHeader h{};
    h.toolInfoIndex = master->ModuleDocument()->GetDrawToolInfoIndex(kCRectDToolClassTag);
    const int32_t plain = master->InsertBefore(1, &h, sizeof h);
    ASSERT_EQ(rectTool->Create(master, plain, nullptr, nullptr), 0);
    const int32_t frame = Container(master);
    MasterUpdate(page, master, nullptr, nullptr);
    ASSERT_EQ(page->Count(), 2);
    MasterUpdate(page, master, nullptr, nullptr);
    EXPECT_EQ(page->Count(), 2) << "one copy of each, however often";
    TToken piece(master, TempRef<TValue>(master->MakePartCode(frame, false)).Get());
    TToken found;
    ASSERT_TRUE(FindMatchForMasterPiece(page, &piece, &found));
    ASSERT_EQ(*found, page);
    EXPECT_TRUE(TestMasterPieceMatch(page, &piece, &found));
    EXPECT_EQ(Head(page, 2).masterLink, Head(master, frame).ownReference);
    TToken other(page, TempRef<TValue>(page->MakePartCode(1, false)).Get());
    EXPECT_FALSE(TestMasterPieceMatch(page, &piece, &other)) << "the copy of the other object";
    TToken found2;
    // Not a token of a master drawing: nothing.
    EXPECT_FALSE(FindMatchForMasterPiece(page, &other, &found2));
    EXPECT_FALSE(FindMatchForMasterPiece(page, nullptr, &found2));
    EXPECT_FALSE(TestMasterPieceMatch(page, &piece, nullptr));
}

} // namespace
