// A component's life: its flags copied into the component list, hidden and shown, auto-delete
// and the stored reference it holds, deleted with or without undo, copied into another
// document, and parted from a container that shares it.
#include "components/kernel/comp_undoer.h"
#include "components/component_list/component_list.h"
#include "components/kernel/cont_iterator.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/kernel/mivo_sel.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"

#include <vector>

namespace {

// The class is checked before the cast, so the result is nullptr for a component whose document is
// not a CMivoDocument; callers test for that before each use.
CMivoDocument* ComponentDocument(const CMivoComponent* component) {
    CDocument* document = component->Document();
    return CObject::IsA(document, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document)
                                                          : nullptr;
}

CComponentList* ComponentListOf(const CMivoComponent* component) {
    CMivoDocument* document = ComponentDocument(component);
    CObject* list = document ? document->ComponentList() : nullptr;
    return CObject::IsA(list, kCComponentListClassTag) ? static_cast<CComponentList*>(list)
                                                       : nullptr;
}

} // namespace

// The caller's reference to slots passes to the component, since none is added here, while the one
// held before is given back. Setting the object already held returns early, so it is not released
// while still in use.
void CMivoComponent::SetContainers(CContainers* slots) {
    if (slots == containers) return;
    if (containers) containers->Release();
    containers = slots;
    SetClusterDirty();
}

// The type counts only on the call that creates the object; later calls return the existing one,
// whatever type they pass.
CContainers* CMivoComponent::MakeContainers(uint32_t clientDataType) {
    if (!containers) {
        containers = new CContainers(this, clientDataType);
        SetClusterDirty();
    }
    return containers;
}

void CMivoComponent::CopyContainerData(const TAddress& from, const TAddress& to, bool data) {
    const int32_t source = CContainers::ResolveAddr(containers, &from);
    const int32_t destination = CContainers::ResolveAddr(containers, &to);
    // Slots are numbered from 1, so a result of 0 or below means the address names none, and
    // nothing is copied.
    if (source <= 0 || destination <= 0) return;
    TContData head;
    int32_t size = 0;
    // The first read asks only for the head and the size, so that the buffer can be made to fit
    // before the second read fetches the bytes.
    containers->GetAt(source, nullptr, &head, nullptr, 0, &size);
    std::vector<uint8_t> bytes(data && size > 0 ? static_cast<size_t>(size) : 0);
    if (!bytes.empty()) containers->GetAt(source, nullptr, nullptr, bytes.data(), size, nullptr);
    // The copy is shown and installed as the destination is.
    head.flags = static_cast<uint16_t>(head.flags & ~(kContHidden | kContDeInstalledForUndo));
    const uint8_t none = 0; // data asked for and none there: the destination's go too
    // Three cases: data false gives a null pointer and size 0; data true with 12 stored bytes
    // gives the buffer and 12; data true with nothing stored gives the address of none and size 0.
    // Only the pointer tells the first case from the last.
    const void* copied = data ? (bytes.empty() ? &none : bytes.data()) : nullptr;
    containers->ReplaceAt(destination, nullptr, &head, copied, static_cast<int32_t>(bytes.size()));
}

TIterator* CMivoComponent::GetContainersIteratorForSmallText(int32_t, TToken*, int) {
    return nullptr;
}

// The answer comes in one of two ways: several valid slots give a new iterator, which the caller
// owns, while a lone slot is written to single and nullptr is returned. With no valid slot, single
// stays as it came.
TIterator* CMivoComponent::GetContainersIterator(const TToken*, TToken* single, int) {
    int32_t slots = 0, only = 0;
    for (int32_t i = 1; containers && i <= containers->Count(); ++i)
        if (containers->ElementValid(i)) {
            ++slots;
            only = i;
        }
    if (slots == 0) return nullptr;
    // Hidden slots are counted too: one visible and one hidden slot still give an iterator, which
    // is then told to skip the hidden one.
    if (slots > 1) {
        auto* iterator = new TContIterator(containers, true, 0, false);
        iterator->SkipHidden();
        return iterator;
    }
    if (single) {
        // One read gives the slot's address and its flags.
        TAddress address;
        TContData head;
        containers->GetAt(only, &address, &head, nullptr, 0, nullptr);
        if (!(head.flags & kContHidden)) address.GetAddressToken(single);
    }
    return nullptr;
}

