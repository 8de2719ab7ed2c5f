#include "components/comp_undoer.h"

#include "components/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/persistence/cluster_item.h"

TClass CCompUndoer::sClass(kCCompUndoerClassTag, kCUndoerClassTag, 0, &CCompUndoer::RegisterClass);

void CCompUndoer::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCompUndoer), nullptr);
}

CCompUndoer::CCompUndoer(CMivoComponent* c, TMessage*, uint32_t commandTag, bool shown)
    : CUndoer(c, commandTag, true, nullptr, kFrameworkUndoerNumber), shownByChange(shown) {
    Sorvex::IItemRecord* item = c ? c->ClusterItem() : nullptr;
    if (!item) ThrowError(kStatusComponentWithoutItem);
    item->AddRef();
    component = RItem(item);
    item->ChangeUseCount(true);
}

CCompUndoer::CCompUndoer(const RItem& item, TClassInstanceSize size) : CUndoer(item, size) {}

CCompUndoer::~CCompUndoer() {
    if (Sorvex::IItemRecord* item = component.Record()) item->ChangeUseCount(false);
}

CMivoComponent* CCompUndoer::Component() const {
    if (!component.Record()) return nullptr;
    RClusterItem cluster(component);
    CObject* head = *cluster;
    return CObject::IsA(head, kCMivoComponentClassTag) ? static_cast<CMivoComponent*>(head)
                                                       : nullptr;
}

void CCompUndoer::UndoRedo() {
    if (CMivoComponent* c = Component()) c->ShowHide(shownByChange == Done());
    SetDone(!Done());
}
