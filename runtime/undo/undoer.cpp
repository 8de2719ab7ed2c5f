#include "runtime/undo/undoer.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/token_iterator.h"
#include "core/persistence/cluster.h"

TClass CUndoer::sClass(kCUndoerClassTag, kCObjectClassTag, 0, &CUndoer::RegisterClass);
TClass CPropertyUndoer::sClass(kCPropertyUndoerClassTag, kCUndoerClassTag, 0,
                               &CPropertyUndoer::RegisterClass);
TClass CPropClustUndoer::sClass(kCPropClustUndoerClassTag, kCPropertyUndoerClassTag, 0,
                                &CPropClustUndoer::RegisterClass);
TClass CCreateUndoer::sClass(kCCreateUndoerClassTag, kCUndoerClassTag, 0,
                             &CCreateUndoer::RegisterClass);

CUndoer::CUndoer(const CObject* owner, uint32_t kind_, bool causesChange_, CUndoer* related_,
                 int16_t number_)
    : CObject(owner), kind(kind_), number(number_), related(related_), causesChange(causesChange_) {
}

CPropertyUndoer::CPropertyUndoer(const CObject* owner, uint32_t kind_, TToken* property_,
                                 bool copyToken, TValue* oldValue, bool copyValue)
    : CUndoer(owner, kind_, true, nullptr, kFrameworkUndoerNumber) {
    if (property_) property.Set(property_, copyToken);
    if (oldValue) stored.Set(oldValue, copyValue);
}

void CPropertyUndoer::Swap(TValue* read) {
    int32_t status = property.GetProperty(property.Property(), read, 0, true);
    if (status < 0) ThrowError(status);
    status = property.SetProperty(property.Property(), &stored, 0);
    if (status < 0) ThrowError(status);
}

void CPropertyUndoer::UndoRedo() {
    TValue current;
    Swap(&current);
    stored.Set(&current, true);
    done = !done;
    if (CObject* object = *property) {
        TMessage undone(kMsgSelect, nullptr);
        undone.SetElement(kElemDirectObject, &property, true);
        try {
            object->Message(&undone);
        } catch (CException* x) {
            x->Release(); // the change itself is made; the object's look at it is optional
        }
    }
}

namespace {

// One use more or less of the cluster of the object a value refers to (none: nothing).
void ChangeClusterUse(const TValue& value, bool increment) {
    const CObject* object = value.ObjectPayload();
    if (Sorvex::IItemRecord* cluster = object ? object->ClusterItem() : nullptr)
        cluster->ChangeUseCount(increment);
}

} // namespace

CPropClustUndoer::CPropClustUndoer(const CObject* owner, uint32_t kind_, TToken* property_,
                                   bool copyToken, TValue* oldValue, bool copyValue)
    : CPropertyUndoer(owner, kind_, property_, copyToken, oldValue, copyValue) {
    ChangeClusterUse(stored, true);
    holding = true;
}

CPropClustUndoer::~CPropClustUndoer() {
    LetGo();
}

void CPropClustUndoer::UndoRedo() {
    TValue current;
    Swap(&current);
    ChangeClusterUse(current, true);
    ChangeClusterUse(stored, false);
    stored.Set(&current, true);
    done = !done;
}

void CPropClustUndoer::LetGo() {
    if (!holding) return;
    holding = false;
    ChangeClusterUse(stored, false);
    stored = TValue();
    property = TToken();
}

void CPropClustUndoer::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenTakenOut) LetGo();
    CPropertyUndoer::FlattenExtra(phase, parameterBlock);
}

CCreateUndoer::CCreateUndoer(const CObject* owner, uint32_t kind_, const TToken* created_)
    : CUndoer(owner, kind_, true, nullptr, kFrameworkUndoerNumber) {
    if (created_) created.Set(const_cast<TToken*>(created_), true);
}

void CCreateUndoer::UndoRedo() {
    if (done) return;
    if (CObject* object = *created) {
        TMessage remove(kMsgRemoveCreated, nullptr);
        remove.SetElement(kElemDirectObject, &created, true);
        object->Message(&remove);
    }
    done = true;
}