bool CMivoComponent::SearchInTenantTree(CMivoComponent* other) {
    return other == this;
}

void CMivoComponent::SetAggrContainer(const TAddress&, CActor*, uint32_t) {}

// The list holds a second copy of the flags, which a change of componentFlags does not reach until
// this runs. Without a component list it does nothing.
void CMivoComponent::FlagsChanged() {
    if (CComponentList* list = ComponentListOf(this))
        list->SetComponentFlags(componentIndex, componentFlags);
}

int32_t CMivoComponent::SetAutoDelete(bool on) {
    if (componentFlags & kCompFixed) return kStatusPropertyRefused;
    // The early return for an unchanged state is what makes the toggle below correct, and it keeps
    // the stored use count from moving twice for one state.
    if (((componentFlags & kCompAutoDelete) != 0) == on) return 0;
    componentFlags ^= kCompAutoDelete;
    // A component without auto-delete holds a stored reference of its own.
    if (Sorvex::IItemRecord* item = ClusterItem()) item->ChangeUseCount(!on);
    IncDirty();
    FlagsChanged();
    return kStatusChangeDone;
}

void CMivoComponent::ShowHide(bool show) {
    CMivoDocument* document = ComponentDocument(this);
    if (show) {
        if (!(componentFlags & kCompHidden)) return;
        componentFlags &= static_cast<uint16_t>(~kCompHidden);
        // The hidden bit is cleared before the containers are installed again, and their answer
        // decides whether auto-delete can stay on.
        const bool reInstalled = containers && containers->ReInstall();
        if (!reInstalled && (componentFlags & kCompAutoDelete)) {
            // Nothing shows it: it must stay without its last container going.
            componentFlags &= static_cast<uint16_t>(~kCompAutoDelete);
            // This takes the stored reference that goes with auto-delete being off, as
            // SetAutoDelete(false) would; flag and count must change together.
            if (Sorvex::IItemRecord* item = ClusterItem()) item->ChangeUseCount(true);
        }
        if (!(componentFlags & kCompUnnamed) && document) document->AddNames(this);
        FlagsChanged();
        return;
    }
    if (componentFlags & kCompHidden) return;
    if (document) document->RemoveComponentWindows(this);
    // The head moves on to the next selection before the current one is told, so the loop reads
    // nothing from a selection after ComponentGone.
    while (CMivoSel* selection = selections) {
        selections = selection->NextSelection();
        selection->ComponentGone();
    }
    if (!(componentFlags & kCompUnnamed) && document)
        document->RemoveName(GetPropertyList(kListKeyNamedElements), 0);
    if (containers) containers->DeInstallAll(true);
    // The bit is set last, after windows, selections, names and containers have been dealt with;
    // once it is set, a second hide returns at the top of this branch.
    componentFlags |= kCompHidden;
    FlagsChanged();
}

void CMivoComponent::LastContainerGone() {
    // Both bits must be set for this branch: a component that is already hidden is not hidden
    // again, it only loses the hidden bit.
    if ((componentFlags & (kCompAutoDelete | kCompHidden)) == (kCompAutoDelete | kCompHidden)) {
        componentFlags &= static_cast<uint16_t>(~kCompHidden);
        SetClusterDirty();
        return;
    }
    Sorvex::IItemRecord* item = ClusterItem();
    // Hiding is for a component that something still stores a reference to; with a count of 0, or
    // without an item, nothing happens here.
    if ((componentFlags & kCompAutoDelete) && item && item->StoredUseCount() > 0) ShowHide(false);
}

