#include "components/kernel/comp_undoer.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/persistence/cluster.h"
#include "storage/documents/mivo_document.h"

TClass CCompUndoer::sClass(kCCompUndoerClassTag, kCUndoerClassTag, 0, &CCompUndoer::RegisterClass);

namespace {

constexpr uint32_t kFieldCompUndoComponent = 0x1491015;
constexpr uint32_t kFieldCompUndoCommand = 0x1491025;
constexpr uint32_t kFieldCompUndoShown = 0x1491035;

CObject* MakeCompUndoer(const RItem& item, TClassInstanceSize size) {
    return new CCompUndoer(item, size);
}

} // namespace

void CCompUndoer::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CCompUndoer), &MakeCompUndoer);
    gClassList->AddField(c, kFieldCompUndoComponent, kTypeStorageItemRef, 0,
                         VL_FIELD_OFFSET(CCompUndoer, component));
    gClassList->AddField(c, kFieldCompUndoCommand, kTypeTag, 0,
                         VL_FIELD_OFFSET(CCompUndoer, commandTag));
    gClassList->AddField(c, kFieldCompUndoShown, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CCompUndoer, shownByChange));
}

namespace {

// The record belongs to the component's document, stored with its undo history; it may not
// live in the component's own cluster, whose item it holds.
const CObject* RecordOwner(CMivoComponent* c) {
    if (c && c->Document()) return c->Document();
    return c;
}

} // namespace

CCompUndoer::CCompUndoer(CMivoComponent* c, TMessage* message, uint32_t command, bool shown)
    : CUndoer(RecordOwner(c), message ? message->MessageTag() : 0, true, nullptr,
              kFrameworkUndoerNumber),
      commandTag(command), shownByChange(shown) {
    Sorvex::IItemRecord* item = c ? c->ClusterItem() : nullptr;
    if (!item) ThrowError(kStatusComponentWithoutItem);
    item->AddRef();
    component = RClusterItem(RItem(item));
    item->ChangeUseCount(true);
    holding = true;
}

// A record read back holds the reference its stored form counts.
CCompUndoer::CCompUndoer(const RItem& item, TClassInstanceSize size)
    : CUndoer(item, size), holding(true) {}

CCompUndoer::~CCompUndoer() {
    LetGo();
}

void CCompUndoer::LetGo() {
    if (!holding) return;
    holding = false;
    if (Sorvex::IItemRecord* item = component.Item().Record()) item->ChangeUseCount(false);
}

CMivoComponent* CCompUndoer::Component() const {
    if (!component.Item().Record()) return nullptr;
    CObject* head = nullptr;
    try {
        head = *const_cast<RClusterItem&>(component);
    } catch (CException* e) {
        e->Release(); // a cluster that cannot be read holds no component
    }
    return CObject::IsA(head, kCMivoComponentClassTag) ? static_cast<CMivoComponent*>(head)
                                                       : nullptr;
}

void CCompUndoer::UndoRedo() {
    if (CMivoComponent* c = Component()) {
        if (shownByChange == Done()) {
            c->ShowHide(true);
            CDocument* document = c->Document();
            if (CObject::IsA(document, kCMivoDocumentClassTag))
                static_cast<CMivoDocument*>(document)->SelectComp(c->ComponentIndex(), nullptr);
        } else {
            c->ShowHide(false);
        }
    }
    SetDone(!Done());
}

void CCompUndoer::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenTakenOut && component.Item().Record()) {
        // Hidden now: the record was the last thing that could bring it back.
        const bool hidden = Done() == shownByChange;
        RClusterItem cluster = component;
        if (hidden && Component()) {
            // Its use goes with the item, which nothing keeps now.
            holding = false;
            cluster.DeleteClusterAndItem();
        } else {
            LetGo();
        }
        component = RClusterItem();
    }
    CUndoer::FlattenExtra(phase, parameterBlock);
}
