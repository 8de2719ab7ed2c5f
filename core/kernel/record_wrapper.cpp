/*
 * Answers property reads from one held record and puts property writes into another, which is the
 * same record unless a separate one is given. A read tries the record first and falls through to
 * the delegate, with the parameter stored for it; a write never reaches the delegate. The
 * constructor takes a reference on what it stores and the destructor drops it, so the uncounted
 * pointers the accessors hand out last only as long as the wrapper.
 */
#include "core/kernel/record_wrapper.h"

#include "core/kernel/message.h"
#include "core/kernel/value_list.h"

TClass CRecordWrapper::sClass(kCRecordWrapperClassTag, kCObjectClassTag, 0,
                              &CRecordWrapper::RegisterClass);

namespace {

template <class T>
T* Held(T* p) {
    if (p) p->AddRef();
    return p;
}

template <class T>
void Drop(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

bool IsMessageRecord(const TValue* v) {
    return v && v->typeId == kTypeRecord && v->RecordType() == kRecordTypeMessage;
}

} // namespace

CRecordWrapper::CRecordWrapper(CObject* owner, CObject* delegate_, TValue* delegateParameter_,
                               TValue* recordRead_, TValue* recordWritten_, uint16_t mode_)
    : CObject(owner), recordRead(Held(recordRead_)),
      recordWritten(Held(recordWritten_ ? recordWritten_ : recordRead_)), delegate(Held(delegate_)),
      delegateParameter(Held(delegateParameter_)), mode(mode_) {}

CRecordWrapper::~CRecordWrapper() {
    // When the written record defaulted to the read one, that record carries two references, so
    // both drops are needed.
    Drop(recordRead);
    Drop(recordWritten);
    Drop(delegate);
    Drop(delegateParameter);
    Drop(token);
}

void CRecordWrapper::SetToken(TValue* newToken) {
    TValue* old = token;
    // The new token is referenced before the old one is released, so setting the token already
    // held cannot free it.
    token = Held(newToken);
    if (old) old->Release();
}

int32_t CRecordWrapper::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropDelegateObject) {
        if (delegate) out->AddToList(kTypeObjectPtr, reinterpret_cast<uintptr_t>(delegate), true);
        return 0;
    }
    if (tag == kPropWrapperNothing) return 0;
    // A caller's own parameter is refused here, even for properties the delegate could answer.
    if (parameter || tag == kPropWrapperRefused) return kStatusRefused;
    if (recordRead) {
        if (tag == kPropMessageTag && IsMessageRecord(recordRead)) {
            out->AddToList(kTypeTag, static_cast<TMessage*>(recordRead)->MessageTag(), true);
            return 0;
        }
        TValue* element = static_cast<TRecord*>(recordRead)->LookupElement(tag);
        if (element) {
            // The lookup's reference belongs to this method and must go back even when adding to
            // the list throws.
            try {
                out->AddToList(element, true, true);
            } catch (...) {
                element->Release();
                throw;
            }
            element->Release();
            return 0;
        }
    }
    if (delegate) return delegate->GetProperty(tag, out, delegateParameter, flag);
    return 0;
}

int32_t CRecordWrapper::SetProperty(uint32_t tag, const TValue* value, const TValue*) {
    if (!recordWritten || recordWritten->typeId != kTypeRecord) return kStatusRefused;
    if (tag == kPropMessageTag && IsMessageRecord(recordWritten)) {
        static_cast<TMessage*>(recordWritten)->SetMessageTag(value->GetTag());
        Changed(kPropMessageTag, true);
        return kStatusFlagChanged;
    }
    if (tag == kPropWrapperReadOnly) return kStatusRefused;
    auto* record = static_cast<TRecord*>(recordWritten);
    // A null or empty value removes the element, so a later read of the tag goes to the delegate.
    if (!value || value->IsEmpty())
        record->DeleteElement(tag);
    else
        record->SetElement(tag, const_cast<TValue*>(value), true);
    Changed(tag, true);
    return 0;
}