// The pointer returned carries no reference for the caller. Nullptr means that no undo record
// stands for this step, and DeleteComp then deletes for good.
CUndoer* CMivoComponent::MakeUndoer(TMessage* message, uint32_t commandTag, bool direction,
                                    uint16_t) {
    CUndoBehavior* undo = UndoBehavior();
    if (!undo) return nullptr;
    CUndoer* first = nullptr;
    std::vector<CUndoer*> further;
    undo->GetUndoers(&first, &further);
    // With the first undoer put at index 0, positions in the vector serve as the numbers that
    // RemoveUndo takes.
    further.insert(further.begin(), first);
    for (size_t i = 0; i < further.size(); ++i) {
        CUndoer* undoer = further[i];
        if (!CObject::IsA(undoer, kCCompUndoerClassTag)) continue;
        auto* record = static_cast<CCompUndoer*>(undoer);
        if (record->Component() != this) continue;
        // A record of the same direction already covers the step and is used again. One of the
        // other direction is removed: after a step that showed the component, a delete finds
        // ShownByChange() true against direction false, so the record goes and nullptr is
        // returned.
        if (record->ShownByChange() == direction) return record;
        undo->RemoveUndo(static_cast<int32_t>(i)); // the two steps cancel out
        return nullptr;
    }
    auto* record = new CCompUndoer(this, message, commandTag, direction);
    undo->AddUndo(record);
    // The behaviour keeps it only while it records; else there is no undo after all.
    CUndoer* last = undo->AcquireMostRecentUndoer();
    const bool kept = last == record;
    if (last) last->Release();
    record->Release();
    // The record may be gone after its release, so kept was settled before it, and the pointer is
    // passed on only if the undo behaviour holds the record.
    return kept ? record : nullptr;
}

// The result tells the two outcomes apart: false means hidden with an undo record, true means that
// no undo remains.
bool CMivoComponent::DeleteComp(TMessage* message, int16_t kind) {
    IncDirty();
    if (MakeUndoer(message, kind == 4 ? kCmdDeleteComponentKind4 : kCmdDeleteComponent, false, 0)) {
        ShowHide(false); // the undo record shows it again
        return false;
    }
    CMivoDocument* document = ComponentDocument(this);
    if (document) document->RemoveComponentWindows(this);
    while (CMivoSel* selection = selections) {
        selections = selection->NextSelection();
        selection->ComponentGone();
    }
    if (!(componentFlags & kCompUnnamed) && document)
        document->RemoveName(GetPropertyList(kListKeyNamedElements), 0);
    Sorvex::IItemRecord* item = ClusterItem();
    if (!item) return true;
    item->AddRef();
    RClusterItem cluster{RItem(item)};
    // Nothing brings it back: its item goes with it, and the next save deletes its object.
    cluster.DeleteClusterAndItem();
    return true;
}

// ---- copies into documents ----

CObject* CloneComponentInto(CDocument* document, int kind, const TToken& piece) {
    TToken result;
    // The begin call stands outside the try block, so a failure in it sends no failed phase; a
    // failure in the piece or in the end phase does.
    document->CloneControl(kClonePhaseBegin, kind, nullptr);
    try {
        document->ClonePiece(&piece, &result, nullptr, nullptr);
        document->CloneControl(kClonePhaseEnd, kind, nullptr);
    } catch (...) {
        document->CloneControl(kClonePhaseFailed, kind, nullptr);
        throw;
    }
    return *result;
}

// A constructor that throws leaves no object to destroy, so the destructor can count on copy being
// set.
TPastedCopy::TPastedCopy(CDocument* into, int cloneKind, CMivoComponent* piece) {
    if (!into || !piece) ThrowError(kStatusMissing);
    CObject* made = CloneComponentInto(into, cloneKind, TToken(piece, nullptr));
    copy =
        CObject::IsA(made, kCMivoComponentClassTag) ? static_cast<CMivoComponent*>(made) : nullptr;
    if (!copy) ThrowError(kStatusMissing);
}

TPastedCopy::TPastedCopy(CMivoComponent* made) : copy(made) {
    if (!copy) ThrowError(kStatusMissing);
}

TPastedCopy::~TPastedCopy() {
    if (kept) return;
    try {
        // A copy that a visible container shows is kept even if Keep was not called; one shown
        // nowhere is deleted. A CException is caught here because it must not leave a destructor.
        if (Placed())
            Keep();
        else
            copy->DeleteComp(nullptr, 0);
    } catch (CException* e) {
        e->Release(); // the paste's own failure is what is reported
    }
}

bool TPastedCopy::Placed() const {
    return copy->Containers() && copy->Containers()->HasVisibleContainers();
}

void TPastedCopy::Keep() {
    // Set first, so that a failure in the next call does not make the destructor settle the copy a
    // second time.
    kept = true;
    KeepWithContainer(copy);
}

