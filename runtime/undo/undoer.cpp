#include "runtime/undo/undoer.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token_iterator.h"

TClass CUndoer::sClass(kCUndoerClassTag, kCObjectClassTag, 0, &CUndoer::RegisterClass);
TClass CPropertyUndoer::sClass(kCPropertyUndoerClassTag, kCUndoerClassTag, 0,
                               &CPropertyUndoer::RegisterClass);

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

void CPropertyUndoer::UndoRedo() {
    TValue current;
    int32_t status = property.GetProperty(property.Property(), &current, 0, true);
    if (status < 0) ThrowError(status);
    status = property.SetProperty(property.Property(), &stored, 0);
    if (status < 0) ThrowError(status);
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