// Two references can go: with auto-delete off and a stored count of 3, SetAutoDelete brings it to
// 2 and the step below to 1. From 2 the first step already gives 1, and the second is skipped.
void KeepWithContainer(CMivoComponent* component) {
    component->SetAutoDelete(true);
    if (Sorvex::IItemRecord* item = component->ClusterItem(); item && item->StoredUseCount() > 1)
        item->ChangeUseCount(false);
}

void CMivoComponent::TearOff(CDocument* document, int mode) {
    // Mode 1 copies in any case, mode 0 only a component with the torn-off flag, and other modes
    // do nothing.
    if (!document || !(mode == 1 || (mode == 0 && (componentFlags & kCompTornOff)))) return;
    CObject* copy = CloneComponentInto(document, kCloneKindTearOff, TToken(this, nullptr));
    if (!CObject::IsA(copy, kCMivoComponentClassTag)) return;
    auto* component = static_cast<CMivoComponent*>(copy);
    // The copy has to last without a container, so auto-delete goes off and the copy holds its own
    // stored reference.
    component->SetAutoDelete(false);
    CComponentList* mine = ComponentListOf(this);
    CComponentList* theirs = ComponentListOf(component);
    CStr name;
    // The name is read inside the condition; a blank one leaves the copy with the name that
    // cloning gave it.
    if (mine && theirs && !mine->GetComponentName(componentIndex, &name)->IsEmptyOrWhite() &&
        theirs->ComponentValid(component->ComponentIndex()))
        theirs->SetComponentName(component->ComponentIndex(), name);
}

bool CMivoComponent::DeconnectSlaveAndMaster(const TToken& container, TToken* component) {
    TValue shared;
    // A negative status means the container does not answer the property; then component receives
    // the container's own object and the result is false. The paths below return true and leave
    // component untouched.
    if (container.GetProperty(kPropSharedContainer, &shared, 0, false) < 0) {
        if (component) *component = TToken(*container, nullptr);
        return false;
    }
    if (shared.IsEmpty() || !shared.GetBoolean()) return true;
    // The container shows this component together with another one (a master page's): it
    // gets a copy of its own, and the change is not made.
    if (gApplication)
        gApplication->CautionUser(kCautionListComponents, kCautionSharedComponent, nullptr, nullptr,
                                  this, nullptr);
    CDocument* document = Document();
    if (!document) return true;
    CObject* copy = CloneComponentInto(document, kCloneKindPieceCopy, TToken(this, nullptr));
    Sorvex::IItemRecord* item = copy ? copy->ClusterItem() : nullptr;
    if (item) item->ChangeUseCount(true); // kept while the container takes it
    int32_t taken = kStatusNotHandled;
    try {
        const TValue given(copy, kTypeObjectPtr);
        taken = container.SetProperty(kPropGiveComponent, &given, 0);
    } catch (...) {
        if (item) item->ChangeUseCount(false);
        throw;
    }
    if (item) item->ChangeUseCount(false);
    // Only a container that has accepted the copy stops the change; after a refusal the method
    // returns true and the change goes on.
    if (taken >= 0) {
        if (UndoBehavior()) KillUndo();
        Cancel(); // silently: the change is not made
    }
    return true;
}

int32_t CMivoComponent::WantChangeSelf(uint32_t change, uint32_t parameter) {
    // The document is told first, of a change of a component.
    if (CDocument* document = Document()) {
        // The parameter is passed on only for a change of a component; other kinds reach the
        // document with 0 in its place, joined by the noticed bit where the flag is set.
        const uint32_t given = change == kChangeComponent ? parameter : 0;
        const uint32_t noticed = (componentFlags & kCompNoticeChanges) ? kChangeNoticed : 0;
        if (const int32_t answer = document->WantChange(kChangeComponent, given | noticed, nullptr))
            return answer;
    }
    // The container step is reached only if the document answered 0, and it needs a parameter that
    // resolves to an existing slot.
    if (change == kChangeContainerSlot && containers &&
        CContainers::ResolveAddrData(containers, kContSlotPart | parameter) > 0) {
        // A change of one container: a container that shares the component parts from it.
        TAddress address;
        containers->GetAt(static_cast<int32_t>(parameter), &address, nullptr, nullptr, 0, nullptr);
        TToken container;
        address.GetAddressToken(&container);
        TToken self(this, nullptr);
        DeconnectSlaveAndMaster(container, &self);
    }
    return 0;
}
